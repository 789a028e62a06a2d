// List boxes and drop-down lists.
#include "platform/pm/winctl_listbox.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/pm/winctl_int.h"

// Keeps the items of list boxes and drop-down lists and answers the window messages that insert,
// search, select and scroll them. The functions on a plain item vector do the ordering and
// searching; LbProc wraps them, getting the window's PlatListData from LbEnsure and holding its
// mutex around each access to the items. Notices to the owner go out after the mutex is released,
// since it is not recursive and an owner may query the list in reply. The combo flag picks CBN_ or
// LN_ notices and rules out multiple selection.
int PlatLbCompare(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // The cast matters: std::toupper is defined for EOF and the values 0 to 255, and a plain char
    // above 0x7F may be negative.
    int ca = std::toupper(static_cast<unsigned char>(a[i]));
    int cb = std::toupper(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // When one text is the start of the other the shorter sorts first, so "ab" comes before "ABC".
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // Texts equal but for case are told apart by their bytes: "Bob" comes before "bob", as 0x42 is
  // less than 0x62. Only identical texts give 0.
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

size_t PlatLbSortedPos(const std::vector<PlatListItem>& items, const std::string& text, bool ascending) {
  // A list filled by sorted inserts is in order, so the place is found by
  // halving; equal texts go after those already there.
  auto it = std::upper_bound(items.begin(), items.end(), text, [ascending](const std::string& t, const PlatListItem& item) {
    // upper_bound stops at the first item that text sorts strictly before. Inserting "c" into "a",
    // "c", "c", "e" ascending gives 3; for "e", "c", "a" descending the sign is turned and the
    // result is 2.
    int c = PlatLbCompare(t, item.text);
    return ascending ? c < 0 : c > 0;
  });
  return static_cast<size_t>(it - items.begin());
}

LONG PlatLbInsert(std::vector<PlatListItem>& items, LONG where, const std::string& text) {
  // The order of the checks decides the error: an over-long text gives LIT_ERROR even when the
  // list is full, and a bad index on a full list gives LIT_MEMERROR. The list is changed only
  // after the last check.
  if (text.size() > LIST_MAX_ITEM) return LIT_ERROR;
  if (items.size() >= LIST_MAX_ITEMS) return LIT_MEMERROR;
  size_t pos;
  // An index equal to the item count is valid and appends like LIT_END: with 3 items, 0 to 3 are
  // accepted and 4 is not.
  if (where == LIT_END) {
    pos = items.size();
  } else if (where == LIT_SORTASCENDING || where == LIT_SORTDESCENDING) {
    pos = PlatLbSortedPos(items, text, where == LIT_SORTASCENDING);
  } else if (where >= 0 && static_cast<size_t>(where) <= items.size()) {
    pos = static_cast<size_t>(where);
  } else {
    return LIT_ERROR;
  }
  // The new item starts unselected with handle 0. The position returned is its index after the
  // insert, which LM_INSERTITEM needs to keep the cursor on its item.
  PlatListItem item;
  item.text = text;
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(pos), item);
  return static_cast<LONG>(pos);
}

namespace {

// PlatLbCompare with the case folding looked up in a table made once per
// batch: the folding of the host's character type at the time of the call.
struct LbFold {
  LbFold() {
    for (int c = 0; c < 256; ++c) up[c] = static_cast<unsigned char>(std::toupper(c));
  }
  // Must give the same order as PlatLbCompare. If the two drifted apart, a batch would leave the
  // list in an order that the halving in PlatLbSortedPos does not expect, and later sorted inserts
  // would land in wrong places.
  int Compare(const std::string& a, const std::string& b) const {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      unsigned char ca = up[static_cast<unsigned char>(a[i])];
      unsigned char cb = up[static_cast<unsigned char>(b[i])];
      if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  unsigned char up[256];
};

}  // namespace

size_t PlatLbInsertMany(std::vector<PlatListItem>& items, LONG where, const char* const* texts, size_t count,
                        LONG* pCursor) {
  // Only what single inserts would have taken: the texts up to the first
  // refused one, and no more than the list still holds.
  size_t room = items.size() < LIST_MAX_ITEMS ? LIST_MAX_ITEMS - items.size() : 0;
  // The counts are tested before texts[n] is read, and the null test comes before strlen. With
  // room for 2 and 5 good texts n ends at 2; a null or over-long text at index 1 ends it at 1, and
  // the texts after it are not looked at.
  size_t n = 0;
  while (n < count && n < room && texts[n] != nullptr && std::strlen(texts[n]) <= LIST_MAX_ITEM) ++n;
  if (n == 0) return 0;
  LONG cursor = pCursor != nullptr ? *pCursor : -1;
  if (where == LIT_SORTASCENDING || where == LIT_SORTDESCENDING) {
    const bool ascending = where == LIT_SORTASCENDING;
    const LbFold fold;
    // True when a must stand strictly before b. It has to be false for equal texts: stable_sort
    // requires a strict order, and the merge relies on it to let existing items go first.
    auto before = [ascending, &fold](const std::string& a, const std::string& b) {
      int c = fold.Compare(a, b);
      return ascending ? c < 0 : c > 0;
    };
    // Equal texts keep their order among themselves and follow the equal
    // items already there, as one sorted insert after another leaves them.
    std::vector<std::string> batch;
    batch.reserve(n);
    for (size_t i = 0; i < n; ++i) batch.emplace_back(texts[i]);
    std::stable_sort(batch.begin(), batch.end(), before);
    // Items are moved whole, so handle and selected travel with the text. The cursor is found
    // again on the way, since the new texts may land on both sides of it.
    std::vector<PlatListItem> merged;
    merged.reserve(items.size() + n);
    size_t i = 0;
    size_t j = 0;
    LONG newCursor = -1;
    while (i < items.size() || j < batch.size()) {
      // An existing item is taken unless the next new text sorts strictly before it. The test for
      // the end of the batch comes first, so that batch[j] is not read past the end.
      if (i < items.size() && (j == batch.size() || !before(batch[j], items[i].text))) {
        // merged.size() is the index the item is about to get, so this must come before push_back.
        // With items "a", "c", the cursor on 1 and "b" inserted, "c" is moved third and the new
        // cursor is 2.
        if (static_cast<LONG>(i) == cursor) newCursor = static_cast<LONG>(merged.size());
        merged.push_back(std::move(items[i++]));
      } else {
        PlatListItem item;
        item.text = std::move(batch[j++]);
        merged.push_back(std::move(item));
      }
    }
    items.swap(merged);
    if (pCursor != nullptr) *pCursor = newCursor;
    return n;
  }
  size_t pos;
  if (where == LIT_END) {
    pos = items.size();
  } else if (where >= 0 && static_cast<size_t>(where) <= items.size()) {
    pos = static_cast<size_t>(where);
  } else {
    // An index outside the list inserts nothing and leaves the cursor alone.
    return 0;
  }
  std::vector<PlatListItem> batch(n);
  for (size_t k = 0; k < n; ++k) batch[k].text = texts[k];
  // One insert of the whole range shifts the later items once. Three texts at 2 take 2, 3 and 4,
  // and the item that stood at 2 moves to 5; a cursor of 2 becomes 5, one of 1 stays.
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(pos), std::make_move_iterator(batch.begin()),
               std::make_move_iterator(batch.end()));
  // Each of n inserts at pos moves a cursor at or after it by one.
  if (pCursor != nullptr && cursor >= static_cast<LONG>(pos)) *pCursor = cursor + static_cast<LONG>(n);
  return n;
}

static bool LbMatches(const std::string& item, USHORT flags, const std::string& text, const std::string& textUpper) {
  const bool exact = (flags & LSS_CASESENSITIVE) != 0;
  // The searched text is folded once by PlatLbSearch, the item here at each try. Both sides must
  // be folded alike or nothing with small letters would match.
  const std::string subject = exact ? item : PlatCtlUpper(item);
  const std::string& needle = exact ? text : textUpper;
  // LSS_SUBSTRING wins when LSS_PREFIX is set as well.
  if (flags & LSS_SUBSTRING) return subject.find(needle) != std::string::npos;
  // compare clips its range at the end of subject, so an item shorter than the needle is simply
  // unequal.
  if (flags & LSS_PREFIX) return subject.compare(0, needle.size(), needle) == 0;
  return subject == needle;
}

LONG PlatLbSearch(const std::vector<PlatListItem>& items, USHORT flags, LONG start, const std::string& text) {
  const LONG count = static_cast<LONG>(items.size());
  if (start < LIT_FIRST || start >= count) {
    if (start == LIT_FIRST && count == 0) return LIT_NONE;
    return LIT_ERROR;
  }
  const std::string upper = PlatCtlUpper(text);
  // start + 1 .. count - 1, then 0 .. start: each item once.
  for (LONG n = 0; n < count; ++n) {
    // With 5 items and start 3 this visits 4, 0, 1, 2, 3. LIT_FIRST is -1, so that search begins
    // at 0.
    LONG i = (start + 1 + n) % count;
    if (LbMatches(items[static_cast<size_t>(i)].text, flags, text, upper)) return i;
  }
  return LIT_NONE;
}

LONG PlatLbNextSelected(const std::vector<PlatListItem>& items, LONG after) {
  // Feeding each result back as after walks the whole selection: with 1 and 4 selected, -1 gives
  // 1, then 4, then LIT_NONE.
  LONG from = after < 0 ? 0 : after + 1;
  for (LONG i = from; i < static_cast<LONG>(items.size()); ++i) {
    if (items[static_cast<size_t>(i)].selected) return i;
  }
  return LIT_NONE;
}

// ---------------------------------------------------------------------------
// The procedure shared by both classes.

namespace {

// Counts the rows that fit wholly, but at least 1, so that paging still moves in a window that is
// too low or whose position cannot be read.
LONG VisibleRows(HWND hwnd) {
  SWP swp;
  if (!WinQueryWindowPos(hwnd, &swp) || swp.cy < CTL_CHAR_CY) return 1;
  return swp.cy / CTL_CHAR_CY;
}

std::shared_ptr<PlatListData> LbEnsure(HWND hwnd, bool combo) {
  // The data is made on first use, so a message that comes before WM_CREATE finds it too. multi is
  // settled here once, and a later change of the window style does not alter it.
  auto d = PlatCtlData<PlatListData>(hwnd);
  if (!d) {
    d = std::make_shared<PlatListData>();
    d->combo = combo;
    d->multi = !combo && (PlatCtlStyle(hwnd) & (LS_MULTIPLESEL | LS_EXTENDEDSEL)) != 0;
    PlatSetControlData(hwnd, d);
  }
  return d;
}

// After a selection change: the list box tells its owner LN_SELECT; a
// drop-down list shows the item in its entry part and tells CBN_LBSELECT
// and, when the shown text changed, CBN_EFCHANGE.
void LbSelected(HWND hwnd, PlatListData& d, LONG index) {
  if (!d.combo) {
    PlatNotifyControlChanged(hwnd, "selection");
    PlatCtlNotify(hwnd, LN_SELECT, MPFROMHWND(hwnd));
    return;
  }
  std::string text;
  {
    // The text is copied under the mutex and used after its release. An index outside the items,
    // such as LIT_NONE after everything was deselected, leaves it empty, which clears the entry
    // part.
    std::lock_guard<std::mutex> lock(d.mtx);
    if (index >= 0 && index < static_cast<LONG>(d.items.size())) text = d.items[static_cast<size_t>(index)].text;
  }
  char old[LIST_MAX_ITEM + 1];
  LONG n = WinQueryWindowText(hwnd, sizeof old, old);
  bool changed = std::string(old, static_cast<size_t>(std::max<LONG>(n, 0))) != text;
  // Stored before the notices go out, so an owner that reads the window text in reply gets the new
  // one.
  if (changed) PlatStoreWindowText(hwnd, text);
  PlatNotifyControlChanged(hwnd, "selection");
  PlatCtlNotify(hwnd, CBN_LBSELECT, MPFROMHWND(hwnd));
  if (changed) PlatCtlNotify(hwnd, CBN_EFCHANGE, MPFROMHWND(hwnd));
}

// Selects or deselects; returns whether the request was valid and whether
// a notice is due.
bool LbSelect(PlatListData& d, LONG index, bool fSelect, bool* pNotify) {
  std::lock_guard<std::mutex> lock(d.mtx);
  const LONG count = static_cast<LONG>(d.items.size());
  *pNotify = false;
  // LIT_NONE with fSelect false clears the whole selection, with a notice only if something was
  // selected. With fSelect true it falls through to the range test and is refused.
  if (index == LIT_NONE && !fSelect) {
    for (auto& it : d.items) {
      if (it.selected) *pNotify = true;
      it.selected = false;
    }
    return true;
  }
  if (index < 0 || index >= count) return false;
  PlatListItem& item = d.items[static_cast<size_t>(index)];
  if (fSelect) {
    // In single selection the others are cleared first, so that just the new item stays selected.
    // Selecting an item that is already selected still asks for a notice.
    if (!d.multi) {
      for (auto& it : d.items) it.selected = false;
    }
    item.selected = true;
    d.cursor = index;
    *pNotify = true;
  } else {
    *pNotify = item.selected;
    // The notice flag was taken from the old state just above, so deselecting an unselected item
    // stays silent. The cursor does not move.
    item.selected = false;
  }
  return true;
}

void LbScroll(HWND hwnd, PlatListData& d, bool vertical, USHORT cmd, SHORT pos) {
  LONG rows = VisibleRows(hwnd);
  bool moved = false;
  {
    std::lock_guard<std::mutex> lock(d.mtx);
    LONG& v = vertical ? d.top : d.horz;
    LONG old = v;
    // The last page stays full: 10 items in 4 rows scroll to 6 at most, and a list shorter than
    // the window does not scroll. Sideways the limit is the length of the longest text, found
    // below.
    LONG maxTop = vertical ? std::max<LONG>(0, static_cast<LONG>(d.items.size()) - rows) : 0;
    if (!vertical) {
      size_t widest = 0;
      for (auto& it : d.items) widest = std::max(widest, it.text.size());
      maxTop = static_cast<LONG>(widest);
    }
    switch (cmd) {
      case SB_LINEUP: v -= 1; break;
      case SB_LINEDOWN: v += 1; break;
      case SB_PAGEUP: v -= rows; break;
      case SB_PAGEDOWN: v += rows; break;
      case SB_SLIDERTRACK:
      case SB_SLIDERPOSITION: v = pos; break;
      default: break;  // SB_ENDSCROLL: nothing moves
    }
    // Steps may overshoot in the switch and are brought back here. SB_LINEUP at 0 goes to -1 and
    // back to 0, so moved stays false and no notice is sent.
    v = std::clamp<LONG>(v, 0, maxTop);
    moved = v != old;
  }
  if (moved) {
    PlatNotifyControlChanged(hwnd, vertical ? "top" : "horz");
    if (!d.combo) PlatCtlNotify(hwnd, LN_SCROLL, MPFROMHWND(hwnd));
  }
}

MRESULT LbProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, bool combo) {
  switch (msg) {
    case WM_CREATE: {
      LbEnsure(hwnd, combo);
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    case LM_QUERYITEMCOUNT: {
      auto d = LbEnsure(hwnd, combo);
      std::lock_guard<std::mutex> lock(d->mtx);
      return MRFROMLONG(static_cast<ULONG>(d->items.size()));
    }
    case LM_INSERTITEM: {
      auto d = LbEnsure(hwnd, combo);
      LONG r;
      if (!PVOIDFROMMP(mp2)) {
        r = LIT_ERROR;
      } else {
        std::lock_guard<std::mutex> lock(d->mtx);
        // Indexes travel as 16 bits. The cast to SHORT gives back the sign, so 0xFFFF becomes -1
        // and the negative LIT_ values are recognized.
        r = PlatLbInsert(d->items, static_cast<SHORT>(SHORT1FROMMP(mp1)), PlatCtlTextFromMP(mp2));
        // An insert at or before the cursor pushes its item down: cursor 3 and an insert at 3 give
        // 4, while an insert at 4 leaves it.
        if (r >= 0 && d->cursor >= r) d->cursor++;
      }
      if (r >= 0) PlatNotifyControlChanged(hwnd, "items");
      return MRFROMLONG(static_cast<ULONG>(r));
    }
    case LM_INSERTMULTITEMS: {
      auto d = LbEnsure(hwnd, combo);
      const auto* info = static_cast<const LBOXINFO*>(PVOIDFROMMP(mp1));
      const auto* texts = static_cast<const char* const*>(PVOIDFROMMP(mp2));
      // A null text array is accepted only with a count of 0, where PlatLbInsertMany reads no text
      // and returns 0.
      if (info == nullptr || (texts == nullptr && info->ulItemCount != 0)) return MRFROMLONG(0);
      size_t n;
      {
        std::lock_guard<std::mutex> lock(d->mtx);
        n = PlatLbInsertMany(d->items, info->lItemIndex, texts, info->ulItemCount, &d->cursor);
      }
      if (n > 0) PlatNotifyControlChanged(hwnd, "items");
      return MRFROMLONG(static_cast<ULONG>(n));
    }
    case LM_DELETEITEM: {
      auto d = LbEnsure(hwnd, combo);
      LONG index = static_cast<SHORT>(SHORT1FROMMP(mp1));
      LONG left;
      {
        std::lock_guard<std::mutex> lock(d->mtx);
        if (index < 0 || index >= static_cast<LONG>(d->items.size())) return MRFROMLONG(static_cast<ULONG>(LIT_ERROR));
        d->items.erase(d->items.begin() + index);
        // The cursor is dropped with its own item and moves up when an earlier one goes: cursor 5
        // becomes 4 when item 2 is deleted.
        if (d->cursor == index) d->cursor = -1;
        else if (d->cursor > index) d->cursor--;
        left = static_cast<LONG>(d->items.size());
        // Keeps top on an existing item, or at 0 in an empty list. With top 4 and 4 items left it
        // becomes 3.
        d->top = std::clamp<LONG>(d->top, 0, std::max<LONG>(0, left - 1));
      }
      PlatNotifyControlChanged(hwnd, "items");
      return MRFROMLONG(static_cast<ULONG>(left));
    }
    case LM_DELETEALL: {
      auto d = LbEnsure(hwnd, combo);
      {
        std::lock_guard<std::mutex> lock(d->mtx);
        d->items.clear();
        d->top = 0;
        d->cursor = -1;
        d->horz = 0;
      }
      if (combo) PlatStoreWindowText(hwnd, "");
      PlatNotifyControlChanged(hwnd, "items");
      return MRFROMLONG(TRUE);
    }
    case LM_SELECTITEM: {
      auto d = LbEnsure(hwnd, combo);
      LONG index = static_cast<SHORT>(SHORT1FROMMP(mp1));
      bool notify = false;
      // LbSelect takes the mutex itself, and so does LbSelected for a drop-down list, so neither
      // may be called with it held.
      if (!LbSelect(*d, index, LONGFROMMP(mp2) != 0, &notify)) return MRFROMLONG(FALSE);
      if (notify) LbSelected(hwnd, *d, index);
      return MRFROMLONG(TRUE);
    }
    case LM_QUERYSELECTION: {
      auto d = LbEnsure(hwnd, combo);
      std::lock_guard<std::mutex> lock(d->mtx);
      LONG after = d->multi ? static_cast<SHORT>(SHORT1FROMMP(mp1)) : LIT_FIRST;
      return MRFROMLONG(static_cast<ULONG>(PlatLbNextSelected(d->items, after)));
    }
    case LM_SETTOPINDEX: {
      auto d = LbEnsure(hwnd, combo);
      LONG index = static_cast<SHORT>(SHORT1FROMMP(mp1));
      {
        std::lock_guard<std::mutex> lock(d->mtx);
        if (index < 0 || index >= static_cast<LONG>(d->items.size())) return MRFROMLONG(FALSE);
        // Unlike LbScroll, this lets any existing item be the top one, even the last, which leaves
        // empty rows below it.
        d->top = index;
      }
      PlatNotifyControlChanged(hwnd, "top");
      return MRFROMLONG(TRUE);
    }
    case LM_QUERYTOPINDEX: {
      auto d = LbEnsure(hwnd, combo);
      std::lock_guard<std::mutex> lock(d->mtx);
      return MRFROMLONG(static_cast<ULONG>(d->items.empty() ? LIT_NONE : d->top));
    }
    case LM_QUERYITEMTEXTLENGTH:
    case LM_QUERYITEMTEXT: {
      auto d = LbEnsure(hwnd, combo);
      LONG index = static_cast<SHORT>(SHORT1FROMMP(mp1));
      std::string text;
      {
        std::lock_guard<std::mutex> lock(d->mtx);
        if (index < 0 || index >= static_cast<LONG>(d->items.size())) {
          // The text query returns a count of characters, so 0 says nothing was copied. The length
          // query needs LIT_ERROR, because 0 is the proper length of an empty item.
          return MRFROMLONG(msg == LM_QUERYITEMTEXT ? 0 : static_cast<ULONG>(LIT_ERROR));
        }
        text = d->items[static_cast<size_t>(index)].text;
      }
      if (msg == LM_QUERYITEMTEXTLENGTH) return MRFROMLONG(static_cast<ULONG>(text.size()));
      return MRFROMLONG(static_cast<ULONG>(
          PlatCtlCopyOut(text, SHORT2FROMMP(mp1), static_cast<char*>(PVOIDFROMMP(mp2)))));
    }
    case LM_SETITEMTEXT: {
      auto d = LbEnsure(hwnd, combo);
      LONG index = static_cast<SHORT>(SHORT1FROMMP(mp1));
      {
        std::lock_guard<std::mutex> lock(d->mtx);
        if (!PVOIDFROMMP(mp2) || index < 0 || index >= static_cast<LONG>(d->items.size())) return MRFROMLONG(FALSE);
        d->items[static_cast<size_t>(index)].text = PlatCtlTextFromMP(mp2);
      }
      PlatNotifyControlChanged(hwnd, "items");
      return MRFROMLONG(TRUE);
    }
    case LM_SETITEMHANDLE:
    case LM_QUERYITEMHANDLE: {
      auto d = LbEnsure(hwnd, combo);
      LONG index = static_cast<SHORT>(SHORT1FROMMP(mp1));
      // Held until the return, because the reference taken below points into the vector, and an
      // insert on another thread could move its items.
      std::lock_guard<std::mutex> lock(d->mtx);
      if (index < 0 || index >= static_cast<LONG>(d->items.size())) return MRFROMLONG(0);
      PlatListItem& it = d->items[static_cast<size_t>(index)];
      if (msg == LM_QUERYITEMHANDLE) return MRFROMLONG(it.handle);
      it.handle = LONGFROMMP(mp2);
      return MRFROMLONG(TRUE);
    }
    case LM_SEARCHSTRING: {
      auto d = LbEnsure(hwnd, combo);
      if (!PVOIDFROMMP(mp2)) return MRFROMLONG(static_cast<ULONG>(LIT_ERROR));
      std::lock_guard<std::mutex> lock(d->mtx);
      return MRFROMLONG(static_cast<ULONG>(PlatLbSearch(d->items, SHORT1FROMMP(mp1),
                                                         static_cast<SHORT>(SHORT2FROMMP(mp1)),
                                                         PlatCtlTextFromMP(mp2))));
    }
    case LM_SETITEMHEIGHT:
      return MRFROMLONG(TRUE);
    case WM_VSCROLL:
    case WM_HSCROLL: {
      auto d = LbEnsure(hwnd, combo);
      LbScroll(hwnd, *d, msg == WM_VSCROLL, SHORT2FROMMP(mp2), static_cast<SHORT>(SHORT1FROMMP(mp2)));
      return nullptr;
    }
    case PLATCTL_USERSELECT: {
      auto d = LbEnsure(hwnd, combo);
      // The user's click gives the list the focus, as a button press does.
      if (!combo) WinSetFocus(HWND_DESKTOP, hwnd);
      LONG index = static_cast<LONG>(LONGFROMMP(mp1));
      // In a multiple-selection list a click toggles the item. An index outside the list leaves
      // select true, and LbSelect then refuses it.
      bool select = true;
      if (d->multi) {
        std::lock_guard<std::mutex> lock(d->mtx);
        if (index >= 0 && index < static_cast<LONG>(d->items.size())) select = !d->items[static_cast<size_t>(index)].selected;
      }
      bool notify = false;
      if (!LbSelect(*d, index, select, &notify)) return MRFROMLONG(FALSE);
      if (notify) LbSelected(hwnd, *d, index);
      // Reported after the selection, so an owner that acts on it finds the new state.
      if (LONGFROMMP(mp2)) PlatCtlNotify(hwnd, combo ? CBN_ENTER : LN_ENTER, MPFROMHWND(hwnd));
      return MRFROMLONG(TRUE);
    }
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK: {
      auto d = LbEnsure(hwnd, combo);
      SWP swp;
      WinQueryWindowPos(hwnd, &swp);
      LONG y = static_cast<SHORT>(SHORT2FROMMP(mp1));
      // y counts upward from the bottom edge, so it is turned round first: in a window 100 high, y
      // 99 is the top line and gives row 0.
      LONG row = (swp.cy - 1 - y) / CTL_CHAR_CY;
      LONG index;
      // A click below the last item still takes the focus.
      WinSetFocus(HWND_DESKTOP, hwnd);
      {
        std::lock_guard<std::mutex> lock(d->mtx);
        index = d->top + std::max<LONG>(row, 0);
        if (index >= static_cast<LONG>(d->items.size())) return MRFROMLONG(TRUE);
      }
      if (msg == WM_BUTTON1DBLCLK) {
        // The first press of a double click has already come as WM_BUTTON1DOWN and changed the
        // selection; doing it again would toggle the item back in a multiple-selection list.
        PlatCtlNotify(hwnd, combo ? CBN_ENTER : LN_ENTER, MPFROMHWND(hwnd));
      } else {
        bool select = true;
        if (d->multi) {
          std::lock_guard<std::mutex> lock(d->mtx);
          select = !d->items[static_cast<size_t>(index)].selected;
        }
        bool notify = false;
        if (LbSelect(*d, index, select, &notify) && notify) LbSelected(hwnd, *d, index);
      }
      return MRFROMLONG(TRUE);
    }
    case WM_CHAR: {
      USHORT fs = SHORT1FROMMP(mp1);
      if (fs & KC_KEYUP) return MRFROMLONG(FALSE);
      auto d = LbEnsure(hwnd, combo);
      if (fs & KC_VIRTUALKEY) {
        USHORT vk = SHORT2FROMMP(mp2);
        if (vk == VK_ENTER || vk == VK_NEWLINE) {
          PlatCtlNotify(hwnd, combo ? CBN_ENTER : LN_ENTER, MPFROMHWND(hwnd));
          return MRFROMLONG(TRUE);
        }
        LONG count, cursor;
        {
          std::lock_guard<std::mutex> lock(d->mtx);
          count = static_cast<LONG>(d->items.size());
          cursor = d->cursor;
        }
        LONG next = -2;
        LONG rows = VisibleRows(hwnd);
        switch (vk) {
          case VK_UP: next = cursor - 1; break;
          case VK_DOWN: next = cursor + 1; break;
          case VK_HOME: next = 0; break;
          case VK_END: next = count - 1; break;
          case VK_PAGEUP: next = cursor - rows; break;
          case VK_PAGEDOWN: next = cursor + rows; break;
          default: break;
        }
        if (next != -2 && count > 0) {
          // Moves stop at the ends of the list instead of wrapping. With no cursor, VK_DOWN gives
          // -1 + 1 = 0, the first item.
          next = std::clamp<LONG>(next, 0, count - 1);
          {
            std::lock_guard<std::mutex> lock(d->mtx);
            // Scrolls just far enough to show the new item: with 5 rows and top 0, item 7 sets top
            // to 7 - 5 + 1 = 3, so items 3 to 7 are seen.
            if (next < d->top) d->top = next;
            if (next >= d->top + rows) d->top = next - rows + 1;
          }
          if (!d->multi) {
            bool notify = false;
            if (LbSelect(*d, next, true, &notify) && notify) LbSelected(hwnd, *d, next);
          } else {
            std::lock_guard<std::mutex> lock(d->mtx);
            // Here only the cursor moves; the selection waits for the space key.
            d->cursor = next;
          }
          return MRFROMLONG(TRUE);
        }
        if (vk == VK_SPACE && d->multi && cursor >= 0) {
          bool select;
          {
            std::lock_guard<std::mutex> lock(d->mtx);
            select = cursor < count && !d->items[static_cast<size_t>(cursor)].selected;
          }
          bool notify = false;
          if (LbSelect(*d, cursor, select, &notify) && notify) LbSelected(hwnd, *d, cursor);
          return MRFROMLONG(TRUE);
        }
      }
      // Keys a list does not use go on to its owner (Escape, Tab ...).
      HWND owner = PlatCtlOwner(hwnd);
      return owner ? WinSendMsg(owner, WM_CHAR, mp1, mp2) : MRFROMLONG(FALSE);
    }
    case WM_SETFOCUS:
      // A nonzero mp2 means the focus is arriving, zero that it is leaving.
      if (!combo) PlatCtlNotify(hwnd, LONGFROMMP(mp2) ? LN_SETFOCUS : LN_KILLFOCUS, MPFROMHWND(hwnd));
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

MRESULT PlatCtlListBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return LbProc(hwnd, msg, mp1, mp2, false); }

MRESULT PlatCtlComboBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == CBM_SHOWLIST || msg == CBM_HILITE) return MRFROMLONG(TRUE);
  if (msg == CBM_ISLISTSHOWING) return MRFROMLONG(FALSE);
  return LbProc(hwnd, msg, mp1, mp2, true);
}

// ---------------------------------------------------------------------------
// Accessors.

std::vector<std::string> PlatCtlListItems(HWND hwndList) {
  std::vector<std::string> out;
  // The accessors look the data up without LbEnsure, so that reading does not create it.
  auto d = PlatCtlData<PlatListData>(hwndList);
  if (!d) return out;
  std::lock_guard<std::mutex> lock(d->mtx);
  for (auto& it : d->items) out.push_back(it.text);
  return out;
}

std::vector<LONG> PlatCtlListSelection(HWND hwndList) {
  std::vector<LONG> out;
  auto d = PlatCtlData<PlatListData>(hwndList);
  if (!d) return out;
  std::lock_guard<std::mutex> lock(d->mtx);
  for (size_t i = 0; i < d->items.size(); ++i) {
    if (d->items[i].selected) out.push_back(static_cast<LONG>(i));
  }
  return out;
}

LONG PlatCtlListTopIndex(HWND hwndList) {
  auto d = PlatCtlData<PlatListData>(hwndList);
  if (!d) return -1;
  std::lock_guard<std::mutex> lock(d->mtx);
  // -1 stands both for a window without list data and for an empty list.
  return d->items.empty() ? -1 : d->top;
}

LONG PlatCtlListHorzOffset(HWND hwndList) {
  auto d = PlatCtlData<PlatListData>(hwndList);
  if (!d) return -1;
  std::lock_guard<std::mutex> lock(d->mtx);
  return d->horz;
}

BOOL PlatCtlUserSelectItem(HWND hwndList, LONG index, BOOL fEnter) {
  if (!PlatCtlData<PlatListData>(hwndList)) return FALSE;
  // The request is posted, not sent, so this returns before the selection changes, and TRUE says
  // only that the message was queued. LbProc does the work when PLATCTL_USERSELECT arrives.
  return WinPostMsg(hwndList, PLATCTL_USERSELECT, MPFROMLONG(static_cast<ULONG>(index)), MPFROMLONG(fEnter ? 1 : 0));
}
