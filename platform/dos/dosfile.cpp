// Files of the OS/2 personality: open with open flags and share modes,
// read, write, seek, attributes, copy, move, directories.
#include "platform/dos/dosfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dos/dosfault.h"
#include "platform/dos/dosint.h"
#include "platform/dos/dospath.h"
#include "platform/dos/dosshare.h"

namespace {

// What the layer knows of an open handle.
struct HandleInfo {
  // Later fault checks and attribute lookups use this path, because the descriptor alone cannot
  // give them a name.
  std::string host;
  // Stays 0 for an ordinary file, which is how PlatHandleDrive tells the two apart.
  char drive = 0;  // a drive opened for direct access
  // The low two bits of the open mode. OpenDrive leaves the default in place.
  ULONG access = OPEN_ACCESS_READWRITE;
};

// Guards g_handles. It is held just for the map access and released before any system call on the
// handle.
std::mutex g_handleLock;
// Keyed by the host descriptor, which is also the HFILE value given to callers. A descriptor
// missing from the map still works in the calls below; it merely skips the checks that need a
// HandleInfo.
std::map<int, HandleInfo> g_handles;

// Assignment replaces any entry left under the same number, since the host reuses descriptor
// numbers.
void RememberHandle(int fd, const HandleInfo& info) {
  std::lock_guard<std::mutex> lock(g_handleLock);
  g_handles[fd] = info;
}

// Copies the entry out under the lock, so the caller may go on using it while another thread
// closes the handle. On false, info is left untouched and keeps the defaults the caller gave it.
bool HandleOf(HFILE hf, HandleInfo& info) {
  std::lock_guard<std::mutex> lock(g_handleLock);
  auto it = g_handles.find(static_cast<int>(hf));
  if (it == g_handles.end()) return false;
  info = it->second;
  return true;
}

// Looks at the owner's write bit alone: 0464 counts as read-only although the group may write.
bool IsReadOnlyMode(mode_t mode) { return (mode & S_IWUSR) == 0; }

// Packs a host time as local time with two-second steps and years counted from 1980. For example 5
// March 2024 14:30:45 becomes year 44, month 3, day 5, hours 14, minutes 30, twosecs 22, so the
// odd second is lost.
void ToFDateTime(time_t t, FDATE& d, FTIME& tm) {
  struct tm lt {};
  // tm_year counts from 1900, so 80 is 1980. Earlier or unconvertible times become 1 January 1980,
  // midnight.
  if (::localtime_r(&t, &lt) == nullptr || lt.tm_year < 80) {
    d = FDATE{1, 1, 0};
    tm = FTIME{};
    return;
  }
  int year = lt.tm_year - 80;
  // The largest year kept is 127, which is 2107; the other fields stay as they are.
  if (year > 127) year = 127;
  d.day = static_cast<USHORT>(lt.tm_mday);
  d.month = static_cast<USHORT>(lt.tm_mon + 1);
  d.year = static_cast<USHORT>(year);
  tm.hours = static_cast<USHORT>(lt.tm_hour);
  tm.minutes = static_cast<USHORT>(lt.tm_min);
  tm.twosecs = static_cast<USHORT>(lt.tm_sec / 2);
}

// The inverse of ToFDateTime, again in local time: year 44 gives tm_year 124 and twosecs 22 gives
// 44 seconds.
time_t FromFDateTime(const FDATE& d, const FTIME& t) {
  struct tm lt {};
  lt.tm_year = d.year + 80;
  lt.tm_mon = d.month - 1;
  lt.tm_mday = d.day;
  lt.tm_hour = t.hours;
  lt.tm_min = t.minutes;
  lt.tm_sec = t.twosecs * 2;
  // A negative value lets mktime work out whether summer time applied on that date; 0 would shift
  // summer times by the daylight saving offset.
  lt.tm_isdst = -1;
  return ::mktime(&lt);
}

// True for a last component such as ".profile" in "/home/u/.profile". The directory entries "."
// and ".." are left out, as they are not hidden names.
bool DotName(const std::string& host) {
  size_t slash = host.find_last_of('/');
  std::string base = slash == std::string::npos ? host : host.substr(slash + 1);
  return base.size() > 0 && base[0] == '.' && base != "." && base != "..";
}

// The caller supplies attr, because path and handle queries obtain it in different ways.
void FillStatus(const std::string& host, const struct stat& st, ULONG attr, FILESTATUS3* pfs) {
  // struct stat has no creation time here, so the earlier of the change and write times stands in
  // for it. A file whose write time was set back therefore shows that older time as its creation
  // too.
  ToFDateTime(st.st_ctime < st.st_mtime ? st.st_ctime : st.st_mtime, pfs->fdateCreation, pfs->ftimeCreation);
  ToFDateTime(st.st_atime, pfs->fdateLastAccess, pfs->ftimeLastAccess);
  ToFDateTime(st.st_mtime, pfs->fdateLastWrite, pfs->ftimeLastWrite);
  bool dir = S_ISDIR(st.st_mode);
  // The size field has 32 bits. A 5 GB file reports 0xFFFFFFFF instead of wrapping round to a
  // small number, and a directory reports 0.
  pfs->cbFile = dir ? 0 : st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<ULONG>(st.st_size);
  // st_blocks counts units of 512 bytes whatever the block size of the file system, so a sparse
  // file can show less allocation than size.
  long long alloc = static_cast<long long>(st.st_blocks) * 512;
  pfs->cbFileAlloc = dir ? 0 : alloc > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<ULONG>(alloc);
  pfs->attrFile = attr;
  (void)host;
}

// A drive opened for direct access ("C:" with OPEN_FLAGS_DASD).
APIRET OpenDrive(PCSZ pszName, HFILE* phf) {
  std::string name(pszName);
  // Just a letter and a colon are accepted: "C:" passes, "C:\" does not.
  if (name.size() != 2 || name[1] != ':' || !std::isalpha(static_cast<unsigned char>(name[0])))
    return ERROR_INVALID_DRIVE;
  PlatDriveEntry d;
  if (!PlatFindDrive(name[0], d) || d.root.empty()) return ERROR_NOT_READY;
  // A redirected drive is not a disk that can be opened directly.
  if (d.kind == PlatDriveKind::LAN) return 50;  // ERROR_NOT_SUPPORTED
  // The handle is a descriptor of the drive's root directory. It identifies the drive for
  // PlatHandleDrive, and an ordinary read on it fails with EISDIR.
  int fd = ::open(d.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ERROR_NOT_READY;
  HandleInfo info;
  info.host = d.root;
  info.drive = d.letter;
  RememberHandle(fd, info);
  *phf = fd;
  return NO_ERROR;
}

// Copies from the current position of one descriptor to that of the other until end of file. After
// an error the target may hold part of the data, and DosCopy removes it if it made the file.
APIRET CopyBytes(int from, int to) {
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t n = ::read(from, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return PlatMapErrno(errno);
    }
    if (n == 0) return NO_ERROR;
    ssize_t off = 0;
    // A write may take less than it was offered. If 40000 of 65536 bytes go out, the next turn
    // offers the remaining 25536 from offset 40000.
    while (off < n) {
      ssize_t w = ::write(to, buf.data() + off, static_cast<size_t>(n - off));
      if (w < 0) {
        if (errno == EINTR) continue;
        return PlatMapErrno(errno);
      }
      off += w;
    }
  }
}

}  // namespace

