// Files of the OS/2 personality: open with OS/2 open flags and share
// modes, read, write, seek, close, delete. Paths are OS/2 paths (drive
// letters, either slash); see dospath.h for how they map to the host.
#pragma once

#include <cstdio>
#include <string>

#include "platform/dos/dosfind.h"
#include "platform/os2def.h"

// fsOpenFlags
constexpr ULONG OPEN_ACTION_FAIL_IF_EXISTS = 0x0000;
constexpr ULONG OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
constexpr ULONG OPEN_ACTION_REPLACE_IF_EXISTS = 0x0002;
constexpr ULONG OPEN_ACTION_FAIL_IF_NEW = 0x0000;
constexpr ULONG OPEN_ACTION_CREATE_IF_NEW = 0x0010;

// fsOpenMode
constexpr ULONG OPEN_ACCESS_READONLY = 0x0000;
constexpr ULONG OPEN_ACCESS_WRITEONLY = 0x0001;
constexpr ULONG OPEN_ACCESS_READWRITE = 0x0002;
constexpr ULONG OPEN_SHARE_DENYREADWRITE = 0x0010;
constexpr ULONG OPEN_SHARE_DENYWRITE = 0x0020;
constexpr ULONG OPEN_SHARE_DENYREAD = 0x0030;
constexpr ULONG OPEN_SHARE_DENYNONE = 0x0040;
constexpr ULONG OPEN_FLAGS_NOINHERIT = 0x0080;
constexpr ULONG OPEN_FLAGS_FAIL_ON_ERROR = 0x2000;
constexpr ULONG OPEN_FLAGS_WRITE_THROUGH = 0x4000;
constexpr ULONG OPEN_FLAGS_DASD = 0x8000;

// Actions reported by DosOpen
constexpr ULONG FILE_EXISTED = 0x0001;
constexpr ULONG FILE_CREATED = 0x0002;
constexpr ULONG FILE_TRUNCATED = 0x0003;

// File attributes
constexpr ULONG FILE_NORMAL = 0x0000;
constexpr ULONG FILE_READONLY = 0x0001;
constexpr ULONG FILE_HIDDEN = 0x0002;
constexpr ULONG FILE_SYSTEM = 0x0004;
constexpr ULONG FILE_DIRECTORY = 0x0010;
constexpr ULONG FILE_ARCHIVED = 0x0020;

// DosSetFilePtr origins
constexpr ULONG FILE_BEGIN = 0;
constexpr ULONG FILE_CURRENT = 1;
constexpr ULONG FILE_END = 2;

APIRET DosOpen(PCSZ pszFileName, HFILE* phf, ULONG* pulAction, ULONG cbFile, ULONG ulAttribute,
               ULONG fsOpenFlags, ULONG fsOpenMode, PVOID peaop2);
APIRET DosClose(HFILE hf);
APIRET DosRead(HFILE hf, PVOID pBuffer, ULONG cbRead, ULONG* pcbActual);
APIRET DosWrite(HFILE hf, const void* pBuffer, ULONG cbWrite, ULONG* pcbActual);
APIRET DosSetFilePtr(HFILE hf, LONG ib, ULONG method, ULONG* pibActual);
APIRET DosSetFileSize(HFILE hf, ULONG cbSize);
APIRET DosResetBuffer(HFILE hf);
APIRET DosDelete(PCSZ pszFile);

// Standard file information (level 1 of the path and handle queries).
constexpr ULONG FIL_STANDARD = 1;
constexpr ULONG FIL_QUERYEASIZE = 2;
constexpr ULONG FIL_QUERYEASFROMLIST = 3;
constexpr ULONG FIL_QUERYFULLNAME = 5;
// DosSetPathInfo option: the change is durable before the call returns.
constexpr ULONG DSPI_WRTTHRU = 0x0010;

struct FILESTATUS3 {
  FDATE fdateCreation;
  FTIME ftimeCreation;
  FDATE fdateLastAccess;
  FTIME ftimeLastAccess;
  FDATE fdateLastWrite;
  FTIME ftimeLastWrite;
  ULONG cbFile = 0;
  ULONG cbFileAlloc = 0;
  ULONG attrFile = 0;
};

