// The sharing table: OS/2 access and share modes held across processes.
//
// Every open that takes part holds open-file-description read locks on
// four bytes far beyond any real file's end: one for each access it has
// (read, write) and one for each access it denies. An open conflicts
// when another description holds the byte that denies what it wants, or
// holds an access that it wants to deny. The locks are taken before the
// test, so two racing opens can both fail but never both pass; the
// kernel drops them when the last descriptor of the open goes away, also
// when a process dies.
#include "platform/dos/dosshare.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/dos/dosfile.h"
#include "platform/dos/dosint.h"

namespace {

constexpr off_t kShareBase = 0x7FFFFFFF00000000LL;
constexpr off_t kHasRead = 0;
constexpr off_t kHasWrite = 1;
constexpr off_t kDenyRead = 2;
constexpr off_t kDenyWrite = 3;

struct ShareBits {
  bool read = false, write = false, denyRead = false, denyWrite = false;
};

ShareBits BitsOf(ULONG fsOpenMode) {
  ShareBits b;
  switch (fsOpenMode & 0x3) {
    case OPEN_ACCESS_READONLY: b.read = true; break;
    case OPEN_ACCESS_WRITEONLY: b.write = true; break;
    default: b.read = b.write = true; break;
  }
  switch (fsOpenMode & 0x70) {
    case OPEN_SHARE_DENYREADWRITE: b.denyRead = b.denyWrite = true; break;
    case OPEN_SHARE_DENYWRITE: b.denyWrite = true; break;
    case OPEN_SHARE_DENYREAD: b.denyRead = true; break;
    default: break;
  }
  return b;
}

bool SetByte(int fd, off_t which, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kShareBase + which;
  fl.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Whether another open file description holds byte which (len bytes).
bool HeldByOther(int fd, off_t which, off_t len = 1) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kShareBase + which;
  fl.l_len = len;
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// Neighbouring bytes are asked about in one query: another description
// holds one of them exactly when it holds a lock within their range.
bool Conflicts(int fd, const ShareBits& b) {
  bool ask[4] = {};
  ask[kHasRead] = b.denyRead;
  ask[kHasWrite] = b.denyWrite;
  ask[kDenyRead] = b.read;
  ask[kDenyWrite] = b.write;
  for (off_t i = 0; i < 4;) {
    if (!ask[i]) {
      ++i;
      continue;
    }
    off_t end = i;
    while (end < 4 && ask[end]) ++end;
    if (HeldByOther(fd, i, end - i)) return true;
    i = end;
  }
  return false;
}

int ProbeFd(const std::string& hostPath) {
  return ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

}  // namespace

APIRET PlatShareAcquire(int fd, ULONG fsOpenMode) {
  ShareBits b = BitsOf(fsOpenMode);
  bool ok = true;
  if (b.read) ok = ok && SetByte(fd, kHasRead, F_RDLCK);
  if (b.write) ok = ok && SetByte(fd, kHasWrite, F_RDLCK);
  if (b.denyRead) ok = ok && SetByte(fd, kDenyRead, F_RDLCK);
  if (b.denyWrite) ok = ok && SetByte(fd, kDenyWrite, F_RDLCK);
  // A descriptor we cannot lock (not readable, or a file system without
  // locks) takes no part in sharing rather than failing every open.
  if (!ok) {
    PlatShareRelease(fd);
    return NO_ERROR;
  }
  if (Conflicts(fd, b)) {
    PlatShareRelease(fd);
    return ERROR_SHARING_VIOLATION;
  }
  return NO_ERROR;
}

void PlatShareRelease(int fd) {
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kShareBase;
  fl.l_len = 4;
  ::fcntl(fd, F_OFD_SETLK, &fl);
}

APIRET PlatShareProbe(const std::string& hostPath, ULONG fsOpenMode) {
  int fd = ProbeFd(hostPath);
  if (fd < 0) return NO_ERROR;
  bool conflict = Conflicts(fd, BitsOf(fsOpenMode));
  ::close(fd);
  return conflict ? ERROR_SHARING_VIOLATION : NO_ERROR;
}

bool PlatShareIsHeld(const std::string& hostPath) {
  int fd = ProbeFd(hostPath);
  if (fd < 0) return false;
  bool held = HeldByOther(fd, 0, 4);
  ::close(fd);
  return held;
}

APIRET PlatShareCheckEa(const std::string& host, bool fWrite) {
  int fd = ProbeFd(host);
  if (fd < 0) return NO_ERROR;
  bool conflict = HeldByOther(fd, fWrite ? kDenyWrite : kDenyRead);
  ::close(fd);
  return conflict ? ERROR_SHARING_VIOLATION : NO_ERROR;
}
