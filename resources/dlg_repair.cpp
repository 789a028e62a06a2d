// Dialog 1701, "Repair Files": the Save INI and Write files, the repair
// type, the mode, the repair window and the buttons; and dialog 2001,
// "Repair Options": the seven option classes, five switches and the
// repair log file.
#include "platform/pm/pmres.h"
#include "platform/pm/winctl.h"

namespace {

// Registers the two repair dialogs, the second reached by its own number 2001 and not nested in
// the first. Both build a ResDialog locally and add it when complete; the first lists its controls
// in one initializer, while the second appends them so that IniAddOptionClass can produce the
// repeated radio groups. Three style constants keep the keyboard behaviour of both dialogs alike.
constexpr ULONG TAB = WS_VISIBLE | WS_TABSTOP;
// No WS_TABSTOP here: the first button of a set adds it together with WS_GROUP, so Tab enters the
// set once and the arrow keys move inside it.
constexpr ULONG RADIO = WS_VISIBLE | BS_AUTORADIOBUTTON;
constexpr ULONG PUSH = TAB | BS_PUSHBUTTON;

// The mode buttons are 1705, 1706, 1707 and then 1713, so the fourth mode cannot be computed as
// the first id plus three. Their set ends at the container, which carries the next WS_GROUP. The
// combo box height of 84 includes its drop-down list, which is why its rectangle reaches down over
// the container's. Exit uses id 1, the standard OK id.
void IniRegisterRepairDialog() {
  ResDialog dialog;
  dialog.id = 1701;
  dialog.title = "Repair Files";
  dialog.x = 20;
  dialog.y = 20;
  dialog.cx = 360;
  dialog.cy = 236;
  dialog.style = FS_DLGBORDER;
  dialog.frameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
  dialog.controls = {
      {WC_BUTTON, 1710, "Select New Save INI File:", 8, 212, 112, 10, TAB | BS_AUTOCHECKBOX},
      {WC_STATIC, 1708, "", 122, 212, 230, 10, WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER},
      {WC_BUTTON, 1711, "Select New Write File:", 8, 199, 112, 10, TAB | BS_AUTOCHECKBOX},
      {WC_STATIC, 1709, "", 122, 199, 230, 10, WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER},
      {WC_STATIC, 0xFFFF, "Repair:", 8, 186, 40, 10, WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER},
      {WC_COMBOBOX, 1714, "", 8, 100, 240, 84, TAB | CBS_DROPDOWNLIST},
      {WC_STATIC, 0xFFFF, "Type of Repair", 256, 142, 96, 56, WS_VISIBLE | SS_GROUPBOX},
      {WC_BUTTON, 1705, "Report Only", 262, 178, 86, 10, RADIO | WS_GROUP | WS_TABSTOP},
      {WC_BUTTON, 1706, "Ask First", 262, 167, 86, 10, RADIO},
      {WC_BUTTON, 1707, "Do Repair", 262, 156, 86, 10, RADIO},
      {WC_BUTTON, 1713, "Do Selected", 262, 145, 86, 10, RADIO},
      {WC_CONTAINER, 1704, "", 8, 28, 344, 110, TAB | WS_GROUP | CCS_EXTENDSEL | CCS_READONLY},
      {WC_BUTTON, 1712, "Execute", 8, 6, 50, 14, PUSH | BS_DEFAULT | WS_GROUP},
      {WC_BUTTON, 1702, "Write", 66, 6, 50, 14, PUSH},
      {WC_BUTTON, 1703, "Print", 124, 6, 50, 14, PUSH},
      {WC_BUTTON, 1715, "Options", 182, 6, 50, 14, PUSH},
      {WC_BUTTON, 1, "Exit", 240, 6, 50, 14, PUSH},
      {WC_BUTTON, 256, "Help", 298, 6, 50, 14, PUSH | BS_HELP},
  };
  PlatResAddDialog(RES_PROGRAM, dialog);
}

// One option class: a group box and its three buttons.
void IniAddOptionClass(ResDialog& dialog, const char* text, ULONG firstId, LONG x, LONG y) {
  // The frame is 44 high and the top button ends at y + 34, which leaves 10 units for the caption.
  dialog.controls.push_back({WC_STATIC, 0xFFFF, text, x, y, 104, 44, WS_VISIBLE | SS_GROUPBOX});
  // WS_GROUP starts a new set here and thereby ends the previous class's set; without it, choosing
  // a button in one class would clear the choice in another.
  dialog.controls.push_back({WC_BUTTON, firstId, "Ignore", x + 6, y + 24, 90, 10, RADIO | WS_GROUP | WS_TABSTOP});
  // Ids run upwards while the rows run down. For firstId 2003 at y 180, Ignore is 2003 at 204,
  // Report Only 2004 at 194 and Auto Repair 2005 at 184.
  dialog.controls.push_back({WC_BUTTON, firstId + 1, "Report Only", x + 6, y + 14, 90, 10, RADIO});
  dialog.controls.push_back({WC_BUTTON, firstId + 2, "Auto Repair", x + 6, y + 4, 90, 10, RADIO});
}

void IniRegisterRepairOptionsDialog() {
  ResDialog dialog;
  dialog.id = 2001;
  dialog.title = "Repair Options";
  dialog.x = 30;
  dialog.y = 10;
  dialog.cx = 364;
  dialog.cy = 236;
  dialog.style = FS_DLGBORDER;
  dialog.frameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
  // Each class takes three ids from the one given and a height of 44, so classes in a column are
  // 46 apart.
  IniAddOptionClass(dialog, "CD-ROM Handles", 2003, 6, 180);
  IniAddOptionClass(dialog, "Virtual Disk Handles", 2006, 6, 134);
  IniAddOptionClass(dialog, "Floppy Disk Handles", 2009, 6, 88);
  IniAddOptionClass(dialog, "Not Ready Disk Handles", 2012, 6, 42);
  // The id blocks are not continuous: 2012 to 2014 is followed by the log switch 2015, and 2019 to
  // 2023 lie between this column's first two classes.
  IniAddOptionClass(dialog, "Network Handles", 2016, 116, 180);
  IniAddOptionClass(dialog, "Unknown Disk Handles", 2024, 116, 134);
  IniAddOptionClass(dialog, "Invalid Disk Handles", 2027, 116, 88);
  // Every check box is a group of its own, so the arrow keys do not move between them; the first
  // also closes the last radio set.
  const ULONG check = TAB | BS_AUTOCHECKBOX | WS_GROUP;
  dialog.controls.push_back({WC_BUTTON, 2019, "Bypass Known Errors", 228, 212, 130, 10, check});
  dialog.controls.push_back({WC_BUTTON, 2022, "Ask Before Change Handles", 228, 198, 130, 10, check});
  dialog.controls.push_back({WC_BUTTON, 2002, "Do Not Save Deleted Items", 228, 184, 130, 10, check});
  dialog.controls.push_back({WC_BUTTON, 2023, "Ask Before Destroy Objects", 228, 170, 130, 10, check});
  dialog.controls.push_back({WC_BUTTON, 2015, "Log to Repair Log File", 228, 156, 130, 10, check});
  dialog.controls.push_back({WC_BUTTON, 2020, "Select New Repair Logging File:", 116, 70, 160, 10, check});
  // Starts empty but has a real id, unlike the 0xFFFF labels, so its text can be set later.
  dialog.controls.push_back({WC_STATIC, 2021, "", 116, 56, 240, 10, WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER});
  dialog.controls.push_back({WC_BUTTON, 19, "Dump", 6, 8, 50, 14, PUSH | WS_GROUP});
  dialog.controls.push_back({WC_BUTTON, 1, "OK", 64, 8, 50, 14, PUSH | BS_DEFAULT});
  dialog.controls.push_back({WC_BUTTON, 2, "Cancel", 122, 8, 50, 14, PUSH});
  dialog.controls.push_back({WC_BUTTON, 256, "Help", 180, 8, 50, 14, PUSH | BS_HELP});
  PlatResAddDialog(RES_PROGRAM, dialog);
}

const PlatResources resRepairDialog(IniRegisterRepairDialog);
const PlatResources resRepairOptionsDialog(IniRegisterRepairOptionsDialog);

}  // namespace
