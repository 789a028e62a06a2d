// Reading, packing and encoding layout-1 profile images. Nothing read from
// an image is trusted: every offset and length is checked against the
// image's size before it is followed, and a chain that comes back to a
// record already seen is a damaged file.
#include "platform/prf/prfimage.h"

#include <algorithm>
#include <cstring>

namespace prf {

using namespace image_detail;

uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

namespace {

// Skip blocks are told apart from application records by a next field no
// real file of this layout can hold together with a name at offset 0.
constexpr uint32_t SKIP_BLOCK_MIN_NEXT = 0x00FFFFFFu;

// How far ahead of the key being read the reader fetches.
constexpr uint64_t kPrefetchAhead = 1024;

// Whether one of the first `n` (0 to 8) bytes of the word is zero; byte i
// of the word is the i-th byte in memory.
inline bool HasZeroByte(uint64_t word, uint32_t n) {
  if (n < 8) word |= ~uint64_t{0} << (8 * n);  // the bytes past them never count
  return ((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) != 0;
}

// A name must lie inside the image and its length field must count exactly
// its characters and the terminating zero.
inline bool CheckName(const uint8_t* data, size_t size, uint64_t off, uint32_t lenField, uint32_t& chars) {
  if (lenField == 0 || off + lenField > size) return false;
  const uint8_t* name = data + off;
  if (name[lenField - 1] != 0) return false;
  // Names are mostly short, where a library call costs more than the
  // look: up to 16 characters are looked at eight at a time when the
  // image goes on far enough for whole words.
  const uint32_t count = lenField - 1;
  if (count <= 16 && off + 16 <= size) {
    auto word = [](const uint8_t* p) { return uint64_t{Get32(p)} | uint64_t{Get32(p + 4)} << 32; };
    if (HasZeroByte(word(name), std::min<uint32_t>(count, 8)) || (count > 8 && HasZeroByte(word(name + 8), count - 8)))
      return false;
  } else if (count <= 16) {
    for (uint32_t i = 0; i < count; ++i)
      if (name[i] == 0) return false;
  } else if (std::memchr(name, 0, count) != nullptr) {
    return false;
  }
  chars = lenField - 1;
  return true;
}

// Record starts already met: a link that leads to one of them again would
// loop or share a record between chains. A link beyond every record met
// so far cannot, and files mostly link forward only: the table of starts
// (one bit per byte of the image) is made only when a link first leads
// back, from the records met until then.
class Visited {
 public:
  explicit Visited(size_t size) : size_(size) {}
  // False when `off` was met before.
  bool Mark(uint64_t off, const Index& index, const std::vector<KeyEntry>& keys, uint64_t app) {
    if (!any_ || off > high_) {
      any_ = true;
      high_ = off;
      if (!bits_.empty()) Set(off);
      return true;
    }
    if (bits_.empty()) {
      bits_.assign((size_ + 63) / 64, 0);
      for (const AppEntry& a : index.apps) {
        Set(a.record);
        for (const KeyEntry& k : a.keys) Set(k.record);
      }
      if (app != kNoApp) Set(app);
      for (const KeyEntry& k : keys) Set(k.record);
    }
    return Set(off);
  }
  static constexpr uint64_t kNoApp = ~uint64_t{0};

 private:
  bool Set(uint64_t off) {
    uint64_t& word = bits_[off / 64];
    uint64_t bit = uint64_t{1} << (off % 64);
    if (word & bit) return false;
    word |= bit;
    return true;
  }
  size_t size_;
  bool any_ = false;
  uint64_t high_ = 0;
  std::vector<uint64_t> bits_;
};

void AppendLE32(Bytes& out, uint32_t v) {
  uint8_t b[4];
  Put32(b, v);
  out.insert(out.end(), b, b + 4);
}

uint64_t Fnv1a(const uint8_t* p, size_t n) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

constexpr char kJournalMagic[8] = {'V', 'L', 'T', 'P', 'A', 'C', 'K', '1'};

}  // namespace

ParseResult IniImageParse(const uint8_t* data, size_t size, Index& index) {
  index = Index{};
  if (size == 0) return ParseResult::Empty;
  if (size < 4) return ParseResult::Damaged;
  uint32_t signature = Get32(data);
  if (signature != SIG_LAYOUT1 && signature != SIG_LAYOUT1_EA) return ParseResult::Refused;
  if (size < HEADER_SIZE || size > 0xFFFFFFFFull) return ParseResult::Damaged;

  Visited visited(size);
  index.liveBytes = HEADER_SIZE;
  // An application's keys are gathered here first, so that its own list
  // is made once at its final size.
  std::vector<KeyEntry> keys;
  uint64_t shift = 0;  // raised by 20 for every skip block met
  uint32_t next = Get32(data + HDR_FIRST_APP);
  while (next != 0) {
    uint64_t phys = 0;
    for (;;) {
      phys = next + shift;
      if (phys + APP_RECORD_SIZE > size) return ParseResult::Damaged;
      const uint8_t* block = data + phys;
      if (Get32(block + APP_NEXT) > SKIP_BLOCK_MIN_NEXT && Get32(block + 16) == 0) {
        shift += APP_RECORD_SIZE;
        index.irregular = true;
        continue;
      }
      break;
    }
    keys.clear();
    if (!visited.Mark(phys, index, keys, Visited::kNoApp)) return ParseResult::Damaged;
    const uint8_t* rec = data + phys;
    AppEntry app;
    app.record = static_cast<uint32_t>(phys);
    uint64_t nameOff = Get32(rec + 16) + shift;
    if (!CheckName(data, size, nameOff, Get16(rec + 14), app.nameLen)) return ParseResult::Damaged;
    app.nameOff = static_cast<uint32_t>(nameOff);

    uint32_t keyNext = Get32(rec + APP_FIRST_KEY);
    while (keyNext != 0) {
      uint64_t kp = keyNext + shift;
      if (kp + KEY_RECORD_SIZE > size) return ParseResult::Damaged;
      if (!visited.Mark(kp, index, keys, phys)) return ParseResult::Damaged;
      const uint8_t* krec = data + kp;
      // Keys mostly follow one another in the file: the ones a few
      // records on are fetched while this one is looked at.
      if (kp + kPrefetchAhead + 64 <= size) {
        __builtin_prefetch(data + kp + kPrefetchAhead);
        __builtin_prefetch(data + kp + kPrefetchAhead + 64);
      }
      KeyEntry key;
      key.record = static_cast<uint32_t>(kp);
      uint64_t keyNameOff = Get32(krec + 12) + shift;
      if (!CheckName(data, size, keyNameOff, Get16(krec + 10), key.nameLen)) return ParseResult::Damaged;
      key.nameOff = static_cast<uint32_t>(keyNameOff);
      key.valueLen = Get16(krec + 18);
      uint64_t valueOff = Get32(krec + 20) + shift;
      if (key.valueLen != 0 && valueOff + key.valueLen > size) return ParseResult::Damaged;
      key.valueOff = key.valueLen != 0 ? static_cast<uint32_t>(valueOff) : 0;
      index.liveBytes += KEY_RECORD_SIZE + key.nameLen + 1 + key.valueLen;
      keys.push_back(key);
      keyNext = Get32(krec + KEY_NEXT);
    }
    app.keys.assign(keys.begin(), keys.end());
    app.liveKeys = static_cast<uint32_t>(app.keys.size());
    // Relinking stores offsets as the file holds them; with a displacement
    // in force the file is packed before it is written.
    if (shift != 0) index.irregular = true;
    index.liveBytes += APP_RECORD_SIZE + app.nameLen + 1;
    index.appMap.Add(IniNameHash(reinterpret_cast<const char*>(data + app.nameOff), app.nameLen),
                     static_cast<uint32_t>(index.apps.size()));
    index.apps.push_back(std::move(app));
    next = Get32(rec + APP_NEXT);
  }
  index.liveApps = static_cast<uint32_t>(index.apps.size());
  return ParseResult::Ok;
}

bool IniImageIsRegular(const uint8_t* data, size_t size, Index& index) {
  (void)data;
  if (index.regularChecked) return !index.irregular;
  index.regularChecked = true;
  if (index.irregular) return false;
  // Every item must own its bytes: a next field rewritten in place must
  // not be part of a name, a value, another record or the header.
  std::vector<std::pair<uint64_t, uint64_t>> spans;
  spans.emplace_back(0, HEADER_SIZE);
  for (const AppEntry& app : index.apps) {
    if (app.dead) continue;
    spans.emplace_back(app.record, uint64_t{app.record} + APP_RECORD_SIZE);
    spans.emplace_back(app.nameOff, uint64_t{app.nameOff} + app.nameLen + 1);
    for (const KeyEntry& key : app.keys) {
      if (key.dead) continue;
      spans.emplace_back(key.record, uint64_t{key.record} + KEY_RECORD_SIZE);
      spans.emplace_back(key.nameOff, uint64_t{key.nameOff} + key.nameLen + 1);
      if (key.valueLen != 0) spans.emplace_back(key.valueOff, uint64_t{key.valueOff} + key.valueLen);
    }
  }
  std::sort(spans.begin(), spans.end());
  uint64_t end = 0;
  for (const auto& [from, to] : spans) {
    if (from < end || to > size) {
      index.irregular = true;
      return false;
    }
    end = to;
  }
  return true;
}

std::string_view IniImageName(const ImageBytes& image, uint32_t off, uint32_t len) {
  return {reinterpret_cast<const char*>(image.data() + off), len};
}

namespace {

// Live names, each followed by a zero, then the closing zero, cut after
// `room` bytes.
template <typename Entry>
size_t CopyNames(const ImageBytes& image, const std::vector<Entry>& entries, uint8_t* out, size_t room) {
  // Names lie apart in the image: those a few entries on are fetched
  // while this one is copied.
  constexpr size_t kAhead = 8;
  size_t n = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i + kAhead < entries.size()) __builtin_prefetch(image.data() + entries[i + kAhead].nameOff);
    const Entry& e = entries[i];
    if (e.dead) continue;
    if (n == room) return n;
    size_t take = std::min<size_t>(e.nameLen, room - n);
    std::memcpy(out + n, image.data() + e.nameOff, take);
    n += take;
    if (n == room) return n;
    out[n++] = 0;
  }
  if (n < room) out[n++] = 0;
  return n;
}

}  // namespace

