// Routines of the main window's other modules (command line and tools
// mode, layout, menus, dispatcher, logo) as the start-up calls them. Until
// each module lands, browser/iniwind_pending.cpp holds a small stand-in
// with the same name and contract; a landing module takes its routine out
// of that file and declares it in its own header.
#pragma once

#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

constexpr ULONG INI_DLG_LOGO = 13;     // the start-up logo
constexpr ULONG INI_TIMER_LOGO = 1;    // its timer on the main client
constexpr USHORT INI_CMD_NEWFILE = 60; // New File with the start file
constexpr ULONG INI_MSG_OPENCURRENT = WM_USER + 1;

// Parses the command line: start file, record files, tool switches.
ULONG IniToolsCmdLine(int argc, char** argv);
// Creates the main window (or the object window) and starts the tool.
ULONG IniToolsCreateWindow();
// Lays out the panes (create 1: also the frame and the panes).
ULONG IniSetPosition(ULONG ulCreate, ULONG ulVisible);
// Stores a changed frame position and size in settings 4 to 7.
ULONG IniSavePosition(const SWP* pswp);
// Applies the menu rules.
ULONG IniSetMenus(ULONG ulMode);
// The dispatcher of the main client's messages.
MRESULT IniProcessWindowMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// The logo dialog's procedure.
MRESULT IniAbtDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
