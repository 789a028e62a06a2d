// Groups of applications inside an INI file. The file's "VELTRANE_GROUPS"
// application is the only record of them: the copy tool and the size
// calculation read it too, so an item key always names its group whole
// ("Item" + name + three digits) and the group keys are numbered from 000
// without gaps. The dialog works on copies and rewrites the application
// whole on OK; nothing reaches the file before that, and Safe Mode writes
// nothing at all.
#include "browser/inigroup.h"


#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "browser/inibox.h"
#include "browser/inicmd.h"
#include "core/inicommn.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/inihost.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/pm/pmres.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl.h"
#include "platform/prf/prf.h"

// Loads the group names of the current INI file, mirrors them in the main menu and lets a dialog
// assign applications to them. IniGroupFill removes the menu items, on a reload has IniGroupRead
// check the stored keys, then adds the items again. IniGroupDlgProc starts a list fill, builds its
// records in IniGroupLoaded when INI_MSG_LISTEND arrives, turns list selections into assignments
// in IniGroupSelection, and on OK calls IniGroupWrite. The menu and both dialogs share pgrMain;
// the groups dialog adds and clears slots in it directly, so after such a change IniGroupEnd reads
// the file again.
LONG sGroupCount = 0;
// One block of fixed-size slots, INI_GROUP_SLOT bytes each, with sGroupCount slots after a read.
// While the groups dialog runs, usGroupSlots is the count that matches the block.
PSZ pgrMain = nullptr;
// One record per row of the dialog's list, in list order, so a row number is also an index here.
// It is null until the list is filled, and commands that need the records test for that.
GROUPITEM* pgiMain = nullptr;

