// What the start-up needs of the main window's other modules (command
// line and tools mode, layout, menus, dispatcher, logo), gathered in one
// place with the ids the start-up uses.
#pragma once

#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

#include "browser/initools.h"  // IniToolsCmdLine, IniToolsCreateWindow
#include "browser/inidisp.h"   // IniProcessWindowMessage
#include "browser/inimenu.h"   // IniSetMenus
#include "browser/inipos.h"    // IniSetPosition, IniSavePosition
#include "browser/inidlg_opt.h"  // IniAbtDlgProc

constexpr ULONG INI_DLG_LOGO = 13;     // the start-up logo
constexpr ULONG INI_TIMER_LOGO = 1;    // its timer on the main client
constexpr USHORT INI_CMD_NEWFILE = 60; // New File with the start file
constexpr ULONG INI_MSG_OPENCURRENT = WM_USER + 1;

