// The EA Test dialog, with the write and print of its list, and the EA
// defaults dialog.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/inihelp.h"
#include "core/iniprf.h"
#include "core/iniprnt.h"
#include "core/iniutil.h"
#include "eafunc/iniea.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosmisc.h"
#include "platform/dos/dospath.h"
#include "platform/dos/dossem.h"
#include "platform/dos/dosthread.h"
#include "platform/pm/pmctl.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl.h"

// Runs the dialog that lists one result line per tested name, and the dialog that edits the EA
// defaults. A write or print command raises the busy flag and starts a thread; the thread reads
// the list through messages the dialog answers, then sends INI_MSG_EATEST_ENDED, which clears the
// busy state. Both threads use the window handles and line count held in globals here, so these
// must stay valid until that message is handled. In the defaults dialog the check boxes take
// effect on OK, while a new directory or log name is stored and used at once.
HWND hwndEATest = 0;
HWND hwndEATestListbox = 0;
LONG sEATestListCurr = 0;
HWND hwndEATestDisplay = 0;
PSZ pchEAWriteFile = nullptr;
std::atomic<ULONG> ulEATestEnded{0};

namespace {

constexpr ULONG RTN_DEFAULTS = 33;
constexpr ULONG RTN_TESTDLG = 114;
constexpr ULONG RTN_PRINT = 115;
constexpr ULONG RTN_POSTTEST = 116;
constexpr ULONG RTN_WRITE = 117;

constexpr ULONG ERR_PROGRESS = 1340;
constexpr ULONG ERR_THREAD = 1341;
constexpr ULONG ERR_DISMISS = 1342;
constexpr ULONG ERR_SEM = 1343;
constexpr ULONG ERR_POST = 1344;
constexpr ULONG ERR_DEFDISMISS = 1301;

constexpr ULONG SET_TESTWRITE = 53;
constexpr ULONG SET_DEFDIR = 56;
constexpr ULONG SET_EALOG = 68;
constexpr ULONG INI_EA_STACK = 180000;
constexpr ULONG INI_EA_LINE = 360;

// Raised before a thread is created and lowered by the undo step or by the end message. While it
// is up the dialog refuses commands.
BOOL fEATestBusy = FALSE;
// The write thread's own copy of its file name.
PSZ pchEAWriteThreadFile = nullptr;

// ---- Test dialog ------------------------------------------------------------------

void IniEATestEnd(HWND hwnd, ULONG result) {
  sEATestListCurr = 0;
  hwndEATest = hwndEATestListbox = 0;
  IniUtilDismissDlg(hwnd, result, ERR_DISMISS);
}

// A code of 0 becomes 1, so the report gets a nonzero code. The progress box goes first, because
// IniEATestEnd dismisses the dialog without touching it. Callers return straight afterwards.
void IniEATestFail(HWND hwnd, ULONG code) {
  IniErrorExit(code == 0 ? 1 : code, RTN_TESTDLG);
  if (hwndEATestDisplay != 0) WinDestroyWindow(hwndEATestDisplay);
  hwndEATestDisplay = 0;
  IniEATestEnd(hwnd, DID_ERROR);
}

// Raises the busy flag and thread count before the thread exists, because a quick thread may
// report its end at once and IniEATestEnded lowers both. If the progress box or the thread cannot
// be made, undo takes everything back and the caller gets the code.
ULONG IniEATestStart(HWND hwnd, PFNTHREAD pfnThread, PCSZ pszTitle) {
  fEATestBusy = TRUE;
  IniUtilSetWaitPointer();
  ++sThreadCount;
  // An Esc left over from an earlier job would end the new print loop before its first row.
  fESCHit = FALSE;
  auto undo = [] {
    fEATestBusy = FALSE;
    --sThreadCount;
    IniUtilResetPointer();
    if (hwndEATestDisplay != 0) WinDestroyWindow(hwndEATestDisplay);
    hwndEATestDisplay = 0;
  };
  if (fOptionDispWrite == 1) {
    hwndEATestDisplay = WinLoadDlg(HWND_DESKTOP, hwnd, IniUtilMiscDlgProc, 0, INI_DLG_PROGRESS, const_cast<PSZ>(pszTitle));
    if (hwndEATestDisplay == 0) {
      undo();
      return ERR_PROGRESS;
    }
  }
  TID tid = 0;
  if (DosCreateThread(&tid, pfnThread, 0, CREATE_READY, INI_EA_STACK) != NO_ERROR) {
    undo();
    return ERR_THREAD;
  }
  return 0;
}

void IniEATestWrite(HWND hwnd) {
  char buffer[CCHMAXPATH] = {};
  if (pchEAWriteFile != nullptr) std::snprintf(buffer, sizeof buffer, "%s", pchEAWriteFile);
  LONG chosen = IniDlgGetFile(hwnd, buffer, SET_TESTWRITE);
  if (chosen == -1) {
    IniEATestFail(hwnd, 1);
    return;
  }
  // Any other nonzero result, or an empty name, leaves the dialog and the remembered file as they
  // were.
  if (chosen != 0 || buffer[0] == '\0') return;
  // A changed name is copied and stored as an option before the old one is freed, so a failure of
  // either step keeps the old name usable.
  if (pchEAWriteFile == nullptr || !PlatPathsEqual(buffer, pchEAWriteFile)) {
    PSZ copy = IniStrDup(buffer, 1303);
    if (copy == nullptr || IniOptnPut(SET_TESTWRITE, buffer) != 0) {
      IniFree(copy);
      IniEATestFail(hwnd, 1);
      return;
    }
    IniFree(pchEAWriteFile);
    pchEAWriteFile = copy;
  }
  // This frees a copy left by a start that failed before its thread could take it over.
  IniFree(pchEAWriteThreadFile);
  pchEAWriteThreadFile = IniStrDup(pchEAWriteFile, 1303);
  if (pchEAWriteThreadFile == nullptr) {
    IniEATestFail(hwnd, 1);
    return;
  }
  ULONG code = IniEATestStart(hwnd, IniEAWriteThread, "Writing");
  if (code != 0) IniEATestFail(hwnd, code);
}

void IniEATestCommand(HWND hwnd, USHORT command) {
  // OK and Cancel are refused too, so neither can dismiss the dialog while a thread still reads
  // its list.
  if (fEATestBusy) {
    IniHelpSetActive(hwnd, TRUE, FALSE);
    IniUtilWarn(hwnd, "You cannot enter a new command until the Print/Write is Finished");
    return;
  }
  switch (command) {
    case DID_OK:
    case DID_CANCEL: IniEATestEnd(hwnd, 1); break;
    case INI_EATEST_WRITE: IniEATestWrite(hwnd); break;
    case INI_EATEST_PRINT: {
      ULONG code = IniEATestStart(hwnd, IniEAPrintThread, "Printing");
      if (code != 0) IniEATestFail(hwnd, code);
      break;
    }
    default: break;
  }
}

// Runs on the dialog's side when a thread reports its end. A failed pointer reset closes the
// dialog as an error; otherwise Esc closes it with result 1, even if the thread also failed;
// otherwise a nonzero result is an error. With none of these the dialog stays open for the next
// command.
void IniEATestEnded(HWND hwnd, ULONG result) {
  fEATestBusy = FALSE;
  ULONG reset = IniUtilResetPointer();
  if (hwndEATestDisplay != 0) WinDestroyWindow(hwndEATestDisplay);
  hwndEATestDisplay = 0;
  LONG count = sThreadCount.load();
  // Lowers the count by one but not below zero: 2 becomes 1, 0 stays 0. A failed exchange reloads
  // count, so the test runs again on the fresh value.
  while (count > 0 && !sThreadCount.compare_exchange_weak(count, count - 1)) {
  }
  IniHelpSetActive(hwnd, TRUE, FALSE);
  ++ulEATestEnded;
  if (reset != 0) {
    IniEATestFail(hwnd, 1);
  } else if (fESCHit) {
    IniEATestEnd(hwnd, 1);
  } else if (result != 0) {
    IniEATestFail(hwnd, 1);
  }
}

// ---- Defaults dialog --------------------------------------------------------------

struct EADefBox {
  ULONG id;
  ULONG setting;  // 0: kept for the run only
  LONG* pValue;
};
// IniEADefInit and IniEADefOK both walk this table, so a row is all that ties a box to its option
// number and variable. The logging row has setting 0: OK changes the variable but stores nothing.
const EADefBox aEADefBoxes[] = {
    {INI_EADEF_BOX, 52, &fEAFileBox},     {INI_EADEF_SHARE, 54, &fEADefShare},  {INI_EADEF_NOEAS, 49, &fEAFileNo},
    {INI_EADEF_HIDDEN, 50, &fEAFileHid},  {INI_EADEF_SYSTEM, 51, &fEAFileSys},  {INI_EADEF_ASK, 47, &fEAFileAsk},
    {INI_EADEF_KEEPTEMP, 45, &fEAKeepTemp}, {INI_EADEF_OVERWRITE, 46, &fEAOverwrite},
    {INI_EADEF_LOGGING, 0, &fEALogging},
};

void IniEADefFail(HWND hwnd, ULONG code) {
  IniErrorExit(code == 0 ? 1 : code, RTN_DEFAULTS);
  IniUtilDismissDlg(hwnd, DID_ERROR, ERR_DEFDISMISS);
}

// TRUE when the file can be written, leaving what it holds (and leaving no
// new file behind).
BOOL IniEADefTestOutput(PCSZ pszName) {
  FILESTATUS3 status;
  // Must be asked before the open, because append mode creates a missing file. Append also keeps
  // existing contents, and only a file that was not there before is removed again.
  BOOL existed = DosQueryPathInfo(pszName, &status) == NO_ERROR;
  std::FILE* file = PlatFopen(pszName, "a");
  if (file == nullptr) return FALSE;
  std::fclose(file);
  if (!existed) PlatRemove(pszName);
  return TRUE;
}

void IniEADefInit(HWND hwnd) {
  IniDlgInit(hwnd);
  // The name is loaded once and then kept in memory. An empty stored option gives INIEA.LOG, which
  // is not written back here.
  if (pchEALog == nullptr) {
    char name[INI_OPTN_TEXT] = {};
    if (IniOptnGet(SET_EALOG, name, sizeof name) != 0) {
      IniEADefFail(hwnd, 1);
      return;
    }
    pchEALog = IniStrDup(name[0] != '\0' ? name : "INIEA.LOG", 1303);
    if (pchEALog == nullptr) {
      IniEADefFail(hwnd, 1);
      return;
    }
  }
  WinSetDlgItemText(hwnd, INI_EADEF_LOGFILE, pchEALog);
  WinSetDlgItemText(hwnd, INI_EADEF_DIRECTORY, pchEADefDirectory != nullptr ? pchEADefDirectory : "");
  for (const EADefBox& box : aEADefBoxes) IniUtilCheck(hwnd, box.id, *box.pValue != 0);
}

void IniEADefNewDir(HWND hwnd) {
  // The box serves as a push button: clearing it at once makes the next click check it again, and
  // IniEADefDlgProc acts only on a checked box.
  IniUtilCheck(hwnd, INI_EADEF_NEWDIR, FALSE);
  std::string current;
  DosQueryPathFullName(".", current);
  PSZ chosen = nullptr;
  if (IniEAGetNorFile(3, 2, &chosen, hwnd, current.c_str()) != 0) {
    IniEADefFail(hwnd, 1);
    return;
  }
  if (chosen == nullptr) return;
  // The option is stored before the old directory is freed, so a failed store leaves the current
  // one in force.
  if (IniOptnPut(SET_DEFDIR, chosen) != 0) {
    IniFree(chosen);
    IniEADefFail(hwnd, 1);
    return;
  }
  IniFree(pchEADefDirectory);
  pchEADefDirectory = chosen;
  WinSetDlgItemText(hwnd, INI_EADEF_DIRECTORY, pchEADefDirectory);
}

void IniEADefNewLog(HWND hwnd) {
  IniUtilCheck(hwnd, INI_EADEF_NEWLOG, FALSE);
  char buffer[CCHMAXPATH] = {};
  if (pchEALog != nullptr) std::snprintf(buffer, sizeof buffer, "%s", pchEALog);
  LONG chosen = IniDlgGetFile(hwnd, buffer, SET_EALOG);
  if (chosen == -1) {
    IniEADefFail(hwnd, 1);
    return;
  }
  if (chosen != 0 || buffer[0] == '\0') return;
  // Choosing the current log again ends here, before the output test opens the file.
  if (pchEALog != nullptr && PlatPathsEqual(buffer, pchEALog)) return;
  if (!IniEADefTestOutput(buffer)) {
    // A file that cannot be opened is no failure of the dialog: the user is warned and the old log
    // name stays. A main window handle of 0 or 1 counts as none, and the dialog then owns the
    // warning.
    IniUtilWarn(hwndMain != 0 && hwndMain != 1 ? hwndMain : hwnd,
                    std::string(buffer) + " - cannot be opened as an Output file");
    return;
  }
  PSZ copy = IniStrDup(buffer, 1303);
  if (copy == nullptr || IniOptnPut(SET_EALOG, buffer) != 0) {
    IniFree(copy);
    IniEADefFail(hwnd, 1);
    return;
  }
  IniFree(pchEALog);
  pchEALog = copy;
  WinSetDlgItemText(hwnd, INI_EADEF_LOGFILE, pchEALog);
}

void IniEADefOK(HWND hwnd) {
  for (const EADefBox& box : aEADefBoxes) {
    // The box is reduced to 1 or 0 and compared with the variable, so unchanged options are not
    // stored again. A variable holding 2 with its box checked counts as changed and becomes 1. If
    // a store fails, the rows handled so far keep their new values and the rest stay unchanged.
    LONG checked = IniUtilChecked(hwnd, box.id) ? 1 : 0;
    if (checked == *box.pValue) continue;
    *box.pValue = checked;
    if (box.setting != 0 && IniOptnPut(box.setting, box.pValue) != 0) {
      IniEADefFail(hwnd, 1);
      return;
    }
  }
  IniUtilDismissDlg(hwnd, 1, ERR_DEFDISMISS);
}

}  // namespace

