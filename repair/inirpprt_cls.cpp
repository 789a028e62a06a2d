// The class data of an object value, read with bounds: a class name, the
// total length of the blocks after it, blocks of a name and data, and
// detail records inside a block's data. All numbers are little-endian.
#include <algorithm>
#include <cstring>
#include <string>

#include "repair/inirpprt.h"

namespace {

USHORT Get16(const BYTE* p) { return static_cast<USHORT>(p[0] | (p[1] << 8)); }
ULONG Get32(const BYTE* p) { return Get16(p) | (static_cast<ULONG>(Get16(p + 2)) << 16); }

// The end of the zero-terminated string at pos, or cb when it does not
// end inside the value.
ULONG StringEnd(const BYTE* pb, ULONG cb, ULONG pos) {
  if (pos >= cb) return cb;
  const void* nul = std::memchr(pb + pos, 0, cb - pos);
  return nul != nullptr ? static_cast<ULONG>(static_cast<const BYTE*>(nul) - pb) : cb;
}

constexpr ULONG DETAIL_MAX = 360;

}  // namespace

BOOL IniClassFindName(ULONG ulKind, const BYTE* pb, ULONG cb, std::string* pName, ULONG* pulLength, ULONG* pulPos) {
  ULONG start = ulKind == 2 ? 8 : 4;
  ULONG nul = StringEnd(pb, cb, start);
  // After the name's zero: 12 bytes, then the 32-bit total.
  if (nul >= cb || cb - nul - 1 < 16) return FALSE;
  if (pName != nullptr) pName->assign(reinterpret_cast<const char*>(pb) + start, nul - start);
  *pulLength = Get32(pb + nul + 1 + 12);
  *pulPos = nul + 1 + 16;
  return TRUE;
}

BOOL IniClassFindDetail(const BYTE* pb, ULONG cb, ULONG pos, ULONG* pulRemaining, std::string* pName,
                        ULONG* pulDataLength, ULONG* pulDataPos) {
  if (pos >= cb || cb - pos < 4) return FALSE;
  ULONG dataLength = Get16(pb + pos + 2);
  ULONG nul = StringEnd(pb, cb, pos + 4);
  if (nul >= cb) return FALSE;
  ULONG dataPos = nul + 1;
  if (dataLength > cb - dataPos) return FALSE;
  ULONG whole = dataPos - pos + dataLength;
  if (whole > *pulRemaining) return FALSE;
  if (pName != nullptr) pName->assign(reinterpret_cast<const char*>(pb) + pos + 4, nul - pos - 4);
  *pulRemaining -= whole;
  *pulDataLength = dataLength;
  *pulDataPos = dataPos;
  return TRUE;
}

BOOL IniClassDecodeDetail(const BYTE* pb, ULONG cb, ULONG pos, ULONG* pulRemaining, BYTE* pBuffer, ULONG cbBuffer,
                          ULONG* pulDataLength, USHORT* pusFirst, USHORT* pusKind, ULONG* pulNext) {
  if (pos >= cb || cb - pos < 6 || *pulRemaining < 6) return FALSE;
  ULONG dataLength = Get16(pb + pos + 4);
  if (dataLength > cb - pos - 6 || dataLength > *pulRemaining - 6) return FALSE;
  *pusFirst = Get16(pb + pos);
  *pusKind = Get16(pb + pos + 2);
  *pulDataLength = dataLength;
  if (pBuffer != nullptr && cbBuffer > 0) std::memcpy(pBuffer, pb + pos + 6, std::min(dataLength, cbBuffer));
  *pulRemaining -= 6 + dataLength;
  *pulNext = pos + 6 + dataLength;
  return TRUE;
}

BOOL IniRepPrintDest(const BYTE* pb, ULONG cb, std::string& dest) {
  dest.clear();
  std::string cls;
  ULONG remaining = 0;
  ULONG pos = 0;
  if (!IniClassFindName(1, pb, cb, &cls, &remaining, &pos)) return FALSE;
  if ((cls != "WPPrinter" && cls != "WPRPrinter") || remaining == 0) return FALSE;
  // Every block takes at least five bytes of the total, so the walk ends.
  while (remaining > 0) {
    std::string name;
    ULONG dataLength = 0;
    ULONG dataPos = 0;
    if (!IniClassFindDetail(pb, cb, pos, &remaining, &name, &dataLength, &dataPos)) return FALSE;
    pos = dataPos + dataLength;
    if (name != "PrintDest") continue;
    ULONG left = dataLength;
    ULONG at = dataPos;
    while (left > 0) {
      BYTE data[DETAIL_MAX + 1] = {};
      ULONG length = 0;
      USHORT first = 0;
      USHORT kind = 0;
      if (!IniClassDecodeDetail(pb, cb, at, &left, data, DETAIL_MAX, &length, &first, &kind, &at)) break;
      if (kind != 3) continue;
      if (length <= 1) return FALSE;
      dest.assign(reinterpret_cast<const char*>(data), StringEnd(data, std::min(length, DETAIL_MAX), 0));
      return !dest.empty();
    }
  }
  return FALSE;
}
