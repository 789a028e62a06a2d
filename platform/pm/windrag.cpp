// Drag information blocks, string handles and transfer records. Every
// pointer the target hands back is checked against the blocks that exist,
// so a stale or foreign pointer fails instead of being read.
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/pm/winmodel.h"

namespace {

// Keeps drag blocks, strings and transfer arrays in one process-wide registry under a single
// mutex. A block is one allocation, a header followed by its items, registered with its item
// count, and the block calls look it up there before they touch its memory. Items name their texts
// by handle, and freeing a block leaves those strings in the table, so a caller deletes the
// handles first, while the block can still be walked. The verify calls copy a text out by its
// handle and parse the copy without the lock.
struct DragState {
  std::mutex mutex;
  std::map<HSTR, std::string> strings;
  // Starts above 0 because 0 means "no string" in the item fields; a deleted handle is not given
  // out again by the counter.
  HSTR next = 0x60000001;
  // Index checks use this count and not the block's own cditem, so a write to that field cannot
  // widen the range.
  std::map<DRAGINFO*, size_t> infos;  // block -> item count
  std::set<DRAGTRANSFER*> transfers;
};

DragState& D() {
  // Created on first use and never destroyed, so calls made late in program exit still find it.
  static DragState* d = new DragState;
  return *d;
}

}  // namespace

DRAGINFO* DrgAllocDraginfo(ULONG cditem) {
  // cditem is stored in a USHORT: 65535 still fits, while 65536 would be stored as 0.
  if (cditem > 0xFFFF) {
    PlatSetPMError(PMERR_PARAMETER_OUT_OF_RANGE);
    return nullptr;
  }
  size_t bytes = sizeof(DRAGINFO) + cditem * sizeof(DRAGITEM);
  auto* block = static_cast<DRAGINFO*>(::operator new(bytes));
  new (block) DRAGINFO();
  // The items start right behind the header; DrgQueryDragitemPtr repeats this arithmetic, so the
  // two must change together.
  auto* items = reinterpret_cast<DRAGITEM*>(block + 1);
  for (ULONG i = 0; i < cditem; ++i) new (items + i) DRAGITEM();
  block->cditem = static_cast<USHORT>(cditem);
  block->cbDraginfo = static_cast<ULONG>(bytes);
  std::lock_guard<std::mutex> g(D().mutex);
  D().infos[block] = cditem;
  return block;
}

