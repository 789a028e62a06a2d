// Profile access of the main program and its settings store: the open that
// maps the live pair to its fixed handles, the close that leaves them
// alone, the names of the live pair, the one write path through which
// every write and delete goes, the write-back of an edited value, and the
// settings kept as keys of the program's own application.
#pragma once

#include <atomic>
#include <cstdio>

#include "core/inihost.h"
#include "platform/os2def.h"

// ---- Profile access -------------------------------------------------------

// Set by writes on any thread.
extern std::atomic<BOOL> fAlreadyDone;  // a live-pair write succeeded, or the fix was offered
extern std::atomic<BOOL> fIniDiagnosticMode;  // failed writes are retried three times

// Logs that receive write failures, in the order they are written.
extern FILE* pfRepLog;
extern FILE* pfEALog;
extern FILE* pfWPSLog;

// The value being edited in the value pane.
extern BOOL fIniUpdate;
extern PSZ pchMLEAppSelect;
extern PSZ pchMLEKeySelect;
extern PSZ pchMLEBuffer;
extern ULONG ulMLEBufferLength;

// While above 0 the write path makes no fix offer: the offer runs a
// profile reset, which must not start from inside one (condense raises
// this while it runs) or from inside a settings write.
extern std::atomic<LONG> sIniNoFixOffer;

// Fills prfproMain with the names of the live pair. 0, 702 or 1.
ULONG IniGetUserSystem();

// Every write (data given) and delete (key NULL: the application; data
// NULL and length 0: the key) of the main program. Reports nothing.
BOOL IniWriteProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, const void* pData, ULONG ulLength);

// Writes back a pending value edit, asking first when ask is 1 and
// "Options Ask Before Change" is on. 0, 1 or 704.
ULONG IniUpdatePrf(ULONG ulAsk);

// ---- Settings store -------------------------------------------------------

// Length of the buffers that hold a setting's key text or string value.
constexpr ULONG INI_OPTN_TEXT = 360;

// TRUE when the settings id holds a 4-byte value (with its default).
BOOL IniOptnIsValue(ULONG id, LONG* plDefault);

// The key text of a settings id (string-table entry id) into the buffer;
// FALSE when the id has none.
BOOL IniOptnKeyText(ULONG id, PSZ pszBuffer, ULONG cbBuffer);

// Reads one setting. Value settings: the buffer is the caller's 4-byte
// variable (size unused), and a missing value gets its default written
// back. String settings: at most cbBuffer bytes with the zero; a missing
// key or a text beginning "error" reads as empty. Id 0: the buffer holds
// the key text on entry. 0 or 1.
ULONG IniOptnGet(ULONG id, PVOID pBuffer, ULONG cbBuffer);

// Writes one setting (NULL deletes a string setting). 0 or 1.
ULONG IniOptnPut(ULONG id, const void* pData);

// Writes a text under a key the caller composed; NULL deletes it, and a
// missing key counts as deleted. 0 or 1.
ULONG IniOptnDeleteAdd(PCSZ pszKey, PCSZ pszText);
