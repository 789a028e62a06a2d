// Containers (text view): records allocated by the container, kept in item
// order with their emphasis, sorted by a caller's comparator.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <new>

#include "platform/pm/winctl_int.h"

namespace {

// Room kept for a record's own copy of its text: a caller that later
// writes a line of up to this many characters through pszText stays
// within it.
constexpr size_t CNR_TEXT_ROOM = 512;

// Owns one record and its text: erasing its map entry frees both, and pointers to them held
// elsewhere are then dead.
struct CnrRecordMem {
  // An array of max_align_t, so that the block is aligned for RECORDCORE and for whatever types
  // the caller lays out behind it.
  std::unique_ptr<std::max_align_t[]> block;  // the RECORDCORE and the caller's bytes
  std::unique_ptr<char[]> text;          // the container's copy of the text
  size_t textRoom = 0;
  // Separate from the buffer because the caller can write to that through pszText. Readers see
  // this copy until CM_INVALIDATERECORD takes the new text.
  std::string shown;                     // the text as last taken
};

// Each entry of order is also a key in records; a record that is allocated but not inserted is in
// records alone. Both change only under the mutex, which the two methods expect their caller to
// hold.
class CnrData : public PlatControlData {
 public:
  std::mutex mtx;
  std::map<PRECORDCORE, CnrRecordMem> records;  // every record allocated here
  std::vector<PRECORDCORE> order;               // inserted records, in item order
  CNRINFO info;
  std::string title;

  // Compares pointers without following them, so null or a pointer from elsewhere is simply not
  // found.
  bool Inserted(PRECORDCORE p) const { return std::find(order.begin(), order.end(), p) != order.end(); }

  // Takes a copy of the record's text and points the record at it.
  void TakeText(PRECORDCORE p) {
    auto it = records.find(p);
    if (it == records.end()) return;
    CnrRecordMem& m = it->second;
    // Copied out first, since pszText may point into m.text, which is released below when a larger
    // buffer takes its place.
    std::string s = p->pszText ? std::string(p->pszText) : std::string();
    if (!m.text || m.textRoom < s.size() + 1) {
      // The room includes the terminator: a text of 10 characters gets 512 bytes, one of 600 gets
      // 601.
      m.textRoom = std::max(CNR_TEXT_ROOM, s.size() + 1);
      auto fresh = std::make_unique<char[]>(m.textRoom);
      std::memcpy(fresh.get(), s.c_str(), s.size() + 1);
      m.text = std::move(fresh);
    } else if (p->pszText != m.text.get()) {
      // Reached when the program has pointed pszText at a string of its own that fits. Text edited
      // in place in the container's buffer needs no copying.
      std::memcpy(m.text.get(), s.c_str(), s.size() + 1);
    }
    p->pszText = m.text.get();
    m.shown = s;
  }
};

std::shared_ptr<CnrData> CnEnsure(HWND hwnd) {
  auto d = PlatCtlData<CnrData>(hwnd);
  if (!d) {
    d = std::make_shared<CnrData>();
    PlatSetControlData(hwnd, d);
  }
  return d;
}

// Marks a bad argument, as opposed to null, which means that there is no such record.
const PRECORDCORE CNR_ERROR = reinterpret_cast<PRECORDCORE>(static_cast<intptr_t>(-1));

// Single selection is the case where neither of the two other selection styles is set.
bool SingleSel(HWND hwnd) { return (PlatCtlStyle(hwnd) & (CCS_EXTENDSEL | CCS_MULTIPLESEL)) == 0; }

// The structure lives on this stack frame, so a handler must read it during the notification and
// not keep the pointer.
void SendEmphasis(HWND hwnd, PRECORDCORE p, ULONG mask) {
  NOTIFYRECORDEMPHASIS n;
  n.hwndCnr = hwnd;
  n.pRecord = p;
  n.fEmphasisMask = mask;
  PlatCtlNotify(hwnd, CN_EMPHASIS, MPFROMP(&n));
}

// Sets or clears emphasis bits of one record; the owner hears of every
// record whose state changed, at once, also for changes the program makes.
BOOL SetEmphasis(HWND hwnd, CnrData& d, PRECORDCORE p, bool on, ULONG mask) {
  // Gathers the records under the lock so that the owner can be told after it is released.
  std::vector<PRECORDCORE> changed;
  {
    std::lock_guard<std::mutex> lock(d.mtx);
    if (!d.Inserted(p)) return FALSE;
    // Selecting one record deselects the others. With A selected and B chosen, the list becomes A,
    // B, so the owner hears of the lost selection before the new one.
    if (on && (mask & CRA_SELECTED) && SingleSel(hwnd)) {
      for (PRECORDCORE q : d.order) {
        if (q != p && (q->flRecordAttr & CRA_SELECTED)) {
          q->flRecordAttr &= ~CRA_SELECTED;
          changed.push_back(q);
        }
      }
    }
    ULONG before = p->flRecordAttr;
    p->flRecordAttr = on ? (before | mask) : (before & ~mask);
    // Setting bits that are already set changes nothing and sends nothing, but the call still
    // returns TRUE.
    if (p->flRecordAttr != before) changed.push_back(p);
  }
  // Sent without the lock, because a handler may query the container, and that takes the same
  // non-recursive mutex.
  if (!changed.empty()) PlatNotifyControlChanged(hwnd, "emphasis");
  for (PRECORDCORE q : changed) SendEmphasis(hwnd, q, mask);
  return TRUE;
}

}  // namespace

