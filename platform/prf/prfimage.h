// In-memory index of a layout-1 profile image: reading it with every
// offset, length and link checked, packing it, and encoding new records.
// Pure functions over bytes; the file side lives in prffile.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/prf/prfbuffer.h"

namespace prf {

using Bytes = std::vector<uint8_t>;

// The hash of a name, as the name tables use it.
uint32_t IniNameHash(const char* name, size_t length);

// Names looked up by a hash of their bytes in the image. The table holds
// entry numbers and a part of each hash, never the names themselves, so
// that the image may grow and move under it. A lookup compares the bytes
// in the image and answers the first live entry of the name in stored
// order; dead entries and numbers past the end of the list are passed
// over, so that nothing ever has to be taken out of the table.
class NameTable {
 public:
  // Adds entry `index` named `name` (answers like a map's emplace).
  std::pair<uint32_t, bool> emplace(std::string_view name, uint32_t index) {
    Add(IniNameHash(name.data(), name.size()), index);
    return {index, true};
  }
  void Add(uint32_t hash, uint32_t index);
  void reserve(size_t count);
  void clear() { *this = NameTable{}; }
  bool empty() const { return used_ == 0; }

  // The first live entry named `name` whose hash is `hash`; -1 for none.
  template <typename Entry>
  long Find(const uint8_t* image, const std::vector<Entry>& entries, std::string_view name, uint32_t hash) const {
    if (slots_.empty()) return -1;
    const size_t mask = slots_.size() - 1;
    long best = -1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const uint64_t slot = slots_[i];
      if (slot == 0) return best;
      if (static_cast<uint32_t>(slot >> 32) != hash) continue;
      const auto at = static_cast<uint32_t>(slot) - 1;
      if (at >= entries.size() || (best >= 0 && at >= static_cast<size_t>(best))) continue;
      const Entry& e = entries[at];
      if (!e.dead && e.nameLen == name.size() && std::memcmp(image + e.nameOff, name.data(), name.size()) == 0)
        best = at;
    }
  }

 private:
  void Place(uint64_t slot);
  std::vector<uint64_t> slots_;  // hash << 32 | entry + 1; 0: empty
  size_t used_ = 0;
};

constexpr uint32_t SIG_LAYOUT1 = 0xFFFFFFFFu;
constexpr uint32_t SIG_LAYOUT1_EA = 0xFFFF0000u;  // the header mark of a closed EA file
constexpr uint32_t SIG_LAYOUT2 = 0xAABBCCDDu;
constexpr uint32_t HEADER_SIZE = 20;
constexpr uint32_t APP_RECORD_SIZE = 20;
constexpr uint32_t KEY_RECORD_SIZE = 24;
// Length fields are 16 bits wide and count the name's terminating zero.
constexpr size_t MAX_NAME_CHARS = 0xFFFEu;
constexpr size_t MAX_VALUE_BYTES = 0xFFFFu;

// Field positions inside the records.
constexpr uint32_t HDR_FIRST_APP = 4;
constexpr uint32_t HDR_FILE_SIZE = 8;
constexpr uint32_t APP_NEXT = 0;
constexpr uint32_t APP_FIRST_KEY = 4;
constexpr uint32_t KEY_NEXT = 0;

// Results of reading an image.
enum class ParseResult {
  Ok,
  Empty,     // 0 bytes: an empty profile without a header yet
  Refused,   // layout 2 or an unknown signature
  Damaged,   // a field points outside the file, a chain loops, a name does not match its length
};

struct KeyEntry {
  uint32_t record = 0;   // where the key record lies in the image
  uint32_t nameOff = 0;  // where its name lies (physical)
  uint32_t nameLen = 0;  // characters, without the zero
  uint32_t valueOff = 0;
  uint32_t valueLen = 0;
  bool dead = false;     // deleted since the image was read; skipped by every query
};

struct AppEntry {
  uint32_t record = 0;
  uint32_t nameOff = 0;
  uint32_t nameLen = 0;
  std::vector<KeyEntry> keys;  // in stored (chain) order
  uint32_t liveKeys = 0;
  bool dead = false;
  // Built on the first lookup in a large application.
  NameTable keyMap;
  bool keyMapBuilt = false;
  uint32_t hint = 0;  // the key found last: lists are read in stored order
};

struct Index {
  std::vector<AppEntry> apps;  // in stored (chain) order
  NameTable appMap;
  uint32_t appHint = 0;
  uint32_t liveApps = 0;
  uint64_t liveBytes = 0;  // size the live content takes when packed, header included
  // The image holds 20-byte skip blocks, overlapping items, records inside
  // the header or other oddities that relinking in place could make worse;
  // the first write then packs the file.
  bool irregular = false;
  bool regularChecked = false;
};

uint32_t Get32(const uint8_t* p);
uint16_t Get16(const uint8_t* p);
void Put32(uint8_t* p, uint32_t v);
void Put16(uint8_t* p, uint16_t v);

// Reads an image into a fresh index.
ParseResult IniImageParse(const uint8_t* data, size_t size, Index& index);

// Decides (once per read image) whether in-place relinking is safe.
bool IniImageIsRegular(const uint8_t* data, size_t size, Index& index);

