// Memory, heap compaction, the end of every dialog, the wait pointer, a
// worker thread's window environment and the request protocol between
// workers and the window thread.
#include "core/iniutil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/iniglob.h"
#include "core/inihelp.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dossem.h"
#include "platform/dos/dosthread.h"
#include "platform/pm/pmres.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl.h"

// A worker describes window work in a SENDREQUEST on its own stack, posts the address and sleeps
// on the request's semaphore. The window thread does the work, stores the result in the same
// structure and posts that semaphore, which hands the structure back to the worker. Allocation,
// pointer and request helpers pass their codes to the error exit and still return to the caller,
// so callers must test what they get. The pointer handles and the Escape flag are shared by all
// dialogs, and the ticket table is guarded by its own lock.
std::atomic<HPOINTER> hptrOld{0};
std::atomic<HPOINTER> hptrWait{0};
std::atomic<HPOINTER> hptrCurr{0};
std::atomic<HPOINTER> hptrCurrMLE{0};

// ---- Memory -------------------------------------------------------------------
// Every allocation of the program goes through these four, so that a
// failure is reported with the caller's code (or kept silent with code 0).

void* IniMalloc(size_t size, ULONG code) {
  // A size of 0 becomes 1 because malloc(0) may return null, which would look like a failure here.
  void* block = std::malloc(size ? size : 1);
  // The report does not end the call: after it the null still reaches the caller.
  if (block == nullptr && code != 0) IniErrorExit(code, 100);
  return block;
}

void* IniCalloc(size_t count, size_t size, ULONG code) {
  void* block = std::calloc(count ? count : 1, size ? size : 1);
  if (block == nullptr && code != 0) IniErrorExit(code, 101);
  return block;
}

void* IniRealloc(void* block, size_t size, ULONG code) {
  // When this fails the old block is still allocated and belongs to the caller, so the result must
  // not overwrite the only pointer to it.
  void* moved = std::realloc(block, size ? size : 1);
  if (moved == nullptr && code != 0) IniErrorExit(code, 99);
  return moved;
}

void IniFree(void* block) { std::free(block); }

PSZ IniStrDup(PCSZ psz, ULONG code) {
  if (psz == nullptr) return nullptr;
  size_t length = std::strlen(psz);
  // The copy belongs to the caller, who releases it with IniFree; a null text gives null without
  // any report.
  PSZ copy = static_cast<PSZ>(IniMalloc(length + 1, code));
  if (copy != nullptr) std::memcpy(copy, psz, length + 1);
  return copy;
}

int IniStrFoldCmp(PCSZ a, PCSZ b, size_t n) {
  auto fold = [](char c) {
    // Going through unsigned char keeps bytes from 128 up positive, so they sort after ASCII
    // instead of before it.
    auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
  };
  for (size_t i = 0; i < n; ++i) {
    int ca = fold(a[i]);
    int cb = fold(b[i]);
    // "Ab" against "aC" folds to 97 = 97, then 98 against 99, and gives -1.
    if (ca != cb) return ca - cb;
    // Both characters are equal here, so one zero means both texts end; with the default n this is
    // what stops the loop.
    if (ca == 0) break;
  }
  return 0;
}

ULONG IniLoadString(ULONG id, PSZ pszBuffer, ULONG cbBuffer) {
  if (cbBuffer == 0) return 0;
  // The buffer holds an empty text even when the string cannot be loaded.
  pszBuffer[0] = '\0';
  LONG length = WinLoadString(habMain, RES_PROGRAM, id, static_cast<LONG>(cbBuffer), pszBuffer);
  return length > 0 ? static_cast<ULONG>(length) : 0;
}

// ---- Heap and dialogs ---------------------------------------------------------

ULONG IniUtilHeapMin(ULONG code) {
  (void)code;  // the host's heap gives memory back by itself: nothing can fail
  // A PM error left behind by the last command is noted for the dump.
  IniGetPMError(habMain, FALSE, FALSE, TRUE);
  // Reporting 0 has effects too: it records routine 88 and ends a tool that is waiting for that
  // routine's success.
  IniErrorExit(0, 88);
  return 0;
}

