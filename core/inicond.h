// Profile switching, the desktop reset, the Workplace Shell class list and
// condense: the operations on the live pair of user and system profiles.
#pragma once

#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

// Layout type of the live user profile (1 or 2), learnt when the first
// file is opened; 0 until then. An empty file counts as layout 1.
extern ULONG fFileType;

// The status window of condense and its lines.
constexpr ULONG INI_DLG_CONDENSE = 1801;
constexpr ULONG INI_COND_STATUS = 1802;
constexpr ULONG INI_COND_TITLE = 1803;
constexpr ULONG INI_MSG_COND_STATUS = WM_USER + 28;

// Switches the live user (mode 1), system (2) or both (3) profiles; a NULL
// name is asked for with a file dialog; reopen 1 reopens the shown file.
// 0 (done, cancelled, or refused after a message), 1 or 707, reported.
ULONG IniChangeUserSystem(ULONG ulMode, PCSZ pszSystem, PCSZ pszUser, ULONG ulReopen);

// Re-applies the current pair, so that the desktop restarts on it. 0, 1 or
// 712, reported.
ULONG IniResetDesk();

// The registered classes from "PM_Objects"/"ClassTable" of hiniSystem:
// mode 1 loads the table and gives the first name, mode 2 the next; an
// empty name ends the list. Names longer than the buffer are cut. 0, 703,
// 710 (the table could not be read, or is damaged where the list stops),
// 1 (memory) or 713 (mode 2 without a table), reported.
ULONG IniReturnClassName(PSZ pszName, ULONG cbName, ULONG ulMode);

// command 45 the shown file, 46 the system profile, 47 the user profile,
// 48 both; ask 1 shows the questions; type 1 condense, 2 reset of
// non-writable profiles, 3 switch onto temporary copies; kind (type 3)
// 1 switch over, 2 switch back. 0, 1 or 1201-1208, reported.
ULONG IniCondenseFile(ULONG command, ULONG ask, ULONG type, ULONG kind);

// The status window's procedure (dialog 1801).
MRESULT IniCondDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
