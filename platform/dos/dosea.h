// Extended attributes of files and directories, by path.
//
// An EA is a (flag byte, name, value bytes) triple. The value is kept
// exactly as OS/2 holds it: a 16-bit type word, usually a length word,
// then the data; this layer never interprets it. The flag byte (0 or
// FEA_NEEDEA) is stored next to the value and comes back unchanged.
//
// Storage: EA "N" of a file is the host extended attribute "user.N" (or
// "os2.N" on a volume that keeps OS/2 EAs in that namespace). A value the
// host file system refuses for size is kept in the layer's sidecar store
// and read back transparently, so no EA is lost and none is cut.
//
// Return codes: 2 file not found, 3 path not found, 5 access denied,
// 32 sharing violation (a file held deny-write/deny-all by another
// opener, or a path the test hook in dosfault.h names), 87 bad argument,
// 254 an invalid EA name, 282 no EAs on this kind of file (setting).
#pragma once

#include <string>
#include <vector>

#include "platform/os2def.h"

// Flag byte: the attribute is needed to use the file.
constexpr BYTE FEA_NEEDEA = 0x80;

constexpr APIRET ERROR_INVALID_EA_NAME = 254;
// A device, pipe or socket, or a file system without extended attributes.
constexpr APIRET ERROR_EAS_NOT_SUPPORTED = 282;

// Longest EA name (bytes, without the terminating zero) and value.
constexpr ULONG CCHMAXEANAME = 255;
constexpr ULONG CBMAXEAVALUE = 65535;

// One attribute with its value (a full EA).
struct FEA {
  BYTE fEA = 0;             // flag byte, kept as stored
  std::string szName;       // attribute name, case-sensitive, no "user." prefix
  std::vector<BYTE> value;  // raw value bytes; empty deletes when set
};
using FEALIST = std::vector<FEA>;

// One entry of an enumeration: the attribute without its value.
struct DENA {
  BYTE fEA = 0;         // flag byte
  ULONG cbName = 0;     // length of szName
  ULONG cbValue = 0;    // length of the value in bytes
  std::string szName;   // attribute name
};

// Enumerates the attributes of a file or directory by path. ulEntry is
// the 1-based ordinal of the first entry wanted; *pcEntries gives how
// many are wanted (at least 1) and returns how many were stored in
// entries (which is replaced). 0 entries with NO_ERROR means the end.
// The order is stable between calls while the attributes do not change.
// A non-regular, non-directory path (device, socket, fifo) has no EAs:
// NO_ERROR with 0 entries.
APIRET DosEnumAttribute(PCSZ pszPath, ULONG ulEntry, ULONG* pcEntries, std::vector<DENA>& entries);

// Reads the attributes named in names (in that order) into out (which
// is replaced). A name the file does not have comes back with its flag 0
// and an empty value, as OS/2 answers it.
APIRET DosQueryPathEAs(PCSZ pszPath, const std::vector<std::string>& names, FEALIST& out);

// Reads every attribute of the path with its value, in enumeration order.
APIRET DosQueryAllEAs(PCSZ pszPath, FEALIST& out);

// Sets one attribute: an empty value deletes it (deleting one that is
// absent is no error). fWriteThrough makes the change durable before
// the call returns.
APIRET DosSetPathEA(PCSZ pszPath, const FEA& fea, BOOL fWriteThrough);

// Sets the attributes of the list in order; the first failure ends the
// call (attributes already set stay set).
APIRET DosSetPathEAs(PCSZ pszPath, const FEALIST& feas, BOOL fWriteThrough);
