// The sample dialogs, menus, accelerators and strings of the window model tests.
#include "platform/pm/pmres.h"
#include "tests/pm/pmtest.h"

// Builds two dialogs, a menu, a popup, an accelerator table and some strings, and registers them
// under kSampleModule, where the tests load them by id. Each resource is filled in as a local
// value and then handed to its PlatResAdd call. The fixture calls this in SetUp after starting the
// driver. Tests assert these ids, texts, positions and attributes, so a change here has to be
// matched there.
void PmTestRegisterSamples() {
  ResDialog dlg;
  dlg.id = kSampleDialog;
  dlg.title = "Sample Settings";
  dlg.x = 10;
  dlg.y = 10;
  dlg.cx = 200;
  dlg.cy = 100;
  dlg.style = FS_DLGBORDER;
  dlg.controls = {
      {"#5", 0xFFFF, "~Name:", 10, 70, 50, 8, WS_VISIBLE},
      {"#6", 101, "", 60, 70, 120, 8, WS_VISIBLE | WS_TABSTOP},
      {"#3", 102, "~Keep a copy", 10, 50, 100, 10, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
      {"#3", DID_OK, "~OK", 10, 10, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT},
      {"#3", DID_CANCEL, "~Cancel", 60, 10, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
  };
  PlatResAddDialog(kSampleModule, dlg);

  ResDialog noCancel;
  noCancel.id = kNoCancelDialog;
  noCancel.title = "No Cancel";
  noCancel.cx = 150;
  noCancel.cy = 60;
  noCancel.style = FS_DLGBORDER;
  noCancel.controls = {
      {"#6", 111, "", 10, 30, 100, 8, WS_VISIBLE | WS_TABSTOP},
      {"#3", DID_OK, "~OK", 10, 10, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT},
  };
  PlatResAddDialog(kSampleModule, noCancel);

  ResMenu menu;
  menu.id = kSampleMenu;
  ResMenuItem file{"~File", 10, MIS_TEXT, 0, {}};
  file.sub = {{"~Open...\tCtrl+O", 11, MIS_TEXT, 0, {}},
              {"~Save", 12, MIS_TEXT, MIA_DISABLED, {}},
              ResSeparator(),
              {"E~xit", 13, MIS_TEXT, 0, {}}};
  ResMenuItem edit{"~Edit", 20, MIS_TEXT, 0, {}};
  ResMenuItem more{"~More", 22, MIS_TEXT, 0, {}};
  more.sub = {{"~Deep item", 23, MIS_TEXT, MIA_CHECKED, {}}, {"D~eeper", 24, MIS_TEXT, 0, {}}};
  // The item is copied into the list, so its own submenu has to be complete before this line. The
  // same goes for file and edit below.
  edit.sub = {{"~Copy", 21, MIS_TEXT, 0, {}}, more};
  menu.items = {file, edit};
  PlatResAddMenu(kSampleModule, menu);

  ResMenu popup;
  popup.id = kSamplePopup;
  popup.items = {{"~Write Window to File\tCtrl Alt-F7", 3301, MIS_TEXT, 0, {}},
                 {"~Print", 3302, MIS_TEXT, MIA_DISABLED, {}},
                 {"~Explain", 3303, MIS_TEXT, 0, {}}};
  PlatResAddMenu(kSampleModule, popup);

  ResAccelTable accel;
  // The table shares the menu's id because a standard frame loads its menu and its accelerators
  // with the one resource id it is given.
  accel.id = kSampleMenu;
  accel.entries = {{AF_CHAR | AF_CONTROL, 'O', 11}, {AF_VIRTUALKEY | AF_CONTROL | AF_ALT, VK_F7, 3301}};
  PlatResAddAccelTable(kSampleModule, accel);

  PlatResAddStrings(kSampleModule, {{1, "Veltrane"}, {95, "Supplemetal Backup"}});
}
