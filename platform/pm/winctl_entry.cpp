// Entry fields: one line of text with a limit, a selection, a first visible
// character and read-only state. The text is the window text.
#include <algorithm>

#include "platform/pm/winctl_int.h"

namespace {

// Positions are character offsets into the window text. The selection runs between anchor and
// cursor, in either direction, and is empty when they are equal. The mutex guards all the other
// fields, but not the text.
class EntryData : public PlatControlData {
 public:
  std::mutex mtx;
  ULONG limit = ENTRY_DEFAULT_LIMIT;
  LONG anchor = 0;
  LONG cursor = 0;
  LONG firstChar = 0;
  bool readOnly = false;
  // Set by every EfSetText and cleared when EM_QUERYCHANGED reads it.
  bool changed = false;
  // When false, typing replaces the character at the cursor.
  bool insert = true;
};

std::shared_ptr<EntryData> EfEnsure(HWND hwnd) {
  auto d = PlatCtlData<EntryData>(hwnd);
  if (!d) {
    d = std::make_shared<EntryData>();
    // The style is read once, when the data is made; from then on EM_SETREADONLY changes this
    // field and leaves the style alone.
    d->readOnly = (PlatCtlStyle(hwnd) & ES_READONLY) != 0;
    PlatSetControlData(hwnd, d);
  }
  return d;
}

std::string EfText(HWND hwnd) {
  LONG n = WinQueryWindowTextLength(hwnd);
  // One byte more than the length, for the terminator. The string is then cut to what was really
  // copied: a length of 5 gives a buffer of 6 and a result of 5.
  std::string s(static_cast<size_t>(std::max<LONG>(n, 0)) + 1, '\0');
  LONG got = WinQueryWindowText(hwnd, static_cast<LONG>(s.size()), s.data());
  s.resize(static_cast<size_t>(std::max<LONG>(got, 0)));
  return s;
}

// Stores new text and tells the owner; the first visible character follows
// the cursor so that it stays in view.
void EfSetText(HWND hwnd, EntryData& d, const std::string& text, LONG cursor) {
  LONG oldFirst;
  LONG newFirst;
  {
    std::lock_guard<std::mutex> lock(d.mtx);
    // New text always ends with an empty selection at the given position, held within the text.
    d.anchor = d.cursor = std::clamp<LONG>(cursor, 0, static_cast<LONG>(text.size()));
    oldFirst = d.firstChar;
    // A cursor left of the visible part pulls it along: first character 8 with the cursor at 3
    // becomes 3.
    if (d.firstChar > d.cursor) d.firstChar = d.cursor;
    if (d.firstChar > static_cast<LONG>(text.size())) d.firstChar = static_cast<LONG>(text.size());
    newFirst = d.firstChar;
    d.changed = true;
  }
  // Stored before the owner is told, so a handler for EN_CHANGE reads the new text. The lock is
  // released by then, so the handler may also query the field.
  PlatStoreWindowText(hwnd, text);
  PlatCtlNotify(hwnd, EN_CHANGE, MPFROMHWND(hwnd));
  if (newFirst != oldFirst) PlatCtlNotify(hwnd, EN_SCROLL, MPFROMHWND(hwnd));
}

// Replaces the selection with typed text, within the limit.
bool EfReplaceSel(HWND hwnd, EntryData& d, const std::string& typed) {
  std::string text = EfText(hwnd);
  LONG lo, hi;
  ULONG limit;
  {
    std::lock_guard<std::mutex> lock(d.mtx);
    // The anchor may lie behind the cursor, hence min and max. The clamp keeps both offsets inside
    // the text just read, as substr would throw on a start beyond its end.
    lo = std::clamp<LONG>(std::min(d.anchor, d.cursor), 0, static_cast<LONG>(text.size()));
    hi = std::clamp<LONG>(std::max(d.anchor, d.cursor), 0, static_cast<LONG>(text.size()));
    limit = d.limit;
  }
  std::string next = text.substr(0, static_cast<size_t>(lo));
  size_t rest = text.size() - static_cast<size_t>(hi);
  bool overwrite = false;
  {
    std::lock_guard<std::mutex> lock(d.mtx);
    // Overwriting applies with an empty selection and a character under the cursor; at the end of
    // the text, typing appends in both modes.
    overwrite = !d.insert && lo == hi && hi < static_cast<LONG>(text.size());
  }
  // The tail loses as many characters as are typed: "abc" with the cursor at 1 and "X" typed keeps
  // just "c" and becomes "aXc".
  if (overwrite) rest -= std::min(rest, typed.size());
  // The comparison guards the unsigned subtraction against wrapping when the kept text already
  // exceeds the limit. Example: "abcdef", limit 8, selection 2 to 4 keeps "ab" and "ef", so there
  // is room for 4; "X" gives "abXef" with the cursor at 3.
  size_t room = limit > next.size() + rest ? limit - next.size() - rest : 0;
  // On overflow nothing is changed. An empty string never overflows, so deleting works even when
  // the text is longer than a limit lowered later.
  if (typed.size() > room) {
    PlatCtlNotify(hwnd, EN_OVERFLOW, MPFROMHWND(hwnd));
    WinAlarm(HWND_DESKTOP, WA_WARNING);
    return false;
  }
  next += typed;
  next += text.substr(text.size() - rest);
  EfSetText(hwnd, d, next, lo + static_cast<LONG>(typed.size()));
  return true;
}

// The position is clamped, so callers may pass one step beyond either end. Unless extending, the
// anchor follows and the selection collapses.
void EfMove(HWND hwnd, EntryData& d, LONG pos, bool extend) {
  LONG len = WinQueryWindowTextLength(hwnd);
  std::lock_guard<std::mutex> lock(d.mtx);
  d.cursor = std::clamp<LONG>(pos, 0, len);
  if (!extend) d.anchor = d.cursor;
}

}  // namespace

