// The file-handle stream reader: any bytes are walked record by record as
// the handle repair walks them, and no record may reach past the end.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "repair/inirphan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 0x100000) return 0;
  ULONG offset = 4;
  const ULONG total = static_cast<ULONG>(size);
  while (offset < total) {
    REPHANDLEREC rec;
    if (IniRepParseHandleRecord(data + offset, total - offset, &rec) != 0) break;
    if (rec.len == 0 || rec.len > total - offset) __builtin_trap();
    // The name lies within the record and ends with its zero.
    if (rec.name + rec.nameLen >= reinterpret_cast<const char*>(data) + total) __builtin_trap();
    if (rec.name[rec.nameLen] != '\0') __builtin_trap();
    if (rec.kind == INI_REP_DRIV && std::memchr(rec.name, 0, rec.nameLen) != nullptr) __builtin_trap();
    offset += rec.len;
  }
  return 0;
}
