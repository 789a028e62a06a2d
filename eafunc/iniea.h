// The EA functions: the set-up on the window thread that asks for the
// source, target and EA files and starts the worker; the worker that walks
// the names of a scope and saves, copies, moves, splits, deletes, joins,
// updates, views, tests or compares their extended attributes; the EA Test
// dialog with its write and print; and the EA defaults dialog.
#pragma once

#include <atomic>
#include <string>

#include "core/inieacom.h"
#include "core/iniutil.h"
#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

// ---- Ids -------------------------------------------------------------------------

constexpr ULONG EA_FUNC_VIEW = 1;
constexpr ULONG EA_FUNC_COPY = 2;
constexpr ULONG EA_FUNC_TEST = 3;
constexpr ULONG EA_FUNC_SAVE = 4;
constexpr ULONG EA_FUNC_MOVE = 5;
constexpr ULONG EA_FUNC_SPLIT = 6;
constexpr ULONG EA_FUNC_JOIN = 7;
constexpr ULONG EA_FUNC_COMPARE = 8;
constexpr ULONG EA_FUNC_UPDATE = 9;
constexpr ULONG EA_FUNC_COMPSAVE = 10;
constexpr ULONG EA_FUNC_DELETE = 11;

constexpr ULONG INI_DLG_EATEST = 3100;
constexpr ULONG INI_EATEST_WRITE = 3101;
constexpr ULONG INI_EATEST_PRINT = 3102;
constexpr ULONG INI_EATEST_LIST = 3103;

constexpr ULONG INI_DLG_EADEFAULTS = 3000;
constexpr ULONG INI_EADEF_KEEPTEMP = 3001;
constexpr ULONG INI_EADEF_OVERWRITE = 3002;
constexpr ULONG INI_EADEF_LOGGING = 3003;
constexpr ULONG INI_EADEF_ASK = 3004;
constexpr ULONG INI_EADEF_NOEAS = 3005;
constexpr ULONG INI_EADEF_HIDDEN = 3006;
constexpr ULONG INI_EADEF_SYSTEM = 3007;
constexpr ULONG INI_EADEF_BOX = 3008;
constexpr ULONG INI_EADEF_SHARE = 3009;
constexpr ULONG INI_EADEF_DIRECTORY = 3010;
constexpr ULONG INI_EADEF_NEWDIR = 3011;
constexpr ULONG INI_EADEF_LOGFILE = 3012;
constexpr ULONG INI_EADEF_NEWLOG = 3013;

// Messages of the EA Test dialog.
constexpr ULONG INI_MSG_EATEST_REQUEST = WM_USER + 16;
constexpr ULONG INI_MSG_EATEST_LINE = WM_USER + 23;
constexpr ULONG INI_MSG_EATEST_NAME = WM_USER + 32;
constexpr ULONG INI_MSG_EATEST_ENDED = WM_USER + 34;

// ---- State -------------------------------------------------------------------------

// The request of the running (or last failed) EA function.
extern EAT* peatRoot;
// The EA log name ("EA Logging") and whether this run logs.
extern PSZ pchEALog;
extern LONG fEALogging;

// The EA Test dialog.
extern HWND hwndEATest;
extern HWND hwndEATestListbox;
extern LONG sEATestListCurr;
extern HWND hwndEATestDisplay;
extern PSZ pchEAWriteFile;
// Write and print workers of the EA Test dialog that have ended since it
// was made; a driver waits on it.
extern std::atomic<ULONG> ulEATestEnded;

// ---- Set-up and choosers ---------------------------------------------------------

// Prepares and starts one EA function over a scope. 0 started or
// cancelled, 1 a reported failure, or a code.
ULONG IniDoEAFunc(ULONG ulFunction, ULONG ulScope);
// Chooses a source (1), target (2) or default EA directory (3) for a
// scope: 0 with the name in new memory, 0 with NULL when cancelled, or a
// code (1302, 1303).
ULONG IniEAGetNorFile(ULONG ulKind, ULONG ulScope, PSZ* ppszName, HWND hwndOwner, PCSZ pszGiven = nullptr);
// Names the EA file of Save or Split: 0 with the name in new memory, 0
// with NULL when the user gave up, or a code.
ULONG IniEAGetEAFile(ULONG ulScope, ULONG ulFunction, PCSZ pszSource, PSZ* ppszEAFile, PCSZ pszWord);
// The automatic EA file name for a scope and source under a directory
// ("" or ending in "\").
std::string IniEAAutoName(ULONG ulScope, PCSZ pszSource, PCSZ pszDirectory);
// The chooser's result for a scope from the full name the file dialog gave.
std::string IniEAChosenName(ULONG ulScope, const std::string& full);
MRESULT IniFileDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Writes one log line of the running function when the EA log is open.
ULONG IniEALog(PCSZ pszFormat, ...) __attribute__((format(printf, 1, 2)));

// ---- Worker ------------------------------------------------------------------------

void IniEAFuncThread(ULONG ulUnused);
// 6 retry, 7 skip, 2 cancel.
ULONG IniEAShareError(SENDREQUEST* pRequest, PCSZ pszName, ULONG ulAction);
ULONG IniEALogEA(const HoldFEA* phfea, BOOL fValues);
// The existing EA file Save or Split replaces, deleted by the worker just
// before it writes the first name; NULL when there is none.
extern PSZ pchEAReplace;

// ---- Dialogs -----------------------------------------------------------------------

MRESULT IniEATestDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT IniEADefDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// The line of the EA Test list for a name and its hold list.
std::string IniEATestLine(PCSZ pszName, const HoldFEA* phfea);
ULONG IniPostEATestMsg(SENDREQUEST* pRequest);
void IniEAWriteThread(ULONG ulUnused);
void IniEAPrintThread(ULONG ulUnused);
