// The command line and tools mode: the start file, the two record files,
// the SET switches that store settings, the one tool switch that runs a
// single function without the main window, the windows that carry it out
// and the ways a tool ends.
#pragma once

#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

// ---- SET switches ---------------------------------------------------------

// Kinds of value a SET option takes.
constexpr ULONG INI_SET_SWITCH = 1;  // YES, TRUE, ON / NO, FALSE, OFF
constexpr ULONG INI_SET_NUMBER = 2;  // unsigned decimal number
constexpr ULONG INI_SET_STRING = 3;  // the rest of the argument

// One option of a section: its name, the kind of value, the setting it is
// written to (0: the value holds for this run only) and its global (a LONG
// for switches and numbers, a PSZ for strings).
struct SETOPTION {
  PCSZ pszName;
  ULONG cbName;
  ULONG ulType;
  ULONG idSetting;
  PVOID pvGlobal;
};

struct SETSECTION {
  PCSZ pszName;
  ULONG cbName;
  ULONG ulCount;
  const SETOPTION* psoOptions;
};

constexpr ULONG INI_SET_SECTIONS = 5;
extern const SETSECTION sfMain[INI_SET_SECTIONS];

// ---- Tool switches ----------------------------------------------------------

// One tool switch: its name (the whole word, or only its first letter when
// fBegins), its tool code, what starts it (a command posted to the window,
// or a popup menu resource), how it ends (sMode) and the routine whose
// success ends it. fNoCommand: the command names a function this program
// does not have, so the switch is refused as an unknown tool code (nothing
// would ever end such a tool).
struct INITOOL {
  PCSZ pszName;
  BOOL fBegins;
  ULONG ulCode;
  USHORT usCommand;
  ULONG idPopup;
  LONG sMode;
  ULONG ulRoutine;
  BOOL fMainWindow;
  BOOL fNoCommand;
};

// The tool of a code, NULL when none has it.
const INITOOL* IniToolsFind(ULONG ulCode);
// The tool code of an upper-cased switch (without "-" or "/"), 0 when it
// names no tool this program runs. SET switches are not tools.
ULONG IniToolsSwitchCode(PCSZ pszSwitch);

// ---- Tools-mode state owned here -------------------------------------------

extern PFNWP pfnwpToolsPopup;   // saved procedure of the tool's popup menu
extern PFNWP pfnwpHelp;         // saved procedure of the help window (help tool)
extern HWND hwndToolsPopup;     // the tool's popup menu, 0 when none
extern BOOL fMenuItemSelected;  // an item was chosen since the last menu ended

// ---- Interfaces -------------------------------------------------------------

// Parses the command line (argv[0] is the program). 0, also when a command
// line error was recorded in fToolsError; 1 when a SET switch failed in a
// way that stops the start-up.
ULONG IniToolsCmdLine(int argc, char** argv);

// One SET switch, upper case, without its "-" or "/". 0 handled; 1 not a
// known SET switch or value (an unknown tool code); -1 a failure that stops
// the start-up (reported with routine id 267).
LONG IniToolHandleOption(PCSZ pszSwitch);

// Creates the main window (no tool, or EA View) or the object window, and
// starts the tool. 0 or 1801 to 1809 (routine id 234).
ULONG IniToolsCreateWindow();

// The tools-mode object window.
MRESULT IniMainObjWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Subclass of the tool's popup menu: records its messages.
MRESULT IniToolsPopupProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Subclass of the help window in the help tool: closing the help ends the
// about dialog and so the tool.
MRESULT IniHelpInstanceProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The ends of a tool, for the window that receives them. The object window
// handles these messages itself; the main client's dispatcher hands them
// here for the tool that keeps the main window (EA View).
// WM_USER+74: a tool step ended (mp1 the dialog in mode 1, else the
// routine id); closes the window when it ends the tool.
MRESULT IniToolsStepEnded(HWND hwnd, MPARAM mp1);
// WM_MENUSELECT: notes a chosen item; answers as the default procedure.
MRESULT IniToolsMenuSelect(HWND hwnd, MPARAM mp1, MPARAM mp2);
// WM_MENUEND: a popup tool whose popup was dismissed without a choice
// closes the window.
MRESULT IniToolsMenuEnd(HWND hwnd, MPARAM mp1, MPARAM mp2);

constexpr ULONG INI_MSG_TOOLSTEP = WM_USER + 74;
