// The reader of an abstract object's value as the repair sees it: the
// class name at byte 4, the title 17 bytes after the "WPAbstract" block
// name, and the object identifier somewhere after the "WPObject" block
// name. The value is outside input: every string is taken only when its
// NUL lies inside the value, and no byte past the end is ever read.
#include <cstring>

#include "repair/inirpobj.h"

namespace {

// The length of the NUL-terminated string at off, or -1 when it runs to
// the end of the value.
LONG StringEnd(const BYTE* p, ULONG size, ULONG off) {
  if (off >= size) return -1;
  const void* nul = std::memchr(p + off, 0, size - off);
  return nul == nullptr ? -1 : static_cast<LONG>(static_cast<const BYTE*>(nul) - (p + off));
}

BOOL HoldsName(const BYTE* p, ULONG size, ULONG off, const char* name) {
  size_t n = std::strlen(name) + 1;  // with its NUL
  return size - off >= n && std::memcmp(p + off, name, n) == 0;
}

}  // namespace

void IniRepScanObject(const BYTE* p, ULONG size, REPOBJSCAN* scan) {
  *scan = REPOBJSCAN{};
  if (p == nullptr || size == 0) return;
  LONG len = StringEnd(p, size, 4);
  if (len >= 0) {
    scan->clsOff = 4;
    scan->clsLen = static_cast<ULONG>(len);
  }
  BOOL fTitle = FALSE;
  BOOL fObjectPart = FALSE;
  for (ULONG pos = 0; pos < size; ++pos) {
    if (!fTitle) {
      // Until the title is found only its block name is looked for.
      if (p[pos] != 'W') continue;
      if (size - pos <= 18) break;
      if (HoldsName(p, size, pos, "WPAbstract")) {
        len = StringEnd(p, size, pos + 17);
        if (len >= 0) {
          scan->nmeOff = static_cast<LONG>(pos + 17);
          scan->nmeLen = static_cast<ULONG>(len);
          fTitle = TRUE;
        }
      }
      continue;
    }
    if (!fObjectPart) {
      if (HoldsName(p, size, pos, "WPObject")) fObjectPart = TRUE;
      continue;
    }
    if (p[pos] != '<' || pos + 1 >= size || p[pos + 1] == '>') continue;
    ULONG end = pos + 1;
    while (end < size && p[end] >= 0x20 && p[end] != '<' && p[end] != '>') ++end;
    if (end >= size || p[end] != '>') continue;
    len = StringEnd(p, size, pos);
    if (len < 0) continue;
    scan->locOff = static_cast<LONG>(pos);
    scan->locLen = static_cast<ULONG>(len);
    break;
  }
}