MRESULT PlatCtlEntryProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE:
      EfEnsure(hwnd);
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_SETWINDOWPARAMS: {
      auto* p = static_cast<WNDPARAMS*>(PVOIDFROMMP(mp1));
      // Other window parameters are left to the default procedure. Text is handled here so that
      // the limit, the cursor and the notifications apply; read-only state does not stop the
      // program from setting it.
      if (!p || !(p->fsStatus & WPM_TEXT)) return WinDefWindowProc(hwnd, msg, mp1, mp2);
      auto d = EfEnsure(hwnd);
      std::string text = p->pszText ? std::string(p->pszText) : std::string();
      ULONG limit;
      {
        std::lock_guard<std::mutex> lock(d->mtx);
        limit = d->limit;
      }
      // A text longer than the limit is cut to it, as typing could not
      // have made it longer.
      if (text.size() > limit) text.resize(limit);
      EfSetText(hwnd, *d, text, 0);
      return MRFROMLONG(TRUE);
    }
    case EM_SETTEXTLIMIT: {
      auto d = EfEnsure(hwnd);
      ULONG limit = SHORT1FROMMP(mp1);
      // A refused limit leaves the old one in force. An accepted one does not shorten the present
      // text; it counts from the next insertion or text setting.
      if (limit > ENTRY_MAX_LIMIT) {
        PlatCtlNotify(hwnd, EN_MEMERROR, MPFROMHWND(hwnd));
        return MRFROMLONG(FALSE);
      }
      std::lock_guard<std::mutex> lock(d->mtx);
      d->limit = limit;
      return MRFROMLONG(TRUE);
    }
    case EM_QUERYSEL: {
      auto d = EfEnsure(hwnd);
      std::lock_guard<std::mutex> lock(d->mtx);
      // Reported as low and high end, without the direction: anchor 5 and cursor 2 give 2 and 5.
      return MRFROM2SHORT(static_cast<USHORT>(std::min(d->anchor, d->cursor)),
                          static_cast<USHORT>(std::max(d->anchor, d->cursor)));
    }
    case EM_SETSEL: {
      auto d = EfEnsure(hwnd);
      LONG len = WinQueryWindowTextLength(hwnd);
      {
        std::lock_guard<std::mutex> lock(d->mtx);
        // The first value becomes the anchor and the second the cursor, so a selection may be set
        // backwards. Each is clamped to the text.
        d->anchor = std::clamp<LONG>(static_cast<SHORT>(SHORT1FROMMP(mp1)), 0, len);
        d->cursor = std::clamp<LONG>(static_cast<SHORT>(SHORT2FROMMP(mp1)), 0, len);
      }
      PlatNotifyControlChanged(hwnd, "selection");
      return MRFROMLONG(TRUE);
    }
    case EM_QUERYCHANGED: {
      auto d = EfEnsure(hwnd);
      std::lock_guard<std::mutex> lock(d->mtx);
      // Reading resets the flag, so each query reports changes since the one before.
      bool was = d->changed;
      d->changed = false;
      return MRFROMLONG(was ? TRUE : FALSE);
    }
    case EM_QUERYFIRSTCHAR: {
      auto d = EfEnsure(hwnd);
      std::lock_guard<std::mutex> lock(d->mtx);
      return MRFROMLONG(static_cast<ULONG>(d->firstChar));
    }
    case EM_SETFIRSTCHAR: {
      auto d = EfEnsure(hwnd);
      LONG len = WinQueryWindowTextLength(hwnd);
      LONG want = static_cast<SHORT>(SHORT1FROMMP(mp1));
      // A position outside the text is refused and not clamped; the one just behind the last
      // character is allowed.
      if (want < 0 || want > len) return MRFROMLONG(FALSE);
      bool moved;
      {
        std::lock_guard<std::mutex> lock(d->mtx);
        moved = d->firstChar != want;
        d->firstChar = want;
      }
      if (moved) PlatCtlNotify(hwnd, EN_SCROLL, MPFROMHWND(hwnd));
      return MRFROMLONG(TRUE);
    }
    case EM_QUERYREADONLY: {
      auto d = EfEnsure(hwnd);
      std::lock_guard<std::mutex> lock(d->mtx);
      return MRFROMLONG(d->readOnly ? TRUE : FALSE);
    }
    case EM_SETREADONLY: {
      auto d = EfEnsure(hwnd);
      std::lock_guard<std::mutex> lock(d->mtx);
      bool was = d->readOnly;
      d->readOnly = SHORT1FROMMP(mp1) != 0;
      return MRFROMLONG(was ? TRUE : FALSE);
    }
    case EM_SETINSERTMODE: {
      auto d = EfEnsure(hwnd);
      std::lock_guard<std::mutex> lock(d->mtx);
      bool was = d->insert;
      d->insert = SHORT1FROMMP(mp1) != 0;
      return MRFROMLONG(was ? TRUE : FALSE);
    }
    case EM_CLEAR:
    case EM_CUT: {
      // There is no clipboard; cutting removes the selection as clearing does.
      auto d = EfEnsure(hwnd);
      {
        std::lock_guard<std::mutex> lock(d->mtx);
        // Read-only state must be tested here, as EfReplaceSel does not do it. The block releases
        // the lock before EfReplaceSel takes it again.
        if (d->readOnly || d->anchor == d->cursor) return MRFROMLONG(FALSE);
      }
      return MRFROMLONG(EfReplaceSel(hwnd, *d, "") ? TRUE : FALSE);
    }
    case EM_COPY:
    case EM_PASTE:
      return MRFROMLONG(FALSE);
    case WM_CHAR: {
      USHORT fs = SHORT1FROMMP(mp1);
      auto d = EfEnsure(hwnd);
      bool readOnly;
      LONG cursor, anchor;
      {
        std::lock_guard<std::mutex> lock(d->mtx);
        readOnly = d->readOnly;
        cursor = d->cursor;
        anchor = d->anchor;
      }
      // Releases end here and do not reach the owner.
      if (fs & KC_KEYUP) return MRFROMLONG(FALSE);
      // Shift keeps the anchor in place, so the movement keys below extend the selection.
      bool extend = (fs & KC_SHIFT) != 0;
      if (fs & KC_VIRTUALKEY) {
        USHORT vk = SHORT2FROMMP(mp2);
        LONG len = WinQueryWindowTextLength(hwnd);
        switch (vk) {
          case VK_LEFT: EfMove(hwnd, *d, cursor - 1, extend); return MRFROMLONG(TRUE);
          case VK_RIGHT: EfMove(hwnd, *d, cursor + 1, extend); return MRFROMLONG(TRUE);
          case VK_HOME: EfMove(hwnd, *d, 0, extend); return MRFROMLONG(TRUE);
          case VK_END: EfMove(hwnd, *d, len, extend); return MRFROMLONG(TRUE);
          case VK_INSERT: {
            {
              std::lock_guard<std::mutex> lock(d->mtx);
              d->insert = !d->insert;
            }
            PlatCtlNotify(hwnd, EN_INSERTMODETOGGLE, MPFROMHWND(hwnd));
            return MRFROMLONG(TRUE);
          }
          case VK_BACKSPACE:
          case VK_DELETE: {
            // A read-only field still consumes the key, so it does not go on to the owner.
            if (readOnly) return MRFROMLONG(TRUE);
            if (anchor == cursor) {
              // Without a selection, the character to delete is selected first. In "abc" with the
              // cursor at 2, Backspace takes 1 to 2 and leaves "ac", while Delete takes 2 to 3 and
              // leaves "ab". At the start or the end there may be nothing to take, and the key is
              // simply consumed.
              LONG from = vk == VK_BACKSPACE ? cursor - 1 : cursor;
              if (from < 0 || from >= len) return MRFROMLONG(TRUE);
              std::lock_guard<std::mutex> lock(d->mtx);
              d->anchor = from;
              d->cursor = from + 1;
            }
            EfReplaceSel(hwnd, *d, "");
            return MRFROMLONG(TRUE);
          }
          default:
            break;
        }
      }
      // Space can arrive as a virtual key and a character at once, so it is the one virtual key
      // let through. Ctrl and Alt combinations are left to the owner.
      if ((fs & KC_CHAR) && !(fs & (KC_CTRL | KC_ALT)) && !(fs & KC_VIRTUALKEY && SHORT2FROMMP(mp2) != VK_SPACE)) {
        USHORT ch = SHORT1FROMMP(mp2);
        // Takes single-byte characters; control codes and 0x7F fall through to the owner.
        if (ch >= 0x20 && ch < 0x100 && ch != 0x7F) {
          if (readOnly) {
            WinAlarm(HWND_DESKTOP, WA_WARNING);
            return MRFROMLONG(TRUE);
          }
          EfReplaceSel(hwnd, *d, std::string(1, static_cast<char>(ch)));
          return MRFROMLONG(TRUE);
        }
      }
      // Enter, Escape, Tab and the rest go on to the owner (the dialog).
      HWND owner = PlatCtlOwner(hwnd);
      return owner ? WinSendMsg(owner, WM_CHAR, mp1, mp2) : MRFROMLONG(FALSE);
    }
    case WM_SETFOCUS:
      PlatCtlNotify(hwnd, LONGFROMMP(mp2) ? EN_SETFOCUS : EN_KILLFOCUS, MPFROMHWND(hwnd));
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

std::string PlatCtlEntryText(HWND hwndEntry) {
  // A window without entry data yields an empty string, not its window text.
  if (!PlatCtlData<EntryData>(hwndEntry)) return std::string();
  return EfText(hwndEntry);
}

// Keeps anchor and cursor apart, so the direction that EM_QUERYSEL loses can be seen here. Without
// data the result is as PlatCtlTextSel initialises itself.
PlatCtlTextSel PlatCtlEntrySel(HWND hwndEntry) {
  PlatCtlTextSel sel;
  auto d = PlatCtlData<EntryData>(hwndEntry);
  if (!d) return sel;
  std::lock_guard<std::mutex> lock(d->mtx);
  sel.anchor = d->anchor;
  sel.cursor = d->cursor;
  return sel;
}

// Zero means no entry data, but it is also what a field reports whose limit was set to 0.
ULONG PlatCtlEntryLimit(HWND hwndEntry) {
  auto d = PlatCtlData<EntryData>(hwndEntry);
  if (!d) return 0;
  std::lock_guard<std::mutex> lock(d->mtx);
  return d->limit;
}
