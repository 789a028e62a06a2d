// Replacement files: a new file is written beside the one it replaces and
// renamed over it only when it is complete. The rename is the one step
// that makes the new content visible, so the old file is never seen cut.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos/dosfile.h"
#include "platform/dos/dosint.h"

namespace {

std::atomic<unsigned> gReplacementSerial{0};

// The host file a target name stands for: a symbolic link is replaced
// where it points, so that the link itself stays.
std::string RealTarget(const std::string& host) {
  char buffer[PATH_MAX];
  if (::realpath(host.c_str(), buffer) != nullptr) return buffer;
  return host;
}

void SyncDirectoryOf(const std::string& host) {
  size_t slash = host.find_last_of('/');
  std::string dir = slash == 0 ? "/" : slash == std::string::npos ? "." : host.substr(0, slash);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

APIRET PlatOpenReplacement(PCSZ pszTarget, HFILE* phf, std::string& replacement) {
  if (pszTarget == nullptr || phf == nullptr) return ERROR_INVALID_PARAMETER;
  PlatResolved target;
  APIRET rc = PlatResolve(pszTarget, target);
  if (rc != NO_ERROR) return rc;
  std::string host = target.exists ? RealTarget(target.host) : target.host;
  size_t slash = host.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string(".") : host.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? host : host.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%ld-%u.new", static_cast<long>(::getpid()),
                  gReplacementSerial.fetch_add(1));
    std::string name = dir + "." + base + suffix;
    ULONG action = 0;
    HFILE hf = 0;
    rc = DosOpen(name.c_str(), &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_FAIL_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW,
                 OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE, nullptr);
    if (rc == NO_ERROR) {
      *phf = hf;
      replacement = name;
      return NO_ERROR;
    }
    if (rc != ERROR_OPEN_FAILED && rc != ERROR_ACCESS_DENIED && rc != ERROR_FILE_EXISTS) return rc;
  }
  return ERROR_ACCESS_DENIED;
}

APIRET PlatCommitReplacement(PCSZ pszReplacement, PCSZ pszTarget) {
  if (pszReplacement == nullptr || pszTarget == nullptr) return ERROR_INVALID_PARAMETER;
  PlatResolved fresh, target;
  APIRET rc = PlatResolve(pszReplacement, fresh);
  if (rc == NO_ERROR) rc = PlatResolve(pszTarget, target);
  if (rc != NO_ERROR) {
    PlatDropReplacement(pszReplacement);
    return rc;
  }
  std::string host = target.exists ? RealTarget(target.host) : target.host;
  struct stat old {};
  if (target.exists && ::stat(host.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    // The new file takes over what the old one carried besides its bytes.
    rc = PlatEaCopy(host, fresh.host);
    if (rc == NO_ERROR) rc = PlatWriteAttributes(fresh.host, PlatReadAttributes(host) & ~FILE_DIRECTORY, false);
    if (rc == NO_ERROR) {
      // Ownership can be given only by a privileged user; the group and the
      // permissions are what matters for the other users.
      if (::chown(fresh.host.c_str(), old.st_uid, old.st_gid) != 0) {
        if (::chown(fresh.host.c_str(), static_cast<uid_t>(-1), old.st_gid) != 0) {
        }
      }
      if (::chmod(fresh.host.c_str(), old.st_mode & 07777) != 0) rc = PlatMapErrno(errno);
    }
  }
  if (rc == NO_ERROR) {
    int fd = ::open(fresh.host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) rc = PlatMapErrno(errno);
    if (fd >= 0) ::close(fd);
  }
  if (rc == NO_ERROR && ::rename(fresh.host.c_str(), host.c_str()) != 0) rc = PlatMapErrno(errno);
  if (rc != NO_ERROR) {
    PlatDropReplacement(pszReplacement);
    return rc;
  }
  SyncDirectoryOf(host);
  return NO_ERROR;
}

void PlatDropReplacement(PCSZ pszReplacement) {
  PlatResolved fresh;
  if (pszReplacement == nullptr || PlatResolve(pszReplacement, fresh) != NO_ERROR || !fresh.exists) return;
  PlatEaForget(fresh.host);
  ::unlink(fresh.host.c_str());
}
