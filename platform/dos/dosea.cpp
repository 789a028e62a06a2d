// Extended attributes: host xattrs, the flag bytes beside them, and the
// sidecar store for values the host file system refuses for size.
//
// EA "N" lives in the host attribute "user.N" ("os2.N" on JFS, where
// OS/2 keeps them). Flag bytes other than 0 are kept together in the
// layer's attribute "user.veltrane.eaflags" as (flag, name, 0) triples.
// A value that does not fit (ext4 keeps about 4 KB per file) goes with
// its flag into a sidecar file of the layer's data directory, named by a
// random id that the file carries in "user.veltrane.sidecar"; the
// sidecar also records the device and inode of its owner, so a host copy
// that took the id along is recognised and given its own store on its
// first change. Changes of one file's EAs are serialised by a lock of
// the layer's data directory (see EaFileLock).
#include "platform/dos/dosea.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/dosfault.h"
#include "platform/dos/dosint.h"

namespace {

constexpr unsigned long kJfsMagic = 0x3153464aUL;
constexpr char kSidecarMagic[8] = {'V', 'E', 'A', 'S', 'C', '0', '1', '\n'};

std::string Namespace(const std::string& host) {
  struct statfs fs {};
  if (::statfs(host.c_str(), &fs) == 0 && static_cast<unsigned long>(fs.f_type) == kJfsMagic) return "os2.";
  return "user.";
}

bool IsRefusedForSize(int err) { return err == ENOSPC || err == E2BIG || err == ERANGE; }

// Reads a host xattr whole; false with errno set when absent or failing.
bool GetXattr(const std::string& host, const std::string& name, std::vector<BYTE>& value) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    ssize_t n = ::getxattr(host.c_str(), name.c_str(), nullptr, 0);
    if (n < 0) return false;
    value.resize(static_cast<size_t>(n));
    if (n == 0) return true;
    ssize_t got = ::getxattr(host.c_str(), name.c_str(), value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;  // grew meanwhile: ask again
  }
  errno = EIO;
  return false;
}

bool ListXattrs(const std::string& host, std::vector<std::string>& names) {
  names.clear();
  for (int attempt = 0; attempt < 8; ++attempt) {
    ssize_t n = ::listxattr(host.c_str(), nullptr, 0);
    if (n < 0) return errno == ENOTSUP;  // no attributes at all
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    ssize_t got = ::listxattr(host.c_str(), buf.data(), buf.size());
    if (got < 0) {
      if (errno == ERANGE) continue;
      return false;
    }
    size_t pos = 0;
    while (pos < static_cast<size_t>(got)) {
      size_t len = ::strnlen(buf.data() + pos, static_cast<size_t>(got) - pos);
      names.emplace_back(buf.data() + pos, len);
      pos += len + 1;
    }
    return true;
  }
  errno = EIO;
  return false;
}

// --- Flag bytes ----------------------------------------------------------

struct FlagEntry {
  BYTE flag;
  std::string name;
};

std::vector<FlagEntry> ReadFlags(const std::string& host) {
  std::vector<FlagEntry> flags;
  std::vector<BYTE> raw;
  if (!GetXattr(host, PLAT_XATTR_FLAGS, raw)) return flags;
  size_t pos = 0;
  while (pos + 1 < raw.size()) {
    BYTE flag = raw[pos++];
    size_t end = pos;
    while (end < raw.size() && raw[end] != 0) ++end;
    if (end >= raw.size()) break;  // cut short: ignore the rest
    flags.push_back({flag, std::string(reinterpret_cast<const char*>(raw.data() + pos), end - pos)});
    pos = end + 1;
  }
  return flags;
}

int WriteFlags(const std::string& host, const std::vector<FlagEntry>& flags) {
  std::vector<BYTE> raw;
  for (const FlagEntry& f : flags) {
    if (f.flag == 0) continue;
    raw.push_back(f.flag);
    raw.insert(raw.end(), f.name.begin(), f.name.end());
    raw.push_back(0);
  }
  if (raw.empty()) {
    if (::removexattr(host.c_str(), PLAT_XATTR_FLAGS) != 0 && errno != ENODATA) return errno;
    return 0;
  }
  if (::setxattr(host.c_str(), PLAT_XATTR_FLAGS, raw.data(), raw.size(), 0) != 0) return errno;
  return 0;
}

