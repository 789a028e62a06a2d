// The profile interface: handles, the live pair on -1 and -2, and the
// queries and writes over the shared per-file state of prffile.
#include "platform/prf/prf.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dos/dospath.h"
#include "platform/pm/winerror.h"
#include "platform/prf/prffile.h"
#include "platform/prf/prftest.h"
#include "platform/wps/wps.h"

using prf::Bytes;
using prf::ProfileFile;

namespace {

using FilePtr = std::shared_ptr<ProfileFile>;

// The handle table. Lock order: gTableMutex before any file's mutex.
std::mutex gTableMutex;
std::unordered_map<HINI, FilePtr> gHandles;
std::map<std::pair<dev_t, ino_t>, FilePtr> gFiles;  // one state per file in this process
HINI gNextHandle = 0x100;

struct PairSlot {
  std::string host;  // absolute host path
  FilePtr file;      // opened on first use
};
PairSlot gPair[2];  // 0: user profile (-1), 1: system profile (-2)
bool gPairKnown = false;

// A program that ends with profiles still open, or with the counters of
// closed ones kept for their next open, leaves no shared change counter
// behind that nobody else holds. Defined after the tables, so it runs
// before they go.
struct ExitGuard {
  ~ExitGuard() {
    std::unique_lock<std::mutex> table(gTableMutex, std::try_to_lock);
    if (!table.owns_lock()) return;
    for (auto& [id, file] : gFiles) {
      std::unique_lock<prf::FileLock> guard(file->mutex, std::try_to_lock);
      if (guard.owns_lock()) prf::IniFileDetachAtExit(*file);
    }
    prf::IniFileDropKeptCounters(true);
  }
} gExitGuard;

// Read-only mode: nothing is created or written, a missing live profile
// reads as empty.
std::atomic<bool> gReadOnly{false};

prf::OpenMode ModeFor(bool live) {
  if (!gReadOnly.load()) return prf::OpenMode::Write;
  return live ? prf::OpenMode::ReadOnlyMissingEmpty : prf::OpenMode::ReadOnly;
}

std::atomic<ULONG> gFailWrites{0};
std::atomic<ULONG> gFailError{PMERR_INI_WRITE_FAILED};
std::atomic<ULONG> gDesktopResets{0};
std::atomic<void (*)()> gDesktopResetHook{nullptr};

// Profile names compare without regard to case, on their absolute host form.
bool SameName(const std::string& a, const std::string& b) { return ::strcasecmp(a.c_str(), b.c_str()) == 0; }

// Whether a path is absolute and already in its normal form: no empty,
// "." or ".." component and no trailing slash.
bool IsAbsoluteAndNormal(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  if (path.size() == 1) return true;
  if (path.back() == '/') return false;
  for (size_t at = 0; at < path.size();) {
    size_t end = path.find('/', at + 1);
    if (end == std::string::npos) end = path.size();
    std::string_view part(path.data() + at + 1, end - at - 1);
    if (part.empty() || part == "." || part == "..") return false;
    at = end;
  }
  return true;
}

// `seen`, when given, gets the stat of the file that the walk over the
// name made on the way, if it made one.
bool ResolveHost(PCSZ name, std::string& host, prf::NameStat* seen = nullptr, bool* seenKnown = nullptr) {
  if (seenKnown != nullptr) *seenKnown = false;
  if (name == nullptr || *name == '\0') return false;
  std::string path;
  struct stat st {};
  bool known = false;
  if (PlatResolvePath(name, path, &st, &known) != NO_ERROR || path.empty()) return false;
  if (IsAbsoluteAndNormal(path)) {
    host = std::move(path);
  } else {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    if (ec) return false;
    host = p.lexically_normal().string();
    known = known && host == path;
  }
  if (seen != nullptr && known) {
    seen->exists = true;
    seen->error = 0;
    seen->st = st;
    *seenKnown = true;
  }
  return true;
}

std::string DataDirectory() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (xdg != nullptr && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr ? home : "") + "/.local/share";
  }
  return base + "/veltrane";
}

