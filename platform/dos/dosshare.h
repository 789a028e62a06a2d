// The emulated sharing table, for users inside the layer and for the
// profile engine. An entry holds a file (by host identity, across
// processes) with an access and a share mode exactly as a DosOpen would,
// without an OS/2 file handle: so an open profile is held deny-write
// against DosOpen writers, and DosDelete of it answers 32.
#pragma once

#include <string>

#include "platform/os2def.h"

// The profile engine holds each open profile with
// OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE: any number of such holders
// (other handles, other processes) live together, while a DosOpen that
// asks for write access gets 32. The table lives in byte-range locks at
// offsets from 0x7FFFFFFF00000000; a caller's own fcntl locks must stay
// below that (a whole-file lock, l_len 0, would reach into it).
//
// A hold on an open host descriptor. fsOpenMode takes the access
// (OPEN_ACCESS_*) and share (OPEN_SHARE_*) bits of DosOpen. Returns 0,
// or 32 when the hold conflicts with an open of another descriptor (this
// or another process). The hold lasts until PlatShareRelease or until the
// descriptor is closed.
APIRET PlatShareAcquire(int fd, ULONG fsOpenMode);
void PlatShareRelease(int fd);

// Whether a DosOpen with fsOpenMode of hostPath would conflict with a
// current holder (32) or not (0). A file that does not exist is free.
APIRET PlatShareProbe(const std::string& hostPath, ULONG fsOpenMode);

// Whether any process holds hostPath open through the table (for the
// delete and rename checks).
bool PlatShareIsHeld(const std::string& hostPath);