namespace {

constexpr ULONG INI_ROUTINE_FILL = 95;
constexpr ULONG INI_ROUTINE_DIALOG = 19;
constexpr ULONG INI_REPORTED = 1;
constexpr USHORT INI_MENU_SIZE = 17;
constexpr USHORT INI_MENU_COPY = 35;
constexpr USHORT INI_MENU_MOVE = 36;
constexpr ULONG INI_DIALOG_HEAP = 203;

// ---- State of the groups dialog ---------------------------------------------------

USHORT usGroupSlots = 0;     // slots of pgrMain the dialog knows
SHORT sGroupCurrent = -1;    // the shown group, -1 for "All"
USHORT usGroupApps = 0;      // items of pgiMain
// OK writes the file only when this is set.
BOOL fGroupChanged = FALSE;
// Set when slots of pgrMain were added or cleared. IniGroupEnd then reads the file again, which
// drops unsaved slots after Cancel and closes the gaps of deleted ones after OK.
BOOL fGroupReload = FALSE;
BOOL fGroupBusy = FALSE;     // the program itself changes the list's selection
BOOL fGroupDialog = FALSE;   // the groups dialog runs (dialog 601 offers its slots)
HWND hwndGroupList = 0;
HWND hwndGroupMenu = 0;
// The progress box of a write. IniGroupEnd takes it as the sign that the wait pointer is set too,
// and undoes both.
HWND hwndGroupWorking = 0;

// ---- Small pieces ---------------------------------------------------------------

ULONG IniGroupMessage(HWND hwndOwner, const std::string& text, ULONG flStyle = MB_OK | MB_WARNING) {
  return WinMessageBox(HWND_DESKTOP, hwndOwner, text.c_str(), pchMainClass, 0, flStyle | MB_MOVEABLE);
}

// The index is not checked here. The pointer is good only until IniGroupAdd grows the block or a
// reload frees it.
PSZ IniGroupSlot(LONG index) { return pgrMain + static_cast<size_t>(index) * INI_GROUP_SLOT; }

BOOL IniGroupStartsWith(const std::string& text, PCSZ pszPrefix) {
  return text.compare(0, std::strlen(pszPrefix), pszPrefix) == 0;
}

// A name list of a profile (applications, or the keys of an application).
// FALSE with *pulCode the size failure or the read failure.
BOOL IniGroupNames(HINI hini, PCSZ pszApp, std::vector<std::string>& names, ULONG codeSize, ULONG codeRead,
                   ULONG* pulCode) {
  names.clear();
  ULONG size = 0;
  if (!IniQueryProfileSize(hini, pszApp, nullptr, &size)) {
    *pulCode = codeSize;
    // The caller picks both failure codes, so the same reader can serve IniGroupRead and
    // IniGroupLoaded with their own numbers.
    return FALSE;
  }
  // An absent or empty application is an empty list and no failure.
  if (size == 0) return TRUE;
  std::string buffer(size, '\0');
  ULONG got = size;
  if (!PrfQueryProfileData(hini, pszApp, nullptr, buffer.data(), &got)) {
    *pulCode = codeRead;
    return FALSE;
  }
  buffer.resize(got < size ? got : size);
  size_t pos = 0;
  // Names are zero-terminated and an empty name ends the list: "A", 0, "BC", 0, 0 gives a name at
  // 0 and one at 2, and the zero at 5 stops the loop. A last name without its zero is still taken,
  // up to the end of the data.
  while (pos < buffer.size() && buffer[pos] != '\0') {
    size_t end = buffer.find('\0', pos);
    if (end == std::string::npos) end = buffer.size();
    names.push_back(buffer.substr(pos, end - pos));
    pos = end + 1;
  }
  return TRUE;
}

// A value of the groups application; a text value ends at its first zero.
BOOL IniGroupValue(HINI hini, const std::string& key, std::string& value, ULONG* pulSize = nullptr) {
  value.clear();
  ULONG size = 0;
  if (!PrfQueryProfileSize(hini, INI_GROUPS_APP, key.c_str(), &size)) return FALSE;
  if (pulSize != nullptr) *pulSize = size;
  // An empty value succeeds with empty text; IniGroupRead then rejects it as a group name.
  if (size == 0) return TRUE;
  std::string buffer(size, '\0');
  ULONG got = size;
  if (!PrfQueryProfileData(hini, INI_GROUPS_APP, key.c_str(), buffer.data(), &got)) return FALSE;
  buffer.resize(got < size ? got : size);
  value = buffer.substr(0, buffer.find('\0'));
  return TRUE;
}

// ---- The main menu's group items --------------------------------------------------

HWND IniGroupMainMenu() { return hwndFrame != 0 && hwndFrame != HWND_DESKTOP ? WinWindowFromID(hwndFrame, FID_MENU) : 0; }

// Relies on sGroupCount still being the count the items were added with, so it has to run before
// the groups are read again.
void IniGroupMenuDelete(HWND menu) {
  if (menu == 0) return;
  for (USHORT base : {INI_GROUP_SIZE_BASE, INI_GROUP_COPY_BASE, INI_GROUP_MOVE_BASE}) {
    // The id just below each base is "All Groups", which exists only with two or more groups.
    // Three groups use base - 1 to base + 2, a single group only base.
    if (sGroupCount > 1) WinSendMsg(menu, MM_DELETEITEM, MPFROM2SHORT(base - 1, TRUE), MPVOID);
    for (LONG i = 0; i < sGroupCount; ++i) {
      WinSendMsg(menu, MM_DELETEITEM, MPFROM2SHORT(static_cast<USHORT>(base + i), TRUE), MPVOID);
    }
  }
}

// Gives the size, copy and move submenus the same group entries. The id is the base plus the slot
// index, which is also what IniGroupMenuDelete counts on.
void IniGroupMenuAdd(HWND menu) {
  if (menu == 0) return;
  const USHORT submenus[] = {INI_MENU_SIZE, INI_MENU_COPY, INI_MENU_MOVE};
  const USHORT bases[] = {INI_GROUP_SIZE_BASE, INI_GROUP_COPY_BASE, INI_GROUP_MOVE_BASE};
  for (int s = 0; s < 3; ++s) {
    MENUITEM sub;
    if (!WinSendMsg(menu, MM_QUERYITEM, MPFROM2SHORT(submenus[s], TRUE), MPFROMP(&sub)) || sub.hwndSubMenu == 0)
      continue;
    // Starting at -1 puts "All Groups" first, under the id base - 1.
    for (LONG i = sGroupCount > 1 ? -1 : 0; i < sGroupCount; ++i) {
      MENUITEM item;
      item.iPosition = MIT_END;
      item.afStyle = MIS_TEXT;
      item.id = static_cast<USHORT>(bases[s] + i);
      PCSZ text = i < 0 ? "All Groups" : IniGroupSlot(i);
      WinSendMsg(sub.hwndSubMenu, MM_INSERTITEM, MPFROMP(&item), MPFROMP(text));
    }
  }
}

// ---- Reading the groups -----------------------------------------------------------

// Damaged group data: deleted with a message, except in Safe Mode, which
// writes nothing and so only reports it.
ULONG IniGroupInvalid() {
  // The table is dropped in both modes, and a result of 0 lets the caller carry on as with a file
  // that has no groups.
  IniFree(pgrMain);
  pgrMain = nullptr;
  sGroupCount = 0;
  if (fSafe) {
    IniGroupMessage(hwndMain, "The Group Information is invalid and has not been changed (Safe Mode)");
    return 0;
  }
  // A null key stands for the whole application, so this removes every group key at once.
  if (!IniWriteProfileData(hiniCurrent, INI_GROUPS_APP, nullptr, nullptr, 0)) {
    ULONG size = 0;
    // Gone already is what was wanted.
    if (!IniQueryProfileSize(hiniCurrent, INI_GROUPS_APP, nullptr, &size) || size != 0) return 639;
  }
  IniGroupMessage(hwndMain, "The Group Information is invalid and has been deleted");
  return 0;
}

// Reads in two passes: the first finds the count, which sizes the table, and the second puts each
// name into the slot its key number gives. Damaged data goes to IniGroupInvalid, while a failed
// profile call returns 637 or 638 and leaves the data in the file alone.
ULONG IniGroupRead() {
  IniFree(pgrMain);
  pgrMain = nullptr;
  sGroupCount = 0;
  ULONG code = 0;
  std::vector<std::string> keys;
  if (!IniGroupNames(hiniCurrent, INI_GROUPS_APP, keys, 638, 637, &code)) return code;
  // No keys at all is the normal state of a file without groups. Keys without a count, or with a
  // count of 0, are damage.
  if (keys.empty()) return 0;

  LONG count = 0;
  BOOL found = FALSE;
  for (const std::string& key : keys) {
    if (key != INI_GROUPS_COUNT) continue;
    ULONG size = 0;
    if (!PrfQueryProfileSize(hiniCurrent, INI_GROUPS_APP, key.c_str(), &size)) return 637;
    // Anything but a 4-byte count is no count.
    if (size != 4) return IniGroupInvalid();
    ULONG value = 0;
    ULONG got = 4;
    if (!PrfQueryProfileData(hiniCurrent, INI_GROUPS_APP, key.c_str(), &value, &got) || got != 4) return 637;
    found = TRUE;
    // Above the limit the menu ids would run into other commands.
    if (value > static_cast<ULONG>(INI_GROUP_MAX)) return IniGroupInvalid();
    count = static_cast<LONG>(value);
  }
  if (!found || count == 0) return IniGroupInvalid();

  // The slots have to start zeroed: the check at the end recognizes a number that had no key by
  // its empty slot.
  pgrMain = static_cast<PSZ>(IniCalloc(static_cast<size_t>(count), INI_GROUP_SLOT, 605));
  if (pgrMain == nullptr) return INI_REPORTED;
  sGroupCount = count;
  for (const std::string& key : keys) {
    if (key == INI_GROUPS_COUNT || !IniGroupStartsWith(key, "Group")) continue;
    LONG index = IniGroupKeyIndex(key.c_str(), count);
    // A key of the wrong length is damage. One whose last three characters are no number below the
    // count is passed over.
    if (index == -2) return IniGroupInvalid();
    if (index < 0) continue;
    std::string name;
    if (!IniGroupValue(hiniCurrent, key, name)) {
      // A table filled halfway must not stay behind, since the menu and the dialogs would show its
      // empty slots.
      IniFree(pgrMain);
      pgrMain = nullptr;
      sGroupCount = 0;
      return 637;
    }
    if (name.empty() || name.size() > INI_GROUP_NAME_MAX) return IniGroupInvalid();
    std::memcpy(IniGroupSlot(index), name.c_str(), name.size() + 1);
  }
  // Each number below the count needs its name. With a count of 3 and only Group000 and Group002
  // stored, slot 1 is still empty and the data is invalid.
  for (LONG i = 0; i < count; ++i) {
    if (IniGroupSlot(i)[0] == '\0') return IniGroupInvalid();
  }
  return 0;
}

// ---- The groups dialog ---------------------------------------------------------

LONG IniGroupNonEmpty(LONG* psOnly = nullptr) {
  LONG n = 0;
  for (LONG i = 0; i < usGroupSlots; ++i) {
    if (IniGroupSlot(i)[0] == '\0') continue;
    // Holds the last used slot found, so it names the only group just when the result is 1.
    if (psOnly != nullptr) *psOnly = i;
    ++n;
  }
  return n;
}

BOOL IniGroupHas(const GROUPITEM& item, LONG group) {
  for (LONG g : item.Groups) {
    if (g == group) return TRUE;
  }
  return FALSE;
}

// Tells whether the application is selected while all groups are shown.
BOOL IniGroupAnyGroup(const GROUPITEM& item) {
  for (LONG g : item.Groups) {
    if (g >= 0) return TRUE;
  }
  return FALSE;
}

// Takes the first free entry, marked by -1. An application already in the group counts as success
// and takes no second entry; FALSE means that all entries are in use.
BOOL IniGroupPut(GROUPITEM& item, LONG group) {
  if (IniGroupHas(item, group)) return TRUE;
  for (LONG& g : item.Groups) {
    if (g < 0) {
      g = group;
      return TRUE;
    }
  }
  return FALSE;
}

// group -1: every group.
void IniGroupRemove(GROUPITEM& item, LONG group) {
  // Freed entries stay where they are and are not closed up, so a search has to look at the whole
  // array. IniGroupPut fills such a hole first.
  for (LONG& g : item.Groups) {
    if (group < 0 || g == group) g = -1;
  }
}

// Frees the names before the array that holds them, and needs usGroupApps to match that array.
void IniGroupFreeItems() {
  if (pgiMain != nullptr) {
    for (USHORT l = 0; l < usGroupApps; ++l) IniFree(pgiMain[l].Name);
  }
  IniFree(pgiMain);
  pgiMain = nullptr;
  usGroupApps = 0;
}

// The list reports this selection like one the user made, so callers set fGroupBusy around it to
// keep IniGroupSelection from running on it.
void IniGroupSelectRow(USHORT l, BOOL fSelect) {
  WinSendMsg(hwndGroupList, LM_SELECTITEM, MPFROMSHORT(l), MPFROMLONG(fSelect));
}

// Every ending of the dialog.
void IniGroupEnd(HWND hwnd, ULONG ulResult) {
  IniGroupFreeItems();
  if (hwndGroupWorking != 0) {
    WinDestroyWindow(hwndGroupWorking);
    hwndGroupWorking = 0;
    IniUtilResetPointer();
  }
  if (hwndLoad == hwnd) hwndLoad = 0;
  fGroupDialog = FALSE;
  hwndGroupList = 0;
  hwndGroupMenu = 0;
  IniUtilDismissDlg(hwnd, ulResult, INI_DIALOG_HEAP);
  // Groups added and not written go with the reload.
  if (fGroupReload) {
    // The reload comes last, when the dialog no longer uses pgrMain.
    fGroupReload = FALSE;
    IniGroupFill(1);
  }
}

// Frees the records and dismisses the dialog, so a caller must return at once and touch no item
// afterwards.
void IniGroupFail(HWND hwnd, ULONG code) {
  IniErrorExit(code, INI_ROUTINE_DIALOG);
  IniGroupEnd(hwnd, 0xFFFF);
}

void IniGroupSetTitle(HWND hwnd) {
  std::string text = std::string("Group - ") + (sGroupCurrent >= 0 ? IniGroupSlot(sGroupCurrent) : "All");
  WinSetWindowText(hwnd, text.c_str());
}

// Passes over empty slots, so callers can send every index. The id is INI_GROUPS_FIRST plus the
// slot, from which IniGroupCommand gets the slot back.
void IniGroupAddMenuItem(LONG index) {
  if (hwndGroupMenu == 0 || index < 0 || index >= usGroupSlots || IniGroupSlot(index)[0] == '\0') return;
  MENUITEM sub;
  if (!WinSendMsg(hwndGroupMenu, MM_QUERYITEM, MPFROM2SHORT(INI_GROUPS_SUBMENU, TRUE), MPFROMP(&sub)) ||
      sub.hwndSubMenu == 0)
    return;
  MENUITEM item;
  item.iPosition = MIT_END;
  item.afStyle = MIS_TEXT;
  item.id = static_cast<USHORT>(INI_GROUPS_FIRST + index);
  WinSendMsg(sub.hwndSubMenu, MM_INSERTITEM, MPFROMP(&item), MPFROMP(IniGroupSlot(index)));
}

// Makes a group, or with -1 all groups, the shown one and selects its applications. An index
// outside the known slots also shows all. Each record's Selected is set along with its row,
// because IniGroupSelection finds the user's changes by comparing the two.
void IniGroupShow(HWND hwnd, LONG group) {
  fGroupBusy = TRUE;
  sGroupCurrent = static_cast<SHORT>(group >= 0 && group < usGroupSlots ? group : -1);
  IniGroupSetTitle(hwnd);
  for (USHORT l = 0; l < usGroupApps; ++l) {
    GROUPITEM& item = pgiMain[l];
    BOOL selected = sGroupCurrent >= 0 ? IniGroupHas(item, sGroupCurrent) : IniGroupAnyGroup(item);
    item.Selected = selected ? 1 : 0;
    IniGroupSelectRow(l, selected);
  }
  fGroupBusy = FALSE;
}

// The list of applications has been filled: the records, the stored
// assignments, the menu.
ULONG IniGroupLoaded(HWND hwnd) {
  LONG count = static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(hwndGroupList, LM_QUERYITEMCOUNT, MPVOID, MPVOID)));
  if (count <= 0) {
    IniGroupMessage(hwnd, "There are no Applications in this INI file to assign to a group");
    IniGroupEnd(hwnd, 0);
    return 0;
  }
  pgiMain = static_cast<GROUPITEM*>(IniCalloc(static_cast<size_t>(count), sizeof(GROUPITEM), INI_DIALOG_HEAP));
  if (pgiMain == nullptr) return INI_REPORTED;
  // Set before the names are fetched, so that a failure among them still frees those already
  // allocated.
  usGroupApps = static_cast<USHORT>(count);
  for (LONG l = 0; l < count; ++l) {
    // Zeroed memory would put each application into group 0; a free entry is -1.
    for (LONG& g : pgiMain[l].Groups) g = -1;
  }
  for (LONG l = 0; l < count; ++l) {
    LONG len = static_cast<LONG>(
        LONGFROMMR(WinSendMsg(hwndGroupList, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(static_cast<USHORT>(l)), MPVOID)));
    if (len < 0) len = 0;
    pgiMain[l].Name = static_cast<PSZ>(IniCalloc(static_cast<size_t>(len) + 1, 1, INI_DIALOG_HEAP));
    if (pgiMain[l].Name == nullptr) return INI_REPORTED;
    WinSendMsg(hwndGroupList, LM_QUERYITEMTEXT,
               MPFROM2SHORT(static_cast<USHORT>(l), static_cast<USHORT>(len + 1 > 0xFFFF ? 0xFFFF : len + 1)),
               MPFROMP(pgiMain[l].Name));
  }
  // From here on the dialog counts slots on its own. sGroupCount keeps the number the main menu
  // was built with.
  usGroupSlots = static_cast<USHORT>(sGroupCount);
  sGroupCurrent = -1;
  fGroupChanged = FALSE;

  ULONG code = 0;
  std::vector<std::string> keys;
  if (!IniGroupNames(hiniCurrent, INI_GROUPS_APP, keys, 202, 204, &code)) return code;
  for (const std::string& key : keys) {
    if (IniGroupStartsWith(key, "Group")) continue;
    BOOL item = IniGroupStartsWith(key, "Item");
    // Besides the Group keys, only Item and Last keys belong here; any other ends the dialog with
    // 205.
    if (!item && !IniGroupStartsWith(key, "Last")) return 205;
    std::string value;
    if (!IniGroupValue(hiniCurrent, key, value)) return 204;
    // An item key is matched by its full length, a Last key by all that follows its first four
    // characters, so a group whose name merely begins another's is not mistaken for it.
    LONG group = -1;
    for (LONG i = 0; i < usGroupSlots && group < 0; ++i) {
      PCSZ name = IniGroupSlot(i);
      if (name[0] == '\0') continue;
      if (item ? IniGroupIsItemOf(key.c_str(), name) : key.compare(4, std::string::npos, name) == 0) group = i;
    }
    // Assignments of an unknown group are left out of the records, as are those of an application
    // not in the list. The next rewrite therefore does not carry them over.
    if (group < 0) continue;
    if (!item) {
      // The group shown when the dialog was last saved is shown again.
      sGroupCurrent = static_cast<SHORT>(group);
      continue;
    }
    for (USHORT l = 0; l < usGroupApps; ++l) {
      if (value == pgiMain[l].Name) {
        IniGroupPut(pgiMain[l], group);
        break;
      }
    }
  }

  hwndGroupMenu = WinLoadMenu(hwnd, RES_PROGRAM, INI_GROUPS_MENU);
  for (LONG i = 0; i < usGroupSlots; ++i) WinSendMsg(hwnd, INI_MSG_GROUP_ADDITEM, MPFROMSHORT(static_cast<USHORT>(i)), MPVOID);
  WinSendMsg(hwnd, INI_MSG_GROUP_TITLE, MPVOID, MPVOID);
  // -1 travels as 0xFFFF in the message's 16 bits, and IniGroupDlgProc turns it back.
  WinSendMsg(hwnd, INI_MSG_GROUP_SHOW,
             MPFROMSHORT(sGroupCurrent >= 0 ? static_cast<USHORT>(sGroupCurrent) : static_cast<USHORT>(0xFFFF)), MPVOID);
  fGroupBusy = FALSE;
  return 0;
}

