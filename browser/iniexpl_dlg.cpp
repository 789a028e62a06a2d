// Dialog 3901, "Explain INI and EA Entries", and its print and write
// threads. The threads read the list only through the dialog, which
// refuses its commands while one runs.
#include <cstdio>
#include <cstring>
#include <string>

#include "browser/iniexpl.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/iniprf.h"
#include "core/iniprnt.h"
#include "core/iniutil.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosmisc.h"
#include "platform/dos/dossem.h"
#include "platform/dos/dosthread.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl.h"

namespace {

// Runs the Explain dialog and sends its list to a printer or a file on a second thread.
// IniExplainStart marks the dialog busy and creates the thread; the thread obtains list lines by
// messages that the dialog procedure answers, then posts INI_MSG_EXPLAIN_END, on which
// IniExplainEnded gives everything back. Escape sets fESCHit, which the print loop tests before
// each line. The dialog must stay open until the end message arrives, because the threads reach it
// through hwndExplain and hwndExplainListbox.
constexpr ULONG RTN_DIALOG = 173;
constexpr ULONG RTN_POST = 174;
constexpr ULONG RTN_WRITE = 175;
constexpr ULONG RTN_PRINT = 176;
constexpr ULONG ERR_MEMORY = 1501;
constexpr ULONG ERR_BOX = 1502;
constexpr ULONG ERR_THREAD = 1503;
constexpr ULONG ERR_SEM = 1504;
constexpr ULONG ERR_POST = 1506;
// The write thread sends its requests with the first message, while the print thread fetches lines
// with the second.
constexpr ULONG INI_MSG_EXPLAIN_REQUEST = WM_USER + 16;
constexpr ULONG INI_MSG_EXPLAIN_LINE = WM_USER + 23;
constexpr ULONG THREAD_STACK = 180000;

// Set and tested only in code that the dialog procedure runs, so the threads need not touch it.
BOOL fExplainBusy = FALSE;
HWND hwndExplainDisplay = 0;
PSZ pchExplainThreadFile = nullptr;  // the write thread's own copy of the name

// Clears the shared handles and the count before the dialog goes. pchExplainWriteFile is kept, so
// the next opening offers the same file name.
void IniExplainEnd(HWND hwnd, ULONG result) {
  sExplainListCurr = 0;
  hwndExplain = 0;
  hwndExplainListbox = 0;
  IniUtilDismissDlg(hwnd, result, 1508);
}

void IniExplainFail(HWND hwnd, ULONG code) {
  IniErrorExit(code, RTN_DIALOG);
  IniExplainEnd(hwnd, 0xFFFF);
}

void IniExplainHeader(PSZ pszBuffer, ULONG cb) {
  std::snprintf(pszBuffer, cb, "%s", IniPrntHeadingNow("Explain Listbox Contents").c_str());
}

// Called on the worker thread. An earlier error is kept in preference to ERR_POST, so the code
// reported is that of the first failure.
void IniExplainPostEnd(ULONG code, ULONG routine) {
  if (!WinPostMsg(hwndExplain, INI_MSG_EXPLAIN_END, MPFROMLONG(code), MPVOID) && code == 0) code = ERR_POST;
  IniThreadErrorExit(code, routine);
}

ULONG IniExplainStart(HWND hwnd, PFNTHREAD pfnThread, PCSZ pszTitle) {
  fExplainBusy = TRUE;
  IniUtilSetWaitPointer();
  ++sThreadCount;
  // Cleared before the thread is created, since a ready thread may run at once and an old Escape
  // would stop its print loop at the first line.
  fESCHit = FALSE;
  ULONG code = 0;
  if (fOptionDispWrite == 1) {
    hwndExplainDisplay = WinLoadDlg(HWND_DESKTOP, hwnd, IniUtilMiscDlgProc, 0, INI_DLG_PROGRESS,
                                    const_cast<PSZ>(pszTitle));
    if (hwndExplainDisplay == 0) code = ERR_BOX;
  }
  TID tid = 0;
  if (code == 0 && DosCreateThread(&tid, pfnThread, 0, CREATE_READY, THREAD_STACK) != NO_ERROR) code = ERR_THREAD;
  if (code != 0) {
    // Nothing runs: what was taken for the thread is given back.
    fExplainBusy = FALSE;
    IniUtilResetPointer();
    --sThreadCount;
    if (hwndExplainDisplay != 0) WinDestroyWindow(hwndExplainDisplay);
    hwndExplainDisplay = 0;
  }
  return code;
}

void IniExplainEnded(HWND hwnd, ULONG code) {
  fExplainBusy = FALSE;
  IniUtilResetPointer();
  if (hwndExplainDisplay != 0) WinDestroyWindow(hwndExplainDisplay);
  hwndExplainDisplay = 0;
  // Lowers the count by one but not below zero: 2 becomes 1, and 0 stays 0. A failed exchange
  // reloads count, so a change made by another thread in between is not lost.
  LONG count = sThreadCount.load();
  while (count > 0 && !sThreadCount.compare_exchange_weak(count, count - 1)) {
  }
  // The name can be freed here because the write thread posts its end message after its last use
  // of it.
  IniFree(pchExplainThreadFile);
  pchExplainThreadFile = nullptr;
  // Escape closes the dialog as an ordinary end, even when the thread also reported an error. With
  // neither, the dialog stays open for another command.
  if (fESCHit) {
    IniExplainEnd(hwnd, 1);
  } else if (code != 0) {
    IniExplainFail(hwnd, 1);
  }
}

void IniExplainWrite(HWND hwnd) {
  char buffer[CCHMAXPATH] = {};
  if (pchExplainWriteFile != nullptr) std::snprintf(buffer, sizeof buffer, "%s", pchExplainWriteFile);
  LONG chosen = IniDlgGetFile(hwnd, buffer, 75);
  if (chosen == -1) {
    IniExplainFail(hwnd, 1);
    return;
  }
  if (chosen != 0 || buffer[0] == '\0') return;
  // The comparison ignores case, so a name that differs only in case keeps the stored spelling and
  // is not saved again.
  if (pchExplainWriteFile == nullptr || IniStrFoldCmp(buffer, pchExplainWriteFile) != 0) {
    PSZ name = IniStrDup(buffer, ERR_MEMORY);
    if (name == nullptr) {
      IniExplainFail(hwnd, 1);
      return;
    }
    // The old name is freed only once the copy of the new one exists, so a failed copy leaves
    // pchExplainWriteFile valid.
    IniFree(pchExplainWriteFile);
    pchExplainWriteFile = name;
    if (IniOptnPut(75, pchExplainWriteFile) != 0) {
      IniExplainFail(hwnd, 1);
      return;
    }
  }
  pchExplainThreadFile = IniStrDup(pchExplainWriteFile, ERR_MEMORY);
  if (pchExplainThreadFile == nullptr) {
    IniExplainFail(hwnd, 1);
    return;
  }
  // Once the thread has started, IniExplainEnded frees the copied name; if the start fails no end
  // message comes, and it is freed here.
  ULONG code = IniExplainStart(hwnd, IniExplainWriteThread, "Writing");
  if (code != 0) {
    IniFree(pchExplainThreadFile);
    pchExplainThreadFile = nullptr;
    IniExplainFail(hwnd, code);
  }
}

ULONG IniPostExplainMsg(SENDREQUEST* pRequest) {
  return IniPostRequest(hwndExplain, INI_MSG_EXPLAIN_REQUEST, pRequest, ERR_SEM, ERR_POST, RTN_POST);
}

}  // namespace

