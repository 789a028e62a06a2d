// The desktop menu's dialogs: Desktop Defaults (3500), Supplemental Backup
// Files (10101), Backup Generation Descriptions (12501) and WPS Registered
// Class List (12601).
#include "platform/pm/pmres.h"
#include "platform/pm/winctl.h"

namespace {

// Fills four independent templates in turn and registers each one as soon as its control list is
// complete. Their styles leave out WS_VISIBLE, so a dialog stays hidden until it is run or shown,
// and its fields can be filled first. The empty texts and lists are places for values set at run
// time through the item numbers. Items 1 and 2 are the standard OK and Cancel numbers and recur in
// several dialogs, while the other numbers are unique within this file.
void IniRegisterDeskDialogs() {
  ResDialog desc;
  desc.id = 12501;
  desc.title = "Backup Generation Descriptions";
  desc.x = 30;
  desc.y = 40;
  desc.cx = 300;
  desc.cy = 144;
  desc.style = FS_DLGBORDER;
  desc.frameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
  // The styles are written out in full because the shared constants are declared only after this
  // dialog; using them here would mean moving them up.
  desc.controls = {
      {WC_LISTBOX, 12502, "", 8, 28, 284, 94, WS_VISIBLE | WS_TABSTOP | LS_HORZSCROLL | LS_NOADJUSTPOS},
      {WC_BUTTON, 1, "~OK", 8, 6, 50, 14, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT},
      {WC_BUTTON, 2, "~Cancel", 64, 6, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
      {WC_BUTTON, 12503, "~Help", 120, 6, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_HELP},
  };
  PlatResAddDialog(RES_PROGRAM, desc);

  constexpr ULONG kText = WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER;
  constexpr ULONG kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
  constexpr ULONG kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  // Has the same bits as kText but is used for the name fields beside the "Select New" check
  // boxes, so their look can be changed without touching the fixed label.
  constexpr ULONG kName = WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER;

  ResDialog def;
  def.id = 3500;
  def.title = "Desktop Defaults";
  def.x = 20;
  def.y = 10;
  def.cx = 400;
  def.cy = 236;
  def.style = FS_DLGBORDER;
  def.frameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
  // Each name field has the number of its check box plus one, as in 3502 and 3503 or 3522 and
  // 3523. The pairs are not evenly spaced, though: after 3506 they go on at 3515, and 3519 between
  // them is an option of its own, so a loop in steps of two would hit wrong items. Seven file rows
  // descend by 12 from 188 to 116. The entry field covers 207 to 215, centred on its label at 206
  // to 216. Tab follows the entries: left option column first, then the right one.
  def.controls = {
      {WC_STATIC, 0xFFFF, "Maximum Backup Generations", 8, 206, 140, 10, kText},
      {WC_ENTRYFIELD, 3501, "", 152, 207, 24, 8, WS_VISIBLE | WS_TABSTOP | ES_MARGIN},
      {WC_BUTTON, 3502, "Select New Desktop Save Dir.:", 8, 188, 190, 10, kCheck | WS_GROUP},
      {WC_STATIC, 3503, "", 202, 188, 190, 10, kName},
      {WC_BUTTON, 3504, "Select New Backup CMD File:", 8, 176, 190, 10, kCheck},
      {WC_STATIC, 3505, "", 202, 176, 190, 10, kName},
      {WC_BUTTON, 3506, "Select New Restore CMD File:", 8, 164, 190, 10, kCheck},
      {WC_STATIC, 3507, "", 202, 164, 190, 10, kName},
      {WC_BUTTON, 3515, "Select New Supplemental Backup CMD File:", 8, 152, 190, 10, kCheck},
      {WC_STATIC, 3516, "", 202, 152, 190, 10, kName},
      {WC_BUTTON, 3517, "Select New Supplemental Restore CMD File:", 8, 140, 190, 10, kCheck},
      {WC_STATIC, 3518, "", 202, 140, 190, 10, kName},
      {WC_BUTTON, 3520, "Select New User Backup CMD File:", 8, 128, 190, 10, kCheck},
      {WC_STATIC, 3521, "", 202, 128, 190, 10, kName},
      {WC_BUTTON, 3522, "Select New User Restore CMD File:", 8, 116, 190, 10, kCheck},
      {WC_STATIC, 3523, "", 202, 116, 190, 10, kName},
      {WC_BUTTON, 3524, "Delete User Backup CMD File", 8, 96, 150, 14, kPush | WS_GROUP},
      {WC_BUTTON, 3525, "Delete User Restore CMD File", 164, 96, 150, 14, kPush},
      {WC_BUTTON, 3508, "Reset System Attribute", 8, 78, 180, 10, kCheck | WS_GROUP},
      {WC_BUTTON, 3509, "Ask Before Reset Desk Dir.", 8, 66, 180, 10, kCheck},
      {WC_BUTTON, 3510, "Ask Before Restore INI Files", 8, 54, 180, 10, kCheck},
      {WC_BUTTON, 3511, "Ask Before Build Restore", 8, 42, 180, 10, kCheck},
      {WC_BUTTON, 3512, "Ask Before Reset Desktop ID", 8, 30, 180, 10, kCheck},
      {WC_BUTTON, 3513, "Do Restore CMD when Backup", 200, 78, 190, 10, kCheck},
      {WC_BUTTON, 3514, "Include Supplemental Backup", 200, 66, 190, 10, kCheck},
      {WC_BUTTON, 3519, "Change All Paths", 200, 54, 190, 10, kCheck},
      {WC_BUTTON, 3526, "Use Backup Descriptions", 200, 42, 190, 10, kCheck},
      {WC_BUTTON, 3527, "Make OS2*.INI Backup Copy", 200, 30, 190, 10, kCheck},
      {WC_BUTTON, 1, "~OK", 8, 6, 50, 14, kPush | WS_GROUP | BS_DEFAULT},
      {WC_BUTTON, 2, "~Cancel", 64, 6, 50, 14, kPush},
      {WC_BUTTON, 3528, "~Help", 120, 6, 50, 14, kPush | BS_HELP},
  };
  PlatResAddDialog(RES_PROGRAM, def);

  ResDialog sup;
  sup.id = 10101;
  sup.title = "Supplemental Backup Files";
  sup.x = 30;
  sup.y = 30;
  sup.cx = 320;
  sup.cy = 184;
  sup.style = FS_DLGBORDER;
  sup.frameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
  // The button row is full: with gaps of 4 the last button ends at 256 + 56 = 312, the right edge
  // of the list. Another button needs a wider dialog or narrower neighbours. The list takes a
  // single selection, as LS_MULTIPLESEL is not set.
  sup.controls = {
      {WC_LISTBOX, 10102, "", 8, 28, 304, 134, WS_VISIBLE | WS_TABSTOP | LS_HORZSCROLL | LS_NOADJUSTPOS},
      {WC_BUTTON, 1, "~OK", 8, 6, 44, 14, kPush | WS_GROUP | BS_DEFAULT},
      {WC_BUTTON, 2, "~Cancel", 56, 6, 44, 14, kPush},
      {WC_BUTTON, 10103, "~Add", 104, 6, 44, 14, kPush},
      {WC_BUTTON, 10104, "~Delete", 152, 6, 44, 14, kPush},
      {WC_BUTTON, 10105, "Add ~DOS", 200, 6, 52, 14, kPush},
      {WC_BUTTON, 10106, "Add ~Mult", 256, 6, 56, 14, kPush},
  };
  PlatResAddDialog(RES_PROGRAM, sup);

  ResDialog cls;
  cls.id = 12601;
  cls.title = "WPS Registered Class List";
  cls.x = 40;
  cls.y = 30;
  cls.cx = 200;
  cls.cy = 184;
  cls.style = FS_DLGBORDER;
  cls.frameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
  // There is no item 2 here, so OK is the only button that just closes the dialog. LS_NOADJUSTPOS
  // keeps the list at exactly the given height, even if its last row is cut.
  cls.controls = {
      {WC_LISTBOX, 12602, "", 8, 28, 184, 134, WS_VISIBLE | WS_TABSTOP | LS_HORZSCROLL | LS_NOADJUSTPOS},
      {WC_BUTTON, 1, "~OK", 8, 6, 50, 14, kPush | WS_GROUP | BS_DEFAULT},
      {WC_BUTTON, 12603, "~Deregister", 64, 6, 64, 14, kPush},
  };
  PlatResAddDialog(RES_PROGRAM, cls);
}

// Nothing refers to this object by name; it exists for its constructor, which receives the
// function. Without it none of the four dialogs would be registered.
const PlatResources resDeskDialogs(IniRegisterDeskDialogs);

}  // namespace
