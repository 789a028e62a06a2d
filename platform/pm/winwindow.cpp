// Window classes, creation and destruction, window words, relations,
// position and size, visibility, focus, text, presentation parameters,
// painting, pointers, alarms and the default window procedure.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/pm/winmodel.h"

namespace pmi {

namespace {

// Frame decoration sizes of the headless desktop, in pixels.
constexpr LONG kTitleBar = 20;
constexpr LONG kMenuBar = 20;
constexpr LONG kSizeBorder = 4;
constexpr LONG kDlgBorder = 3;
constexpr LONG kThinBorder = 1;
// Width and height that WinSetWindowPos gives a minimized window.
constexpr LONG kIconSize = 40;

// System pointer handles are this base plus the pointer's number, so WinQuerySysPointer and
// PointerSysId convert between the two by adding or subtracting it.
constexpr HPOINTER kPointerBase = 0x30000;

// Class names that WinCreateWindow accepts without a registration. When such a class has no
// procedure of its own, GenericControlProc stands in. The names \"#1\" and \"#4\" are absent
// because RegisterBuiltins enters them in the class table.
bool IsPublicControlClass(const std::string& c) {
  static const char* names[] = {"#2", "#3", "#5", "#6", "#7", "#8", "#9", "#10", "#32", "#37", "#38", "#39", "#40"};
  for (const char* n : names)
    if (c == n) return true;
  return false;
}

// Width of the border on each side. The flag may come from the creation flags or from the window
// style, and the widest kind wins: with both a size border and a thin border set, the result is 4,
// not 1.
LONG BorderOf(const Window* w) {
  if (w->frameFlags & FCF_SIZEBORDER || w->style & FS_SIZEBORDER) return kSizeBorder;
  if (w->frameFlags & FCF_DLGBORDER || w->style & FS_DLGBORDER) return kDlgBorder;
  if (w->frameFlags & FCF_BORDER || w->style & FS_BORDER) return kThinBorder;
  return 0;
}

// Whether a frame has the row of title bar, system menu and min/max
// buttons along its top.
bool HasTitleRowLocked(Window* w) {
  return ChildById(w, FID_TITLEBAR) != nullptr || ChildById(w, FID_SYSMENU) != nullptr ||
         ChildById(w, FID_MINMAX) != nullptr;
}

// How many buttons the min/max control of a frame shows.
LONG MinMaxButtons(ULONG frameFlags) {
  LONG n = 0;
  if (frameFlags & FCF_MINBUTTON) ++n;
  if (frameFlags & FCF_MAXBUTTON) ++n;
  if (frameFlags & FCF_HIDEBUTTON) ++n;
  return n;
}

// Client rectangle of a frame in its own coordinates.
RECTL ClientRectLocked(Window* w) {
  // The origin is the lower left corner, so the rows along the top are taken off yTop. A 200 by
  // 100 frame with a size border, a title row and a menu starts as 4, 4, 196, 96 and ends with
  // yTop 96 - 20 - 20 = 56.
  LONG b = BorderOf(w);
  RECTL r{b, b, w->cx - b, w->cy - b};
  if (HasTitleRowLocked(w)) r.yTop -= kTitleBar;
  if (ChildById(w, FID_MENU) != nullptr) r.yTop -= kMenuBar;
  // A frame smaller than its decorations gets an empty rectangle instead of one with its edges
  // crossed, so the client size computed from it is not negative.
  if (r.xRight < r.xLeft) r.xRight = r.xLeft;
  if (r.yTop < r.yBottom) r.yTop = r.yBottom;
  return r;
}

// Adds up the positions of h and its ancestors until the desktop is reached; each position is
// relative to the parent's lower left corner. A pseudo or unknown handle yields 0, 0. The caller
// holds the model mutex.
void AbsoluteOrigin(HWND h, LONG* x, LONG* y) {
  *x = 0;
  *y = 0;
  while (h != 0 && !IsPseudo(h)) {
    Window* w = Find(h);
    if (w == nullptr) break;
    *x += w->x;
    *y += w->y;
    h = w->parent;
  }
}

// Messages to another thread's window go through its queue, so that a
// focus change never blocks on a busy thread.
void DeliverSoon(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  bool here = false;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* w = Find(hwnd);
    if (w == nullptr) return;
    here = w->queue == CurrentQueue();
    if (!here) PostLocked(w, msg, mp1, mp2);
  }
  // The procedure runs after the mutex is released. Window procedures call back into functions
  // that take the same mutex, and a std::mutex cannot be locked twice by one thread.
  if (here) CallProc(hwnd, msg, mp1, mp2);
}

// Keeps overwriting top on the way up, so the outermost frame, dialog or message box wins, where
// FrameOf stops at the nearest frame or dialog. Gives 0 when no such window is on the path. The
// caller holds the model mutex.
HWND TopFrameOf(HWND h) {
  HWND top = 0;
  while (h != 0 && !IsPseudo(h)) {
    Window* w = Find(h);
    if (w == nullptr) break;
    if (w->kind == Kind::Frame || w->kind == Kind::Dialog || w->kind == Kind::MessageBox) top = h;
    h = w->parent;
  }
  return top;
}

// Does what a click does, for mouse, BM_CLICK and space bar alike. A disabled or unknown button
// returns false and tells nobody. The window's fields are copied under the lock because posting,
// sending and the state functions below must run without it.
bool ClickButton(HWND hwnd) {
  HWND owner = 0;
  ULONG id = 0;
  ULONG style = 0;
  HWND parent = 0;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* w = Find(hwnd);
    if (w == nullptr || (w->style & WS_DISABLED)) return false;
    owner = w->owner != 0 ? w->owner : w->parent;
    id = w->id;
    style = w->style;
    parent = w->parent;
  }
  ULONG kind = style & BS_PRIMARYSTYLES;
  if (kind == BS_PUSHBUTTON || kind == BS_USERBUTTON) {
    // A push button's command is posted to its owner, as PM does.
    WinPostMsg(owner, WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(id)), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
    return true;
  }
  // The new check state is stored before WM_CONTROL goes out, so an owner that queries the button
  // while handling the message reads the new value. A state other than \"1\", such as one not set
  // yet, toggles to \"1\".
  if (kind == BS_AUTOCHECKBOX) {
    bool on = PlatQueryControlState(hwnd, "checked") == "1";
    PlatSetControlState(hwnd, "checked", on ? "0" : "1");
  } else if (kind == BS_AUTORADIOBUTTON) {
    // All automatic radio buttons under the same parent form one group: the others are cleared
    // first, then this one is set. Group styles are not looked at.
    for (HWND sib : PlatEnumChildren(parent)) {
      PlatWindowInfo info;
      if (sib != hwnd && PlatQueryWindowInfo(sib, &info) && info.className == "#3" &&
          (info.style & BS_PRIMARYSTYLES) == BS_AUTORADIOBUTTON)
        PlatSetControlState(sib, "checked", "0");
    }
    PlatSetControlState(hwnd, "checked", "1");
  }
  WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(static_cast<USHORT>(id), BN_CLICKED), MPFROMHWND(hwnd));
  return true;
}

}  // namespace

// The caller holds the model mutex, and the pointer is good only while it does. Searches direct
// children from the top of the z order, so the topmost wins when ids repeat. A child already being
// destroyed is passed over, which lets a replacement with the same id be found.
Window* ChildById(Window* parent, ULONG id) {
  if (parent == nullptr) return nullptr;
  for (HWND c : parent->children) {
    Window* w = Find(c);
    if (w != nullptr && w->id == id && !w->dying) return w;
  }
  return nullptr;
}

// Starts with h itself, so a frame is its own answer. A message box is not accepted here, unlike
// in TopFrameOf. The caller holds the model mutex.
HWND FrameOf(HWND h) {
  while (h != 0 && !IsPseudo(h)) {
    Window* w = Find(h);
    if (w == nullptr) return 0;
    if (w->kind == Kind::Frame || w->kind == Kind::Dialog) return h;
    h = w->parent;
  }
  return 0;
}

// The presence of \"#1\" stands for the whole set, so this must run before a class is entered by
// anyone else. Were an application's own \"#1\" entered first, the other three would be left out.
// The caller holds the model mutex.
void RegisterBuiltins() {
  auto& c = M().classes;
  if (c.count("#1") != 0) return;
  c["#1"] = ClassInfo{"#1", FrameProc, CS_FRAME, 8};
  c["#4"] = ClassInfo{"#4", MenuProc, 0, 8};
  c["#MsgBox"] = ClassInfo{"#MsgBox", MsgBoxProc, CS_FRAME, 8};
  c["#HelpInstance"] = ClassInfo{"#HelpInstance", HelpProc, 0, 8};
}

// Lays out a frame in two ways. Its controls are written straight into the model under one lock
// and announced afterwards; the client goes through WinSetWindowPos, so that its procedure
// receives the position and size messages. Calling it again with nothing changed moves no control
// and announces none.
void FormatFrame(HWND hwndFrame) {
  HWND client = 0;
  RECTL rc{};
  std::vector<HWND> moved;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* f = Find(hwndFrame);
    if (f == nullptr) return;
    rc = ClientRectLocked(f);
    LONG b = BorderOf(f);
    LONG width = std::max<LONG>(0, f->cx - 2 * b);
    LONG top = f->cy - b;
    // Records only controls whose rectangle really changes, so the later notifications match
    // actual moves.
    auto place = [&moved](Window* c, LONG x, LONG y, LONG cx, LONG cy) {
      cx = std::max<LONG>(0, cx);
      if (c->x == x && c->y == y && c->cx == cx && c->cy == cy) return;
      c->x = x;
      c->y = y;
      c->cx = cx;
      c->cy = cy;
      moved.push_back(c->hwnd);
    };
    // The frame controls sit along the top edge inside the border: the
    // system menu at the left, the minimize/maximize buttons at the right,
    // the title bar between them, the action bar under that row.
    if (HasTitleRowLocked(f)) {
      // Traced for a 200 by 100 frame with border 4 and two buttons: the row starts at y 76, the
      // system menu takes x 4 to 24, the buttons take 156 to 196, and the title bar gets the 132
      // pixels between. An action bar then sits at y 56. In a narrow frame the system menu is
      // served first and the title bar gets what remains.
      LONG row = top - kTitleBar;
      LONG left = b;
      LONG right = b + width;
      if (Window* s = ChildById(f, FID_SYSMENU)) {
        LONG cx = std::min<LONG>(kTitleBar, width);
        place(s, left, row, cx, kTitleBar);
        left += cx;
      }
      if (Window* mm = ChildById(f, FID_MINMAX)) {
        LONG cx = std::min<LONG>(kTitleBar * MinMaxButtons(f->frameFlags), std::max<LONG>(0, right - left));
        place(mm, right - cx, row, cx, kTitleBar);
        right -= cx;
      }
      if (Window* t = ChildById(f, FID_TITLEBAR)) place(t, left, row, right - left, kTitleBar);
      top = row;
    }
    if (Window* m = ChildById(f, FID_MENU)) place(m, b, top - kMenuBar, width, kMenuBar);
    if (Window* c = ChildById(f, FID_CLIENT)) client = c->hwnd;
    if (!moved.empty()) NotifyChangedLocked();
  }
  for (HWND h : moved) Notify(PMChange::Position, h);
  if (client != 0)
    WinSetWindowPos(client, 0, rc.xLeft, rc.yBottom, rc.xRight - rc.xLeft, rc.yTop - rc.yBottom, SWP_MOVE | SWP_SIZE);
}

