// An independent reader of layout-1 files for checking what the engine
// wrote: it follows the chains strictly (no skip blocks, every field in
// bounds, both length copies equal, the size field equal to the file's
// length) and gives the content in stored order.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/profilebuilder.h"

namespace walk {

struct Key {
  std::string name;
  fixture::Bytes value;
};
struct App {
  std::string name;
  std::vector<Key> keys;
};

// Empty string when the file is well formed; otherwise what is wrong.
inline std::string Walk(const fixture::Bytes& b, std::vector<App>& apps) {
  using fixture::Get16;
  using fixture::Get32;
  apps.clear();
  if (b.size() < 20) return "short header";
  uint32_t sig = Get32(b, 0);
  if (sig != 0xFFFFFFFFu && sig != 0xFFFF0000u) return "signature";
  if (Get32(b, 8) != b.size()) return "size field " + std::to_string(Get32(b, 8)) + " for " + std::to_string(b.size());
  if (Get32(b, 12) != 0 || Get32(b, 16) != 0) return "reserved header words";
  auto name = [&](uint32_t off, uint16_t len, std::string& out) -> bool {
    if (len == 0 || uint64_t{off} + len > b.size() || b[off + len - 1] != 0) return false;
    out.assign(reinterpret_cast<const char*>(b.data() + off), len - 1u);
    return out.find('\0') == std::string::npos;
  };
  size_t steps = 0;
  for (uint32_t a = Get32(b, 4); a != 0; a = Get32(b, a)) {
    if (++steps > b.size()) return "app chain loops";
    if (a < 20 || uint64_t{a} + 20 > b.size()) return "app record out of bounds";
    if (Get16(b, a + 12) != Get16(b, a + 14)) return "app name length copies differ";
    App app;
    if (!name(Get32(b, a + 16), Get16(b, a + 14), app.name)) return "app name";
    for (uint32_t k = Get32(b, a + 4); k != 0; k = Get32(b, k)) {
      if (++steps > b.size()) return "key chain loops";
      if (k < 20 || uint64_t{k} + 24 > b.size()) return "key record out of bounds";
      if (Get16(b, k + 8) != Get16(b, k + 10) || Get16(b, k + 16) != Get16(b, k + 18)) return "key length copies differ";
      Key key;
      if (!name(Get32(b, k + 12), Get16(b, k + 10), key.name)) return "key name";
      uint32_t vo = Get32(b, k + 20);
      uint16_t vl = Get16(b, k + 18);
      if (uint64_t{vo} + vl > b.size()) return "value out of bounds";
      key.value.assign(b.begin() + vo, b.begin() + vo + vl);
      app.keys.push_back(std::move(key));
    }
    apps.push_back(std::move(app));
  }
  return "";
}

}  // namespace walk