uint32_t IniNameHash(const char* name, size_t length) {
  // Eight bytes a step, mixed by multiplication; the last step takes the
  // final eight bytes (overlapping), so that no byte past the name is read.
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  uint64_t h = length * kMul;
  const auto* p = reinterpret_cast<const uint8_t*>(name);
  if (length >= 8) {
    size_t i = 0;
    for (; i + 8 < length; i += 8) h = (h ^ Load64(p + i)) * kMul;
    h = (h ^ Load64(p + length - 8)) * kMul;
  } else if (length >= 4) {
    h = (h ^ (Load32(p) | uint64_t{Load32(p + length - 4)} << 32)) * kMul;
  } else if (length != 0) {
    h = (h ^ (p[0] | uint64_t{p[length / 2]} << 8 | uint64_t{p[length - 1]} << 16)) * kMul;
  }
  h ^= h >> 29;
  h *= kMul;
  return static_cast<uint32_t>(h >> 32);
}

void NameTable::reserve(size_t count) {
  size_t want = 16;
  while (want < count * 2) want *= 2;
  if (want <= slots_.size()) return;
  std::vector<uint64_t> old = std::move(slots_);
  slots_.assign(want, 0);
  for (uint64_t slot : old)
    if (slot != 0) Place(slot);
}

void NameTable::Place(uint64_t slot) {
  const size_t mask = slots_.size() - 1;
  size_t i = static_cast<uint32_t>(slot >> 32) & mask;
  while (slots_[i] != 0) i = (i + 1) & mask;
  slots_[i] = slot;
}

