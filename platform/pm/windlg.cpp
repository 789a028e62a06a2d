// Dialogs from templates, the modal loop, the default dialog procedure,
// dialog items and message boxes.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/pm/pmres.h"
#include "platform/pm/winctl.h"
#include "platform/pm/winmodel.h"

namespace pmi {

namespace {

// Template units to pixels of the headless desktop (a character cell of
// 8 x 16 pixels is 4 x 8 dialog units).
constexpr LONG kUnitX = 2;
constexpr LONG kUnitY = 2;

// Finds the first enabled button (class "#3") with BS_DEFAULT in top-first order. Both dialog
// procedures click it on Enter; a disabled default gives 0, so Enter then does nothing.
HWND FindDefaultButton(HWND hwndDlg) {
  for (HWND c : PlatEnumChildren(hwndDlg)) {
    PlatWindowInfo info;
    if (PlatQueryWindowInfo(c, &info) && info.className == "#3" && (info.style & BS_DEFAULT) && info.enabled)
      return c;
  }
  return 0;
}

// WinLoadDlg creates each control with HWND_TOP, so the last control of the template lies topmost;
// walking the children backwards gives the first tab stop of the template. Hidden and disabled
// items are passed over, since they cannot usefully take the focus.
HWND FirstTabStop(HWND hwndDlg) {
  std::vector<HWND> kids = PlatEnumChildren(hwndDlg);
  // Children are kept top first; the template order is the reverse.
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    PlatWindowInfo info;
    if (PlatQueryWindowInfo(*it, &info) && (info.style & WS_TABSTOP) && info.enabled && info.visible) return *it;
  }
  return 0;
}

// The dialog gives an entry field the focus with its whole text selected,
// so that what the user types replaces it.
void FocusDialogItem(HWND item) {
  // The focus is set before the selection is made, and only an entry field (class "#6") gets
  // EM_SETSEL; other items just receive the focus.
  WinSetFocus(HWND_DESKTOP, item);
  PlatWindowInfo info;
  if (PlatQueryWindowInfo(item, &info) && info.className == "#6")
    WinSendMsg(item, EM_SETSEL, MPFROM2SHORT(0, 0x7FFF), nullptr);
}

// Moves the focus to the next or previous usable tab stop, wrapping at both ends. The list is
// rebuilt on each call, so items that were enabled or hidden meanwhile are taken into account.
void MoveTabFocus(HWND hwndDlg, bool forward) {
  std::vector<HWND> kids = PlatEnumChildren(hwndDlg);
  std::reverse(kids.begin(), kids.end());
  std::vector<HWND> stops;
  for (HWND c : kids) {
    PlatWindowInfo info;
    if (PlatQueryWindowInfo(c, &info) && (info.style & WS_TABSTOP) && info.enabled && info.visible) stops.push_back(c);
  }
  if (stops.empty()) return;
  HWND focus = WinQueryFocus(HWND_DESKTOP);
  auto it = std::find(stops.begin(), stops.end(), focus);
  size_t i = 0;
  if (it != stops.end()) {
    size_t at = static_cast<size_t>(it - stops.begin());
    // With three stops and the focus on index 0, backwards gives (0 + 3 - 1) % 3 = 2. Adding the
    // size first keeps the unsigned value from wrapping below zero. A focus outside the list
    // leaves i at 0, the first stop.
    i = forward ? (at + 1) % stops.size() : (at + stops.size() - 1) % stops.size();
  }
  FocusDialogItem(stops[i]);
}

// The id becomes the control id of the button, arrives in WM_COMMAND when it is pressed, and so
// ends up as the result of WinMessageBox.
struct BoxButton {
  ULONG id;
  const char* text;
};

// The low four bits of the style choose the set; the higher bits (default button, help, moveable)
// must be masked off first. Values without a case of their own give a single OK button, so the
// list is not empty.
std::vector<BoxButton> ButtonsOf(ULONG style) {
  switch (style & 0x000F) {
    case MB_OKCANCEL:
      return {{MBID_OK, "~OK"}, {MBID_CANCEL, "~Cancel"}};
    case MB_RETRYCANCEL:
      return {{MBID_RETRY, "~Retry"}, {MBID_CANCEL, "~Cancel"}};
    case MB_ABORTRETRYIGNORE:
      return {{MBID_ABORT, "~Abort"}, {MBID_RETRY, "~Retry"}, {MBID_IGNORE, "~Ignore"}};
    case MB_YESNO:
      return {{MBID_YES, "~Yes"}, {MBID_NO, "~No"}};
    case MB_YESNOCANCEL:
      return {{MBID_YES, "~Yes"}, {MBID_NO, "~No"}, {MBID_CANCEL, "~Cancel"}};
    case MB_CANCEL:
      return {{MBID_CANCEL, "~Cancel"}};
    case MB_ENTER:
      return {{MBID_ENTER, "~Enter"}};
    case MB_ENTERCANCEL:
      return {{MBID_ENTER, "~Enter"}, {MBID_CANCEL, "~Cancel"}};
    default:
      return {{MBID_OK, "~OK"}};
  }
}

}  // namespace