std::string_view IniImageName(const ImageBytes& image, uint32_t off, uint32_t len);

namespace image_detail {

inline uint64_t Load64(const void* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline uint32_t Load32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Equality of two byte runs of one known length; names are mostly short,
// where a library call costs more than the comparison.
inline bool SameBytes(const uint8_t* a, const char* b, size_t n) {
  if (n > 16) return std::memcmp(a, b, n) == 0;
  if (n >= 8) return Load64(a) == Load64(b) && Load64(a + n - 8) == Load64(b + n - 8);
  if (n >= 4) return Load32(a) == Load32(b) && Load32(a + n - 4) == Load32(b + n - 4);
  for (size_t i = 0; i < n; ++i)
    if (a[i] != static_cast<uint8_t>(b[i])) return false;
  return true;
}

// Callers mostly walk a list in stored order, asking for the same entry
// twice (size, then data) and then for the next one: those are answered
// without hashing.
template <typename Entry>
inline long FromHint(const ImageBytes& image, const std::vector<Entry>& entries, uint32_t& hint,
                     std::string_view name) {
  for (size_t i = hint; i < entries.size() && i <= size_t{hint} + 1; ++i) {
    const Entry& e = entries[i];
    // Neighbouring names mostly differ in their last character.
    if (!e.dead && e.nameLen == name.size() && (name.empty() || image[e.nameOff + e.nameLen - 1] == name.back()) &&
        SameBytes(image.data() + e.nameOff, name.data(), name.size())) {
      hint = static_cast<uint32_t>(i);
      return static_cast<long>(i);
    }
  }
  return -1;
}

}  // namespace image_detail

// Finds an application or a key by its name alone, not looking at the
// entries after the one found last first.
long IniImageFindAppByName(const ImageBytes& image, Index& index, std::string_view name);
long IniImageFindKeyByName(const ImageBytes& image, AppEntry& app, std::string_view name);

// Finds an application or a key; -1 when there is none.
inline long IniImageFindApp(const ImageBytes& image, Index& index, std::string_view name) {
  long hit = image_detail::FromHint(image, index.apps, index.appHint, name);
  return hit >= 0 ? hit : IniImageFindAppByName(image, index, name);
}
inline long IniImageFindKey(const ImageBytes& image, AppEntry& app, std::string_view name) {
  long hit = image_detail::FromHint(image, app.keys, app.hint, name);
  return hit >= 0 ? hit : IniImageFindKeyByName(image, app, name);
}

// After an entry is deleted. The finds pass dead entries over and find a
// later live entry of the same name (files written elsewhere may hold
// such) by themselves: nothing is left to do.
inline void IniImageForgetApp(const ImageBytes&, Index&, std::string_view) {}
inline void IniImageForgetKey(const ImageBytes&, AppEntry&, std::string_view) {}

// Builds the packed image of the live content: header, then per
// application its record, its name and its keys, each with name and value.
// The signature is taken over from the current image.
Bytes IniImagePack(const ImageBytes& image, const Index& index);

// A key record followed by its name and value, to be placed at `at`.
// `reserved` is the record's reserved word, kept from the record it replaces.
void IniImageEncodeKey(Bytes& out, uint32_t at, uint32_t next, std::string_view name,
                       const uint8_t* value, uint32_t valueLen, uint32_t reserved);
// An application record and its name, to be placed at `at`; its first key
// is expected right behind the name.
void IniImageEncodeApp(Bytes& out, uint32_t at, uint32_t next, bool withKey, std::string_view name);
// The same records written straight into `out`, which has room for them;
// each returns how many bytes it wrote.
uint32_t IniImagePutKey(uint8_t* out, uint32_t at, uint32_t next, std::string_view name, const uint8_t* value,
                        uint32_t valueLen, uint32_t reserved);
uint32_t IniImagePutApp(uint8_t* out, uint32_t at, uint32_t next, bool withKey, std::string_view name);

Bytes IniImageHeader(uint32_t signature, uint32_t firstApp, uint32_t fileSize);

// The zero-separated name lists, closed by an extra zero.
Bytes IniImageAppList(const ImageBytes& image, const Index& index);
Bytes IniImageKeyList(const ImageBytes& image, const AppEntry& app);
uint32_t IniImageAppListSize(const Index& index);
uint32_t IniImageKeyListSize(const AppEntry& app);
// The first `room` bytes of a name list, written straight into `out`;
// returns how many were written.
size_t IniImageCopyAppList(const ImageBytes& image, const Index& index, uint8_t* out, size_t room);
size_t IniImageCopyKeyList(const ImageBytes& image, const AppEntry& app, uint8_t* out, size_t room);

// Packing in place is journalled: the packed image and a trailer are first
// appended to the file, so that a writer killed while copying the packed
// image to the front leaves a file whose tail still holds it.
constexpr uint32_t JOURNAL_TRAILER_SIZE = 32;
Bytes IniJournalTrailer(const Bytes& packed, uint32_t journalStart);
// When the file ends with a whole, intact journal, gives where its packed
// image starts and how long it is.
bool IniJournalFind(const uint8_t* data, size_t size, uint32_t& start, uint32_t& length);

}  // namespace prf