BOOL IniUtilDismissDlg(HWND hwndDlg, ULONG ulResult, ULONG ulHeapCode) {
  // While an error is pending the heap is left alone, so that the dump
  // sees it as the failure left it.
  if (fSysLogErr == 0 && IniUtilHeapMin(ulHeapCode) != 0) ulResult = 0xFFFF;
  // The owner is asked for before the dismissal, while the dialog's window is still there to
  // query.
  IniHelpSetActive(WinQueryWindow(hwndDlg, QW_OWNER), TRUE, FALSE);
  if (hwndObject != 0 && hwndDlg == hwndToolsInitial) {
    if (hwndHelpAssoc == hwndDlg) IniTerminateHelp(hwndDlg);
    // Posted rather than sent, so this dialog is dismissed without waiting for the receiver to
    // handle the message.
    WinPostMsg(hwndObject, WM_USER + 74, MPFROMHWND(hwndDlg), MPVOID);
  }
  return WinDismissDlg(hwndDlg, ulResult);
}

void IniUtilWarn(HWND hwndOwner, PCSZ pszText) {
  WinMessageBox(HWND_DESKTOP, hwndOwner, pszText, pchMainClass, 0, MB_OK | MB_WARNING | MB_MOVEABLE);
}

void IniUtilCheck(HWND hwndDlg, ULONG idItem, BOOL fCheck) {
  WinSendDlgItemMsg(hwndDlg, idItem, BM_SETCHECK, MPFROMSHORT(fCheck ? 1 : 0), MPVOID);
}

BOOL IniUtilChecked(HWND hwndDlg, ULONG idItem) {
  return SHORT1FROMMR(WinSendDlgItemMsg(hwndDlg, idItem, BM_QUERYCHECK, MPVOID, MPVOID)) != 0;
}

// ---- Pointer --------------------------------------------------------------------

ULONG IniUtilSetWaitPointer() {
  ULONG code = 0;
  if (hptrOld == 0) hptrOld = WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE);
  if (hptrWait == 0) hptrWait = WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE);
  // Only a real change calls the system. After a failure hptrCurr keeps its old value, so the next
  // call tries again.
  if (hptrCurr != hptrWait) {
    if (WinSetPointer(HWND_DESKTOP, hptrWait)) {
      hptrCurr = hptrWait.load();
      hptrCurrMLE = hptrWait.load();
    } else {
      code = 616;
    }
  }
  IniErrorExit(code, 89);
  return code;
}

ULONG IniUtilResetPointer() {
  ULONG code = 0;
  if (hptrOld == 0) hptrOld = WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE);
  if (hptrCurr != hptrOld) {
    if (WinSetPointer(HWND_DESKTOP, hptrOld)) {
      hptrCurr = hptrOld.load();
      hptrCurrMLE = hptrOld.load();
    } else {
      code = 616;
    }
  }
  // The error exit calls this function with its error already pending, so a 616 from here joins
  // the trace instead of opening another dump.
  IniErrorExit(code, 90);
  return code;
}

void IniUtilNoteEsc(MPARAM mp1, MPARAM mp2) {
  USHORT fs = SHORT1FROMMP(mp1);
  if ((fs & KC_VIRTUALKEY) && !(fs & KC_KEYUP) && SHORT2FROMMP(mp2) == VK_ESC) fESCHit = TRUE;
}

MRESULT IniUtilDlgPointer(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // Before the first wait pointer both handles are 0 and would compare equal, hence the test for
  // 0.
  if (hptrWait != 0 && hptrCurr == hptrWait) {
    if (msg == WM_CONTROLPOINTER) return reinterpret_cast<MRESULT>(hptrWait.load());
    WinSetPointer(HWND_DESKTOP, hptrWait);
    return MRFROMLONG(TRUE);
  }
  return WinDefDlgProc(hwndDlg, msg, mp1, mp2);
}