// Shows a dialog or message box and dispatches the thread's messages until WinDismissDlg marks it
// dismissed, then hides it and returns the result. The window is not destroyed here; that stays
// with the caller. The model mutex is held only in short blocks, because it is not recursive and
// functions called in between, such as WinDismissDlg, lock it themselves.
ULONG RunModal(HWND hwnd) {
  HWND owner = 0;
  Kind kind = Kind::Plain;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* w = Find(hwnd);
    // The loop reads the calling thread's queue, so a window that belongs to another queue could
    // not be served by it and is refused.
    if (w == nullptr || w->queue != CurrentQueue()) {
      PlatSetPMError(PMERR_INVALID_HWND);
      return DID_ERROR;
    }
    if (w->initDismissed) {
      // Dismissed during WM_INITDLG: the loop does not run.
      w->initDismissed = false;
      // Both flags are cleared so that a later run of the same dialog enters the loop instead of
      // returning this old result.
      w->dismissed = false;
      return w->result;
    }
    w->dismissed = false;
    w->inModal = true;
    w->modalEnded = false;
    w->expectChecked = false;  // a modal run is an appearance of its own for the driver
    kind = w->kind;
    owner = w->owner;
  }
  // The owner takes no input while the modal window is up: the whole
  // top-level window it belongs to, with its menus and accelerators, as
  // PM disables the frame of a client that owns a dialog.
  if (owner != 0 && !IsPseudo(owner)) {
    // Climbs from the owner to the window just below the desktop. It stops before hwnd itself, so
    // that an owner lying inside the modal window does not get that window disabled; the depth
    // limit bounds the walk.
    for (int depth = 0; depth < 64; ++depth) {
      HWND parent = WinQueryWindow(owner, QW_PARENT);
      if (parent == 0 || IsPseudo(parent) || parent == hwnd) break;
      owner = parent;
    }
  }
  // Remembers whether this call did the disabling. When a second box comes up over an owner that
  // is already disabled, the inner run leaves it alone, and only the outer run enables it again.
  bool ownerDisabled = false;
  if (owner != 0 && !IsPseudo(owner) && WinIsWindowEnabled(owner)) {
    WinEnableWindow(owner, FALSE);
    ownerDisabled = true;
  }
  WinShowWindow(hwnd, TRUE);
  if (kind == Kind::MessageBox) {
    Notify(PMChange::MessageBox, hwnd);
    DriverBoxShown(hwnd);
  } else {
    Notify(PMChange::DialogShown, hwnd);
    DriverDialogShown(hwnd);
  }
  uint64_t deadline = 0;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    // A time limit applies only while a driver is attached and a nonzero limit is set; otherwise
    // the deadline stays 0.
    if (M().driver && M().modalLimitMs != 0) deadline = RealMs() + M().modalLimitMs;
  }
  ULONG result = DID_ERROR;
  bool ended = false;
  for (;;) {
    {
      std::lock_guard<std::mutex> g(M().mutex);
      Window* w = Find(hwnd);
      // Tested before each wait, so a dismissal made while the last message was dispatched ends
      // the loop without waiting for another one. A window destroyed by its own handler ends it
      // too.
      if (w == nullptr || w->dismissed) break;
    }
    QMSG m;
    int r = GetMsgUntil(&m, 0, 0, 0, deadline);
    if (r == 0) {
      // WM_QUIT ends the modal loop and stays for the thread's own loop.
      WinPostMsg(0, WM_QUIT, m.mp1, m.mp2);
      // Goes through WinDismissDlg so that the result map gets an entry; the lookup after the loop
      // then returns DID_CANCEL.
      WinDismissDlg(hwnd, DID_CANCEL);
      break;
    }
    if (r < 0) {
      // Of the negative returns only -1 is counted as unanswered; each of them ends the run with
      // DID_ERROR.
      if (r == -1) {
        std::lock_guard<std::mutex> g(M().mutex);
        M().unanswered++;
      }
      WinDismissDlg(hwnd, DID_ERROR);
      break;
    }
    WinDispatchMsg(0, &m);
  }
  {
    std::lock_guard<std::mutex> g(M().mutex);
    // The result is looked up by handle and not read from the window, so this works even when the
    // window is gone. The entry is removed once taken, so that it cannot answer a later run.
    // Without an entry the result stays DID_ERROR.
    auto it = M().results.find(hwnd);
    if (it != M().results.end()) {
      result = it->second;
      M().results.erase(it);
      ended = true;
    }
    if (Window* w = Find(hwnd)) {
      w->inModal = false;
      w->modalEnded = true;
      w->dismissed = false;
    }
    NotifyChangedLocked();
  }
  if (!ended) result = DID_ERROR;
  // A dismissal from another thread leaves the hiding to this loop.
  if (WinIsWindow(0, hwnd)) WinShowWindow(hwnd, FALSE);
  if (ownerDisabled) WinEnableWindow(owner, TRUE);
  Notify(PMChange::ModalEnded, hwnd, result);
  return result;
}

