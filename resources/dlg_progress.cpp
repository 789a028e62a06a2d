// Dialog 701, the progress box: an upper text line (702) and a lower line
// that a caller fills either left-aligned (703) or centred (704), beside
// the program's icon. No buttons: Escape ends it.
#include "platform/pm/pmres.h"
#include "platform/pm/winctl.h"

namespace {

void IniRegisterProgressDialog() {
  ResDialog dialog;
  dialog.id = 701;
  dialog.title = "";
  dialog.x = 60;
  dialog.y = 80;
  dialog.cx = 220;
  dialog.cy = 50;
  dialog.style = WS_VISIBLE | FS_DLGBORDER;
  dialog.frameFlags = FCF_DLGBORDER;
  dialog.controls = {
      {WC_STATIC, 0xFFFF, "#2", 6, 18, 20, 16, WS_VISIBLE | SS_ICON},
      {WC_STATIC, 702, "", 30, 30, 184, 10, WS_VISIBLE | SS_TEXT | DT_CENTER | DT_VCENTER},
      {WC_STATIC, 703, "", 30, 12, 184, 10, WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER},
      {WC_STATIC, 704, "", 30, 12, 184, 10, WS_VISIBLE | SS_TEXT | DT_CENTER | DT_VCENTER},
  };
  PlatResAddDialog(RES_PROGRAM, dialog);
}

const PlatResources resProgressDialog(IniRegisterProgressDialog);

}  // namespace