void IniGroupAdd(HWND hwnd) {
  // A 91st group would take menu ids of other commands.
  if (IniGroupNonEmpty() >= INI_GROUP_MAX) {
    WinAlarm(HWND_DESKTOP, WA_ERROR);
    return;
  }
  char name[INI_GROUP_SLOT] = "";
  LONG asked = IniDlgGetString(hwnd, 0, name, sizeof name, "New Group Name");
  // 1 ends the request without a message; any other result but 0 closes the whole dialog.
  if (asked == 1) return;
  if (asked != 0) {
    IniGroupFail(hwnd, INI_REPORTED);
    return;
  }
  if (name[0] == '\0') {
    IniGroupMessage(hwnd, "You must specify a Name for the Group");
    return;
  }
  // The title shows "All" when no single group is chosen, so a group of that name in any case
  // would look the same.
  if (IniStrFoldCmp(name, "ALL") == 0) {
    IniGroupMessage(hwnd, "ALL is not allowed as a Group Name");
    return;
  }
  for (LONG i = 0; i < usGroupSlots; ++i) {
    // Names are compared without regard to case. A deleted slot is empty and cannot match, so its
    // name may be used again.
    if (IniStrFoldCmp(name, IniGroupSlot(i)) == 0) {
      IniGroupMessage(hwnd, "You must select a unique Group Name");
      return;
    }
  }
  // pgrMain is replaced only once the larger block exists; after a failure the old one is still
  // valid for the ending.
  PSZ grown = static_cast<PSZ>(IniRealloc(pgrMain, (static_cast<size_t>(usGroupSlots) + 1) * INI_GROUP_SLOT, INI_DIALOG_HEAP));
  if (grown == nullptr) {
    IniGroupFail(hwnd, INI_REPORTED);
    return;
  }
  pgrMain = grown;
  fGroupChanged = TRUE;
  fGroupReload = TRUE;
  // The new group goes after the last slot even when an earlier one was deleted. sGroupCount stays
  // as it is, since IniGroupMenuDelete needs the old count at the reload.
  LONG index = usGroupSlots++;
  // The added memory is not zeroed, and the name is copied without its terminator, so the
  // terminator comes from here.
  std::memset(IniGroupSlot(index), 0, INI_GROUP_SLOT);
  std::memcpy(IniGroupSlot(index), name, std::strlen(name));
  WinSendMsg(hwnd, INI_MSG_GROUP_ADDITEM, MPFROMSHORT(static_cast<USHORT>(index)), MPVOID);
  WinSendMsg(hwnd, INI_MSG_GROUP_SHOW, MPFROMSHORT(static_cast<USHORT>(index)), MPVOID);
}