// Destroys in a fixed order: owned windows, WM_DESTROY to the window itself, its children, then
// its entry in the model. The lock is dropped between the steps because each runs window
// procedures. Only the first call for a window gets past the dying test, so a procedure that
// destroys its own window while handling WM_DESTROY does not recurse.
BOOL DestroyTree(HWND hwnd) {
  std::vector<HWND> owned;
  std::vector<HWND> children;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* w = Find(hwnd);
    if (w == nullptr || w->dying) {
      PlatSetPMError(PMERR_INVALID_HWND);
      return FALSE;
    }
    if (w->queue != CurrentQueue()) {
      // Only the thread that created a window may destroy it.
      PlatSetPMError(PMERR_INVALID_HWND);
      return FALSE;
    }
    // Set before any procedure runs. From here WinIsWindow and ChildById treat the window as gone,
    // although Find still returns it for WM_DESTROY handling.
    w->dying = true;
    w->dismissed = true;
    WakeQueue(w->queue);
    // Only collects handles, since destroying changes the order list being walked. Direct children
    // are left to the child pass below. Windows of another queue are left out because DestroyTree
    // would refuse them on this thread; they merely lose their owner link later.
    for (HWND h : M().order) {
      Window* o = Find(h);
      if (o != nullptr && o->owner == hwnd && o->parent != hwnd && !o->dying && o->queue == w->queue &&
          (o->kind == Kind::Frame || o->kind == Kind::Dialog || o->kind == Kind::MessageBox))
        owned.push_back(h);
    }
    // A menu's submenus live under the object desktop and go with it.
    if (w->kind == Kind::Menu) {
      for (const MenuItem& it : w->items) {
        Window* sub = Find(it.sub);
        if (sub != nullptr && !sub->dying && sub->owner == hwnd && sub->queue == w->queue) owned.push_back(it.sub);
      }
    }
  }
  // Windows owned by this one go with it.
  for (HWND h : owned) DestroyTree(h);
  CallProc(hwnd, WM_DESTROY, nullptr, nullptr);
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* w = Find(hwnd);
    // Read after WM_DESTROY, so children the handler added or removed are accounted for. A copy is
    // needed because each destroyed child takes itself out of the parent's list.
    if (w != nullptr) children = w->children;
  }
  for (HWND c : children) DestroyTree(c);
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* w = Find(hwnd);
    // The procedures that ran meanwhile may have changed the model, so the window is looked up
    // afresh; if it has already gone, the goal is reached.
    if (w == nullptr) return TRUE;
    if (Window* p = Find(w->parent)) {
      auto& v = p->children;
      v.erase(std::remove(v.begin(), v.end(), hwnd), v.end());
    }
    // From here every link listed is cleared before the entry is erased: timers, focus,
    // activation, and the help, owner and disabled-owner fields of other windows. A saved focus
    // handle in a frame may remain; GiveKeyboardTo checks it before use.
    auto& timers = M().timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [hwnd](const std::unique_ptr<Timer>& t) { return t->hwnd == hwnd; }),
                 timers.end());
    if (M().focus == hwnd) M().focus = 0;
    if (M().active == hwnd) M().active = 0;
    for (auto& kv : M().windows) {
      if (kv.second->helpInstance == hwnd) kv.second->helpInstance = 0;
      if (kv.second->owner == hwnd) kv.second->owner = 0;
      if (kv.second->disabledOwner == hwnd) kv.second->disabledOwner = 0;
    }
    auto& order = M().order;
    order.erase(std::remove(order.begin(), order.end(), hwnd), order.end());
    M().windows.erase(hwnd);
    NotifyChangedLocked();
  }
  // Sent once the window has left the model and the lock is free, so only the handle can still be
  // used, for comparison.
  Notify(PMChange::Destroyed, hwnd);
  return TRUE;
}

// Tab and Shift+Tab in a frame window move the focus between the input
// controls it holds (lists, entry fields, multi-line edits, containers and
// tab stops), in reading order: top to bottom, then left to right.
void MoveFrameFocus(HWND hwndFrame, bool forward) {
  struct Stop {
    HWND hwnd;
    LONG top;
    LONG left;
  };
  std::vector<Stop> stops;
  std::vector<HWND> pending = PlatEnumChildren(hwndFrame);
  // The list grows while it is walked, which searches the tree level by level. A hidden, disabled
  // or minimized window is dropped along with everything inside it, and the inside of a stop is
  // not searched. The 4096 limit bounds the work.
  for (size_t i = 0; i < pending.size() && i < 4096; ++i) {
    PlatWindowInfo info;
    if (!PlatQueryWindowInfo(pending[i], &info) || !info.visible || !info.enabled || info.minimized) continue;
    bool input = info.className == WC_LISTBOX || info.className == WC_MLE || info.className == WC_ENTRYFIELD ||
                 info.className == WC_CONTAINER || (info.style & WS_TABSTOP) != 0;
    if (input) {
      // The upper left corner of the control, since y grows upward. Mapping it to the desktop
      // makes controls with different parents comparable, and the sort therefore puts larger y
      // values first.
      POINTL pt{0, info.cy};
      WinMapWindowPoints(pending[i], HWND_DESKTOP, &pt, 1);
      stops.push_back({pending[i], pt.y, pt.x});
      continue;
    }
    for (HWND c : PlatEnumChildren(pending[i])) pending.push_back(c);
  }
  if (stops.empty()) return;
  std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) {
    return a.top != b.top ? a.top > b.top : a.left < b.left;
  });
  // The focus may be on a window inside a stop (a list's own parts).
  HWND focus = WinQueryFocus(HWND_DESKTOP);
  size_t at = stops.size();
  for (size_t i = 0; i < stops.size(); ++i)
    if (stops[i].hwnd == focus || WinIsChild(focus, stops[i].hwnd)) at = i;
  // Wraps at both ends: with three stops and the focus on the first, going back gives (0 + 3 - 1)
  // % 3 = 2. If the focus is in none of the stops, either direction begins at the first.
  size_t next = at == stops.size() ? 0 : forward ? (at + 1) % stops.size() : (at + stops.size() - 1) % stops.size();
  WinSetFocus(HWND_DESKTOP, stops[next].hwnd);
}

// Move and Size from the system menu: the arrow keys move the frame or its
// upper right corner by a step, Enter keeps the new rectangle and Escape
// gives the old one back, as PM's keyboard tracking does. Every other
// message goes on to its window meanwhile.
void TrackFrame(HWND hwndFrame, bool size) {
  // The rectangle at the start is kept for Escape. The loop reads the thread's queue itself, so
  // the caller does not continue until tracking ends.
  SWP start;
  if (!WinQueryWindowPos(hwndFrame, &start)) return;
  const LONG step = 8;
  for (;;) {
    QMSG m;
    if (!WinGetMsg(0, &m, 0, 0, 0)) {
      // WM_QUIT is the thread's own loop's to see.
      WinPostMsg(0, WM_QUIT, m.mp1, m.mp2);
      return;
    }
    // A message dispatched in an earlier round may have destroyed the frame, so this is tested
    // before the frame is used again.
    if (!WinIsWindow(0, hwndFrame)) return;
    USHORT fs = SHORT1FROMMP(m.mp1);
    // Key releases and keys without a virtual code are dispatched like other messages. Of the
    // remaining key presses, arrows, Enter and Escape act on the frame and the rest are dropped,
    // whichever window they were meant for.
    if (m.msg != WM_CHAR || (fs & KC_KEYUP) || !(fs & KC_VIRTUALKEY)) {
      WinDispatchMsg(0, &m);
      continue;
    }
    USHORT vk = SHORT2FROMMP(m.mp2);
    if (vk == VK_NEWLINE || vk == VK_ENTER) return;
    if (vk == VK_ESC) {
      WinSetWindowPos(hwndFrame, 0, start.x, start.y, start.cx, start.cy, SWP_MOVE | SWP_SIZE);
      return;
    }
    LONG dx = vk == VK_LEFT ? -step : vk == VK_RIGHT ? step : 0;
    LONG dy = vk == VK_DOWN ? -step : vk == VK_UP ? step : 0;
    if (dx == 0 && dy == 0) continue;
    SWP now;
    WinQueryWindowPos(hwndFrame, &now);
    if (size) {
      // Sizing keeps the lower left corner and stops at 40 by 30. A frame 44 wide that is narrowed
      // by 8 ends at 40, not 36.
      WinSetWindowPos(hwndFrame, 0, now.x, now.y, std::max<LONG>(now.cx + dx, 40), std::max<LONG>(now.cy + dy, 30),
                      SWP_SIZE);
    } else {
      WinSetWindowPos(hwndFrame, 0, now.x + dx, now.y + dy, 0, 0, SWP_MOVE);
    }
  }
}