std::string IniEATestLine(PCSZ pszName, const HoldFEA* phfea) {
  std::string line = std::string(pszName != nullptr ? pszName : "") + " - ";
  if (phfea == nullptr) return line + "Has no Extended Attributes";
  // The first attribute that is not EA_VALID decides the line, so with several bad ones just the
  // first error is named. A null list was already answered as having none.
  for (const HoldFEA* p = phfea; p != nullptr; p = p->Next) {
    if (p->ValidVal != EA_VALID) return line + "Has Invalid Extended Attributes - " + IniEAErrorName(p->ValidVal);
  }
  return line + "Has Valid Extended Attributes";
}

ULONG IniPostEATestMsg(SENDREQUEST* pRequest) {
  return IniPostRequest(hwndEATest, INI_MSG_EATEST_REQUEST, pRequest, ERR_SEM, ERR_POST, RTN_POSTTEST);
}

MRESULT IniEATestDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG: {
      IniDlgInit(hwnd);
      // These globals outlive a dialog, so each new one starts them afresh.
      fEATestBusy = FALSE;
      fESCHit = FALSE;
      ulEATestEnded = 0;
      sEATestListCurr = 0;
      hwndEATestListbox = WinWindowFromID(hwnd, INI_EATEST_LIST);
      hwndEATest = hwnd;
      if (hwndEATestListbox == 0) {
        IniEATestFail(hwnd, 1);
        return MRFROMLONG(FALSE);
      }
      if (pchEAWriteFile == nullptr) {
        char name[INI_OPTN_TEXT] = {};
        if (IniOptnGet(SET_TESTWRITE, name, sizeof name) != 0) {
          IniEATestFail(hwnd, 1);
          return MRFROMLONG(FALSE);
        }
        if (name[0] != '\0') pchEAWriteFile = IniStrDup(name, 1303);
      }
      return MRFROMLONG(FALSE);
    }
    case INI_MSG_EATEST_NAME: {
      auto* request = static_cast<SENDREQUEST*>(PVOIDFROMMP(mp1));
      const EAT* peat = request != nullptr ? static_cast<const EAT*>(PVOIDFROMMP(request->mp2)) : nullptr;
      if (peat != nullptr) {
        std::string line = IniEATestLine(peat->Current, peat->Holds);
        // Leaves room for the terminating zero within INI_EA_LINE, the line size given to the list
        // writer: 400 characters are cut to 359.
        if (line.size() > INI_EA_LINE - 1) line.resize(INI_EA_LINE - 1);
        WinSendMsg(hwndEATestListbox, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(line.data()));
        ++sEATestListCurr;
      }
      return 0;
    }
    case WM_COMMAND:
      IniEATestCommand(hwnd, SHORT1FROMMP(mp1));
      return 0;
    case INI_MSG_EATEST_REQUEST:
      if (IniAnswerRequest(mp1, ERR_SEM, RTN_TESTDLG) != 0) IniEATestFail(hwnd, 1);
      return 0;
    case INI_MSG_EATEST_LINE: {
      PSZ buffer = static_cast<PSZ>(PVOIDFROMMP(mp2));
      // Emptied first, so a query that fills nothing in yields an empty line instead of old text.
      if (buffer != nullptr) buffer[0] = '\0';
      WinSendMsg(hwndEATestListbox, LM_QUERYITEMTEXT, mp1, mp2);
      APIRET rc = DosPostEventSem(hevPrintLine);
      // The semaphore is posted after the text is in place. One that is already posted serves the
      // waiting thread just as well.
      if (rc != NO_ERROR && rc != ERROR_ALREADY_POSTED) {
        aprDosErr = rc;
        IniEATestFail(hwnd, ERR_SEM);
      }
      return 0;
    }
    case INI_MSG_EATEST_ENDED:
      // The thread's code travels in the low 16 bits, which hold codes such as 1344 unchanged.
      IniEATestEnded(hwnd, LOUSHORT(LONGFROMMP(mp1)));
      return 0;
    case WM_CHAR:
      IniUtilNoteEsc(mp1, mp2);
      break;
    case WM_CONTROLPOINTER:
    case WM_MOUSEMOVE:
      return IniUtilDlgPointer(hwnd, msg, mp1, mp2);
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

