// The profile library's common part: PM error texts, the size query that
// treats a missing entry as empty, and the binary profile-file format.
#pragma once

#include "platform/os2def.h"

// TRUE when the calling thread's last PM error is 0x1304 (no such
// application or key).
BOOL IniCheckPMERR();

// Size of an entry; a missing application or key is TRUE with size 0.
BOOL IniQueryProfileSize(HINI hini, PCSZ pszApp, PCSZ pszKey, ULONG* pulSize);

// Text of a PM error number in new memory (silent allocation), or NULL.
// 0 means the calling thread's last error.
char* IniErrorText(ULONG ulError, HAB hab);

// ---------------------------------------------------------------------------
// The binary profile-file format (layout 1), read record by record and
// written packed, for the copy tool's fast copy and the layout check.
// All numbers on disk are little-endian; the records below are the decoded
// fields, not a memory image of the file.

// Layout types of IniFileOpenInput.
constexpr ULONG INI_FILE_LAYOUT1 = 1;  // 0xFFFFFFFF, or 0xFFFF0000 for an EA file
constexpr ULONG INI_FILE_LAYOUT2 = 2;  // 0xAABBCCDD, or an empty file

constexpr ULONG INI_SIG_LAYOUT1 = 0xFFFFFFFFu;
constexpr ULONG INI_SIG_EAFILE = 0xFFFF0000u;  // layout 1 bearing the EA header mark
constexpr ULONG INI_SIG_LAYOUT2 = 0xAABBCCDDu;

// Results besides the system's return codes.
constexpr LONG INI_FILE_END = -1;                // end of the application or key chain
constexpr LONG INI_FILE_NAME_TOO_LONG = 19;      // a name length field above 1000
constexpr LONG INI_FILE_BAD_NAME = 0x1302;       // a name, offset or chain that does not fit the file
constexpr APIRET INI_FILE_NOT_PROFILE = 5000;    // the first four bytes are no profile signature

constexpr ULONG INI_FILE_NAME_MAX = 1000;   // bytes of a name buffer, terminating zero included
constexpr ULONG INI_FILE_VALUE_MAX = 65535; // bytes of a value buffer

constexpr ULONG INI_HEADER_SIZE = 20;
constexpr ULONG INI_APP_RECORD_SIZE = 20;
constexpr ULONG INI_KEY_RECORD_SIZE = 24;

struct IniHeader {
  ULONG ulSignature;
  ULONG ulFirstApp;  // offset of the first application record; 0 = none
  ULONG ulFileSize;
  ULONG ulReserved1;
  ULONG ulReserved2;
};

struct IniAppRecord {
  ULONG ulNextApp;  // 0 = last
  ULONG ulFirstKey;
  ULONG ulReserved;  // copied unchanged
  USHORT usNameLen;  // with the terminating zero
  USHORT usNameLen2; // the copy the reader trusts
  ULONG ulNameOffset;
};

struct IniKeyRecord {
  ULONG ulNextKey;  // 0 = last
  ULONG ulReserved; // copied unchanged
  USHORT usNameLen;
  USHORT usNameLen2;
  ULONG ulNameOffset;
  USHORT usValueLen;
  USHORT usValueLen2;
  ULONG ulValueOffset;
};

// TRUE when the last file opened for input carried the EA signature; the
// writer then gives its new file the same signature.
extern BOOL fEAFile;

// Opens an existing file read-only, shared with everybody, and reads its
// signature into *pulType (1 or 2). Returns 0, the open or read error, or
// INI_FILE_NOT_PROFILE (the file then stays open and *pulType is unset).
APIRET IniFileOpenInput(PCSZ pszFileName, HFILE* phf, ULONG* pulType);
// Creates or replaces a file, read-write, others denied writing.
APIRET IniFileOpenOutput(PCSZ pszFileName, HFILE* phf);
// Fills a new header (size 20) and writes it at the start of a new file.
APIRET IniFileInit(HFILE hf, IniHeader* pHeader);
// Writes the header again at offset 0, with the final size the caller put
// in it; everything the writer still holds goes out first.
APIRET IniFileSetSize(HFILE hf, IniHeader* pHeader);
// Reads the next application record and its name into pszName (at least
// INI_FILE_NAME_MAX bytes). Start with ulNameOffset 0. Returns 0,
// INI_FILE_END, INI_FILE_NAME_TOO_LONG, INI_FILE_BAD_NAME or a system error.
LONG IniFileGetApp(HFILE hf, IniAppRecord* pApp, PSZ pszName);
// Reads the key record at pKey->ulNextKey with its name and value (value
// buffer of at least INI_FILE_VALUE_MAX bytes). Start with ulNextKey set to
// the application's first key. Same results as IniFileGetApp.
LONG IniFileGetKey(HFILE hf, IniKeyRecord* pKey, PSZ pszName, BYTE* pbValue);
// Reserves room for an application record and its name at *pulSize.
APIRET IniFileReserveApp(HFILE hf, PCSZ pszName, ULONG* pulSize);
// Writes a key record with its name and value at *pulSize and advances it.
APIRET IniFilePutKey(HFILE hf, IniKeyRecord* pKey, PCSZ pszName, const BYTE* pbValue, ULONG* pulSize);
// Writes an application record and its name at the reserved offset and
// positions the file at ulSize.
APIRET IniFilePutApp(HFILE hf, IniAppRecord* pApp, PCSZ pszName, ULONG ulOffset, ULONG ulSize);
