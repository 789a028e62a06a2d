// What ZIP.EXE and UNZIP.EXE share: the OS/2 side of an archive member.
// The archive format itself is libzip's; this module maps OS/2 names,
// attributes, times and extended attributes onto it.
//
// EAs travel in the OS/2 extra field (id 0x0009). The local header's copy
// holds the whole block: a 32-bit size of the uncompressed EA list, a
// 16-bit compression type (0 stored, 8 deflated), the CRC-32 of the
// uncompressed list, then the list. The central header's copy holds the
// size alone. The list is an FEA2 list: a 32-bit total length, then
// entries of a 32-bit offset to the next (0 for the last), the flag
// byte, the name length, the 16-bit value length, the name with its
// zero, the value, each entry padded to four bytes.
//
// Archives come from outside: every length and offset read is checked
// against what is there, and a block that fails any check is refused as
// a whole.
#pragma once

#include <zip.h>

#include <string>
#include <vector>

#include "platform/dos/dosea.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosfind.h"
#include "platform/os2def.h"

constexpr zip_uint16_t OS2_EXTRA_EA = 0x0009;
// The largest uncompressed EA list read back (OS/2 itself keeps at most
// 64 KB of EAs per file; the layer's sidecar store allows more).
constexpr size_t OS2_EA_LIST_MAX = 4u * 1024u * 1024u;

// The FEA2 list of feas.
std::vector<BYTE> Os2EaEncodeList(const FEALIST& feas);
// Decodes an FEA2 list; false when any entry overruns the buffer, an
// offset goes backwards or a length disagrees.
bool Os2EaDecodeList(const BYTE* data, size_t size, FEALIST& feas);

// The local extra field's data for feas: stored when it fits, deflated
// when only that fits; false when even that exceeds what an extra field
// holds. central receives the central header's copy (the size alone).
bool Os2EaBuildField(const FEALIST& feas, std::vector<BYTE>& local, std::vector<BYTE>& central);
// Reads a local extra field's data into feas. A 4-byte field (a central
// copy) carries no list and gives an empty one. False, with the reason,
// for a damaged block or an unknown compression type.
bool Os2EaParseField(const BYTE* data, size_t size, FEALIST& feas, std::string& why);

// The DOS attribute byte (read-only, hidden, system, directory,
// archived) of layer attributes, and back.
BYTE Os2ZipAttrByte(ULONG attrFile);
ULONG Os2ZipAttrFromByte(BYTE attr);

// A member's modification time and an OS/2 date and time (local time).
time_t Os2ZipTimeOf(const FDATE& date, const FTIME& time);
void Os2ZipTimeTo(time_t t, FDATE& date, FTIME& time);

// Wildcard match of a member name ("*" and "?", "*" also crossing "/"),
// without regard to case.
bool Os2ZipNameMatch(const std::string& pattern, const std::string& name);

// Whether a member name is safe to extract: relative, no drive, no ".."
// component, no control character.
bool Os2ZipNameSafe(const std::string& name);

// Reads every member's EA block of an open archive and checks it, as
// UNZIP.EXE reads it; the number of members whose block is damaged.
size_t Os2ZipCheckEas(zip_t* za);