// Handles the box's buttons and keys. A press of any button but Help dismisses the box with the
// button's id, which RunModal then returns.
MRESULT MsgBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_COMMAND:
      // The Help button asks for help; the box stays.
      if (SHORT1FROMMP(mp1) == MBID_HELP) {
        HWND owner = WinQueryWindow(hwnd, QW_OWNER);
        if (owner != 0) WinSendMsg(owner, WM_HELP, mp1, mp2);
        return nullptr;
      }
      WinDismissDlg(hwnd, SHORT1FROMMP(mp1));
      return nullptr;
    case WM_CHAR: {
      USHORT fs = SHORT1FROMMP(mp1);
      // Key releases and plain characters are swallowed as handled, so each key acts once, on its
      // press.
      if ((fs & KC_KEYUP) || !(fs & KC_VIRTUALKEY)) return MRFROMLONG(TRUE);
      USHORT vk = SHORT2FROMMP(mp2);
      if (vk == VK_ESC) {
        // Escape answers Cancel; a box with a single button answers with it.
        if (WinWindowFromID(hwnd, MBID_CANCEL) != 0) {
          // Posted as a button command, so Escape takes the same path through WM_COMMAND as a
          // press on Cancel.
          WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(MBID_CANCEL), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
        } else {
          std::vector<HWND> buttons;
          for (HWND c : PlatEnumChildren(hwnd)) {
            PlatWindowInfo info;
            if (PlatQueryWindowInfo(c, &info) && info.className == "#3") buttons.push_back(c);
          }
          // Only a lone button is unambiguous. A Yes/No box has two buttons and no Cancel, so
          // Escape leaves it open.
          if (buttons.size() == 1) {
            PlatWindowInfo info;
            PlatQueryWindowInfo(buttons[0], &info);
            WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(info.id)),
                       MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
          }
        }
      } else if (vk == VK_NEWLINE || vk == VK_ENTER) {
        HWND def = FindDefaultButton(hwnd);
        if (def != 0) WinSendMsg(def, BM_CLICK, nullptr, nullptr);
      } else if (vk == VK_TAB || vk == VK_BACKTAB) {
        MoveTabFocus(hwnd, vk == VK_TAB);
      }
      return MRFROMLONG(TRUE);
    }
    case WM_CLOSE:
      // A box without a Cancel button ignores the request to close and waits for one of its
      // buttons.
      if (WinWindowFromID(hwnd, MBID_CANCEL) != 0) WinDismissDlg(hwnd, MBID_CANCEL);
      return nullptr;
    default:
      return FrameProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace pmi