MRESULT IniExplainDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG: {
      IniDlgInit(hwnd);
      hwndExplain = hwnd;
      hwndExplainListbox = WinWindowFromID(hwnd, INI_EXPLAIN_LIST);
      fESCHit = FALSE;
      sExplainListCurr = 0;
      fExplainBusy = FALSE;
      // The saved name is read only while none is held in memory. An empty option leaves the
      // pointer null, and the file dialog then starts with an empty name.
      if (pchExplainWriteFile == nullptr) {
        char name[INI_OPTN_TEXT] = {};
        if (IniOptnGet(75, name, sizeof name) != 0) {
          IniExplainFail(hwnd, 1);
          return MRFROMLONG(FALSE);
        }
        if (name[0] != '\0') pchExplainWriteFile = IniStrDup(name, ERR_MEMORY);
      }
      // The dialog's creation parameter carries the command number itself in the pointer's place,
      // so it is converted and not dereferenced.
      ULONG command = static_cast<ULONG>(reinterpret_cast<uintptr_t>(PVOIDFROMMP(mp2)));
      if (IniExplainWindow(command) != 0) IniExplainFail(hwnd, 1);
      return MRFROMLONG(FALSE);
    }
    case WM_COMMAND: {
      USHORT command = SHORT1FROMMP(mp1);
      if (fExplainBusy) {
        WinMessageBox(HWND_DESKTOP, hwnd, "You cannot enter a new command until the Print/Write is Finished",
                      pchMainClass, 0, MB_OK | MB_WARNING | MB_MOVEABLE);
        return 0;
      }
      switch (command) {
        case INI_EXPLAIN_PRINT: {
          ULONG code = IniExplainStart(hwnd, IniExplainPrintThread, "Printing");
          if (code != 0) IniExplainFail(hwnd, code);
          return 0;
        }
        case INI_EXPLAIN_WRITE:
          IniExplainWrite(hwnd);
          return 0;
        // Any command other than print and write closes the dialog with result 1.
        default:
          IniExplainEnd(hwnd, 1);
          return 0;
      }
    }
    case WM_CHAR: {
      USHORT fs = SHORT1FROMMP(mp1);
      if ((fs & KC_VIRTUALKEY) && !(fs & KC_KEYUP) && SHORT2FROMMP(mp2) == VK_ESC) {
        fESCHit = TRUE;
        // Escape stops a running print or write; the dialog ends with it.
        if (fExplainBusy) return MRFROMLONG(TRUE);
      }
      break;
    }
    case INI_MSG_EXPLAIN_REQUEST:
      if (IniAnswerRequest(mp1, ERR_SEM, RTN_DIALOG) != 0) IniExplainFail(hwnd, 1);
      return 0;
    case INI_MSG_EXPLAIN_LINE: {
      SHORT index = SHORT1FROMMP(mp1);
      SHORT length = SHORT2FROMMP(mp1);
      auto* buffer = static_cast<PSZ>(PVOIDFROMMP(mp2));
      if (buffer != nullptr && length > 0) {
        // Emptied first, so that a query that copies nothing gives an empty line and not the text
        // of the line before.
        buffer[0] = '\0';
        WinSendMsg(hwndExplainListbox, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(index), length),
                   MPFROMP(buffer));
      }
      // Posted even when nothing was copied, so a request with a null buffer or no length is
      // answered too. An event that is already posted counts as success.
      APIRET rc = DosPostEventSem(hevPrintLine);
      if (rc != NO_ERROR && rc != ERROR_ALREADY_POSTED) IniExplainFail(hwnd, ERR_SEM);
      return 0;
    }
    case INI_MSG_EXPLAIN_END:
      IniExplainEnded(hwnd, LONGFROMMP(mp1));
      return 0;
    case WM_CONTROLPOINTER:
      if (hptrWait != 0 && hptrCurr == hptrWait) return reinterpret_cast<MRESULT>(hptrWait.load());
      break;
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