// Gives frames their behaviour: it builds the frame controls on creation, passes commands and
// notifications to the client, carries out system commands and lays the frame out again when its
// position changes. What it does not handle goes to WinDefWindowProc.
MRESULT FrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CHAR: {
      USHORT fs = SHORT1FROMMP(mp1);
      if (fs & KC_KEYUP) return WinDefWindowProc(hwnd, msg, mp1, mp2);
      USHORT ch = SHORT1FROMMP(mp2);
      USHORT vk = SHORT2FROMMP(mp2);
      bool top = WinQueryWindow(hwnd, QW_PARENT) == HWND_DESKTOP;
      // Alt+Space opens a top-level frame's system menu, Alt+Minus a child
      // frame's.
      if (fs & KC_ALT) {
        bool space = ((fs & KC_VIRTUALKEY) && vk == VK_SPACE) || ((fs & KC_CHAR) && ch == ' ');
        bool minus = (fs & KC_CHAR) && ch == '-';
        // Posted rather than carried out here, so the key message is finished before the menu
        // opens. Without a system menu control the key falls through to the default handling.
        if (((top && space) || (!top && minus)) && WinWindowFromID(hwnd, FID_SYSMENU) != 0) {
          WinPostMsg(hwnd, WM_SYSCOMMAND, MPFROMSHORT(SC_SYSMENU), MPFROM2SHORT(CMDSRC_ACCELERATOR, TRUE));
          return MRFROMLONG(TRUE);
        }
      }
      // Only a top-level frame moves the focus. In a child frame the key goes up through the
      // default procedure until a top-level frame receives it. VK_BACKTAB goes backward, as does
      // VK_TAB with Shift; with Alt or Ctrl held the key is not taken.
      if (top && (fs & KC_VIRTUALKEY) && (vk == VK_TAB || vk == VK_BACKTAB) && !(fs & (KC_ALT | KC_CTRL))) {
        MoveFrameFocus(hwnd, vk == VK_TAB && !(fs & KC_SHIFT));
        return MRFROMLONG(TRUE);
      }
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    case WM_CREATE: {
      // The creation data arrives as mp1, the pCtlData of WinCreateWindow. A frame created without
      // it gets no controls and is not refused.
      const auto* fc = static_cast<const FRAMECDATA*>(mp1);
      if (fc == nullptr) return nullptr;
      ULONG fl = fc->flCreateFlags;
      {
        std::lock_guard<std::mutex> g(M().mutex);
        if (Window* w = Find(hwnd)) {
          // The flags are stored before the controls are made, because BorderOf and the width of
          // the min/max control are computed from them during layout. A window of another class
          // that uses this procedure becomes a frame here.
          w->frameFlags = fl;
          if (w->kind == Kind::Plain) w->kind = Kind::Frame;
        }
      }
      if (fl & FCF_TITLEBAR) {
        char title[512] = "";
        WinQueryWindowText(hwnd, sizeof title, title);
        WinCreateWindow(hwnd, WC_TITLEBAR, title, WS_VISIBLE, 0, 0, 0, 0, hwnd, HWND_TOP, FID_TITLEBAR, nullptr,
                        nullptr);
      }
      if (fl & FCF_SYSMENU)
        WinCreateWindow(hwnd, WC_MENU, "", WS_VISIBLE, 0, 0, 0, 0, hwnd, HWND_TOP, FID_SYSMENU, nullptr, nullptr);
      if (fl & (FCF_MINBUTTON | FCF_MAXBUTTON | FCF_HIDEBUTTON))
        WinCreateWindow(hwnd, WC_MENU, "", WS_VISIBLE, 0, 0, 0, 0, hwnd, HWND_TOP, FID_MINMAX, nullptr, nullptr);
      if (fl & FCF_MENU) {
        // A menu or accelerator table that cannot be loaded makes the reply non-null.
        // WinCreateWindow reads that as a refusal, destroys the half-built frame with the controls
        // made so far and returns 0.
        if (WinLoadMenu(hwnd, fc->hmodResources, fc->idResources) == 0) return MRFROMLONG(TRUE);
      }
      if (fl & FCF_ACCELTABLE) {
        HACCEL a = WinLoadAccelTable(0, fc->hmodResources, fc->idResources);
        if (a == 0) return MRFROMLONG(TRUE);
        WinSetAccelTable(0, a, hwnd);
      }
      if (fl & FCF_SHELLPOSITION) {
        // The shell's choice for a new frame: a fixed, visible-sized place.
        LONG cx = M().cxDesktop * 3 / 4, cy = M().cyDesktop * 3 / 4;
        // On a desktop of 1024 by 768 this is a 768 by 576 frame at 64, 48.
        WinSetWindowPos(hwnd, 0, M().cxDesktop / 16, M().cyDesktop / 16, cx, cy, SWP_MOVE | SWP_SIZE);
      }
      // A frame made at its size (a dialog, a message box) gets no later
      // size change to place its controls by; they are placed now.
      FormatFrame(hwnd);
      return nullptr;
    }
    case WM_COMMAND:
    case WM_MENUSELECT:
    case WM_MENUEND:
    case WM_INITMENU:
    case WM_HELP:
    case WM_CONTROL:
    // The help manager's notifications to the active frame are the client's.
    case HM_ERROR:
    case HM_HELPSUBITEM_NOT_FOUND:
    case HM_EXT_HELP_UNDEFINED:
    case HM_QUERY_KEYS_HELP:
    case HM_ACTIONBAR_COMMAND:
    case HM_INFORM: {
      // A frame without a client answers for itself: WM_MENUSELECT gets TRUE, as in
      // WinDefWindowProc, and the others get null.
      HWND client = WinWindowFromID(hwnd, FID_CLIENT);
      if (client != 0) return WinSendMsg(client, msg, mp1, mp2);
      return msg == WM_MENUSELECT ? MRFROMLONG(TRUE) : nullptr;
    }
    case WM_SYSCOMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case SC_CLOSE:
          // Posted, so a close chosen from a menu is handled after the menu's own message has
          // returned.
          WinPostMsg(hwnd, WM_CLOSE, nullptr, nullptr);
          break;
        case SC_MINIMIZE:
          WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_MINIMIZE);
          break;
        case SC_MAXIMIZE:
          WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_MAXIMIZE);
          break;
        case SC_RESTORE:
          WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_RESTORE);
          break;
        case SC_HIDE:
          WinShowWindow(hwnd, FALSE);
          break;
        case SC_SYSMENU:
          ShowSystemMenu(hwnd);
          break;
        case SC_MOVE:
        case SC_SIZE: {
          // Keyboard tracking is for a frame in its normal state, since a minimized or maximized
          // one has a rectangle chosen by WinSetWindowPos. Sizing also needs the sizing border;
          // moving does not.
          PlatWindowInfo info;
          if (PlatQueryWindowInfo(hwnd, &info) && !info.minimized && !info.maximized &&
              (SHORT1FROMMP(mp1) == SC_MOVE || (info.style & FS_SIZEBORDER)))
            TrackFrame(hwnd, SHORT1FROMMP(mp1) == SC_SIZE);
          break;
        }
        default:
          break;
      }
      return nullptr;
    case WM_CLOSE: {
      // The client decides about closing. Only a frame without one reaches the default, which
      // posts WM_QUIT.
      HWND client = WinWindowFromID(hwnd, FID_CLIENT);
      if (client != 0) return WinSendMsg(client, WM_CLOSE, mp1, mp2);
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    case WM_WINDOWPOSCHANGED:
      // The layout comes before the default handling, so the frame's controls and client already
      // have their new places when WM_SIZE reaches the frame.
      FormatFrame(hwnd);
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_UPDATEFRAME:
      FormatFrame(hwnd);
      return MRFROMLONG(TRUE);
    case WM_SETWINDOWPARAMS: {
      // The default handling stores the frame's text first, then the title bar control gets the
      // same text. It is stored directly, without sending the title bar another message, and a
      // null text counts as empty.
      MRESULT r = WinDefWindowProc(hwnd, msg, mp1, mp2);
      const auto* wp = static_cast<const WNDPARAMS*>(mp1);
      if (wp != nullptr && (wp->fsStatus & WPM_TEXT)) {
        HWND title = WinWindowFromID(hwnd, FID_TITLEBAR);
        if (title != 0) PlatStoreWindowText(title, wp->pszText != nullptr ? wp->pszText : "");
      }
      return r;
    }
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

// The procedure of public controls that have no class procedure. Only class \"#3\" gets special
// treatment, all of it kept in the control state strings \"checked\" and \"hilite\"; other classes
// go straight to the default. The class name is copied so the lock is free while messages are
// handled.
MRESULT GenericControlProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  std::string cls;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* w = Find(hwnd);
    if (w != nullptr) cls = w->className;
  }
  if (cls == "#3") {
    switch (msg) {
      case WM_BUTTON1UP:
      case BM_CLICK:
        ClickButton(hwnd);
        return MRFROMLONG(TRUE);
      case WM_CHAR:
        // The mask tests two bits at once: the virtual key bit must be set and the key-up bit
        // clear, so one press and release of the space bar clicks once.
        if ((SHORT1FROMMP(mp1) & (KC_VIRTUALKEY | KC_KEYUP)) == KC_VIRTUALKEY && SHORT2FROMMP(mp2) == VK_SPACE) {
          ClickButton(hwnd);
          return MRFROMLONG(TRUE);
        }
        break;
      case BM_QUERYCHECK:
        return MRFROMSHORT(static_cast<USHORT>(std::atoi(PlatQueryControlState(hwnd, "checked").c_str())));
      case BM_SETCHECK: {
        // The previous state is read before it is overwritten because it is the reply. A button
        // whose state was not set yet has an empty string, which atoi turns into 0.
        USHORT old = static_cast<USHORT>(std::atoi(PlatQueryControlState(hwnd, "checked").c_str()));
        PlatSetControlState(hwnd, "checked", std::to_string(SHORT1FROMMP(mp1)));
        return MRFROMSHORT(old);
      }
      case BM_SETHILITE:
        PlatSetControlState(hwnd, "hilite", SHORT1FROMMP(mp1) ? "1" : "0");
        return nullptr;
      case BM_QUERYHILITE:
        return MRFROMSHORT(PlatQueryControlState(hwnd, "hilite") == "1" ? 1 : 0);
      default:
        break;
    }
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace pmi

using namespace pmi;

// Registering a known name overwrites its entry, including a built-in one. The built-ins are
// entered first so that they cannot replace the application's version later.
BOOL WinRegisterClass(HAB, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData) {
  if (pszClassName == nullptr || *pszClassName == 0) {
    PlatSetPMError(PMERR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(M().mutex);
  RegisterBuiltins();
  ClassInfo& c = M().classes[pszClassName];
  c.name = pszClassName;
  c.proc = pfnWndProc;
  c.style = flStyle;
  c.cbWindowData = cbWindowData;
  return TRUE;
}

// Creates in stages: check everything, enter the window in the model, announce it, then send
// WM_CREATE without the lock. The window can be found by its handle during WM_CREATE, which lets
// its procedure create children. A failed check leaves the model without a new window and returns
// 0 with the error set.
HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y, LONG cx, LONG cy,
                     HWND hwndOwner, HWND hwndInsertBehind, ULONG id, PVOID pCtlData, PVOID pPresParams) {
  HWND hwnd = 0;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    RegisterBuiltins();
    Queue* q = CurrentQueue();
    if (q == nullptr) {
      PlatSetPMError(PMERR_INVALID_HMQ);
      return 0;
    }
    if (pszClass == nullptr) {
      PlatSetPMError(PMERR_INVALID_PARAMETER);
      return 0;
    }
    std::string cls = pszClass;
    auto it = M().classes.find(cls);
    if (it == M().classes.end() && !IsPublicControlClass(cls)) {
      PlatSetPMError(PMERR_INVALID_PARAMETER);
      return 0;
    }
    if (hwndParent == 0) hwndParent = HWND_DESKTOP;
    // Pseudo windows such as the desktop have no Window record, so parent stays null for them and
    // is not an error. A parent that is being destroyed is refused, since its children may already
    // have been collected for destruction.
    Window* parent = IsPseudo(hwndParent) ? nullptr : Find(hwndParent);
    if (!IsPseudo(hwndParent) && (parent == nullptr || parent->dying)) {
      PlatSetPMError(PMERR_INVALID_HWND);
      return 0;
    }
    if (hwndOwner != 0 && !IsPseudo(hwndOwner) && Find(hwndOwner) == nullptr) {
      PlatSetPMError(PMERR_INVALID_HWND);
      return 0;
    }
    auto w = std::make_unique<Window>();
    // Handles are counted up rather than reused, so a handle kept after its window has gone does
    // not come to name a new one.
    hwnd = M().nextHwnd++;
    w->hwnd = hwnd;
    w->className = cls;
    w->kind = cls == "#1" ? Kind::Frame : cls == "#4" ? Kind::Menu : Kind::Plain;
    w->parent = hwndParent;
    w->owner = hwndOwner;
    w->id = id;
    w->style = flStyle;
    w->text = pszName != nullptr ? pszName : "";
    ULONG cb = it != M().classes.end() ? it->second.cbWindowData : 0;
    // There is room for at least one pointer, even for classes that asked for no window words or
    // have no class entry. All bytes start at zero.
    w->words.assign(std::max<ULONG>(cb, sizeof(void*)), 0);
    w->queue = q;
    w->x = x;
    w->y = y;
    w->cx = std::max<LONG>(0, cx);
    w->cy = std::max<LONG>(0, cy);
    w->invalid = (flStyle & WS_VISIBLE) != 0;
    if (parent != nullptr) {
      // The front of the list is the top of the z order. Windows directly under the desktop are in
      // no child list and are found through the order list instead.
      if (hwndInsertBehind == HWND_BOTTOM)
        parent->children.push_back(hwnd);
      else
        parent->children.insert(parent->children.begin(), hwnd);
    }
    M().windows[hwnd] = std::move(w);
    M().order.push_back(hwnd);
    NotifyChangedLocked();
  }
  Notify(PMChange::Created, hwnd);
  CREATESTRUCT cs;
  cs.pPresParams = pPresParams;
  cs.pCtlData = pCtlData;
  cs.id = id;
  cs.hwndInsertBehind = hwndInsertBehind;
  cs.hwndOwner = hwndOwner;
  cs.cx = cx;
  cs.cy = cy;
  cs.x = x;
  cs.y = y;
  cs.flStyle = flStyle;
  cs.pszText = pszName;
  cs.pszClass = pszClass;
  cs.hwndParent = hwndParent;
  MRESULT r = CallProc(hwnd, WM_CREATE, pCtlData, &cs);
  // A non-null reply to WM_CREATE means refusal. The error is set after the destruction, so that
  // errors raised while destroying do not hide it.
  if (r != nullptr) {
    // The window refused its creation.
    DestroyTree(hwnd);
    PlatSetPMError(PMERR_API_NOT_EXECUTED);
    return 0;
  }
  {
    std::lock_guard<std::mutex> g(M().mutex);
    if (Window* w = Find(hwnd)) w->created = true;
  }
  return hwnd;
}

// Builds the frame, then the client, then lays out and shows. The frame is created without
// WS_VISIBLE even when the caller asked for it, so it is not shown half built. On failure nothing
// is left behind, and the client handle handed back is 0.
HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, ULONG* pflCreateFlags, PCSZ pszClientClass, PCSZ pszTitle,
                        ULONG flStyleClient, HMODULE hmod, ULONG idResources, HWND* phwndClient) {
  if (phwndClient != nullptr) *phwndClient = 0;
  FRAMECDATA fc;
  fc.flCreateFlags = pflCreateFlags != nullptr ? *pflCreateFlags : 0;
  fc.hmodResources = hmod;
  fc.idResources = idResources;
  // Frame styles that follow from the creation flags.
  ULONG style = flStyle & ~WS_VISIBLE;
  if (fc.flCreateFlags & FCF_SIZEBORDER) style |= FS_SIZEBORDER;
  if (fc.flCreateFlags & FCF_DLGBORDER) style |= FS_DLGBORDER;
  if (fc.flCreateFlags & FCF_BORDER) style |= FS_BORDER;
  if (fc.flCreateFlags & FCF_TASKLIST) style |= FS_TASKLIST;
  if (fc.flCreateFlags & FCF_ICON) style |= FS_ICON;
  if (fc.flCreateFlags & FCF_ACCELTABLE) style |= FS_ACCELTABLE;
  if (fc.flCreateFlags & FCF_SHELLPOSITION) style |= FS_SHELLPOSITION;
  if (fc.flCreateFlags & FCF_NOBYTEALIGN) style |= FS_NOBYTEALIGN;
  HWND frame = WinCreateWindow(hwndParent, WC_FRAME, pszTitle, style, 0, 0, 0, 0, 0, HWND_TOP, idResources, &fc,
                               nullptr);
  if (frame == 0) return 0;
  if (pszClientClass != nullptr && *pszClientClass != 0) {
    HWND client = WinCreateWindow(frame, pszClientClass, "", flStyleClient | WS_VISIBLE, 0, 0, 0, 0, frame, HWND_BOTTOM,
                                  FID_CLIENT, nullptr, nullptr);
    if (client == 0) {
      // The client's error is read before the frame is destroyed, because the destruction may set
      // another. If no error was recorded, a general one is reported.
      ERRORID e = WinGetLastError(0);
      WinDestroyWindow(frame);
      PlatSetPMError(ERRORIDERROR(e) != 0 ? ERRORIDERROR(e) : PMERR_API_NOT_EXECUTED);
      return 0;
    }
    if (phwndClient != nullptr) *phwndClient = client;
  }
  // The layout done during the frame's WM_CREATE came before the client existed, so this is the
  // one that gives the client its rectangle.
  FormatFrame(frame);
  if (flStyle & WS_VISIBLE) WinShowWindow(frame, TRUE);
  return frame;
}

