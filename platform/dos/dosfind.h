// Directory searches with wildcards and attribute masks.
//
// A search lists the names of one directory that match the last path
// component ("*" and "?" as OS/2 has them, "*.*" matches every name),
// case-insensitively, sorted without regard to case. Non-root
// directories also give "." and ".." when the mask allows directories.
// Attributes: a name that begins with "." counts as hidden.
#pragma once

#include <string>

#include "platform/os2def.h"

using HDIR = ULONG;
constexpr HDIR HDIR_SYSTEM = 1;
constexpr HDIR HDIR_CREATE = 0xFFFFFFFFu;

// Attribute mask of DosFindFirst. The low byte names attributes a found
// entry may have (normal files always match; hidden, system and
// directory entries only when their bit is set; read-only and archived
// never restrict). The MUST_HAVE_ bits name attributes it must have.
constexpr ULONG MUST_HAVE_READONLY = 0x0100;
constexpr ULONG MUST_HAVE_HIDDEN = 0x0200;
constexpr ULONG MUST_HAVE_SYSTEM = 0x0400;
constexpr ULONG MUST_HAVE_DIRECTORY = 0x1000;
constexpr ULONG MUST_HAVE_ARCHIVED = 0x2000;

// Packed as OS/2 keeps them in directory entries.
struct FDATE {
  USHORT day = 0;    // 1-31
  USHORT month = 0;  // 1-12
  USHORT year = 0;   // years since 1980
};
struct FTIME {
  USHORT twosecs = 0;  // seconds / 2
  USHORT minutes = 0;
  USHORT hours = 0;
};

// One found entry (standard level).
struct FILEFINDBUF3 {
  FDATE fdateCreation;
  FTIME ftimeCreation;
  FDATE fdateLastAccess;
  FTIME ftimeLastAccess;
  FDATE fdateLastWrite;
  FTIME ftimeLastWrite;
  ULONG cbFile = 0;       // size in bytes (saturates at 0xFFFFFFFF)
  ULONG cbFileAlloc = 0;  // allocated size
  ULONG attrFile = 0;     // FILE_READONLY | FILE_HIDDEN | ... (dosfile.h)
  std::string achName;    // the entry's name as the host spells it
};

// Starts a search. *phdir: HDIR_CREATE asks for a new handle (returned),
// HDIR_SYSTEM uses (and restarts) the process's system handle. Returns
// one entry in *pfindbuf and *pcFound = 1; errors: 18 nothing matched
// in an existing directory, 3 directory missing, 15/21 drive, 87 bad
// argument, 32 a path the test hook names. On error no handle stays open.
APIRET DosFindFirst(PCSZ pszFileSpec, HDIR* phdir, ULONG flAttribute, FILEFINDBUF3* pfindbuf,
                    ULONG* pcFound);

// The next entry; 18 at the end of the listing.
APIRET DosFindNext(HDIR hDir, FILEFINDBUF3* pfindbuf, ULONG* pcFound);

// Ends a search; 6 for an unknown handle.
APIRET DosFindClose(HDIR hDir);
