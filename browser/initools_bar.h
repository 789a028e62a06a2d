// The toolbar of the main window: built from the saved arrangement
// "BRANKTLS.BAR" in the current directory when there is one, else from the
// default template (menu 12804); its buttons send their commands to the
// main client like menu items, and the program answers the toolbar's
// notices (reloads, the default template, help, the choosable bitmaps).
#pragma once

#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

constexpr ULONG INI_TOOLBAR_ID = 12804;
constexpr ULONG INI_TOOLBAR_TEMPLATE = 12804;
constexpr ULONG INI_TOOLBAR_FIRST_BITMAP = 12700;
constexpr ULONG INI_TOOLBAR_BITMAPS = 40;

extern HWND hwndToolbar;      // the toolbar, 0 when there is none
extern HWND hwndToolbarMenu;  // the menu it was built from

// Creates the toolbar above the panes. 0 (also when none could be made),
// 1807 (the template did not load), 1809 (the subclass failed) or the
// code of the layout; reported.
ULONG IniToolCreateBar();
// Gives the toolbar's context menu the program's texts; the answer of the
// last menu message.
MRESULT IniToolFixMenu();
// Destroys the toolbar (the options dialog switched it off).
void IniToolDestroyBar();
// Subclass of the toolbar's menu window.
MRESULT IniToolbarProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// WM_CONTROL from the toolbar (ids 12800 to 12804) to the main client.
// *pulCode receives a logic error (128, 129) for the dispatcher's failure path.
MRESULT IniToolNotify(HWND hwnd, MPARAM mp1, MPARAM mp2, ULONG* pulCode);
