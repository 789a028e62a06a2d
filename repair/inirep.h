// The Workplace Shell repair: the repair types and modes, the request the
// dialog hands its worker, the reason codes with their texts and option
// classes, the repair window's lines and the functions through which a
// worker inserts, changes and removes them, the table of repair kinds the
// worker runs, the common display and repair pass, and the repair and
// repair options dialogs with the worker and print threads.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/iniutil.h"
#include "core/iniutil_prog.h"  // REPRECORD
#include "platform/dos/dosmisc.h"  // DATETIME
#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

// ---- Types and modes ------------------------------------------------------------

constexpr ULONG INI_REP_TYPES = 21;   // repair types 0-20
constexpr ULONG INI_REP_NONE = 21;    // no type chosen or run yet
extern PCSZ const pchRepairType[INI_REP_TYPES];

// The modes, carried as the id of their radio button.
constexpr ULONG INI_REP_REPORT = 1705;
constexpr ULONG INI_REP_ASK = 1706;
constexpr ULONG INI_REP_DO = 1707;
constexpr ULONG INI_REP_SELECTED = 1713;

// Types that only show lines.
BOOL IniRepDisplayOnly(ULONG type);
// Types that work on the file shown in the main window (1, 19, 20).
BOOL IniRepFileSpecific(ULONG type);
// The partner of a type whose lines it shares ({2,4}, {6,8}, {10,12},
// {15,16}); INI_REP_NONE when it has none.
ULONG IniRepPairPartner(ULONG type);

// ---- The request ----------------------------------------------------------------

struct REPREQUEST {
  LONG Type;          // the mode: 1705, 1706, 1707 or 1713
  ULONG Repair;       // the repair type 0-20
  HINI hiniSave;      // the Save INI file while the worker runs, else 0
  BOOL LoadNeeded;    // 1: the window was emptied and the passes insert lines
  BOOL OnlySel;       // 1: only selected lines are repaired
  HWND hwndWorking;   // the run's progress box, or 0
};
extern REPREQUEST reMain;

// ---- Reason codes and option classes ----------------------------------------------

// The option class value governing a reason: 1 Ignore, 2 Report Only, 3 Auto Repair.
LONG IniRepAutoRepair(ULONG reason);
// The reason's text, with its trailing blank where it has one.
PCSZ IniRepErrorReason(ULONG reason);

// ---- Settings and the dialog's state ------------------------------------------------

extern PSZ pchRepLog;        // the repair log file (setting 67)
extern PSZ pchRepSaveFile;   // the Save INI file (setting 28)
extern PSZ pchRepListFile;   // the Write file (setting 29)

extern ULONG fRepairNew;     // the type chosen in the combobox
extern ULONG fRepairCurr;    // the type of the last run, or its pair partner
extern ULONG fRepairCtr;     // the type whose lines fill the window
extern std::atomic<BOOL> fRepForceReset;  // the window must be refilled before a selection
extern std::atomic<BOOL> fRepChanged;     // a repair changed an INI entry
extern std::atomic<BOOL> fRepObject;      // objects were destroyed
extern BOOL fHandleAsked;
extern BOOL fObjectAsked;
extern std::atomic<LONG> sRepListCurr;    // lines in the repair window
extern HWND hwndRep;         // the repair dialog
extern HWND hwndRepListBox;  // the repair window
extern HWND hwndDisplay;     // the dialog's progress box, 0 none
extern BOOL fRepDialogReady;
extern BOOL fRepWorking;
extern ULONG idRepModeChecked;

// ---- Lines of the repair window ----------------------------------------------------
// Called on the worker; each reaches the window through the dialog thread.
// A line keeps its own copy of its text, so an entry may free or change
// its text once the call returns.

// WM_USER+16 (window operation) or WM_USER+27 (message box) to hwndRep,
// waiting for the answer. 0, 1101 or 1125.
ULONG IniPostRepMsg(SENDREQUEST* pRequest, ULONG msg);
// A new last line; none after a failure (reported).
PREPRECORD IniRepInsertRecord(PCSZ pszText, PVOID pEntry, ULONG ulLineKind, ULONG ulIndex);
// A new text for a line; none does nothing. 0 or 1122.
ULONG IniRepReplaceRecord(PSZ pszText, PREPRECORD pRecord);
// Removes and frees one line. 0 or 1122.
ULONG IniRepDeleteRecord(PREPRECORD pRecord);
// Removes the selected state of one line. 0 or 1122.
ULONG IniRepRemoveEmphasis(PREPRECORD pRecord);
// The lines now selected, in item order. 0 or a code.
ULONG IniRepQuerySelected(std::vector<PREPRECORD>& selected);
// A container query a worker needs the full answer of (a record): the
// dialog performs it when a WM_USER+16 request names INI_MSG_REPQUERY.
struct REPQUERY {
  ULONG msg;
  MPARAM mp1;
  MPARAM mp2;
  MRESULT answer;
};
constexpr ULONG INI_MSG_REPQUERY = WM_USER + 47;
MRESULT IniRepAnswerQuery(MPARAM mp1);