// The pair's names: USER_INI and SYSTEM_INI, or the two files of the
// program's data directory, made empty when they do not exist yet.
void EnsurePairNames() {
  if (gPairKnown) return;
  const char* vars[2] = {"USER_INI", "SYSTEM_INI"};
  const char* defaults[2] = {"OS2.INI", "OS2SYS.INI"};
  for (int i = 0; i < 2; ++i) {
    const char* value = std::getenv(vars[i]);
    std::string host;
    if (value == nullptr || *value == '\0' || !ResolveHost(value, host)) {
      std::string dir = DataDirectory();
      host = dir + "/" + defaults[i];
      if (!gReadOnly.load()) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd >= 0) ::close(fd);
      }
    }
    gPair[i].host = host;
    gPair[i].file.reset();
  }
  gPairKnown = true;
}

// Opens a file or joins this process's state of it. `seen`: the name's
// stat, when the caller has just made one.
ULONG Acquire(const std::string& host, FilePtr& out, bool live = false, const prf::NameStat* seen = nullptr) {
  prf::NameStat looked;
  if (seen == nullptr) {
    prf::IniFileStatName(host, looked);
    seen = &looked;
  }
  if (seen->exists) {
    auto it = gFiles.find({seen->st.st_dev, seen->st.st_ino});
    if (it != gFiles.end()) {
      std::lock_guard<prf::FileLock> guard(it->second->mutex);
      ULONG rc = prf::IniFileRefresh(*it->second);
      if (rc != NO_ERROR) return PMERR_INI_OPEN_FAILED;
      ++it->second->refs;
      out = it->second;
      return NO_ERROR;
    }
  }
  std::unique_ptr<ProfileFile> opened;
  ULONG rc = prf::IniFileOpen(host, opened, ModeFor(live), seen);
  if (rc != NO_ERROR) return rc;
  FilePtr file(opened.release());
  file->refs = 1;
  if (file->fd >= 0) gFiles[{file->dev, file->ino}] = file;
  out = file;
  return NO_ERROR;
}

void Release(FilePtr& file) {
  if (!file) return;
  if (--file->refs <= 0) {
    auto it = gFiles.find({file->dev, file->ino});
    if (it != gFiles.end() && it->second == file) gFiles.erase(it);
    std::lock_guard<prf::FileLock> guard(file->mutex);
    prf::IniFileRelease(*file);
  }
  file.reset();
}

// Raised (under gTableMutex) whenever a handle goes away or the pair
// changes, so that a thread's remembered lookup is known to be stale.
std::atomic<uint64_t> gTableEpoch{1};

void TableChanged() { gTableEpoch.fetch_add(1, std::memory_order_acq_rel); }

// The state behind a handle; the pair is opened on first use.
FilePtr LookupInTable(HINI hini, ULONG& rc, uint64_t& epoch) {
  std::lock_guard<std::mutex> guard(gTableMutex);
  epoch = gTableEpoch.load(std::memory_order_acquire);
  rc = NO_ERROR;
  if (hini == HINI_USERPROFILE || hini == HINI_SYSTEMPROFILE) {
    EnsurePairNames();
    PairSlot& slot = gPair[hini == HINI_USERPROFILE ? 0 : 1];
    if (!slot.file) {
      ULONG openRc = Acquire(slot.host, slot.file, true);
      if (openRc != NO_ERROR) {
        rc = PMERR_INI_OPEN_FAILED;
        return nullptr;
      }
    }
    return slot.file;
  }
  auto it = gHandles.find(hini);
  if (it == gHandles.end()) {
    rc = PMERR_INVALID_INI_FILE_HANDLE;
    return nullptr;
  }
  return it->second;
}

// Each thread remembers its last lookup: a program reading a profile
// entry by entry then pays for neither the table's lock nor its search.
// The remembered reference keeps the state alive; a state closed in a race
// with the call answers as a closed handle.
// The fast test reads only plain per-thread values (no guard, no call);
// the reference lives beside them and is touched only when the memo
// changes.
struct LookupMemo {
  HINI hini = 0;
  uint64_t epoch = 0;
  ProfileFile* file = nullptr;
};
thread_local LookupMemo tMemo;
thread_local FilePtr tMemoRef;

