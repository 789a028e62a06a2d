// Dialog 1501, "Compare Files": the two files, the compare level and the
// list of differences; and dialog 1601, "Compare Write Options", where the
// write of a compare is chosen.
#include "platform/pm/pmres.h"
#include "platform/pm/winctl.h"

namespace {

// Builds both templates as plain data and hands each to PlatResAddDialog under RES_PROGRAM; no
// window is opened here. The static object at the end passes this function on, and nothing else in
// the file uses it. Dialog code reaches the controls by number, so a number changed here must
// change there too. Coordinates count upward from the lower left corner, which puts the push
// buttons at y 6 and the first row near the top.
void IniRegisterCompareDialogs() {
  constexpr ULONG kText = WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER;
  constexpr ULONG kRadio = WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;
  constexpr ULONG kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
  constexpr ULONG kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

  ResDialog compare;
  compare.id = 1501;
  compare.title = "Compare Files";
  compare.x = 20;
  compare.y = 20;
  compare.cx = 330;
  compare.cy = 220;
  compare.style = FS_DLGBORDER;
  compare.frameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
  // The order of the entries is the order of the Tab key. The three radio buttons form one group,
  // from WS_GROUP on 1506 up to the next WS_GROUP, on list 1505, and choosing one clears the
  // others in it. Rows are stacked by hand: the list ends at 28 + 118 = 146, below the group box,
  // which runs from 150 to 176.
  compare.controls = {
      {WC_STATIC, 0xFFFF, "Source File:", 8, 192, 50, 10, kText},
      {WC_STATIC, 1509, "", 60, 192, 262, 10, kText},
      {WC_STATIC, 0xFFFF, "Target File:", 8, 180, 50, 10, kText},
      {WC_STATIC, 1510, "", 60, 180, 262, 10, kText},
      {WC_STATIC, 0xFFFF, "Compare Level", 8, 150, 314, 26, WS_VISIBLE | SS_GROUPBOX},
      {WC_BUTTON, 1506, "~Application", 16, 154, 80, 10, kRadio | WS_GROUP},
      {WC_BUTTON, 1507, "~Key Name", 116, 154, 80, 10, kRadio},
      {WC_BUTTON, 1508, "Key ~Value", 216, 154, 80, 10, kRadio},
      {WC_LISTBOX, 1505, "", 8, 28, 314, 118,
       WS_VISIBLE | WS_TABSTOP | WS_GROUP | LS_MULTIPLESEL | LS_HORZSCROLL | LS_NOADJUSTPOS},
      {WC_BUTTON, 1, "~OK", 8, 6, 50, 14, kPush | WS_GROUP | BS_DEFAULT},
      {WC_BUTTON, 1502, "~New Target File", 64, 6, 74, 14, kPush},
      {WC_BUTTON, 1503, "~Write", 144, 6, 50, 14, kPush},
      {WC_BUTTON, 1504, "~Print", 200, 6, 50, 14, kPush},
      {WC_BUTTON, 1511, "~Help", 256, 6, 50, 14, kPush | BS_HELP},
  };
  PlatResAddDialog(RES_PROGRAM, compare);

  ResDialog write;
  write.id = 1601;
  write.title = "Compare Write Options";
  write.x = 40;
  write.y = 30;
  write.cx = 290;
  write.cy = 190;
  write.style = FS_DLGBORDER;
  write.frameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
  // WS_GROUP on 1605 closes the Source and Target group. Each file check box has its name field
  // two numbers lower: 1611 goes with 1609, 1612 with 1610. The letters after the tildes must stay
  // distinct: S is taken by Source, so "Selecte~d" uses d, and Cancel has none because Contents
  // uses C.
  write.controls = {
      {WC_BUTTON, 1611, "Select New Write ~INI File:", 8, 162, 130, 10, kCheck | WS_GROUP},
      {WC_STATIC, 1609, "", 16, 150, 266, 10, kText},
      {WC_BUTTON, 1612, "Select New Write ~Listbox File:", 8, 136, 130, 10, kCheck},
      {WC_STATIC, 1610, "", 16, 124, 266, 10, kText},
      {WC_STATIC, 0xFFFF, "File to Use", 8, 94, 274, 26, WS_VISIBLE | SS_GROUPBOX},
      {WC_BUTTON, 1603, "~Source", 16, 98, 80, 10, kRadio | WS_GROUP},
      {WC_BUTTON, 1604, "~Target", 116, 98, 80, 10, kRadio},
      {WC_BUTTON, 1605, "Write Missing ~Applications", 8, 78, 140, 10, kCheck | WS_GROUP},
      {WC_BUTTON, 1606, "Write Missing ~Key Names", 8, 66, 140, 10, kCheck},
      {WC_BUTTON, 1607, "Write ~Unequal Keys Values", 8, 54, 140, 10, kCheck},
      {WC_BUTTON, 1608, "Write Selecte~d Items", 150, 78, 130, 10, kCheck},
      {WC_BUTTON, 1602, "Write Listbox ~Contents", 150, 66, 130, 10, kCheck},
      {WC_BUTTON, 1, "~OK", 8, 6, 50, 14, kPush | WS_GROUP | BS_DEFAULT},
      {WC_BUTTON, 2, "Cancel", 64, 6, 50, 14, kPush},
      {WC_BUTTON, 1613, "~Help", 120, 6, 50, 14, kPush | BS_HELP},
  };
  PlatResAddDialog(RES_PROGRAM, write);
}

const PlatResources resCompareDialogs(IniRegisterCompareDialogs);

}  // namespace
