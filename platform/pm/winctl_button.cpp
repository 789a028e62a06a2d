// Buttons, static controls, title bars and number fields.
#include <algorithm>
#include <cstdlib>

#include "platform/pm/pmobserve.h"
#include "platform/pm/winctl_int.h"

// ---------------------------------------------------------------------------
// Buttons. The check state lives in the state map as "checked" ("0", "1",
// "2"), the highlight as "hilite".

namespace {

// A button whose state was never set reads as 0, so no setup is needed before the first query.
// Text that is not a number also gives 0 through atoi.
USHORT BtnCheck(HWND hwnd) {
  std::string v = PlatQueryControlState(hwnd, "checked");
  return v.empty() ? 0 : static_cast<USHORT>(std::atoi(v.c_str()));
}

// Stores the state as decimal text, the form BtnCheck parses back.
void BtnSetCheck(HWND hwnd, USHORT state) { PlatSetControlState(hwnd, "checked", std::to_string(state)); }

// The mask drops flags such as BS_HELP and BS_DEFAULT, so the result can be compared with a single
// BS_ kind.
ULONG BtnKind(HWND hwnd) { return PlatCtlStyle(hwnd) & BS_PRIMARYSTYLES; }

bool IsRadio(HWND hwnd) {
  char cls[16] = {};
  WinQueryClassName(hwnd, sizeof cls, cls);
  // The class is tested before the style, because the low style bits of a sibling of another class
  // mean something else and could equal a radio value by chance.
  if (std::string(cls) != "#3") return false;
  ULONG k = BtnKind(hwnd);
  return k == BS_RADIOBUTTON || k == BS_AUTORADIOBUTTON;
}

// The buttons of hwnd's group, in creation order: from the nearest sibling
// with WS_GROUP at or before it up to the next one.
std::vector<HWND> RadioGroup(HWND hwnd) {
  std::vector<HWND> siblings = PlatEnumChildren(WinQueryWindow(hwnd, QW_PARENT));
  // Ascending handle order stands for creation order here, so the walk below does not depend on
  // the order in which the children were enumerated.
  std::sort(siblings.begin(), siblings.end());
  auto self = std::find(siblings.begin(), siblings.end(), hwnd);
  // A window not found among its parent's children forms a group of its own.
  if (self == siblings.end()) return {hwnd};
  // The walk back stops at hwnd itself if it has WS_GROUP. Example: of siblings 10, 11, 12 and 13,
  // where 10 and 13 have WS_GROUP, a start at 12 goes back to 10 and forward to 13, which is left
  // out, so the range is 10, 11, 12.
  auto first = self;
  while (first != siblings.begin() && !(PlatCtlStyle(*first) & WS_GROUP)) --first;
  // Starts one past hwnd, since its own WS_GROUP would otherwise end the range at once.
  auto last = self + 1;
  while (last != siblings.end() && !(PlatCtlStyle(*last) & WS_GROUP)) ++last;
  std::vector<HWND> group;
  for (auto it = first; it != last; ++it) {
    // Other controls may bound the range with their WS_GROUP but are not members, so they do not
    // count in BM_QUERYCHECKINDEX either.
    if (IsRadio(*it)) group.push_back(*it);
  }
  return group;
}

// Push buttons post their message and return, so the owner handles it later from its queue and
// gets no BN_CLICKED. The other kinds update their check state first, where the kind asks for it,
// and then notify.
void BtnClick(HWND hwnd) {
  ULONG style = PlatCtlStyle(hwnd);
  HWND owner = PlatCtlOwner(hwnd);
  switch (style & BS_PRIMARYSTYLES) {
    case BS_PUSHBUTTON:
    case BS_USERBUTTON:
      if (style & BS_HELP) {
        WinPostMsg(owner, WM_HELP, MPFROMSHORT(PlatCtlId(hwnd)), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
      } else {
        WinPostMsg(owner, WM_COMMAND, MPFROMSHORT(PlatCtlId(hwnd)), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
      }
      return;
    case BS_AUTOCHECKBOX:
      // Any nonzero state goes to 0, so a 2 put there by BM_SETCHECK is cleared by a click too.
      BtnSetCheck(hwnd, BtnCheck(hwnd) ? 0 : 1);
      break;
    case BS_AUTO3STATE:
      // Cycles 0, 1, 2 and back: from 2, (2 + 1) % 3 is 0.
      BtnSetCheck(hwnd, static_cast<USHORT>((BtnCheck(hwnd) + 1) % 3));
      break;
    case BS_AUTORADIOBUTTON:
      for (HWND b : RadioGroup(hwnd)) {
        // Writes just to the buttons that lose their check, so the rest see no state change. A
        // plain BS_RADIOBUTTON in the group is left alone, as the program manages its state.
        if (b != hwnd && BtnKind(b) == BS_AUTORADIOBUTTON && BtnCheck(b)) BtnSetCheck(b, 0);
      }
      // Set without looking at the old state: a click on a checked radio button leaves it checked.
      BtnSetCheck(hwnd, 1);
      break;
    // The kinds without automatic behaviour keep their state; the owner hears of the click and
    // sets the check itself.
    default:
      break;
  }
  // The check mark is set before the owner hears of the click, so that a
  // handler may take it back.
  PlatCtlNotify(hwnd, BN_CLICKED, MPFROMHWND(hwnd));
}

}  // namespace

MRESULT PlatCtlButtonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case BM_CLICK:
      BtnClick(hwnd);
      return MRFROMLONG(TRUE);
    case BM_QUERYCHECK:
      return MRFROMLONG(BtnCheck(hwnd));
    case BM_SETCHECK: {
      USHORT old = BtnCheck(hwnd);
      BtnSetCheck(hwnd, SHORT1FROMMP(mp1));
      return MRFROMLONG(old);
    }
    // The index counts radio buttons from 0 in the order of RadioGroup: with three in the group
    // and the third checked, the answer is 2. With none checked it is -1.
    case BM_QUERYCHECKINDEX: {
      std::vector<HWND> group = RadioGroup(hwnd);
      for (size_t i = 0; i < group.size(); ++i) {
        if (BtnCheck(group[i])) return MRFROMLONG(static_cast<ULONG>(i));
      }
      return MRFROMLONG(static_cast<ULONG>(-1));
    }
    case BM_QUERYHILITE:
      return MRFROMLONG(PlatQueryControlState(hwnd, "hilite") == "1" ? TRUE : FALSE);
    case BM_SETHILITE: {
      BOOL old = PlatQueryControlState(hwnd, "hilite") == "1";
      PlatSetControlState(hwnd, "hilite", SHORT1FROMMP(mp1) ? "1" : "0");
      return MRFROMLONG(old);
    }
    case BM_SETDEFAULT: {
      ULONG style = PlatCtlStyle(hwnd);
      // QWL_STYLE is replaced as a whole, so the new value is built from the current style and
      // differs in BS_DEFAULT alone.
      style = SHORT1FROMMP(mp1) ? (style | BS_DEFAULT) : (style & ~BS_DEFAULT);
      WinSetWindowULong(hwnd, QWL_STYLE, style);
      return MRFROMLONG(TRUE);
    }
    case WM_BUTTON1DOWN:
      WinSetFocus(HWND_DESKTOP, hwnd);
      // The highlight also arms the button: the release clicks only if it is still "1", so
      // clearing it with BM_SETHILITE in between cancels the click.
      PlatSetControlState(hwnd, "hilite", "1");
      return MRFROMLONG(TRUE);
    case WM_BUTTON1UP:
      if (PlatQueryControlState(hwnd, "hilite") == "1") {
        // Cleared before the click, so that a handler called from BtnClick already sees the button
        // released.
        PlatSetControlState(hwnd, "hilite", "0");
        BtnClick(hwnd);
      }
      return MRFROMLONG(TRUE);
    // Two quick clicks arrive as down, up, double click, up. The first up clicks and cleared the
    // highlight, the double click clicks again, and the last up finds "0" and does nothing. An
    // automatic check box thus goes 0, 1, 0, while a radio button reports BN_DBLCLICKED instead.
    case WM_BUTTON1DBLCLK:
      if (IsRadio(hwnd)) {
        PlatCtlNotify(hwnd, BN_DBLCLICKED, MPFROMHWND(hwnd));
      } else {
        BtnClick(hwnd);
      }
      return MRFROMLONG(TRUE);
    case WM_CHAR: {
      USHORT fs = SHORT1FROMMP(mp1);
      // Space acts when pressed. Its release fails this test and goes to the owner like the other
      // keys.
      if (!(fs & KC_KEYUP) && (fs & KC_VIRTUALKEY) && SHORT2FROMMP(mp2) == VK_SPACE) {
        BtnClick(hwnd);
        return MRFROMLONG(TRUE);
      }
      HWND owner = PlatCtlOwner(hwnd);
      // The owner gets the keys the button has no use for, so that a dialog can act on them.
      return owner ? WinSendMsg(owner, WM_CHAR, mp1, mp2) : MRFROMLONG(FALSE);
    }
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

USHORT PlatCtlButtonCheck(HWND hwndButton) { return BtnCheck(hwndButton); }

// ---------------------------------------------------------------------------
// Static controls: text, group boxes, icons and bitmaps (SM_SETHANDLE).

MRESULT PlatCtlStaticProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case SM_SETHANDLE:
      // Kept as decimal text, which SM_QUERYHANDLE reads back in base 10; a handle that was never
      // set reads as 0.
      PlatSetControlState(hwnd, "handle", std::to_string(LONGFROMMP(mp1)));
      return MRFROMLONG(TRUE);
    case SM_QUERYHANDLE: {
      std::string v = PlatQueryControlState(hwnd, "handle");
      return MRFROMLONG(v.empty() ? 0 : static_cast<ULONG>(std::strtoul(v.c_str(), nullptr, 10)));
    }
    case WM_CHAR: {
      HWND owner = PlatCtlOwner(hwnd);
      return owner ? WinSendMsg(owner, WM_CHAR, mp1, mp2) : MRFROMLONG(FALSE);
    }
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

// ---------------------------------------------------------------------------
// Title bars: the highlight, and dragging moves the frame.

namespace {

// The mutex guards the other three fields. The grab point has a meaning only while dragging is
// true.
class TitleData : public PlatControlData {
 public:
  std::mutex mtx;
  bool hilite = false;
  bool dragging = false;
  POINTL grab;
};

// The data is made at first use, since the title bar procedure does not handle WM_CREATE itself;
// each of its messages can therefore be the first.
std::shared_ptr<TitleData> TbEnsure(HWND hwnd) {
  auto d = PlatCtlData<TitleData>(hwnd);
  if (!d) {
    d = std::make_shared<TitleData>();
    PlatSetControlData(hwnd, d);
  }
  return d;
}

POINTL PointFromMP(MPARAM mp) {
  POINTL p;
  // The cast to SHORT restores the sign: 0xFFFB becomes -5 and not 65531. Points left of or below
  // the title bar are negative during a drag.
  p.x = static_cast<SHORT>(SHORT1FROMMP(mp));
  p.y = static_cast<SHORT>(SHORT2FROMMP(mp));
  return p;
}

}  // namespace

MRESULT PlatCtlTitleBarProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case TBM_SETHILITE: {
      auto d = TbEnsure(hwnd);
      // Worked out under the lock but used after it, so that an observer may query the highlight
      // without waiting on a mutex this thread holds. Setting the same value again is not
      // announced.
      bool changed;
      {
        std::lock_guard<std::mutex> lock(d->mtx);
        changed = d->hilite != (SHORT1FROMMP(mp1) != 0);
        d->hilite = SHORT1FROMMP(mp1) != 0;
      }
      if (changed) PlatNotifyControlChanged(hwnd, "hilite");
      return MRFROMLONG(TRUE);
    }
    case TBM_QUERYHILITE: {
      auto d = TbEnsure(hwnd);
      std::lock_guard<std::mutex> lock(d->mtx);
      return MRFROMLONG(d->hilite ? TRUE : FALSE);
    }
    case WM_BUTTON1DOWN: {
      auto d = TbEnsure(hwnd);
      std::lock_guard<std::mutex> lock(d->mtx);
      d->dragging = true;
      d->grab = PointFromMP(mp1);
      return MRFROMLONG(TRUE);
    }
    case WM_MOUSEMOVE: {
      auto d = TbEnsure(hwnd);
      POINTL delta;
      {
        std::lock_guard<std::mutex> lock(d->mtx);
        // Without a drag in progress the move is an ordinary one and gets the default handling.
        if (!d->dragging) return WinDefWindowProc(hwnd, msg, mp1, mp2);
        POINTL now = PointFromMP(mp1);
        // The points are relative to the title bar, which moves along with the frame, so the grab
        // point stays fixed during the drag. Example: grabbed at (10, 5) with the pointer now at
        // (14, 3), the delta is (4, -2), and a frame at (100, 200) goes to (104, 198).
        delta.x = now.x - d->grab.x;
        delta.y = now.y - d->grab.y;
      }
      HWND frame = WinQueryWindow(hwnd, QW_PARENT);
      SWP swp;
      // The frame is queried and moved after the lock is released, because moving a window can run
      // window procedures that come back here.
      if ((delta.x || delta.y) && WinQueryWindowPos(frame, &swp)) {
        // With SWP_MOVE alone, the zero size and the zero sibling are ignored.
        WinSetWindowPos(frame, 0, swp.x + delta.x, swp.y + delta.y, 0, 0, SWP_MOVE);
      }
      return MRFROMLONG(TRUE);
    }
    case WM_BUTTON1UP: {
      auto d = TbEnsure(hwnd);
      std::lock_guard<std::mutex> lock(d->mtx);
      d->dragging = false;
      return MRFROMLONG(TRUE);
    }
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

// Looks the data up without creating it, so asking has no side effect; a title bar without data
// counts as not highlighted.
BOOL PlatCtlTitleHilite(HWND hwndTitle) {
  auto d = PlatCtlData<TitleData>(hwndTitle);
  if (!d) return FALSE;
  std::lock_guard<std::mutex> lock(d->mtx);
  return d->hilite ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// Number fields: a decimal value within limits, shown as the window text.

namespace {

// Lower never exceeds upper, which std::clamp in SpSet requires. The value is the last accepted
// number; while the user types, the window text may differ from it.
class SpinData : public PlatControlData {
 public:
  std::mutex mtx;
  LONG lower = 0;
  LONG upper = 0x7FFFFFFF;
  LONG value = 0;
};

std::shared_ptr<SpinData> SpEnsure(HWND hwnd) {
  auto d = PlatCtlData<SpinData>(hwnd);
  if (!d) {
    d = std::make_shared<SpinData>();
    PlatSetControlData(hwnd, d);
  }
  return d;
}

// The common path for changes by message or arrow key. It takes the lock itself, so a caller must
// not hold it. The limits are inclusive: with 1 to 10, a request for 15 stores and shows 10.
// SPBN_CHANGE is sent on every call, even when the number stays the same.
void SpSet(HWND hwnd, SpinData& d, LONG value) {
  {
    std::lock_guard<std::mutex> lock(d.mtx);
    d.value = std::clamp(value, d.lower, d.upper);
    value = d.value;
  }
  PlatStoreWindowText(hwnd, std::to_string(value));
  PlatCtlNotify(hwnd, SPBN_CHANGE, MPFROMHWND(hwnd));
}

// The shown text as a number; false when it is not one within the limits.
bool SpParse(HWND hwnd, SpinData& d, LONG* pValue) {
  char buf[16] = {};
  WinQueryWindowText(hwnd, sizeof buf, buf);
  std::string t(buf);
  // Refuses blanks and a plus sign, which strtol would accept.
  if (t.empty() || t.find_first_not_of("-0123456789") != std::string::npos) return false;
  char* end = nullptr;
  long v = std::strtol(t.c_str(), &end, 10);
  // Catches signs in the wrong place: "5-3" stops at the minus, and a lone "-" converts nothing
  // and leaves end at its start.
  if (*end) return false;
  std::lock_guard<std::mutex> lock(d.mtx);
  // A number outside the limits is refused here and not clamped, so that the caller can fall back
  // to the last accepted value.
  if (v < d.lower || v > d.upper) return false;
  *pValue = static_cast<LONG>(v);
  return true;
}

}  // namespace

MRESULT PlatCtlSpinProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE:
      SpEnsure(hwnd);
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    // New limits apply to the current value at once: 50 under limits of 1 to 10 becomes 10, the
    // text is rewritten and the owner is notified.
    case SPBM_SETLIMITS: {
      auto d = SpEnsure(hwnd);
      {
        std::lock_guard<std::mutex> lock(d->mtx);
        d->upper = static_cast<LONG>(LONGFROMMP(mp1));
        d->lower = static_cast<LONG>(LONGFROMMP(mp2));
        // Limits given in the wrong order are exchanged: upper 1 and lower 10 become 1 to 10.
        if (d->lower > d->upper) std::swap(d->lower, d->upper);
      }
      SpSet(hwnd, *d, d->value);
      return MRFROMLONG(TRUE);
    }
    case SPBM_QUERYLIMITS: {
      auto d = SpEnsure(hwnd);
      std::lock_guard<std::mutex> lock(d->mtx);
      // Either pointer may be null when the caller wants just the other limit.
      if (auto* p = static_cast<LONG*>(PVOIDFROMMP(mp1))) *p = d->upper;
      if (auto* p = static_cast<LONG*>(PVOIDFROMMP(mp2))) *p = d->lower;
      return MRFROMLONG(TRUE);
    }
    case SPBM_SETCURRENTVALUE: {
      auto d = SpEnsure(hwnd);
      SpSet(hwnd, *d, static_cast<LONG>(LONGFROMMP(mp1)));
      return MRFROMLONG(TRUE);
    }
    // Valid text supplies the answer and becomes the stored value, unless SPBQ_DONOTUPDATE is
    // given. Otherwise the stored value is returned with FALSE, and SPBQ_ALWAYSUPDATE also puts it
    // back on display. Example: limits 0 to 100, value 7 and text "250" give 7 and FALSE.
    case SPBM_QUERYVALUE: {
      auto d = SpEnsure(hwnd);
      LONG v = 0;
      bool ok = SpParse(hwnd, *d, &v);
      USHORT how = SHORT2FROMMP(mp2);
      if (ok && how != SPBQ_DONOTUPDATE) {
        std::lock_guard<std::mutex> lock(d->mtx);
        d->value = v;
      }
      if (!ok) {
        std::lock_guard<std::mutex> lock(d->mtx);
        v = d->value;
      }
      if (!ok && how == SPBQ_ALWAYSUPDATE) PlatStoreWindowText(hwnd, std::to_string(v));
      if (auto* p = static_cast<LONG*>(PVOIDFROMMP(mp1))) *p = v;
      return MRFROMLONG(ok ? TRUE : FALSE);
    }
    // Steps from the stored value, not from typed text that has not been taken over yet. SpSet
    // stops the result at the limit without wrapping: with an upper limit of 10, a step of 1 from
    // 10 stays at 10.
    case SPBM_SPINUP:
    case SPBM_SPINDOWN: {
      auto d = SpEnsure(hwnd);
      LONG step = static_cast<LONG>(LONGFROMMP(mp1));
      LONG v;
      {
        std::lock_guard<std::mutex> lock(d->mtx);
        v = d->value;
      }
      SpSet(hwnd, *d, msg == SPBM_SPINUP ? v + step : v - step);
      return MRFROMLONG(TRUE);
    }
    case SPBM_SETTEXTLIMIT:
      return MRFROMLONG(TRUE);
    case WM_CHAR: {
      USHORT fs = SHORT1FROMMP(mp1);
      auto d = SpEnsure(hwnd);
      if (!(fs & KC_KEYUP)) {
        USHORT vk = (fs & KC_VIRTUALKEY) ? SHORT2FROMMP(mp2) : 0;
        if (vk == VK_UP || vk == VK_DOWN) {
          // Arrow keys go through the spin messages with a step of 1, so clamping and notification
          // are the same for both.
          return PlatCtlSpinProc(hwnd, vk == VK_UP ? SPBM_SPINUP : SPBM_SPINDOWN, MPFROMLONG(1), MPVOID);
        }
        char buf[16] = {};
        WinQueryWindowText(hwnd, sizeof buf, buf);
        std::string t(buf);
        // Backspace and digits edit the text alone. The stored value follows once SPBM_QUERYVALUE
        // accepts the text.
        if (vk == VK_BACKSPACE) {
          if (!t.empty()) t.pop_back();
          PlatStoreWindowText(hwnd, t);
          return MRFROMLONG(TRUE);
        }
        USHORT ch = SHORT1FROMMP(mp2);
        // Eleven characters are enough for "-2147483648" and fit the 16-byte buffers that read the
        // text back.
        if ((fs & KC_CHAR) && !vk && ch >= '0' && ch <= '9' && t.size() < 11) {
          PlatStoreWindowText(hwnd, t + static_cast<char>(ch));
          return MRFROMLONG(TRUE);
        }
      }
      HWND owner = PlatCtlOwner(hwnd);
      return owner ? WinSendMsg(owner, WM_CHAR, mp1, mp2) : MRFROMLONG(FALSE);
    }
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

// Prefers valid text over the stored value, as SPBM_QUERYVALUE does, but changes neither. The -1
// for a window without data can also be a real value when the limits allow negative numbers.
LONG PlatCtlSpinValue(HWND hwndSpin) {
  auto d = PlatCtlData<SpinData>(hwndSpin);
  if (!d) return -1;
  LONG v = 0;
  if (SpParse(hwndSpin, *d, &v)) return v;
  std::lock_guard<std::mutex> lock(d->mtx);
  return d->value;
}
