// Directory searches: one listing per handle, taken whole at the first
// call and handed out in case-insensitive order.
#include "platform/dos/dosfind.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dos/dosfault.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosint.h"

namespace {

// Runs wildcard searches as snapshots: DosFindFirst has List read and sort the whole directory,
// stores the result in g_finds under a handle and returns entry 0, and DosFindNext then steps
// through the stored vector without going back to the disk. Files created or deleted after the
// first call therefore do not change a running search. List filters with PassesMask and builds its
// records with MakeEntry. g_findLock guards the map and the handle counter, but is not held while
// the directory is read. A listing stays in memory until DosFindClose or a restart on its handle
// erases it, even once its end was reached.
struct FindState {
  std::vector<FILEFINDBUF3> entries;
  size_t next = 0;
};

std::mutex g_findLock;
std::map<HDIR, FindState> g_finds;
HDIR g_nextHdir = 2;

void ToFDateTime(time_t t, FDATE& d, FTIME& tm) {
  struct tm lt {};
  // Years before 1980 do not fit FDATE, so they and failed conversions become 1 January 1980,
  // 00:00:00.
  if (::localtime_r(&t, &lt) == nullptr || lt.tm_year < 80) {
    d = FDATE{1, 1, 0};
    tm = FTIME{};
    return;
  }
  // Years past 2107 stay at 127, the largest offset that fits the seven bits of a packed date.
  int year = std::min(lt.tm_year - 80, 127);
  d.day = static_cast<USHORT>(lt.tm_mday);
  d.month = static_cast<USHORT>(lt.tm_mon + 1);
  d.year = static_cast<USHORT>(year);
  tm.hours = static_cast<USHORT>(lt.tm_hour);
  tm.minutes = static_cast<USHORT>(lt.tm_min);
  tm.twosecs = static_cast<USHORT>(lt.tm_sec / 2);
}

FILEFINDBUF3 MakeEntry(const std::string& name, const struct stat& st, ULONG attr) {
  FILEFINDBUF3 b;
  // The host gives no creation time here, so the earlier of status change and last write stands
  // in; creation then never lies after the last write.
  ToFDateTime(st.st_ctime < st.st_mtime ? st.st_ctime : st.st_mtime, b.fdateCreation, b.ftimeCreation);
  ToFDateTime(st.st_atime, b.fdateLastAccess, b.ftimeLastAccess);
  ToFDateTime(st.st_mtime, b.fdateLastWrite, b.ftimeLastWrite);
  bool dir = S_ISDIR(st.st_mode);
  b.cbFile = dir ? 0 : st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<ULONG>(st.st_size);
  long long alloc = static_cast<long long>(st.st_blocks) * 512;
  b.cbFileAlloc = dir ? 0 : alloc > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<ULONG>(alloc);
  b.attrFile = attr;
  b.achName = name;
  return b;
}

// Whether an entry with attr passes the mask: hidden, system and
// directory entries need their may-have bit, MUST_HAVE_ bits must all be
// present.
bool PassesMask(ULONG attr, ULONG mask) {
  // A MUST_HAVE_ bit sits eight places above its attribute, and requiring an attribute also allows
  // it. Mask 0x1000 gives must = 0x10 and may = 0x10, so directories pass and plain files do not.
  ULONG must = (mask >> 8) & 0x37;
  ULONG may = (mask & 0x37) | must;
  ULONG special = attr & (FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY);
  if ((special & ~may) != 0) return false;
  return (attr & must) == must;
}

APIRET List(const std::string& spec, ULONG mask, std::vector<FILEFINDBUF3>& out) {
  std::string path = PlatToHostName(spec);
  size_t cut = path.find_last_of("\\/");
  std::string parent, pattern;
  // "C:*.CMD" splits into parent "C:" and pattern "*.CMD", while "DIR\*" keeps its separator in
  // the parent. A bare pattern searches ".".
  if (cut == std::string::npos) {
    if (path.size() >= 2 && path[1] == ':') {
      parent = path.substr(0, 2);
      pattern = path.substr(2);
    } else {
      parent = ".";
      pattern = path;
    }
  } else {
    parent = path.substr(0, cut + 1);
    pattern = path.substr(cut + 1);
  }
  if (pattern.empty()) return ERROR_PATH_NOT_FOUND;
  PlatResolved dir;
  APIRET rc = PlatResolve(parent.c_str(), dir);
  if (rc != NO_ERROR) return rc;
  struct stat dst {};
  if (!dir.exists) return ERROR_PATH_NOT_FOUND;
  if (::stat(dir.host.c_str(), &dst) != 0) return errno == ENOENT ? ERROR_PATH_NOT_FOUND : PlatMapPathErrno(errno, false);
  if (!S_ISDIR(dst.st_mode)) return ERROR_PATH_NOT_FOUND;
  rc = PlatFaultCheck(dir.host, PlatFaultOp::Info);
  if (rc != NO_ERROR) return rc;

  std::vector<FILEFINDBUF3> found;
  if (!dir.isRoot && PassesMask(FILE_DIRECTORY, mask)) {
    struct stat pst {};
    // "/a/b" gives "/a"; "/a" gives an empty string, which stands for the host root.
    std::string up = dir.host.substr(0, dir.host.find_last_of('/'));
    if (up.empty()) up = "/";
    if (PlatWildMatch(pattern, ".")) found.push_back(MakeEntry(".", dst, FILE_DIRECTORY));
    if (PlatWildMatch(pattern, "..") && ::stat(up.c_str(), &pst) == 0)
      found.push_back(MakeEntry("..", pst, FILE_DIRECTORY));
  }
  DIR* d = ::opendir(dir.host.c_str());
  if (d == nullptr) return errno == ENOENT ? ERROR_PATH_NOT_FOUND : PlatMapPathErrno(errno, false);
  std::vector<FILEFINDBUF3> named;
  // Dropping the root's slash keeps the joined names at "/name" instead of "//name".
  std::string base = dir.host == "/" ? std::string() : dir.host;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!PlatWildMatch(pattern, name)) continue;
    std::string host = base + "/" + name;
    struct stat lst {}, st {};
    // An entry can vanish between readdir and lstat; it is skipped and the search goes on.
    if (::lstat(host.c_str(), &lst) != 0) continue;
    if (S_ISLNK(lst.st_mode)) {
      // Walks never pass through a link to a directory (nor a broken or
      // looping one); a link to a file is the file.
      if (::stat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    } else {
      st = lst;
    }
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;  // devices, sockets, fifos
    ULONG attr = PlatReadAttributes(host);
    if (!PassesMask(attr, mask)) continue;
    named.push_back(MakeEntry(name, st, attr));
  }
  ::closedir(d);
  // The order of PlatNameLess, with each name folded once rather than at
  // every comparison: a directory of many thousand files sorts quickly.
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(named.size());
  for (size_t i = 0; i < named.size(); ++i) keys.emplace_back(PlatFoldName(named[i].achName), i);
  // The keys carry indexes into named, so its records must stay in place until the sort is done.
  // Names that fold alike, such as "a" and "A", are ordered by their bytes.
  std::sort(keys.begin(), keys.end(), [&named](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return named[a.second].achName < named[b.second].achName;
  });
  found.reserve(found.size() + named.size());
  // "." and ".." are already in found and so stay ahead of the sorted names.
  for (const auto& key : keys) found.push_back(std::move(named[key.second]));
  if (found.empty()) return ERROR_NO_MORE_FILES;
  out = std::move(found);
  return NO_ERROR;
}

}  // namespace

