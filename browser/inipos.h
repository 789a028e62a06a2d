// The main window's panes and their layout: the Applications and Keys
// lists and the value pane inside the client, the remembered frame
// position and size, the subclass procedures that add the program's
// behaviour to the panes and frames (wait pointer, Escape, popups, the
// pane keys, drops, the value pane's input), and the pane popup menus.
#pragma once

#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

// ---- Windows ----------------------------------------------------------------

extern HWND hwndMainTitle;   // the main frame's title bar
extern HWND hwndMainMenu;    // the main frame's menu
extern HWND hwndAppFrame;    // Applications pane frame and its list (id 4)
extern HWND hwndAppListbox;
extern HWND hwndKeyFrame;    // Keys pane frame and its list (id 5)
extern HWND hwndKeyListbox;
extern HWND hwndMLEFrame;    // value pane frame and its edit control (id 6)
extern HWND hwndDataMLE;
extern HWND hwndAppTitle;    // the three pane title bars
extern HWND hwndKeyTitle;
extern HWND hwndMLETitle;

// The procedures the subclasses replaced.
extern PFNWP pfnwpAppListbox, pfnwpKeyListbox, pfnwpMLE;
extern PFNWP pfnwpAppFrame, pfnwpKeyFrame, pfnwpMLEFrame;
extern PFNWP pfnwpAppTitle, pfnwpKeyTitle, pfnwpMLETitle;
extern PFNWP pfnwpMainTitle, pfnwpMainMenu;

// The pane popups, loaded on first use and kept for the run.
extern HWND hwndAppPopup;    // menu 3300
extern HWND hwndKeyPopup;    // menu 3310
extern HWND hwndMLEPopup;    // menu 3320

// The value pane's pointer before the wait pointer was first seen there.
extern HPOINTER hptrOldMLE;

// ---- Geometry -----------------------------------------------------------------

// Where the last layout put the pane frames (client coordinates).
extern LONG sAppXCoord, sAppYCoord, sAppXSize, sAppYSize;
extern LONG sKeyXCoord, sKeyYCoord, sKeyXSize, sKeyYSize;
extern LONG sDataXCoord, sDataYCoord, sDataXSize, sDataYSize;

// One rectangle of the layout.
struct IniPaneRect {
  LONG x = 0;
  LONG y = 0;
  LONG cx = 0;
  LONG cy = 0;
};

// The three panes and the toolbar for a client of cx by cy pixels under a
// toolbar of the given height (0: none). The upper panes share the upper
// half (an odd width gives the Keys pane the extra pixel, an odd height the
// upper panes); the value pane fills the lower half.
struct IniPaneLayout {
  IniPaneRect app;
  IniPaneRect key;
  IniPaneRect data;
  IniPaneRect toolbar;
};
IniPaneLayout IniPosLayout(LONG cxClient, LONG cyClient, LONG cyToolbar);

// The frame rectangle from the stored position and size on a desktop of
// cxDesktop by cyDesktop: a stored size below 50 (first start or a
// corrupt value) gives two thirds of the desktop, and a frame that would
// lie off the desktop is brought back onto it. TRUE in *pfSizeChanged /
// *pfPosChanged when the size or the position had to change.
IniPaneRect IniPosFrameRect(LONG x, LONG y, LONG cx, LONG cy, LONG cxDesktop, LONG cyDesktop, BOOL* pfSizeChanged,
                            BOOL* pfPosChanged);

// ---- Routines -----------------------------------------------------------------

// Lays out the panes (create 1: also positions the frame and creates the
// panes); visible 1 shows the frame and the panes. 0 or a code.
ULONG IniSetPosition(ULONG ulCreate, ULONG ulVisible);
// Creates the value pane frame and its edit control. 0, 1602, 1604, 1605, 1606.
ULONG IniInitMle();
// Places the value pane in the lower half of the client. Always 0.
ULONG IniPosMle(ULONG ulVisible);
// Stores a changed frame position and size in settings 4 to 7 (the
// restore rectangle of a minimized or maximized frame). 0 or 1.
ULONG IniSavePosition(const SWP* pswp);
// TRUE when the frame or a pane frame is not where the last layout put it.
BOOL IniCheckPosition();
// The pane keys Ctrl+Alt+F6, F7, F8 for the pane under the pointer.
// 0, 1607, 1608, 1609.
ULONG IniPosCheckKey(USHORT fsKey, USHORT usVirtualKey);
// TRUE when (x, y) lies inside the rectangle, borders included.
BOOL IniPosIsInWindow(LONG x, LONG y, const SWP* pswp);

// The pane command for a key and a pane (0 Applications, 1 Keys, 2 value):
// F6 Explain 33p3, F7 Write Window to File 33p1, F8 Print Window 33p2;
// 0 for any other key.
USHORT IniPosPaneCommand(USHORT usVirtualKey, LONG sPane);

// Subclass procedures.
MRESULT IniTitleProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT IniPointerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT IniListboxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT IniFrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT IniMLEWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Forgets every pane window and popup (the main window is gone).
void IniPosForget();
