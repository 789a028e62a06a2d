// The reader of abstract objects' values: any bytes are scanned as the
// object repair scans them; every part it takes lies inside the value and
// ends with its NUL there, and an identifier is a "<...>" of printable
// characters.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "repair/inirpobj.h"

namespace {

void CheckPart(const std::vector<uint8_t>& v, LONG off, ULONG len) {
  if (off < 0) return;
  size_t at = static_cast<size_t>(off);
  if (at + len >= v.size() || v[at + len] != 0) __builtin_trap();
  if (std::memchr(v.data() + at, 0, len) != nullptr) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x10000) return 0;
  // A copy of exactly the value's size, so that a read past it is seen.
  std::vector<uint8_t> value(data, data + size);
  REPOBJSCAN scan;
  IniRepScanObject(value.data(), static_cast<ULONG>(value.size()), &scan);
  CheckPart(value, scan.clsOff, scan.clsLen);
  CheckPart(value, scan.nmeOff, scan.nmeLen);
  CheckPart(value, scan.locOff, scan.locLen);
  if (scan.locOff >= 0) {
    size_t at = static_cast<size_t>(scan.locOff);
    if (scan.locLen < 3 || value[at] != '<') __builtin_trap();
    if (std::memchr(value.data() + at, '>', scan.locLen) == nullptr) __builtin_trap();
  }
  return 0;
}