BOOL DrgAccessDraginfo(DRAGINFO* pdinfo) {
  std::lock_guard<std::mutex> g(D().mutex);
  if (D().infos.count(pdinfo) == 0) {
    PlatSetPMError(PMERR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL DrgFreeDraginfo(DRAGINFO* pdinfo) {
  std::lock_guard<std::mutex> g(D().mutex);
  auto it = D().infos.find(pdinfo);
  if (it == D().infos.end()) {
    PlatSetPMError(PMERR_INVALID_PARAMETER);
    return FALSE;
  }
  // Once the entry is gone, a second free of the same pointer fails at the lookup above.
  D().infos.erase(it);
  ::operator delete(pdinfo);
  return TRUE;
}

ULONG DrgQueryDragitemCount(DRAGINFO* pdinfo) {
  std::lock_guard<std::mutex> g(D().mutex);
  auto it = D().infos.find(pdinfo);
  return it == D().infos.end() ? 0 : static_cast<ULONG>(it->second);
}

DRAGITEM* DrgQueryDragitemPtr(DRAGINFO* pdinfo, ULONG i) {
  std::lock_guard<std::mutex> g(D().mutex);
  auto it = D().infos.find(pdinfo);
  // With three items, indexes 0 to 2 pass and 3 fails; an unknown block gives the same error.
  if (it == D().infos.end() || i >= it->second) {
    PlatSetPMError(PMERR_PARAMETER_OUT_OF_RANGE);
    return nullptr;
  }
  return reinterpret_cast<DRAGITEM*>(pdinfo + 1) + i;
}

HSTR DrgAddStrHandle(PCSZ psz) {
  if (psz == nullptr) return 0;
  std::lock_guard<std::mutex> g(D().mutex);
  // Equal texts still get separate handles, so deleting one leaves the other usable.
  HSTR h = D().next++;
  D().strings[h] = psz;
  return h;
}

BOOL DrgDeleteStrHandle(HSTR hstr) {
  std::lock_guard<std::mutex> g(D().mutex);
  return D().strings.erase(hstr) != 0 ? TRUE : FALSE;
}

BOOL DrgDeleteDraginfoStrHandles(DRAGINFO* pdinfo) {
  // No lock is taken here, because the calls below take the same non-recursive mutex themselves.
  ULONG n = DrgQueryDragitemCount(pdinfo);
  for (ULONG i = 0; i < n; ++i) {
    DRAGITEM* it = DrgQueryDragitemPtr(pdinfo, i);
    for (HSTR h : {it->hstrType, it->hstrRMF, it->hstrContainerName, it->hstrSourceName, it->hstrTargetName})
      if (h != 0) DrgDeleteStrHandle(h);
  }
  return TRUE;
}

ULONG DrgQueryStrName(HSTR hstr, ULONG cbBuffer, PSZ pBuffer) {
  std::lock_guard<std::mutex> g(D().mutex);
  // Done before the lookup, so an unknown handle leaves an empty string and not the buffer's old
  // content.
  if (pBuffer != nullptr && cbBuffer > 0) *pBuffer = 0;
  auto it = D().strings.find(hstr);
  if (it == D().strings.end() || pBuffer == nullptr || cbBuffer == 0) return 0;
  // One byte is kept for the terminator: a 5-character text in a 4-byte buffer gives 3 characters
  // and returns 3.
  size_t n = std::min<size_t>(it->second.size(), cbBuffer - 1);
  std::memcpy(pBuffer, it->second.data(), n);
  pBuffer[n] = 0;
  return static_cast<ULONG>(n);
}

ULONG DrgQueryStrNameLen(HSTR hstr) {
  std::lock_guard<std::mutex> g(D().mutex);
  auto it = D().strings.find(hstr);
  return it == D().strings.end() ? 0 : static_cast<ULONG>(it->second.size());
}

namespace {
std::string StrOf(HSTR h) {
  std::lock_guard<std::mutex> g(D().mutex);
  auto it = D().strings.find(h);
  return it == D().strings.end() ? std::string() : it->second;
}
}  // namespace

BOOL DrgVerifyRMF(DRAGITEM* pditem, PCSZ pszMech, PCSZ pszFmt) {
  if (pditem == nullptr) return FALSE;
  // "<mechanism,format>" pairs; either part may be asked for alone.
  std::string rmf = StrOf(pditem->hstrRMF);
  size_t pos = 0;
  // Both parts must match within the same pair: "<A,B>,<C,D>" satisfies A with B, but not A with
  // D.
  while ((pos = rmf.find('<', pos)) != std::string::npos) {
    size_t comma = rmf.find(',', pos);
    size_t end = rmf.find('>', pos);
    if (comma == std::string::npos || end == std::string::npos || comma > end) break;
    std::string mech = rmf.substr(pos + 1, comma - pos - 1);
    std::string fmt = rmf.substr(comma + 1, end - comma - 1);
    if ((pszMech == nullptr || mech == pszMech) && (pszFmt == nullptr || fmt == pszFmt)) return TRUE;
    pos = end + 1;
  }
  return FALSE;
}

BOOL DrgVerifyType(DRAGITEM* pditem, PCSZ pszType) {
  if (pditem == nullptr || pszType == nullptr) return FALSE;
  std::string types = StrOf(pditem->hstrType);
  size_t start = 0;
  // The "<=" lets an empty last piece be compared too: for "A," the second round starts at 2, the
  // size of the text.
  while (start <= types.size()) {
    size_t comma = types.find(',', start);
    std::string t = types.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (t == pszType) return TRUE;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return FALSE;
}

DRAGTRANSFER* DrgAllocDragtransfer(ULONG cdxfer) {
  if (cdxfer == 0 || cdxfer > 0xFFFF) {
    PlatSetPMError(PMERR_PARAMETER_OUT_OF_RANGE);
    return nullptr;
  }
  auto* p = new DRAGTRANSFER[cdxfer];
  std::lock_guard<std::mutex> g(D().mutex);
  D().transfers.insert(p);
  return p;
}

BOOL DrgFreeDragtransfer(DRAGTRANSFER* pdxfer) {
  {
    std::lock_guard<std::mutex> g(D().mutex);
    // The erase decides which caller owns the array, so of two threads freeing it only one reaches
    // the delete below.
    if (D().transfers.erase(pdxfer) == 0) {
      PlatSetPMError(PMERR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  delete[] pdxfer;
  return TRUE;
}

MRESULT DrgSendTransferMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WinSendMsg(hwnd, msg, mp1, mp2); }
