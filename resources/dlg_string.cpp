// Dialog 301, the string dialog: one line of text for the caller, titled at
// run time ("Enter ...").
#include "platform/pm/pmres.h"
#include "platform/pm/winctl.h"

namespace {

// Builds a small reusable template: an empty title, a label and entry field 302, with the standard
// ids 1 and 2 for OK and Cancel. It has no WS_VISIBLE of its own, so the title can be set before
// the window is shown.
void IniRegisterStringDialog() {
  ResDialog dialog;
  dialog.id = 301;
  dialog.title = "";
  dialog.x = 40;
  dialog.y = 60;
  dialog.cx = 260;
  dialog.cy = 62;
  dialog.style = FS_DLGBORDER;
  dialog.frameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
  dialog.controls = {
      {WC_STATIC, 0xFFFF, "Variable Data", 8, 41, 244, 8, WS_VISIBLE | SS_TEXT | DT_LEFT},
      {WC_ENTRYFIELD, 302, "", 10, 30, 240, 8, WS_VISIBLE | WS_TABSTOP | ES_MARGIN | ES_AUTOSCROLL},
      {WC_BUTTON, 1, "~OK", 8, 6, 50, 14, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT},
      {WC_BUTTON, 2, "~Cancel", 64, 6, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
      {WC_BUTTON, 303, "~Help", 120, 6, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_HELP},
  };
  PlatResAddDialog(RES_PROGRAM, dialog);
}

// Constructed during static initialization, which is what gets the template registered; nothing
// refers to the object by name.
const PlatResources resStringDialog(IniRegisterStringDialog);

}  // namespace
