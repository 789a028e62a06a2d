// The presenter's reads of the model, through the layer's public calls.
// Every read copies; nothing here waits for a window thread.
#include "platform/qt/qtmodel.h"

#include <utility>

#include "platform/pm/pmobserve.h"

std::vector<QtMenuEntry> QtModelMenuItems(HWND hwndMenu) {
  std::vector<QtMenuEntry> entries;
  for (const PlatMenuItemInfo& item : PlatQueryMenuItems(hwndMenu)) {
    QtMenuEntry e;
    e.id = item.id;
    e.style = item.style;
    e.attribute = item.attribute;
    e.text = item.text;
    e.sub = item.submenu;
    entries.push_back(e);
  }
  return entries;
}

QtBoxInfo QtModelBoxInfo(HWND hwndBox) {
  QtBoxInfo info;
  PlatMessageBoxInfo box;
  if (!PlatQueryMessageBox(hwndBox, &box)) return info;
  info.valid = true;
  info.style = box.style;
  info.caption = box.caption;
  info.text = box.text;
  return info;
}

BOOL QtModelRunOnOwner(HWND hwnd, std::function<void()> work) { return PlatRunOnWindowThread(hwnd, std::move(work)); }

bool QtModelIsDialog(HWND hwnd) {
  PlatWindowInfo info;
  return PlatQueryWindowInfo(hwnd, &info) && info.kind == PlatWindowKind::Dialog;
}

void QtModelSetDesktopSize(LONG cx, LONG cy) { PlatSetDesktopSize(cx, cy); }
