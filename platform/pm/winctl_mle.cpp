// Multi-line edits.
#include "platform/pm/winctl_mle.h"

#include <algorithm>
#include <cstring>

#include "platform/pm/winctl_int.h"

// Implements the multi-line edit control: one string with "\n" line ends, a selection, one undo
// state and a buffer for import and export. The line functions turn positions into lines and back
// by scanning that string, so no line table has to be kept in step. PlatCtlMleProc hands keys to
// MlChar and handles the MLM_ messages itself; both work on the window's MleData under its mutex
// and insert or delete through MlReplace. MlChanged announces a new text and takes the mutex
// again, so it must be called after the release.
LONG PlatMleLineCount(const std::string& text) {
  return static_cast<LONG>(std::count(text.begin(), text.end(), '\n')) + 1;
}

LONG PlatMleLineFromChar(const std::string& text, LONG ipt) {
  if (ipt < 0 || ipt > static_cast<LONG>(text.size())) return -1;
  return static_cast<LONG>(std::count(text.begin(), text.begin() + ipt, '\n'));
}

LONG PlatMleCharFromLine(const std::string& text, LONG line) {
  if (line < 0) return -1;
  size_t pos = 0;
  for (LONG l = 0; l < line; ++l) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) return -1;
    pos = nl + 1;
  }
  return static_cast<LONG>(pos);
}

LONG PlatMleLineLength(const std::string& text, LONG ipt) {
  LONG line = PlatMleLineFromChar(text, ipt);
  if (line < 0) return -1;
  // start cannot be -1 here, as the line was just found in the same text. The result covers the
  // whole line around ipt with its "\n": in "ab\ncd" it is 3 for ipt 1 and 2 for ipt 4.
  LONG start = PlatMleCharFromLine(text, line);
  size_t nl = text.find('\n', static_cast<size_t>(start));
  size_t end = nl == std::string::npos ? text.size() : nl + 1;
  return static_cast<LONG>(end) - start;
}

std::string PlatMleFromFormat(const std::string& bytes, ULONG format) {
  if (format == MLFIE_NOTRANS) return bytes;
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Only a "\r" right before a "\n" is dropped, so "a\r\nb" becomes "a\nb"; a lone "\r", or one
    // at the very end, stays as text.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    out += bytes[i];
  }
  return out;
}

LONG PlatMleFormatLength(const std::string& text, ULONG format) {
  LONG n = static_cast<LONG>(text.size());
  // A "\n" counts twice in the translated formats, because MLM_EXPORT writes it as "\r\n":
  // "ab\ncd" gives 6 instead of 5.
  if (format != MLFIE_NOTRANS) n += static_cast<LONG>(std::count(text.begin(), text.end(), '\n'));
  return n;
}

// ---------------------------------------------------------------------------

namespace {

class MleData : public PlatControlData {
 public:
  std::mutex mtx;
  std::string text;
  // The selection lies between anchor and cursor, in either order, so users take the minimum and
  // maximum; equal values mean that nothing is selected. Both have to stay within 0 to Len(),
  // because MLM_QUERYSELTEXT copies by them without a check.
  LONG anchor = 0;
  LONG cursor = 0;
  LONG limit = -1;  // -1: no limit
  bool wrap = false;
  bool readOnly = false;
  bool insert = true;
  bool refresh = true;
  bool changed = false;
  bool hasUndo = false;
  std::string undoText;
  LONG undoAnchor = 0, undoCursor = 0;
  ULONG format = MLFIE_CFTEXT;
  // Borrowed from the caller of MLM_SETIMPORTEXPORT and not freed here. It must stay valid for
  // ieSize bytes as long as imports and exports are made.
  char* ieBuffer = nullptr;
  ULONG ieSize = 0;
  FATTRS font;
  LONG firstChar = 0;
  LONG tabStop = 64;
  bool ignoreTab = false;