// Gives 0 both for an ordinary file and for a handle that is not in the map.
char PlatHandleDrive(HFILE hf) {
  HandleInfo info;
  return HandleOf(hf, info) ? info.drive : 0;
}

// Several host errors share one OS/2 code, and unlisted ones become access denied. ENOENT gives
// file not found here even when a directory of the path is missing; PlatMapPathErrno makes that
// distinction.
APIRET PlatMapErrno(int err) {
  switch (err) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST: return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EXDEV: return 17;  // not the same device
    case ENODEV:
    case ENXIO: return ERROR_NOT_READY;
    default: return ERROR_ACCESS_DENIED;
  }
}

// The caller says through last whether the failing component was the final one: a missing file
// gives 2, a missing directory before it gives 3. Unlisted errors mean not ready here, unlike in
// PlatMapErrno.
APIRET PlatMapPathErrno(int err, bool last) {
  switch (err) {
    case ENOENT: return last ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR:
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    default: return ERROR_NOT_READY;
  }
}

// Combines three sources: the host mode, a one-byte extended attribute and the leading dot of the
// name. It returns 0 when the file cannot be examined, which looks the same as a normal file, so
// callers that care must test for existence themselves.
ULONG PlatReadAttributes(const std::string& host) {
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) return 0;
  ULONG attr = 0;
  if (IsReadOnlyMode(st.st_mode)) attr |= FILE_READONLY;
  if (S_ISDIR(st.st_mode)) attr |= FILE_DIRECTORY;
  // The result counts just when exactly one byte was read; a missing or longer value is ignored.
  // The mask keeps the stored byte from claiming read-only or directory, which come from the mode.
  unsigned char stored = 0;
  if (::getxattr(host.c_str(), PLAT_XATTR_ATTR, &stored, 1) == 1)
    attr |= stored & (FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED);
  // A dot name reads as hidden whatever is stored, so clearing FILE_HIDDEN on such a file does not
  // show in the next query.
  if (DotName(host)) attr |= FILE_HIDDEN;
  return attr;
}