void IniGroupDelete(HWND hwnd) {
  if (sGroupCurrent < 0) {
    IniGroupMessage(hwnd, "You must Delete Groups one at a time");
    return;
  }
  if (fOptionAskDel &&
      IniGroupMessage(hwnd, "Are you sure you want to Delete the Current Group?", MB_OKCANCEL | MB_QUERY) != MBID_OK)
    return;
  fGroupChanged = TRUE;
  fGroupReload = TRUE;
  // The entries of all slots are removed and those of the remaining groups added again, which
  // leaves out the slot cleared in between.
  for (LONG i = 0; i < usGroupSlots; ++i) {
    if (hwndGroupMenu != 0)
      WinSendMsg(hwndGroupMenu, MM_DELETEITEM, MPFROM2SHORT(static_cast<USHORT>(INI_GROUPS_FIRST + i), TRUE), MPVOID);
  }
  LONG gone = sGroupCurrent;
  // The slot is emptied and not closed up, because the records hold slot indexes and moving later
  // groups down would change what they mean.
  std::memset(IniGroupSlot(gone), 0, INI_GROUP_SLOT);
  for (LONG i = 0; i < usGroupSlots; ++i) WinSendMsg(hwnd, INI_MSG_GROUP_ADDITEM, MPFROMSHORT(static_cast<USHORT>(i)), MPVOID);
  // The applications lose only this group and stay in their others.
  for (USHORT l = 0; l < usGroupApps; ++l) IniGroupRemove(pgiMain[l], gone);
  WinSendMsg(hwnd, INI_MSG_GROUP_SHOW, MPFROMSHORT(0xFFFF), MPVOID);
}

