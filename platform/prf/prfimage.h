// In-memory index of a layout-1 profile image: reading it with every
// offset, length and link checked, packing it, and encoding new records.
// Pure functions over bytes; the file side lives in prffile.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace prf {

using Bytes = std::vector<uint8_t>;

// Name maps answer a lookup by string_view without building a string.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using NameMap = std::unordered_map<std::string, uint32_t, NameHash, std::equal_to<>>;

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
  // Built on the first lookup in a large application; names are copies so
  // that the image may grow under them.
  NameMap keyMap;
  bool keyMapBuilt = false;
  uint32_t hint = 0;  // the key found last: lists are read in stored order
  bool duplicateKeys = false;  // the map holds only the first of equal names
};

struct Index {
  std::vector<AppEntry> apps;  // in stored (chain) order
  NameMap appMap;
  uint32_t appHint = 0;
  bool duplicateApps = false;  // the map holds only the first of equal names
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

std::string_view IniImageName(const Bytes& image, uint32_t off, uint32_t len);

// Finds an application or a key; -1 when there is none.
long IniImageFindApp(const Bytes& image, Index& index, std::string_view name);
long IniImageFindKey(const Bytes& image, AppEntry& app, std::string_view name);

// After an entry is deleted: a later live entry of the same name (files
// written elsewhere may hold such) takes its place in the map.
void IniImageForgetApp(const Bytes& image, Index& index, std::string_view name);
void IniImageForgetKey(const Bytes& image, AppEntry& app, std::string_view name);

// Builds the packed image of the live content: header, then per
// application its record, its name and its keys, each with name and value.
// The signature is taken over from the current image.
Bytes IniImagePack(const Bytes& image, const Index& index);

// A key record followed by its name and value, to be placed at `at`.
// `reserved` is the record's reserved word, kept from the record it replaces.
void IniImageEncodeKey(Bytes& out, uint32_t at, uint32_t next, std::string_view name,
                       const uint8_t* value, uint32_t valueLen, uint32_t reserved);
// An application record and its name, to be placed at `at`; its first key
// is expected right behind the name.
void IniImageEncodeApp(Bytes& out, uint32_t at, uint32_t next, bool withKey, std::string_view name);

Bytes IniImageHeader(uint32_t signature, uint32_t firstApp, uint32_t fileSize);

// The zero-separated name lists, closed by an extra zero.
Bytes IniImageAppList(const Bytes& image, const Index& index);
Bytes IniImageKeyList(const Bytes& image, const AppEntry& app);
uint32_t IniImageAppListSize(const Index& index);
uint32_t IniImageKeyListSize(const AppEntry& app);
// The first `room` bytes of a name list, written straight into `out`;
// returns how many were written.
size_t IniImageCopyAppList(const Bytes& image, const Index& index, uint8_t* out, size_t room);
size_t IniImageCopyKeyList(const Bytes& image, const AppEntry& app, uint8_t* out, size_t room);

// Packing in place is journalled: the packed image and a trailer are first
// appended to the file, so that a writer killed while copying the packed
// image to the front leaves a file whose tail still holds it.
constexpr uint32_t JOURNAL_TRAILER_SIZE = 32;
Bytes IniJournalTrailer(const Bytes& packed, uint32_t journalStart);
// When the file ends with a whole, intact journal, gives where its packed
// image starts and how long it is.
bool IniJournalFind(const uint8_t* data, size_t size, uint32_t& start, uint32_t& length);

}  // namespace prf
