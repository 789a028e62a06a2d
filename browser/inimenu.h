// The rules that keep the main menu, the pane popups and the toolbar right
// for the running build and the shown file, the recall list of recently
// shown files, and the main window's title.
#pragma once

#include <vector>

#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

// The first id of the recall entries in submenu 68 "Re~call File".
constexpr USHORT INI_CMD_RECALL = 3200;
constexpr USHORT INI_MENU_RECALL = 68;

// The recall list: sOptionMaxRecall owned full paths, newest first, NULL
// after the last filled entry; the slots it had at its last build.
extern PSZ* pchOptionRecall;
extern LONG sRecallCount;

// The modifying commands that Safe Mode disables, in the order they are
// disabled.
const std::vector<USHORT>& IniMenuSafeList();
// The test commands that stay only with INITEST=YES.
const std::vector<USHORT>& IniMenuTestList();

// Menu rules: without INITEST the main menu loses its test items; in Safe
// Mode every item of the Safe list the menu holds is disabled. 0 means the
// main menu. Always 0.
ULONG IniSetMenus(HWND hwndMenu);
// EA-file rules: outside Safe Mode Add Application and Add Key and Value
// are disabled while an EA file is shown, enabled otherwise. 0 means the
// main menu. Always 0.
ULONG IniActivateMenus(HWND hwndMenu);
// Puts the path at the head of the recall list (NULL: only re-reads the
// list when its size changed) and rebuilds the submenu when anything
// changed. 0, or 1 after a reported failure.
ULONG IniUpdateRecallList(PCSZ pszPath);
// Sets the main frame's title "%s - V%s - File is %s".
BOOL IniSetTitle();

// The title text for the program title, the version and the shown file
// (NULL: "None").
void IniMenuTitleText(PCSZ pszTitle, PCSZ pszVersion, PCSZ pszFile, PSZ pszBuffer, ULONG cbBuffer);

// Frees the recall list (the main window is gone).
void IniMenuForget();