// The box of the passes: kind 1 Yes/No, 2 Yes/No/Cancel, other OK with
// the error icon. The button, or 0 after a failure (reported).
ULONG IniRepAsk(PCSZ pszText, ULONG ulKind);

// Run on the dialog thread when the user selects or deselects a line:
// the cascades of the handle and WPS kinds. A detached line (no entry)
// has none. 0.
ULONG IniRepSelectRecords(PREPRECORD pRecord);
ULONG IniRepDeselectRecord(PREPRECORD pRecord);

// The dump lines of the request and the dialog's state: sequence 0 and 1;
// any other number leaves the buffer as it is (360 characters).
void IniRepDumpGen(PSZ pszBuffer, LONG seq);

// A dump line of a table whose entries carry the common flags (Val, Rea,
// Del, AutoRep, prrRep) and some texts: sequence 0 gives the table's size,
// 1 to `count` an entry's flags and each of its texts that still fits in the
// 360 characters; any other number leaves the buffer as it is.
template <typename Entry>
void IniRepDumpLine(PSZ pszBuffer, PCSZ pszTag, const Entry* table, LONG count, LONG max, LONG seq,
                    std::initializer_list<std::pair<PCSZ, PSZ Entry::*>> texts) {
  if (seq == 0) {
    std::snprintf(pszBuffer, 360, "%s Max=%d Count=%d", pszTag, static_cast<int>(max), static_cast<int>(count));
    return;
  }
  if (seq < 1 || seq > count || table == nullptr) return;
  const Entry& e = table[seq - 1];
  auto yes = [](ULONG flag) { return flag == 1 ? "Yes" : "No"; };
  std::snprintf(pszBuffer, 360, "%s Seq=%d/%d Loc=%p Val=%s Rea=%u Del=%s AutoRep=%s prrRep=%p", pszTag,
                static_cast<int>(seq - 1), static_cast<int>(count), static_cast<const void*>(&e), yes(e.Val),
                static_cast<unsigned>(e.Rea), yes(e.Del), yes(static_cast<ULONG>(e.AutoRep)),
                static_cast<void*>(e.prrRep));
  for (const auto& [label, field] : texts) {
    PCSZ text = e.*field;
    size_t used = std::strlen(pszBuffer);
    if (text == nullptr || std::strlen(text) + used + 5 >= 360) continue;
    std::snprintf(pszBuffer + used, 360 - used, "%s%s", label, text);
  }
}

// ---- Path and drive classification ---------------------------------------------------

// Judges a name: without an application (strict) a drive, path or program
// name; with one, a key name of the shown file and then, where the name
// is no valid path, the key's value. 0 valid or not a path, a reason code,
// or -1 after a failure (reported).
LONG IniRepCheckName(PCSZ pszApp, PCSZ pszName);

// ---- The repair kinds ---------------------------------------------------------------

// Line kinds, also the index of a kind in rkRepKinds.
constexpr ULONG INI_REP_HANDLES = 1;
constexpr ULONG INI_REP_NAMES = 2;
constexpr ULONG INI_REP_OBJECTS = 3;
constexpr ULONG INI_REP_WPS = 4;
constexpr ULONG INI_REP_ZEROLEN = 5;
constexpr ULONG INI_REP_PMPROG = 6;
constexpr ULONG INI_REP_PRINTER = 7;
constexpr ULONG INI_REP_KINDS = 8;

// What the worker and the dialog call of one kind. fill collects the
// table once (judge 1 classifies every path, for the handles); have tells
// whether the table exists; pass is the display and repair pass (the
// objects kind has the location pass as second); clear forgets every
// entry's line; reset frees the table.
struct REPKIND {
  PCSZ pszName;
  ULONG (*pfnFill)(BOOL fJudge);
  BOOL (*pfnHave)();
  ULONG (*pfnPass)(REPREQUEST* pRequest);
  ULONG (*pfnPass2)(REPREQUEST* pRequest);
  void (*pfnClear)();
  void (*pfnReset)();
};
extern REPKIND rkRepKinds[INI_REP_KINDS];

