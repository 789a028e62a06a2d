// The headless driver: answers boxes and dialogs, types, clicks, chooses
// menu items, drops files and runs the virtual clock, all through the
// owning threads' queues as a presenter would.
#include "platform/pm/windriver.h"

#include <algorithm>
#include <memory>
#include <set>

#include "platform/pm/pmres.h"
#include "platform/pm/winmodel.h"

namespace pmi {

namespace {

// Plays the user for the window model: it notes what appears on the model's windows and posts the
// input that a person would give. Boxes and dialogs reach the hooks, which record each box and
// match it against the answers given in advance; the wait calls instead poll the model until
// something fits. Input calls check the target and then post to it with no lock held. The model
// M() and the driver's records S() have separate mutexes, and code that needs both at once takes
// M() first. PlatDriverStart sets the model up and empties the records, so it comes before any
// expectation.
struct Expectation {
  // Splits the entries in two kinds: a box entry uses textPart and button, a dialog entry uses
  // dlgId and action.
  bool box = false;
  std::string textPart;
  ULONG button = 0;
  ULONG dlgId = 0;
  std::function<void(HWND)> action;
  // Served entries stay in the list and are only marked, so the order of the others is kept.
  bool used = false;
};

struct DriverState {
  std::mutex mutex;
  std::vector<PlatMsgBoxRecord> boxes;
  std::vector<Expectation> expectations;
  std::vector<PlatHelpRecord> help;
  // Covers the time between the posting of an answer and the end of the box, while the record's
  // answer is still 0.
  std::set<HWND> pressed;  // boxes the driver has answered
};

DriverState& S() {
  static DriverState* s = new DriverState;
  return *s;
}

bool Contains(const std::string& hay, const std::string& needle) {
  return needle.empty() || hay.find(needle) != std::string::npos;
}

MPARAM CharMp1(USHORT fs) { return MPFROM2SHORT(fs, static_cast<USHORT>(1)); }

BOOL PostKey(HWND hwnd, USHORT fs, USHORT ch, USHORT vk) {
  // The focus is looked up once, so press and release reach the same window even if the focus
  // moves in between.
  if (hwnd == 0) hwnd = WinQueryFocus(HWND_DESKTOP);
  if (hwnd == 0) return FALSE;
  if (!WinPostMsg(hwnd, WM_CHAR, CharMp1(fs), MPFROM2SHORT(ch, vk))) return FALSE;
  USHORT up = static_cast<USHORT>(fs | KC_KEYUP | KC_PREVDOWN);
  return WinPostMsg(hwnd, WM_CHAR, CharMp1(up), MPFROM2SHORT(ch, vk));
}

USHORT CharOfVirtualKey(USHORT vk) {
  switch (vk) {
    case VK_ESC:
      return 0x1B;
    case VK_NEWLINE:
    case VK_ENTER:
      return 0x0D;
    case VK_SPACE:
      return ' ';
    case VK_TAB:
      return 0x09;
    case VK_BACKSPACE:
      return 0x08;
    default:
      // Tells PlatDriverTypeKey that the key has no character, so it leaves out KC_CHAR.
      return 0;
  }
}

bool EnabledForInput(HWND hwnd) {
  PlatWindowInfo info;
  // A failed query counts as disabled, so callers refuse the input.
  return PlatQueryWindowInfo(hwnd, &info) && info.enabled;
}

// Runs work on hwnd's thread and waits for it, with a limit.
bool RunAndWait(HWND hwnd, const std::function<void()>& work, ULONG timeoutMs) {
  // Shared and captured by value, because the work may still run after the wait below has timed
  // out; locals would be gone by then.
  auto done = std::make_shared<bool>(false);
  auto mutex = std::make_shared<std::mutex>();
  auto cv = std::make_shared<std::condition_variable>();
  bool queued = RunOnOwner(hwnd, [=] {
    work();
    std::lock_guard<std::mutex> g(*mutex);
    *done = true;
    cv->notify_all();
  });
  if (!queued) return false;
  std::unique_lock<std::mutex> lk(*mutex);
  // The flag is tested before the first sleep, so work that finished before this point is not
  // missed.
  return cv->wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return *done; });
}

// Lives on the stack of the drop work and is reached through the source window's QWL_USER pointer;
// refused runs parallel to files.
struct DropSource {
  std::vector<PlatDropFile> files;
  std::vector<ULONG> refused;
  ULONG requests = 0;
};