  LONG Len() const { return static_cast<LONG>(text.size()); }
  LONG Clamp(LONG ipt) const { return std::clamp<LONG>(ipt, 0, Len()); }
  // Has to run before a change, since it copies the text and selection as they stand. There is one
  // level only: a new snapshot replaces the last.
  void Snapshot() {
    undoText = text;
    undoAnchor = anchor;
    undoCursor = cursor;
    hasUndo = true;
  }
};

std::shared_ptr<MleData> MlEnsure(HWND hwnd) {
  auto d = PlatCtlData<MleData>(hwnd);
  if (!d) {
    d = std::make_shared<MleData>();
    ULONG style = PlatCtlStyle(hwnd);
    d->readOnly = (style & MLS_READONLY) != 0;
    d->wrap = (style & MLS_WORDWRAP) != 0;
    d->ignoreTab = (style & MLS_IGNORETAB) != 0;
    PlatSetControlData(hwnd, d);
  }
  return d;
}

// Replaces [lo, hi) with s under the lock; false when the limit forbids it.
bool MlReplace(MleData& d, LONG lo, LONG hi, const std::string& s) {
  // The ends are clamped and put in order, so callers need not do so. The selection is not
  // touched: the caller must move anchor and cursor afterwards, or they may point past a shorter
  // text.
  lo = d.Clamp(lo);
  hi = d.Clamp(hi);
  if (lo > hi) std::swap(lo, hi);
  // The length after the change is what counts. With limit 10 and 8 characters, replacing 2 by 4
  // gives 10 and is allowed, while replacing 2 by 5 gives 11 and is refused with nothing changed.
  if (d.limit >= 0 && d.Len() - (hi - lo) + static_cast<LONG>(s.size()) > d.limit) return false;
  d.text.replace(static_cast<size_t>(lo), static_cast<size_t>(hi - lo), s);
  d.changed = true;
  return true;
}

// Keeps insertion points after a change at lo that removed `removed` and
// added `added` characters.
LONG MlShift(LONG ipt, LONG lo, LONG removed, LONG added) {
  // Deleting 3 characters at 5 leaves 5 alone, moves 6 from inside the gap to 5, and 10 to 7. A
  // point exactly at lo stays before text inserted there, so an import at the cursor leaves the
  // cursor in front of the new text.
  if (ipt <= lo) return ipt;
  if (ipt < lo + removed) return lo + added;
  return ipt - removed + added;
}

void MlChanged(HWND hwnd, MleData& d) {
  // The window text follows the content, so that readers of window texts
  // see what the pane shows.
  std::string text;
  {
    // A copy is taken so that the store and the notices run without the mutex; an owner may answer
    // MLN_CHANGE with queries that need it.
    std::lock_guard<std::mutex> lock(d.mtx);
    text = d.text;
  }
  PlatStoreWindowText(hwnd, text);
  PlatNotifyControlChanged(hwnd, "text");
  PlatCtlNotify(hwnd, MLN_CHANGE, MPFROMHWND(hwnd));
}

LONG MlColumn(const std::string& text, LONG ipt) {
  return ipt - PlatMleCharFromLine(text, PlatMleLineFromChar(text, ipt));
}

// The position in line `line` nearest to column `col`, never past its "\n".
LONG MlAtColumn(const std::string& text, LONG line, LONG col) {
  LONG start = PlatMleCharFromLine(text, line);
  if (start < 0) return static_cast<LONG>(text.size());
  LONG len = PlatMleLineLength(text, start);
  bool hasEnd = start + len > 0 && static_cast<size_t>(start + len) <= text.size() && len > 0 &&
                text[static_cast<size_t>(start + len - 1)] == '\n';
  LONG last = start + len - (hasEnd ? 1 : 0);
  // col may be "as far as the line goes" (End): compare before adding.
  return col >= last - start ? last : start + col;
}

MRESULT MlChar(HWND hwnd, MleData& d, MPARAM mp1, MPARAM mp2) {
  USHORT fs = SHORT1FROMMP(mp1);
  if (fs & KC_KEYUP) return MRFROMLONG(FALSE);
  USHORT vk = (fs & KC_VIRTUALKEY) ? SHORT2FROMMP(mp2) : 0;
  bool extend = (fs & KC_SHIFT) != 0;
  bool changed = false;
  bool handled = true;
  bool beep = false;
  {
    std::lock_guard<std::mutex> lock(d.mtx);
    const std::string& t = d.text;
    LONG cur = d.cursor;
    LONG line = PlatMleLineFromChar(t, cur);
    LONG to = -1;
    switch (vk) {
      case VK_LEFT: to = cur - 1; break;
      case VK_RIGHT: to = cur + 1; break;
      // The column is taken afresh from the cursor at each step. Going from column 8 through a
      // line of 3 characters, the cursor enters the line after it at column 3.
      case VK_UP: to = line > 0 ? MlAtColumn(t, line - 1, MlColumn(t, cur)) : cur; break;
      case VK_DOWN:
        to = line + 1 < PlatMleLineCount(t) ? MlAtColumn(t, line + 1, MlColumn(t, cur)) : cur;
        break;
      case VK_HOME: to = (fs & KC_CTRL) ? 0 : PlatMleCharFromLine(t, line); break;
      case VK_END: to = (fs & KC_CTRL) ? d.Len() : MlAtColumn(t, line, 0x7FFFFFFF); break;
      // A page is 8 lines, whatever the height of the window, and stops at the first or last line.
      case VK_PAGEUP: to = MlAtColumn(t, std::max<LONG>(0, line - 8), MlColumn(t, cur)); break;
      case VK_PAGEDOWN:
        to = MlAtColumn(t, std::min<LONG>(PlatMleLineCount(t) - 1, line + 8), MlColumn(t, cur));
        break;
      case VK_INSERT: d.insert = !d.insert; break;
      default: break;
    }
    if (to >= 0) {
      // Without Shift the anchor follows and the selection collapses; with Shift the anchor stays
      // and the selection reaches from it to the new cursor.
      d.cursor = d.Clamp(to);
      if (!extend) d.anchor = d.cursor;
    } else if (vk == VK_INSERT) {
      // toggled above
    } else if (vk == VK_BACKSPACE || vk == VK_DELETE) {
      if (d.readOnly) {
        beep = true;
      } else {
        LONG lo = std::min(d.anchor, d.cursor), hi = std::max(d.anchor, d.cursor);
        // With nothing selected, the one character beside the cursor becomes the range. At the
        // very start or end of the text lo and hi stay equal, and the key is taken without a
        // snapshot or a change.
        if (lo == hi) {
          if (vk == VK_BACKSPACE) lo = std::max<LONG>(0, lo - 1);
          else hi = std::min(d.Len(), hi + 1);
        }
        if (lo != hi) {
          d.Snapshot();
          MlReplace(d, lo, hi, "");
          d.anchor = d.cursor = lo;
          changed = true;
        }
      }
    } else {
      // Characters typed with Ctrl or Alt, and Tab when ignoreTab is set, leave typed empty, and
      // so the key goes on to the owner.
      std::string typed;
      if (vk == VK_NEWLINE || vk == VK_ENTER) {
        typed = "\n";
      } else if (vk == VK_TAB && !d.ignoreTab && !(fs & (KC_CTRL | KC_ALT))) {
        typed = "\t";
      } else if ((fs & KC_CHAR) && (!vk || vk == VK_SPACE) && !(fs & (KC_CTRL | KC_ALT))) {
        USHORT ch = SHORT1FROMMP(mp2);
        // Control codes, 0x7F and values beyond one byte are not taken as text.
        if (ch >= 0x20 && ch < 0x100 && ch != 0x7F) typed = std::string(1, static_cast<char>(ch));
      }
      if (typed.empty()) {
        handled = false;
      } else if (d.readOnly) {
        beep = true;
      } else {
        LONG lo = std::min(d.anchor, d.cursor), hi = std::max(d.anchor, d.cursor);
        // Overwrite mode replaces the character at the cursor, but never a
        // line end: typing at the end of a line extends it.
        if (!d.insert && lo == hi && hi < d.Len() && d.text[static_cast<size_t>(hi)] != '\n' && typed != "\n") {
          hi += 1;
        }
        d.Snapshot();
        if (MlReplace(d, lo, hi, typed)) {
          d.anchor = d.cursor = lo + static_cast<LONG>(typed.size());
          changed = true;
        } else {
          beep = true;
        }
      }
    }
  }
  // From here on the mutex is free again, which MlChanged needs and the owner may need when it
  // handles a forwarded WM_CHAR.
  if (beep) WinAlarm(HWND_DESKTOP, WA_WARNING);
  if (changed) MlChanged(hwnd, d);
  if (!handled) {
    HWND owner = PlatCtlOwner(hwnd);
    return owner ? WinSendMsg(owner, WM_CHAR, mp1, mp2) : MRFROMLONG(FALSE);
  }
  PlatNotifyControlChanged(hwnd, "selection");
  return MRFROMLONG(TRUE);
}

LONG MlPosFromPoint(HWND hwnd, MleData& d, LONG x, LONG y) {
  SWP swp;
  WinQueryWindowPos(hwnd, &swp);
  std::lock_guard<std::mutex> lock(d.mtx);
  // firstChar is clamped again because only MLM_SETFIRSTCHAR checks it, and an edit may have made
  // the text shorter since.
  LONG firstLine = PlatMleLineFromChar(d.text, d.Clamp(d.firstChar));
  // y counts from the bottom of the window, so it is turned round before dividing. A point above
  // the window counts as the first visible line, one below the last line as the end of the text.
  LONG row = (swp.cy - 1 - y) / CTL_CHAR_CY;
  LONG line = firstLine + std::max<LONG>(row, 0);
  if (line >= PlatMleLineCount(d.text)) return d.Len();
  return MlAtColumn(d.text, line, std::max<LONG>(x, 0) / CTL_CHAR_CX);
}

}  // namespace

