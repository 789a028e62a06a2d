// The diagnostic dump and the error dump dialog (dialog 101).
//
// The dump is a text report of the program's state: 63 state lines, then
// sections that list the records of the main tables, asked for line by
// line. The dialog shows the first lines of every section and appends the
// whole dump to the dump file; it is run by the error exit after the first
// failure of a run and by the main window's command 66 at any time.
#pragma once

#include <functional>

#include "core/inieacom.h"
#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

constexpr ULONG INI_DLG_DUMP = 101;  // dialog template id
constexpr USHORT INI_CMD_DUMP = 66;  // the main window's dump command

// Items of dialog 101.
constexpr ULONG DID_DUMP_FILE = 102;      // the dump file's name
constexpr ULONG DID_DUMP_LOGIC = 103;     // the pending logic error code
constexpr ULONG DID_DUMP_PMERROR = 104;   // the captured PM error, code/severity
constexpr ULONG DID_DUMP_DOSERROR = 105;  // the system error of the pending error
constexpr ULONG DID_DUMP_PMTEST = 106;    // the test PM error
constexpr ULONG DID_DUMP_PMTEXT = 107;    // the captured PM error's text
constexpr ULONG DID_DUMP_HELPERROR = 108;
constexpr ULONG DID_DUMP_LIST = 109;      // the first lines of the dump
constexpr ULONG DID_DUMP_WRITE = 110;
constexpr ULONG DID_DUMP_NEWFILE = 111;
constexpr ULONG DID_DUMP_AREA = 112;      // the text of the code's area
constexpr ULONG DID_DUMP_CONTINUE = 113;

// A dump line holds at most this many characters with its zero.
constexpr ULONG INI_DUMP_LINE = 360;
// State lines are sections 0 to 62; the sections that follow are named by
// the characters '?' and '@' to 'Y'.
constexpr ULONG INI_DUMP_STATE_LINES = 63;
// Sequence numbers of a section shown in the dialog, and written to the file.
constexpr LONG INI_DUMP_SHOWN = 6;
constexpr LONG INI_DUMP_WRITTEN = 5000;

MRESULT IniDumpDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The area of the program that a logic error code belongs to.
PCSZ IniDumpAreaText(ULONG code);

// One line of the dump into the buffer (INI_DUMP_LINE characters, emptied
// by the caller), which stays empty when there is no such line. 1 when the
// same sequence number is to be asked again because its record has more
// lines, else 0. The lines read the state of every module of the program,
// so the program's modules give them; without them every line is empty.
ULONG IniDumpLine(ULONG ulSection, PSZ pszBuffer, LONG seq);

// The whole dump in order, one line at a time to put: the state lines,
// '?' with its twelve lines, '@' to 'X' each up to its first empty line or
// cap sequence numbers, then the message ring, oldest first, at most
// ringCap entries. put answers FALSE to stop.
void IniDumpEach(LONG cap, LONG ringCap, const std::function<BOOL(PCSZ)>& put);

// Section 'J': the EA walker's directory tree, one node a line in pre-order.
ULONG IniEADumpDir(PSZ pszBuffer, LONG seq);
// Section 'K': the hold list of the current EA request, each entry's line
// followed by its decode tree's nodes; 1 while the entry has lines left.
ULONG IniEADumpFEA(PSZ pszBuffer, LONG seq);
// The current EA request, NULL when none runs.
extern EAT* peatRoot;