// Standard information of a file or directory: 2 file not found, 3 path
// not found, 32 the test hook.
APIRET DosQueryPathInfo(PCSZ pszPath, FILESTATUS3* pfs);
// Sets the attributes (read-only, hidden, system, archived; the
// directory bit is ignored) and, when non-zero, the write date and time.
// flOptions DSPI_WRTTHRU writes through.
APIRET DosSetPathInfo(PCSZ pszPath, const FILESTATUS3* pfs, ULONG flOptions);
APIRET DosQueryFileInfo(HFILE hf, FILESTATUS3* pfs);
// What a handle addresses: a file, a character device or a pipe (a FIFO
// or socket of the host). The attribute word is 0.
constexpr ULONG HANDTYPE_FILE = 0;
constexpr ULONG HANDTYPE_DEVICE = 1;
constexpr ULONG HANDTYPE_PIPE = 2;
APIRET DosQueryHType(HFILE hFile, ULONG* pType, ULONG* pAttr);

// The full drive-form name of a path (made absolute against the current
// directory, "." and ".." folded, never above the drive's root); the
// file need not exist. 15 / 21 for the drive. No length limit is laid on
// the result (names are never cut on their way to a call).
APIRET DosQueryPathFullName(PCSZ pszPath, std::string& fullName);

// DosCopy options.
constexpr ULONG DCPY_EXISTING = 0x0001;  // replace an existing target
constexpr ULONG DCPY_APPEND = 0x0002;
constexpr ULONG DCPY_FAILEAS = 0x0004;
// Copies a file with its attributes, EAs and host execute permission
// (a copied program still starts). Without DCPY_EXISTING an
// existing target gives 5. 32 when the source is held deny-read or the
// target is held open by anyone.
APIRET DosCopy(PCSZ pszSource, PCSZ pszTarget, ULONG ulOptions);
// Moves or renames within the host file system (a copy and delete across
// devices); attributes and EAs, also those in the sidecar store, move
// with the file. 5 when the target exists, 32 when either is held open.
APIRET DosMove(PCSZ pszOld, PCSZ pszNew);
// 5 when the directory exists already, 3 when its parent is missing.
APIRET DosCreateDir(PCSZ pszDir, PVOID peaop2);
// 145 when not empty, 16 for the current directory, 3/2 missing.
APIRET DosDeleteDir(PCSZ pszDir);
constexpr APIRET ERROR_CURRENT_DIRECTORY = 16;

// Marks a file as a program the host can start (execute permission
// wherever it may be read), as OS/2 needs nothing for a .EXE to run.
APIRET PlatSetExecutable(PCSZ pszPath);

// C streams on OS/2 paths. The path goes through the drive map; the
// stream takes part in the sharing table as a deny-none opener with the
// access its mode asks for. Failures return null with errno set as the C
// run-time library sets it (ENOENT, EACCES for a read-only file or a
// sharing conflict, ...).
std::FILE* PlatFopen(PCSZ pszPath, const char* mode);
// remove() on an OS/2 path: 0, or -1 with errno (EACCES for a read-only
// or held file, ENOENT when missing).
int PlatRemove(PCSZ pszPath);

// Replacing a file in one step, so that a writer that fails or is killed
// half-way leaves the old file whole. PlatOpenReplacement creates an empty
// file beside the target (a link target: beside the file it names) under a
// name of its own, opened read-write deny-all, and gives its handle and
// name. PlatCommitReplacement gives the closed new file the target's EAs,
// attributes and permissions and renames it over the target; on a failure
// the target stays as it was and the new file is removed.
// PlatDropReplacement removes a new file that is not wanted.
APIRET PlatOpenReplacement(PCSZ pszTarget, HFILE* phf, std::string& replacement);
APIRET PlatCommitReplacement(PCSZ pszReplacement, PCSZ pszTarget);
void PlatDropReplacement(PCSZ pszReplacement);
