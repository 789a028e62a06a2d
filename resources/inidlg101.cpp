// Dialog 101, "Dump Variables": the error dump dialog. For now it names the
// pending logic error code and its area and offers Cancel; the diagnostic
// dump adds its fields and buttons.
#include "platform/pm/pmres.h"

namespace {

void IniRegisterDumpDialog() {
  ResDialog dialog;
  dialog.id = 101;
  dialog.title = "Dump Variables";
  dialog.x = 20;
  dialog.y = 20;
  dialog.cx = 260;
  dialog.cy = 80;
  dialog.controls = {
      {WC_STATIC, 0xFFFF, "Logic Error =", 8, 56, 60, 10, WS_VISIBLE},
      {WC_STATIC, 103, "None", 72, 56, 60, 10, WS_VISIBLE},
      {WC_STATIC, 112, "No Logic Error Text", 8, 40, 244, 10, WS_VISIBLE},
      {WC_BUTTON, 2, "Cancel", 100, 8, 60, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT},
  };
  PlatResAddDialog(RES_PROGRAM, dialog);
}

const PlatResources resDumpDialog(IniRegisterDumpDialog);

}  // namespace
