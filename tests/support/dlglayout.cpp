/*
 * Checks dialog templates by loading them as real windows and measuring where their controls end
 * up. DialogTemplateIds supplies the ids of a module, and DialogLayoutFaults takes them one at a
 * time.
 */
#include "tests/support/dlglayout.h"

#include "platform/pm/pm.h"
#include "platform/pm/pmres.h"

namespace fixture {

std::vector<std::string> DialogLayoutFaults(HMODULE hmod, ULONG id) {
  std::vector<std::string> faults;
  const ResDialog* tpl = PlatResFindDialog(hmod, id);
  if (tpl == nullptr) return faults;
  HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, hmod, id, nullptr);
  if (dlg == 0) {
    faults.push_back("dialog " + std::to_string(id) + " does not load");
    return faults;
  }
  SWP frame;
  WinQueryWindowPos(dlg, &frame);
  // Window coordinates grow upwards, so the lowest bottom edge among the frame controls is the
  // ceiling for all other controls.
  LONG top = frame.cy;
  for (USHORT fid : {FID_TITLEBAR, FID_SYSMENU, FID_MENU}) {
    HWND h = WinWindowFromID(dlg, fid);
    SWP s;
    if (h != 0 && WinQueryWindowPos(h, &s) && s.cy > 0 && s.y < top) top = s.y;
  }
  for (const ResControl& c : tpl->controls) {
    HWND h = WinWindowFromID(dlg, c.id);
    SWP s;
    // Sizes are scaled by whole factors: a frame 410 wide over a template 200 wide gives 2. A
    // template size of zero divides by 1 instead.
    if (c.id == 0xFFFF || h == 0 || !WinQueryWindowPos(h, &s)) {
      // Statics without an id: placed as the template says.
      s.x = c.x * (frame.cx / (tpl->cx > 0 ? tpl->cx : 1));
      s.y = c.y * (frame.cy / (tpl->cy > 0 ? tpl->cy : 1));
      s.cx = c.cx * (frame.cx / (tpl->cx > 0 ? tpl->cx : 1));
      s.cy = c.cy * (frame.cy / (tpl->cy > 0 ? tpl->cy : 1));
    }
    std::string name = "dialog " + std::to_string(id) + " \"" + tpl->title + "\" control " +
                       std::to_string(c.id) + " \"" + c.text + "\"";
    // With top at 180, a control at y 170 and 15 high reaches 5 pels too far.
    if (s.y + s.cy > top)
      faults.push_back(name + " reaches " + std::to_string(s.y + s.cy - top) + " pels into the title row");
    if (s.x < 0 || s.y < 0 || s.x + s.cx > frame.cx) faults.push_back(name + " lies outside the dialog");
  }
  WinDestroyWindow(dlg);
  return faults;
}

// Tries every nonzero 16-bit id; the wider counter lets the loop end after 0xFFFF.
std::vector<ULONG> DialogTemplateIds(HMODULE hmod) {
  std::vector<ULONG> ids;
  for (ULONG id = 1; id <= 0xFFFF; ++id)
    if (PlatResFindDialog(hmod, id) != nullptr) ids.push_back(id);
  return ids;
}

}  // namespace fixture
