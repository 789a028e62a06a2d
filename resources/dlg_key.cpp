// Dialog 801, the key value dialog: the application and key it changes,
// the value as characters and as hex digits side by side, its length and
// whether a zero terminator is added. Titled at run time ("Add Key Value",
// "Replace Key Value").
#include "platform/pm/pmres.h"
#include "platform/pm/winctl.h"

namespace {

void IniRegisterKeyDialog() {
  ResDialog dialog;
  dialog.id = 801;
  dialog.title = "Key Value";
  dialog.x = 30;
  dialog.y = 40;
  dialog.cx = 300;
  dialog.cy = 132;
  dialog.style = FS_DLGBORDER;
  dialog.frameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
  dialog.controls = {
      {WC_STATIC, 0xFFFF, "Application:", 8, 106, 56, 8, WS_VISIBLE | SS_TEXT | DT_LEFT},
      {WC_STATIC, 802, "", 66, 106, 226, 8, WS_VISIBLE | SS_TEXT | DT_LEFT},
      {WC_STATIC, 0xFFFF, "Key:", 8, 94, 56, 8, WS_VISIBLE | SS_TEXT | DT_LEFT},
      {WC_STATIC, 803, "", 66, 94, 226, 8, WS_VISIBLE | SS_TEXT | DT_LEFT},
      {WC_STATIC, 0xFFFF, "Current Length:", 8, 80, 66, 8, WS_VISIBLE | SS_TEXT | DT_LEFT},
      {WC_STATIC, 804, "0", 76, 80, 50, 8, WS_VISIBLE | SS_TEXT | DT_LEFT},
      {WC_BUTTON, 807, "Add ~Zero Terminator", 150, 78, 140, 12, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
      {WC_STATIC, 0xFFFF, "~Ascii Value", 8, 64, 284, 8, WS_VISIBLE | SS_TEXT | DT_LEFT},
      {WC_ENTRYFIELD, 805, "", 10, 54, 280, 8, WS_VISIBLE | WS_TABSTOP | ES_MARGIN | ES_AUTOSCROLL},
      {WC_STATIC, 0xFFFF, "~Hex Value", 8, 40, 284, 8, WS_VISIBLE | SS_TEXT | DT_LEFT},
      {WC_ENTRYFIELD, 806, "", 10, 30, 280, 8, WS_VISIBLE | WS_TABSTOP | ES_MARGIN | ES_AUTOSCROLL},
      {WC_BUTTON, 1, "~OK", 8, 6, 50, 14, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT},
      {WC_BUTTON, 2, "~Cancel", 64, 6, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
      {WC_BUTTON, 808, "~Help", 120, 6, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_HELP},
  };
  PlatResAddDialog(RES_PROGRAM, dialog);
}

const PlatResources resKeyDialog(IniRegisterKeyDialog);

}  // namespace