using namespace pmi;

// Builds a dialog from its template without running a loop: a hidden frame first, then the
// controls, then the caller's procedure and WM_INITDLG. Returns 0 with the error set when the
// template is missing or a window cannot be made, and also 0 when the procedure destroys the
// dialog while initialising.
HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg, PVOID pCreateParams) {
  const ResDialog* tpl = PlatResFindDialog(hmod, idDlg);
  if (tpl == nullptr) {
    PlatSetPMError(PMERR_RESOURCE_NOT_FOUND);
    return 0;
  }
  if (hwndParent == 0) hwndParent = HWND_DESKTOP;
  FRAMECDATA fc;
  // Dialog frames take their frame controls from the template; menus and
  // accelerators of dialogs are built at run time by their procedures.
  fc.flCreateFlags = tpl->frameFlags & ~(FCF_MENU | FCF_ACCELTABLE | FCF_SHELLPOSITION);
  fc.hmodResources = hmod;
  fc.idResources = idDlg;
  // The frame is created hidden whatever the template says, so that the user does not see it being
  // filled; the template's WS_VISIBLE is honoured at the end.
  ULONG style = tpl->style & ~WS_VISIBLE;
  HWND dlg = WinCreateWindow(hwndParent, WC_FRAME, tpl->title.c_str(), style, tpl->x * kUnitX, tpl->y * kUnitY,
                             tpl->cx * kUnitX, tpl->cy * kUnitY, hwndOwner, HWND_TOP, idDlg, &fc, nullptr);
  if (dlg == 0) return 0;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* w = Find(dlg);
    w->kind = Kind::Dialog;
    w->dlgId = idDlg;
    w->dlgModule = hmod;
  }
  // Each control is both child of and owned by the dialog. Up to here the caller's procedure is
  // not installed, so it sees no messages from this building phase and finds all items present at
  // WM_INITDLG.
  for (const ResControl& c : tpl->controls) {
    HWND item = WinCreateWindow(dlg, c.windowClass.c_str(), c.text.c_str(), c.style, c.x * kUnitX, c.y * kUnitY,
                                c.cx * kUnitX, c.cy * kUnitY, dlg, HWND_TOP, c.id, nullptr, nullptr);
    if (item == 0) {
      // The error is fetched before the half-built dialog is destroyed, because that call may
      // change it, and is set again afterwards. If no code was recorded, PMERR_API_NOT_EXECUTED
      // stands in, so the caller does not see a failure without an error.
      ERRORID e = WinGetLastError(0);
      WinDestroyWindow(dlg);
      PlatSetPMError(ERRORIDERROR(e) != 0 ? ERRORIDERROR(e) : PMERR_API_NOT_EXECUTED);
      return 0;
    }
  }
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* w = Find(dlg);
    // The dialog procedure is the dialog window's procedure; WinDefDlgProc
    // hands on what it does not handle to the frame.
    w->proc = pfnDlgProc != nullptr ? pfnDlgProc : WinDefDlgProc;
  }
  HWND first = FirstTabStop(dlg);
  MRESULT r = CallProc(dlg, WM_INITDLG, MPFROMHWND(first), pCreateParams);
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* w = Find(dlg);
    if (w == nullptr) return 0;  // destroyed by its own initialisation
    // Keeps a dismissal made during WM_INITDLG apart from later ones; RunModal looks at this flag
    // to return the result at once instead of showing the dialog.
    w->initDismissed = w->dismissed;
  }
  // A null answer to WM_INITDLG leaves the focus to this function. A nonzero answer means the
  // procedure has placed it itself, and it must not be moved.
  if (r == nullptr && first != 0) FocusDialogItem(first);
  // A template without WS_VISIBLE stays hidden until the caller or RunModal shows it. One that is
  // already dismissed is not shown, so it does not flash up.
  if (tpl->style & WS_VISIBLE) {
    bool dismissed = false;
    {
      std::lock_guard<std::mutex> g(M().mutex);
      dismissed = Find(dlg)->dismissed;
    }
    if (!dismissed) {
      WinShowWindow(dlg, TRUE);
      Notify(PMChange::DialogShown, dlg);
      DriverDialogShown(dlg);
    }
  }
  return dlg;
}