APIRET DosFindFirst(PCSZ pszFileSpec, HDIR* phdir, ULONG flAttribute, FILEFINDBUF3* pfindbuf, ULONG* pcFound) {
  if (pszFileSpec == nullptr || phdir == nullptr || pfindbuf == nullptr) return ERROR_INVALID_PARAMETER;
  HDIR want = *phdir;
  {
    std::lock_guard<std::mutex> lock(g_findLock);
    // HDIR_SYSTEM needs no earlier search; other handle values must be live already.
    if (want != HDIR_CREATE && want != HDIR_SYSTEM && g_finds.find(want) == g_finds.end())
      return ERROR_INVALID_HANDLE;
    // Restarting a search on an existing handle ends the old one.
    if (want != HDIR_CREATE) g_finds.erase(want);
  }
  if (pcFound) *pcFound = 0;
  std::vector<FILEFINDBUF3> entries;
  // List runs unlocked, so a slow directory does not hold up searches in other threads. If it
  // fails, the handle being restarted is already gone.
  APIRET rc = List(pszFileSpec, flAttribute, entries);
  if (rc != NO_ERROR) return rc;
  std::lock_guard<std::mutex> lock(g_findLock);
  HDIR h = want;
  // New handles start at 2, past HDIR_SYSTEM. The loop also skips live handles and the reserved
  // values, which matters once the counter has wrapped.
  if (h == HDIR_CREATE) {
    while (g_finds.count(g_nextHdir) != 0 || g_nextHdir == HDIR_CREATE || g_nextHdir < 2) ++g_nextHdir;
    h = g_nextHdir++;
  }
  FindState& state = g_finds[h];
  state.entries = std::move(entries);
  // Entry 0 is handed out right here. It exists because List reports an empty result as
  // ERROR_NO_MORE_FILES.
  state.next = 1;
  *pfindbuf = state.entries[0];
  *phdir = h;
  if (pcFound) *pcFound = 1;
  return NO_ERROR;
}

APIRET DosFindNext(HDIR hDir, FILEFINDBUF3* pfindbuf, ULONG* pcFound) {
  if (pfindbuf == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(g_findLock);
  auto it = g_finds.find(hDir);
  if (it == g_finds.end()) return ERROR_INVALID_HANDLE;
  if (pcFound) *pcFound = 0;
  // Reaching the end leaves the handle open, so further calls give the same code until it is
  // closed.
  if (it->second.next >= it->second.entries.size()) return ERROR_NO_MORE_FILES;
  *pfindbuf = it->second.entries[it->second.next++];
  if (pcFound) *pcFound = 1;
  return NO_ERROR;
}

APIRET DosFindClose(HDIR hDir) {
  std::lock_guard<std::mutex> lock(g_findLock);
  if (g_finds.erase(hDir) == 0) return ERROR_INVALID_HANDLE;
  return NO_ERROR;
}
