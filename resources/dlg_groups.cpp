// Dialog 501, the groups dialog, with its menu bar 503, and dialog 601,
// the choice of a group for one application.
#include "platform/pm/pmres.h"
#include "platform/pm/winctl.h"

namespace {

// Registers three separate resources, two dialogs and a menu, under RES_PROGRAM. The groups list
// allows several selections at once, while the list for choosing one group allows a single one.
void IniRegisterGroupDialogs() {
  ResDialog groups;
  groups.id = 501;
  groups.title = "Group - All";
  groups.x = 40;
  groups.y = 30;
  groups.cx = 230;
  groups.cy = 170;
  groups.style = FS_DLGBORDER;
  groups.frameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
  groups.controls = {
      {WC_LISTBOX, 502, "", 8, 28, 214, 112, WS_VISIBLE | WS_TABSTOP | LS_MULTIPLESEL | LS_HORZSCROLL | LS_NOADJUSTPOS},
      {WC_BUTTON, 1, "~OK", 8, 6, 50, 14, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT},
      {WC_BUTTON, 2, "~Cancel", 64, 6, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
      {WC_BUTTON, 506, "~Help", 120, 6, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_HELP},
  };
  PlatResAddDialog(RES_PROGRAM, groups);

  // The menu is a resource of its own: no field or frame flag of dialog 501 names it, so the code
  // that opens the dialog has to attach it. Item 550 only opens the submenu; 504, 551 and 505 are
  // the commands.
  ResMenu menu;
  menu.id = 503;
  menu.items = {
      {"~Groups", 550, MIS_TEXT, 0, {{"~Add Group", 504, MIS_TEXT, 0, {}}, {"A~ll", 551, MIS_TEXT, 0, {}}}},
      {"~Delete Group", 505, MIS_TEXT, 0, {}},
  };
  PlatResAddMenu(RES_PROGRAM, menu);

  ResDialog select;
  select.id = 601;
  select.title = "Select Group";
  select.x = 60;
  select.y = 40;
  select.cx = 180;
  select.cy = 130;
  select.style = FS_DLGBORDER;
  select.frameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
  // There is no OK button, and Cancel is the default one, so a choice can only come from the list
  // itself, for instance by a double click.
  select.controls = {
      {WC_LISTBOX, 602, "", 8, 28, 164, 84, WS_VISIBLE | WS_TABSTOP | LS_NOADJUSTPOS},
      {WC_BUTTON, 2, "~Cancel", 8, 6, 50, 14, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT},
      {WC_BUTTON, 603, "~Help", 64, 6, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_HELP},
  };
  PlatResAddDialog(RES_PROGRAM, select);
}

const PlatResources resGroupDialogs(IniRegisterGroupDialogs);

}  // namespace
