// The compare: the engine that finds the differences between two profiles
// (or two EA files) and lists them, the compare dialog that shows them and
// compares again at another level or against another target, the write of
// the differences into a third profile or of the list into a text file,
// and the print of the list.
#pragma once

#include <atomic>
#include <string>

#include "browser/inicmd.h"  // CompareRequest
#include "core/iniutil.h"     // SENDREQUEST
#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

// ---- Ids ------------------------------------------------------------------------

constexpr ULONG INI_DLG_COMPARE_FILES = 1501;
constexpr ULONG INI_COMP_NEWTARGET = 1502;
constexpr ULONG INI_COMP_WRITE = 1503;
constexpr ULONG INI_COMP_PRINT = 1504;
constexpr ULONG INI_COMP_LIST = 1505;
constexpr ULONG INI_COMP_LEVEL_APP = 1506;
constexpr ULONG INI_COMP_LEVEL_KEY = 1507;
constexpr ULONG INI_COMP_LEVEL_VALUE = 1508;
constexpr ULONG INI_COMP_SOURCE = 1509;
constexpr ULONG INI_COMP_TARGET = 1510;

constexpr ULONG INI_DLG_COMPARE_WRITE = 1601;
constexpr ULONG INI_CWRT_LISTBOX = 1602;
constexpr ULONG INI_CWRT_SOURCE = 1603;
constexpr ULONG INI_CWRT_TARGET = 1604;
constexpr ULONG INI_CWRT_MISSAPPS = 1605;
constexpr ULONG INI_CWRT_MISSKEYS = 1606;
constexpr ULONG INI_CWRT_UNEQUAL = 1607;
constexpr ULONG INI_CWRT_SELECTED = 1608;
constexpr ULONG INI_CWRT_INIFILE = 1609;
constexpr ULONG INI_CWRT_LISTFILE = 1610;
constexpr ULONG INI_CWRT_NEWINI = 1611;
constexpr ULONG INI_CWRT_NEWLIST = 1612;

// Messages of the compare dialog.
constexpr ULONG INI_MSG_COMP_REQUEST = WM_USER + 16;  // a worker's SENDREQUEST
constexpr ULONG INI_MSG_COMP_TARGET = WM_USER + 18;   // show the target, compare again
constexpr ULONG INI_MSG_COMP_AGAIN = WM_USER + 19;    // compare again
constexpr ULONG INI_MSG_COMP_ENDED = WM_USER + 22;    // a worker ended, result in mp1
constexpr ULONG INI_MSG_COMP_LINE = WM_USER + 23;     // a print line wanted
// Messages of the write options dialog.
constexpr ULONG INI_MSG_CWRT_INIFILE = WM_USER + 20;
constexpr ULONG INI_MSG_CWRT_LISTFILE = WM_USER + 21;

// Kinds of difference.
constexpr LONG INI_COMP_APP_NOT_TARGET = 0;
constexpr LONG INI_COMP_APP_NOT_SOURCE = 1;
constexpr LONG INI_COMP_KEY_NOT_TARGET = 2;
constexpr LONG INI_COMP_KEY_NOT_SOURCE = 3;
constexpr LONG INI_COMP_UNEQUAL = 4;

// A list line carries at most this many characters (the list's fetch
// buffer of 360 less its zero).
constexpr ULONG INI_COMP_LINE_MAX = 359;

// ---- The difference list ----------------------------------------------------------

// One difference, one line of the compare list, in the order of the lines.
// The offsets and lengths place the shown names in the line's text; the
// names themselves are kept whole for each side, so that a write never
// depends on what a shortened line still shows, and for EA files each side
// keeps its own spelling (its own root).
struct CompareListEntry {
  LONG Index;
  LONG Type;        // INI_COMP_*
  ULONG AppOffset;
  ULONG AppLength;
  ULONG KeyOffset;  // 0 for the application kinds
  ULONG KeyLength;
  PSZ SourceApp;    // owned; NULL where the source has none
  PSZ SourceKey;
  PSZ TargetApp;
  PSZ TargetKey;
};

extern CompareListEntry* pclMain;
extern LONG sListCurr;  // entries used
extern LONG sListMax;   // entries allocated
extern HWND hwndListbox;  // the dialog's compare list, 0 when none
extern HWND hwndComp;     // the compare dialog, 0 when none

