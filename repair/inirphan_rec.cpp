// One record of the file-handle stream, read with every length checked
// against the bytes that remain: the only place the stream's bytes are
// interpreted, so that no record can make the reader run past its end.
#include <cstring>

#include "repair/inirphan.h"

namespace {
ULONG Get16(const BYTE* p) { return static_cast<ULONG>(p[0]) | (static_cast<ULONG>(p[1]) << 8); }
ULONG Get32(const BYTE* p) { return Get16(p) | (Get16(p + 2) << 16); }
}  // namespace

ULONG IniRepParseHandleRecord(const BYTE* p, ULONG left, REPHANDLEREC* pRec) {
  *pRec = REPHANDLEREC{};
  if (p == nullptr || left < 4) return 1114;
  if (std::memcmp(p, "NODE", 4) == 0) {
    if (left < 33) return 1114;
    ULONG n = Get16(p + 30);
    if (n + 1 > left - 32 || p[32 + n] != 0) return 1114;
    pRec->kind = INI_REP_NODE;
    pRec->len = n + 33;
    pRec->number = static_cast<USHORT>(Get16(p + 6));
    pRec->parent = Get32(p + 8);
    pRec->subtree = Get32(p + 12);
    pRec->name = reinterpret_cast<PCSZ>(p + 32);
    pRec->nameLen = n;
    return 0;
  }
  if (std::memcmp(p, "DRIV", 4) == 0) {
    if (left < 21) return 1114;
    const void* end = std::memchr(p + 20, 0, left - 20);
    if (end == nullptr) return 1114;
    ULONG n = static_cast<ULONG>(static_cast<const BYTE*>(end) - (p + 20));
    pRec->kind = INI_REP_DRIV;
    pRec->len = n + 21;
    pRec->name = reinterpret_cast<PCSZ>(p + 20);
    pRec->nameLen = n;
    return 0;
  }
  return 1114;
}