ProfileFile* Lookup(HINI hini, ULONG& rc) {
  if (tMemo.file != nullptr && tMemo.hini == hini &&
      tMemo.epoch == gTableEpoch.load(std::memory_order_acquire)) {
    rc = NO_ERROR;
    return tMemo.file;
  }
  uint64_t epoch = 0;
  FilePtr file = LookupInTable(hini, rc, epoch);
  tMemo = LookupMemo{};
  tMemoRef = std::move(file);
  tMemo.hini = hini;
  tMemo.epoch = epoch;
  tMemo.file = tMemoRef.get();
  return tMemo.file;
}

// What a query reads: a value in the copy, or one of the name lists.
// Lists are written straight into the caller's buffer or measured; only
// string queries build them.
struct Found {
  const uint8_t* data = nullptr;  // a value
  size_t size = 0;
  const prf::ImageBytes* image = nullptr;
  const prf::Index* apps = nullptr;    // the application list
  const prf::AppEntry* keys = nullptr; // the key list of an application

  bool IsList() const { return apps != nullptr || keys != nullptr; }
  size_t Size() const {
    if (apps != nullptr) return prf::IniImageAppListSize(*apps);
    if (keys != nullptr) return prf::IniImageKeyListSize(*keys);
    return size;
  }
  size_t Copy(uint8_t* out, size_t room) const {
    if (apps != nullptr) return prf::IniImageCopyAppList(*image, *apps, out, room);
    if (keys != nullptr) return prf::IniImageCopyKeyList(*image, *keys, out, room);
    size_t n = size < room ? size : room;
    if (n != 0) std::memcpy(out, data, n);
    return n;
  }
  Bytes Materialise() const {
    if (apps != nullptr) return prf::IniImageAppList(*image, *apps);
    if (keys != nullptr) return prf::IniImageKeyList(*image, *keys);
    return Bytes(data, data + size);
  }
};

// With the file's mutex held and the copy current.
ULONG Find(ProfileFile& file, PCSZ app, PCSZ key, Found& found) {
  prf::Index& index = file.index;
  found.image = &file.image;
  if (app == nullptr) {
    found.apps = &index;
    return NO_ERROR;
  }
  long ai = prf::IniImageFindApp(file.image, index, app);
  if (ai < 0) return PMERR_NOT_IN_IDX;
  prf::AppEntry& entry = index.apps[static_cast<size_t>(ai)];
  if (key == nullptr) {
    found.keys = &entry;
    return NO_ERROR;
  }
  long ki = prf::IniImageFindKey(file.image, entry, key);
  if (ki < 0) return PMERR_NOT_IN_IDX;
  const prf::KeyEntry& k = entry.keys[static_cast<size_t>(ki)];
  found.data = file.image.data() + k.valueOff;
  found.size = k.valueLen;
  // Values are mostly read in stored order: the next key's record and
  // value are fetched while the caller takes this one.
  if (static_cast<size_t>(ki) + 1 < entry.keys.size()) {
    const prf::KeyEntry& next = entry.keys[static_cast<size_t>(ki) + 1];
    __builtin_prefetch(file.image.data() + next.record);
    if (next.valueLen != 0) __builtin_prefetch(file.image.data() + next.valueOff);
  }
  return NO_ERROR;
}

// Runs a query on the current state of a handle's file.
template <typename Query>
ULONG WithFound(HINI hini, PCSZ app, PCSZ key, Query query) {
  ULONG rc = NO_ERROR;
  ProfileFile* file = Lookup(hini, rc);
  if (!file) return rc;
  std::lock_guard<prf::FileLock> guard(file->mutex);
  rc = prf::IniFileRefreshFast(*file);
  if (rc != NO_ERROR) return rc;
  Found found;
  rc = Find(*file, app, key, found);
  if (rc != NO_ERROR) return rc;
  query(found);
  return NO_ERROR;
}

// Copies as a string: never more than the buffer, always zero-terminated.
ULONG CopyString(const uint8_t* data, size_t size, char* out, ULONG max) {
  if (max == 0 || out == nullptr) return 0;
  size_t n = size < max ? size : max;
  if (n != 0) std::memcpy(out, data, n);
  if (n == 0 || out[n - 1] != '\0') {
    if (n < max) {
      out[n++] = '\0';
    } else {
      out[n - 1] = '\0';
    }
  }
  return static_cast<ULONG>(n);
}