// An application newly selected: into the shown group, or, with all
// groups shown, into the only group or the one the user chooses. FALSE
// when the dialog failed.
BOOL IniGroupSelected(HWND hwnd, USHORT l) {
  GROUPITEM& item = pgiMain[l];
  item.Selected = 1;
  LONG group = sGroupCurrent;
  if (group < 0) {
    LONG only = -1;
    if (IniGroupNonEmpty(&only) == 1) {
      // With one group there is nothing to choose, so the user is not asked.
      group = only;
    } else {
      OPREQUEST request{};
      std::snprintf(request.Text, sizeof request.Text, "%s", item.Name);
      ULONG result = WinDlgBox(HWND_DESKTOP, hwnd, IniSelGroupDlgProc, RES_PROGRAM, INI_DLG_SELGROUP, &request);
      // Only a dialog that could not run is a failure. A cancelled choice takes the selection back
      // and goes on with the next row.
      if (result == DID_ERROR) return FALSE;
      if (result != 1 || request.Group < 0) {
        IniGroupSelectRow(l, FALSE);
        item.Selected = 0;
        IniGroupMessage(hwnd, std::string("You must select a Group for the Item\n") + item.Name);
        return TRUE;
      }
      group = request.Group;
    }
  }
  if (!IniGroupPut(item, group)) {
    IniGroupSelectRow(l, FALSE);
    // After a refused group the row has to show what the records hold: not selected in a single
    // group's view, and in the view of all groups selected if the application is in one.
    item.Selected = sGroupCurrent >= 0 ? 0 : IniGroupAnyGroup(item);
    if (item.Selected) IniGroupSelectRow(l, TRUE);
    IniGroupMessage(hwnd, std::string("Item can only be in 5 Groups\n") + item.Name, MB_OK | MB_ERROR);
  }
  return TRUE;
}