ULONG WinProcessDlg(HWND hwndDlg) { return RunModal(hwndDlg); }

// Loads, runs and destroys the dialog in one call. DID_ERROR is also the answer when loading
// fails, and nothing is left to destroy then.
ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg, PVOID pCreateParams) {
  HWND dlg = WinLoadDlg(hwndParent, hwndOwner, pfnDlgProc, hmod, idDlg, pCreateParams);
  if (dlg == 0) return DID_ERROR;
  ULONG r = WinProcessDlg(dlg);
  WinDestroyWindow(dlg);
  return r;
}

// Records the result and marks the window dismissed; it neither destroys the window nor waits for
// the modal loop to end. It may be called from any thread, and a dialog without a loop is simply
// hidden when its own thread calls.
BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult) {
  bool other = false;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* w = Find(hwndDlg);
    if (w == nullptr) {
      PlatSetPMError(PMERR_INVALID_HWND);
      return FALSE;
    }
    w->dismissed = true;
    // Results are 16 bits wide: 0x12345 is kept as 0x2345.
    w->result = usResult & 0xFFFF;
    M().results[hwndDlg] = w->result;
    other = w->queue != CurrentQueue();
    NotifyChangedLocked();
  }
  if (other) {
    // Wake the dialog's own loop; it hides the dialog there.
    WinPostMsg(hwndDlg, WM_NULL, nullptr, nullptr);
  } else {
    WinShowWindow(hwndDlg, FALSE);
  }
  return TRUE;
}

// Handles what the dialog procedure passes on. Any WM_COMMAND that reaches it dismisses the dialog
// with the command's id, so a procedure must keep back the commands that should leave the dialog
// open.
MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      return nullptr;
    case WM_COMMAND:
      WinDismissDlg(hwndDlg, SHORT1FROMMP(mp1));
      return nullptr;
    case WM_CLOSE:
      // Turned into a posted Cancel command, so that the dialog procedure can still handle or
      // refuse it before the dialog is dismissed.
      WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
      return nullptr;
    case WM_CHAR: {
      USHORT fs = SHORT1FROMMP(mp1);
      if ((fs & KC_KEYUP) || !(fs & KC_VIRTUALKEY)) return nullptr;
      USHORT vk = SHORT2FROMMP(mp2);
      if (vk == VK_ESC) {
        // Escape cancels through WM_COMMAND 2 whether or not a button 2
        // exists, so that the dialog procedure sees it first.
        WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
        return MRFROMLONG(TRUE);
      }
      if (vk == VK_NEWLINE || vk == VK_ENTER) {
        HWND def = FindDefaultButton(hwndDlg);
        if (def != 0) WinSendMsg(def, BM_CLICK, nullptr, nullptr);
        // Enter counts as handled even without an enabled default button.
        return MRFROMLONG(TRUE);
      }
      if (vk == VK_TAB || vk == VK_BACKTAB) {
        MoveTabFocus(hwndDlg, vk == VK_TAB);
        return MRFROMLONG(TRUE);
      }
      return nullptr;
    }
    default:
      return FrameProc(hwndDlg, msg, mp1, mp2);
  }
}

