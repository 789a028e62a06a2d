// The error exit, the routine trace and the message ring; memory, heap
// compaction, the end of every dialog, the wait pointer; a worker
// thread's window environment and the one protocol by which a worker has
// the window thread do window work for it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <ctime>

#include "core/inihost.h"
#include "platform/os2def.h"
#include "platform/pm/pmdef.h"

// ---- Error state ------------------------------------------------------------
// Reports arrive from any thread, so every value is atomic; the error exit
// serialises its own changes.

constexpr ULONG INI_TRACE_MAX = 30;

extern std::atomic<ULONG> fSysLogErr;         // code of the pending error, 0 none
extern std::atomic<ULONG> usErrorRoutine;     // routine of the latest report
extern std::atomic<ULONG> usSysErrorRoutine;  // routine that made the error pending
extern std::atomic<ULONG> aprDosErr;          // last failing system call's code
extern std::atomic<ULONG> aprSysDosErr;       // aprDosErr when the error became pending
extern std::atomic<BOOL> fContinueError;      // the user chose to go on
extern std::atomic<ULONG> aprErrTrace[INI_TRACE_MAX];
extern std::atomic<LONG> sErrTraceNext;       // trace entries filled since pending
extern std::atomic<ULONG> idPMError;          // PM error captured for the pending error
extern PSZ pszPMError;                        // its message text, owned
extern std::atomic<ULONG> idPMTest;           // PM error noted by a test capture
extern PSZ pchErrorText;                      // supplemental error text, owned

// The error exit for worker threads: reports, then waits while a dump
// started for a shown file is pending.
ULONG IniThreadErrorExit(ULONG code, ULONG routine);

// Captures the last PM error of the anchor block into idPMError (test 0)
// or idPMTest (test 1); show 1 also shows it; reset 1 forgets the capture.
void IniGetPMError(HAB hab, BOOL fShow, BOOL fReset, BOOL fTest);

// The calling thread's last PM error (and so clears it).
ERRORID IniReturnPMErr();

// "Error Routine seq=%d/%d Routine=%u" for a filled trace entry below 30;
// otherwise the buffer is left as it is.
void IniDumpErrRtn(PSZ pszBuffer, LONG seq);

// The last code reported that is not 0, 1 or -1 (starts as 1).
ULONG IniErrorLastCode();


// ---- Message ring -------------------------------------------------------------

struct MSGRECORD {
  HWND Window;
  ULONG Msg;
  ULONG mp1;
  ULONG mp2;
  time_t Time;
  ULONG us1;
  ULONG us2;
};

constexpr LONG INI_MSG_RING = 100;

extern MSGRECORD* pmsgMain;  // 100 entries, allocated on the first message
extern LONG sCurMessage;     // index of the newest entry

// Records one message; 0 or 605.
ULONG IniRecordMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, ULONG us1, ULONG us2);

// The message record file line for one entry (without the newline), with
// the time as the 24-character date text.
void IniFormatMessageRecord(const MSGRECORD* pRecord, PCSZ pszTime, PSZ pszLine, ULONG cbLine);

// ---- Heap, dialogs and pointers ---------------------------------------------

ULONG IniUtilHeapMin(ULONG code);
BOOL IniUtilDismissDlg(HWND hwndDlg, ULONG ulResult, ULONG ulHeapCode);
// The program's warning box with OK, owned by hwndOwner.
void IniUtilWarn(HWND hwndOwner, PCSZ pszText);
inline void IniUtilWarn(HWND hwndOwner, const std::string& text) { IniUtilWarn(hwndOwner, text.c_str()); }
// A check box or radio button of a dialog: sets its check, and whether it
// is checked.
void IniUtilCheck(HWND hwndDlg, ULONG idItem, BOOL fCheck);
BOOL IniUtilChecked(HWND hwndDlg, ULONG idItem);

// Set from the window thread and from a failing worker's error exit.
extern std::atomic<HPOINTER> hptrOld;      // the system arrow
extern std::atomic<HPOINTER> hptrWait;     // the system wait pointer
extern std::atomic<HPOINTER> hptrCurr;     // the pointer these functions set last
extern std::atomic<HPOINTER> hptrCurrMLE;  // the same, for the pane and menu subclasses