// The notification does not say which rows changed, so the whole selection is read from the list
// and compared with each record's Selected. A row that left goes to IniGroupRemove, a new one to
// IniGroupSelected.
void IniGroupSelection(HWND hwnd) {
  if (pgiMain == nullptr) return;
  fGroupBusy = TRUE;
  std::vector<BOOL> listed(usGroupApps, FALSE);
  for (LONG at = LIT_FIRST;;) {
    LONG next = static_cast<SHORT>(
        SHORT1FROMMR(WinSendMsg(hwndGroupList, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(at)), MPVOID)));
    // Each query goes on after the row found before. An answer that does not move forward ends the
    // loop, which otherwise might not end.
    if (next < 0 || next >= usGroupApps || next <= at) break;
    listed[static_cast<size_t>(next)] = TRUE;
    at = next;
  }
  if (IniGroupNonEmpty() == 0) {
    IniGroupMessage(hwnd, "At least one Group must be defined");
    // The list goes back to what the groups hold.
    for (USHORT l = 0; l < usGroupApps; ++l) {
      if (listed[l] != (pgiMain[l].Selected != 0)) IniGroupSelectRow(l, pgiMain[l].Selected != 0);
    }
    fGroupBusy = FALSE;
    return;
  }
  fGroupChanged = TRUE;
  for (USHORT l = 0; l < usGroupApps; ++l) {
    GROUPITEM& item = pgiMain[l];
    if (!listed[l] && item.Selected) {
      // Removing a row while all groups are shown can undo several assignments at once, so it is
      // confirmed when two or more groups exist. In a single group's view it touches only that
      // group.
      if (sGroupCurrent < 0 && IniGroupNonEmpty() >= 2 &&
          IniGroupMessage(hwnd, "The Application will be Removed from All Groups.\n\nAre you sure this is what you want?",
                          MB_OKCANCEL | MB_WARNING) != MBID_OK) {
        IniGroupSelectRow(l, TRUE);
        continue;
      }
      item.Selected = 0;
      // With all groups shown, sGroupCurrent is -1, which clears every entry.
      IniGroupRemove(item, sGroupCurrent);
    } else if (listed[l] && !item.Selected) {
      if (!IniGroupSelected(hwnd, l)) {
        // The flag is cleared and the loop left first, as IniGroupFail frees the records that item
        // refers to.
        fGroupBusy = FALSE;
        IniGroupFail(hwnd, 206);
        return;
      }
    }
  }
  fGroupBusy = FALSE;
}

BOOL IniGroupWriteText(PCSZ pszKey, PCSZ pszValue) {
  // The stored length includes the terminating zero.
  return IniWriteProfileData(hiniCurrent, INI_GROUPS_APP, pszKey, pszValue, static_cast<ULONG>(std::strlen(pszValue) + 1));
}

// The groups application is written anew, whole: the shown group, then
// each remaining group renumbered without gaps with its applications.
ULONG IniGroupWrite(HWND hwnd) {
  hwndGroupWorking = WinLoadDlg(HWND_DESKTOP, hwnd, IniUtilMiscDlgProc, RES_PROGRAM, INI_DLG_PROGRESS,
                                const_cast<char*>("Updating Group Information"));
  // After this and the later failures the caller's IniGroupFail leads to IniGroupEnd, which
  // removes the box and the wait pointer.
  if (hwndGroupWorking == 0) return 207;
  IniUtilSetWaitPointer();
  ULONG size = 0;
  if (!IniQueryProfileSize(hiniCurrent, INI_GROUPS_APP, nullptr, &size)) return 704;
  // The old keys go first, or those of deleted groups and removed assignments would remain beside
  // the new ones.
  if (size != 0 && !IniWriteProfileData(hiniCurrent, INI_GROUPS_APP, nullptr, nullptr, 0)) return 704;
  if (sGroupCurrent >= 0 && IniGroupSlot(sGroupCurrent)[0] != '\0') {
    std::string key = std::string("Last") + IniGroupSlot(sGroupCurrent);
    if (!IniGroupWriteText(key.c_str(), IniGroupSlot(sGroupCurrent))) return 704;
  }
  ULONG k = 0;
  for (LONG j = 0; j < usGroupSlots; ++j) {
    PCSZ name = IniGroupSlot(j);
    if (name[0] == '\0') continue;
    char key[16];
    // k counts only used slots: with slots 0 and 2 used and 1 deleted, the keys are Group000 and
    // Group001. Membership is still looked up by the slot j.
    std::snprintf(key, sizeof key, "Group%03lu", static_cast<unsigned long>(k));
    if (!IniGroupWriteText(key, name)) return 704;
    ++k;
    for (USHORT l = 0; l < usGroupApps; ++l) {
      if (!IniGroupHas(pgiMain[l], j)) continue;
      char number[16];
      // The number is the application's row in the list. It keeps the item keys of one group
      // apart, while the application's name is the value.
      std::snprintf(number, sizeof number, "%03u", static_cast<unsigned>(l));
      std::string item = std::string("Item") + name + number;
      if (!IniGroupWriteText(item.c_str(), pgiMain[l].Name)) return 704;
    }
  }
  // The count is written after the keys it covers. With no group left nothing is written, so the
  // application stays deleted and the next read finds no groups, where a count of 0 would be
  // invalid.
  if (k > 0 && !IniWriteProfileData(hiniCurrent, INI_GROUPS_APP, INI_GROUPS_COUNT, &k, sizeof k)) return 704;
  return 0;
}

