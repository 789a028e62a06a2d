/*
 * Assembles profile images in memory and moves them to and from disk. BuildProfile works in two
 * passes: it first appends records, names and values, noting each place in a Layout, then patches
 * links and lengths through Put16 and Put32. A test can use the returned places with the same
 * setters to damage a field, then store the image with WriteFileBytes.
 */
#include "tests/support/profilebuilder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace fixture {

// Copies by length, so a zero byte inside the string is kept.
Bytes Text(const std::string& s, bool withZero) {
  Bytes b(s.begin(), s.end());
  if (withZero) b.push_back(0);
  return b;
}

// Writing past the end grows the image with zeros instead of failing.
void Put16(Bytes& b, uint32_t offset, uint16_t v) {
  if (b.size() < offset + 2u) b.resize(offset + 2u);
  b[offset] = static_cast<uint8_t>(v);
  b[offset + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(Bytes& b, uint32_t offset, uint32_t v) {
  if (b.size() < offset + 4u) b.resize(offset + 4u);
  for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Unlike the setters, the getters never grow the image: reading past its end throws
// std::out_of_range.
uint16_t Get16(const Bytes& b, uint32_t offset) {
  return static_cast<uint16_t>(b.at(offset) | (b.at(offset + 1) << 8));
}

uint32_t Get32(const Bytes& b, uint32_t offset) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | b.at(offset + i);
  return v;
}

namespace {

void Append(Bytes& out, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + n);
}

void Filler(Bytes& out, uint32_t n) { out.insert(out.end(), n, 0xEE); }

}  // namespace

// One application "A" with key "K" and a 3-byte value, under default options, puts the application
// record at 20, its name at 40, the key record at 42, its name at 66 and the value at 68, 71 bytes
// in all.
Bytes BuildProfile(const std::vector<AppSpec>& apps, const BuildOptions& options, Layout* layout) {
  Bytes out(20, 0);
  Put32(out, 0, options.signature);
  // How much lower than their real place offsets are stored.
  uint32_t shift = options.skipBlock ? 20 : 0;

  Layout places;
  places.apps.resize(apps.size());
  // Holds the order on disk only. Places stay indexed as in apps, so the links below follow the
  // given order even when reverse is set.
  std::vector<size_t> order(apps.size());
  for (size_t i = 0; i < apps.size(); ++i) order[i] = options.reverse ? apps.size() - 1 - i : i;

  // Lay the records out; links are patched once every place is known.
  for (size_t i : order) {
    const AppSpec& app = apps[i];
    AppPlace& place = places.apps[i];
    // Tied to application 0, not to the first one laid out, so with reverse the block lies further
    // into the image. In the plain order it takes offset 20 and the application moves to 40.
    if (options.skipBlock && i == 0) {
      // The block sits right where the header says the first application is.
      Bytes block(20, 0);
      Put32(block, 0, 0xFFFFFFFFu);
      Append(out, block.data(), block.size());
    }
    place.record = static_cast<uint32_t>(out.size());
    // Reserves a zeroed record; its links can point to records not yet laid out, so they are
    // filled in by the second pass.
    out.resize(out.size() + 20, 0);
    place.name = static_cast<uint32_t>(out.size());
    Append(out, app.name.c_str(), app.name.size() + 1);
    Filler(out, options.gap);
    place.keys.resize(app.keys.size());
    std::vector<size_t> keyOrder(app.keys.size());
    for (size_t k = 0; k < app.keys.size(); ++k)
      keyOrder[k] = options.reverse ? app.keys.size() - 1 - k : k;
    for (size_t k : keyOrder) {
      const KeySpec& key = app.keys[k];
      KeyPlace& kp = place.keys[k];
      kp.record = static_cast<uint32_t>(out.size());
      out.resize(out.size() + 24, 0);
      kp.name = static_cast<uint32_t>(out.size());
      Append(out, key.name.c_str(), key.name.size() + 1);
      kp.value = static_cast<uint32_t>(out.size());
      Append(out, key.value.data(), key.value.size());
      Filler(out, options.gap);
    }
  }

  // With skipBlock this is the position of the block itself: an application at 40 is stored as 20.
  Put32(out, 4, apps.empty() ? 0 : places.apps[0].record - (options.skipBlock ? 20 : 0));
  for (size_t i = 0; i < apps.size(); ++i) {
    const AppPlace& place = places.apps[i];
    uint32_t r = place.record;
    // Zero ends the chain, so the last application and the last key of each application get no
    // successor.
    Put32(out, r + 0, i + 1 < apps.size() ? places.apps[i + 1].record - shift : 0);
    Put32(out, r + 4, place.keys.empty() ? 0 : place.keys[0].record - shift);
    Put32(out, r + 8, 0);
    // Counts the terminating zero that was appended with the name, so "A" has length 2.
    auto nameLen = static_cast<uint16_t>(apps[i].name.size() + 1);
    Put16(out, r + 12, nameLen);
    Put16(out, r + 14, nameLen);
    Put32(out, r + 16, place.name - shift);
    for (size_t k = 0; k < place.keys.size(); ++k) {
      const KeyPlace& kp = place.keys[k];
      const KeySpec& key = apps[i].keys[k];
      uint32_t kr = kp.record;
      Put32(out, kr + 0, k + 1 < place.keys.size() ? place.keys[k + 1].record - shift : 0);
      Put32(out, kr + 4, 0);
      auto keyLen = static_cast<uint16_t>(key.name.size() + 1);
      Put16(out, kr + 8, keyLen);
      Put16(out, kr + 10, keyLen);
      Put32(out, kr + 12, kp.name - shift);
      // No zero is added for values; one that Text put there counts as part of the value.
      auto valueLen = static_cast<uint16_t>(key.value.size());
      Put16(out, kr + 16, valueLen);
      Put16(out, kr + 18, valueLen);
      Put32(out, kr + 20, kp.value - shift);
    }
  }
  // The total size is known only once everything has been appended; the patches above stay within
  // the image.
  Put32(out, 8, static_cast<uint32_t>(out.size()));
  // These are true positions in the image, not lowered by skipBlock as the stored offsets are.
  if (layout != nullptr) *layout = places;
  return out;
}

// An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the X's in place, hence the
// writable, zero-terminated copy. Nothing here removes the directory again.
std::string MakeTempDir(const std::string& tag) {
  const char* base = std::getenv("TMPDIR");
  std::string root = base != nullptr && *base != '\0' ? base : "/tmp";
  std::string pattern = root + "/veltrane-" + tag + "-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  return std::string(buf.data());
}

// Replaces whatever the file held; a failed open also shows in the check after the write.
void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

// Stream buffer iterators take every byte as it is, whitespace included. An empty file gives an
// empty result, while one that cannot be opened throws.
Bytes ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace fixture
