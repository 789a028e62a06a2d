// The presenter's access to the window model in one place, all through the
// layer's public calls (platform/pm/pmobserve.h): menu items, window kinds,
// a message box's text and style, handing work to a window's own thread and
// the desktop size.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/pm/pmdef.h"

struct QtMenuEntry {
  USHORT id = 0;
  USHORT style = 0;      // MIS_*
  USHORT attribute = 0;  // MIA_*
  std::string text;
  HWND sub = 0;          // submenu window
};
std::vector<QtMenuEntry> QtModelMenuItems(HWND hwndMenu);

struct QtBoxInfo {
  bool valid = false;
  std::string text;
  std::string caption;
  ULONG style = 0;  // MB_*
};
QtBoxInfo QtModelBoxInfo(HWND hwndBox);

// Runs work on the thread that owns hwnd, later; FALSE when the window is gone.
BOOL QtModelRunOnOwner(HWND hwnd, std::function<void()> work);

// The frame whose menu or title bar hwnd is (its parent), kind of window.
bool QtModelIsDialog(HWND hwnd);

// The desktop the model reports (SV_CXSCREEN, SV_CYSCREEN): the screen's.
void QtModelSetDesktopSize(LONG cx, LONG cy);