// Replaces the whole attribute set: read-only goes into the mode bits, and hidden, system and
// archived go into the extended attribute. A bit absent from attr is cleared, so a caller changing
// one attribute must pass the others too.
APIRET PlatWriteAttributes(const std::string& host, ULONG attr, bool writeThrough) {
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) return PlatMapErrno(errno);
  mode_t mode = st.st_mode & 07777;
  // Setting read-only removes write permission for everyone, while clearing it gives it back to
  // the owner alone: 0664 becomes 0444 and then 0644.
  mode_t want = (attr & FILE_READONLY) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
  if (want != mode && ::chmod(host.c_str(), want) != 0) return PlatMapErrno(errno);
  unsigned char stored = static_cast<unsigned char>(attr & (FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED));
  // No bits set is expressed by having no attribute at all. That one was never there (ENODATA), or
  // that the file system has none (ENOTSUP), is then no error.
  if (stored != 0) {
    if (::setxattr(host.c_str(), PLAT_XATTR_ATTR, &stored, 1, 0) != 0) return PlatMapErrno(errno);
  } else if (::removexattr(host.c_str(), PLAT_XATTR_ATTR) != 0 && errno != ENODATA && errno != ENOTSUP) {
    return PlatMapErrno(errno);
  }
  if (writeThrough) {
    // fsync needs a descriptor, and a read-only one will do, so this also works on a file just
    // made read-only. O_NONBLOCK keeps a FIFO from waiting for its other end.
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
  }
  return NO_ERROR;
}

