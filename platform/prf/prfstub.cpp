// Placeholder until the profile engine lands: every call fails cleanly.
#include "platform/prf/prf.h"
#include "platform/pm/winerror.h"

// Keeps no state and reads no handle: opening yields 0, and the handle calls that set an error
// report an invalid handle whatever they are given.
HINI PrfOpenProfile(HAB, PCSZ) { PlatSetPMError(PMERR_INI_OPEN_FAILED); return 0; }
BOOL PrfCloseProfile(HINI) { PlatSetPMError(PMERR_INVALID_INI_FILE_HANDLE); return FALSE; }
// The size is left unwritten, so callers must test the result before using it.
BOOL PrfQueryProfileSize(HINI, PCSZ, PCSZ, ULONG*) { PlatSetPMError(PMERR_INVALID_INI_FILE_HANDLE); return FALSE; }
BOOL PrfQueryProfileData(HINI, PCSZ, PCSZ, PVOID, ULONG*) { PlatSetPMError(PMERR_INVALID_INI_FILE_HANDLE); return FALSE; }
// The default string is not copied and the buffer stays untouched, without even a terminating
// zero.
ULONG PrfQueryProfileString(HINI, PCSZ, PCSZ, PCSZ, PVOID, ULONG) { PlatSetPMError(PMERR_INVALID_INI_FILE_HANDLE); return 0; }
// Answers the caller's default and sets no error: a default of 5 gives 5.
LONG PrfQueryProfileInt(HINI, PCSZ, PCSZ, LONG d) { return d; }
BOOL PrfWriteProfileData(HINI, PCSZ, PCSZ, const void*, ULONG) { PlatSetPMError(PMERR_INVALID_INI_FILE_HANDLE); return FALSE; }
BOOL PrfWriteProfileString(HINI, PCSZ, PCSZ, PCSZ) { PlatSetPMError(PMERR_INVALID_INI_FILE_HANDLE); return FALSE; }
// Leaves the structure unfilled and the PM error as an earlier call set it.
BOOL PrfQueryProfile(HAB, PRFPROFILE*) { return FALSE; }
BOOL PrfReset(HAB, const PRFPROFILE*) { return FALSE; }