namespace {

// True for root itself as well as for windows inside it. The depth limit ends the walk even if the
// parent chain were very long. The caller holds the model mutex.
bool InsideLocked(HWND h, HWND root) {
  for (int depth = 0; h != 0 && !IsPseudo(h) && depth < 256; ++depth) {
    if (h == root) return true;
    Window* w = Find(h);
    if (w == nullptr) break;
    h = w->parent;
  }
  return false;
}

// Every window up to the desktop must be visible and not being destroyed, so a visible child of a
// hidden frame does not count as shown. The caller holds the model mutex.
bool ShownLocked(HWND h) {
  for (int depth = 0; h != 0 && !IsPseudo(h) && depth < 256; ++depth) {
    Window* w = Find(h);
    if (w == nullptr || w->dying || !(w->style & WS_VISIBLE)) return false;
    h = w->parent;
  }
  return true;
}

// The top window that takes the keyboard when top window gone goes away
// while it has it: the window of its owner, as PM gives activation back to
// the owner of an ended dialog or box, else the last made top window still
// shown. 0 when gone does not have the keyboard or no window is left.
HWND SuccessorLocked(HWND gone) {
  Window* w = Find(gone);
  // A control or an inner frame is not its own outermost frame, so hiding or destroying one does
  // not hand over activation.
  if (w == nullptr || TopFrameOf(gone) != gone) return 0;
  if (M().active != gone && !InsideLocked(M().focus, gone)) return 0;
  HWND owner = w->owner;
  // Climbs the owners: if the owner's outermost frame is hidden or lies inside the window going
  // away, that frame's owner is tried next. An owner outside any frame is taken as it is.
  for (int depth = 0; owner != 0 && !IsPseudo(owner) && depth < 64; ++depth) {
    HWND top = TopFrameOf(owner);
    if (top == 0) top = owner;
    if (top != gone && !InsideLocked(top, gone) && ShownLocked(top)) return top;
    Window* o = Find(top);
    if (o == nullptr) break;
    owner = o->owner;
  }
  // The order list is in order of creation, so walking it backward finds the newest candidate
  // first. Only enabled frames, dialogs and message boxes directly under a pseudo window qualify.
  for (auto it = M().order.rbegin(); it != M().order.rend(); ++it) {
    Window* c = Find(*it);
    if (c == nullptr || *it == gone || !IsPseudo(c->parent) || (c->style & WS_DISABLED)) continue;
    if (c->kind != Kind::Frame && c->kind != Kind::Dialog && c->kind != Kind::MessageBox) continue;
    if (InsideLocked(*it, gone) || !ShownLocked(*it)) continue;
    return *it;
  }
  return 0;
}

// Activates top and puts the focus back where it last was inside it (its
// client when that window is gone or hidden).
void GiveKeyboardTo(HWND top) {
  HWND focus = 0;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* t = Find(top);
    if (t == nullptr || t->dying) return;
    focus = t->focusSave;
    // The saved handle is only a hint: since it was stored, the window may have been destroyed,
    // hidden or moved to another parent. With no usable hint and no client, the top window itself
    // takes the focus.
    if (focus == 0 || !InsideLocked(focus, top) || !ShownLocked(focus)) {
      Window* client = ChildById(t, FID_CLIENT);
      focus = client != nullptr ? client->hwnd : top;
    }
  }
  WinSetActiveWindow(HWND_DESKTOP, top);
  WinSetFocus(HWND_DESKTOP, focus);
}

// For a window that was hidden but still exists. The successor is chosen under the lock and served
// after it, because giving the keyboard sends messages.
void PassKeyboardFrom(HWND gone) {
  HWND next = 0;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    next = SuccessorLocked(gone);
  }
  if (next != 0) GiveKeyboardTo(next);
}

}  // namespace

BOOL WinDestroyWindow(HWND hwnd) {
  if (IsPseudo(hwnd)) return TRUE;  // the desktop stays
  HWND next = 0;
  {
    // The successor must be chosen first: DestroyTree clears the focus, the activation and the
    // owner link this choice depends on. If the chosen window is destroyed along the way,
    // GiveKeyboardTo finds that out and does nothing.
    std::lock_guard<std::mutex> g(M().mutex);
    next = SuccessorLocked(hwnd);
  }
  BOOL done = DestroyTree(hwnd);
  if (done && next != 0) GiveKeyboardTo(next);
  return done;
}

// A window being destroyed already counts as gone here, although messages still reach it. Pseudo
// windows exist without a record.
BOOL WinIsWindow(HAB, HWND hwnd) {
  std::lock_guard<std::mutex> g(M().mutex);
  if (IsPseudo(hwnd)) return TRUE;
  Window* w = Find(hwnd);
  return w != nullptr && !w->dying ? TRUE : FALSE;
}

// Returns the procedure in effect until now, so the new one can pass messages on to it. An empty
// proc field means that the class procedure applies, or GenericControlProc when the class has
// none, so the real one is resolved before the field is set.
PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnwp) {
  std::lock_guard<std::mutex> g(M().mutex);
  Window* w = Find(hwnd);
  if (w == nullptr || pfnwp == nullptr) {
    PlatSetPMError(w == nullptr ? PMERR_INVALID_HWND : PMERR_INVALID_PARAMETER);
    return nullptr;
  }
  PFNWP old = w->proc;
  if (old == nullptr) {
    auto it = M().classes.find(w->className);
    old = it != M().classes.end() && it->second.proc != nullptr ? it->second.proc : GenericControlProc;
  }
  w->proc = pfnwp;
  return old;
}

