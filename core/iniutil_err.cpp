// The error exit: pending error, routine trace, the 704 question, the end
// of a tool on its routine's success; PM error capture; the message ring.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/inicommn.h"
#include "core/iniglob.h"
#include "core/inidump.h"
#include "core/inilog.h"
#include "core/iniutil.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pmwin.h"

std::atomic<ULONG> fSysLogErr{0};
std::atomic<ULONG> usErrorRoutine{0};
std::atomic<ULONG> usSysErrorRoutine{0};
std::atomic<ULONG> aprDosErr{0};
std::atomic<ULONG> aprSysDosErr{0};
std::atomic<BOOL> fContinueError{0};
std::atomic<ULONG> aprErrTrace[INI_TRACE_MAX];
std::atomic<LONG> sErrTraceNext{0};
std::atomic<ULONG> idPMError{0};
PSZ pszPMError = nullptr;
std::atomic<ULONG> idPMTest{0};
PSZ pchErrorText = nullptr;

MSGRECORD* pmsgMain = nullptr;
LONG sCurMessage = 0;

namespace {

// Reports come from any thread; one lock keeps each report's steps
// together. It is never held across a message box or the dump dialog,
// which may take their time and may report themselves.
std::recursive_mutex mtxErrorExit;
std::mutex mtxMessageRing;
std::atomic<MSGRECORD*> pmsgRing{nullptr};  // pmsgMain, readable without the lock
std::mutex mtxPMError;

// Private to the error exit: the last code reported that is not 0, 1 or -1.
ULONG ulLastErrorCode = 1;

constexpr ULONG CODE_REPORTED = 1;
constexpr ULONG CODE_DIALOG_REPORTED = static_cast<ULONG>(-1);
constexpr ULONG CODE_WRITE_FAILED = 704;

constexpr char szWriteQuestion[] =
    "An Attempt to Write to an INI File has Failed.\n\nIf you know what caused the error and "
    "would like to continue, Reply YES. Otherwise the Error Dump Dialog will be displayed with a "
    "Logic Error of 704.\n\nThere are conditions where continuing will cause a subsequent error.";

BOOL IniIsQuietCode(ULONG code) {
  return code == 0 || code == CODE_REPORTED || code == CODE_DIALOG_REPORTED;
}

// The first failure of a run: asks about a failed write, makes the error
// pending and shows the dump. Called without the lock held.
void IniErrorFirst(ULONG code, ULONG routine) {
  // A failed write may be harmless; the user decides before anything
  // becomes pending. The tool state is left alone until after the answer,
  // so a tool whose user goes on can still end on its routine's success.
  if (code == CODE_WRITE_FAILED) {
    ULONG answer = WinMessageBox(HWND_DESKTOP, hwndMain, szWriteQuestion, pchMainClass, 0,
                                 MB_YESNO | MB_WARNING | MB_MOVEABLE);
    if (answer == MBID_YES) {
      std::lock_guard<std::recursive_mutex> lock(mtxErrorExit);
      fContinueError = TRUE;
      return;
    }
  }
  {
    std::lock_guard<std::recursive_mutex> lock(mtxErrorExit);
    if (fSysLogErr != 0) {
      // Another thread's failure became pending while the question was
      // open: this report joins its trace.
      LONG next = sErrTraceNext;
      if (next < static_cast<LONG>(INI_TRACE_MAX)) {
        aprErrTrace[next] = routine;
        sErrTraceNext = next + 1;
      }
      return;
    }
    // The dump dialog becomes the tool's first dialog, and its end ends
    // the tool.
    if (fToolsSpecial && sToolsMode != 1) {
      sToolsMode = 1;
      hwndToolsInitial = 0;
      ulToolsRoutine = 0;
    }
    fSysLogErr = code;
    aprSysDosErr = aprDosErr.load();
    usSysErrorRoutine = routine;
  }
  IniGetPMError(0, FALSE, FALSE, FALSE);
  IniUtilResetPointer();
  if (hwndMain != 0 && pchCurrentWindow != nullptr) {
    // Reset before the post: the window thread may run the dialog and
    // post the semaphore again before this thread would get to a reset.
    // Source 0, so that the busy rule lets the command through while the
    // failing worker is still counted.
    DosResetEventSem(hevDumpWorking, nullptr);
    WinPostMsg(hwndMain, WM_COMMAND, MPFROMSHORT(INI_CMD_DUMP), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
  } else {
    WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, IniDumpDlgProc, 0, INI_DLG_DUMP, nullptr);
  }
}

}  // namespace

ULONG IniErrorExit(ULONG code, ULONG routine) {
  std::unique_lock<std::recursive_mutex> lock(mtxErrorExit);
  if (fContinueError) {
    // The user went on: the callers' reports of the same failure follow.
    if (code == CODE_REPORTED || code == CODE_DIALOG_REPORTED || code == ulLastErrorCode) return code;
    fContinueError = FALSE;
    ulLastErrorCode = CODE_REPORTED;
  }
  usErrorRoutine = routine;
  if (!IniIsQuietCode(code)) ulLastErrorCode = code;

  if (code == 0) {
    if (fToolsSpecial && routine == ulToolsRoutine && sToolsMode != 1) {
      HWND target = hwndObject != 0 ? hwndObject : hwndMain;
      lock.unlock();
      WinPostMsg(target, WM_USER + 74, MPFROMLONG(routine), MPVOID);
    }
    return code;
  }

  if (fSysLogErr != 0) {
    LONG next = sErrTraceNext;
    if (next < static_cast<LONG>(INI_TRACE_MAX)) {
      aprErrTrace[next] = routine;
      sErrTraceNext = next + 1;
    }
    return code;
  }

  // Older entries stay and are overwritten as the new trace grows.
  sErrTraceNext = 0;
  lock.unlock();
  IniErrorFirst(code, routine);
  return code;
}