MRESULT PlatCtlContainerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE:
      CnEnsure(hwnd);
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case CM_ALLOCRECORD: {
      auto d = CnEnsure(hwnd);
      ULONG extra = LONGFROMMP(mp1);
      ULONG count = SHORT1FROMMP(mp2);
      // At most 65536 extra bytes per record are allowed; a larger request, or a count of zero,
      // gives null.
      if (count == 0 || extra > 0x10000) return nullptr;
      std::lock_guard<std::mutex> lock(d->mtx);
      PRECORDCORE first = nullptr, prev = nullptr;
      size_t bytes = sizeof(RECORDCORE) + extra;
      // Rounds up to whole units: 100 bytes in units of 16 give (100 + 15) / 16 = 7 units, or 112
      // bytes.
      size_t units = (bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
      for (ULONG i = 0; i < count; ++i) {
        CnrRecordMem m;
        m.block = std::make_unique<std::max_align_t[]>(units);
        std::memset(static_cast<void*>(m.block.get()), 0, units * sizeof(std::max_align_t));
        // The RECORDCORE sits at the start of the block with the extra bytes behind it, so the
        // caller can use a structure of its own that begins with a RECORDCORE.
        auto* p = new (m.block.get()) RECORDCORE();
        p->cb = sizeof(RECORDCORE);
        // Moving m hands over the block without moving its memory, so p stays valid as the key and
        // for the caller.
        d->records.emplace(p, std::move(m));
        // The records are chained in order of allocation. The caller gets the first, and
        // CM_INSERTRECORD can follow the same chain.
        if (prev) prev->preccNextRecord = p;
        else first = p;
        prev = p;
      }
      return MRFROMP(first);
    }
    case CM_FREERECORD: {
      auto d = CnEnsure(hwnd);
      auto** arr = static_cast<PRECORDCORE*>(PVOIDFROMMP(mp1));
      ULONG count = SHORT1FROMMP(mp2);
      std::lock_guard<std::mutex> lock(d->mtx);
      if (!arr) return MRFROMLONG(FALSE);
      // The whole array is checked before anything is erased, so one bad entry leaves all records
      // in place.
      for (ULONG i = 0; i < count; ++i) {
        // A record still in the window cannot be freed.
        if (d->Inserted(arr[i]) || !d->records.count(arr[i])) return MRFROMLONG(FALSE);
      }
      for (ULONG i = 0; i < count; ++i) d->records.erase(arr[i]);
      return MRFROMLONG(TRUE);
    }
    case CM_INSERTRECORD: {
      auto d = CnEnsure(hwnd);
      auto* p = static_cast<PRECORDCORE>(PVOIDFROMMP(mp1));
      auto* ri = static_cast<RECORDINSERT*>(PVOIDFROMMP(mp2));
      ULONG total;
      {
        std::lock_guard<std::mutex> lock(d->mtx);
        if (!p || !ri) return MRFROMLONG(0);
        std::vector<PRECORDCORE> batch;
        PRECORDCORE q = p;
        // A count of 0 is taken as 1, and the end of the chain also ends the batch: a count of 5
        // on a chain of 3 inserts 3.
        for (ULONG i = 0; i < std::max<ULONG>(ri->cRecordsInsert, 1) && q; ++i) {
          // The lookup comes before q is followed to the next record, so a pointer that was not
          // allocated here is never dereferenced. One bad record refuses the whole batch.
          if (!d->records.count(q) || d->Inserted(q)) return MRFROMLONG(0);
          batch.push_back(q);
          q = q->preccNextRecord;
        }
        auto where = d->order.end();
        // The field holds either a CMA_ constant or a pointer to a record, so it is compared as a
        // number first.
        uintptr_t order = reinterpret_cast<uintptr_t>(ri->pRecordOrder);
        if (order == CMA_FIRST) {
          where = d->order.begin();
        } else if (order != CMA_END) {
          // The batch goes right behind the named record: X, Y after A in A, B, C gives A, X, Y,
          // B, C.
          auto after = std::find(d->order.begin(), d->order.end(), ri->pRecordOrder);
          if (after == d->order.end()) return MRFROMLONG(0);
          where = after + 1;
        }
        // Texts are taken once nothing can refuse the insert any more, so a failed call leaves the
        // records as they were.
        for (PRECORDCORE r : batch) d->TakeText(r);
        d->order.insert(where, batch.begin(), batch.end());
        total = static_cast<ULONG>(d->order.size());
      }
      PlatNotifyControlChanged(hwnd, "records");
      return MRFROMLONG(total);
    }
    case CM_REMOVERECORD: {
      auto d = CnEnsure(hwnd);
      auto** arr = static_cast<PRECORDCORE*>(PVOIDFROMMP(mp1));
      ULONG count = SHORT1FROMMP(mp2);
      USHORT flags = SHORT2FROMMP(mp2);
      ULONG left;
      {
        std::lock_guard<std::mutex> lock(d->mtx);
        std::vector<PRECORDCORE> gone;
        if (count == 0) {
          // A count of 0 means all records. A copy is needed, since the loop below removes entries
          // from order.
          gone = d->order;
        } else {
          if (!arr) return MRFROMLONG(static_cast<ULONG>(-1));
          // Checked in full before the first removal, so a failed call removes nothing.
          for (ULONG i = 0; i < count; ++i) {
            if (!d->Inserted(arr[i])) return MRFROMLONG(static_cast<ULONG>(-1));
          }
          gone.assign(arr, arr + count);
        }
        for (PRECORDCORE r : gone) {
          d->order.erase(std::remove(d->order.begin(), d->order.end(), r), d->order.end());
          // Without CMA_FREE the record stays allocated, and the program can insert it again or
          // free it with CM_FREERECORD.
          if (flags & CMA_FREE) d->records.erase(r);
        }
        left = static_cast<ULONG>(d->order.size());
      }
      PlatNotifyControlChanged(hwnd, "records");
      return MRFROMLONG(left);
    }
    // This is how a changed text reaches the view: TakeText refreshes the shown copy. A count of 0
    // covers all inserted records, and one that is not inserted refuses the call before any text
    // is taken.
    case CM_INVALIDATERECORD: {
      auto d = CnEnsure(hwnd);
      auto** arr = static_cast<PRECORDCORE*>(PVOIDFROMMP(mp1));
      ULONG count = SHORT1FROMMP(mp2);
      {
        std::lock_guard<std::mutex> lock(d->mtx);
        if (count == 0) {
          for (PRECORDCORE r : d->order) d->TakeText(r);
        } else {
          if (!arr) return MRFROMLONG(FALSE);
          for (ULONG i = 0; i < count; ++i) {
            if (!d->Inserted(arr[i])) return MRFROMLONG(FALSE);
          }
          for (ULONG i = 0; i < count; ++i) d->TakeText(arr[i]);
        }
      }
      PlatNotifyControlChanged(hwnd, "records");
      return MRFROMLONG(TRUE);
    }
    case CM_QUERYRECORD: {
      auto d = CnEnsure(hwnd);
      auto* p = static_cast<PRECORDCORE>(PVOIDFROMMP(mp1));
      USHORT cmd = SHORT1FROMMP(mp2);
      std::lock_guard<std::mutex> lock(d->mtx);
      // An empty container is not an error: it answers null, as CMA_NEXT does at the last record
      // and CMA_PREV at the first. CNR_ERROR is for an unknown record or command.
      if (d->order.empty() && (cmd == CMA_FIRST || cmd == CMA_LAST)) return nullptr;
      if (cmd == CMA_FIRST) return MRFROMP(d->order.front());
      if (cmd == CMA_LAST) return MRFROMP(d->order.back());
      auto it = std::find(d->order.begin(), d->order.end(), p);
      if (it == d->order.end()) return MRFROMP(CNR_ERROR);
      if (cmd == CMA_NEXT) return MRFROMP(it + 1 == d->order.end() ? nullptr : *(it + 1));
      if (cmd == CMA_PREV) return MRFROMP(it == d->order.begin() ? nullptr : *(it - 1));
      return MRFROMP(CNR_ERROR);
    }
    case CM_QUERYRECORDEMPHASIS: {
      auto d = CnEnsure(hwnd);
      auto* p = static_cast<PRECORDCORE>(PVOIDFROMMP(mp1));
      ULONG mask = SHORT1FROMMP(mp2);
      std::lock_guard<std::mutex> lock(d->mtx);
      auto it = d->order.begin();
      if (reinterpret_cast<uintptr_t>(p) != CMA_FIRST) {
        it = std::find(d->order.begin(), d->order.end(), p);
        if (it == d->order.end()) return MRFROMP(CNR_ERROR);
        // The search starts behind the given record, so a caller that passes each result back in
        // visits every match once and ends on null.
        ++it;
      }
      for (; it != d->order.end(); ++it) {
        // A record must have all bits of the mask, not just one of them.
        if (((*it)->flRecordAttr & mask) == mask) return MRFROMP(*it);
      }
      return nullptr;
    }
    case CM_SETRECORDEMPHASIS: {
      auto d = CnEnsure(hwnd);
      return MRFROMLONG(SetEmphasis(hwnd, *d, static_cast<PRECORDCORE>(PVOIDFROMMP(mp1)),
                                    SHORT1FROMMP(mp2) != 0, SHORT2FROMMP(mp2)));
    }
    case CM_SORTRECORD: {
      auto d = CnEnsure(hwnd);
      auto cmp = reinterpret_cast<PFNCNRSORT>(PVOIDFROMMP(mp1));
      if (!cmp) return MRFROMLONG(FALSE);
      // Sorting a copy leaves the order intact while the comparator runs, and lets the comparator
      // query the container. Records that compare equal keep their relative order.
      std::vector<PRECORDCORE> order;
      {
        std::lock_guard<std::mutex> lock(d->mtx);
        order = d->order;
      }
      // The comparator is the caller's code: it runs without the lock.
      std::stable_sort(order.begin(), order.end(),
                       [&](PRECORDCORE a, PRECORDCORE b) { return cmp(a, b, PVOIDFROMMP(mp2)) < 0; });
      {
        std::lock_guard<std::mutex> lock(d->mtx);
        // If the number of records is different by now, the sorted copy is dropped and the current
        // order stays.
        if (order.size() != d->order.size()) return MRFROMLONG(FALSE);
        d->order = order;
      }
      PlatNotifyControlChanged(hwnd, "records");
      return MRFROMLONG(TRUE);
    }
    case CM_SETCNRINFO: {
      auto d = CnEnsure(hwnd);
      auto* ci = static_cast<CNRINFO*>(PVOIDFROMMP(mp1));
      ULONG fields = LONGFROMMP(mp2);
      if (!ci) return MRFROMLONG(FALSE);
      std::lock_guard<std::mutex> lock(d->mtx);
      // Only the fields named in mp2 are taken over; the others keep their values.
      if (fields & CMA_FLWINDOWATTR) d->info.flWindowAttr = ci->flWindowAttr;
      // Copied into a string, so the caller's title need not outlive the call.
      if (fields & CMA_CNRTITLE) d->title = ci->pszCnrTitle ? ci->pszCnrTitle : "";
      if (fields & CMA_PSORTRECORD) d->info.pSortRecord = ci->pSortRecord;
      return MRFROMLONG(TRUE);
    }
    case CM_QUERYCNRINFO: {
      auto d = CnEnsure(hwnd);
      auto* ci = static_cast<CNRINFO*>(PVOIDFROMMP(mp1));
      ULONG cb = SHORT1FROMMP(mp2);
      if (!ci) return MRFROMLONG(0);
      std::lock_guard<std::mutex> lock(d->mtx);
      CNRINFO copy = d->info;
      // The count is filled in from the order at each query and is not kept up to date in info.
      copy.cRecords = static_cast<ULONG>(d->order.size());
      // A caller with a shorter structure gets just its leading bytes, and the return value says
      // how many were written.
      cb = std::min<ULONG>(cb, sizeof(CNRINFO));
      std::memcpy(static_cast<void*>(ci), &copy, cb);
      return MRFROMLONG(cb);
    }
    case CM_ARRANGE:
    case CM_ERASERECORD:
      return MRFROMLONG(TRUE);
    // The user's selection, posted by PlatCtlUserSelectRecord, takes the same path as the
    // program's, so single selection and CN_EMPHASIS work alike.
    case PLATCTL_USERRECORD: {
      auto d = CnEnsure(hwnd);
      return MRFROMLONG(SetEmphasis(hwnd, *d, static_cast<PRECORDCORE>(PVOIDFROMMP(mp1)), LONGFROMMP(mp2) != 0,
                                    CRA_SELECTED));
    }
    case WM_SETFOCUS:
      // A nonzero mp2 means that the container is gaining the focus.
      PlatCtlNotify(hwnd, LONGFROMMP(mp2) ? CN_SETFOCUS : CN_KILLFOCUS, MPFROMHWND(hwnd));
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

// Returns a snapshot taken under the lock, in item order. The text is the one last taken, not what
// pszText may hold by now. The record pointers are not kept alive by it.
std::vector<PlatCtlCnrRecord> PlatCtlCnrRecords(HWND hwndCnr) {
  std::vector<PlatCtlCnrRecord> out;
  auto d = PlatCtlData<CnrData>(hwndCnr);
  if (!d) return out;
  std::lock_guard<std::mutex> lock(d->mtx);
  for (PRECORDCORE p : d->order) {
    PlatCtlCnrRecord r;
    r.record = p;
    auto it = d->records.find(p);
    if (it != d->records.end()) r.text = it->second.shown;
    r.emphasis = p->flRecordAttr;
    out.push_back(r);
  }
  return out;
}

// Posts the request and returns before the selection changes. The record is not checked here:
// SetEmphasis refuses it if it is no longer inserted when the message is handled.
BOOL PlatCtlUserSelectRecord(HWND hwndCnr, PRECORDCORE record, BOOL fSelect) {
  if (!PlatCtlData<CnrData>(hwndCnr)) return FALSE;
  return WinPostMsg(hwndCnr, PLATCTL_USERRECORD, MPFROMP(record), MPFROMLONG(fSelect ? 1 : 0));
}
