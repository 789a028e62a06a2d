// Help: the one help instance of the program with the help library
// "VELTRANE.HLP" and help table 4000, the window it follows, and the
// answers to the help manager's notifications. Created once, with the
// main window or with the first dialog when there is none; after a failed
// creation the program runs without help.
#pragma once

#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

constexpr ULONG INI_HELP_KEYS_PANEL = 4117;
constexpr ULONG INI_HELP_MAIN_PANEL = 4100;

extern HWND hwndHelpInstance;  // the help instance, 0 when none
extern HWND hwndHelpAssoc;     // the window it is associated with
extern ULONG usHelpErr;        // the help manager's last error code

// Creates the instance for the window (failures are shown, not reported).
// 0, or the reason 5101 (creation) or 5102 (association).
ULONG IniInitHelp(HWND hwnd, HAB hab, ULONG idHelpTable, PCSZ pszTitle);
// Ends the association and destroys the instance. 0, 5110 or 5109 (reported).
ULONG IniTerminateHelp(HWND hwnd);
// With activate and an instance: the window (or its parent) becomes the
// instance's active window.
void IniHelpSetActive(HWND hwnd, BOOL fActivate, BOOL fUseParent);
// No window is active; the value comes back (also without an instance).
MRESULT IniHelpResetActive(MRESULT mrValue);
// A help manager request to the instance: the low half of its answer, 0
// without an instance.
USHORT IniSendHelpMsg(ULONG msg);
// The main window's handling of the help manager's notifications: TRUE
// when handled, with the answer in *pmr.
BOOL IniProcessHelpMsg(ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT* pmr);
// The answer to the error notifications.
MRESULT IniHelpError(ULONG msg, MPARAM mp1, MPARAM mp2);