// A leading signed decimal number, as the system reads integers from
// profile strings: blanks, a sign, digits; anything else ends it.
LONG ParseInt(const uint8_t* data, size_t size) {
  size_t i = 0;
  while (i < size && (data[i] == ' ' || data[i] == '\t')) ++i;
  bool negative = false;
  if (i < size && (data[i] == '-' || data[i] == '+')) negative = data[i++] == '-';
  int64_t v = 0;
  while (i < size && data[i] >= '0' && data[i] <= '9') {
    v = v * 10 + (data[i++] - '0');
    if (v > int64_t{1} << 32) break;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<LONG>(v);
}

bool ValidName(PCSZ name) {
  if (name == nullptr || *name == '\0') return false;
  return std::strlen(name) <= prf::MAX_NAME_CHARS;
}

BOOL Fail(ULONG code) {
  PlatSetPMError(code);
  return FALSE;
}

BOOL CopyName(const std::string& name, ULONG& cch, PSZ out) {
  auto need = static_cast<ULONG>(name.size() + 1);
  if (out == nullptr) {
    cch = need;
    return TRUE;
  }
  if (cch < need) {
    cch = need;
    return FALSE;
  }
  std::memcpy(out, name.c_str(), need);
  cch = need;
  return TRUE;
}

}  // namespace

HINI PrfOpenProfile(HAB, PCSZ pszFileName) {
  std::string host;
  prf::NameStat seen;
  bool seenKnown = false;
  if (!ResolveHost(pszFileName, host, &seen, &seenKnown)) {
    PlatSetPMError(PMERR_INI_OPEN_FAILED);
    return NULLHANDLE_INI;
  }
  std::lock_guard<std::mutex> guard(gTableMutex);
  EnsurePairNames();
  // The live files are reached only through their fixed handles.
  if (!seenKnown) prf::IniFileStatName(host, seen);
  const struct stat& st = seen.st;
  for (int i = 0; i < 2; ++i) {
    bool same = SameName(host, gPair[i].host);
    struct stat live {};
    if (!same && seen.exists && ::stat(gPair[i].host.c_str(), &live) == 0)
      same = live.st_dev == st.st_dev && live.st_ino == st.st_ino;
    if (same) return i == 0 ? HINI_USERPROFILE : HINI_SYSTEMPROFILE;
  }
  FilePtr file;
  ULONG rc = Acquire(host, file, false, &seen);
  if (rc != NO_ERROR) {
    PlatSetPMError(PMERR_INI_OPEN_FAILED);
    return NULLHANDLE_INI;
  }
  HINI handle = gNextHandle++;
  if (gNextHandle <= 0) gNextHandle = 0x100;
  gHandles[handle] = file;
  return handle;
}

BOOL PrfCloseProfile(HINI hini) {
  if (hini == HINI_USERPROFILE || hini == HINI_SYSTEMPROFILE) return TRUE;
  std::lock_guard<std::mutex> guard(gTableMutex);
  auto it = gHandles.find(hini);
  if (it == gHandles.end()) return Fail(PMERR_INVALID_INI_FILE_HANDLE);
  FilePtr file = it->second;
  gHandles.erase(it);
  TableChanged();
  Release(file);
  return TRUE;
}

BOOL PrfQueryProfileSize(HINI hini, PCSZ pszApp, PCSZ pszKey, ULONG* pulReqLen) {
  if (pulReqLen == nullptr) return Fail(PMERR_INVALID_PARAMETER);
  *pulReqLen = 0;
  ULONG rc = WithFound(hini, pszApp, pszApp == nullptr ? nullptr : pszKey,
                       [&](const Found& f) { *pulReqLen = static_cast<ULONG>(f.Size()); });
  if (rc != NO_ERROR) return Fail(rc);
  return TRUE;
}

