// Dialog 901, the copy dialog: one line ("Copy in Progress" or "Move in
// Progress", item 902) beside the program's icon while the copy tool runs.
// No buttons: it ends when the tool ends.
#include "platform/pm/pmres.h"
#include "platform/pm/winctl.h"

namespace {

void IniRegisterCopyDialog() {
  ResDialog dialog;
  dialog.id = 901;
  dialog.title = "";
  dialog.x = 60;
  dialog.y = 80;
  dialog.cx = 200;
  dialog.cy = 40;
  dialog.style = WS_VISIBLE | FS_DLGBORDER;
  dialog.frameFlags = FCF_DLGBORDER;
  dialog.controls = {
      {WC_STATIC, 0xFFFF, "#2", 6, 12, 20, 16, WS_VISIBLE | SS_ICON},
      {WC_STATIC, 902, "", 30, 15, 164, 10, WS_VISIBLE | SS_TEXT | DT_CENTER | DT_VCENTER},
  };
  PlatResAddDialog(RES_PROGRAM, dialog);
}

const PlatResources resCopyDialog(IniRegisterCopyDialog);

}  // namespace
