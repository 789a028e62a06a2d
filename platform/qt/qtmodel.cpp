// The presenter's reads of the model's own records. Every read takes the
// model's lock for a moment and copies; nothing here waits for a window
// thread.
#include "platform/qt/qtmodel.h"

#include <mutex>

#include "platform/pm/pmobserve.h"
#include "platform/pm/winmodel.h"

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
  std::lock_guard<std::mutex> guard(pmi::M().mutex);
  pmi::Window* w = pmi::Find(hwndBox);
  if (w == nullptr || w->kind != pmi::Kind::MessageBox) return info;
  // The caption is the box's window text; the message is kept beside it.
  info.valid = true;
  info.style = w->mbStyle;
  info.caption = w->text;
  auto text = w->state.find("text");
  if (text != w->state.end()) info.text = text->second;
  return info;
}

BOOL QtModelRunOnOwner(HWND hwnd, std::function<void()> work) {
  return pmi::RunOnOwner(hwnd, std::move(work)) ? TRUE : FALSE;
}

bool QtModelIsDialog(HWND hwnd) {
  PlatWindowInfo info;
  return PlatQueryWindowInfo(hwnd, &info) && info.kind == PlatWindowKind::Dialog;
}

void QtModelSetDesktopSize(LONG cx, LONG cy) {
  std::lock_guard<std::mutex> guard(pmi::M().mutex);
  // The headless driver keeps the fixed desktop its tests were written for.
  if (pmi::M().driver || cx <= 0 || cy <= 0) return;
  pmi::M().cxDesktop = cx;
  pmi::M().cyDesktop = cy;
}