// ---- Worker threads -------------------------------------------------------------

namespace {

std::mutex mtxTickets;
std::map<ULONG, void*> mapTickets;
ULONG ulNextTicket = 1;

}  // namespace

ULONG IniUtilTicket(void* pRequest) {
  std::lock_guard<std::mutex> lock(mtxTickets);
  ULONG ticket = ulNextTicket++;
  // After ticket 4294967295 the counter wraps to 0 and is moved to 1, which keeps 0 free to mean
  // no ticket.
  if (ulNextTicket == 0) ulNextTicket = 1;
  mapTickets[ticket] = pRequest;
  return ticket;
}

void* IniUtilRedeem(ULONG ulTicket) {
  std::lock_guard<std::mutex> lock(mtxTickets);
  auto it = mapTickets.find(ulTicket);
  if (it == mapTickets.end()) return nullptr;
  void* pRequest = it->second;
  // Lookup and removal happen under one lock, so two threads cannot both get the same request.
  mapTickets.erase(it);
  return pRequest;
}

ULONG IniQueryThreadId() { return PlatQueryThreadOrdinal(); }

ULONG IniThreadInit(HAB* phab, HMQ* phmq) {
  ULONG code = 0;
  *phmq = 0;
  *phab = WinInitialize(0);
  if (*phab == 0) {
    code = 631;
  } else {
    *phmq = WinCreateMsgQueue(*phab, 30);
    if (*phmq == 0) {
      code = 632;
    } else if (!WinCancelShutdown(*phmq, TRUE)) {
      // Keeps a system shutdown from putting WM_QUIT into this worker's queue. On 633 both handles
      // are set and still need IniThreadEnd.
      code = 633;
    }
  }
  IniThreadErrorExit(code, 149);
  return code;
}

void IniThreadEnd(HAB hab, HMQ hmq) {
  // Accepts what a failed IniThreadInit leaves: no anchor block means nothing to release, and a
  // missing queue is skipped. The queue goes before the anchor block it was created on.
  if (hab == 0) return;
  if (hmq != 0) WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
}

ULONG IniPostRequest(HWND hwndTarget, ULONG msg, SENDREQUEST* pRequest, ULONG codeSem,
                     ULONG codePost, ULONG routine) {
  ULONG code = 0;
  ULONG posts = 0;
  // A semaphore left reset by an earlier failure fails at once: waiting
  // on it could never end.
  APIRET rc = DosResetEventSem(pRequest->hev, &posts);
  aprDosErr = rc;
  if (rc != NO_ERROR) {
    code = codeSem;
  } else if (!WinPostMsg(hwndTarget, msg, MPFROMP(pRequest), MPVOID)) {
    code = codePost;
  } else {
    // The wait has no time limit, because the window thread holds a pointer into this worker's
    // stack until it answers. Every handler of such a message must therefore post the semaphore.
    rc = DosWaitEventSem(pRequest->hev, SEM_INDEFINITE_WAIT);
    aprDosErr = rc;
    if (rc != NO_ERROR) code = codeSem;
  }
  IniThreadErrorExit(code, routine);
  return code;
}

ULONG IniPostListboxMsg(SENDREQUEST* pRequest) {
  return IniPostRequest(hwndPost, WM_USER + 16, pRequest, 615, 625, 96);
}

ULONG IniPostEAMsg(SENDREQUEST* pRequest, ULONG msg) {
  return IniPostRequest(hwndPost, msg, pRequest, 1309, 1325, 36);
}