void IniExplainPrintThread(ULONG) {
  HAB hab = 0;
  HMQ hmq = 0;
  ULONG code = IniThreadInit(&hab, &hmq) != 0 ? 1 : 0;
  if (code == 0) {
    PRINTJOB job;
    job.hab = hab;
    ULONG open = IniPrntOpen(&job);
    // 1: no printer, which the user has been told of: a quiet end.
    if (open != 0 && open != 1) code = 1;
    if (open == 0) {
      IniExplainHeader(job.line, sizeof job.line);
      if (IniPrntLine(&job) != 0) code = 1;
      // Escape is seen between lines, so the line in hand is finished first. It leaves code at 0,
      // and the job is closed in the usual way.
      for (LONG i = 0; code == 0 && i < sExplainListCurr && !fESCHit; ++i) {
        code = IniPrntFetchLine(&job, hwndExplain, INI_MSG_EXPLAIN_LINE, i, ERR_SEM, ERR_POST);
        if (code == 0 && IniPrntLine(&job) != 0) code = 1;
      }
    }
    IniPrntClose(&job);
  }
  IniExplainPostEnd(code, RTN_PRINT);
  IniThreadEnd(hab, hmq);
}

void IniExplainWriteThread(ULONG) {
  HAB hab = 0;
  HMQ hmq = 0;
  ULONG code = IniThreadInit(&hab, &hmq) != 0 ? 1 : 0;
  // Zeroed so that the test before DosCloseEventSem holds even when the thread's setup failed and
  // no semaphore was made.
  SENDREQUEST request{};
  if (code == 0 && DosCreateEventSem(nullptr, &request.hev, 0, TRUE) != NO_ERROR) code = ERR_SEM;
  if (code == 0) {
    char heading[INI_PRINT_LINE + 1];
    IniExplainHeader(heading, sizeof heading);
    code = IniUtilWriteListbox(pchExplainThreadFile, heading, hwndExplainListbox, sExplainListCurr, INI_PRINT_LINE,
                               &request, IniPostExplainMsg);
    // The file name becomes the error text only if a deeper routine has not already held a more
    // exact one.
    if (code != 0 && pchErrorText == nullptr) pchErrorText = IniStrDup(pchExplainThreadFile, 0);
  }
  if (request.hev != 0) DosCloseEventSem(request.hev);
  IniExplainPostEnd(code, RTN_WRITE);
  IniThreadEnd(hab, hmq);
}