MRESULT DropSourceProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == DM_RENDER) {
    auto* src = static_cast<DropSource*>(WinQueryWindowPtr(hwnd, QWL_USER));
    auto* xfer = static_cast<DRAGTRANSFER*>(mp1);
    if (src == nullptr || xfer == nullptr || xfer->pditem == nullptr) return MRFROMLONG(FALSE);
    // Counts refused requests as well as accepted ones.
    src->requests++;
    // PlatDriverDropFiles stores the file's index as the item id, so the id leads straight back to
    // the file.
    ULONG i = xfer->pditem->ulItemID;
    if (i >= src->files.size()) return MRFROMLONG(FALSE);
    // With renderRefusals 2, the first two requests for this file return FALSE and the third
    // returns TRUE.
    if (src->refused[i] < src->files[i].renderRefusals) {
      src->refused[i]++;
      xfer->fsReply = src->files[i].refuseWithRetry ? DMFL_RENDERRETRY : 0;
      return MRFROMLONG(FALSE);
    }
    return MRFROMLONG(TRUE);
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

void DriverBoxShown(HWND hwnd) {
  PlatMsgBoxRecord rec;
  PlatWindowInfo info;
  if (!PlatQueryWindowInfo(hwnd, &info)) return;
  rec.hwnd = hwnd;
  rec.owner = info.owner;
  rec.caption = info.text;
  rec.text = PlatQueryControlState(hwnd, "text");
  rec.thread = info.thread;
  {
    // The style is read in a scope of its own, so this lock is released before S().mutex is taken.
    std::lock_guard<std::mutex> g(M().mutex);
    if (Window* w = Find(hwnd)) rec.style = w->mbStyle;
  }
  ULONG answer = 0;
  {
    std::lock_guard<std::mutex> g(S().mutex);
    // Recorded even when nothing is expected; PlatDriverWaitMessageBox accepts only boxes that
    // have a record.
    S().boxes.push_back(rec);
    for (Expectation& e : S().expectations) {
      if (!e.used && e.box && (Contains(rec.text, e.textPart) || Contains(rec.caption, e.textPart))) {
        e.used = true;
        answer = e.button;
        // Marked under the same lock that added the record, so a waiting thread never sees this
        // box as still open for an answer.
        S().pressed.insert(hwnd);
        break;
      }
    }
  }
  // The box's own loop takes the answer as its first message.
  if (answer != 0) WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(answer)), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
}

void DriverDialogShown(HWND hwnd) {
  ULONG id = 0;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* w = Find(hwnd);
    // The flag lets a repeated call for the same dialog return here and not use up a second
    // expectation.
    if (w == nullptr || w->expectChecked) return;
    w->expectChecked = true;
    id = w->dlgId;
  }
  std::function<void(HWND)> action;
  {
    std::lock_guard<std::mutex> g(S().mutex);
    for (Expectation& e : S().expectations) {
      // Entries are tried in list order, so an entry for any dialog (0) takes this one ahead of a
      // later entry with the exact id.
      if (!e.used && !e.box && (e.dlgId == 0 || e.dlgId == id)) {
        e.used = true;
        action = e.action;
        break;
      }
    }
  }
  if (!action) return;
  std::lock_guard<std::mutex> g(M().mutex);
  // Looked up again because no lock was held in between and the window may be gone; the
  // expectation is spent even then.
  Window* w = Find(hwnd);
  if (w != nullptr && w->queue != nullptr) {
    // Queued and not called here, so the action runs from the owner's queue without the model
    // lock, which the driver calls inside it need to take.
    w->queue->actions.push_back([action, hwnd] { action(hwnd); });
    WakeQueue(w->queue);
  }
}

void DriverBoxEnded(HWND hwnd, ULONG answer) {
  std::lock_guard<std::mutex> g(S().mutex);
  // Searched from the newest back, and only among open records, so an earlier box that had the
  // same handle keeps its answer.
  for (auto it = S().boxes.rbegin(); it != S().boxes.rend(); ++it) {
    if (it->hwnd == hwnd && it->answer == 0) {
      it->answer = answer;
      break;
    }
  }
  // Without this, a later box given the same handle would look already answered to
  // PlatDriverWaitMessageBox.
  S().pressed.erase(hwnd);
}

void HelpRecord(HWND hwndHelp, ULONG msg, ULONG panel, HWND window) {
  std::lock_guard<std::mutex> g(S().mutex);
  S().help.push_back(PlatHelpRecord{hwndHelp, msg, panel, window});
}

}  // namespace pmi