void IniEAWriteThread(ULONG) {
  HAB hab = 0;
  HMQ hmq = 0;
  SENDREQUEST request{};
  ULONG code = 0;
  // The thread takes ownership of the name and clears the global, then frees it at its end.
  PSZ name = pchEAWriteThreadFile;
  pchEAWriteThreadFile = nullptr;
  if (DosCreateEventSem(nullptr, &request.hev, 0, TRUE) != NO_ERROR) {
    request.hev = 0;
    code = ERR_SEM;
  }
  if (code == 0 && IniThreadInit(&hab, &hmq) != 0) code = 1;
  if (code == 0) {
    code = IniUtilWriteListbox(name, nullptr, hwndEATestListbox, sEATestListCurr, INI_EA_LINE, &request,
                               IniPostEATestMsg);
  }
  if (request.hev != 0 && DosCloseEventSem(request.hev) != NO_ERROR && code == 0) code = ERR_SEM;
  if (code != 0 && pchErrorText == nullptr && name != nullptr) pchErrorText = IniStrDup(name, 0);
  // If the post fails, the message is sent directly, because without it the busy flag would stay
  // up and block further commands.
  if (!WinPostMsg(hwndEATest, INI_MSG_EATEST_ENDED, MPFROMLONG(code), MPVOID)) {
    if (code == 0) code = ERR_POST;
    WinSendMsg(hwndEATest, INI_MSG_EATEST_ENDED, MPFROMLONG(code), MPVOID);
  }
  IniThreadErrorExit(code, RTN_WRITE);
  IniFree(name);
  IniThreadEnd(hab, hmq);
}

