// The presenter's access to the window model in one place: menu items and
// window kinds through the public snapshot calls, and what those do not
// give yet (a message box's style, handing work to a window's own thread,
// the desktop size) through the model's internal record
// (platform/pm/winmodel.h).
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