using namespace pmi;

void PlatDriverStart(const PlatDriverOptions& options) {
  {
    std::lock_guard<std::mutex> g(M().mutex);
    RegisterBuiltins();
    if (options.virtualClock && !M().virtualClock) {
      // The virtual clock starts at the real time, so timers already running keep their remaining
      // time.
      M().virtualMs = RealMs();
      M().virtualClock = true;
    } else if (!options.virtualClock && M().virtualClock) {
      uint64_t real = RealMs();
      // Carries the remaining time over to the real clock: due 5000 at virtual 4200 leaves 800, so
      // real 9000 gives 9800. An overdue timer becomes due at once; the comparison keeps the
      // unsigned subtraction from wrapping.
      for (auto& t : M().timers) t->due = real + (t->due > M().virtualMs ? t->due - M().virtualMs : 0);
      M().virtualClock = false;
    }
    M().driver = true;
    M().autoAdvance = options.autoAdvanceClock;
    M().cxDesktop = options.cxDesktop;
    M().cyDesktop = options.cyDesktop;
    M().modalLimitMs = options.modalLimitMs;
    // PlatDriverStop leaves this count alone, so it can still be read after a run and is zeroed
    // only here.
    M().unanswered = 0;
    M().beeps.clear();
    M().helpCreateResult = 0;
  }
  std::lock_guard<std::mutex> g(S().mutex);
  S().boxes.clear();
  S().expectations.clear();
  S().help.clear();
  S().pressed.clear();
}

void PlatDriverStop() {
  {
    std::lock_guard<std::mutex> g(M().mutex);
    M().driver = false;
    M().autoAdvance = false;
    M().modalLimitMs = 0;
    M().beeps.clear();
    M().helpCreateResult = 0;
  }
  std::lock_guard<std::mutex> g(S().mutex);
  S().boxes.clear();
  S().expectations.clear();
  S().help.clear();
  S().pressed.clear();
}

BOOL PlatDriverWaitFor(const std::function<bool()>& pred, ULONG timeoutMs) {
  uint64_t deadline = RealMs() + timeoutMs;
  for (;;) {
    // Called with no lock held, since the predicates in this file lock M().mutex themselves. It is
    // tested before the deadline, so a timeout of 0 still gets one check.
    if (pred()) return TRUE;
    uint64_t now = RealMs();
    if (now >= deadline) return FALSE;
    std::unique_lock<std::mutex> lk(M().mutex);
    // Sleeps at most 10 ms, because a change may come between the check and the wait, or may not
    // signal at all; with 4 ms left it sleeps 4.
    M().changed.wait_for(lk, std::chrono::milliseconds(std::min<uint64_t>(10, deadline - now)));
  }
}

HWND PlatDriverWaitMessageBox(const std::string& textPart, ULONG timeoutMs) {
  HWND found = 0;
  PlatDriverWaitFor(
      [&] {
        // Candidates are gathered under the model lock and then checked against the records under
        // the other one, so the two are not held together.
        std::vector<HWND> candidates;
        {
          std::lock_guard<std::mutex> g(M().mutex);
          for (HWND h : M().order) {
            Window* w = Find(h);
            // Only a box inside its modal loop counts; one that is dismissed but still exists is
            // passed over.
            if (w == nullptr || w->kind != Kind::MessageBox || !w->inModal || w->dismissed) continue;
            auto it = w->state.find("text");
            std::string text = it != w->state.end() ? it->second : std::string();
            if (Contains(text, textPart) || Contains(w->text, textPart)) candidates.push_back(h);
          }
        }
        std::lock_guard<std::mutex> g(S().mutex);
        for (HWND h : candidates) {
          // Only a box whose record is written, so that its answer can be kept.
          bool recorded = std::any_of(S().boxes.begin(), S().boxes.end(),
                                      [h](const PlatMsgBoxRecord& r) { return r.hwnd == h && r.answer == 0; });
          // Leaving out pressed boxes makes a second wait for the same text find the next box, not
          // the one that is just closing.
          if (recorded && S().pressed.count(h) == 0) {
            found = h;
            return true;
          }
        }
        return false;
      },
      timeoutMs);
  return found;
}