void NameTable::Add(uint32_t hash, uint32_t index) {
  // At most half full, so that a probe soon meets an empty slot.
  if ((used_ + 1) * 2 > slots_.size()) reserve(used_ + 1);
  Place(uint64_t{hash} << 32 | (uint64_t{index} + 1));
  ++used_;
}

long IniImageFindAppByName(const ImageBytes& image, Index& index, std::string_view name) {
  long hit = index.appMap.Find(image.data(), index.apps, name, IniNameHash(name.data(), name.size()));
  if (hit >= 0) index.appHint = static_cast<uint32_t>(hit);
  return hit;
}

long IniImageFindKeyByName(const ImageBytes& image, AppEntry& app, std::string_view name) {
  // Small applications are searched directly; a table pays off only for
  // the long ones.
  constexpr size_t kMapThreshold = 12;
  long hit = -1;
  if (app.keys.size() <= kMapThreshold && !app.keyMapBuilt) {
    for (size_t i = 0; i < app.keys.size(); ++i) {
      const KeyEntry& key = app.keys[i];
      if (!key.dead && key.nameLen == name.size() && SameBytes(image.data() + key.nameOff, name.data(), name.size())) {
        app.hint = static_cast<uint32_t>(i);
        return static_cast<long>(i);
      }
    }
    return -1;
  }
  if (!app.keyMapBuilt) {
    app.keyMap.reserve(app.keys.size());
    for (size_t i = 0; i < app.keys.size(); ++i) {
      const KeyEntry& key = app.keys[i];
      if (!key.dead)
        app.keyMap.Add(IniNameHash(reinterpret_cast<const char*>(image.data() + key.nameOff), key.nameLen),
                       static_cast<uint32_t>(i));
    }
    app.keyMapBuilt = true;
  }
  hit = app.keyMap.Find(image.data(), app.keys, name, IniNameHash(name.data(), name.size()));
  if (hit >= 0) app.hint = static_cast<uint32_t>(hit);
  return hit;
}

