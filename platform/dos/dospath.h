// Mapping of OS/2 paths to host paths through the drive map.
//
// OS2_DRIVES ("C=/mnt/os2;D=/srv/data,LAN;A=,removable") maps letters to
// host directories, with an optional kind (FAT, HPFS, JFS, CDFS, LAN,
// removable; otherwise taken from the host file system). Z: is the host
// root unless set otherwise; an unmapped letter, or one without media,
// answers 21 (not ready), a character that is no letter 15.
//
// Forms accepted: "C:\DIR\NAME" (either slash), "C:NAME" (below the
// current directory when it is on C:), "\DIR" (rooted on the current
// drive), "NAME" (relative), and "/host/path" (a forward slash first: a
// host path as the host hands it over). UNC names ("\\SERVER\SHARE")
// answer 21: no redirector is reachable from here.
//
// Each component is found without regard to case (exact spelling first);
// bytes that are not UTF-8 are read as code page 850. "." and ".." fold
// before the lookup and ".." stops at the drive's root. A symbolic link
// is followed only while its target stays inside the drive's directory.
#pragma once

#include <string>

#include "platform/os2def.h"

struct stat;

// Resolves an OS/2 path to a host path. The last component need not
// exist (it keeps its spelling). Returns NO_ERROR, 3 when a directory on
// the way is missing, 15 / 21 for the drive, 123 for a bad character.
APIRET PlatResolvePath(PCSZ pszPath, std::string& hostPath);
// The same, also handing back the stat of the file the path names when
// the walk made one on the way (*pfStatKnown says whether it did).
APIRET PlatResolvePath(PCSZ pszPath, std::string& hostPath, struct stat* pStat, bool* pfStatKnown);

// The drive form of a host path ("Z:\home\u\OS2.INI" or the mapped letter
// whose directory is the longest prefix).
std::string PlatHostToDrivePath(const std::string& hostPath);

// Whether two OS/2 paths name the same file: each is made a full drive
// path and the two compare without regard to case; names of one existing
// file through a hard or symbolic link are the same file too.
bool PlatPathsEqual(PCSZ pszA, PCSZ pszB);

// Splits an OS/2 path into drive ("C:" or empty), directory (with its
// trailing backslash, or empty), name (without extension) and extension
// (with its dot, or empty), as _splitpath does.
void PlatSplitPath(const std::string& path, std::string& drive, std::string& dir, std::string& name,
                   std::string& ext);

// The kind of a mapped drive.
enum class PlatDriveKind { None, FAT, HPFS, JFS, CDFS, LAN, Removable };
// The kind of drive letter c ('A'..'Z', either case): None when not
// mapped. hostRoot (may be null) receives the mapped host directory.
PlatDriveKind PlatQueryDriveKind(char c, std::string* hostRoot);