HWND PlatDriverWaitDialog(ULONG idDlg, ULONG timeoutMs) {
  HWND found = 0;
  PlatDriverWaitFor(
      [&] {
        std::lock_guard<std::mutex> g(M().mutex);
        for (HWND h : M().order) {
          Window* w = Find(h);
          if (w == nullptr || w->kind != Kind::Dialog || w->dismissed || w->dying) continue;
          // A dialog that is loaded but still hidden does not count, so the wait goes on until it
          // is shown.
          if (!(w->style & WS_VISIBLE)) continue;
          if (idDlg != 0 && w->dlgId != idDlg) continue;
          found = h;
          return true;
        }
        return false;
      },
      timeoutMs);
  return found;
}

HWND PlatDriverWaitDialogTitled(const std::string& titlePart, ULONG timeoutMs) {
  HWND found = 0;
  PlatDriverWaitFor(
      [&] {
        std::lock_guard<std::mutex> g(M().mutex);
        for (HWND h : M().order) {
          Window* w = Find(h);
          if (w == nullptr || w->kind != Kind::Dialog || w->dismissed || w->dying) continue;
          if (!(w->style & WS_VISIBLE) || !Contains(w->text, titlePart)) continue;
          found = h;
          return true;
        }
        return false;
      },
      timeoutMs);
  return found;
}

BOOL PlatDriverSysCommand(HWND hwndFrame, USHORT sc) {
  // A disabled frame, such as one behind a modal dialog, gets no system command, just as its user
  // could not give one.
  if (!EnabledForInput(hwndFrame)) return FALSE;
  return WinPostMsg(hwndFrame, WM_SYSCOMMAND, MPFROMSHORT(sc), MPFROM2SHORT(CMDSRC_MENU, FALSE));
}

BOOL PlatDriverPressButton(HWND hwnd, ULONG idButton) {
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* w = Find(hwnd);
    if (w == nullptr || (w->kind != Kind::MessageBox && w->kind != Kind::Dialog)) return FALSE;
    Window* b = ChildById(w, idButton);
    // A user can press only a button that is there and enabled.
    if (b == nullptr || (b->style & WS_DISABLED) || b->className != "#3") return FALSE;
    if (w->kind == Kind::MessageBox) {
      // Takes S() inside M(); the opposite nesting elsewhere could deadlock. The mark is set
      // before the message is posted, because the box could otherwise end first and DriverBoxEnded
      // would have nothing to erase, leaving a stale mark.
      std::lock_guard<std::mutex> g2(S().mutex);
      S().pressed.insert(hwnd);
    }
  }
  return WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(idButton)), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
}

PlatMsgBoxRecord PlatDriverAnswerMessageBox(const std::string& textPart, ULONG idButton, ULONG timeoutMs) {
  PlatMsgBoxRecord rec;
  HWND box = PlatDriverWaitMessageBox(textPart, timeoutMs);
  if (box == 0) return rec;
  {
    std::lock_guard<std::mutex> g(S().mutex);
    // The record is copied before the press, while the box is still up; its answer is therefore
    // filled in by hand at the end.
    for (auto it = S().boxes.rbegin(); it != S().boxes.rend(); ++it) {
      if (it->hwnd == box) {
        rec = *it;
        break;
      }
    }
  }
  // The wait returns only recorded boxes, so this happens only when the records were cleared in
  // the meantime; the text is then read from the window.
  if (rec.hwnd == 0) {
    rec.hwnd = box;
    rec.caption = PlatDriverWindowText(box);
    rec.text = PlatQueryControlState(box, "text");
  }
  if (!PlatDriverPressButton(box, idButton)) {
    // Handle 0 reports the failed press, although text and caption stay filled in.
    rec.hwnd = 0;
    return rec;
  }
  rec.answer = idButton;
  return rec;
}

BOOL PlatDriverWaitModalEnd(HWND hwnd, ULONG timeoutMs) {
  return PlatDriverWaitFor(
      [&] {
        std::lock_guard<std::mutex> g(M().mutex);
        Window* w = Find(hwnd);
        // Holds when the window is gone, when its loop has ended, or when it was dismissed and is
        // not in a loop.
        return w == nullptr || w->modalEnded || (!w->inModal && w->dismissed);
      },
      timeoutMs);
}

void PlatDriverExpectMessageBox(const std::string& textPart, ULONG idButton) {
  // The list is consulted only as a box appears, so this must be called beforehand; a box already
  // up is not answered by it.
  std::lock_guard<std::mutex> g(S().mutex);
  Expectation e;
  e.box = true;
  e.textPart = textPart;
  e.button = idButton;
  S().expectations.push_back(e);
}

