// Planning and applying the edits of a write on the copy of a profile.
// The records are encoded where they will lie in the file, so that every
// offset in them is final; nothing here touches the file.
#include "platform/prf/prfedit.h"

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace prf {

namespace {

// The live entries of a list nearest before and after entry i; -1 for none.
template <typename Entry>
long PrevLive(const std::vector<Entry>& entries, long i) {
  for (long j = i - 1; j >= 0; --j)
    if (!entries[static_cast<size_t>(j)].dead) return j;
  return -1;
}

template <typename Entry>
long NextLive(const std::vector<Entry>& entries, long i) {
  for (size_t j = static_cast<size_t>(i) + 1; j < entries.size(); ++j)
    if (!entries[j].dead) return static_cast<long>(j);
  return -1;
}

uint64_t AppBytes(const AppEntry& app) { return APP_RECORD_SIZE + app.nameLen + 1; }
uint64_t KeyBytes(const KeyEntry& key) { return KEY_RECORD_SIZE + key.nameLen + 1 + key.valueLen; }
uint64_t KeyBytes(std::string_view name, uint32_t valueLen) { return KEY_RECORD_SIZE + name.size() + 1 + valueLen; }
uint64_t AppBytes(std::string_view name) { return APP_RECORD_SIZE + name.size() + 1; }

// The link that ends an application's key chain: its last live key's
// next, or its first-key field.
uint32_t KeyChainEnd(const AppEntry& app) {
  long last = PrevLive(app.keys, static_cast<long>(app.keys.size()));
  return last >= 0 ? app.keys[static_cast<size_t>(last)].record + KEY_NEXT : app.record + APP_FIRST_KEY;
}

// The link that ends the application chain: the last live application's
// next, or the header's first-application field.
uint32_t AppChainEnd(const Index& index) {
  long last = PrevLive(index.apps, static_cast<long>(index.apps.size()));
  return last >= 0 ? index.apps[static_cast<size_t>(last)].record + APP_NEXT : HDR_FIRST_APP;
}

KeyEntry NewKeyEntry(uint32_t at, std::string_view name, uint32_t valueLen) {
  KeyEntry key;
  key.record = at;
  key.nameOff = at + KEY_RECORD_SIZE;
  key.nameLen = static_cast<uint32_t>(name.size());
  key.valueOff = valueLen != 0 ? key.nameOff + key.nameLen + 1 : 0;
  key.valueLen = valueLen;
  return key;
}

// A new application entry at the end of the index, without keys yet.
AppEntry& AddApp(Index& index, uint32_t record, std::string_view name) {
  AppEntry app;
  app.record = record;
  app.nameOff = record + APP_RECORD_SIZE;
  app.nameLen = static_cast<uint32_t>(name.size());
  index.liveBytes += AppBytes(app);
  index.appMap.emplace(name, static_cast<uint32_t>(index.apps.size()));
  index.apps.push_back(std::move(app));
  ++index.liveApps;
  return index.apps.back();
}

void AddKey(Index& index, AppEntry& app, const KeyEntry& key, std::string_view name) {
  if (app.keyMapBuilt) app.keyMap.emplace(name, static_cast<uint32_t>(app.keys.size()));
  app.keys.push_back(key);
  ++app.liveKeys;
  index.liveBytes += KeyBytes(key);
}

}  // namespace

// An open-addressed table of the keys' positions, on the stack for the
// usual short batches.
bool IniEditNamesRepeat(const KeyWrite* keys, size_t count) {
  if (count < 2) return false;
  size_t cap = 16;
  while (cap < 2 * count) cap <<= 1;
  std::array<uint32_t, 256> local{};
  std::vector<uint32_t> heap;
  uint32_t* slots = local.data();
  if (cap > local.size()) {
    heap.assign(cap, 0);
    slots = heap.data();
  }
  const size_t mask = cap - 1;
  for (size_t i = 0; i < count; ++i) {
    size_t h = std::hash<std::string_view>{}(keys[i].key) & mask;
    while (slots[h] != 0) {
      if (keys[slots[h] - 1].key == keys[i].key) return true;
      h = (h + 1) & mask;
    }
    slots[h] = static_cast<uint32_t>(i + 1);
  }
  return false;
}

bool IniEditSameValue(const ImageBytes& image, Index& index, std::string_view appName, std::string_view keyName,
                      const uint8_t* data, uint32_t length) {
  long ai = IniImageFindApp(image, index, appName);
  if (ai < 0) return false;
  AppEntry& app = index.apps[static_cast<size_t>(ai)];
  long ki = IniImageFindKey(image, app, keyName);
  if (ki < 0) return false;
  const KeyEntry& key = app.keys[static_cast<size_t>(ki)];
  return key.valueLen == length && (length == 0 || std::memcmp(image.data() + key.valueOff, data, length) == 0);
}

void IniEditStartImage(ImageBytes& image, Index& index) {
  image = IniImageHeader(SIG_LAYOUT1, 0, HEADER_SIZE);
  index = Index{};
  index.liveBytes = HEADER_SIZE;
  index.regularChecked = true;
}

EditPlan IniEditPlan(const ImageBytes& image, Index& index, std::string_view appName, std::string_view keyName,
                     const uint8_t* data, uint32_t length, WriteOp op, Edit& e) {
  e = Edit{};
  e.op = op;
  e.appName = appName;
  e.keyName = keyName;
  e.value = data;
  e.valueLen = length;
  const auto end = static_cast<uint32_t>(image.size());
  e.at = end;
  e.sizeField = image.size() >= HEADER_SIZE ? Get32(image.data() + HDR_FILE_SIZE) : 0;
  const long ai = IniImageFindApp(image, index, appName);
  e.app = ai;

  if (op == WriteOp::DeleteKey) {
    long ki = ai < 0 ? -1 : IniImageFindKey(image, index.apps[static_cast<size_t>(ai)], keyName);
    if (ki < 0) return EditPlan::Missing;
    const AppEntry& app = index.apps[static_cast<size_t>(ai)];
    e.key = ki;
    e.appRecord = app.record;
    e.keyRecord = app.keys[static_cast<size_t>(ki)].record;
    // An application lives only as long as it has keys: deleting its last
    // key deletes it.
    if (app.liveKeys <= 1) {
      e.op = WriteOp::DeleteApp;
    } else {
      long prev = PrevLive(app.keys, ki);
      long next = NextLive(app.keys, ki);
      e.linkAt = prev >= 0 ? app.keys[static_cast<size_t>(prev)].record + KEY_NEXT : app.record + APP_FIRST_KEY;
      e.target = next >= 0 ? app.keys[static_cast<size_t>(next)].record : 0;
      return EditPlan::Ready;
    }
  }
  if (e.op == WriteOp::DeleteApp) {
    if (ai < 0) return EditPlan::Missing;
    e.appRecord = index.apps[static_cast<size_t>(ai)].record;
    long prev = PrevLive(index.apps, ai);
    long next = NextLive(index.apps, ai);
    e.linkAt = prev >= 0 ? index.apps[static_cast<size_t>(prev)].record + APP_NEXT : HDR_FIRST_APP;
    e.target = next >= 0 ? index.apps[static_cast<size_t>(next)].record : 0;
    return EditPlan::Ready;
  }

  uint64_t total = KeyBytes(keyName, length);
  if (ai < 0) {
    // A new application goes to the end of the chain with its first key.
    total += AppBytes(appName);
    e.appRecord = end;
    e.keyRecord = end + static_cast<uint32_t>(AppBytes(appName));
    e.linkAt = AppChainEnd(index);
  } else {
    const AppEntry& app = index.apps[static_cast<size_t>(ai)];
    long ki = IniImageFindKey(image, index.apps[static_cast<size_t>(ai)], keyName);
    e.key = ki;
    e.appRecord = app.record;
    e.keyRecord = end;
    if (ki < 0) {
      // A new key goes to the end of its application's chain.
      e.linkAt = KeyChainEnd(app);
    } else {
      // A new value replaces the old record in its place in the chain; the
      // old record stays behind as waste until the next pack.
      const KeyEntry& old = app.keys[static_cast<size_t>(ki)];
      long prev = PrevLive(app.keys, ki);
      long next = NextLive(app.keys, ki);
      e.next = next >= 0 ? app.keys[static_cast<size_t>(next)].record : 0;
      e.reserved = Get32(image.data() + old.record + 4);
      e.linkAt = prev >= 0 ? app.keys[static_cast<size_t>(prev)].record + KEY_NEXT : app.record + APP_FIRST_KEY;
    }
  }
  if (end + total > 0xFFFFFFFFull) return EditPlan::TooLarge;
  e.target = end;
  e.length = static_cast<uint32_t>(total);
  e.sizeField = static_cast<uint32_t>(end + total);
  return EditPlan::Ready;
}

EditPlan IniEditPlanKeys(const ImageBytes& image, Index& index, std::string_view appName, const KeyWrite* keys,
                         size_t count, Edit& e) {
  e = Edit{};
  e.appName = appName;
  e.keys = keys;
  e.keyCount = count;
  if (!image.empty() && !IniImageIsRegular(image.data(), image.size(), index)) return EditPlan::NotAllNew;
  const long ai = IniImageFindApp(image, index, appName);
  // Only keys that are all new, each once, go in as one chain.
  if (IniEditNamesRepeat(keys, count)) return EditPlan::NotAllNew;
  if (ai >= 0) {
    AppEntry& existing = index.apps[static_cast<size_t>(ai)];
    for (size_t i = 0; i < count; ++i)
      if (IniImageFindKey(image, existing, keys[i].key) >= 0) return EditPlan::NotAllNew;
  }
  uint32_t end = static_cast<uint32_t>(image.size());
  if (end == 0) end = HEADER_SIZE;  // the header that the first write makes
  if (ai < 0) {
    long last = PrevLive(index.apps, static_cast<long>(index.apps.size()));
    return IniEditPlanNewApp(end, last >= 0 ? index.apps[static_cast<size_t>(last)].record : 0, appName, keys,
                             count, e);
  }
  uint64_t total = 0;
  for (size_t i = 0; i < count; ++i) total += KeyBytes(keys[i].key, keys[i].length);
  if (end + total > 0xFFFFFFFFull) return EditPlan::TooLarge;
  const AppEntry& app = index.apps[static_cast<size_t>(ai)];
  e.app = ai;
  e.at = end;
  e.length = static_cast<uint32_t>(total);
  e.sizeField = static_cast<uint32_t>(end + total);
  e.appRecord = app.record;
  e.keyRecord = end;
  e.linkAt = KeyChainEnd(app);
  e.target = e.keyRecord;
  return EditPlan::Ready;
}

EditPlan IniEditPlanNewApp(uint32_t end, uint32_t lastApp, std::string_view appName, const KeyWrite* keys,
                           size_t count, Edit& e) {
  e = Edit{};
  e.appName = appName;
  e.keys = keys;
  e.keyCount = count;
  uint64_t total = AppBytes(appName);
  for (size_t i = 0; i < count; ++i) total += KeyBytes(keys[i].key, keys[i].length);
  if (end + total > 0xFFFFFFFFull) return EditPlan::TooLarge;
  e.at = end;
  e.length = static_cast<uint32_t>(total);
  e.sizeField = static_cast<uint32_t>(end + total);
  e.appRecord = end;
  e.keyRecord = end + static_cast<uint32_t>(AppBytes(appName));
  // A new application goes to the end of the chain.
  e.linkAt = lastApp != 0 ? lastApp + APP_NEXT : HDR_FIRST_APP;
  e.target = e.appRecord;
  return EditPlan::Ready;
}

void IniEditStage(ImageBytes& image, const Edit& e) {
  if (e.length == 0) return;
  image.resize(size_t{e.at} + e.length);
  IniEditEncode(image.data() + e.at, e);
}

void IniEditEncode(uint8_t* out, const Edit& e) {
  uint32_t at = e.at;
  if (e.app < 0) {
    uint32_t n = IniImagePutApp(out, at, 0, true, e.appName);
    out += n;
    at += n;
  }
  if (e.keys == nullptr) {
    IniImagePutKey(out, at, e.key >= 0 ? e.next : 0, e.keyName, e.value, e.valueLen, e.key >= 0 ? e.reserved : 0);
    return;
  }
  // The records as the single writes would leave them: each key's next is
  // the one after it, the last one's 0.
  for (size_t i = 0; i < e.keyCount; ++i) {
    const KeyWrite& k = e.keys[i];
    auto size = static_cast<uint32_t>(KeyBytes(k.key, k.length));
    IniImagePutKey(out, at, i + 1 < e.keyCount ? at + size : 0, k.key, k.data, k.length, 0);
    out += size;
    at += size;
  }
}

void IniEditCancel(ImageBytes& image, const Edit& e) {
  if (e.length != 0 && image.size() > e.at) image.resize(e.at);
}

void IniEditCommit(ImageBytes& image, Index& index, const Edit& e) {
  if (e.length != 0) Put32(image.data() + HDR_FILE_SIZE, e.sizeField);
  Put32(image.data() + e.linkAt, e.target);

  if (e.op == WriteOp::DeleteApp) {
    AppEntry& app = index.apps[static_cast<size_t>(e.app)];
    index.liveBytes -= AppBytes(app);
    for (const KeyEntry& key : app.keys)
      if (!key.dead) index.liveBytes -= KeyBytes(key);
    app.dead = true;
    IniImageForgetApp(image, index, e.appName);
    --index.liveApps;
    return;
  }
  if (e.op == WriteOp::DeleteKey) {
    AppEntry& app = index.apps[static_cast<size_t>(e.app)];
    KeyEntry& key = app.keys[static_cast<size_t>(e.key)];
    index.liveBytes -= KeyBytes(key);
    key.dead = true;
    IniImageForgetKey(image, app, e.keyName);
    --app.liveKeys;
    return;
  }

  AppEntry& app = e.app < 0 ? AddApp(index, e.appRecord, e.appName) : index.apps[static_cast<size_t>(e.app)];
  if (e.keys != nullptr) {
    // New keys appended as one chain, indexed as single writes would have.
    app.keys.reserve(app.keys.size() + e.keyCount);
    uint32_t at = e.keyRecord;
    for (size_t i = 0; i < e.keyCount; ++i) {
      const KeyWrite& k = e.keys[i];
      AddKey(index, app, NewKeyEntry(at, k.key, k.length), k.key);
      at += static_cast<uint32_t>(KeyBytes(k.key, k.length));
    }
    return;
  }
  KeyEntry key = NewKeyEntry(e.keyRecord, e.keyName, e.valueLen);
  if (e.key < 0) {
    AddKey(index, app, key, e.keyName);
    return;
  }
  KeyEntry& old = app.keys[static_cast<size_t>(e.key)];
  index.liveBytes += KeyBytes(key);
  index.liveBytes -= KeyBytes(old);
  old = key;
}

bool IniEditAllDeadPast(const Index& index, uint64_t base) {
  for (const AppEntry& app : index.apps) {
    if (app.dead) continue;
    if (app.record >= base) return false;
    for (const KeyEntry& key : app.keys)
      if (!key.dead && key.record >= base) return false;
  }
  return true;
}

void IniEditCutTo(ImageBytes& image, Index& index, uint64_t base) {
  image.resize(static_cast<size_t>(base));
  if (base == 0) {
    index = Index{};
    return;
  }
  // Dead entries past the cut would point outside the copy: those at the
  // ends of the lists go; any others stay dead and are never read.
  while (!index.apps.empty() && index.apps.back().dead && index.apps.back().record >= base) index.apps.pop_back();
  for (AppEntry& app : index.apps) {
    while (!app.keys.empty() && app.keys.back().dead && app.keys.back().record >= base) app.keys.pop_back();
  }
  if (index.appHint >= index.apps.size()) index.appHint = 0;
}

}  // namespace prf
