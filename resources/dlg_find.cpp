// Dialog 1401, the find dialog: the text to find, typed as characters or
// hex digits, whether case matters and whether the text goes to the
// related kinds of find, and where the search starts. Titled at run time
// ("Searching ..." and the kind of find).
#include "platform/pm/pmres.h"
#include "platform/pm/winctl.h"

namespace {

void IniRegisterFindDialog() {
  ResDialog dialog;
  dialog.id = 1401;
  dialog.title = "Searching";
  dialog.x = 40;
  dialog.y = 50;
  dialog.cx = 270;
  dialog.cy = 118;
  dialog.style = FS_DLGBORDER;
  dialog.frameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
  dialog.controls = {
      {WC_STATIC, 0xFFFF, "~Find Text", 8, 98, 254, 8, WS_VISIBLE | SS_TEXT | DT_LEFT},
      {WC_ENTRYFIELD, 1402, "", 10, 88, 250, 8, WS_VISIBLE | WS_TABSTOP | ES_MARGIN | ES_AUTOSCROLL},
      {WC_BUTTON, 1403, "~Case Sensitive", 8, 70, 100, 12, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX},
      {WC_BUTTON, 1404, "~Global Find Text", 8, 56, 100, 12, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
      {WC_BUTTON, 1405, "~Ascii", 8, 40, 50, 12, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON},
      {WC_BUTTON, 1406, "He~x", 60, 40, 50, 12, WS_VISIBLE | BS_AUTORADIOBUTTON},
      {WC_STATIC, 0xFFFF, "Start Find", 140, 72, 120, 8, WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT},
      {WC_BUTTON, 1407, "~Beginning", 140, 58, 120, 12, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON},
      {WC_BUTTON, 1408, "Current ~Position", 140, 46, 120, 12, WS_VISIBLE | BS_AUTORADIOBUTTON},
      {WC_BUTTON, 1409, "~Repeat Last Find", 140, 34, 120, 12, WS_VISIBLE | BS_AUTORADIOBUTTON},
      {WC_BUTTON, 1, "~Find", 8, 6, 50, 14, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT},
      {WC_BUTTON, 2, "~Cancel", 64, 6, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
      {WC_BUTTON, 1410, "~Help", 120, 6, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_HELP},
  };
  PlatResAddDialog(RES_PROGRAM, dialog);
}

const PlatResources resFindDialog(IniRegisterFindDialog);

}  // namespace