// The order matters: path and fault tests first, then the host open, the sharing test, the
// truncation, and last the entry in g_handles. An open that fails thus leaves no entry, and *phf
// is written on success only.
APIRET DosOpen(PCSZ pszFileName, HFILE* phf, ULONG* pulAction, ULONG cbFile, ULONG ulAttribute,
               ULONG fsOpenFlags, ULONG fsOpenMode, PVOID) {
  if (phf == nullptr || pszFileName == nullptr) return ERROR_INVALID_PARAMETER;
  // A drive name is not a file path, so it goes to OpenDrive before path resolution.
  if (fsOpenMode & OPEN_FLAGS_DASD) return OpenDrive(pszFileName, phf);
  PlatResolved r;
  APIRET rc = PlatResolve(pszFileName, r);
  if (rc != NO_ERROR) return rc;
  if (r.isRoot) return ERROR_ACCESS_DENIED;
  rc = PlatFaultCheck(r.host, PlatFaultOp::Open);
  if (rc != NO_ERROR) return rc;

  // The low four bits say what to do with an existing file, the next four with a missing one. 0x12
  // means replace if it exists, create if it does not.
  ULONG ifExists = fsOpenFlags & 0x0F;
  ULONG ifNew = fsOpenFlags & 0xF0;
  bool wantWrite = (fsOpenMode & 0x3) != OPEN_ACCESS_READONLY;
  struct stat st {};
  bool exists = ::stat(r.host.c_str(), &st) == 0;
  if (!exists && r.exists) return ERROR_PATH_NOT_FOUND;  // a dangling or looping link
  ULONG action = 0;
  int flags = O_CLOEXEC | O_NOCTTY;
  // Each write then returns only after its data has reached the device.
  if (fsOpenMode & OPEN_FLAGS_WRITE_THROUGH) flags |= O_DSYNC;
  if (exists) {
    if (S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
    // A pipe or device is opened without waiting for its other end: an
    // open never hangs, and reading it gives what is there.
    if (!S_ISREG(st.st_mode)) flags |= O_NONBLOCK;
    if (ifExists == OPEN_ACTION_FAIL_IF_EXISTS) return ERROR_OPEN_FAILED;
    // O_TRUNC is deliberately not added to the flags; the cut is made further down by ftruncate.
    if (ifExists == OPEN_ACTION_REPLACE_IF_EXISTS) {
      if (!wantWrite) return ERROR_ACCESS_DENIED;
      action = FILE_TRUNCATED;
    } else {
      action = FILE_EXISTED;
    }
    // Read-only is the absence of write permission, also for a user the
    // host would let write anyway.
    if (wantWrite && IsReadOnlyMode(st.st_mode) && S_ISREG(st.st_mode)) return ERROR_ACCESS_DENIED;
  } else {
    if (ifNew != OPEN_ACTION_CREATE_IF_NEW) return ERROR_OPEN_FAILED;
    if (!wantWrite) {
      // Creating a file needs write access; OS/2 answers the same.
      return ERROR_ACCESS_DENIED;
    }
    // The stat above and the open below are separate steps. O_EXCL makes the open fail if another
    // process creates the file in between, so action can be trusted to say who made it.
    flags |= O_CREAT | O_EXCL;
    action = FILE_CREATED;
  }
  // Write-only opens are made read-write where possible so that the
  // descriptor can hold its sharing locks.
  int fd = -1;
  switch (fsOpenMode & 0x3) {
    case OPEN_ACCESS_READONLY: fd = ::open(r.host.c_str(), flags | O_RDONLY, 0666); break;
    case OPEN_ACCESS_WRITEONLY:
      fd = ::open(r.host.c_str(), flags | O_RDWR, 0666);
      // A file that may be written but not read, such as mode 0200, refuses the read-write open
      // and gets a second try.
      if (fd < 0 && errno == EACCES) fd = ::open(r.host.c_str(), flags | O_WRONLY, 0666);
      break;
    default: fd = ::open(r.host.c_str(), flags | O_RDWR, 0666); break;
  }
  if (fd < 0) {
    if (errno == EEXIST) return ERROR_OPEN_FAILED;  // made by someone else meanwhile
    return PlatMapErrno(errno);
  }
  rc = PlatShareAcquire(fd, fsOpenMode);
  if (rc != NO_ERROR) {
    ::close(fd);
    // Only a file made by this call is removed again; an existing one is left as it was.
    if (action == FILE_CREATED) ::unlink(r.host.c_str());
    return rc;
  }
  // New and replaced files both get the size cbFile, and any added length reads as zeros.
  if (action != FILE_EXISTED) {
    // Truncation comes only after the sharing test, so a file held by
    // another opener is never cut.
    if (::ftruncate(fd, static_cast<off_t>(action == FILE_CREATED || action == FILE_TRUNCATED ? cbFile : 0)) != 0) {
      // Saved first, because close and unlink may change errno.
      int err = errno;
      ::close(fd);
      if (action == FILE_CREATED) ::unlink(r.host.c_str());
      return PlatMapErrno(err);
    }
    // The attributes of a new or replaced file are the caller's; its EAs
    // stay (a replace rewrites the data only).
    ULONG attr = ulAttribute & (FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED);
    // Making the file read-only at this point does not hinder the caller, as the host checks
    // permission at open time and the descriptor is already open.
    if (attr != 0) PlatWriteAttributes(r.host, attr, false);
  }
  HandleInfo info;
  info.host = r.host;
  info.access = fsOpenMode & 0x3;
  RememberHandle(fd, info);
  *phf = fd;
  if (pulAction != nullptr) *pulAction = action;
  return NO_ERROR;
}

APIRET DosClose(HFILE hf) {
  {
    // The entry goes before the descriptor is closed. The other way round, another thread could
    // open a file, receive the same number and have its fresh entry erased here.
    std::lock_guard<std::mutex> lock(g_handleLock);
    g_handles.erase(static_cast<int>(hf));
  }
  if (hf < 0 || ::close(static_cast<int>(hf)) != 0) return ERROR_INVALID_HANDLE;
  return NO_ERROR;
}

APIRET DosRead(HFILE hf, PVOID pBuffer, ULONG cbRead, ULONG* pcbActual) {
  // A write-only open may sit on a read-write descriptor (for its sharing
  // locks); reading through it is still refused.
  HandleInfo info;
  if (HandleOf(hf, info) && info.access == OPEN_ACCESS_WRITEONLY) {
    if (pcbActual) *pcbActual = 0;
    return ERROR_ACCESS_DENIED;
  }
  ULONG done = 0;
  // Reads on until the request is filled or the file ends. Asking for 512 bytes with 100 left
  // gives NO_ERROR and a count of 100, so a short count without an error means end of file.
  while (done < cbRead) {
    ssize_t n = ::read(static_cast<int>(hf), static_cast<char*>(pBuffer) + done, cbRead - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes read before the failure are in the buffer already, so they are reported along with
      // the error.
      if (pcbActual) *pcbActual = done;
      return PlatMapErrno(errno);
    }
    if (n == 0) break;
    done += static_cast<ULONG>(n);
  }
  if (pcbActual) *pcbActual = done;
  return NO_ERROR;
}

APIRET DosWrite(HFILE hf, const void* pBuffer, ULONG cbWrite, ULONG* pcbActual) {
  HandleInfo info;
  if (HandleOf(hf, info)) {
    // The access test is needed here because the stored mode decides, and a read-only handle is
    // refused before any fault is looked up.
    APIRET rc = info.access == OPEN_ACCESS_READONLY ? ERROR_ACCESS_DENIED : PlatFaultCheck(info.host, PlatFaultOp::Write);
    if (rc != NO_ERROR) {
      if (pcbActual) *pcbActual = 0;
      return rc;
    }
  }
  ULONG done = 0;
  while (done < cbWrite) {
    ssize_t n = ::write(static_cast<int>(hf), static_cast<const char*>(pBuffer) + done, cbWrite - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // When the disk fills half-way, the caller learns how much was written before the error.
      if (pcbActual) *pcbActual = done;
      return PlatMapErrno(errno);
    }
    done += static_cast<ULONG>(n);
  }
  if (pcbActual) *pcbActual = done;
  return NO_ERROR;
}

APIRET DosSetFilePtr(HFILE hf, LONG ib, ULONG method, ULONG* pibActual) {
  // The choice below treats anything other than the first two origins as the end of the file, so
  // unknown values must stop here.
  if (method > FILE_END) return ERROR_INVALID_FUNCTION;
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
  if (method == FILE_BEGIN && ib < 0) return ERROR_NEGATIVE_SEEK;
  // Moving past the end is allowed; moving before the start is not. In a 100-byte file, -10 from
  // the end gives 90, while -200 makes lseek fail with EINVAL, reported as a negative seek.
  off_t pos = ::lseek(static_cast<int>(hf), ib, whence);
  if (pos < 0) {
    if (errno == EINVAL) return ERROR_NEGATIVE_SEEK;
    if (errno == ESPIPE) return ERROR_SEEK_ON_DEVICE;
    return ERROR_INVALID_HANDLE;
  }
  if (pibActual) *pibActual = static_cast<ULONG>(pos);
  return NO_ERROR;
}

APIRET DosSetFileSize(HFILE hf, ULONG cbSize) {
  HandleInfo info;
  if (HandleOf(hf, info)) {
    // Counted as a write, since growing a file may meet a full disk. The file pointer does not
    // move, and added bytes read as zeros.
    APIRET rc = PlatFaultCheck(info.host, PlatFaultOp::Write);
    if (rc != NO_ERROR) return rc;
  }
  if (::ftruncate(static_cast<int>(hf), cbSize) != 0) return PlatMapErrno(errno);
  return NO_ERROR;
}

APIRET DosResetBuffer(HFILE hf) {
  if (::fsync(static_cast<int>(hf)) != 0) return PlatMapErrno(errno);
  return NO_ERROR;
}

APIRET DosDelete(PCSZ pszFile) {
  PlatResolved r;
  APIRET rc = PlatResolve(pszFile, r);
  if (rc != NO_ERROR) return rc;
  if (r.isRoot) return ERROR_ACCESS_DENIED;
  rc = PlatFaultCheck(r.host, PlatFaultOp::Delete);
  if (rc != NO_ERROR) return rc;
  struct stat st {};
  // lstat judges the name itself. If it is a symbolic link, the read-only and sharing tests are
  // skipped and only the link is removed, not what it points to.
  if (::lstat(r.host.c_str(), &st) != 0) return ERROR_FILE_NOT_FOUND;
  if (S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
  if (S_ISREG(st.st_mode)) {
    // The host would allow the removal, because unlink asks for write permission on the directory
    // and not on the file.
    if (IsReadOnlyMode(st.st_mode)) return ERROR_ACCESS_DENIED;
    // A file that any process holds open cannot go, as on OS/2.
    if (PlatShareIsHeld(r.host)) return ERROR_SHARING_VIOLATION;
  }
  // With more than one hard link the file lives on under another name, so its EAs are kept; they
  // are dropped together with the last name.
  std::string host = r.host;
  // The sidecar store is found through the file's own attributes, so it is
  // dropped before the name goes.
  if (S_ISREG(st.st_mode) && st.st_nlink <= 1) PlatEaForget(host);
  if (::unlink(host.c_str()) != 0) return PlatMapErrno(errno);
  return NO_ERROR;
}

APIRET DosQueryPathInfo(PCSZ pszPath, FILESTATUS3* pfs) {
  if (pfs == nullptr) return ERROR_INVALID_PARAMETER;
  PlatResolved r;
  APIRET rc = PlatResolve(pszPath, r);
  if (rc != NO_ERROR) return rc;
  rc = PlatFaultCheck(r.host, PlatFaultOp::Info);
  if (rc != NO_ERROR) return rc;
  struct stat st {};
  if (::stat(r.host.c_str(), &st) != 0) {
    // The resolver saw the name but stat cannot reach a file behind it, as with a dangling link.
    // That is answered with path not found, a plainly missing name with file not found.
    if (errno == ENOENT) return r.exists ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    return PlatMapPathErrno(errno, true);
  }
  *pfs = FILESTATUS3();
  FillStatus(r.host, st, PlatReadAttributes(r.host), pfs);
  return NO_ERROR;
}

APIRET DosSetPathInfo(PCSZ pszPath, const FILESTATUS3* pfs, ULONG flOptions) {
  if (pfs == nullptr) return ERROR_INVALID_PARAMETER;
  PlatResolved r;
  APIRET rc = PlatResolve(pszPath, r);
  if (rc != NO_ERROR) return rc;
  rc = PlatFaultCheck(r.host, PlatFaultOp::Info);
  if (rc != NO_ERROR) return rc;
  if (!r.exists) return ERROR_FILE_NOT_FOUND;
  const FDATE zeroDate{};
  // An all-zero date means that the write time is to stay. A time of day without a date is
  // ignored.
  bool setTime = pfs->fdateLastWrite.day != zeroDate.day || pfs->fdateLastWrite.month != 0 ||
                 pfs->fdateLastWrite.year != 0;
  if (setTime) {
    struct timespec ts[2];
    ts[0].tv_sec = 0;
    // Leaves the access time alone, so the tv_sec beside it has no meaning.
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1].tv_sec = FromFDateTime(pfs->fdateLastWrite, pfs->ftimeLastWrite);
    ts[1].tv_nsec = 0;
    if (::utimensat(AT_FDCWD, r.host.c_str(), ts, 0) != 0) return PlatMapErrno(errno);
  }
  // Attributes are written even if just the date was meant to change. A caller should start from
  // the result of DosQueryPathInfo, as an attrFile of 0 also clears read-only and hidden.
  return PlatWriteAttributes(r.host, pfs->attrFile, (flOptions & DSPI_WRTTHRU) != 0);
}

APIRET DosQueryFileInfo(HFILE hf, FILESTATUS3* pfs) {
  if (pfs == nullptr) return ERROR_INVALID_PARAMETER;
  struct stat st {};
  if (::fstat(static_cast<int>(hf), &st) != 0) return ERROR_INVALID_HANDLE;
  HandleInfo info;
  // For a handle outside the map there is no path to look up, so read-only is all that can be
  // told. Known handles take their attributes from the path remembered at open, while size and
  // times come from the descriptor.
  ULONG attr = IsReadOnlyMode(st.st_mode) ? FILE_READONLY : 0;
  if (HandleOf(hf, info)) attr = PlatReadAttributes(info.host);
  *pfs = FILESTATUS3();
  FillStatus(info.host, st, attr, pfs);
  return NO_ERROR;
}

APIRET DosQueryHType(HFILE hFile, ULONG* pType, ULONG* pAttr) {
  if (pType == nullptr || pAttr == nullptr) return ERROR_INVALID_PARAMETER;
  struct stat st {};
  // What is neither a regular file, a FIFO nor a socket is reported as a device, and that includes
  // the directory behind a drive handle.
  if (::fstat(static_cast<int>(hFile), &st) != 0) return ERROR_INVALID_HANDLE;
  *pAttr = 0;
  *pType = S_ISREG(st.st_mode) ? HANDTYPE_FILE : S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ? HANDTYPE_PIPE
                                                                                               : HANDTYPE_DEVICE;
  return NO_ERROR;
}

APIRET DosQueryPathFullName(PCSZ pszPath, std::string& fullName) {
  std::string full;
  APIRET rc = PlatFullName(pszPath, full);
  // fullName keeps its old value when the call fails.
  if (rc != NO_ERROR) return rc;
  fullName = full;
  return NO_ERROR;
}

// Data is copied first under sharing locks, then EAs, times, attributes and execute bits are
// carried over by path after both handles are closed.
APIRET DosCopy(PCSZ pszSource, PCSZ pszTarget, ULONG ulOptions) {
  PlatResolved src, dst;
  APIRET rc = PlatResolve(pszSource, src);
  if (rc != NO_ERROR) return rc;
  if (!src.exists) return ERROR_FILE_NOT_FOUND;
  rc = PlatResolve(pszTarget, dst);
  if (rc != NO_ERROR) return rc;
  struct stat sst {};
  if (::stat(src.host.c_str(), &sst) != 0) return PlatMapErrno(errno);
  if (!S_ISREG(sst.st_mode)) return ERROR_ACCESS_DENIED;
  std::string target = dst.host;
  struct stat dstSt {};
  if (dst.exists && ::stat(target.c_str(), &dstSt) == 0 && S_ISDIR(dstSt.st_mode)) {
    // A directory target receives the file under its own name.
    target += "/" + src.host.substr(src.host.find_last_of('/') + 1);
  }
  // Looked up again, since the target may now be a file inside the directory that was named.
  if (::stat(target.c_str(), &dstSt) == 0) {
    // Refused even with DCPY_EXISTING: opening the target for replacement would empty the source
    // before it is read. Device and inode also catch hard links and other spellings of the name.
    if (dstSt.st_dev == sst.st_dev && dstSt.st_ino == sst.st_ino) return ERROR_ACCESS_DENIED;
    if (!(ulOptions & (DCPY_EXISTING | DCPY_APPEND))) return ERROR_ACCESS_DENIED;
  }
  HFILE in = -1, out = -1;
  ULONG action = 0;
  // Denying writers keeps the source from changing during the copy.
  rc = DosOpen(src.host.c_str(), &in, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
               OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE, nullptr);
  if (rc != NO_ERROR) return rc;
  bool append = (ulOptions & DCPY_APPEND) != 0;
  rc = DosOpen(target.c_str(), &out, &action, 0, 0,
               (append ? OPEN_ACTION_OPEN_IF_EXISTS : OPEN_ACTION_REPLACE_IF_EXISTS) | OPEN_ACTION_CREATE_IF_NEW,
               OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYREADWRITE, nullptr);
  if (rc != NO_ERROR) {
    DosClose(in);
    return rc;
  }
  // Decides the cleanup at the end: a target that existed before is not deleted on failure, though
  // its data may already be replaced.
  bool created = action == FILE_CREATED;
  // The open leaves the position at 0, so without this the existing data would be overwritten.
  if (append) ::lseek(static_cast<int>(out), 0, SEEK_END);
  // CopyBytes writes straight to the descriptor and bypasses the fault test in DosWrite, so it is
  // made here.
  rc = PlatFaultCheck(target, PlatFaultOp::Write);
  if (rc == NO_ERROR) rc = CopyBytes(static_cast<int>(in), static_cast<int>(out));
  // Errors of delayed writes can surface as late as this, and they must be known before DosMove
  // deletes a source on the strength of this result.
  if (rc == NO_ERROR && ::fsync(static_cast<int>(out)) != 0) rc = PlatMapErrno(errno);
  DosClose(in);
  DosClose(out);
  // An appended file keeps its own EAs and attributes.
  if (rc == NO_ERROR && !append) {
    rc = PlatEaCopy(src.host, target);
    if (rc == NO_ERROR) {
      // The times can be set before the attributes, because changing mode or extended attributes
      // does not touch the write time.
      struct timespec ts[2] = {sst.st_atim, sst.st_mtim};
      ::utimensat(AT_FDCWD, target.c_str(), ts, 0);
      rc = PlatWriteAttributes(target, PlatReadAttributes(src.host) & ~FILE_DIRECTORY, true);
    }
    // A program stays a program: the host's execute bits travel too.
    struct stat now {};
    // The mode is read afresh since PlatWriteAttributes may have changed it. A read-only program
    // of mode 0555 whose copy stands at 0444 ends at 0555 again.
    if (rc == NO_ERROR && (sst.st_mode & 0111) && ::stat(target.c_str(), &now) == 0 &&
        ::chmod(target.c_str(), (now.st_mode & 07777) | (sst.st_mode & 0111)) != 0)
      rc = PlatMapErrno(errno);
  }
  if (rc != NO_ERROR && created) {
    PlatEaForget(target);
    ::unlink(target.c_str());
  }
  return rc;
}

// Tries a host rename first, which keeps the inode and what is attached to it, and falls back on
// DosCopy and DosDelete across devices.
APIRET DosMove(PCSZ pszOld, PCSZ pszNew) {
  PlatResolved from, to;
  APIRET rc = PlatResolve(pszOld, from);
  if (rc != NO_ERROR) return rc;
  if (!from.exists) return ERROR_FILE_NOT_FOUND;
  if (from.isRoot) return ERROR_ACCESS_DENIED;
  rc = PlatResolve(pszNew, to);
  if (rc != NO_ERROR) return rc;
  rc = PlatFaultCheck(from.host, PlatFaultOp::Delete);
  if (rc != NO_ERROR) return rc;
  std::string target = to.host;
  struct stat fst {}, tst {};
  if (::lstat(from.host.c_str(), &fst) != 0) return PlatMapErrno(errno);
  if (to.exists && ::lstat(target.c_str(), &tst) == 0) {
    // The new name led to the very file being moved, so this is no clash with another file.
    bool same = tst.st_dev == fst.st_dev && tst.st_ino == fst.st_ino;
    if (!same) return ERROR_ACCESS_DENIED;
    // A change of case only: the new spelling comes from the caller.
    std::string full;
    // For "readme.txt" to "README.TXT" the resolved target still ends in the old spelling, so its
    // last component is exchanged for the caller's. Full names are in drive form, hence the
    // backslash. Should this fail, the file is renamed to itself, which changes nothing.
    if (PlatFullName(pszNew, full) == NO_ERROR) {
      size_t cut = full.find_last_of('\\');
      target = target.substr(0, target.find_last_of('/') + 1) + full.substr(cut + 1);
    }
  }
  // The host would rename an open file without complaint, so the OS/2 rule has to be enforced
  // here.
  if (S_ISREG(fst.st_mode) && PlatShareIsHeld(from.host)) return ERROR_SHARING_VIOLATION;
  if (::rename(from.host.c_str(), target.c_str()) == 0) return NO_ERROR;
  if (errno != EXDEV) return PlatMapErrno(errno);
  if (!S_ISREG(fst.st_mode)) return 17;  // ERROR_NOT_SAME_DEVICE
  // Without DCPY_EXISTING, a target that has appeared meanwhile is not overwritten.
  rc = DosCopy(from.host.c_str(), target.c_str(), 0);
  if (rc != NO_ERROR) return rc;
  // Reached only after a complete copy. If the delete fails, both files exist and the caller gets
  // its error.
  return DosDelete(from.host.c_str());
}

APIRET PlatSetExecutable(PCSZ pszPath) {
  PlatResolved r;
  APIRET rc = PlatResolve(pszPath, r);
  if (rc != NO_ERROR) return rc;
  if (!r.exists) return ERROR_FILE_NOT_FOUND;
  struct stat st {};
  if (::stat(r.host.c_str(), &st) != 0) return PlatMapErrno(errno);
  if (!S_ISREG(st.st_mode)) return ERROR_ACCESS_DENIED;
  mode_t mode = st.st_mode & 07777;
  // Shifting the read bits by two turns them into the matching execute bits: 0644 gives 0755, and
  // 0640 gives 0750.
  mode_t want = mode | ((mode & 0444) >> 2);
  if (want != mode && ::chmod(r.host.c_str(), want) != 0) return PlatMapErrno(errno);
  return NO_ERROR;
}

APIRET DosCreateDir(PCSZ pszDir, PVOID) {
  PlatResolved r;
  APIRET rc = PlatResolve(pszDir, r);
  if (rc != NO_ERROR) return rc;
  if (r.exists || r.isRoot) return ERROR_ACCESS_DENIED;
  rc = PlatFaultCheck(r.host, PlatFaultOp::Open);
  if (rc != NO_ERROR) return rc;
  // The permissions asked for are narrowed by the process's umask.
  if (::mkdir(r.host.c_str(), 0777) != 0) return PlatMapErrno(errno);
  return NO_ERROR;
}

APIRET DosDeleteDir(PCSZ pszDir) {
  PlatResolved r;
  APIRET rc = PlatResolve(pszDir, r);
  if (rc != NO_ERROR) return rc;
  if (!r.exists) return ERROR_PATH_NOT_FOUND;
  if (r.isRoot) return ERROR_ACCESS_DENIED;
  rc = PlatFaultCheck(r.host, PlatFaultOp::Delete);
  if (rc != NO_ERROR) return rc;
  struct stat st {};
  // lstat makes a symbolic link to a directory fail this test, so it is refused here.
  if (::lstat(r.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
  std::vector<char> cwd(4096);
  // The host can remove a directory that is in use as the current one, so the test is made by
  // device and inode, which do not depend on how the path is spelled.
  if (::getcwd(cwd.data(), cwd.size()) != nullptr) {
    struct stat cst {};
    if (::stat(cwd.data(), &cst) == 0 && cst.st_dev == st.st_dev && cst.st_ino == st.st_ino)
      return ERROR_CURRENT_DIRECTORY;
  }
  if (::rmdir(r.host.c_str()) != 0) {
    // POSIX allows either code for a directory with contents; PlatMapErrno would turn EEXIST into
    // access denied.
    if (errno == ENOTEMPTY || errno == EEXIST) return ERROR_DIR_NOT_EMPTY;
    return PlatMapErrno(errno);
  }
  return NO_ERROR;
}

namespace {

// Goes from OS/2 codes back to errno for the C-style calls. Sharing violations and read-only
// refusals both end in the default, EACCES.
int ErrnoOf(APIRET rc) {
  switch (rc) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY: return ENOENT;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_DISK_FULL: return ENOSPC;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER: return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    default: return EACCES;
  }
}

}  // namespace

// Opens the stream through fopen and not DosOpen, so it has no entry in g_handles.
std::FILE* PlatFopen(PCSZ pszPath, const char* mode) {
  if (pszPath == nullptr || mode == nullptr || *mode == '\0') {
    errno = EINVAL;
    return nullptr;
  }
  PlatResolved r;
  APIRET rc = PlatResolve(pszPath, r);
  if (rc != NO_ERROR) {
    errno = ErrnoOf(rc);
    return nullptr;
  }
  bool plus = std::strchr(mode, '+') != nullptr;
  // "r+" and "w+" both read and write, plain "a" only writes, so the sharing test sees the access
  // the stream will really have.
  bool writes = mode[0] == 'w' || mode[0] == 'a' || plus;
  bool reads = mode[0] == 'r' || plus;
  PlatFaultOp op = PlatFaultOp::Open;
  rc = PlatFaultCheck(r.host, op);
  if (rc != NO_ERROR) {
    errno = ErrnoOf(rc);
    return nullptr;
  }
  struct stat st {};
  // Tested here because a privileged user could open the file for writing regardless. A missing
  // file passes and is left to fopen.
  if (writes && ::stat(r.host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && IsReadOnlyMode(st.st_mode)) {
    errno = EACCES;
    return nullptr;
  }
  ULONG share = OPEN_SHARE_DENYNONE | (reads && writes ? OPEN_ACCESS_READWRITE
                                       : writes       ? OPEN_ACCESS_WRITEONLY
                                                      : OPEN_ACCESS_READONLY);
  // The sharing test comes before "w" cuts the file.
  if (PlatShareProbe(r.host, share) != NO_ERROR) {
    errno = EACCES;
    return nullptr;
  }
  // On failure errno is already set by fopen.
  std::FILE* f = std::fopen(r.host.c_str(), mode);
  if (f == nullptr) return nullptr;
  // The probe above holds nothing, so another opener may have come in between; this call settles
  // it on the open descriptor.
  if (PlatShareAcquire(::fileno(f), share) != NO_ERROR) {
    std::fclose(f);
    // Set after fclose, which may itself change errno.
    errno = EACCES;
    return nullptr;
  }
  return f;
}

// All the rules of DosDelete apply, so a read-only or held file gives -1 with EACCES.
int PlatRemove(PCSZ pszPath) {
  APIRET rc = DosDelete(pszPath);
  if (rc == NO_ERROR) return 0;
  errno = ErrnoOf(rc);
  return -1;
}
