// Routines of the main window's other modules (command line and tools
// mode, layout, menus, dispatcher, logo) as the start-up calls them. Until
// each module lands, browser/iniwind_pending.cpp holds a small stand-in
// with the same name and contract; a landing module takes its routine out
// of that file and declares it in its own header.
#pragma once

#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

#include "browser/initools.h"  // IniToolsCmdLine, IniToolsCreateWindow
#include "browser/inidisp.h"   // IniProcessWindowMessage
#include "browser/inimenu.h"   // IniSetMenus
#include "browser/inipos.h"    // IniSetPosition, IniSavePosition

constexpr ULONG INI_DLG_LOGO = 13;     // the start-up logo
constexpr ULONG INI_TIMER_LOGO = 1;    // its timer on the main client
constexpr USHORT INI_CMD_NEWFILE = 60; // New File with the start file
constexpr ULONG INI_MSG_OPENCURRENT = WM_USER + 1;

// The logo dialog's procedure.
MRESULT IniAbtDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