ULONG IniUtilWriteListbox(PCSZ pszFile, PCSZ pszHeading, HWND hwndListbox, LONG count, ULONG cchLine,
                          SENDREQUEST* pRequest, ULONG (*pfnPost)(SENDREQUEST*)) {
  std::FILE* file = pszFile != nullptr ? PlatFopen(pszFile, "w") : nullptr;
  if (file == nullptr) {
    // The worker shows this box itself; the dialog stays usable.
    std::string text = std::string("Could not Open - ") + (pszFile != nullptr ? pszFile : "");
    WinMessageBox(HWND_DESKTOP, hwndMain, text.c_str(), pchMainClass, 0, MB_OK | MB_WARNING | MB_MOVEABLE);
    return 0;
  }
  ULONG code = 0;
  if (pszHeading != nullptr && std::fprintf(file, "%s\n", pszHeading) < 0) code = 1;
  // With cchLine 80 the buffer has 81 bytes, and index 80 is kept for the terminating zero.
  std::vector<char> line(cchLine + 1);
  for (LONG i = 0; code == 0 && i < count && !fESCHit; ++i) {
    // Cleared for each item, so a query that copies nothing writes an empty line and not the
    // previous item's text.
    line[0] = '\0';
    pRequest->hwnd = hwndListbox;
    pRequest->msg = LM_QUERYITEMTEXT;
    pRequest->mp1 = MPFROM2SHORT(static_cast<USHORT>(i), static_cast<USHORT>(cchLine));
    pRequest->mp2 = MPFROMP(line.data());
    code = pfnPost(pRequest);
    line[cchLine] = '\0';
    if (code == 0 && std::fprintf(file, "%s\n", line.data()) < 0) code = 1;
  }
  // Buffered text may reach the disk only now, so a failed close counts as a write failure, but an
  // earlier code is kept.
  if (std::fclose(file) != 0 && code == 0) code = 1;
  return code;
}

APIRET IniPostRequestSem(SENDREQUEST* pRequest) {
  APIRET rc = DosPostEventSem(pRequest->hev);
  // The waiting worker is released in either case, so a semaphore that was already posted counts
  // as success.
  if (rc == ERROR_ALREADY_POSTED) rc = NO_ERROR;
  aprDosErr = rc;
  return rc;
}

ULONG IniAnswerRequest(MPARAM mp1, ULONG codePost, ULONG routine) {
  SENDREQUEST* request = static_cast<SENDREQUEST*>(PVOIDFROMMP(mp1));
  // The result must be stored before the semaphore is posted: once released, the worker may return
  // and its request is gone, so nothing reads the request after that.
  request->result = LONGFROMMR(WinSendMsg(request->hwnd, request->msg, request->mp1, request->mp2));
  ULONG code = IniPostRequestSem(request) == NO_ERROR ? 0 : codePost;
  IniErrorExit(code, routine);
  return code;
}

ULONG IniAnswerMessageBox(HWND hwndOwner, MPARAM mp1, ULONG codePost, ULONG routine) {
  SENDREQUEST* request = static_cast<SENDREQUEST*>(PVOIDFROMMP(mp1));
  ULONG style;
  // No message is sent for this request; msg selects the buttons and mp1 carries the text, which
  // must stay valid until the answer.
  switch (request->msg) {
    case 1: style = MB_YESNO | MB_QUERY; break;
    case 2: style = MB_YESNOCANCEL | MB_QUERY; break;
    default: style = MB_OK | MB_WARNING; break;
  }
  WinAlarm(HWND_DESKTOP, WA_NOTE);
  ULONG answer = WinMessageBox(HWND_DESKTOP, hwndOwner, static_cast<PCSZ>(PVOIDFROMMP(request->mp1)),
                               pchMainClass, 0, style | MB_MOVEABLE);
  request->result = LOUSHORT(answer);
  ULONG code = IniPostRequestSem(request) == NO_ERROR ? 0 : codePost;
  IniErrorExit(code, routine);
  return code;
}

BOOL IniUtilBusyRefuses(MPARAM mp2) {
  // With one worker running, a menu command is refused, while a command with source 0 goes through
  // without a beep.
  if (sThreadCount <= 0 || SHORT1FROMMP(mp2) == CMDSRC_OTHER) return FALSE;
  WinAlarm(HWND_DESKTOP, WA_ERROR);
  return TRUE;
}
