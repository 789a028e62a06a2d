// Pieces shared by the modules of the control-program layer. Not for
// callers outside platform/dos.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/dos/dospath.h"
#include "platform/os2def.h"

// One entry of the drive map.
struct PlatDriveEntry {
  char letter = 0;        // 'A'..'Z'
  std::string root;       // host directory, no trailing "/" (except "/"); empty: no media
  PlatDriveKind kind = PlatDriveKind::None;
  bool kindGiven = false;  // the kind was named in OS2_DRIVES
  bool removable = false;
};

// The current drive map (from OS2_DRIVES; Z: is the host root unless set).
std::vector<PlatDriveEntry> PlatDriveMap();
// The entry of letter c (either case); false when not mapped.
bool PlatFindDrive(char c, PlatDriveEntry& entry);

// OS/2 return code of a host errno.
APIRET PlatMapErrno(int err);
// The return code of a failed path query (a lookup, stat or directory
// read). Only what plainly says "missing" or "refused" maps to those
// codes: ENOENT 2 (3 for a directory on the way), ENOTDIR and ELOOP 3,
// EACCES/EPERM 5, ENAMETOOLONG 206. Everything else, I/O and network
// errors above all, answers 21 (not ready), so that a path on a mount
// that does not answer is never judged missing.
APIRET PlatMapPathErrno(int err, bool last);

// Case folding of a name for comparisons (UTF-8 aware; bytes that are not
// valid UTF-8 are taken as code page 850 first).
std::string PlatFoldName(const std::string& name);
// Bytes that are not valid UTF-8 are taken as code page 850 and converted.
std::string PlatToHostName(const std::string& name);
// Order of names in listings: case-insensitive, ties by bytes.
bool PlatNameLess(const std::string& a, const std::string& b);
// Wildcard match of an OS/2 pattern ("*", "?", "*.*" for all) against a
// name, without regard to case.
bool PlatWildMatch(const std::string& pattern, const std::string& name);

// A resolved OS/2 path.
struct PlatResolved {
  std::string host;       // host path
  std::string full;       // full drive form ("C:\DIR\NAME"; host form "/..." when not on a drive)
  bool exists = false;    // the last component exists (lstat)
  bool isRoot = false;    // the path is a drive's root
  // The lstat the walk made of the last component, when it exists and is
  // no symbolic link (so it is the stat of the file the path names).
  bool lastStatKnown = false;
  struct stat lastStat {};
};
// Resolves pszPath (drive path, rooted, relative or a host path beginning
// with "/"). Every component but the last must exist as a directory (3
// otherwise); the last keeps its spelling when it does not exist.
// fAllowWild lets the last component hold "*" and "?"; without fFull the
// drive form is not made (`full` stays empty).
APIRET PlatResolve(PCSZ pszPath, PlatResolved& out, bool fAllowWild = false, bool fFull = true);

// The full drive form of a path without touching the file system beyond
// the current directory.
APIRET PlatFullName(PCSZ pszPath, std::string& full);

// Layer attributes (hidden, system, archived) kept in the host xattr
// "user.veltrane.attr"; read-only is the write permission.
ULONG PlatReadAttributes(const std::string& host);
APIRET PlatWriteAttributes(const std::string& host, ULONG attr, bool writeThrough);

// Host extended-attribute names the layer keeps for itself.
constexpr const char* PLAT_XATTR_ATTR = "user.veltrane.attr";
constexpr const char* PLAT_XATTR_FLAGS = "user.veltrane.eaflags";
constexpr const char* PLAT_XATTR_SIDECAR = "user.veltrane.sidecar";
constexpr const char* PLAT_XATTR_PREFIX = "user.veltrane.";

// Removes the sidecar EA store of a file that is being deleted.
void PlatEaForget(const std::string& host);
// Copies every EA (with its flag) from one host file to another.
APIRET PlatEaCopy(const std::string& hostFrom, const std::string& hostTo);

// Share-table checks on a host path (dosshare.cpp).
// Whether an EA read (fWrite false) or write would conflict with a holder.
APIRET PlatShareCheckEa(const std::string& host, bool fWrite);

// The drive letter of a handle opened for direct access, or 0.
char PlatHandleDrive(HFILE hf);
