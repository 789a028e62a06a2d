// Dialog 3100, "Test Extended Attributes": the list of tested names with
// Write and Print; and dialog 3000, "Extended Attribute Defaults".
#include "platform/pm/pmres.h"
#include "platform/pm/winctl.h"

namespace {

// Describes both dialogs as data and registers them under RES_PROGRAM, the test list first and the
// defaults second. The two share the styles declared at the top, so a change there alters both.
// Help has number 256 in both dialogs, so code that serves the two must tell them apart by the
// window and not by that number.
void IniRegisterEADialogs() {
  constexpr ULONG kText = WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER;
  constexpr ULONG kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
  constexpr ULONG kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

  ResDialog test;
  test.id = 3100;
  test.title = "Test Extended Attributes";
  test.x = 20;
  test.y = 20;
  test.cx = 320;
  test.cy = 190;
  test.style = FS_DLGBORDER;
  test.frameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
  // BS_HELP makes the button send a help message instead of a command, so 256 does not arrive
  // among the commands as 3101 and 3102 do.
  test.controls = {
      {WC_LISTBOX, 3103, "", 8, 28, 304, 146, WS_VISIBLE | WS_TABSTOP | LS_HORZSCROLL | LS_NOADJUSTPOS},
      {WC_BUTTON, 1, "~OK", 8, 6, 50, 14, kPush | WS_GROUP | BS_DEFAULT},
      {WC_BUTTON, 3101, "~Write", 64, 6, 50, 14, kPush},
      {WC_BUTTON, 3102, "~Print", 120, 6, 50, 14, kPush},
      {WC_BUTTON, 256, "~Help", 176, 6, 50, 14, kPush | BS_HELP},
  };
  PlatResAddDialog(RES_PROGRAM, test);

  ResDialog defaults;
  defaults.id = 3000;
  defaults.title = "Extended Attribute Defaults";
  defaults.x = 40;
  defaults.y = 30;
  defaults.cx = 290;
  defaults.cy = 200;
  defaults.style = FS_DLGBORDER;
  defaults.frameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
  // Here a name field is one number below its check box: 3011 goes with 3010, 3013 with 3012. The
  // option numbers do not follow the screen order, so look them up by label. The options use up
  // many letters, among them O for Overwrite and H for Hidden, which is why OK, Cancel and Help
  // carry no tilde; a new option needs a letter still free.
  defaults.controls = {
      {WC_BUTTON, 3011, "Select New EA File ~Directory:", 8, 176, 150, 10, kCheck | WS_GROUP},
      {WC_STATIC, 3010, "", 16, 164, 266, 10, kText},
      {WC_BUTTON, 3013, "Select New EA ~Logging File:", 8, 150, 150, 10, kCheck},
      {WC_STATIC, 3012, "", 16, 138, 266, 10, kText},
      {WC_BUTTON, 3008, "Display In ~Progress Box", 8, 118, 136, 10, kCheck},
      {WC_BUTTON, 3009, "Continue all ~Sharing Errors", 8, 104, 136, 10, kCheck},
      {WC_BUTTON, 3005, "Ignore ~No EAs - View/Test", 8, 90, 136, 10, kCheck},
      {WC_BUTTON, 3006, "Include ~Hidden Files", 8, 76, 136, 10, kCheck},
      {WC_BUTTON, 3007, "Include S~ystem Files", 8, 62, 136, 10, kCheck},
      {WC_BUTTON, 3004, "~Ask for EA Filename", 150, 118, 136, 10, kCheck},
      {WC_BUTTON, 3001, "~Keep Temporary Files", 150, 104, 136, 10, kCheck},
      {WC_BUTTON, 3002, "~Overwrite Existing Files", 150, 90, 136, 10, kCheck},
      {WC_BUTTON, 3003, "Log ~EAs to EA Log File", 150, 76, 136, 10, kCheck},
      {WC_BUTTON, 1, "OK", 8, 6, 50, 14, kPush | WS_GROUP | BS_DEFAULT},
      {WC_BUTTON, 2, "Cancel", 64, 6, 50, 14, kPush},
      {WC_BUTTON, 256, "Help", 120, 6, 50, 14, kPush | BS_HELP},
  };
  PlatResAddDialog(RES_PROGRAM, defaults);
}

const PlatResources resEADialogs(IniRegisterEADialogs);

}  // namespace