void PlatDriverExpectDialog(ULONG idDlg, std::function<void(HWND)> action) {
  std::lock_guard<std::mutex> g(S().mutex);
  Expectation e;
  e.dlgId = idDlg;
  e.action = std::move(action);
  S().expectations.push_back(std::move(e));
}

std::vector<PlatMsgBoxRecord> PlatDriverMessageBoxes() {
  std::lock_guard<std::mutex> g(S().mutex);
  return S().boxes;
}

ULONG PlatDriverUnanswered() {
  std::lock_guard<std::mutex> g(M().mutex);
  return M().unanswered;
}

BOOL PlatDriverTypeKey(HWND hwnd, USHORT vkey, USHORT kcShift) {
  USHORT ch = CharOfVirtualKey(vkey);
  // KC_CHAR is set only for a key with a character and without Ctrl or Alt: Enter gets it, while
  // Ctrl+Enter still carries 0x0D but without the flag.
  USHORT fs = static_cast<USHORT>(KC_VIRTUALKEY | KC_SCANCODE | kcShift | (ch != 0 && !(kcShift & (KC_CTRL | KC_ALT)) ? KC_CHAR : 0));
  return PostKey(hwnd, fs, ch, vkey);
}

BOOL PlatDriverTypeChar(HWND hwnd, char ch, USHORT kcShift) {
  USHORT fs = static_cast<USHORT>(KC_CHAR | KC_SCANCODE | kcShift);
  // The step through unsigned char stops sign extension: 0xE4 must become 0x00E4, not 0xFFE4 where
  // char is signed.
  USHORT c = static_cast<USHORT>(static_cast<unsigned char>(ch));
  // A space is both a character and a virtual key, so it carries both for handlers that look at
  // either one.
  if (ch == ' ') return PostKey(hwnd, static_cast<USHORT>(fs | KC_VIRTUALKEY), c, VK_SPACE);
  return PostKey(hwnd, fs, c, 0);
}

BOOL PlatDriverTypeText(HWND hwnd, const std::string& text) {
  // Stops at the first failed post; the characters before it stay queued. With hwnd 0 the focus is
  // looked up anew for each character.
  for (char c : text)
    if (!PlatDriverTypeChar(hwnd, c)) return FALSE;
  return TRUE;
}

BOOL PlatDriverPressEscape(HWND hwnd) { return PlatDriverTypeKey(hwnd, VK_ESC); }
BOOL PlatDriverPressEnter(HWND hwnd) { return PlatDriverTypeKey(hwnd, VK_NEWLINE); }

BOOL PlatDriverClick(HWND hwnd, LONG x, LONG y, int button) {
  if (!EnabledForInput(hwnd)) return FALSE;
  // Coordinates are cut to 16 bits: -1 travels as 0xFFFF and reads as -1 again when the receiver
  // takes it as signed.
  MPARAM pos = MPFROM2SHORT(static_cast<USHORT>(x), static_cast<USHORT>(y));
  ULONG down = button == 2 ? WM_BUTTON2DOWN : WM_BUTTON1DOWN;
  ULONG up = button == 2 ? WM_BUTTON2UP : WM_BUTTON1UP;
  // The move goes first, so the window learns the position before the press; a failed post ends
  // the sequence.
  return WinPostMsg(hwnd, WM_MOUSEMOVE, pos, nullptr) && WinPostMsg(hwnd, down, pos, nullptr) &&
         WinPostMsg(hwnd, up, pos, nullptr);
}

BOOL PlatDriverDoubleClick(HWND hwnd, LONG x, LONG y) {
  if (!PlatDriverClick(hwnd, x, y, 1)) return FALSE;
  MPARAM pos = MPFROM2SHORT(static_cast<USHORT>(x), static_cast<USHORT>(y));
  // Together with the click before it, the window gets move, down, up, double-click and up, in
  // that order.
  return WinPostMsg(hwnd, WM_BUTTON1DBLCLK, pos, nullptr) && WinPostMsg(hwnd, WM_BUTTON1UP, pos, nullptr);
}

BOOL PlatDriverMouseMove(HWND hwnd, LONG x, LONG y) {
  return WinPostMsg(hwnd, WM_MOUSEMOVE, MPFROM2SHORT(static_cast<USHORT>(x), static_cast<USHORT>(y)), nullptr);
}

