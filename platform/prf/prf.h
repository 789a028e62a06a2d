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
// Copies at most *pulBufLen bytes and sets *pulBufLen to what was copied.
BOOL PrfQueryProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pBuffer, ULONG* pulBufLen);
// Returns the number of bytes copied including the terminating zero; the
// default (when given) is copied when the entry is missing.
ULONG PrfQueryProfileString(HINI hini, PCSZ pszApp, PCSZ pszKey, PCSZ pszDefault, PVOID pBuffer,
                            ULONG cchBufferMax);
LONG PrfQueryProfileInt(HINI hini, PCSZ pszApp, PCSZ pszKey, LONG sDefault);

// A null key deletes the application; null data deletes the key.
BOOL PrfWriteProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, const void* pData, ULONG cchDataLen);
BOOL PrfWriteProfileString(HINI hini, PCSZ pszApp, PCSZ pszKey, PCSZ pszData);

// Names of the live pair in OS/2 form. With null name pointers only the
// lengths (including the zero) are returned.
BOOL PrfQueryProfile(HAB hab, PRFPROFILE* pPrfProfile);
// Switches the live pair for this process and the programs it starts.
BOOL PrfReset(HAB hab, const PRFPROFILE* pPrfProfile);
