// The two repairs of the file shown in the main window: keys whose name or
// value names a path, drive or program that cannot be found (the path-name
// table), and keys whose value has no byte at all (the zero-length table).
// Both tables hold entries of one layout and are collected from the
// applications the main window lists.
#pragma once

#include <functional>

#include <string>
#include <vector>

#include "core/iniutil.h"
#include "platform/os2def.h"
#include "repair/inirep.h"

struct REPNAME {
  ULONG Val;           // 0: only invalid keys are collected
  ULONG Rea;           // the reason code
  ULONG Del;           // 1 once the key was deleted
  LONG AutoRep;        // the option class of the reason
  PREPRECORD prrRep;   // the entry's line, none while it has none
  PSZ App;
  PSZ Key;
  PSZ Txt;
};

extern REPNAME* prnMain;
extern LONG sNamesCount;
extern LONG sNamesMax;
extern REPNAME* przMain;
extern LONG sZeroLenCount;
extern LONG sZeroLenMax;

// The dump lines: sequence 0 the header, n the entry n - 1; a number
// beyond the count leaves the buffer as it is (360 characters).
void IniRepDumpNme(PSZ pszBuffer, LONG seq);
void IniRepDumpZer(PSZ pszBuffer, LONG seq);

// ---- Shared by both tables --------------------------------------------------------

// An empty table of 200 entries. 0, or 1 after a failure (reported).
ULONG IniRepStartNames(REPNAME*& table, LONG& max);
// A new entry at the end of the table (grown by 200, zeroed), or none
// after a failure (reported by the allocator).
REPNAME* IniRepAddName(REPNAME*& table, LONG& count, LONG& max);
// Frees every entry's strings and the table.
void IniRepFreeNames(REPNAME*& table, LONG& count, LONG& max);
// Before a pass frees the other table while the run goes on: its lines
// stay in the window as text, no longer tied to an entry.
void IniRepDetachNames(REPNAME* table, LONG count);
// The main window's Applications list, item by item: the name of item
// index, whole. 0 or a code.
ULONG IniRepQueryAppItem(SENDREQUEST* pRequest, LONG index, std::string& name);
// The key names of an application of the shown file, read with every
// length checked against what was read. 0, 1110 or 1126.
ULONG IniRepQueryKeys(HINI hini, PCSZ pszApp, std::vector<std::string>& keys);
// Walks every key of the applications the main window lists and adds an
// entry for each key that judge gives a reason (> 0; 0 passes it over, a
// negative answer is the failure's code, made positive). Escape resets the
// table through pfnReset. 0, 1 after a failure already reported, or a code.
ULONG IniRepCollectKeys(SENDREQUEST* pRequest, REPNAME*& table, LONG& count, LONG& max, void (*pfnReset)(),
                        const std::function<LONG(const std::string& app, const std::string& key)>& judge);
// A line's text in new memory, cut to what a line holds (359
// characters); none after a failure (reported).
PSZ IniRepLineText(std::string text);
// "Hold=%p" into pchErrorText for the dump.
void IniRepHoldName(const void* pEntry);
// Fills a table of names once, by `collect` with a request of its own;
// on a failure the entry it stopped at is held for the dump. Ends through
// the routine's error exit.
ULONG IniRepFillNameTable(REPNAME* const& table, const LONG& count, ULONG (*collect)(SENDREQUEST*), ULONG ulRoutine);
// One dump line of an entry of either table.
void IniRepDumpNameLine(PSZ pszBuffer, PCSZ pszTag, REPNAME* table, LONG count, LONG max, LONG seq);