ULONG IniUtilSetWaitPointer();
ULONG IniUtilResetPointer();
// A dialog's WM_CONTROLPOINTER or WM_MOUSEMOVE: while the wait pointer is
// up it stays over every control of the dialog; otherwise the default
// dialog processing.
MRESULT IniUtilDlgPointer(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
// A dialog's WM_CHAR: the Esc key going down raises fESCHit, which the
// workers test between items.
void IniUtilNoteEsc(MPARAM mp1, MPARAM mp2);

// ---- Worker threads -------------------------------------------------------------

// A worker's request to a window; lives on the worker's stack.
struct SENDREQUEST {
  HEV hev;        // created posted by the worker, closed before it ends
  HWND hwnd;      // window the message is sent to (WM_USER+16)
  ULONG msg;      // message to send; for WM_USER+27 the box kind
  ULONG result;   // filled by the window thread
  MPARAM mp1;     // first parameter; for WM_USER+27 the text
  MPARAM mp2;     // second parameter
};

// The calling thread's ordinal (compared with ulMainThread).
ULONG IniQueryThreadId();

ULONG IniThreadInit(HAB* phab, HMQ* phmq);
void IniThreadEnd(HAB hab, HMQ hmq);

// A thread's parameter is 32 bits wide, so a request travels to its thread
// as a ticket (never 0) that the thread exchanges for the request once.
// Redeeming a ticket that is not held gives nullptr.
ULONG IniUtilTicket(void* pRequest);
void* IniUtilRedeem(ULONG ulTicket);

// Resets the request's semaphore, posts msg with the request to the
// target, waits for the answer, reports and returns 0, codeSem or codePost.
ULONG IniPostRequest(HWND hwndTarget, ULONG msg, SENDREQUEST* pRequest, ULONG codeSem,
                     ULONG codePost, ULONG routine);

// WM_USER+16 to hwndPost: the window thread sends the request's message.
ULONG IniPostListboxMsg(SENDREQUEST* pRequest);
// The EA worker's requests to hwndPost (WM_USER+27, +29, +31, +32, +33).
ULONG IniPostEAMsg(SENDREQUEST* pRequest, ULONG msg);

// The window thread's side: WM_USER+16 sends the request's message and
// posts its semaphore; a post failure is reported with codePost.
// WM_USER+27 shows the asked-for box owned by hwndOwner. Both return 0 or
// the reported code.
ULONG IniAnswerRequest(MPARAM mp1, ULONG codePost, ULONG routine);
ULONG IniAnswerMessageBox(HWND hwndOwner, MPARAM mp1, ULONG codePost, ULONG routine);

// A worker's write of a list box into the file pszFile: the heading line
// first when there is one, then lines 0 to count-1 as the user sees them
// (at most cchLine characters each), each asked of the window thread through
// pfnPost with the request, whose semaphore the caller created. Stops at
// Escape. A file that cannot be opened is shown in a box and is no failure.
// 0, the post's code, or 1 when the file could not be written.
ULONG IniUtilWriteListbox(PCSZ pszFile, PCSZ pszHeading, HWND hwndListbox, LONG count, ULONG cchLine,
                          SENDREQUEST* pRequest, ULONG (*pfnPost)(SENDREQUEST*));

// Ends a request on the window thread: posts the semaphore; one that is
// posted already is no failure.
APIRET IniPostRequestSem(SENDREQUEST* pRequest);

// The busy rule: while a worker runs, a command from the user (a non-zero
// command source: menu, accelerator, push button, toolbar) gets the error
// beep and is refused; commands the program posts itself (source 0) run.
// TRUE when the WM_COMMAND with this mp2 is refused.
BOOL IniUtilBusyRefuses(MPARAM mp2);

// ---- Strings --------------------------------------------------------------------

// A copy of a text in new memory (silent when code is 0).
PSZ IniStrDup(PCSZ psz, ULONG code);
// Compares two texts with the ASCII letters folded to lower case (other
// bytes compare as they are), at most n characters: <0, 0 or >0.
int IniStrFoldCmp(PCSZ a, PCSZ b, size_t n = SIZE_MAX);
// Loads string-table entry id into the buffer; its length, 0 when missing.
ULONG IniLoadString(ULONG id, PSZ pszBuffer, ULONG cbBuffer);
