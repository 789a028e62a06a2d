// Dialog 1801, the status window of condense and of the profile resets:
// the operation (1803), its current step (1802) and the warning not to
// interrupt, beside the program's icon. No buttons: it ends with the
// operation.
#include "platform/pm/pmres.h"
#include "platform/pm/winctl.h"

namespace {

void IniRegisterCondenseDialog() {
  ResDialog dialog;
  dialog.id = 1801;
  dialog.title = "";
  dialog.x = 60;
  dialog.y = 80;
  dialog.cx = 220;
  dialog.cy = 60;
  dialog.style = WS_VISIBLE | FS_DLGBORDER;
  dialog.frameFlags = FCF_DLGBORDER;
  dialog.controls = {
      {WC_STATIC, 0xFFFF, "#2", 6, 22, 20, 16, WS_VISIBLE | SS_ICON},
      {WC_STATIC, 1803, "Resetting Files", 30, 42, 184, 10, WS_VISIBLE | SS_TEXT | DT_CENTER | DT_VCENTER},
      {WC_STATIC, 1802, "", 30, 26, 184, 10, WS_VISIBLE | SS_TEXT | DT_CENTER | DT_VCENTER},
      {WC_STATIC, 0xFFFF, "Do Not Interrupt", 30, 10, 184, 10, WS_VISIBLE | SS_TEXT | DT_CENTER | DT_VCENTER},
  };
  PlatResAddDialog(RES_PROGRAM, dialog);
}

const PlatResources resCondenseDialog(IniRegisterCondenseDialog);

}  // namespace
