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
