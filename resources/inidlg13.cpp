// Dialog 13: the About dialog, also shown as the start-up logo. Item 705
// gets the program title and the version at run time.
#include "platform/pm/pmres.h"
#include "platform/pm/winctl.h"

namespace {

void IniRegisterLogoDialog() {
  ResDialog dialog;
  dialog.id = 13;
  dialog.title = "About Veltrane";
  dialog.x = 60;
  dialog.y = 60;
  dialog.cx = 240;
  dialog.cy = 100;
  dialog.style = FS_DLGBORDER;
  dialog.frameFlags = FCF_TITLEBAR | FCF_DLGBORDER;
  dialog.controls = {
      {WC_STATIC, 705, "Veltrane", 4, 72, 232, 12, WS_VISIBLE | SS_TEXT | DT_CENTER},
      {WC_STATIC, 0xFFFF, "Maintenance of OS/2 profile files", 4, 56, 232, 8, WS_VISIBLE | SS_TEXT | DT_CENTER},
      {WC_STATIC, 0xFFFF, "Browse, edit, compare, copy and repair INI files", 4, 44, 232, 8,
       WS_VISIBLE | SS_TEXT | DT_CENTER},
      {WC_BUTTON, 1, "OK", 90, 10, 60, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT},
  };
  PlatResAddDialog(RES_PROGRAM, dialog);
}

const PlatResources resLogoDialog(IniRegisterLogoDialog);

}  // namespace