BOOL PrfQueryProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pBuffer, ULONG* pulBufLen) {
  if (pulBufLen == nullptr || (pBuffer == nullptr && *pulBufLen != 0)) return Fail(PMERR_INVALID_PARAMETER);
  ULONG room = *pulBufLen;
  *pulBufLen = 0;
  ULONG rc = WithFound(hini, pszApp, pszApp == nullptr ? nullptr : pszKey, [&](const Found& f) {
    *pulBufLen = static_cast<ULONG>(f.Copy(static_cast<uint8_t*>(pBuffer), room));
  });
  if (rc != NO_ERROR) return Fail(rc);
  return TRUE;
}

ULONG PrfQueryProfileString(HINI hini, PCSZ pszApp, PCSZ pszKey, PCSZ pszDefault, PVOID pBuffer,
                            ULONG cchBufferMax) {
  char* out = static_cast<char*>(pBuffer);
  if (out == nullptr) cchBufferMax = 0;
  ULONG copied = 0;
  ULONG rc = WithFound(hini, pszApp, pszApp == nullptr ? nullptr : pszKey,
                       [&](const Found& f) {
                         if (!f.IsList()) {
                           copied = CopyString(f.data, f.size, out, cchBufferMax);
                         } else {
                           Bytes list = f.Materialise();
                           copied = CopyString(list.data(), list.size(), out, cchBufferMax);
                         }
                       });
  if (rc == NO_ERROR) return copied;
  PlatSetPMError(rc);
  if (pszDefault != nullptr)
    return CopyString(reinterpret_cast<const uint8_t*>(pszDefault), std::strlen(pszDefault) + 1, out, cchBufferMax);
  if (cchBufferMax != 0) out[0] = '\0';
  return 0;
}

LONG PrfQueryProfileInt(HINI hini, PCSZ pszApp, PCSZ pszKey, LONG sDefault) {
  if (pszApp == nullptr || pszKey == nullptr) return sDefault;
  LONG value = sDefault;
  ULONG rc = WithFound(hini, pszApp, pszKey, [&](const Found& f) { value = ParseInt(f.data, f.size); });
  if (rc != NO_ERROR) PlatSetPMError(rc);
  return value;
}

BOOL PrfWriteProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, const void* pData, ULONG cchDataLen) {
  // Injected failures come first, as a refused write touches nothing.
  for (ULONG left = gFailWrites.load(); left != 0;) {
    if (gFailWrites.compare_exchange_weak(left, left - 1)) return Fail(gFailError.load());
  }
  if (!ValidName(pszApp)) return Fail(PMERR_INVALID_PARAMETER);
  prf::WriteOp op = prf::WriteOp::Put;
  if (pszKey == nullptr) {
    op = prf::WriteOp::DeleteApp;
  } else {
    if (!ValidName(pszKey)) return Fail(PMERR_INVALID_PARAMETER);
    if (pData == nullptr) {
      op = prf::WriteOp::DeleteKey;
    } else if (cchDataLen > prf::MAX_VALUE_BYTES) {
      return Fail(PMERR_INVALID_PARAMETER);
    }
  }
  ULONG rc = NO_ERROR;
  ProfileFile* file = Lookup(hini, rc);
  if (!file) return Fail(rc);
  std::lock_guard<prf::FileLock> guard(file->mutex);
  rc = prf::IniFileWrite(*file, pszApp, pszKey != nullptr ? pszKey : "", static_cast<const uint8_t*>(pData),
                         op == prf::WriteOp::Put ? cchDataLen : 0, op);
  if (rc != NO_ERROR) return Fail(rc);
  return TRUE;
}

