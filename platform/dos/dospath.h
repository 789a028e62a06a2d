// Mapping of OS/2 paths to host paths through the drive map.
#pragma once

#include <string>

#include "platform/os2def.h"

// Resolves an OS/2 path (drive letter or a path relative to the current
// directory; "\" or "/") to a host path. Returns NO_ERROR, or 3 / 15 / 21
// when the drive or directory cannot be reached.
APIRET PlatResolvePath(PCSZ pszPath, std::string& hostPath);

// The drive form of a host path ("Z:\home\u\OS2.INI" or the mapped letter
// whose directory is the longest prefix).
std::string PlatHostToDrivePath(const std::string& hostPath);

// Whether two OS/2 paths name the same file: each is made a full drive
// path and the two compare without regard to case.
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