BOOL PlatDriverClickItem(HWND hwndDlg, ULONG idItem) {
  HWND item = WinWindowFromID(hwndDlg, idItem);
  // The item's own state is tested, and the messages go to the item and not to the dialog.
  if (item == 0 || !EnabledForInput(item)) return FALSE;
  return WinPostMsg(item, WM_BUTTON1DOWN, nullptr, nullptr) && WinPostMsg(item, WM_BUTTON1UP, nullptr, nullptr);
}

namespace {
// Searches a menu and its submenus; fills the attributes of the path.
bool MenuLookup(HWND hwndMenu, USHORT id, MenuItem* out, bool* pathEnabled, int depth = 0) {
  // Callers hold M().mutex for the whole search. The depth limit ends the recursion should
  // submenus refer to each other in a circle.
  Window* m = Find(hwndMenu);
  if (m == nullptr || depth > 16) return false;
  for (const MenuItem& it : m->items) {
    if (it.id == id && !(it.style & MIS_SEPARATOR)) {
      *out = it;
      return true;
    }
  }
  // Submenus are entered only after the whole level was searched, so an id on this level wins over
  // the same id deeper down.
  for (const MenuItem& it : m->items) {
    if (it.sub != 0 && MenuLookup(it.sub, id, out, pathEnabled, depth + 1)) {
      // Applied on the way back up, so a disabled entry anywhere on the path clears the flag; it
      // is never set here, so the caller starts it as true.
      if (it.attribute & MIA_DISABLED) *pathEnabled = false;
      return true;
    }
  }
  return false;
}
}  // namespace

BOOL PlatDriverChooseMenu(HWND hwndFrame, USHORT idItem) {
  HWND bar = 0;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* f = Find(hwndFrame);
    Window* b = ChildById(f, FID_MENU);
    if (b == nullptr) return FALSE;
    MenuItem it;
    bool enabled = true;
    if (!MenuLookup(b->hwnd, idItem, &it, &enabled)) return FALSE;
    // An entry that opens a submenu is no command and cannot be chosen, nor can an item below a
    // disabled entry.
    if (!enabled || (it.attribute & MIA_DISABLED) || it.sub != 0) return FALSE;
    if (f->style & WS_DISABLED) return FALSE;
    bar = b->hwnd;
  }
  // Posted after the lock is released, and to the menu bar, whose handle was kept for this.
  return WinPostMsg(bar, MM_SELECTITEM, MPFROM2SHORT(idItem, TRUE), MPFROM2SHORT(0, TRUE));
}

HWND PlatDriverWaitPopup(ULONG timeoutMs) {
  HWND found = 0;
  PlatDriverWaitFor(
      [&] {
        std::lock_guard<std::mutex> g(M().mutex);
        for (HWND h : M().order) {
          Window* w = Find(h);
          if (w != nullptr && w->kind == Kind::Menu && w->popupUp) {
            found = h;
            return true;
          }
        }
        return false;
      },
      timeoutMs);
  return found;
}

BOOL PlatDriverChoosePopup(HWND hwndMenu, USHORT idItem) {
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* m = Find(hwndMenu);
    // A menu that exists but is not up cannot be chosen from, even if it holds the item.
    if (m == nullptr || !m->popupUp) return FALSE;
    MenuItem it;
    bool enabled = true;
    if (!MenuLookup(hwndMenu, idItem, &it, &enabled)) return FALSE;
    if (!enabled || (it.attribute & MIA_DISABLED) || it.sub != 0) return FALSE;
  }
  return WinPostMsg(hwndMenu, MM_SELECTITEM, MPFROM2SHORT(idItem, TRUE), MPFROM2SHORT(0, TRUE));
}

BOOL PlatDriverDismissPopup(HWND hwndMenu) {
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* m = Find(hwndMenu);
    if (m == nullptr || !m->popupUp) return FALSE;
  }
  // Sent to the menu itself and not to the focus window, which may be another one.
  return PostKey(hwndMenu, static_cast<USHORT>(KC_VIRTUALKEY | KC_CHAR), 0x1B, VK_ESC);
}

std::string PlatDriverMenuItemText(HWND hwndMenu, USHORT idItem) {
  std::lock_guard<std::mutex> g(M().mutex);
  MenuItem it;
  bool enabled = true;
  return MenuLookup(hwndMenu, idItem, &it, &enabled) ? it.text : std::string();
}