void IniGroupCommand(HWND hwnd, USHORT command) {
  // The ids of the groups are a range that grows with the slots, so they are tested before the
  // fixed commands.
  if (command >= INI_GROUPS_FIRST && command < INI_GROUPS_FIRST + usGroupSlots) {
    WinSendMsg(hwnd, INI_MSG_GROUP_SHOW, MPFROMSHORT(static_cast<USHORT>(command - INI_GROUPS_FIRST)), MPVOID);
    return;
  }
  switch (command) {
    case INI_GROUPS_ALL:
      WinSendMsg(hwnd, INI_MSG_GROUP_SHOW, MPFROMSHORT(0xFFFF), MPVOID);
      return;
    case INI_GROUPS_ADD:
      if (pgiMain != nullptr) IniGroupAdd(hwnd);
      return;
    case INI_GROUPS_DELETE:
      if (pgiMain != nullptr) IniGroupDelete(hwnd);
      return;
    case DID_OK:
      // Without a change, or in Safe Mode, OK ends like Cancel; groups added in the dialog then
      // vanish with the reload.
      if (pgiMain != nullptr && fGroupChanged && !fSafe) {
        ULONG code = IniGroupWrite(hwnd);
        if (code != 0) {
          IniGroupFail(hwnd, code);
          return;
        }
        // This only rebuilds the menu from memory. If slots changed, IniGroupEnd follows with a
        // reload that brings the indexes in line with the new numbers in the file.
        IniGroupFill(0);
        IniGroupEnd(hwnd, 1);
        return;
      }
      IniGroupEnd(hwnd, 0);
      return;
    case DID_CANCEL:
      IniGroupEnd(hwnd, 0);
      return;
    default:
      return;
  }
}

// ---- The selection dialog ---------------------------------------------------------

OPREQUEST* pSelRequest = nullptr;
LONG sSelOffers = 0;
LONG sSelEntire = -1, sSelAll = -1, sSelApp = -1;
// Needed because deleted slots are not listed: with slots 0 and 2 used it holds 0, 2, and the
// second group in the list is slot 2.
std::vector<LONG> vecSelSlots;  // list position less the offers -> slot

}  // namespace

// Gives the slot of a key such as "Group012". -2 means the key does not have this form at all, as
// "Group12" with its seven characters; -1 means its end is no number or not below sCount, as
// "Group005" with a count of 5.
LONG IniGroupKeyIndex(PCSZ pszKey, LONG sCount) {
  if (pszKey == nullptr || std::strncmp(pszKey, "Group", 5) != 0) return -2;
  if (std::strlen(pszKey) != 8) return -2;
  LONG n = 0;
  for (int i = 5; i < 8; ++i) {
    if (pszKey[i] < '0' || pszKey[i] > '9') return -1;
    n = n * 10 + (pszKey[i] - '0');
  }
  return n < sCount ? n : -1;
}

// The exact length makes the match unambiguous: "ItemNet012" has 10 characters and belongs to
// "Net", while "Net0" would need 11. The comparison is case-sensitive.
BOOL IniGroupIsItemOf(PCSZ pszKey, PCSZ pszGroup) {
  if (pszKey == nullptr || pszGroup == nullptr || pszGroup[0] == '\0') return FALSE;
  size_t name = std::strlen(pszGroup);
  if (std::strlen(pszKey) != 4 + name + 3) return FALSE;
  if (std::strncmp(pszKey, "Item", 4) != 0 || std::strncmp(pszKey + 4, pszGroup, name) != 0) return FALSE;
  for (size_t i = 4 + name; i < 4 + name + 3; ++i) {
    if (pszKey[i] < '0' || pszKey[i] > '9') return FALSE;
  }
  return TRUE;
}

// With ulReload 1 the groups are read from the file, with any other value only the menu is rebuilt
// from pgrMain. The items must go before the read, which changes the count they are removed by. In
// Safe Mode the groups are read but get no menu items.
ULONG IniGroupFill(ULONG ulReload) {
  HWND menu = IniGroupMainMenu();
  IniGroupMenuDelete(menu);
  ULONG code = 0;
  if (ulReload == 1) code = IniGroupRead();
  if (code == 0 && !fSafe && sGroupCount > 0) IniGroupMenuAdd(menu);
  IniErrorExit(code, INI_ROUTINE_FILL);
  return code;
}

