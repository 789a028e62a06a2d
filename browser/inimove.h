// Copy, move and backup of whole files, applications, keys and groups
// into other INI files. The main program only chooses and tests the two
// files; the copy itself is done by the copy tool TAMBRIL, started as a
// separate process and polled by the small modal copy dialog, which turns
// the tool's exit code into a message.
#pragma once

#include <string>
#include <vector>

#include "browser/inicmd.h"
#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

// The copy dialog and its text line ("Copy in Progress").
constexpr ULONG INI_DLG_COPY = 901;
constexpr ULONG INI_COPY_TEXT = 902;
// The dialog polls the tool with this timer.
constexpr ULONG INI_COPY_TIMER = 2;
constexpr ULONG INI_COPY_POLL_MS = 1000;

// Request operations.
constexpr ULONG INI_OP_COPY = 35;
constexpr ULONG INI_OP_MOVE = 36;

// Results of the copy dialog.
constexpr ULONG INI_COPY_DONE = 1;      // the tool ended with exit code 0
constexpr ULONG INI_COPY_MESSAGE = 2;   // a message was shown; the command is over
constexpr ULONG INI_COPY_FAILED = 0xFFFF;  // a failure was reported

// The last copy or move target (full path), the default target of the next
// copy or move; NULL before the first choice.
extern PSZ pchTargetMoveCopy;

// Copy or move (request Operation 35 or 36) through the copy tool: asks
// the target (in tools mode first the source), tests both, runs the copy
// dialog and, after a move, updates the lists. 0 (done, cancelled, or
// refused with a message), 1 (a failure already reported) or 103 (the
// copy dialog failed).
ULONG IniDoMoveCopy(OPREQUEST* pRequest);

// Backup of the system or user profile (request Source) into the file the
// settings name (asked when none is stored or "Options Verify Backup
// Target" is on). As IniDoMoveCopy, and 1204 (an existing backup file was
// not deleted), 625 (the refresh of the shown file was not posted). Frees
// Target and sets it to NULL.
ULONG IniDoBackup(OPREQUEST* pRequest);

// The copy dialog (901): run modally with the request as creation data.
// Ends with INI_COPY_DONE, INI_COPY_MESSAGE or INI_COPY_FAILED.
MRESULT TambrilDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// ---- Pure pieces of the copy dialog ------------------------------------------------

// The copy tool's options for a request, one argument per option and each
// value whole (no quoting: a name with blanks or quotation marks stays one
// argument). pszGroup is the group's name for a group request.
std::vector<std::string> IniMoveToolArgs(const OPREQUEST* pRequest, PCSZ pszSource, PCSZ pszTarget,
                                         PCSZ pszGroup, BOOL fFastCopy);

// The same options as one text, the names in quotation marks
// ("-Y -I\"C:\A.INI\" ..."), as a report shows them.
std::string IniMoveArgText(const std::vector<std::string>& args);

// What an exit code of the copy tool means: the dialog's result
// (INI_COPY_DONE, INI_COPY_MESSAGE, or INI_COPY_FAILED for a message
// followed by an error report) and the message (empty for none).
struct IniMoveOutcome {
  ULONG result;
  std::string message;
};
IniMoveOutcome IniMoveExitOutcome(ULONG ulExitCode);

// The message for a failed start of the copy tool, empty when the code has
// none (the start then fails with an error report).
std::string IniMoveStartMessage(APIRET rc);