USHORT PlatDriverMenuItemAttr(HWND hwndMenu, USHORT idItem) {
  std::lock_guard<std::mutex> g(M().mutex);
  MenuItem it;
  bool enabled = true;
  // Gives 0 both for a missing item and for one without attributes; PlatDriverMenuHasItem tells
  // them apart. Disabled parents do not show in the value.
  return MenuLookup(hwndMenu, idItem, &it, &enabled) ? it.attribute : 0;
}

BOOL PlatDriverMenuHasItem(HWND hwndMenu, USHORT idItem) {
  std::lock_guard<std::mutex> g(M().mutex);
  MenuItem it;
  bool enabled = true;
  return MenuLookup(hwndMenu, idItem, &it, &enabled) ? TRUE : FALSE;
}

PlatDropResult PlatDriverDropFiles(HWND hwndTarget, const std::vector<PlatDropFile>& files, USHORT usOperation) {
  // Shared with the work, which may still write to it after this call has given up waiting.
  auto result = std::make_shared<PlatDropResult>();
  // Runs as one piece on the target's thread; files and options are captured by value because the
  // caller may have returned by then.
  auto work = [=] {
    WinRegisterClass(0, "#DriverDropSource", DropSourceProc, 0, sizeof(void*));
    DropSource src;
    src.files = files;
    src.refused.assign(files.size(), 0);
    HWND source = WinCreateWindow(HWND_OBJECT, "#DriverDropSource", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
    if (source == 0) return;
    // Set before any message goes out, as DropSourceProc reads it on DM_RENDER. The window is
    // destroyed at the end of the work, before src leaves scope.
    WinSetWindowPtr(source, QWL_USER, &src);
    DRAGINFO* info = DrgAllocDraginfo(static_cast<ULONG>(files.size()));
    info->hwndSource = source;
    info->usOperation = usOperation;
    for (size_t i = 0; i < files.size(); ++i) {
      DRAGITEM* it = DrgQueryDragitemPtr(info, static_cast<ULONG>(i));
      it->hwndItem = source;
      it->ulItemID = static_cast<ULONG>(i);
      // Every field gets a handle of its own, so the cleanup can delete them one by one without
      // touching another item's text.
      it->hstrType = DrgAddStrHandle(DRT_UNKNOWN);
      it->hstrRMF = DrgAddStrHandle("<DRM_OS2FILE,DRF_UNKNOWN>");
      it->hstrContainerName = DrgAddStrHandle(files[i].container.c_str());
      it->hstrSourceName = DrgAddStrHandle(files[i].name.c_str());
      it->fsSupportedOps = DO_COPY | DO_MOVE;
    }
    // Keep the block alive while the target works with it; the target may
    // free it (DrgFreeDraginfo) when it is done.
    result->dragOver = WinSendMsg(hwndTarget, DM_DRAGOVER, info, MPFROM2SHORT(0, 0));
    if (DrgAccessDraginfo(info) && SHORT1FROMMR(result->dragOver) == DOR_DROP) {
      result->drop = WinSendMsg(hwndTarget, DM_DROP, info, nullptr);
      // Says that DM_DROP was sent, whatever the target answered to it.
      result->dropped = true;
    } else if (DrgAccessDraginfo(info)) {
      // A target that did not answer DOR_DROP is told that the drag has left, so it is not left
      // waiting for a drop.
      WinSendMsg(hwndTarget, DM_DRAGLEAVE, info, nullptr);
    }
    // Covers the requests answered up to this point; the source window goes away below.
    result->renderRequests = src.requests;
    if (DrgAccessDraginfo(info)) {
      DrgDeleteDraginfoStrHandles(info);
      DrgFreeDraginfo(info);
    }
    WinDestroyWindow(source);
  };
  ULONG limit = 20000;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    // The modal limit also bounds the drop; with no limit set (0), 20 seconds apply.
    if (M().modalLimitMs != 0) limit = M().modalLimitMs;
  }
  // On timeout an empty result is returned and not *result, because the work may still be changing
  // that one.
  if (!RunAndWait(hwndTarget, work, limit)) return PlatDropResult();
  return *result;
}

void PlatDriverAdvanceClock(ULONG ms) {
  std::lock_guard<std::mutex> g(M().mutex);
  if (!M().virtualClock) return;
  M().virtualMs += ms;
  // Any thread may own a timer that is now due, so every queue is woken to look at the new time.
  for (auto& kv : M().queues) WakeQueue(kv.second);
  NotifyChangedLocked();
}