Bytes IniImageHeader(uint32_t signature, uint32_t firstApp, uint32_t fileSize) {
  Bytes out;
  out.reserve(HEADER_SIZE);
  AppendLE32(out, signature);
  AppendLE32(out, firstApp);
  AppendLE32(out, fileSize);
  AppendLE32(out, 0);
  AppendLE32(out, 0);
  return out;
}

uint32_t IniImagePutKey(uint8_t* out, uint32_t at, uint32_t next, std::string_view name, const uint8_t* value,
                        uint32_t valueLen, uint32_t reserved) {
  auto nameField = static_cast<uint16_t>(name.size() + 1);
  uint32_t nameOff = at + KEY_RECORD_SIZE;
  Put32(out + 0, next);
  Put32(out + 4, reserved);
  Put16(out + 8, nameField);
  Put16(out + 10, nameField);
  Put32(out + 12, nameOff);
  Put16(out + 16, static_cast<uint16_t>(valueLen));
  Put16(out + 18, static_cast<uint16_t>(valueLen));
  Put32(out + 20, nameOff + nameField);
  uint8_t* p = out + KEY_RECORD_SIZE;
  if (!name.empty()) std::memcpy(p, name.data(), name.size());
  p[name.size()] = 0;
  if (valueLen != 0) std::memcpy(p + nameField, value, valueLen);
  return KEY_RECORD_SIZE + nameField + valueLen;
}

uint32_t IniImagePutApp(uint8_t* out, uint32_t at, uint32_t next, bool withKey, std::string_view name) {
  auto nameField = static_cast<uint16_t>(name.size() + 1);
  uint32_t nameOff = at + APP_RECORD_SIZE;
  Put32(out + 0, next);
  Put32(out + 4, withKey ? nameOff + nameField : 0);
  Put32(out + 8, 0);
  Put16(out + 12, nameField);
  Put16(out + 14, nameField);
  Put32(out + 16, nameOff);
  uint8_t* p = out + APP_RECORD_SIZE;
  if (!name.empty()) std::memcpy(p, name.data(), name.size());
  p[name.size()] = 0;
  return APP_RECORD_SIZE + nameField;
}

void IniImageEncodeKey(Bytes& out, uint32_t at, uint32_t next, std::string_view name,
                       const uint8_t* value, uint32_t valueLen, uint32_t reserved) {
  const size_t from = out.size();
  out.resize(from + KEY_RECORD_SIZE + name.size() + 1 + valueLen);
  IniImagePutKey(out.data() + from, at, next, name, value, valueLen, reserved);
}

void IniImageEncodeApp(Bytes& out, uint32_t at, uint32_t next, bool withKey, std::string_view name) {
  const size_t from = out.size();
  out.resize(from + APP_RECORD_SIZE + name.size() + 1);
  IniImagePutApp(out.data() + from, at, next, withKey, name);
}

