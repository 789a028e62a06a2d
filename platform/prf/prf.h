// The profile interface: OS/2 INI files of layout 1, read and written on
// disk. Handles -1 and -2 are the live user and system profiles.
// Every call that fails leaves the PM last error of the calling thread
// (0x1304 for a missing application or key, 0x1301 for a file that cannot
// be opened as a profile).
#pragma once

#include "platform/os2def.h"

struct PRFPROFILE {
  ULONG cchUserName;
  PSZ pszUserName;
  ULONG cchSysName;
  PSZ pszSysName;
};

HINI PrfOpenProfile(HAB hab, PCSZ pszFileName);
BOOL PrfCloseProfile(HINI hini);

// Size of a value; with a null key the size of the key-name list, with a
// null application the size of the application-name list.
BOOL PrfQueryProfileSize(HINI hini, PCSZ pszApp, PCSZ pszKey, ULONG* pulReqLen);
// Copies at most *pulBufLen bytes and sets *pulBufLen to what was copied;
// a value longer than the buffer is cut and the call still succeeds.
BOOL PrfQueryProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pBuffer, ULONG* pulBufLen);
// Returns the number of bytes copied including the terminating zero; the
// default (when given) is copied when the entry is missing.
ULONG PrfQueryProfileString(HINI hini, PCSZ pszApp, PCSZ pszKey, PCSZ pszDefault, PVOID pBuffer,
                            ULONG cchBufferMax);
LONG PrfQueryProfileInt(HINI hini, PCSZ pszApp, PCSZ pszKey, LONG sDefault);

// A null key deletes the application; null data deletes the key. Deleting
// the last key of an application deletes the application. A value holds 0
// to 65535 bytes; a write of 65536 bytes or more is refused with
// PMERR_INVALID_PARAMETER and changes nothing. Names hold 1 to 65534
// characters; the empty name and a null application are refused likewise.
// Deleting a missing application or key fails with 0x1304.
BOOL PrfWriteProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, const void* pData, ULONG cchDataLen);
BOOL PrfWriteProfileString(HINI hini, PCSZ pszApp, PCSZ pszKey, PCSZ pszData);

// Names of the live pair in OS/2 form. With null name pointers only the
// lengths (including the zero) are returned.
BOOL PrfQueryProfile(HAB hab, PRFPROFILE* pPrfProfile);
// Switches the live pair for this process and the programs it starts
// (USER_INI and SYSTEM_INI are set to the new files) and resets the desktop.
// Both files must exist, open as profiles and be two different files;
// otherwise nothing changes and the call fails with 0x1301. After the
// switch the Workplace Shell stand-in restarts the desktop on the new pair
// (PlatWpsDesktopReset).
BOOL PrfReset(HAB hab, const PRFPROFILE* pPrfProfile);

// Size in bytes of the whole profile file as stored; fails (0x1301 or the
// handle error) when the handle does not address a readable profile.
BOOL PlatPrfQueryFileSize(HINI hini, ULONG* pulSize);

// Read-only mode, for a program that must change nothing: from now on
// profiles are opened for reading only and no file is created; a missing
// live profile reads as empty, a file that ends in an unfinished pack is
// read through it as it stands, and every write fails with 0x1303. Off
// by default.
void PlatPrfSetReadOnly(BOOL fReadOnly);
BOOL PlatPrfReadOnly();

// Keys of one application written in order, with the result and the
// bytes of that many PrfWriteProfileData calls (a key of null data is
// refused here). New keys go in under one lock as one append; otherwise
// they are written one by one, and the first failure ends the call (the
// keys before it stay written). *pulWritten, when given, is set to how
// many were written.
struct PRFKEYDATA {
  PCSZ pszKey;
  const void* pData;
  ULONG cbData;
};
BOOL PlatPrfWriteKeys(HINI hini, PCSZ pszApp, const PRFKEYDATA* pKeys, ULONG cKeys, ULONG* pulWritten);
