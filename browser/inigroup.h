// Groups: named sets of applications of one INI file, kept inside that
// file in the application "VELTRANE_GROUPS", so that one command sizes,
// copies or moves them all. The module reads the groups when a file is
// opened and puts one item per group into the Size, Copy and Move
// submenus, runs the groups dialog (501) where groups are created, filled
// and deleted, and the group selection dialog (601).
#pragma once

#include <string>

#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

// The application and its keys.
constexpr char INI_GROUPS_APP[] = "VELTRANE_GROUPS";
constexpr char INI_GROUPS_COUNT[] = "GroupCount";

// Names of groups: 1 to 50 characters; a slot holds the name and its zero.
constexpr ULONG INI_GROUP_NAME_MAX = 50;
constexpr ULONG INI_GROUP_SLOT = 51;
// More groups would give menu ids that belong to other commands (1100 is
// Copy Entire File), so a file holds at most this many.
constexpr LONG INI_GROUP_MAX = 90;
// Groups one application may belong to.
constexpr ULONG INI_GROUP_PER_APP = 5;

// Dialogs, their items and messages.
constexpr ULONG INI_DLG_GROUPS = 501;
constexpr ULONG INI_GROUPS_LISTBOX = 502;
constexpr ULONG INI_GROUPS_MENU = 503;
constexpr USHORT INI_GROUPS_ADD = 504;
constexpr USHORT INI_GROUPS_DELETE = 505;
constexpr ULONG INI_GROUPS_HELP = 506;
constexpr USHORT INI_GROUPS_SUBMENU = 550;
constexpr USHORT INI_GROUPS_ALL = 551;
constexpr USHORT INI_GROUPS_FIRST = 552;  // + the group's index
constexpr ULONG INI_DLG_SELGROUP = 601;
constexpr ULONG INI_SELGROUP_LISTBOX = 602;
constexpr ULONG INI_SELGROUP_HELP = 603;
constexpr ULONG INI_MSG_GROUP_TITLE = WM_USER + 5;
constexpr ULONG INI_MSG_GROUP_ADDITEM = WM_USER + 6;
constexpr ULONG INI_MSG_GROUP_SHOW = WM_USER + 7;

// First menu ids of the group items in the Size, Copy and Move submenus;
// base - 1 is "All Groups".
constexpr USHORT INI_GROUP_SIZE_BASE = 1010;
constexpr USHORT INI_GROUP_COPY_BASE = 1110;
constexpr USHORT INI_GROUP_MOVE_BASE = 1210;

// One application of the groups dialog's list.
struct GROUPITEM {
  PSZ Name;                           // the application's name, owned
  ULONG Selected;                     // selected in the list
  LONG Groups[INI_GROUP_PER_APP];     // group indexes, -1 for a free entry
};

// The groups of the shown file: sGroupCount slots of INI_GROUP_SLOT
// characters in index order; an empty slot is a group deleted in the
// dialog and not yet written.
extern LONG sGroupCount;
extern PSZ pgrMain;
// The groups dialog's applications, NULL while it is not running.
extern GROUPITEM* pgiMain;

// Reads the groups of hiniCurrent (reload 1) and rebuilds the group items
// of the main menu. 0, or a reported logic error.
ULONG IniGroupFill(ULONG ulReload);

MRESULT IniGroupDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Creation parameter: an OPREQUEST (Text the application's name for the
// title; EntireFile, AllGroups, Application set to 1 for the offers).
MRESULT IniSelGroupDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// ---- Pure pieces ----------------------------------------------------------

// The index a group key names: "Group" and three digits, from 0 to
// sCount - 1. -1 for a key of that form with another number; -2 when the
// key begins with "Group" but has not that form (invalid group data).
LONG IniGroupKeyIndex(PCSZ pszKey, LONG sCount);
// TRUE when pszKey is an item key of the group: "Item", the whole group
// name and three digits.
BOOL IniGroupIsItemOf(PCSZ pszKey, PCSZ pszGroup);
