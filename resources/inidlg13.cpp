// Dialog 13: the start-up logo. It shows the program title and an OK
// button; the About dialog's own content comes with the About dialog.
#include "platform/pm/pmres.h"

namespace {

void IniRegisterLogoDialog() {
  ResDialog dialog;
  dialog.id = 13;
  dialog.title = "Veltrane";
  dialog.x = 60;
  dialog.y = 60;
  dialog.cx = 200;
  dialog.cy = 80;
  dialog.controls = {
      {WC_STATIC, 0xFFFF, "Veltrane", 8, 48, 184, 12, WS_VISIBLE},
      {WC_BUTTON, 1, "OK", 70, 8, 60, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT},
  };
  PlatResAddDialog(RES_PROGRAM, dialog);
}

const PlatResources resLogoDialog(IniRegisterLogoDialog);

}  // namespace