LONG WinQueryClassName(HWND hwnd, LONG cchMax, PSZ pch) {
  std::lock_guard<std::mutex> g(M().mutex);
  Window* w = Find(hwnd);
  if (w == nullptr || cchMax <= 0 || pch == nullptr) {
    PlatSetPMError(PMERR_INVALID_HWND);
    return 0;
  }
  // The size includes the closing zero. With room for 3, the name \"#10\" comes back as \"#1\" and
  // the result is 2; shortening is not reported as an error.
  size_t n = std::min<size_t>(w->className.size(), static_cast<size_t>(cchMax - 1));
  std::memcpy(pch, w->className.data(), n);
  pch[n] = 0;
  return static_cast<LONG>(n);
}

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CLOSE:
      WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
      return nullptr;
    case WM_SETWINDOWPARAMS: {
      const auto* wp = static_cast<const WNDPARAMS*>(mp1);
      // The result of storing becomes the reply, which WinSetWindowText turns into its return
      // value.
      if (wp != nullptr && (wp->fsStatus & WPM_TEXT))
        return MRFROMLONG(PlatStoreWindowText(hwnd, wp->pszText != nullptr ? wp->pszText : ""));
      return nullptr;
    }
    case WM_QUERYWINDOWPARAMS: {
      auto* wp = static_cast<WNDPARAMS*>(mp1);
      if (wp == nullptr) return nullptr;
      std::string text = TextOf(hwnd);
      if (wp->fsStatus & WPM_CCHTEXT) wp->cchText = static_cast<ULONG>(text.size());
      if ((wp->fsStatus & WPM_TEXT) && wp->pszText != nullptr && wp->cchText > 0) {
        size_t n = std::min<size_t>(text.size(), wp->cchText - 1);
        std::memcpy(wp->pszText, text.data(), n);
        wp->pszText[n] = 0;
      }
      return MRFROMLONG(TRUE);
    }
    case WM_WINDOWPOSCHANGED: {
      const SWP* swp = static_cast<const SWP*>(mp1);
      if (swp == nullptr) return nullptr;
      // The message carries two records, the new position first and the old one second, as
      // WinSetWindowPos fills them. WM_SIZE and WM_MOVE are derived from their differences, so a
      // procedure that keeps WM_WINDOWPOSCHANGED from the default gets neither.
      const SWP& now = swp[0];
      const SWP& old = swp[1];
      if (now.cx != old.cx || now.cy != old.cy)
        WinSendMsg(hwnd, WM_SIZE, MPFROM2SHORT(static_cast<USHORT>(old.cx), static_cast<USHORT>(old.cy)),
                   MPFROM2SHORT(static_cast<USHORT>(now.cx), static_cast<USHORT>(now.cy)));
      if (now.x != old.x || now.y != old.y) WinSendMsg(hwnd, WM_MOVE, nullptr, nullptr);
      return nullptr;
    }
    case WM_PAINT: {
      std::lock_guard<std::mutex> g(M().mutex);
      // A window that does not paint itself is marked as painted, so the same request is not left
      // pending.
      if (Window* w = Find(hwnd)) w->invalid = false;
      return nullptr;
    }
    case WM_CONTROLPOINTER:
      // The suggested pointer is the reply. An owner with no wish of its own thereby accepts what
      // the control proposed.
      return mp2;
    case WM_MOUSEMOVE: {
      HWND owner = 0;
      ULONG id = 0;
      {
        std::lock_guard<std::mutex> g(M().mutex);
        Window* w = Find(hwnd);
        // Only public control classes consult their owner; other windows get the arrow. The owner
        // is asked after the lock is released, and a reply of 0 also means the arrow.
        if (w != nullptr && IsPublicControlClass(w->className)) {
          owner = w->owner;
          id = w->id;
        }
      }
      HPOINTER arrow = WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE);
      HPOINTER ptr = arrow;
      // A control lets its owner choose the pointer.
      if (owner != 0 && !IsPseudo(owner))
        ptr = reinterpret_cast<HPOINTER>(
            WinSendMsg(owner, WM_CONTROLPOINTER, MPFROMSHORT(static_cast<USHORT>(id)), reinterpret_cast<MPARAM>(arrow)));
      WinSetPointer(HWND_DESKTOP, ptr != 0 ? ptr : arrow);
      return MRFROMLONG(TRUE);
    }
    case WM_CHAR: {
      // Keys a window does not use go on to its owner (a dialog sees the
      // Escape typed into one of its controls).
      HWND next = 0;
      {
        std::lock_guard<std::mutex> g(M().mutex);
        Window* w = Find(hwnd);
        if (w != nullptr) next = w->owner != 0 ? w->owner : w->parent;
      }
      // The climb ends below the desktop. A key that no window on the way used gets null.
      if (next == 0 || IsPseudo(next)) return nullptr;
      return WinSendMsg(next, msg, mp1, mp2);
    }
    case WM_MENUSELECT:
      return MRFROMLONG(TRUE);
    default:
      return nullptr;
  }
}

namespace {
// The whole value must fit: with 8 bytes of words, a 2-byte value fits at index 6 but not at 7. A
// negative index that is not one of the special ones handled by the callers fails here.
bool WordsRange(Window* w, LONG index, size_t size) {
  return index >= 0 && static_cast<size_t>(index) + size <= w->words.size();
}
}  // namespace

BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p) {
  std::lock_guard<std::mutex> g(M().mutex);
  Window* w = Find(hwnd);
  if (w == nullptr) {
    PlatSetPMError(PMERR_INVALID_HWND);
    return FALSE;
  }
  // Sets the procedure directly. A null pointer puts the window back on its class procedure, since
  // an empty field is resolved through the class.
  if (index == QWP_PFNWP) {
    w->proc = reinterpret_cast<PFNWP>(p);
    return TRUE;
  }
  if (!WordsRange(w, index, sizeof p)) {
    PlatSetPMError(PMERR_PARAMETER_OUT_OF_RANGE);
    return FALSE;
  }
  // Copied bytewise because the index is a byte offset and need not be aligned for a pointer.
  std::memcpy(w->words.data() + index, &p, sizeof p);
  return TRUE;
}

PVOID WinQueryWindowPtr(HWND hwnd, LONG index) {
  std::lock_guard<std::mutex> g(M().mutex);
  Window* w = Find(hwnd);
  if (w == nullptr) {
    PlatSetPMError(PMERR_INVALID_HWND);
    return nullptr;
  }
  // Reports the procedure in effect, resolved the same way as in WinSubclassWindow, so the result
  // is not null for a window that merely uses its class procedure.
  if (index == QWP_PFNWP) {
    PFNWP p = w->proc;
    if (p == nullptr) {
      auto it = M().classes.find(w->className);
      p = it != M().classes.end() && it->second.proc != nullptr ? it->second.proc : GenericControlProc;
    }
    return reinterpret_cast<PVOID>(p);
  }
  PVOID p = nullptr;
  if (!WordsRange(w, index, sizeof p)) {
    PlatSetPMError(PMERR_PARAMETER_OUT_OF_RANGE);
    return nullptr;
  }
  std::memcpy(&p, w->words.data() + index, sizeof p);
  return p;
}

BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG ul) {
  bool styleChanged = false;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* w = Find(hwnd);
    if (w == nullptr) {
      PlatSetPMError(PMERR_INVALID_HWND);
      return FALSE;
    }
    if (index == QWL_STYLE) {
      // The style is written as given, without the WM_SHOW or WM_ENABLE that WinSetWindowPos and
      // WinEnableWindow send. Watchers hear of a real change once the lock is free.
      styleChanged = w->style != ul;
      w->style = ul;
    } else if (WordsRange(w, index, sizeof ul)) {
      std::memcpy(w->words.data() + index, &ul, sizeof ul);
    } else {
      PlatSetPMError(PMERR_PARAMETER_OUT_OF_RANGE);
      return FALSE;
    }
  }
  if (styleChanged) Notify(PMChange::Visibility, hwnd);
  return TRUE;
}

ULONG WinQueryWindowULong(HWND hwnd, LONG index) {
  std::lock_guard<std::mutex> g(M().mutex);
  Window* w = Find(hwnd);
  if (w == nullptr) {
    PlatSetPMError(PMERR_INVALID_HWND);
    return 0;
  }
  if (index == QWL_STYLE) return w->style;
  if (index == QWL_HMQ) return w->queue != nullptr ? static_cast<ULONG>(w->queue->hmq) : 0;
  ULONG ul = 0;
  if (!WordsRange(w, index, sizeof ul)) {
    PlatSetPMError(PMERR_PARAMETER_OUT_OF_RANGE);
    return 0;
  }
  std::memcpy(&ul, w->words.data() + index, sizeof ul);
  return ul;
}

BOOL WinSetWindowUShort(HWND hwnd, LONG index, USHORT us) {
  std::lock_guard<std::mutex> g(M().mutex);
  Window* w = Find(hwnd);
  if (w == nullptr) {
    PlatSetPMError(PMERR_INVALID_HWND);
    return FALSE;
  }
  switch (index) {
    case QWS_ID:
      w->id = us;
      return TRUE;
    case QWS_XRESTORE:
      // Read as a signed value, so a restore position left of or below the parent survives: 65532
      // becomes -4. The restore fields matter while the window is minimized or maximized; leaving
      // the normal state overwrites them.
      w->xRestore = static_cast<SHORT>(us);
      return TRUE;
    case QWS_YRESTORE:
      w->yRestore = static_cast<SHORT>(us);
      return TRUE;
    case QWS_CXRESTORE:
      w->cxRestore = static_cast<SHORT>(us);
      return TRUE;
    case QWS_CYRESTORE:
      w->cyRestore = static_cast<SHORT>(us);
      return TRUE;
    default:
      break;
  }
  if (!WordsRange(w, index, sizeof us)) {
    PlatSetPMError(PMERR_PARAMETER_OUT_OF_RANGE);
    return FALSE;
  }
  std::memcpy(w->words.data() + index, &us, sizeof us);
  return TRUE;
}

USHORT WinQueryWindowUShort(HWND hwnd, LONG index) {
  std::lock_guard<std::mutex> g(M().mutex);
  Window* w = Find(hwnd);
  if (w == nullptr) {
    PlatSetPMError(PMERR_INVALID_HWND);
    return 0;
  }
  switch (index) {
    case QWS_ID:
      return static_cast<USHORT>(w->id);
    case QWS_XRESTORE:
      // In the normal state the current rectangle is also the one to restore, so the live values
      // are returned. Only a minimized or maximized window has separate saved ones.
      return static_cast<USHORT>(w->minimized || w->maximized ? w->xRestore : w->x);
    case QWS_YRESTORE:
      return static_cast<USHORT>(w->minimized || w->maximized ? w->yRestore : w->y);
    case QWS_CXRESTORE:
      return static_cast<USHORT>(w->minimized || w->maximized ? w->cxRestore : w->cx);
    case QWS_CYRESTORE:
      return static_cast<USHORT>(w->minimized || w->maximized ? w->cyRestore : w->cy);
    default:
      break;
  }
  USHORT us = 0;
  if (!WordsRange(w, index, sizeof us)) {
    PlatSetPMError(PMERR_PARAMETER_OUT_OF_RANGE);
    return 0;
  }
  std::memcpy(&us, w->words.data() + index, sizeof us);
  return us;
}

HWND WinWindowFromID(HWND hwndParent, ULONG id) {
  std::lock_guard<std::mutex> g(M().mutex);
  if (IsPseudo(hwndParent)) {
    // The desktop has no child list, so all windows are searched in order of creation, and the
    // oldest match wins.
    for (HWND h : M().order) {
      Window* w = Find(h);
      if (w != nullptr && w->parent == hwndParent && w->id == id && !w->dying) return h;
    }
    return 0;
  }
  Window* p = Find(hwndParent);
  if (p == nullptr) {
    PlatSetPMError(PMERR_INVALID_HWND);
    return 0;
  }
  Window* c = ChildById(p, id);
  return c != nullptr ? c->hwnd : 0;
}

HWND WinQueryWindow(HWND hwnd, LONG cmd) {
  std::lock_guard<std::mutex> g(M().mutex);
  Window* w = Find(hwnd);
  if (w == nullptr) {
    if (!IsPseudo(hwnd)) PlatSetPMError(PMERR_INVALID_HWND);
    return 0;
  }
  // For windows with a real parent this is the z order, top first. For those directly under a
  // pseudo window it is the order of creation, so next and previous follow that order there.
  auto siblings = [&]() -> std::vector<HWND> {
    Window* p = Find(w->parent);
    if (p != nullptr) return p->children;
    std::vector<HWND> v;
    for (HWND h : M().order) {
      Window* o = Find(h);
      if (o != nullptr && o->parent == w->parent) v.push_back(h);
    }
    return v;
  };
  switch (cmd) {
    case QW_PARENT:
      return w->parent;
    case QW_OWNER:
    case QW_FRAMEOWNER:
      return w->owner;
    case QW_TOP:
      return w->children.empty() ? 0 : w->children.front();
    case QW_BOTTOM:
      return w->children.empty() ? 0 : w->children.back();
    case QW_NEXT:
    case QW_PREV: {
      std::vector<HWND> v = siblings();
      auto it = std::find(v.begin(), v.end(), hwnd);
      if (it == v.end()) return 0;
      if (cmd == QW_NEXT) return (it + 1) == v.end() ? 0 : *(it + 1);
      return it == v.begin() ? 0 : *(it - 1);
    }
    default:
      PlatSetPMError(PMERR_PARAMETER_OUT_OF_RANGE);
      return 0;
  }
}

