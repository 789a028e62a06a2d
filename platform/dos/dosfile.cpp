#include "platform/dos/dosfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos/dospath.h"

namespace {

APIRET MapErrno(int err) {
  switch (err) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC: return ERROR_DISK_FULL;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_ACCESS_DENIED;
  }
}

}  // namespace

APIRET DosOpen(PCSZ pszFileName, HFILE* phf, ULONG* pulAction, ULONG cbFile, ULONG ulAttribute,
               ULONG fsOpenFlags, ULONG fsOpenMode, PVOID) {
  (void)ulAttribute;
  if (phf == nullptr) return ERROR_INVALID_PARAMETER;
  std::string host;
  APIRET rc = PlatResolvePath(pszFileName, host);
  if (rc != NO_ERROR) return rc;
  int flags = O_CLOEXEC;
  switch (fsOpenMode & 0x3) {
    case OPEN_ACCESS_READONLY: flags |= O_RDONLY; break;
    case OPEN_ACCESS_WRITEONLY: flags |= O_WRONLY; break;
    default: flags |= O_RDWR; break;
  }
  struct stat st {};
  bool exists = ::stat(host.c_str(), &st) == 0;
  ULONG action = 0;
  if (exists) {
    if ((fsOpenFlags & 0x0F) == OPEN_ACTION_FAIL_IF_EXISTS) return ERROR_OPEN_FAILED;
    if ((fsOpenFlags & 0x0F) == OPEN_ACTION_REPLACE_IF_EXISTS) {
      flags |= O_TRUNC;
      action = FILE_TRUNCATED;
    } else {
      action = FILE_EXISTED;
    }
  } else {
    if ((fsOpenFlags & 0xF0) != OPEN_ACTION_CREATE_IF_NEW) return ERROR_OPEN_FAILED;
    flags |= O_CREAT;
    action = FILE_CREATED;
  }
  int fd = ::open(host.c_str(), flags, 0666);
  if (fd < 0) return MapErrno(errno);
  if (action == FILE_CREATED && cbFile != 0 && ::ftruncate(fd, cbFile) != 0) {
    int err = errno;
    ::close(fd);
    return MapErrno(err);
  }
  *phf = fd;
  if (pulAction != nullptr) *pulAction = action;
  return NO_ERROR;
}

APIRET DosClose(HFILE hf) {
  if (::close(static_cast<int>(hf)) != 0) return ERROR_INVALID_HANDLE;
  return NO_ERROR;
}

APIRET DosRead(HFILE hf, PVOID pBuffer, ULONG cbRead, ULONG* pcbActual) {
  ULONG done = 0;
  while (done < cbRead) {
    ssize_t n = ::read(static_cast<int>(hf), static_cast<char*>(pBuffer) + done, cbRead - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (pcbActual) *pcbActual = done;
      return MapErrno(errno);
    }
    if (n == 0) break;
    done += static_cast<ULONG>(n);
  }
  if (pcbActual) *pcbActual = done;
  return NO_ERROR;
}

APIRET DosWrite(HFILE hf, const void* pBuffer, ULONG cbWrite, ULONG* pcbActual) {
  ULONG done = 0;
  while (done < cbWrite) {
    ssize_t n = ::write(static_cast<int>(hf), static_cast<const char*>(pBuffer) + done, cbWrite - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (pcbActual) *pcbActual = done;
      return MapErrno(errno);
    }
    done += static_cast<ULONG>(n);
  }
  if (pcbActual) *pcbActual = done;
  return NO_ERROR;
}

APIRET DosSetFilePtr(HFILE hf, LONG ib, ULONG method, ULONG* pibActual) {
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
  if (method == FILE_BEGIN && ib < 0) return ERROR_NEGATIVE_SEEK;
  off_t pos = ::lseek(static_cast<int>(hf), ib, whence);
  if (pos < 0) return errno == EINVAL ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_HANDLE;
  if (pibActual) *pibActual = static_cast<ULONG>(pos);
  return NO_ERROR;
}

APIRET DosSetFileSize(HFILE hf, ULONG cbSize) {
  if (::ftruncate(static_cast<int>(hf), cbSize) != 0) return MapErrno(errno);
  return NO_ERROR;
}

APIRET DosResetBuffer(HFILE hf) {
  if (::fsync(static_cast<int>(hf)) != 0) return MapErrno(errno);
  return NO_ERROR;
}

APIRET DosDelete(PCSZ pszFile) {
  std::string host;
  APIRET rc = PlatResolvePath(pszFile, host);
  if (rc != NO_ERROR) return rc;
  if (::unlink(host.c_str()) != 0) return MapErrno(errno);
  return NO_ERROR;
}
