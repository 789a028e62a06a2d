// Routines of modules still to come that the main window's layout, menus
// and dispatcher call: the pane fills and the value editor, the pane title
// colours, drops, groups, the help manager's notifications and the toolbar
// window (and, until its module lands, the file dialog of core/inigfile.h). browser/inidisp_pending.cpp holds a small
// stand-in with the same name and contract for each; the stand-ins are
// weak, so a landing module's own definition takes their place, and the
// landing module takes its routine out of both files.
#pragma once

#include "platform/os2def.h"
#include "platform/pm/pmdef.h"
#include "platform/pm/pmwin.h"

// The toolbar window, 0 when there is none.
extern HWND hwndToolbar;

// Starts the fill of list 4 (applications) or 5 (the keys of pszApp).
ULONG IniResetListbox(ULONG ulType, PCSZ pszApp);
// Starts the fill of the value pane with the key's value (NULL clears it).
ULONG IniResetMLE(PCSZ pszKey);
// The window's side of the fill threads' messages WM_USER+9 to WM_USER+14.
MRESULT IniBoxFillMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Sets the pane title bars' highlight to the state.
ULONG IniSetColor(ULONG ulState);
// The value editor's handling of the value pane's keys and button 1.
MRESULT IniHandleMLE(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Drops on the main window.
MRESULT IniDragOver(DRAGINFO* pdinfo);
MRESULT IniDragDrop(DRAGINFO* pdinfo);
// The group menu items of the shown file (reload 1: read the groups first).
ULONG IniGroupFill(ULONG ulReload);
// The help manager's notifications; TRUE when handled, the answer in *pmr.
BOOL IniProcessHelpMsg(ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT* pmr);