MRESULT PlatCtlMleProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CREATE) {
    MlEnsure(hwnd);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
  // Messages outside the MLM_ range are dealt with in this block, which returns in every case. A
  // new MLM_ message needs a number between these two to reach the switch further down.
  if (msg < MLM_SETTEXTLIMIT || msg > MLM_QUERYIMPORTEXPORT) {
    switch (msg) {
      case WM_CHAR:
        // The temporary shared_ptr lives until MlChar returns, so it keeps the data in existence
        // even if an owner destroys the window during a notice.
        return MlChar(hwnd, *MlEnsure(hwnd), mp1, mp2);
      case WM_BUTTON1DOWN:
      case WM_BUTTON1DBLCLK: {
        auto d = MlEnsure(hwnd);
        LONG pos = MlPosFromPoint(hwnd, *d, static_cast<SHORT>(SHORT1FROMMP(mp1)), static_cast<SHORT>(SHORT2FROMMP(mp1)));
        {
          // MlPosFromPoint locks the mutex itself, so it has to run before this block and not
          // inside it.
          std::lock_guard<std::mutex> lock(d->mtx);
          d->anchor = d->cursor = pos;
        }
        WinSetFocus(HWND_DESKTOP, hwnd);
        PlatNotifyControlChanged(hwnd, "selection");
        return MRFROMLONG(TRUE);
      }
      case WM_BUTTON1UP:
        return MRFROMLONG(TRUE);
      case WM_SETWINDOWPARAMS: {
        auto* p = static_cast<WNDPARAMS*>(PVOIDFROMMP(mp1));
        if (!p || !(p->fsStatus & WPM_TEXT)) return WinDefWindowProc(hwnd, msg, mp1, mp2);
        auto d = MlEnsure(hwnd);
        {
          std::lock_guard<std::mutex> lock(d->mtx);
          d->Snapshot();
          // Window text is taken in as MLFIE_CFTEXT whatever MLM_FORMAT has set, and a null
          // pointer empties the control. The snapshot just before lets MLM_UNDO bring the old text
          // back.
          d->text = p->pszText ? PlatMleFromFormat(p->pszText, MLFIE_CFTEXT) : std::string();
          d->anchor = d->cursor = 0;
          d->changed = true;
        }
        MlChanged(hwnd, *d);
        return MRFROMLONG(TRUE);
      }
      case WM_QUERYWINDOWPARAMS: {
        auto* p = static_cast<WNDPARAMS*>(PVOIDFROMMP(mp1));
        if (!p) return MRFROMLONG(FALSE);
        auto d = MlEnsure(hwnd);
        std::lock_guard<std::mutex> lock(d->mtx);
        if (p->fsStatus & WPM_CCHTEXT) p->cchText = static_cast<ULONG>(d->text.size());
        if ((p->fsStatus & WPM_TEXT) && p->pszText) {
          PlatCtlCopyOut(d->text, static_cast<LONG>(p->cchText), p->pszText);
        }
        return MRFROMLONG(TRUE);
      }
      case WM_SETFOCUS:
        PlatCtlNotify(hwnd, LONGFROMMP(mp2) ? MLN_SETFOCUS : MLN_KILLFOCUS, MPFROMHWND(hwnd));
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
      default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
  }

  auto d = MlEnsure(hwnd);
  bool changed = false;
  bool selMoved = false;
  MRESULT r = nullptr;
  {
    std::lock_guard<std::mutex> lock(d->mtx);
    MleData& m = *d;
    // A position of -1 stands for the cursor in the line queries that use this.
    auto iptOr = [&](MPARAM mp) {
      LONG v = static_cast<LONG>(LONGFROMMP(mp));
      return v == -1 ? m.cursor : v;
    };
    switch (msg) {
      case MLM_SETTEXTLIMIT: {
        LONG lim = static_cast<LONG>(LONGFROMMP(mp1));
        // Zero and negative values mean no limit. The result is 1 when the present text is already
        // longer than the new limit; the text is not cut.
        m.limit = lim <= 0 ? -1 : lim;
        r = MRFROMLONG(m.limit < 0 || m.Len() <= m.limit ? 0 : 1);
        break;
      }
      case MLM_QUERYTEXTLIMIT: r = MRFROMLONG(static_cast<ULONG>(m.limit)); break;
      case MLM_SETWRAP: m.wrap = SHORT1FROMMP(mp1) != 0; r = MRFROMLONG(TRUE); break;
      case MLM_QUERYWRAP: r = MRFROMLONG(m.wrap); break;
      case MLM_SETTABSTOP: m.tabStop = static_cast<LONG>(LONGFROMMP(mp1)); r = MRFROMLONG(TRUE); break;
      case MLM_QUERYTABSTOP: r = MRFROMLONG(static_cast<ULONG>(m.tabStop)); break;
      // The result is taken before the assignment, since the caller gets the old state back.
      // MLM_SETCHANGED keeps the same order.
      case MLM_SETREADONLY: r = MRFROMLONG(m.readOnly); m.readOnly = SHORT1FROMMP(mp1) != 0; break;
      case MLM_QUERYREADONLY: r = MRFROMLONG(m.readOnly); break;
      case MLM_QUERYCHANGED: r = MRFROMLONG(m.changed); break;
      case MLM_SETCHANGED: r = MRFROMLONG(m.changed); m.changed = SHORT1FROMMP(mp1) != 0; break;
      case MLM_QUERYLINECOUNT: r = MRFROMLONG(static_cast<ULONG>(PlatMleLineCount(m.text))); break;
      case MLM_CHARFROMLINE: {
        LONG line = static_cast<LONG>(LONGFROMMP(mp1));
        if (line == -1) line = PlatMleLineFromChar(m.text, m.cursor);
        r = MRFROMLONG(static_cast<ULONG>(PlatMleCharFromLine(m.text, line)));
        break;
      }
      case MLM_LINEFROMCHAR: r = MRFROMLONG(static_cast<ULONG>(PlatMleLineFromChar(m.text, iptOr(mp1)))); break;
      case MLM_QUERYLINELENGTH: r = MRFROMLONG(static_cast<ULONG>(PlatMleLineLength(m.text, iptOr(mp1)))); break;
      case MLM_QUERYFORMATLINELENGTH: {
        LONG ipt = iptOr(mp1);
        LONG len = PlatMleLineLength(m.text, ipt);
        if (len < 0) {
          r = MRFROMLONG(static_cast<ULONG>(-1));
        } else {
          LONG start = PlatMleCharFromLine(m.text, PlatMleLineFromChar(m.text, ipt));
          r = MRFROMLONG(static_cast<ULONG>(
              PlatMleFormatLength(m.text.substr(static_cast<size_t>(start), static_cast<size_t>(len)), m.format)));
        }
        break;
      }
      case MLM_QUERYTEXTLENGTH: r = MRFROMLONG(static_cast<ULONG>(m.Len())); break;
      case MLM_QUERYFORMATTEXTLENGTH: {
        LONG start = m.Clamp(static_cast<LONG>(LONGFROMMP(mp1)));
        LONG count = static_cast<LONG>(LONGFROMMP(mp2));
        // A negative count means the rest of the text. Comparing it with the remaining length,
        // instead of adding it to start, avoids an overflow for huge counts.
        if (count < 0 || count > m.Len() - start) count = m.Len() - start;
        r = MRFROMLONG(static_cast<ULONG>(PlatMleFormatLength(
            m.text.substr(static_cast<size_t>(start), static_cast<size_t>(count)), m.format)));
        break;
      }
      case MLM_FORMAT: m.format = LONGFROMMP(mp1); r = MRFROMLONG(TRUE); break;
      case MLM_SETIMPORTEXPORT:
        m.ieBuffer = static_cast<char*>(PVOIDFROMMP(mp1));
        m.ieSize = LONGFROMMP(mp2);
        r = MRFROMLONG(m.ieBuffer != nullptr);
        break;
      case MLM_QUERYIMPORTEXPORT:
        if (auto* pp = static_cast<char**>(PVOIDFROMMP(mp1))) *pp = m.ieBuffer;
        if (auto* pn = static_cast<ULONG*>(PVOIDFROMMP(mp2))) *pn = m.ieSize;
        r = MRFROMLONG(m.format);
        break;
      case MLM_IMPORT: {
        auto* pipt = static_cast<PIPT>(PVOIDFROMMP(mp1));
        ULONG count = LONGFROMMP(mp2);
        // The bytes are read straight from the caller's buffer, so a count above the size given
        // with MLM_SETIMPORTEXPORT is refused.
        if (!pipt || !m.ieBuffer || count > m.ieSize) {
          r = MRFROMLONG(0);
          break;
        }
        std::string s = PlatMleFromFormat(std::string(m.ieBuffer, count), m.format);
        LONG at = *pipt == -1 ? m.cursor : m.Clamp(*pipt);
        if (!MlReplace(m, at, at, s)) {
          r = MRFROMLONG(0);
          break;
        }
        // The position moves on by the characters stored, while the result is the bytes consumed:
        // for "a\r\nb" in a translated format these are 3 and 4.
        LONG added = static_cast<LONG>(s.size());
        m.anchor = MlShift(m.anchor, at, 0, added);
        m.cursor = MlShift(m.cursor, at, 0, added);
        *pipt = at + added;
        // The earlier snapshot is given up, so MLM_UNDO cannot go back past an import.
        m.hasUndo = false;
        changed = true;
        r = MRFROMLONG(count);
        break;
      }
      case MLM_EXPORT: {
        auto* pipt = static_cast<PIPT>(PVOIDFROMMP(mp1));
        auto* pcb = static_cast<ULONG*>(PVOIDFROMMP(mp2));
        if (!pipt || !pcb || !m.ieBuffer) {
          r = MRFROMLONG(0);
          break;
        }
        LONG at = m.Clamp(*pipt);
        std::string out;
        for (LONG i = at; i < m.Len(); ++i) {
          char c = m.text[static_cast<size_t>(i)];
          std::string piece = (c == '\n' && m.format != MLFIE_NOTRANS) ? std::string("\r\n") : std::string(1, c);
          // A "\r\n" pair is added whole or left for the next call. With room for 3 bytes "ab\ncd"
          // gives "ab", and the position is left at 2, where the next export goes on.
          if (out.size() + piece.size() > std::min<ULONG>(*pcb, m.ieSize)) break;
          out += piece;
          *pipt = i + 1;
        }
        // The caller's count is lowered only after the loop, which tests against it, and then
        // holds the room left over. No closing null is written.
        std::memcpy(m.ieBuffer, out.data(), out.size());
        *pcb -= static_cast<ULONG>(out.size());
        r = MRFROMLONG(static_cast<ULONG>(out.size()));
        break;
      }
      case MLM_DELETE: {
        LONG start = m.Clamp(static_cast<LONG>(LONGFROMMP(mp1)));
        LONG count = static_cast<LONG>(LONGFROMMP(mp2));
        if (count < 0 || count > m.Len() - start) count = m.Len() - start;
        m.Snapshot();
        MlReplace(m, start, start + count, "");
        m.anchor = MlShift(m.anchor, start, count, 0);
        m.cursor = MlShift(m.cursor, start, count, 0);
        changed = count > 0;
        r = MRFROMLONG(static_cast<ULONG>(count));
        break;
      }
      case MLM_INSERT: {
        std::string s = PlatCtlTextFromMP(mp1);
        LONG lo = std::min(m.anchor, m.cursor), hi = std::max(m.anchor, m.cursor);
        m.Snapshot();
        if (!MlReplace(m, lo, hi, s)) {
          r = MRFROMLONG(0);
          break;
        }
        m.anchor = m.cursor = lo + static_cast<LONG>(s.size());
        changed = true;
        r = MRFROMLONG(static_cast<ULONG>(s.size()));
        break;
      }
      case MLM_SETSEL:
        // Clamping turns -1 into 0 here; it does not stand for the cursor as in the line queries.
        m.anchor = m.Clamp(static_cast<LONG>(LONGFROMMP(mp1)));
        m.cursor = m.Clamp(static_cast<LONG>(LONGFROMMP(mp2)));
        selMoved = true;
        r = MRFROMLONG(TRUE);
        break;
      case MLM_QUERYSEL: {
        LONG lo = std::min(m.anchor, m.cursor), hi = std::max(m.anchor, m.cursor);
        switch (SHORT1FROMMP(mp1)) {
          // Both positions share one result with 16 bits each, so this form suits positions up to
          // 65535. The single queries below return the whole value.
          case MLFQS_MINMAXSEL: r = MRFROM2SHORT(static_cast<USHORT>(lo), static_cast<USHORT>(hi)); break;
          case MLFQS_MINSEL: r = MRFROMLONG(static_cast<ULONG>(lo)); break;
          case MLFQS_MAXSEL: r = MRFROMLONG(static_cast<ULONG>(hi)); break;
          case MLFQS_ANCHORSEL: r = MRFROMLONG(static_cast<ULONG>(m.anchor)); break;
          default: r = MRFROMLONG(static_cast<ULONG>(m.cursor)); break;
        }
        break;
      }
      case MLM_QUERYSELTEXT: {
        LONG lo = std::min(m.anchor, m.cursor), hi = std::max(m.anchor, m.cursor);
        // Without a buffer only the length is returned, so a caller can ask for the size first.
        // The buffer must hold one byte more than that for the closing null.
        if (auto* buf = static_cast<char*>(PVOIDFROMMP(mp1))) {
          std::memcpy(buf, m.text.data() + lo, static_cast<size_t>(hi - lo));
          buf[hi - lo] = '\0';
        }
        r = MRFROMLONG(static_cast<ULONG>(hi - lo));
        break;
      }
      case MLM_QUERYUNDO: r = MRFROMLONG(m.hasUndo ? 1 : 0); break;
      case MLM_UNDO:
        if (m.hasUndo) {
          // Swapping keeps the state being left as the new undo state, so a second MLM_UNDO brings
          // it back. hasUndo stays set for that.
          std::swap(m.text, m.undoText);
          std::swap(m.anchor, m.undoAnchor);
          std::swap(m.cursor, m.undoCursor);
          changed = true;
        }
        r = MRFROMLONG(m.hasUndo);
        break;
      case MLM_RESETUNDO: m.hasUndo = false; m.undoText.clear(); r = MRFROMLONG(TRUE); break;
      case MLM_SETFONT:
        if (auto* f = static_cast<FATTRS*>(PVOIDFROMMP(mp1))) {
          m.font = *f;
          r = MRFROMLONG(TRUE);
        }
        break;
      case MLM_QUERYFONT:
        if (auto* f = static_cast<FATTRS*>(PVOIDFROMMP(mp1))) {
          *f = m.font;
          r = MRFROMLONG(TRUE);
        }
        break;
      case MLM_QUERYFIRSTCHAR: r = MRFROMLONG(static_cast<ULONG>(m.firstChar)); break;
      case MLM_SETFIRSTCHAR: m.firstChar = m.Clamp(static_cast<LONG>(LONGFROMMP(mp1))); r = MRFROMLONG(TRUE); break;
      case MLM_CLEAR:
      case MLM_CUT: {
        LONG lo = std::min(m.anchor, m.cursor), hi = std::max(m.anchor, m.cursor);
        if (lo != hi && !m.readOnly) {
          m.Snapshot();
          MlReplace(m, lo, hi, "");
          m.anchor = m.cursor = lo;
          changed = true;
        }
        r = MRFROMLONG(static_cast<ULONG>(hi - lo));
        break;
      }
      case MLM_COPY:
      case MLM_PASTE: r = MRFROMLONG(0); break;
      case MLM_DISABLEREFRESH: m.refresh = false; r = MRFROMLONG(TRUE); break;
      case MLM_ENABLEREFRESH: m.refresh = true; r = MRFROMLONG(TRUE); break;
      default: r = MRFROMLONG(0); break;
    }
  }
  // Runs with the mutex released. A changed text is announced by MlChanged, so a moved selection
  // gets its own notice only when the text stayed the same.
  if (changed) MlChanged(hwnd, *d);
  else if (selMoved) PlatNotifyControlChanged(hwnd, "selection");
  if (msg == MLM_ENABLEREFRESH) PlatNotifyControlChanged(hwnd, "refresh");
  return r;
}

// ---------------------------------------------------------------------------
// Accessors.

std::string PlatCtlMleText(HWND hwndMle) {
  auto d = PlatCtlData<MleData>(hwndMle);
  if (!d) return std::string();
  std::lock_guard<std::mutex> lock(d->mtx);
  return d->text;
}

PlatCtlTextSel PlatCtlMleSel(HWND hwndMle) {
  PlatCtlTextSel sel;
  auto d = PlatCtlData<MleData>(hwndMle);
  if (!d) return sel;
  std::lock_guard<std::mutex> lock(d->mtx);
  sel.anchor = d->anchor;
  sel.cursor = d->cursor;
  return sel;
}

BOOL PlatCtlMleInsertMode(HWND hwndMle) {
  auto d = PlatCtlData<MleData>(hwndMle);
  // FALSE also stands for a window without edit data, so it does not by itself mean overwrite
  // mode.
  if (!d) return FALSE;
  std::lock_guard<std::mutex> lock(d->mtx);
  return d->insert;
}

BOOL PlatCtlMleRefreshing(HWND hwndMle) {
  auto d = PlatCtlData<MleData>(hwndMle);
  if (!d) return FALSE;
  std::lock_guard<std::mutex> lock(d->mtx);
  return d->refresh;
}

BOOL PlatCtlMleSetInsertMode(HWND hwndMle, BOOL fInsert) {
  auto d = PlatCtlData<MleData>(hwndMle);
  if (!d) return FALSE;
  std::lock_guard<std::mutex> lock(d->mtx);
  d->insert = fInsert != 0;
  return TRUE;
}

LONG PlatCtlMlePosFromPoint(HWND hwndMle, LONG x, LONG y) {
  auto d = PlatCtlData<MleData>(hwndMle);
  if (!d) return -1;
  // No lock is taken here, because MlPosFromPoint takes the mutex and locking it twice on one
  // thread is undefined.
  return MlPosFromPoint(hwndMle, *d, x, y);
}