BOOL PlatPrfWriteKeys(HINI hini, PCSZ pszApp, const PRFKEYDATA* pKeys, ULONG cKeys, ULONG* pulWritten) {
  if (pulWritten != nullptr) *pulWritten = 0;
  if (cKeys != 0 && pKeys == nullptr) return Fail(PMERR_INVALID_PARAMETER);
  // The batch goes in whole only when each key would go in on its own.
  bool whole = gFailWrites.load() == 0 && ValidName(pszApp);
  std::vector<prf::KeyWrite> keys;
  if (whole) {
    keys.reserve(cKeys);
    for (ULONG i = 0; i < cKeys && whole; ++i) {
      const PRFKEYDATA& k = pKeys[i];
      const size_t length = k.pszKey != nullptr ? std::strlen(k.pszKey) : 0;
      whole = length != 0 && length <= prf::MAX_NAME_CHARS && k.pData != nullptr && k.cbData <= prf::MAX_VALUE_BYTES;
      if (whole) keys.push_back({{k.pszKey, length}, static_cast<const uint8_t*>(k.pData), k.cbData});
    }
  }
  if (whole && cKeys != 0) {
    ULONG rc = NO_ERROR;
    ProfileFile* file = Lookup(hini, rc);
    if (!file) return Fail(rc);
    {
      std::lock_guard<prf::FileLock> guard(file->mutex);
      rc = prf::IniFileWriteKeys(*file, pszApp, keys);
    }
    if (rc == NO_ERROR) {
      if (pulWritten != nullptr) *pulWritten = cKeys;
      return TRUE;
    }
    if (rc != prf::KEYS_ONE_BY_ONE) return Fail(rc);
  }
  for (ULONG i = 0; i < cKeys; ++i) {
    if (pKeys[i].pData == nullptr) return Fail(PMERR_INVALID_PARAMETER);
    if (!PrfWriteProfileData(hini, pszApp, pKeys[i].pszKey, pKeys[i].pData, pKeys[i].cbData)) return FALSE;
    if (pulWritten != nullptr) *pulWritten = i + 1;
  }
  return TRUE;
}

BOOL PrfWriteProfileString(HINI hini, PCSZ pszApp, PCSZ pszKey, PCSZ pszData) {
  if (pszData == nullptr) return PrfWriteProfileData(hini, pszApp, pszKey, nullptr, 0);
  size_t n = std::strlen(pszData) + 1;
  if (n > prf::MAX_VALUE_BYTES) return Fail(PMERR_INVALID_PARAMETER);
  return PrfWriteProfileData(hini, pszApp, pszKey, pszData, static_cast<ULONG>(n));
}

BOOL PrfQueryProfile(HAB, PRFPROFILE* pPrfProfile) {
  if (pPrfProfile == nullptr) return Fail(PMERR_INVALID_PARAMETER);
  std::string user;
  std::string system;
  {
    std::lock_guard<std::mutex> guard(gTableMutex);
    EnsurePairNames();
    user = PlatHostToDrivePath(gPair[0].host);
    system = PlatHostToDrivePath(gPair[1].host);
  }
  BOOL ok = CopyName(user, pPrfProfile->cchUserName, pPrfProfile->pszUserName);
  ok = CopyName(system, pPrfProfile->cchSysName, pPrfProfile->pszSysName) && ok;
  if (!ok) return Fail(PMERR_INI_BUFFER_TOO_SMALL);
  return TRUE;
}

BOOL PrfReset(HAB, const PRFPROFILE* pPrfProfile) {
  if (pPrfProfile == nullptr || pPrfProfile->pszUserName == nullptr || pPrfProfile->pszSysName == nullptr)
    return Fail(PMERR_INVALID_PARAMETER);
  std::string hosts[2];
  bool samePair = false;
  if (!ResolveHost(pPrfProfile->pszUserName, hosts[0]) || !ResolveHost(pPrfProfile->pszSysName, hosts[1]))
    return Fail(PMERR_INI_OPEN_FAILED);
  {
    std::lock_guard<std::mutex> guard(gTableMutex);
    EnsurePairNames();
    FilePtr opened[2];
    for (int i = 0; i < 2; ++i) {
      // A pair is switched only onto files that are there: a mistyped
      // name must not become an empty desktop.
      prf::NameStat seen;
      ULONG rc = prf::IniFileStatName(hosts[i], seen) && S_ISREG(seen.st.st_mode)
                     ? Acquire(hosts[i], opened[i], false, &seen)
                     : PMERR_INI_OPEN_FAILED;
      if (rc != NO_ERROR) {
        for (FilePtr& f : opened) Release(f);
        return Fail(PMERR_INI_OPEN_FAILED);
      }
    }
    // One file cannot be both profiles: every write to one would land in
    // the other.
    if (opened[0] == opened[1]) {
      for (FilePtr& f : opened) Release(f);
      return Fail(PMERR_INI_OPEN_FAILED);
    }
    samePair = true;
    for (int i = 0; i < 2; ++i) {
      struct stat st {};
      if (::stat(gPair[i].host.c_str(), &st) != 0 || st.st_dev != opened[i]->dev || st.st_ino != opened[i]->ino)
        samePair = false;
    }
    TableChanged();
    for (int i = 0; i < 2; ++i) {
      Release(gPair[i].file);
      gPair[i].host = hosts[i];
      gPair[i].file = opened[i];
    }
    // Programs started from now on act on the new pair.
    ::setenv("USER_INI", hosts[0].c_str(), 1);
    ::setenv("SYSTEM_INI", hosts[1].c_str(), 1);
  }
  gDesktopResets.fetch_add(1);
  // The desktop restarts on the pair it now has.
  PlatWpsDesktopReset(samePair ? TRUE : FALSE);
  if (auto hook = gDesktopResetHook.load()) hook();
  return TRUE;
}

