// The size calculation: how many bytes an application, a group, all
// groups, the shown file or one of the two system profiles take in the
// profile file layout, added up by a worker thread from the profile
// interface's size queries (no value is read).
#pragma once

#include "browser/inicmd.h"
#include "platform/os2def.h"

// The size worker's end, to the window that takes worker requests: the
// result in the low half of mp1, the request as mp2.
constexpr ULONG INI_MSG_SIZERESULT = WM_USER + 8;
constexpr ULONG INI_SIZE_STACK = 180000;

// Starts the size worker for a request of the command table: 0 when it
// runs (the request is then the worker's until WM_USER+8), else a
// reported code (609, 614, 1); nothing of the start is left then.
ULONG IniCalcSize(OPREQUEST* pRequest);

// Adds one application of a profile to *pulSize. 0, or 1 after a reported
// failure.
ULONG IniCalcAppSize(PCSZ pszApp, ULONG* pulSize, HINI hini);

// The worker; its parameter is the ticket IniCalcSize gave it.
void IniCalcThread(ULONG ulTicket);

// ---- The size model ----------------------------------------------------------
// Bytes of the file header, an application record with its name, a key
// record with its name and value, for a layout kind (2, else layout 1).
constexpr ULONG IniCalcStartSize(ULONG ulFileType) { return ulFileType == 2 ? 4 : 20; }
constexpr ULONG IniCalcAppBytes(ULONG ulNameLength) { return 21 + ulNameLength; }
constexpr ULONG IniCalcKeyBytes(ULONG ulFileType, ULONG ulNameLength, ULONG ulValueLength) {
  return (ulFileType == 2 ? 29 : 25) + ulNameLength + ulValueLength;
}