BOOL WinSetParent(HWND hwnd, HWND hwndNewParent, BOOL) {
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* w = Find(hwnd);
    Window* np = IsPseudo(hwndNewParent) ? nullptr : Find(hwndNewParent);
    if (w == nullptr || (!IsPseudo(hwndNewParent) && np == nullptr)) {
      PlatSetPMError(PMERR_INVALID_HWND);
      return FALSE;
    }
    // A window never becomes a descendant of itself: every walk up the
    // parent chain must end at the desktop.
    for (Window* a = np; a != nullptr; a = Find(a->parent)) {
      if (a == w) {
        PlatSetPMError(PMERR_INVALID_PARAMETER);
        return FALSE;
      }
    }
    // The child list and the parent field change under one lock, so no other thread sees the
    // window in two lists. Under its new parent the window goes on top.
    if (Window* p = Find(w->parent)) {
      auto& v = p->children;
      v.erase(std::remove(v.begin(), v.end(), hwnd), v.end());
    }
    w->parent = hwndNewParent;
    if (np != nullptr) np->children.insert(np->children.begin(), hwnd);
  }
  Notify(PMChange::Position, hwnd);
  return TRUE;
}

BOOL WinSetOwner(HWND hwnd, HWND hwndNewOwner) {
  std::lock_guard<std::mutex> g(M().mutex);
  Window* w = Find(hwnd);
  if (w == nullptr) {
    PlatSetPMError(PMERR_INVALID_HWND);
    return FALSE;
  }
  // Keys travel up the owner chain, so the chain must not loop.
  for (Window* o = Find(hwndNewOwner); o != nullptr; o = Find(o->owner)) {
    if (o == w) {
      PlatSetPMError(PMERR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  w->owner = hwndNewOwner;
  return TRUE;
}

// Follows the parent chain only, not the owners, and accepts indirect children. A window is not
// its own child.
BOOL WinIsChild(HWND hwnd, HWND hwndParent) {
  std::lock_guard<std::mutex> g(M().mutex);
  Window* w = Find(hwnd);
  while (w != nullptr) {
    if (w->parent == hwndParent) return TRUE;
    w = Find(w->parent);
  }
  return FALSE;
}

HWND WinQueryDesktopWindow(HAB, ULONG) { return HWND_DESKTOP; }
HWND WinQueryObjectWindow(HWND) { return HWND_OBJECT; }

// The central path for position, size, z order, visibility and minimize state. The model is
// changed under the lock and the differences are noted in flags. Messages, notifications and
// changes of activation follow after unlocking, so handlers find the new state in place and can
// call back in.
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
  SWP both[2];
  bool moved = false, sized = false, shown = false, hidden = false, activate = false;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* w = Find(hwnd);
    if (w == nullptr) {
      if (!IsPseudo(hwnd)) PlatSetPMError(PMERR_INVALID_HWND);
      return IsPseudo(hwnd) ? TRUE : FALSE;
    }
    SWP old;
    old.x = w->x;
    old.y = w->y;
    old.cx = w->cx;
    old.cy = w->cy;
    old.hwnd = hwnd;
    // Saves only from the normal state. A frame of 300 by 200 that is minimized and then maximized
    // keeps 300 by 200 as its restore size, rather than the 40 by 40 of the icon.
    auto saveRestore = [&] {
      if (!w->minimized && !w->maximized) {
        w->xRestore = w->x;
        w->yRestore = w->y;
        w->cxRestore = w->cx;
        w->cyRestore = w->cy;
      }
    };
    // Minimize, maximize and restore exclude each other in this order, and with one of them the
    // given x, y, cx and cy are ignored. A minimized window stays at its position and only its
    // size changes.
    if (fl & SWP_MINIMIZE) {
      saveRestore();
      w->minimized = true;
      w->maximized = false;
      w->style = (w->style | WS_MINIMIZED) & ~WS_MAXIMIZED;
      w->cx = kIconSize;
      w->cy = kIconSize;
    } else if (fl & SWP_MAXIMIZE) {
      saveRestore();
      w->maximized = true;
      w->minimized = false;
      w->style = (w->style | WS_MAXIMIZED) & ~WS_MINIMIZED;
      LONG b = BorderOf(w);
      // A maximized frame fills its parent with its border just outside.
      LONG pcx = M().cxDesktop, pcy = M().cyDesktop;
      if (Window* p = Find(w->parent)) {
        pcx = p->cx;
        pcy = p->cy;
      }
      // With border 4 and a parent of 1024 by 768 the frame goes to -4, -4 and becomes 1032 by
      // 776.
      w->x = -b;
      w->y = -b;
      w->cx = pcx + 2 * b;
      w->cy = pcy + 2 * b;
    } else if (fl & SWP_RESTORE) {
      if (w->minimized || w->maximized) {
        w->x = w->xRestore;
        w->y = w->yRestore;
        w->cx = w->cxRestore;
        w->cy = w->cyRestore;
      }
      w->minimized = false;
      w->maximized = false;
      w->style &= ~(WS_MINIMIZED | WS_MAXIMIZED);
    } else {
      if (fl & SWP_MOVE) {
        w->x = x;
        w->y = y;
      }
      if (fl & SWP_SIZE) {
        w->cx = std::max<LONG>(0, cx);
        w->cy = std::max<LONG>(0, cy);
      }
    }
    if ((fl & SWP_ZORDER) != 0) {
      if (Window* p = Find(w->parent)) {
        auto& v = p->children;
        // Taken out first, then put in directly after the given sibling, which means just below
        // it. A handle that is not a sibling puts the window on top. Windows directly under the
        // desktop have no list to reorder.
        v.erase(std::remove(v.begin(), v.end(), hwnd), v.end());
        if (hwndInsertBehind == HWND_BOTTOM) {
          v.push_back(hwnd);
        } else {
          auto it = std::find(v.begin(), v.end(), hwndInsertBehind);
          v.insert(it == v.end() ? v.begin() : it + 1, hwnd);
        }
      }
    }
    // The flags are set only on a real change, so showing a visible window again sends no WM_SHOW.
    if ((fl & SWP_SHOW) && !(w->style & WS_VISIBLE)) {
      w->style |= WS_VISIBLE;
      shown = true;
    }
    if ((fl & SWP_HIDE) && (w->style & WS_VISIBLE)) {
      w->style &= ~WS_VISIBLE;
      hidden = true;
    }
    activate = (fl & SWP_ACTIVATE) != 0;
    moved = old.x != w->x || old.y != w->y;
    sized = old.cx != w->cx || old.cy != w->cy;
    if (moved || sized || shown) w->invalid = true;
    // New values first, old values second, the layout WinDefWindowProc expects. The array is
    // local, so a receiver must not keep the pointer after the message returns.
    both[0] = old;
    both[0].x = w->x;
    both[0].y = w->y;
    both[0].cx = w->cx;
    both[0].cy = w->cy;
    both[0].fl = fl;
    both[1] = old;
    NotifyChangedLocked();
  }
  // Minimize, maximize and restore are reported even when the rectangle came out the same.
  // WM_WINDOWPOSCHANGED goes before WM_SHOW, so a frame has been laid out before it hears that it
  // is shown.
  if (moved || sized || (fl & (SWP_MINIMIZE | SWP_MAXIMIZE | SWP_RESTORE)))
    WinSendMsg(hwnd, WM_WINDOWPOSCHANGED, both, MPFROMLONG(0));
  if (shown || hidden) WinSendMsg(hwnd, WM_SHOW, MPFROMLONG(shown ? TRUE : FALSE), nullptr);
  if (moved || sized || (fl & (SWP_MINIMIZE | SWP_MAXIMIZE | SWP_RESTORE | SWP_ZORDER)))
    Notify(PMChange::Position, hwnd);
  if (shown || hidden) Notify(PMChange::Visibility, hwnd, shown ? 1 : 0);
  // Handing the keyboard on comes after the hide is complete, because the search for a successor
  // skips hidden windows and must not pick this one.
  if (hidden) PassKeyboardFrom(hwnd);
  if (activate) WinSetActiveWindow(HWND_DESKTOP, hwnd);
  return TRUE;
}

BOOL WinQueryWindowPos(HWND hwnd, SWP* pswp) {
  if (pswp == nullptr) {
    PlatSetPMError(PMERR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(M().mutex);
  *pswp = SWP();
  if (IsPseudo(hwnd)) {
    pswp->cx = M().cxDesktop;
    pswp->cy = M().cyDesktop;
    pswp->hwnd = hwnd;
    return TRUE;
  }
  Window* w = Find(hwnd);
  if (w == nullptr) {
    PlatSetPMError(PMERR_INVALID_HWND);
    return FALSE;
  }
  pswp->x = w->x;
  pswp->y = w->y;
  pswp->cx = w->cx;
  pswp->cy = w->cy;
  pswp->hwnd = hwnd;
  // The flags describe the present state in the terms WinSetWindowPos uses for changes: minimized
  // or maximized, shown or hidden, active or not. Visibility here is the window's own, whatever
  // its ancestors are.
  if (w->minimized) pswp->fl |= SWP_MINIMIZE;
  if (w->maximized) pswp->fl |= SWP_MAXIMIZE;
  pswp->fl |= (w->style & WS_VISIBLE) ? SWP_SHOW : SWP_HIDE;
  if (M().active == hwnd) pswp->fl |= SWP_ACTIVATE;
  return TRUE;
}

BOOL WinQueryWindowRect(HWND hwnd, RECTL* prcl) {
  if (prcl == nullptr) {
    PlatSetPMError(PMERR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(M().mutex);
  if (IsPseudo(hwnd)) {
    *prcl = RECTL{0, 0, M().cxDesktop, M().cyDesktop};
    return TRUE;
  }
  Window* w = Find(hwnd);
  if (w == nullptr) {
    PlatSetPMError(PMERR_INVALID_HWND);
    return FALSE;
  }
  *prcl = RECTL{0, 0, w->cx, w->cy};
  return TRUE;
}

// Converts between frame and client rectangle by the decorations alone; the frame's current size
// plays no part. With border 4, a title row and a menu, top is 44: the frame rectangle 0, 0, 200,
// 100 gives the client 4, 4, 196, 56, and the reverse restores it.
BOOL WinCalcFrameRect(HWND hwndFrame, RECTL* prcl, BOOL fClient) {
  std::lock_guard<std::mutex> g(M().mutex);
  Window* w = Find(hwndFrame);
  if (w == nullptr || prcl == nullptr) {
    PlatSetPMError(PMERR_INVALID_HWND);
    return FALSE;
  }
  LONG b = BorderOf(w);
  LONG top = b;
  if (HasTitleRowLocked(w)) top += kTitleBar;
  if (ChildById(w, FID_MENU) != nullptr) top += kMenuBar;
  if (fClient) {
    prcl->xLeft += b;
    prcl->yBottom += b;
    prcl->xRight -= b;
    prcl->yTop -= top;
  } else {
    prcl->xLeft -= b;
    prcl->yBottom -= b;
    prcl->xRight += b;
    prcl->yTop += top;
  }
  return TRUE;
}

BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, POINTL* pptl, LONG cwpt) {
  std::lock_guard<std::mutex> g(M().mutex);
  if (pptl == nullptr || cwpt < 0) {
    PlatSetPMError(PMERR_INVALID_PARAMETER);
    return FALSE;
  }
  // Each point is shifted by the difference of the two origins. From a window at 30, 40 inside a
  // frame at 100, 100 to the desktop, that adds 130 and 140. Both origins are read under one lock,
  // so they belong to the same moment.
  LONG fx, fy, tx, ty;
  AbsoluteOrigin(hwndFrom, &fx, &fy);
  AbsoluteOrigin(hwndTo, &tx, &ty);
  for (LONG i = 0; i < cwpt; ++i) {
    pptl[i].x += fx - tx;
    pptl[i].y += fy - ty;
  }
  return TRUE;
}

LONG WinQuerySysValue(HWND, LONG iSysValue) {
  switch (iSysValue) {
    case SV_CXSCREEN:
      return M().cxDesktop;
    case SV_CYSCREEN:
      return M().cyDesktop;
    case SV_CYTITLEBAR:
      return kTitleBar;
    case SV_CYMENU:
      return kMenuBar;
    case SV_CXSIZEBORDER:
    case SV_CYSIZEBORDER:
      return kSizeBorder;
    // Values that are not modelled give 0 without setting an error.
    default:
      return 0;
  }
}

// Goes through WinSetWindowPos, so hiding also sends WM_SHOW and passes the keyboard on.
BOOL WinShowWindow(HWND hwnd, BOOL fShow) {
  return WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, fShow ? SWP_SHOW : SWP_HIDE);
}

BOOL WinIsWindowVisible(HWND hwnd) {
  std::lock_guard<std::mutex> g(M().mutex);
  if (IsPseudo(hwnd)) return TRUE;
  Window* w = Find(hwnd);
  if (w == nullptr) return FALSE;
  // Visible only when every ancestor is.
  while (w != nullptr) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    w = Find(w->parent);
  }
  return TRUE;
}

// Being covered by other windows is not considered, so the answer is the same as for visibility.
BOOL WinIsWindowShowing(HWND hwnd) { return WinIsWindowVisible(hwnd); }

BOOL WinEnableWindow(HWND hwnd, BOOL fEnable) {
  bool changed = false;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* w = Find(hwnd);
    if (w == nullptr) {
      PlatSetPMError(PMERR_INVALID_HWND);
      return FALSE;
    }
    bool was = !(w->style & WS_DISABLED);
    if (fEnable)
      w->style &= ~WS_DISABLED;
    else
      w->style |= WS_DISABLED;
    // Compares the enabled state before and after. Disabling a window that is already disabled
    // gives false, and then neither WM_ENABLE nor the notification goes out.
    changed = was != (fEnable != 0);
    NotifyChangedLocked();
  }
  if (changed) {
    // A modal box on a worker disables an owner of the window thread: that
    // thread hears of it through its queue, so the worker never blocks on it.
    DeliverSoon(hwnd, WM_ENABLE, MPFROMLONG(fEnable ? TRUE : FALSE), nullptr);
    Notify(PMChange::Enabled, hwnd, fEnable ? 1 : 0);
  }
  return TRUE;
}

// Looks at the window's own style only; a disabled parent does not make its children count as
// disabled.
BOOL WinIsWindowEnabled(HWND hwnd) {
  std::lock_guard<std::mutex> g(M().mutex);
  Window* w = Find(hwnd);
  return w != nullptr && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL WinEnableWindowUpdate(HWND hwnd, BOOL fEnable) {
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* w = Find(hwnd);
    if (w == nullptr) {
      PlatSetPMError(PMERR_INVALID_HWND);
      return FALSE;
    }
    w->updateEnabled = fEnable != 0;
    // Turning updates back on marks the window as needing paint, since changes may have gone
    // undrawn while they were off.
    if (fEnable) w->invalid = true;
    WakeQueue(w->queue);
  }
  if (fEnable) Notify(PMChange::Paint, hwnd);
  return TRUE;
}

// The rectangle is not used: the whole window becomes invalid. For a pseudo window every window is
// marked and its queue woken, without individual paint notifications.
BOOL WinInvalidateRect(HWND hwnd, const RECTL*, BOOL fIncludeChildren) {
  std::vector<HWND> painted;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    if (IsPseudo(hwnd)) {
      for (auto& kv : M().windows) {
        kv.second->invalid = true;
        WakeQueue(kv.second->queue);
      }
      return TRUE;
    }
    Window* w = Find(hwnd);
    if (w == nullptr) {
      PlatSetPMError(PMERR_INVALID_HWND);
      return FALSE;
    }
    // Walks the subtree with a list of its own instead of recursion; the pointers stay good
    // because the lock is held throughout. A window with updates switched off is marked invalid
    // too, but watchers are not told to paint it.
    std::vector<Window*> todo{w};
    while (!todo.empty()) {
      Window* x = todo.back();
      todo.pop_back();
      x->invalid = true;
      WakeQueue(x->queue);
      if (x->updateEnabled) painted.push_back(x->hwnd);
      if (fIncludeChildren)
        for (HWND c : x->children)
          if (Window* cw = Find(c)) todo.push_back(cw);
    }
  }
  for (HWND h : painted) Notify(PMChange::Paint, h);
  return TRUE;
}

