// The Options dialog (401), which shows and stores the general settings
// of the browser, and the About dialog (13), which is also the start-up
// logo and switches the diagnostic mode.
#pragma once

#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

constexpr ULONG INI_DLG_OPTIONS = 401;
constexpr ULONG INI_DLG_ABOUT = 13;
constexpr ULONG INI_ABOUT_TITLE = 705;
constexpr ULONG INI_OPT_RECALL = 415;
constexpr ULONG INI_OPT_FASTCOPY = 414;
constexpr LONG INI_OPT_RECALL_MAX = 100;

// The About dialog while it exists (the help tool ends with it).
extern HWND hwndAboutDlg;

MRESULT IniOptionDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Creation parameter not 0: the dialog runs as the start-up logo.
MRESULT IniAbtDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