ULONG IniThreadErrorExit(ULONG code, ULONG routine) {
  IniErrorExit(code, routine);
  if (pchCurrentWindow != nullptr && !fToolsSpecial && IniQueryThreadId() != ulMainThread &&
      hevDumpWorking != 0) {
    DosWaitEventSem(hevDumpWorking, SEM_INDEFINITE_WAIT);
  }
  return code;
}

ULONG IniErrorLastCode() {
  std::lock_guard<std::recursive_mutex> lock(mtxErrorExit);
  return ulLastErrorCode;
}

void IniGetPMError(HAB hab, BOOL fShow, BOOL fReset, BOOL fTest) {
  std::lock_guard<std::mutex> lock(mtxPMError);
  if (fReset) {
    idPMError = 0;
    IniFree(pszPMError);
    pszPMError = nullptr;
  }
  if (fTest ? idPMTest != 0 : idPMError != 0) return;

  ERRORID id = WinGetLastError(hab);
  if (id == 0) return;
  // 0x2080 follows many harmless calls; only a test capture keeps it.
  if (!fTest && ERRORIDERROR(id) == PMERR_OBJECT_NOT_FOUND) return;
  if (fTest) {
    idPMTest = id;
    if (idPMError != 0) return;
  } else {
    idPMError = id;
  }
  // The layer keeps no message texts with its errors; the program's own
  // texts of the PM errors it knows stand in for them.
  IniFree(pszPMError);
  pszPMError = IniErrorText(ERRORIDERROR(id), hab);
  if (fShow && pszPMError) {
    char caption[40];
    std::snprintf(caption, sizeof caption, "PM Error Found = %04x", ERRORIDERROR(id));
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, pszPMError, caption, 0, MB_OK | MB_WARNING | MB_MOVEABLE);
  }
}

ERRORID IniReturnPMErr() { return WinGetLastError(habMain); }

void IniDumpErrRtn(PSZ pszBuffer, LONG seq) {
  if (seq < 0 || seq >= static_cast<LONG>(INI_TRACE_MAX)) return;
  ULONG routine = aprErrTrace[seq];
  if (routine == 0) return;
  std::sprintf(pszBuffer, "Error Routine seq=%d/%d Routine=%u", static_cast<int>(seq), static_cast<int>(seq),
               static_cast<unsigned>(routine));
}

void IniFormatMessageRecord(const MSGRECORD* pRecord, PCSZ pszTime, PSZ pszLine, ULONG cbLine) {
  std::snprintf(pszLine, cbLine, "Msg Loc=%p Time=%s Window=%X Msg=%X mp1=%lX mp2=%lX us1=%u us2=%u",
                static_cast<const void*>(pRecord), pszTime, static_cast<unsigned>(pRecord->Window),
                static_cast<unsigned>(pRecord->Msg), static_cast<unsigned long>(pRecord->mp1),
                static_cast<unsigned long>(pRecord->mp2), static_cast<unsigned>(pRecord->us1),
                static_cast<unsigned>(pRecord->us2));
}

ULONG IniRecordMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, ULONG us1, ULONG us2) {
  // The ring is allocated outside the lock, because a failed allocation
  // reports, and the dump dialog that the report opens records messages.
  MSGRECORD* fresh = nullptr;
  if (pmsgRing.load() == nullptr) {
    fresh = static_cast<MSGRECORD*>(IniCalloc(INI_MSG_RING, sizeof(MSGRECORD), 605));
    if (fresh == nullptr) {
      IniErrorExit(605, 94);
      return 605;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mtxMessageRing);
    if (pmsgMain == nullptr && fresh != nullptr) {
      pmsgMain = fresh;
      pmsgRing = fresh;
      sCurMessage = 0;
      fresh = nullptr;
    } else {
      sCurMessage = (sCurMessage + 1) % INI_MSG_RING;
    }
    MSGRECORD* entry = &pmsgMain[sCurMessage];
    entry->Window = hwnd;
    entry->Msg = msg;
    entry->mp1 = LONGFROMMP(mp1);
    entry->mp2 = LONGFROMMP(mp2);
    entry->Time = std::time(nullptr);
    entry->us1 = us1;
    entry->us2 = us2;
    if (pfMessageRecord != nullptr) {
      char when[32];
      char line[200];
      IniLogCTime(when, sizeof when);
      IniFormatMessageRecord(entry, when, line, sizeof line);
      std::fprintf(pfMessageRecord, "%s\n", line);
      std::fflush(pfMessageRecord);
    }
  }
  IniFree(fresh);  // another thread made the ring first
  IniErrorExit(0, 94);
  return 0;
}