BOOL WinUpdateWindow(HWND hwnd) {
  bool invalid = false;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* w = Find(hwnd);
    if (w == nullptr) {
      PlatSetPMError(PMERR_INVALID_HWND);
      return FALSE;
    }
    invalid = w->invalid;
    // Cleared before WM_PAINT is sent, so an invalidation made while painting remains pending
    // instead of being wiped out afterwards.
    w->invalid = false;
  }
  if (invalid) WinSendMsg(hwnd, WM_PAINT, nullptr, nullptr);
  return TRUE;
}

HPS WinBeginPaint(HWND hwnd, HPS, RECTL* prclPaint) {
  std::lock_guard<std::mutex> g(M().mutex);
  Window* w = Find(hwnd);
  if (w == nullptr) {
    PlatSetPMError(PMERR_INVALID_HWND);
    return 0;
  }
  w->invalid = false;
  // The paint area is the whole window, as no smaller invalid area is kept. The handle returned is
  // the window's own number, so there is nothing for WinEndPaint to release.
  if (prclPaint != nullptr) *prclPaint = RECTL{0, 0, w->cx, w->cy};
  return static_cast<HPS>(hwnd);
}

BOOL WinEndPaint(HPS) { return TRUE; }
BOOL WinFillRect(HPS, const RECTL*, LONG) { return TRUE; }

// Changes the focus in the model first, then tells the window losing it, activates the outermost
// frame and tells the window gaining it. A pseudo window or 0 means that no window has the focus.
BOOL WinSetFocus(HWND, HWND hwndFocus) {
  HWND old = 0;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    if (hwndFocus != 0 && !IsPseudo(hwndFocus)) {
      Window* w = Find(hwndFocus);
      if (w == nullptr) {
        PlatSetPMError(PMERR_INVALID_HWND);
        return FALSE;
      }
    }
    if (IsPseudo(hwndFocus)) hwndFocus = 0;
    old = M().focus;
    if (hwndFocus != 0) {
      // Remembered before the test for an unchanged focus, so the frame's saved focus is refreshed
      // either way. GiveKeyboardTo uses it when the frame gets the keyboard back.
      if (Window* top = Find(TopFrameOf(hwndFocus))) top->focusSave = hwndFocus;
    }
    if (old == hwndFocus) return TRUE;
    M().focus = hwndFocus;
    NotifyChangedLocked();
  }
  if (old != 0) DeliverSoon(old, WM_SETFOCUS, MPFROMHWND(hwndFocus), MPFROMLONG(FALSE));
  if (hwndFocus != 0) {
    HWND top = 0;
    {
      std::lock_guard<std::mutex> g(M().mutex);
      // Looked up again under a new lock because the window that lost the focus may have changed
      // the window tree while handling its message.
      top = TopFrameOf(hwndFocus);
    }
    if (top != 0) WinSetActiveWindow(HWND_DESKTOP, top);
    DeliverSoon(hwndFocus, WM_SETFOCUS, MPFROMHWND(old), MPFROMLONG(TRUE));
  }
  Notify(PMChange::Focus, hwndFocus);
  return TRUE;
}

HWND WinQueryFocus(HWND) {
  std::lock_guard<std::mutex> g(M().mutex);
  return M().focus;
}

BOOL WinSetActiveWindow(HWND, HWND hwnd) {
  HWND old = 0;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* w = Find(hwnd);
    if (w == nullptr) {
      PlatSetPMError(PMERR_INVALID_HWND);
      return FALSE;
    }
    HWND top = TopFrameOf(hwnd);
    // Activation belongs to the outermost frame, so activating a control activates the frame
    // around it. A window outside any frame becomes active itself.
    if (top != 0) hwnd = top;
    old = M().active;
    // Ends the exchange when the window is active already, so WinSetFocus can call this each time
    // without repeating WM_ACTIVATE.
    if (old == hwnd) return TRUE;
    M().active = hwnd;
    NotifyChangedLocked();
  }
  if (old != 0) DeliverSoon(old, WM_ACTIVATE, MPFROMLONG(FALSE), MPFROMHWND(old));
  DeliverSoon(hwnd, WM_ACTIVATE, MPFROMLONG(TRUE), MPFROMHWND(hwnd));
  Notify(PMChange::Active, hwnd);
  return TRUE;
}

HWND WinQueryActiveWindow(HWND) {
  std::lock_guard<std::mutex> g(M().mutex);
  return M().active;
}

// Sends a message rather than storing the text, so the window's procedure can react; a frame
// copies the text to its title bar that way. The existence check has its own lock, released before
// the message goes out. Null is treated as empty text.
BOOL WinSetWindowText(HWND hwnd, PCSZ pszText) {
  {
    std::lock_guard<std::mutex> g(M().mutex);
    if (Find(hwnd) == nullptr) {
      PlatSetPMError(PMERR_INVALID_HWND);
      return FALSE;
    }
  }
  WNDPARAMS wp;
  wp.fsStatus = WPM_TEXT;
  wp.pszText = const_cast<PSZ>(pszText != nullptr ? pszText : "");
  wp.cchText = static_cast<ULONG>(std::strlen(wp.pszText));
  return WinSendMsg(hwnd, WM_SETWINDOWPARAMS, &wp, nullptr) != nullptr ? TRUE : FALSE;
}

LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PSZ pchBuffer) {
  std::lock_guard<std::mutex> g(M().mutex);
  Window* w = Find(hwnd);
  if (w == nullptr) {
    PlatSetPMError(PMERR_INVALID_HWND);
    if (pchBuffer != nullptr && cchBufferMax > 0) *pchBuffer = 0;
    return 0;
  }
  if (pchBuffer == nullptr || cchBufferMax <= 0) return 0;
  // One place is kept for the closing zero: \"Hello\" into a buffer of 4 gives \"Hel\" and the
  // result 3. The text comes straight from the model, without asking the window's procedure.
  size_t n = std::min<size_t>(w->text.size(), static_cast<size_t>(cchBufferMax - 1));
  std::memcpy(pchBuffer, w->text.data(), n);
  pchBuffer[n] = 0;
  return static_cast<LONG>(n);
}

LONG WinQueryWindowTextLength(HWND hwnd) {
  std::lock_guard<std::mutex> g(M().mutex);
  Window* w = Find(hwnd);
  if (w == nullptr) {
    PlatSetPMError(PMERR_INVALID_HWND);
    return 0;
  }
  return static_cast<LONG>(w->text.size());
}