Bytes IniImagePack(const ImageBytes& image, const Index& index) {
  uint32_t signature = image.size() >= 4 ? Get32(image.data()) : SIG_LAYOUT1;
  Bytes out = IniImageHeader(signature, index.liveApps != 0 ? HEADER_SIZE : 0, 0);
  out.reserve(static_cast<size_t>(index.liveBytes));
  size_t lastApp = index.apps.size();
  for (size_t i = index.apps.size(); i-- > 0;)
    if (!index.apps[i].dead) {
      lastApp = i;
      break;
    }
  for (size_t i = 0; i < index.apps.size(); ++i) {
    const AppEntry& app = index.apps[i];
    if (app.dead) continue;
    auto appAt = static_cast<uint32_t>(out.size());
    IniImageEncodeApp(out, appAt, 0, app.liveKeys != 0, IniImageName(image, app.nameOff, app.nameLen));
    // The reserved word is carried over as it was.
    std::memcpy(out.data() + appAt + 8, image.data() + app.record + 8, 4);
    uint32_t keysLeft = app.liveKeys;
    for (const KeyEntry& key : app.keys) {
      if (key.dead) continue;
      --keysLeft;
      auto keyAt = static_cast<uint32_t>(out.size());
      uint32_t next = keysLeft != 0 ? keyAt + KEY_RECORD_SIZE + key.nameLen + 1 + key.valueLen : 0;
      IniImageEncodeKey(out, keyAt, next, IniImageName(image, key.nameOff, key.nameLen),
                        image.data() + key.valueOff, key.valueLen, Get32(image.data() + key.record + 4));
    }
    if (i != lastApp) Put32(out.data() + appAt + APP_NEXT, static_cast<uint32_t>(out.size()));
  }
  Put32(out.data() + HDR_FILE_SIZE, static_cast<uint32_t>(out.size()));
  return out;
}

Bytes IniImageAppList(const ImageBytes& image, const Index& index) {
  Bytes out;
  out.reserve(IniImageAppListSize(index));
  for (const AppEntry& app : index.apps) {
    if (app.dead) continue;
    out.insert(out.end(), image.begin() + app.nameOff, image.begin() + app.nameOff + app.nameLen);
    out.push_back(0);
  }
  out.push_back(0);
  return out;
}

Bytes IniImageKeyList(const ImageBytes& image, const AppEntry& app) {
  Bytes out;
  out.reserve(IniImageKeyListSize(app));
  for (const KeyEntry& key : app.keys) {
    if (key.dead) continue;
    out.insert(out.end(), image.begin() + key.nameOff, image.begin() + key.nameOff + key.nameLen);
    out.push_back(0);
  }
  out.push_back(0);
  return out;
}

size_t IniImageCopyAppList(const ImageBytes& image, const Index& index, uint8_t* out, size_t room) {
  return CopyNames(image, index.apps, out, room);
}

size_t IniImageCopyKeyList(const ImageBytes& image, const AppEntry& app, uint8_t* out, size_t room) {
  return CopyNames(image, app.keys, out, room);
}

uint32_t IniImageAppListSize(const Index& index) {
  uint64_t n = 1;
  for (const AppEntry& app : index.apps)
    if (!app.dead) n += app.nameLen + 1;
  return static_cast<uint32_t>(std::min<uint64_t>(n, 0xFFFFFFFFu));
}

uint32_t IniImageKeyListSize(const AppEntry& app) {
  uint64_t n = 1;
  for (const KeyEntry& key : app.keys)
    if (!key.dead) n += key.nameLen + 1;
  return static_cast<uint32_t>(std::min<uint64_t>(n, 0xFFFFFFFFu));
}

Bytes IniJournalTrailer(const Bytes& packed, uint32_t journalStart) {
  Bytes t(kJournalMagic, kJournalMagic + 8);
  AppendLE32(t, static_cast<uint32_t>(packed.size()));
  AppendLE32(t, journalStart);
  uint64_t h = Fnv1a(packed.data(), packed.size());
  AppendLE32(t, static_cast<uint32_t>(h));
  AppendLE32(t, static_cast<uint32_t>(h >> 32));
  uint64_t self = Fnv1a(t.data(), t.size());
  AppendLE32(t, static_cast<uint32_t>(self));
  AppendLE32(t, static_cast<uint32_t>(self >> 32));
  return t;
}

bool IniJournalFind(const uint8_t* data, size_t size, uint32_t& start, uint32_t& length) {
  if (size < JOURNAL_TRAILER_SIZE + HEADER_SIZE) return false;
  const uint8_t* t = data + size - JOURNAL_TRAILER_SIZE;
  if (std::memcmp(t, kJournalMagic, 8) != 0) return false;
  uint64_t self = Get32(t + 24) | uint64_t{Get32(t + 28)} << 32;
  if (Fnv1a(t, 24) != self) return false;
  uint32_t len = Get32(t + 8);
  uint32_t at = Get32(t + 12);
  if (len < HEADER_SIZE || uint64_t{at} + len + JOURNAL_TRAILER_SIZE != size) return false;
  uint64_t h = Get32(t + 16) | uint64_t{Get32(t + 20)} << 32;
  if (Fnv1a(data + at, len) != h) return false;
  start = at;
  length = len;
  return true;
}

}  // namespace prf