// Each kind's own functions.
ULONG IniRepFillHandles(ULONG ulCheck, ULONG* pulWanted);
ULONG IniRepFillNames();
ULONG IniRepFillObjects();
ULONG IniRepFillWPS();
ULONG IniRepFillZeroLen();
ULONG IniRepFillPMProg();
ULONG IniRepFillPrinter();
BOOL IniRepHaveHandles();
BOOL IniRepHaveNames();
BOOL IniRepHaveObjects();
BOOL IniRepHaveWPS();
BOOL IniRepHaveZeroLen();
BOOL IniRepHavePMProg();
BOOL IniRepHavePrinter();
// The handle table was collected with every path judged and to its end.
BOOL IniRepHandlesJudged();
ULONG IniRepHandles(REPREQUEST* pRequest);
ULONG IniRepNames(REPREQUEST* pRequest);
ULONG IniRepObjects(REPREQUEST* pRequest);
ULONG IniRepLocation(REPREQUEST* pRequest);
ULONG IniRepWPS(REPREQUEST* pRequest);
ULONG IniRepZeroLen(REPREQUEST* pRequest);
ULONG IniRepPMProg(REPREQUEST* pRequest);
ULONG IniRepPrinter(REPREQUEST* pRequest);
void IniRepClearHandles();
void IniRepClearNames();
void IniRepClearObjects();
void IniRepClearWPS();
void IniRepClearZeroLen();
void IniRepClearPMProg();
void IniRepClearPrinter();
void IniRepResetHandles();
void IniRepResetNames();
void IniRepResetObjects();
void IniRepResetWPS();
void IniRepResetZeroLen();
void IniRepResetPMProg();
void IniRepResetPrinter();
ULONG IniRepSelectHandles(PREPRECORD pRecord);
ULONG IniRepDeselectHandle(PREPRECORD pRecord);
ULONG IniRepSelectWPSs(PREPRECORD pRecord);
ULONG IniRepDeselectWPS(PREPRECORD pRecord);

// Resets the tables of every kind.
void IniRepResetAll();

// ---- The common display and repair pass ----------------------------------------------

// The fields every entry carries, by address.
struct REPFIELDS {
  PVOID pEntry = nullptr;
  ULONG* pDel = nullptr;
  LONG* pAutoRep = nullptr;
  PREPRECORD* pprrRep = nullptr;
  PSZ* ppTxt = nullptr;
};

// One kind's part in the pass. text builds a new line text in new memory
// (none: failure, reported); shown is the kind's filter for the repair
// type; question adds the kind's own words before the question (may be
// none); repair saves the entry and changes its profile (0 or a code,
// reported); done is the word appended after a repair.
struct REPPASS {
  ULONG ulKind = 0;
  ULONG ulCount = 0;
  ULONG ulRoutine = 0;
  PVOID pContext = nullptr;
  BOOL fEndInReport = TRUE;  // with the lines standing, Report Only has nothing to do
  PCSZ pszDone = " *** Deleted";
  REPFIELDS (*pfnFields)(PVOID ctx, ULONG index) = nullptr;
  BOOL (*pfnShown)(PVOID ctx, ULONG index, ULONG type) = nullptr;
  PSZ (*pfnText)(PVOID ctx, ULONG index) = nullptr;
  ULONG (*pfnRepair)(PVOID ctx, ULONG index, REPREQUEST* pRequest) = nullptr;
};

// Walks a kind's table as every pass does: deleted entries lose their
// line, ignored ones are passed over, lines are inserted (LoadNeeded 1) or
// walked, and the repair step runs as the mode says. 0 or a code.
ULONG IniRepRunPass(REPREQUEST* pRequest, const REPPASS& pass);
// Answers of a repair step besides 0 and a failure: the entry was not
// repaired and stays as it was (its line unmarked), and the pass goes on
// with the next entry or ends.
constexpr ULONG INI_REP_NOT_DONE = 0xFFFFFFF0u;
constexpr ULONG INI_REP_END_PASS = 0xFFFFFFF1u;

// ---- Dialogs and threads ----------------------------------------------------------------

constexpr ULONG INI_DLG_REPAIR = 1701;
constexpr ULONG INI_DLG_REPOPTIONS = 2001;

MRESULT IniRepDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT IniRepOptionDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void IniRepThread(ULONG ulParam);
void IniRepPrint(ULONG ulParam);

// The line the dialog last handed to the print thread (WM_USER+23), none
// after the last.
PREPRECORD IniRepPrintLine();

// The header of the Write file and of the print, for a given time.
void IniRepHeader(PSZ pszBuffer, ULONG cbBuffer, PCSZ pszWhat, const DATETIME* pTime);

// The message of a thread's end.
constexpr ULONG INI_MSG_REPEND = WM_USER + 24;