// The line of an entry, whole.
std::string IniCompLineText(const CompareListEntry& entry);
// Empties the difference list; free 1 also gives its memory back.
void IniCompClearList(BOOL fFree);

// ---- The engine ------------------------------------------------------------------------

// Appends one entry (and, while a dialog runs, its line) to the list.
// 0, 1005, 1008, or 1 (memory, reported by the allocator).
ULONG IniCompAddItem(LONG type, PCSZ pszSourceApp, PCSZ pszSourceKey, PCSZ pszTargetApp, PCSZ pszTargetKey);
// The key list of an application (key NULL) or one value, in new memory;
// returns its size, a size of 0 giving one zero byte and 1. 0 after a
// failure (reported).
ULONG IniCompLoadKeys(HINI hini, PCSZ pszApp, PCSZ pszKey, BYTE** ppBuffer);
// One file a compare or its write reads, opened through the EA layer on
// first use and closed once.
struct CompareFile {
  PCSZ name = nullptr;
  HINI hini = 0;
  BOOL fEA = FALSE;
  bool open = false;
  bool keepMark = false;  // another handle still holds the file
};
// Opens the file with the EA hint; an open file is left as it is. 0; 1
// (reported); 1004 with the name in pchErrorText. A file the main window
// shows keeps its mark when closed.
ULONG IniCompOpenFile(CompareFile& file, BOOL fEAHint);
// Closes an open file with its own EA state: 0, or 1 (reported).
ULONG IniCompCloseFile(CompareFile& file);
// Has the compare dialog perform a worker's request; 0, 1005 or 1012.
ULONG IniPostCompMsg(SENDREQUEST* pRequest);
// The whole compare on the calling thread: opens both files, fills the
// difference list (and the dialog's list while hwndComp is set), closes
// them. Sets Kind and Incompatible. 0 also when cancelled or incompatible.
ULONG IniCompRun(CompareRequest* pRequest);
// The request of the running compare dialog, NULL when none runs.
extern CompareRequest* pcrCompare;
// The worker around it, on the dialog's request.
void IniCompThread(ULONG ulUnused);
// The end of a compare, write or print worker: WM_USER+22 with its result
// to the dialog (sent when the post fails, so that the dialog always gives
// back its count, pointer and progress box), then the report.
ULONG IniCompPostEnd(ULONG code, ULONG routine);

// ---- The dialogs --------------------------------------------------------------------

// The compare files last chosen, 360 characters each, allocated on first
// use and kept for the run.
extern PSZ pchSourceComp;
extern PSZ pchTargetComp;
// Workers of the compare dialog that have ended since it opened; a driver
// waits on it to know that the list is complete.
extern std::atomic<ULONG> ulCompEnded;
// The progress box of the running worker, 0 when none is shown.
extern HWND hwndCompDisplay;
// The last Write INI and Write Listbox files, NULL until chosen.
extern PSZ pchCompWriteFile;
extern PSZ pchCompListFile;

// The write settings of one write, cleared each time dialog 1601 opens.
struct CompareWriteOptions {
  HINI hiniWrite;       // the Write INI file, open (0 none)
  BOOL fWriteEA;        // its EA state
  BOOL fListChosen;     // a Write Listbox file was chosen and can be written
  ULONG FileToUse;      // INI_CWRT_SOURCE or INI_CWRT_TARGET
  PSZ Source;
  PSZ Target;
  ULONG MissingApps;
  ULONG MissingKeys;
  ULONG UnequalValues;
  ULONG SelectedItems;
  ULONG WriteListbox;
};
extern CompareWriteOptions cwoMain;

// Asks a compare source or target. 0 chosen (the full name in the buffer),
// 1 cancelled or refused, -1 a failure (reported).
LONG IniCompTarget(HWND hwndOwner, ULONG idSetting, PSZ pszBuffer);

MRESULT IniCompDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT IniCompWrtDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Copies the application or key of one difference from the file to use
// (its source side when fSource) into the Write INI file. 0 or a code.
ULONG IniWriteAppKey(HINI hiniWrite, HINI hiniFrom, LONG index, BOOL fSource);
// The write and print workers.
void IniWriteThread(ULONG ulUnused);
void IniCompPrint(ULONG ulUnused);
// The header line of the printed list.
std::string IniCompPrintHeader(ULONG month, ULONG day, ULONG year, ULONG hour, ULONG minute);
