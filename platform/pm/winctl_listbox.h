// List boxes and drop-down lists: the item record and the pure rules of
// insertion, search and the selection walk, shared by both classes.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/pm/pmctl.h"
#include "platform/pm/winctl.h"

struct PlatListItem {
  std::string text;
  ULONG handle = 0;
  bool selected = false;
};

class PlatListData : public PlatControlData {
 public:
  std::mutex mtx;
  std::vector<PlatListItem> items;
  LONG top = 0;        // first visible item
  LONG cursor = -1;    // item with the cursor (-1 none)
  LONG horz = 0;       // horizontal scroll, in characters
  bool multi = false;  // LS_MULTIPLESEL or LS_EXTENDEDSEL
  bool combo = false;  // the list of a drop-down list
};

// Order of sorted insertion: without regard to case first, then byte-wise,
// so that names differing only in case keep a fixed order.
int PlatLbCompare(const std::string& a, const std::string& b);

// Where a sorted insert puts text: after every item that sorts before it
// or equal to it (ascending), or the mirror for descending. The items are
// taken to be in that order already, as sorted inserts keep them.
size_t PlatLbSortedPos(const std::vector<PlatListItem>& items, const std::string& text, bool ascending);

// Inserts at index (0..count), LIT_END, LIT_SORTASCENDING or
// LIT_SORTDESCENDING. Returns the new item's index, LIT_ERROR for a bad
// index or text, LIT_MEMERROR when the list is full.
LONG PlatLbInsert(std::vector<PlatListItem>& items, LONG where, const std::string& text);

// Inserts texts[0..count) as that many PlatLbInserts at `where` would (at
// an index: at where, where + 1 ..., keeping the batch's order), in one pass: a sorted batch is ordered first and merged into the list, so a
// batch costs O(n + m log m) rather than a move of the list per item. Stops
// at the first text a single insert would refuse; returns how many went
// in. *pCursor (an item index or -1) follows its item.
size_t PlatLbInsertMany(std::vector<PlatListItem>& items, LONG where, const char* const* texts, size_t count,
                        LONG* pCursor);

// Searches for text from the item after start (LIT_FIRST: from the first
// item) to the end, then from the first item up to and including start, so
// that every item is tried exactly once. LSS_SUBSTRING matches anywhere,
// LSS_PREFIX at the start, neither the whole text; LSS_CASESENSITIVE
// compares exactly, else without regard to case. Returns the index,
// LIT_NONE when nothing matches, LIT_ERROR for a start beyond the list.
LONG PlatLbSearch(const std::vector<PlatListItem>& items, USHORT flags, LONG start, const std::string& text);

// The first selected item after `after` (LIT_FIRST: from the first), or
// LIT_NONE.
LONG PlatLbNextSelected(const std::vector<PlatListItem>& items, LONG after);