// The lowest step of setting text: it sends no message, so procedures can call it while handling
// WM_SETWINDOWPARAMS without starting over. Text equal to the present one succeeds without a
// notification.
BOOL PlatStoreWindowText(HWND hwnd, const std::string& text) {
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* w = Find(hwnd);
    if (w == nullptr) {
      PlatSetPMError(PMERR_INVALID_HWND);
      return FALSE;
    }
    if (w->text == text) return TRUE;
    w->text = text;
    NotifyChangedLocked();
  }
  Notify(PMChange::Text, hwnd);
  return TRUE;
}

// Returns a copy, so the caller can use it after the lock is gone. It takes the model mutex itself
// and must not be called with it held.
std::string pmi::TextOf(HWND hwnd) {
  std::lock_guard<std::mutex> g(M().mutex);
  Window* w = Find(hwnd);
  return w != nullptr ? w->text : std::string();
}

BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID pbParam) {
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* w = Find(hwnd);
    if (w == nullptr || (cbParam > 0 && pbParam == nullptr)) {
      PlatSetPMError(w == nullptr ? PMERR_INVALID_HWND : PMERR_INVALID_PARAMETER);
      return FALSE;
    }
    const auto* b = static_cast<const uint8_t*>(pbParam);
    // The bytes are copied and replace an earlier value of the same id. A size of 0 stores an
    // empty value, which still counts as set when parents are searched.
    w->presParams[id] = std::vector<uint8_t>(b, b + cbParam);
  }
  WinSendMsg(hwnd, WM_PRESPARAMCHANGED, MPFROMLONG(id), nullptr);
  Notify(PMChange::Paint, hwnd);
  return TRUE;
}

ULONG WinQueryPresParam(HWND hwnd, ULONG id1, ULONG id2, ULONG* pulId, ULONG cbBuf, PVOID pbBuf, ULONG fs) {
  std::lock_guard<std::mutex> g(M().mutex);
  Window* w = Find(hwnd);
  if (w == nullptr) {
    PlatSetPMError(PMERR_INVALID_HWND);
    return 0;
  }
  // The nearest window wins over the order of ids: both ids are tried on the window itself, id1
  // first, before its parent is looked at. If the window has only id2 and the parent has id1, the
  // result is id2.
  while (w != nullptr) {
    for (ULONG id : {id1, id2}) {
      if (id == 0) continue;
      auto it = w->presParams.find(id);
      if (it == w->presParams.end()) continue;
      if (pulId != nullptr) *pulId = id;
      // A value longer than the buffer is cut, and the result is the number of bytes that fit.
      ULONG n = std::min<ULONG>(cbBuf, static_cast<ULONG>(it->second.size()));
      if (pbBuf != nullptr && n > 0) std::memcpy(pbBuf, it->second.data(), n);
      return n;
    }
    if (fs & QPF_NOINHERIT) break;
    w = Find(w->parent);
  }
  return 0;
}

BOOL WinRemovePresParam(HWND hwnd, ULONG id) {
  std::lock_guard<std::mutex> g(M().mutex);
  Window* w = Find(hwnd);
  if (w == nullptr) {
    PlatSetPMError(PMERR_INVALID_HWND);
    return FALSE;
  }
  // FALSE without an error means that the parameter was not set on this window. A value inherited
  // from a parent is not touched.
  return w->presParams.erase(id) != 0 ? TRUE : FALSE;
}

HPOINTER WinQuerySysPointer(HWND, LONG iptr, BOOL) {
  // Numbers 1 to 22 are valid and become handles 0x30001 to 0x30016. PointerSysId checks the same
  // range, so the two limits must change together.
  if (iptr < 1 || iptr > 22) {
    PlatSetPMError(PMERR_PARAMETER_OUT_OF_RANGE);
    return 0;
  }
  return kPointerBase + static_cast<HPOINTER>(iptr);
}

BOOL WinSetPointer(HWND, HPOINTER hptr) {
  {
    std::lock_guard<std::mutex> g(M().mutex);
    // WM_MOUSEMOVE handling sets the pointer on every move; this keeps watchers from being told
    // when it stays the same.
    if (M().pointer == hptr) return TRUE;
    M().pointer = hptr;
    NotifyChangedLocked();
  }
  Notify(PMChange::Pointer, 0, static_cast<ULONG>(hptr));
  return TRUE;
}

HPOINTER WinQueryPointer(HWND) {
  std::lock_guard<std::mutex> g(M().mutex);
  // Before a pointer has been set, the arrow is reported.
  if (M().pointer == 0) return kPointerBase + SPTR_ARROW;
  return M().pointer;
}

// The inverse of WinQuerySysPointer; 0 stands for a handle that is not a system pointer.
LONG pmi::PointerSysId(HPOINTER hptr) {
  if (hptr > kPointerBase && hptr <= kPointerBase + 22) return static_cast<LONG>(hptr - kPointerBase);
  return 0;
}

BOOL WinSetPointerPos(HWND, LONG x, LONG y) {
  std::lock_guard<std::mutex> g(M().mutex);
  M().pointerPos = POINTL{x, y};
  return TRUE;
}

BOOL WinQueryPointerPos(HWND, POINTL* pptl) {
  if (pptl == nullptr) return FALSE;
  std::lock_guard<std::mutex> g(M().mutex);
  *pptl = M().pointerPos;
  return TRUE;
}

BOOL WinAlarm(HWND, ULONG rgfType) {
  {
    std::lock_guard<std::mutex> g(M().mutex);
    M().beeps.push_back(rgfType);
    NotifyChangedLocked();
  }
  Notify(PMChange::Alarm, 0, rgfType);
  return TRUE;
}

// The data is shared, so a caller who obtained it through PlatQueryControlData keeps it alive even
// if it is replaced here or the window goes away.
BOOL PlatSetControlData(HWND hwnd, std::shared_ptr<PlatControlData> data) {
  std::lock_guard<std::mutex> g(M().mutex);
  Window* w = Find(hwnd);
  if (w == nullptr) {
    PlatSetPMError(PMERR_INVALID_HWND);
    return FALSE;
  }
  w->control = std::move(data);
  return TRUE;
}

std::shared_ptr<PlatControlData> PlatQueryControlData(HWND hwnd) {
  std::lock_guard<std::mutex> g(M().mutex);
  Window* w = Find(hwnd);
  return w != nullptr ? w->control : nullptr;
}

// Watchers are told on every call, also when the value is the same as before. The name goes along
// so they can tell which part of the control changed.
BOOL PlatSetControlState(HWND hwnd, const std::string& name, const std::string& value) {
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* w = Find(hwnd);
    if (w == nullptr) {
      PlatSetPMError(PMERR_INVALID_HWND);
      return FALSE;
    }
    w->state[name] = value;
    NotifyChangedLocked();
  }
  Notify(PMChange::ControlState, hwnd, 0, name);
  return TRUE;
}

// An unknown window and a name not set yet both give an empty string, and no error is recorded.
std::string PlatQueryControlState(HWND hwnd, const std::string& name) {
  std::lock_guard<std::mutex> g(M().mutex);
  Window* w = Find(hwnd);
  if (w == nullptr) return std::string();
  auto it = w->state.find(name);
  return it != w->state.end() ? it->second : std::string();
}

// For changes to control data held outside the state strings, which the model cannot notice
// itself. The handle is passed on without a check.
void PlatNotifyControlChanged(HWND hwnd, const std::string& part) {
  {
    std::lock_guard<std::mutex> g(M().mutex);
    NotifyChangedLocked();
  }
  Notify(PMChange::ControlState, hwnd, 0, part);
}

BOOL PlatQueryWindowInfo(HWND hwnd, PlatWindowInfo* pInfo) {
  if (pInfo == nullptr) return FALSE;
  std::lock_guard<std::mutex> g(M().mutex);
  Window* w = Find(hwnd);
  if (w == nullptr) return FALSE;
  PlatWindowInfo& i = *pInfo;
  i.hwnd = hwnd;
  // The numeric value is carried over, so both enumerations must list their kinds in the same
  // order.
  i.kind = static_cast<PlatWindowKind>(static_cast<int>(w->kind));
  i.frameFlags = w->frameFlags;
  i.dlgId = w->dlgId;
  i.popupUp = w->popupUp;
  i.parent = w->parent;
  i.owner = w->owner;
  i.className = w->className;
  i.text = w->text;
  i.id = w->id;
  i.style = w->style;
  i.visible = (w->style & WS_VISIBLE) != 0;
  i.enabled = (w->style & WS_DISABLED) == 0;
  i.minimized = w->minimized;
  i.maximized = w->maximized;
  i.modal = w->inModal;
  i.x = w->x;
  i.y = w->y;
  i.cx = w->cx;
  i.cy = w->cy;
  i.thread = w->queue != nullptr ? w->queue->tid : 0;
  return TRUE;
}

// A copy in order of creation, nested windows included. Windows may disappear after the lock is
// released, so callers have to expect handles that no longer resolve.
std::vector<HWND> PlatEnumWindows() {
  std::lock_guard<std::mutex> g(M().mutex);
  return M().order;
}

// Z order, top first, for a real window; order of creation for a pseudo window. The copy lets
// callers change the tree while they go through it.
std::vector<HWND> PlatEnumChildren(HWND hwnd) {
  std::lock_guard<std::mutex> g(M().mutex);
  if (IsPseudo(hwnd)) {
    std::vector<HWND> v;
    for (HWND h : M().order) {
      Window* w = Find(h);
      if (w != nullptr && w->parent == hwnd) v.push_back(h);
    }
    return v;
  }
  Window* w = Find(hwnd);
  return w != nullptr ? w->children : std::vector<HWND>();
}

std::vector<PlatMenuItemInfo> PlatQueryMenuItems(HWND hwndMenu) {
  std::lock_guard<std::mutex> g(M().mutex);
  std::vector<PlatMenuItemInfo> v;
  Window* w = Find(hwndMenu);
  if (w == nullptr) return v;
  for (const MenuItem& it : w->items) v.push_back(PlatMenuItemInfo{it.id, it.style, it.attribute, it.text, it.sub});
  return v;
}

BOOL PlatQueryMessageBox(HWND hwndBox, PlatMessageBoxInfo* pInfo) {
  if (pInfo == nullptr) return FALSE;
  std::lock_guard<std::mutex> g(M().mutex);
  Window* w = Find(hwndBox);
  if (w == nullptr || w->kind != Kind::MessageBox) return FALSE;
  // The caption is the window's own text, while the message itself is kept in the control state
  // under \"text\".
  pInfo->caption = w->text;
  auto text = w->state.find("text");
  pInfo->text = text != w->state.end() ? text->second : std::string();
  pInfo->style = w->mbStyle;
  return TRUE;
}

BOOL PlatRunOnWindowThread(HWND hwnd, std::function<void()> work) {
  // An empty function is refused here, since calling it on the other thread would throw.
  if (!work) return FALSE;
  return RunOnOwner(hwnd, std::move(work)) ? TRUE : FALSE;
}

void PlatSetDesktopSize(LONG cx, LONG cy) {
  std::lock_guard<std::mutex> g(M().mutex);
  // The size is fixed once a driver is set, and sizes of zero or less are ignored. Windows that
  // exist already are not moved or resized to match.
  if (M().driver || cx <= 0 || cy <= 0) return;
  M().cxDesktop = cx;
  M().cyDesktop = cy;
}
