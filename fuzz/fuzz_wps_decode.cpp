// Fuzz target of the Workplace Shell layouts: the first byte picks object
// data, a handle stream or a class table, the rest is the stored value.
// Whatever decodes must encode back to the bytes it came from, and every
// path of a decoded handle table must be computable without looping.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/wps/wpsobject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t* body = data + 1;
  const size_t n = size - 1;
  switch (data[0] % 3) {
    case 0: {
      wps::ObjectData object;
      if (wps::DecodeObject(body, n, object)) {
        wps::Bytes back = wps::EncodeObject(object);
        if (back != wps::Bytes(body, body + n)) std::abort();
        (void)wps::ObjectTitle(object);
        (void)wps::ObjectId(object);
      }
      break;
    }
    case 1: {
      wps::HandleTable table;
      wps::Bytes stream(body, body + n);
      if (wps::DecodeHandles(stream, table)) {
        std::vector<wps::Bytes> blocks = wps::EncodeHandleBlocks(table);
        wps::Bytes joined;
        for (const wps::Bytes& b : blocks) {
          if (b.size() > wps::kHandleBlockMax && b.size() != 4) std::abort();
          joined.insert(joined.end(), b.begin(), b.end());
        }
        if (joined != stream) std::abort();
        (void)wps::HandlePaths(table);
        (void)wps::AddPath(table, {"C:", "DESKTOP", "NEW"});
      }
      break;
    }
    default: {
      wps::ClassTable table;
      if (wps::DecodeClassTable(body, n, table) && wps::EncodeClassTable(table) != wps::Bytes(body, body + n))
        std::abort();
      break;
    }
  }
  return 0;
}