// The dialog starts in two steps: WM_INITDLG only resets the state and starts the list fill, and
// the records exist once INI_MSG_LISTEND has been handled. Until then fGroupBusy keeps the list's
// notifications from being taken as the user's.
MRESULT IniGroupDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG: {
      IniDlgInit(hwnd);
      hwndLoad = hwnd;
      fGroupBusy = TRUE;
      fGroupDialog = TRUE;
      fGroupChanged = FALSE;
      fGroupReload = FALSE;
      usGroupSlots = static_cast<USHORT>(sGroupCount);
      usGroupApps = 0;
      sGroupCurrent = -1;
      hwndGroupMenu = 0;
      hwndGroupWorking = 0;
      hwndGroupList = WinWindowFromID(hwnd, INI_GROUPS_LISTBOX);
      if (IniResetListbox(INI_FILL_GROUPS, nullptr) != 0) IniGroupFail(hwnd, INI_REPORTED);
      return MRFROMLONG(FALSE);
    }
    case INI_MSG_LISTEND: {
      ULONG code = IniGroupLoaded(hwnd);
      if (code != 0) IniGroupFail(hwnd, code);
      return 0;
    }
    case INI_MSG_GROUP_TITLE:
      IniGroupSetTitle(hwnd);
      return 0;
    case INI_MSG_GROUP_ADDITEM:
      IniGroupAddMenuItem(SHORT1FROMMP(mp1));
      return 0;
    case INI_MSG_GROUP_SHOW: {
      USHORT group = SHORT1FROMMP(mp1);
      IniGroupShow(hwnd, group == 0xFFFF ? -1 : static_cast<LONG>(group));
      return 0;
    }
    case WM_CONTROL:
      // LN_ENTER is handled like LN_SELECT; if the selection is the same as before, the comparison
      // finds nothing to do.
      if (SHORT1FROMMP(mp1) == INI_GROUPS_LISTBOX &&
          (SHORT2FROMMP(mp1) == LN_SELECT || SHORT2FROMMP(mp1) == LN_ENTER) && !fGroupBusy) {
        IniGroupSelection(hwnd);
      }
      return 0;
    case WM_COMMAND:
      IniGroupCommand(hwnd, SHORT1FROMMP(mp1));
      return 0;
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// Lets the user pick a target and writes it into the caller's OPREQUEST, which must outlive the
// dialog. It ends with 1 for a choice, 2 for Cancel and 0xFFFF without a request. A single
// selection is enough to choose and close.
MRESULT IniSelGroupDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG: {
      IniDlgInit(hwnd);
      pSelRequest = static_cast<OPREQUEST*>(PVOIDFROMMP(mp2));
      if (pSelRequest == nullptr) {
        IniErrorExit(206, INI_ROUTINE_DIALOG);
        IniUtilDismissDlg(hwnd, 0xFFFF, INI_DIALOG_HEAP);
        return MRFROMLONG(FALSE);
      }
      std::string title = std::string("Select Group for ") + pSelRequest->Text;
      WinSetWindowText(hwnd, title.c_str());
      // The groups dialog offers its own slots, also groups added in it;
      // deleted ones are not offered.
      LONG slots = fGroupDialog ? usGroupSlots : sGroupCount;
      vecSelSlots.clear();
      for (LONG i = 0; i < slots && pgrMain != nullptr; ++i) {
        if (IniGroupSlot(i)[0] != '\0') vecSelSlots.push_back(i);
      }
      LONG groups = static_cast<LONG>(vecSelSlots.size());
      // With no groups the entire file is offered even if the caller did not ask for it; "All
      // Groups" needs at least two to differ from a single one.
      BOOL entire = pSelRequest->EntireFile == 1 || groups == 0;
      BOOL all = pSelRequest->AllGroups == 1 && groups >= 2;
      BOOL app = pSelRequest->Application == 1;
      // Only the entire file is left to choose, so it is chosen without asking.
      if (groups == 0 && !app) {
        pSelRequest->EntireFile = 1;
        pSelRequest->AllGroups = 0;
        pSelRequest->Application = 0;
        pSelRequest->Group = -1;
        IniUtilDismissDlg(hwnd, 1, INI_DIALOG_HEAP);
        return MRFROMLONG(FALSE);
      }
      // The offers are numbered in the order they are inserted below, and both orders must stay
      // the same. With the entire file and the application but not all groups, they are 0 and 1,
      // sSelAll is -1, and the groups start at position 2.
      sSelOffers = 0;
      sSelEntire = entire ? sSelOffers++ : -1;
      sSelAll = all ? sSelOffers++ : -1;
      sSelApp = app ? sSelOffers++ : -1;
      HWND list = WinWindowFromID(hwnd, INI_SELGROUP_LISTBOX);
      auto insert = [list](PCSZ text) { WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(text)); };
      if (entire) insert("Entire File");
      if (all) insert("All Groups");
      if (app) insert("Selected Application");
      for (LONG slot : vecSelSlots) insert(IniGroupSlot(slot));
      return MRFROMLONG(FALSE);
    }
    case WM_CONTROL:
      if (SHORT1FROMMP(mp1) == INI_SELGROUP_LISTBOX &&
          (SHORT2FROMMP(mp1) == LN_SELECT || SHORT2FROMMP(mp1) == LN_ENTER) && pSelRequest != nullptr) {
        LONG pos = static_cast<SHORT>(SHORT1FROMMR(
            WinSendDlgItemMsg(hwnd, INI_SELGROUP_LISTBOX, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)), MPVOID)));
        if (pos < 0) return 0;
        OPREQUEST& r = *pSelRequest;
        if (pos < sSelOffers) {
          // An offer that was not made is -1 and cannot equal a position, which is at least 0
          // here.
          r.EntireFile = pos == sSelEntire ? 1 : 0;
          r.AllGroups = pos == sSelAll ? 1 : 0;
          r.Application = pos == sSelApp ? 1 : 0;
          r.Group = -1;
        } else if (static_cast<size_t>(pos - sSelOffers) < vecSelSlots.size()) {
          r.EntireFile = r.AllGroups = r.Application = 0;
          // With two offers and slots 0 and 2 listed, position 3 gives entry 1, which is slot 2.
          r.Group = vecSelSlots[static_cast<size_t>(pos - sSelOffers)];
        } else {
          return 0;
        }
        // Cleared before the dialog goes, so that a further notification, such as LN_ENTER after
        // LN_SELECT, cannot change the choice or dismiss twice.
        pSelRequest = nullptr;
        IniUtilDismissDlg(hwnd, 1, INI_DIALOG_HEAP);
      }
      return 0;
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == DID_CANCEL) {
        pSelRequest = nullptr;
        IniUtilDismissDlg(hwnd, 2, INI_DIALOG_HEAP);
      }
      return 0;
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
