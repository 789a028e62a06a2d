// Fault injection for tests: chosen paths answer file and EA calls with
// a chosen error, as if another program held them or the disk were full.
#pragma once

#include <string>

#include "platform/os2def.h"

enum class PlatFault {
  SharingViolation,  // 32 on open, delete, move, EA, path-info calls, and
                     // searches of a directory so marked
  AccessDenied,      // 5 on the same calls
  DiskFull,          // 112 on writes (DosWrite, DosSetFileSize, DosCopy's
                     // target) and EA sets
};

// Every call on a path equal to pszPath (compared as host paths after
// resolution, without regard to case, so drive and host forms meet)
// fails with the fault from now on. A path ending in "\*" covers
// everything below that directory. Faults are process-wide: tests clear
// them (PlatFaultClear(nullptr)) when they end.
void PlatFaultSet(PCSZ pszPath, PlatFault fault);
// Removes the faults of one path, or all with a null path.
void PlatFaultClear(PCSZ pszPath);

// The error the layer owes for hostPath and an operation, or NO_ERROR.
// (Used inside the layer.)
enum class PlatFaultOp { Open, Write, Delete, EaRead, EaWrite, Info };
APIRET PlatFaultCheck(const std::string& hostPath, PlatFaultOp op);