BYTE FlagOf(const std::vector<FlagEntry>& flags, const std::string& name) {
  for (const FlagEntry& f : flags)
    if (f.name == name) return f.flag;
  return 0;
}

// Sets (flag != 0) or clears the flag of name; 0 or an errno. The
// caller holds the file's EaFileLock.
int StoreFlag(const std::string& host, const std::string& name, BYTE flag) {
  std::vector<FlagEntry> flags = ReadFlags(host);
  bool found = false;
  for (FlagEntry& f : flags) {
    if (f.name == name) {
      found = true;
      if (f.flag == flag) return 0;
      f.flag = flag;
    }
  }
  if (!found) {
    if (flag == 0) return 0;
    flags.push_back({flag, name});
  }
  return WriteFlags(host, flags);
}

// --- Sidecar store -------------------------------------------------------

std::string SidecarRoot() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home) base = std::string(home) + "/.local/share";
  else base = "/tmp/veltrane-" + std::to_string(::getuid());
  return base + "/veltrane/easidecar";
}

void MakeDirs(const std::string& path) {
  std::string cur;
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      cur = path.substr(0, i);
      ::mkdir(cur.c_str(), 0700);
    }
  }
}

bool ValidId(const std::string& id) {
  if (id.size() != 32) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string SidecarId(const std::string& host) {
  std::vector<BYTE> raw;
  if (!GetXattr(host, PLAT_XATTR_SIDECAR, raw)) return {};
  std::string id(raw.begin(), raw.end());
  return ValidId(id) ? id : std::string();
}

struct Sidecar {
  unsigned long long dev = 0, ino = 0;
  FEALIST eas;
};

void PutU32(std::vector<BYTE>& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

uint64_t GetU(const std::vector<BYTE>& in, size_t pos, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(in[pos + static_cast<size_t>(i)]) << (8 * i);
  return v;
}

// Reads a sidecar file; every length is checked against what was read.
bool ReadSidecar(const std::string& id, Sidecar& sc) {
  sc = Sidecar();
  std::string path = SidecarRoot() + "/" + id + ".ea";
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<BYTE> data;
  BYTE buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.insert(data.end(), buf, buf + n);
    if (data.size() > (64u << 20)) break;  // no file of ours is this large
  }
  ::close(fd);
  if (data.size() < 24 || std::memcmp(data.data(), kSidecarMagic, 8) != 0) return false;
  sc.dev = GetU(data, 8, 8);
  sc.ino = GetU(data, 16, 8);
  size_t pos = 24;
  while (pos < data.size()) {
    if (data.size() - pos < 1 + 1 + 4) return false;
    FEA fea;
    fea.fEA = data[pos];
    size_t nameLen = data[pos + 1];
    uint64_t valueLen = GetU(data, pos + 2, 4);
    pos += 6;
    if (nameLen == 0 || valueLen > CBMAXEAVALUE || data.size() - pos < nameLen + valueLen) return false;
    fea.szName.assign(reinterpret_cast<const char*>(data.data() + pos), nameLen);
    pos += nameLen;
    fea.value.assign(data.begin() + static_cast<long>(pos), data.begin() + static_cast<long>(pos + valueLen));
    pos += static_cast<size_t>(valueLen);
    sc.eas.push_back(std::move(fea));
  }
  return true;
}

int WriteSidecar(const std::string& id, const Sidecar& sc, bool writeThrough) {
  std::string root = SidecarRoot();
  MakeDirs(root);
  std::string path = root + "/" + id + ".ea";
  if (sc.eas.empty()) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
    return 0;
  }
  std::vector<BYTE> data(kSidecarMagic, kSidecarMagic + 8);
  PutU32(data, sc.dev, 8);
  PutU32(data, sc.ino, 8);
  for (const FEA& f : sc.eas) {
    data.push_back(f.fEA);
    data.push_back(static_cast<BYTE>(f.szName.size()));
    PutU32(data, f.value.size(), 4);
    data.insert(data.end(), f.szName.begin(), f.szName.end());
    data.insert(data.end(), f.value.begin(), f.value.end());
  }
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return err;
    }
    off += static_cast<size_t>(n);
  }
  // The store is the only copy of these values: it is on disk before the
  // rename makes it current.
  if (::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return err;
  }
  ::close(fd);
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return err;
  }
  if (writeThrough) {
    int dfd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
  }
  return 0;
}