// A null return may be the item's own answer or a missing item; only the error code tells them
// apart.
MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2) {
  HWND item = WinWindowFromID(hwndDlg, idItem);
  if (item == 0) {
    PlatSetPMError(PMERR_INVALID_HWND);
    return nullptr;
  }
  return WinSendMsg(item, msg, mp1, mp2);
}

LONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, PSZ pchBuffer) {
  HWND item = WinWindowFromID(hwndDlg, idItem);
  if (item == 0) {
    // The buffer is emptied for a missing item, so a caller that ignores the return value does not
    // read old bytes.
    if (pchBuffer != nullptr && cchBufferMax > 0) *pchBuffer = 0;
    PlatSetPMError(PMERR_INVALID_HWND);
    return 0;
  }
  return WinQueryWindowText(item, cchBufferMax, pchBuffer);
}

LONG WinQueryDlgItemTextLength(HWND hwndDlg, ULONG idItem) {
  HWND item = WinWindowFromID(hwndDlg, idItem);
  if (item == 0) {
    PlatSetPMError(PMERR_INVALID_HWND);
    return 0;
  }
  return WinQueryWindowTextLength(item);
}

BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText) {
  HWND item = WinWindowFromID(hwndDlg, idItem);
  if (item == 0) {
    PlatSetPMError(PMERR_INVALID_HWND);
    return FALSE;
  }
  return WinSetWindowText(item, pszText);
}

// Reads the whole text as a decimal number. *pResult is written only on success.
BOOL WinQueryDlgItemShort(HWND hwndDlg, ULONG idItem, SHORT* pResult, BOOL fSigned) {
  char buf[32];
  if (pResult == nullptr) return FALSE;
  if (WinWindowFromID(hwndDlg, idItem) == 0) return FALSE;
  WinQueryDlgItemText(hwndDlg, idItem, sizeof buf, buf);
  char* end = nullptr;
  long v = std::strtol(buf, &end, 10);
  // Rejects text without digits and text with anything after the number: "12x" stops at the x and
  // fails.
  if (end == buf || *end != 0) return FALSE;
  // The range depends on fSigned: "40000" fails as signed but passes as unsigned. It is then
  // stored in the SHORT as -25536, which the caller reads back as 40000 through a USHORT.
  if (fSigned ? (v < -32768 || v > 32767) : (v < 0 || v > 65535)) return FALSE;
  *pResult = static_cast<SHORT>(v);
  return TRUE;
}

BOOL WinSetDlgItemShort(HWND hwndDlg, ULONG idItem, USHORT usValue, BOOL fSigned) {
  // The same 16 bits give different texts: 65535 becomes "-1" when signed and "65535" when not.
  std::string text = fSigned ? std::to_string(static_cast<SHORT>(usValue)) : std::to_string(usValue);
  return WinSetDlgItemText(hwndDlg, idItem, text.c_str());
}

BOOL PlatCenterWindow(HWND hwnd) {
  PlatWindowInfo info;
  if (!PlatQueryWindowInfo(hwnd, &info)) {
    PlatSetPMError(PMERR_INVALID_HWND);
    return FALSE;
  }
  RECTL parent;
  WinQueryWindowRect(info.parent, &parent);
  // In a parent 640 wide and 480 high, a box of 360 by 96 goes to x 140, y 192. A window larger
  // than its parent gets negative coordinates, so it overhangs evenly on both sides.
  LONG x = (parent.xRight - info.cx) / 2;
  LONG y = (parent.yTop - info.cy) / 2;
  return WinSetWindowPos(hwnd, 0, x, y, 0, 0, SWP_MOVE);
}

