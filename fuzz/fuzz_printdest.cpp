// The class data of a printer object: any bytes are walked block by block
// and record by record as the printer repair walks them; a destination
// found is a string read inside the value.
#include <cstddef>
#include <cstdint>
#include <string>

#include "repair/inirpprt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x10000) return 0;
  std::string dest;
  if (IniRepPrintDest(data, static_cast<ULONG>(size), dest)) {
    if (dest.empty() || dest.size() > 360 || dest.find('\0') != std::string::npos) __builtin_trap();
  }
  return 0;
}
