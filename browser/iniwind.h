// The main program's entry and way out: the start-up, the main client's
// creation, the end of the start-up logo and the close.
#pragma once

#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

constexpr ULONG INI_DLG_LOGO = 13;     // the start-up logo
constexpr ULONG INI_TIMER_LOGO = 1;    // its timer on the main client
constexpr USHORT INI_CMD_NEWFILE = 60; // New File with the start file
constexpr ULONG INI_MSG_OPENCURRENT = WM_USER + 1;

// The start-up: 0 when the program may run (also after a start-up that
// ended with a message box and made no window), otherwise a logic error.
ULONG IniInitStart(int argc, char** argv);

// Window procedure of the main client: WM_CREATE and WM_CLOSE here, the
// rest through the dispatcher.
MRESULT IniMainWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// WM_TIMER with id 1: the end of the start-up logo.
MRESULT IniMainTimer(HWND hwnd);

// The logo time of the system's control panel in milliseconds: 0 none,
// negative until the logo's OK.
LONG IniLogoTime();