// Builds a box from the text and style, runs it modally and returns the id of the button chosen,
// or MBID_ERROR when the thread has no message queue or the box cannot be created.
ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle) {
  {
    std::lock_guard<std::mutex> g(M().mutex);
    RegisterBuiltins();
    if (CurrentQueue() == nullptr) {
      PlatSetPMError(PMERR_INVALID_HMQ);
      return MBID_ERROR;
    }
    // An owner handle that no longer names a window is dropped, so the message still appears, just
    // without an owner.
    if (hwndOwner != 0 && !IsPseudo(hwndOwner) && Find(hwndOwner) == nullptr) hwndOwner = 0;
  }
  if (hwndParent == 0) hwndParent = HWND_DESKTOP;
  // A box owned by a window of another thread still runs here; only the
  // owner relation is kept.
  std::string caption = pszCaption != nullptr ? pszCaption : "Error";
  std::string text = pszText != nullptr ? pszText : "";
  FRAMECDATA fc;
  fc.flCreateFlags = FCF_TITLEBAR | FCF_DLGBORDER | ((flStyle & MB_MOVEABLE) ? FCF_SYSMENU : 0);
  LONG lines = 1 + static_cast<LONG>(std::count(text.begin(), text.end(), '\n'));
  // The height grows by 16 pixels for each line break: "a\nb" has two lines and gives 112, of
  // which the text field takes 32. Long lines do not widen the box.
  LONG cx = 360, cy = 80 + 16 * lines;
  HWND box = WinCreateWindow(hwndParent, "#MsgBox", caption.c_str(), FS_DLGBORDER, 0, 0, cx, cy, hwndOwner, HWND_TOP,
                             idWindow, &fc, nullptr);
  if (box == 0) return MBID_ERROR;
  {
    std::lock_guard<std::mutex> g(M().mutex);
    Window* w = Find(box);
    w->kind = Kind::MessageBox;
    w->mbStyle = flStyle;
    w->state["text"] = text;
  }
  WinCreateWindow(box, WC_STATIC, text.c_str(), WS_VISIBLE, 10, 50, cx - 20, cy - 80, box, HWND_TOP, 0xFFFF,
                  nullptr, nullptr);
  std::vector<BoxButton> buttons = ButtonsOf(flStyle);
  if (flStyle & MB_HELP) buttons.push_back({MBID_HELP, "Help"});
  size_t def = (flStyle & MB_DEFBUTTON3) ? 2 : (flStyle & MB_DEFBUTTON2) ? 1 : 0;
  // A default position beyond the last button falls back to the first: MB_DEFBUTTON3 on an
  // OK/Cancel box gives index 2 of two buttons, so OK becomes the default.
  if (def >= buttons.size()) def = 0;
  HWND focus = 0;
  for (size_t i = 0; i < buttons.size(); ++i) {
    ULONG style = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | (i == def ? BS_DEFAULT : 0);
    if (buttons[i].id == MBID_HELP) style |= BS_HELP;
    // Buttons start every 80 pixels and are 70 wide. The largest set, three buttons and Help, ends
    // at 320 and fits the width of 360.
    HWND b = WinCreateWindow(box, WC_BUTTON, buttons[i].text, style, 10 + static_cast<LONG>(i) * 80, 10, 70, 24, box,
                             HWND_BOTTOM, buttons[i].id, nullptr, nullptr);
    if (i == def) focus = b;
  }
  PlatCenterWindow(box);
  if (focus != 0) WinSetFocus(HWND_DESKTOP, focus);
  // The box was created without WS_VISIBLE, so it first appears here, complete and centred.
  ULONG r = RunModal(box);
  // The driver is told the result while the box still exists; the window is destroyed only
  // afterwards.
  DriverBoxEnded(box, r);
  WinDestroyWindow(box);
  return r;
}