void IniEAPrintThread(ULONG) {
  HAB hab = 0;
  HMQ hmq = 0;
  ULONG code = IniThreadInit(&hab, &hmq) != 0 ? 1 : 0;
  PRINTJOB job;
  job.hab = hab;
  if (code == 0) {
    ULONG open = IniPrntOpen(&job);
    // A result of 1 skips the printing without counting as a failure; IniPrntClose runs in either
    // case.
    if (open != 0 && open != 1) code = 1;
    if (open == 0) {
      std::snprintf(job.line, sizeof job.line, "%s", IniPrntHeadingNow("EA Test Write Listbox Contents").c_str());
      if (IniPrntLine(&job) != 0) code = 1;
      for (LONG i = 0; code == 0 && i < sEATestListCurr && !fESCHit; ++i) {
        // The row is fetched through the dialog, which copies the text and posts hevPrintLine.
        code = IniPrntFetchLine(&job, hwndEATest, INI_MSG_EATEST_LINE, i, ERR_SEM, ERR_POST);
        if (code == 0 && IniPrntLine(&job) != 0) code = 1;
      }
    }
    IniPrntClose(&job);
  }
  if (!WinPostMsg(hwndEATest, INI_MSG_EATEST_ENDED, MPFROMLONG(code), MPVOID)) {
    if (code == 0) code = ERR_POST;
    WinSendMsg(hwndEATest, INI_MSG_EATEST_ENDED, MPFROMLONG(code), MPVOID);
  }
  IniThreadErrorExit(code, RTN_PRINT);
  IniThreadEnd(hab, hmq);
}

MRESULT IniEADefDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      IniEADefInit(hwnd);
      return MRFROMLONG(FALSE);
    case WM_CONTROL: {
      USHORT id = SHORT1FROMMP(mp1);
      USHORT notify = SHORT2FROMMP(mp1);
      if (notify != BN_CLICKED && notify != BN_DBLCLICKED) break;
      if (id == INI_EADEF_NEWDIR && IniUtilChecked(hwnd, id)) {
        IniEADefNewDir(hwnd);
        return 0;
      }
      if (id == INI_EADEF_NEWLOG && IniUtilChecked(hwnd, id)) {
        IniEADefNewLog(hwnd);
        return 0;
      }
      break;
    }
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case DID_OK: IniEADefOK(hwnd); return 0;
        // Cancel drops the check box changes, but a directory or log name chosen meanwhile is
        // already stored and stays.
        case DID_CANCEL: IniUtilDismissDlg(hwnd, 0, ERR_DEFDISMISS); return 0;
        default: return 0;
      }
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