BOOL PlatPrfQueryFileSize(HINI hini, ULONG* pulSize) {
  if (pulSize == nullptr) return Fail(PMERR_INVALID_PARAMETER);
  *pulSize = 0;
  ULONG rc = NO_ERROR;
  ProfileFile* file = Lookup(hini, rc);
  if (!file) return Fail(rc);
  std::lock_guard<prf::FileLock> guard(file->mutex);
  rc = prf::IniFileRefresh(*file);
  if (rc != NO_ERROR) return Fail(rc);
  *pulSize = static_cast<ULONG>(file->image.size());
  return TRUE;
}

void PlatPrfSetReadOnly(BOOL fReadOnly) {
  std::lock_guard<std::mutex> guard(gTableMutex);
  if (gReadOnly.exchange(fReadOnly != FALSE) == (fReadOnly != FALSE)) return;
  // The pair is opened again in the new mode on its next use.
  TableChanged();
  for (PairSlot& slot : gPair) Release(slot.file);
}

BOOL PlatPrfReadOnly() { return gReadOnly.load() ? TRUE : FALSE; }

void PrfTestFailWrites(ULONG count, ULONG pmError) {
  gFailError.store(pmError);
  gFailWrites.store(count);
}

ULONG PrfTestDesktopResets() { return gDesktopResets.load(); }

void PrfTestSetDesktopResetHook(void (*hook)()) { gDesktopResetHook.store(hook); }

void PrfTestForgetPair() {
  std::lock_guard<std::mutex> guard(gTableMutex);
  TableChanged();
  for (PairSlot& slot : gPair) {
    Release(slot.file);
    slot.host.clear();
  }
  gPairKnown = false;
}

std::string PrfTestCounterName(HINI hini) {
  ULONG rc = NO_ERROR;
  ProfileFile* file = Lookup(hini, rc);
  if (!file) return std::string();
  std::lock_guard<prf::FileLock> guard(file->mutex);
  return file->shmName;
}

void PrfTestSweepCounters() { prf::IniFileSweepCounters(); }

void PrfTestDropKeptCounters() { prf::IniFileDropKeptCounters(false); }

ULONG PrfTestWholeReads() { return static_cast<ULONG>(prf::IniFileWholeReads()); }

BOOL PrfTestPack(HINI hini) {
  ULONG rc = NO_ERROR;
  ProfileFile* file = Lookup(hini, rc);
  if (!file) return Fail(rc);
  std::lock_guard<prf::FileLock> guard(file->mutex);
  rc = prf::IniFilePack(*file);
  if (rc != NO_ERROR) return Fail(rc);
  return TRUE;
}

ULONG PrfTestWaste(HINI hini) {
  ULONG rc = NO_ERROR;
  ProfileFile* file = Lookup(hini, rc);
  if (!file) return 0;
  std::lock_guard<prf::FileLock> guard(file->mutex);
  if (prf::IniFileRefresh(*file) != NO_ERROR) return 0;
  return static_cast<ULONG>(prf::IniFileWaste(*file));
}