ULONG PlatDriverClock() {
  std::lock_guard<std::mutex> g(M().mutex);
  return static_cast<ULONG>(NowMs());
}

ULONG PlatDriverPump() {
  ULONG n = 0;
  for (;;) {
    QMSG m;
    // The last argument keeps the call from waiting; 1 means a message was taken, 0 that it was
    // WM_QUIT, and anything else ends the pump.
    int r = GetMsgUntil(&m, 0, 0, 0, 0, true);
    if (r == 1) {
      WinDispatchMsg(0, &m);
      ++n;
      continue;
    }
    // The quit message was already taken out, so it is posted again with its parameters; otherwise
    // the outer loop would not end.
    if (r == 0) WinPostMsg(0, WM_QUIT, m.mp1, m.mp2);  // left for the caller's loop
    return n;
  }
}

BOOL PlatDriverWaitIdle(HWND hwnd, ULONG timeoutMs) {
  return PlatDriverWaitFor(
      [&] {
        std::lock_guard<std::mutex> g(M().mutex);
        Window* w = Find(hwnd);
        // A window that is gone or has no queue counts as idle, so the wait succeeds.
        if (w == nullptr || w->queue == nullptr) return true;
        Queue* q = w->queue;
        // Empty queues alone are not enough: the thread may still be working on the last message,
        // and only waiting shows that it is done.
        return q->waiting && q->posted.empty() && q->sends.empty() && q->actions.empty();
      },
      timeoutMs);
}

std::string PlatDriverWindowText(HWND hwnd) { return TextOf(hwnd); }

std::string PlatDriverItemText(HWND hwndDlg, ULONG idItem) {
  HWND item = WinWindowFromID(hwndDlg, idItem);
  return item != 0 ? TextOf(item) : std::string();
}

std::vector<ULONG> PlatDriverBeeps() {
  std::lock_guard<std::mutex> g(M().mutex);
  return M().beeps;
}

void PlatDriverClearBeeps() {
  std::lock_guard<std::mutex> g(M().mutex);
  M().beeps.clear();
}

LONG PlatDriverPointer() { return PointerSysId(WinQueryPointer(HWND_DESKTOP)); }

HWND PlatDriverFindWindow(const std::string& className, const std::string& textPart) {
  std::lock_guard<std::mutex> g(M().mutex);
  for (HWND h : M().order) {
    Window* w = Find(h);
    if (w == nullptr || w->dying) continue;
    // The class must match exactly, while the text need only contain the part; the first match in
    // the model's window order is returned.
    if (!className.empty() && w->className != className) continue;
    if (!Contains(w->text, textPart)) continue;
    return h;
  }
  return 0;
}

std::vector<PlatHelpRecord> PlatDriverHelpCalls() {
  std::lock_guard<std::mutex> g(S().mutex);
  return S().help;
}

void PlatDriverSetHelpCreateResult(ULONG rc) {
  std::lock_guard<std::mutex> g(M().mutex);
  // Stays in force for later calls until it is set again, or until PlatDriverStart or
  // PlatDriverStop puts it back to 0.
  M().helpCreateResult = rc;
}

BOOL PlatDriverDismissHelp(HWND hwndHelp) { return WinPostMsg(hwndHelp, HM_DISMISS_WINDOW, nullptr, nullptr); }

MRESULT PlatDriverHelpNotify(HWND hwndHelp, ULONG msg, MPARAM mp1, MPARAM mp2) {
  HWND target = 0;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* h = Find(hwndHelp);
    if (h == nullptr || h->kind != Kind::Help) return nullptr;
    target = h->helpActive;
    // The active window may have been destroyed since it was set; then the first window associated
    // with this help instance takes its place.
    if (target == 0 || Find(target) == nullptr) {
      target = 0;
      for (HWND w : M().order) {
        Window* o = Find(w);
        if (o != nullptr && o->helpInstance == hwndHelp) {
          target = w;
          break;
        }
      }
    }
  }
  if (target == 0) return nullptr;
  // Sent with the lock released, because the target's procedure may call functions that lock the
  // model.
  MRESULT r = WinSendMsg(target, msg, mp1, mp2);
  // A null answer is FALSE, which leads to the extended help; it is recorded with panel 0 and the
  // window that was asked.
  if (msg == HM_HELPSUBITEM_NOT_FOUND && r == nullptr) HelpRecord(hwndHelp, HM_EXT_HELP, 0, target);
  return r;
}