// Serialises changes of one sidecar between threads and processes.
class SidecarLock {
 public:
  explicit SidecarLock(const std::string& id) {
    std::string root = SidecarRoot();
    MakeDirs(root);
    fd_ = ::open((root + "/" + id + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~SidecarLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  SidecarLock(const SidecarLock&) = delete;
  SidecarLock& operator=(const SidecarLock&) = delete;

 private:
  int fd_ = -1;
};

// Serialises the EA changes of one file (its flag list is read, changed
// and written back; a value moves between the attributes and the store)
// between threads and processes. One lock file serves every file: each
// file locks the byte its device and inode hash to, so nothing is left
// behind per file and two files meet only on a rare shared byte, which
// merely makes one wait.
class EaFileLock {
 public:
  explicit EaFileLock(const struct stat& st) {
    std::string root = SidecarRoot();
    MakeDirs(root);
    fd_ = ::open((root + "/eafiles.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;  // no data directory: writers go unguarded rather than fail
    uint64_t h = static_cast<uint64_t>(st.st_dev) * 0x9E3779B97F4A7C15ULL ^ static_cast<uint64_t>(st.st_ino);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 29;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(h & 0xFFFFFFFFFFULL);
    fl.l_len = 1;
    while (::fcntl(fd_, F_OFD_SETLKW, &fl) != 0 && errno == EINTR) {
    }
  }
  ~EaFileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  EaFileLock(const EaFileLock&) = delete;
  EaFileLock& operator=(const EaFileLock&) = delete;

 private:
  int fd_ = -1;
};

std::string NewId() {
  unsigned char raw[16];
  size_t got = 0;
  while (got < sizeof raw) {
    ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string id;
  for (unsigned char c : raw) {
    id += hex[c >> 4];
    id += hex[c & 15];
  }
  return id;
}

bool OwnedBy(const Sidecar& sc, const struct stat& st) {
  return sc.dev == static_cast<unsigned long long>(st.st_dev) && sc.ino == static_cast<unsigned long long>(st.st_ino);
}

// The sidecar id of host, made when missing. A file whose attribute
// space is full has its largest EA moved into the new store to make room
// for the id. Returns 0 or an errno.
int EnsureSidecar(const std::string& host, const std::string& ns, std::string& id) {
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) return errno;
  id = SidecarId(host);
  if (!id.empty()) {
    Sidecar sc;
    bool have = ReadSidecar(id, sc);
    if (!have || OwnedBy(sc, st)) return 0;
    // A host copy carried the id along: this file gets a store of its own.
    // Under the old store's lock, so that of two writers of the copy only
    // the first makes one and the second finds it (a store the file does
    // not point to would lose what goes into it).
    SidecarLock lock(id);
    std::string now = SidecarId(host);
    if (now != id) {
      id = now;
      if (id.empty()) return EIO;
      return 0;
    }
    if (!ReadSidecar(id, sc) || OwnedBy(sc, st)) return 0;
    std::string fresh = NewId();
    sc.dev = st.st_dev;
    sc.ino = st.st_ino;
    int err = WriteSidecar(fresh, sc, true);
    if (err) return err;
    if (::setxattr(host.c_str(), PLAT_XATTR_SIDECAR, fresh.data(), fresh.size(), 0) != 0) return errno;
    id = fresh;
    return 0;
  }
  std::string fresh = NewId();
  Sidecar sc;
  sc.dev = st.st_dev;
  sc.ino = st.st_ino;
  for (int attempt = 0; attempt < 64; ++attempt) {
    // Made only where none exists, so two writers never leave the file
    // pointing at a store that lacks the other's values. The store already
    // holds what was moved (or does not exist while nothing was): once the
    // id is set another writer may put values there, so nothing is written
    // to it after this without its lock.
    if (::setxattr(host.c_str(), PLAT_XATTR_SIDECAR, fresh.data(), fresh.size(), XATTR_CREATE) == 0) {
      id = fresh;
      return 0;
    }
    if (errno == EEXIST) {
      // Another writer made the store meanwhile; what this call moved so
      // far goes there.
      id = SidecarId(host);
      if (id.empty()) return EIO;
      SidecarLock lock(id);
      Sidecar theirs;
      if (!ReadSidecar(id, theirs)) {
        theirs = Sidecar();
        theirs.dev = st.st_dev;
        theirs.ino = st.st_ino;
      }
      for (const FEA& moved : sc.eas) theirs.eas.push_back(moved);
      int err = WriteSidecar(id, theirs, true);
      if (err == 0) ::unlink((SidecarRoot() + "/" + fresh + ".ea").c_str());
      return err;
    }
    if (!IsRefusedForSize(errno)) return errno;
    // Make room: the largest EA value moves into the store first (the store
    // is written before the attribute goes, so nothing is lost meanwhile).
    std::vector<std::string> names;
    if (!ListXattrs(host, names)) return errno;
    std::string largest;
    ssize_t largestSize = -1;
    for (const std::string& n : names) {
      if (n.compare(0, ns.size(), ns) != 0) continue;
      if (n.compare(0, std::strlen(PLAT_XATTR_PREFIX), PLAT_XATTR_PREFIX) == 0) continue;
      ssize_t size = ::getxattr(host.c_str(), n.c_str(), nullptr, 0);
      if (size > largestSize) {
        largestSize = size;
        largest = n;
      }
    }
    if (largest.empty()) return ENOSPC;
    FEA moved;
    moved.szName = largest.substr(ns.size());
    if (!GetXattr(host, largest, moved.value)) return errno;
    moved.fEA = FlagOf(ReadFlags(host), moved.szName);
    sc.eas.push_back(moved);
    int err = WriteSidecar(fresh, sc, true);
    if (err) return err;
    if (::removexattr(host.c_str(), largest.c_str()) != 0) return errno;
  }
  return ENOSPC;
}

// --- Host-level operations -----------------------------------------------

APIRET ListHost(const std::string& host, FEALIST& out, bool withValues) {
  out.clear();
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) return PlatMapErrno(errno);
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return NO_ERROR;  // devices have none
  std::string ns = Namespace(host);
  std::vector<std::string> names;
  if (!ListXattrs(host, names)) return PlatMapErrno(errno);
  std::vector<FlagEntry> flags = ReadFlags(host);
  for (const std::string& n : names) {
    if (n.compare(0, ns.size(), ns) != 0) continue;
    if (n.compare(0, std::strlen(PLAT_XATTR_PREFIX), PLAT_XATTR_PREFIX) == 0) continue;
    FEA fea;
    fea.szName = n.substr(ns.size());
    fea.fEA = FlagOf(flags, fea.szName);
    if (withValues) {
      if (!GetXattr(host, n, fea.value)) {
        if (errno == ENODATA) continue;  // removed meanwhile
        return PlatMapErrno(errno);
      }
    } else {
      ssize_t size = ::getxattr(host.c_str(), n.c_str(), nullptr, 0);
      if (size < 0) {
        if (errno == ENODATA) continue;
        return PlatMapErrno(errno);
      }
      fea.value.resize(static_cast<size_t>(size));
    }
    out.push_back(std::move(fea));
  }
  std::string id = SidecarId(host);
  if (!id.empty()) {
    Sidecar sc;
    if (ReadSidecar(id, sc)) {
      for (FEA& f : sc.eas) {
        bool dup = false;
        for (const FEA& have : out)
          if (have.szName == f.szName) dup = true;
        if (!dup) out.push_back(std::move(f));
      }
    }
  }
  return NO_ERROR;
}

// Keeps fea in the sidecar store of host (the value did not fit).
APIRET PutInSidecar(const std::string& host, const std::string& ns, const struct stat& st, const FEA& fea,
                    bool writeThrough) {
  std::string own;
  int err = EnsureSidecar(host, ns, own);
  if (err) return err == ENOTSUP ? ERROR_EAS_NOT_SUPPORTED : PlatMapErrno(err);
  {
    SidecarLock lock(own);
    Sidecar sc;
    if (!ReadSidecar(own, sc)) {
      sc = Sidecar();
      sc.dev = st.st_dev;
      sc.ino = st.st_ino;
    }
    bool replaced = false;
    for (FEA& f : sc.eas) {
      if (f.szName == fea.szName) {
        f = fea;
        replaced = true;
      }
    }
    if (!replaced) sc.eas.push_back(fea);
    err = WriteSidecar(own, sc, writeThrough);
    if (err) return PlatMapErrno(err);
  }
  // An older, smaller value of the same EA in the host attributes goes.
  std::string xname = ns + fea.szName;
  ::removexattr(host.c_str(), xname.c_str());
  StoreFlag(host, fea.szName, 0);
  if (writeThrough) {
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
  }
  return NO_ERROR;
}

APIRET SetHost(const std::string& host, const FEA& fea, bool writeThrough) {
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) return PlatMapErrno(errno);
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return ERROR_EAS_NOT_SUPPORTED;
  EaFileLock lock(st);
  std::string ns = Namespace(host);
  std::string xname = ns + fea.szName;
  std::string id = SidecarId(host);
  bool inSidecar = false;
  if (!id.empty()) {
    Sidecar sc;
    if (ReadSidecar(id, sc))
      for (const FEA& f : sc.eas)
        if (f.szName == fea.szName) inSidecar = true;
  }
  // Drops the sidecar copy of this EA (after the new value is in place).
  auto dropFromSidecar = [&]() -> int {
    if (!inSidecar) return 0;
    std::string own;
    int err = EnsureSidecar(host, ns, own);
    if (err) return err;
    SidecarLock lock(own);
    Sidecar sc;
    if (!ReadSidecar(own, sc)) return 0;
    std::erase_if(sc.eas, [&](const FEA& f) { return f.szName == fea.szName; });
    return WriteSidecar(own, sc, writeThrough);
  };

  if (fea.value.empty()) {
    if (::removexattr(host.c_str(), xname.c_str()) != 0 && errno != ENODATA && errno != ENOTSUP)
      return PlatMapErrno(errno);
    int err = StoreFlag(host, fea.szName, 0);
    if (err && err != ENOTSUP) return PlatMapErrno(err);
    err = dropFromSidecar();
    if (err) return PlatMapErrno(err);
  } else if (::setxattr(host.c_str(), xname.c_str(), fea.value.data(), fea.value.size(), 0) == 0) {
    int err = StoreFlag(host, fea.szName, fea.fEA);
    if (IsRefusedForSize(err)) {
      // No room for the flag: the EA moves to the store with its flag.
      ::removexattr(host.c_str(), xname.c_str());
      return PutInSidecar(host, ns, st, fea, writeThrough);
    }
    if (err) return PlatMapErrno(err);
    err = dropFromSidecar();
    if (err) return PlatMapErrno(err);
  } else if (errno == ENOTSUP) {
    return ERROR_EAS_NOT_SUPPORTED;
  } else if (IsRefusedForSize(errno)) {
    return PutInSidecar(host, ns, st, fea, writeThrough);
  } else {
    return PlatMapErrno(errno);
  }
  if (writeThrough) {
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
  }
  return NO_ERROR;
}

APIRET CheckName(const std::string& name) {
  if (name.empty() || name.size() > CCHMAXEANAME) return ERROR_INVALID_EA_NAME;
  if (name.find('\0') != std::string::npos) return ERROR_INVALID_EA_NAME;
  // The layer's own attributes are not reachable as EAs.
  if (name.compare(0, 9, "veltrane.") == 0) return ERROR_INVALID_EA_NAME;
  return NO_ERROR;
}

// Resolves a path for an EA call. A name with a trailing separator (a
// directory as the walker hands it out) is accepted.
APIRET ResolveForEa(PCSZ pszPath, std::string& host, bool fWrite) {
  PlatResolved r;
  APIRET rc = PlatResolve(pszPath, r);
  if (rc != NO_ERROR) return rc;
  if (!r.exists) return ERROR_FILE_NOT_FOUND;
  rc = PlatFaultCheck(r.host, fWrite ? PlatFaultOp::EaWrite : PlatFaultOp::EaRead);
  if (rc != NO_ERROR) return rc;
  rc = PlatShareCheckEa(r.host, fWrite);
  if (rc != NO_ERROR) return rc;
  host = r.host;
  return NO_ERROR;
}

}  // namespace

APIRET DosEnumAttribute(PCSZ pszPath, ULONG ulEntry, ULONG* pcEntries, std::vector<DENA>& entries) {
  if (pcEntries == nullptr || ulEntry == 0) return ERROR_INVALID_PARAMETER;
  ULONG wanted = *pcEntries;
  *pcEntries = 0;
  entries.clear();
  std::string host;
  APIRET rc = ResolveForEa(pszPath, host, false);
  if (rc != NO_ERROR) return rc;
  FEALIST all;
  rc = ListHost(host, all, false);
  if (rc != NO_ERROR) return rc;
  for (size_t i = ulEntry - 1; i < all.size() && entries.size() < wanted; ++i) {
    DENA d;
    d.fEA = all[i].fEA;
    d.szName = all[i].szName;
    d.cbName = static_cast<ULONG>(d.szName.size());
    d.cbValue = static_cast<ULONG>(all[i].value.size());
    entries.push_back(std::move(d));
  }
  *pcEntries = static_cast<ULONG>(entries.size());
  return NO_ERROR;
}

APIRET DosQueryPathEAs(PCSZ pszPath, const std::vector<std::string>& names, FEALIST& out) {
  out.clear();
  for (const std::string& n : names) {
    APIRET rc = CheckName(n);
    if (rc != NO_ERROR) return rc;
  }
  std::string host;
  APIRET rc = ResolveForEa(pszPath, host, false);
  if (rc != NO_ERROR) return rc;
  FEALIST all;
  rc = ListHost(host, all, true);
  if (rc != NO_ERROR) return rc;
  for (const std::string& n : names) {
    FEA fea;
    fea.szName = n;
    for (const FEA& have : all)
      if (have.szName == n) fea = have;
    out.push_back(std::move(fea));
  }
  return NO_ERROR;
}

APIRET DosQueryAllEAs(PCSZ pszPath, FEALIST& out) {
  out.clear();
  std::string host;
  APIRET rc = ResolveForEa(pszPath, host, false);
  if (rc != NO_ERROR) return rc;
  return ListHost(host, out, true);
}

APIRET DosSetPathEA(PCSZ pszPath, const FEA& fea, BOOL fWriteThrough) {
  APIRET rc = CheckName(fea.szName);
  if (rc != NO_ERROR) return rc;
  if (fea.value.size() > CBMAXEAVALUE) return ERROR_INVALID_PARAMETER;
  std::string host;
  rc = ResolveForEa(pszPath, host, true);
  if (rc != NO_ERROR) return rc;
  return SetHost(host, fea, fWriteThrough != FALSE);
}

APIRET DosSetPathEAs(PCSZ pszPath, const FEALIST& feas, BOOL fWriteThrough) {
  for (const FEA& fea : feas) {
    APIRET rc = CheckName(fea.szName);
    if (rc != NO_ERROR) return rc;
    if (fea.value.size() > CBMAXEAVALUE) return ERROR_INVALID_PARAMETER;
  }
  std::string host;
  APIRET rc = ResolveForEa(pszPath, host, true);
  if (rc != NO_ERROR) return rc;
  for (const FEA& fea : feas) {
    rc = SetHost(host, fea, fWriteThrough != FALSE);
    if (rc != NO_ERROR) return rc;
  }
  return NO_ERROR;
}

void PlatEaForget(const std::string& host) {
  std::string id = SidecarId(host);
  if (id.empty()) return;
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) return;
  Sidecar sc;
  if (ReadSidecar(id, sc) && !OwnedBy(sc, st)) return;  // another file's store
  std::string root = SidecarRoot();
  ::unlink((root + "/" + id + ".ea").c_str());
  ::unlink((root + "/" + id + ".lock").c_str());
}

APIRET PlatEaCopy(const std::string& hostFrom, const std::string& hostTo) {
  FEALIST from, to;
  APIRET rc = ListHost(hostFrom, from, true);
  if (rc != NO_ERROR) return rc;
  rc = ListHost(hostTo, to, false);
  if (rc != NO_ERROR) return rc;
  // The target's attributes become exactly the source's.
  for (const FEA& t : to) {
    bool keep = false;
    for (const FEA& f : from)
      if (f.szName == t.szName) keep = true;
    if (!keep) {
      FEA del;
      del.szName = t.szName;
      rc = SetHost(hostTo, del, false);
      if (rc != NO_ERROR) return rc;
    }
  }
  for (const FEA& f : from) {
    rc = SetHost(hostTo, f, false);
    if (rc != NO_ERROR) return rc;
  }
  return NO_ERROR;
}
