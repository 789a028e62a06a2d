// Dialog 3901, "Explain INI and EA Entries": the explanation list (3902)
// and the buttons Print (3903), Write (3904) and OK.
#include "platform/pm/pmres.h"
#include "platform/pm/winctl.h"

namespace {

// Describes one dialog as data and registers it under RES_PROGRAM, through the static object below
// that is given this function; the list and buttons are then reached by number.
void IniRegisterExplainDialog() {
  ResDialog dialog;
  dialog.id = 3901;
  dialog.title = "Explain INI and EA Entries";
  dialog.x = 20;
  dialog.y = 20;
  dialog.cx = 330;
  dialog.cy = 200;
  dialog.style = FS_DLGBORDER;
  dialog.frameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
  const ULONG push = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  // Without LS_NOADJUSTPOS the list may shrink a little so that only whole rows show; 160 is
  // therefore its greatest height.
  dialog.controls = {
      {WC_LISTBOX, 3902, "", 6, 28, 318, 160, WS_VISIBLE | WS_TABSTOP | WS_GROUP | LS_HORZSCROLL},
      {WC_BUTTON, 1, "OK", 6, 6, 50, 14, push | BS_DEFAULT | WS_GROUP},
      {WC_BUTTON, 3903, "Print", 64, 6, 50, 14, push},
      {WC_BUTTON, 3904, "Write", 122, 6, 50, 14, push},
  };
  PlatResAddDialog(RES_PROGRAM, dialog);
}

const PlatResources resExplainDialog(IniRegisterExplainDialog);

}  // namespace
