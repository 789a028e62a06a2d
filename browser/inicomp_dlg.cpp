// The compare dialog and the write options dialog: the choice of a compare
// source or target, the list of differences with its compare levels, and
// the start of the compare, write and print workers, one at a time.
#include <cstdio>
#include <cstring>
#include <string>

#include "browser/inicomp.h"
#include "core/inieacom.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "core/iniutil_prog.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dospath.h"
#include "platform/dos/dossem.h"
#include "platform/dos/dosthread.h"
#include "platform/pm/pmctl.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl.h"

// After a new target is chosen, the request's Target points into pchTargetComp itself, so a change
// to this buffer changes the target of the running dialog, and the buffer must outlive the
// request.
PSZ pchSourceComp = nullptr;
PSZ pchTargetComp = nullptr;
PSZ pchCompWriteFile = nullptr;
PSZ pchCompListFile = nullptr;
HWND hwndCompDisplay = 0;
std::atomic<ULONG> ulCompEnded{0};
CompareWriteOptions cwoMain = {};

namespace {

constexpr ULONG RTN_TARGET = 6;
constexpr ULONG RTN_DIALOG = 7;
constexpr ULONG RTN_WRTDLG = 8;

constexpr ULONG ERR_MEMORY = 1002;
constexpr ULONG ERR_WRTDLG = 1003;
constexpr ULONG ERR_SEM = 1005;
constexpr ULONG ERR_THREAD = 1006;
constexpr ULONG ERR_PROGRESS = 1009;
constexpr ULONG ERR_WRITEOPEN = 1010;

constexpr ULONG SET_COMPTARGET = 22;
constexpr ULONG SET_WRITEINI = 23;
constexpr ULONG SET_WRITELIST = 24;
// Size of a name buffer with its zero. IniCompTarget writes up to 359 characters and a zero into
// its caller's buffer without being told its size, so that buffer must hold at least 360.
constexpr ULONG INI_COMP_NAME = 360;
constexpr ULONG INI_COMP_STACK = 180000;

// The dialog's state: a worker runs or a sub-dialog is open (busy); the
// first compare has ended (done); an end waits for the running worker.
BOOL fCompBusy = FALSE;
BOOL fCompDone = FALSE;
// Narrower than fCompBusy, which an open sub-dialog also sets: this one stands from the start of a
// worker until its end message arrives. IniCompFail relies on it to choose between ending at once
// and waiting.
BOOL fCompWorker = FALSE;
// 0 while no end waits; otherwise the result the dialog is dismissed with once the worker has
// ended.
ULONG ulCompPendingEnd = 0;

// Turns a starting level into the id of its radio button: 81 gives 1507, 82 gives 1508, an id of
// 1507 or 1508 stays itself, and whatever else, 0 included, gives 1506. From then on Level can be
// compared with a clicked id and checked directly.
ULONG IniCompLevelButton(ULONG level) {
  switch (level) {
    case 81:
    case INI_COMP_LEVEL_KEY: return INI_COMP_LEVEL_KEY;
    case 82:
    case INI_COMP_LEVEL_VALUE: return INI_COMP_LEVEL_VALUE;
    default: return INI_COMP_LEVEL_APP;
  }
}

// The full form of a name; the name itself when it has none.
std::string IniCompFullName(PCSZ pszName) {
  std::string full;
  if (DosQueryPathFullName(pszName, full) != NO_ERROR || full.empty()) full = pszName;
  return full;
}

// A file the differences may not be written into: a compared file, the
// shown file or a live profile would lose entries to, or gain entries from,
// a write that is only meant to record differences.
BOOL IniCompWriteRefused(PCSZ pszName) {
  // Names that are not set are skipped, so the test also works without a running compare. The
  // answer holds only for the moment of the call, since the compared and shown files change
  // between two writes.
  for (PCSZ other : {pcrCompare != nullptr ? static_cast<PCSZ>(pcrCompare->Source) : nullptr,
                     pcrCompare != nullptr ? static_cast<PCSZ>(pcrCompare->Target) : nullptr,
                     static_cast<PCSZ>(pchCurrentWindow), static_cast<PCSZ>(prfproMain.pszUserName),
                     static_cast<PCSZ>(prfproMain.pszSysName)}) {
    if (other != nullptr && PlatPathsEqual(pszName, other)) return TRUE;
  }
  return FALSE;
}

void IniCompWriteRefusedMessage(HWND hwnd, PCSZ pszName) {
  IniUtilWarn(hwnd, std::string(pszName) +
                           " - Cannot be the Write INI File: it is a Compared File, the Shown File or a Live Profile");
}

// ---- Dialog 1501 --------------------------------------------------------------------

void IniCompDestroyDisplay() {
  if (hwndCompDisplay != 0) {
    WinDestroyWindow(hwndCompDisplay);
    hwndCompDisplay = 0;
  }
}

// Takes the dialog down for good: the list memory goes and the shared handles and request become
// empty before the dismissal. A worker uses these same globals, so this may run only when none is
// active; a caller must return right after it and not touch pcrCompare again.
void IniCompEnd(HWND hwnd, ULONG result) {
  IniCompClearList(TRUE);
  hwndComp = 0;
  hwndListbox = 0;
  pcrCompare = nullptr;
  fCompBusy = FALSE;
  IniUtilDismissDlg(hwnd, result, ERR_MEMORY);
}

// A failure ends the dialog; while a worker still runs it is stopped first
// and the end waits for its last message.
void IniCompFail(HWND hwnd, ULONG code) {
  IniErrorExit(code, RTN_DIALOG);
  if (fCompWorker) {
    fESCHit = TRUE;
    // Only noted here; IniCompEnded looks at it before it looks at fESCHit, so the dialog ends
    // with DID_ERROR although the stop was asked for through the Escape flag.
    ulCompPendingEnd = DID_ERROR;
    return;
  }
  IniCompDestroyDisplay();
  fCompBusy = FALSE;
  IniCompEnd(hwnd, DID_ERROR);
}

// Shows the progress box when wanted, sets the pointer, counts the worker
// and starts it; a start that fails gives everything back.
ULONG IniCompStartWorker(HWND hwnd, PFNTHREAD pfnThread, LONG fShow, PCSZ pszTitle) {
  // An Escape left over from before would stop the new worker at once and make IniCompEnded end
  // the dialog.
  fESCHit = FALSE;
  if (fShow == 1) {
    hwndCompDisplay = WinLoadDlg(HWND_DESKTOP, hwnd, IniUtilMiscDlgProc, 0, INI_DLG_PROGRESS, const_cast<PSZ>(pszTitle));
    // Nothing has been counted and the pointer is unchanged at this point, so there is nothing to
    // give back.
    if (hwndCompDisplay == 0) return ERR_PROGRESS;
  }
  IniUtilSetWaitPointer();
  // Each start adds one here and IniCompEnded takes one off when the end message comes. A thread
  // that was not created sends no such message, so the failure branch below takes its own count
  // back.
  ++sThreadCount;
  fCompBusy = TRUE;
  fCompWorker = TRUE;
  TID tid = 0;
  if (DosCreateThread(&tid, pfnThread, 0, CREATE_READY, INI_COMP_STACK) != NO_ERROR) {
    // Must be cleared before the caller reaches IniCompFail, which would otherwise wait for a
    // worker that does not exist. fCompBusy stays set here; IniCompFail clears it.
    fCompWorker = FALSE;
    --sThreadCount;
    IniUtilResetPointer();
    IniCompDestroyDisplay();
    return ERR_THREAD;
  }
  return 0;
}

void IniCompAgain(HWND hwnd) {
  // Painting stays off while the worker fills the list and is turned on again in IniCompEnded. If
  // the start fails no end message follows, so the branch below turns it on itself.
  WinEnableWindowUpdate(hwndListbox, FALSE);
  WinSendMsg(hwndListbox, LM_DELETEALL, MPVOID, MPVOID);
  // The lines and the entries describe the same differences and must be emptied together, or a
  // line's index would lead to the wrong entry. FALSE keeps the allocated memory for the next
  // fill.
  IniCompClearList(FALSE);
  ULONG code = IniCompStartWorker(hwnd, IniCompThread, fOptionDispComp, "Doing Compare");
  if (code != 0) {
    WinEnableWindowUpdate(hwndListbox, TRUE);
    IniCompFail(hwnd, code);
  }
}

void IniCompInit(HWND hwnd, CompareRequest* pRequest) {
  IniDlgInit(hwnd);
  fCompBusy = fCompDone = fCompWorker = FALSE;
  ulCompPendingEnd = 0;
  ulCompEnded = 0;
  fESCHit = FALSE;
  pcrCompare = pRequest;
  hwndComp = hwnd;
  hwndListbox = WinWindowFromID(hwnd, INI_COMP_LIST);
  // The globals are already set here, so IniCompFail can undo them in the ordinary way; no worker
  // runs yet and the dialog ends at once.
  if (pRequest == nullptr || hwndListbox == 0) {
    IniCompFail(hwnd, 1);
    return;
  }
  pRequest->Level = IniCompLevelButton(pRequest->Level);
  IniUtilCheck(hwnd, pRequest->Level, TRUE);
  WinSetDlgItemText(hwnd, INI_COMP_SOURCE, pRequest->Source != nullptr ? pRequest->Source : "");
  WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, pRequest->Level));
  // Posted, not sent, so that WM_INITDLG is finished before the target is shown and the first
  // compare starts.
  WinPostMsg(hwnd, INI_MSG_COMP_TARGET, MPVOID, MPVOID);
}

void IniCompNewTarget(HWND hwnd) {
  // Held while the file dialog is open, so that commands and level clicks arriving meanwhile are
  // turned away.
  fCompBusy = TRUE;
  WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, INI_COMP_TARGET));
  if (pchTargetComp == nullptr) {
    pchTargetComp = static_cast<PSZ>(IniCalloc(1, INI_COMP_NAME, ERR_MEMORY));
    if (pchTargetComp == nullptr) {
      IniCompFail(hwnd, 1);
      return;
    }
  }
  LONG chosen = IniCompTarget(hwnd, SET_COMPTARGET, pchTargetComp);
  if (chosen == -1) {
    IniCompFail(hwnd, 1);
    return;
  }
  fCompBusy = FALSE;
  // On a cancel or a refusal IniCompTarget has left the buffer alone, so the old target and the
  // list shown still belong together.
  if (chosen != 0) return;
  pcrCompare->Target = pchTargetComp;
  WinSendMsg(hwnd, INI_MSG_COMP_TARGET, MPVOID, MPVOID);
}

// Runs the options dialog, then hands its settings to the write worker through cwoMain. Busy stays
// set from the opening of the dialog until the worker's end message, with no gap in which another
// command could change the list being written.
void IniCompWrite(HWND hwnd) {
  fCompBusy = TRUE;
  ULONG result = WinDlgBox(HWND_DESKTOP, hwnd, IniCompWrtDlgProc, 0, INI_DLG_COMPARE_WRITE, &cwoMain);
  if (result == DID_ERROR) {
    IniCompFail(hwnd, ERR_WRTDLG);
    return;
  }
  if (result != DID_OK) {
    fCompBusy = FALSE;
    return;
  }
  // Filled in only now because opening the options dialog clears the whole structure.
  cwoMain.Source = pcrCompare->Source;
  cwoMain.Target = pcrCompare->Target;
  ULONG code = IniCompStartWorker(hwnd, IniWriteThread, fOptionDispWrite, "Writing");
  if (code != 0) {
    // The files the options opened belong to the worker that did not run.
    fEANewFile = cwoMain.fWriteEA;
    if (cwoMain.hiniWrite != 0) IniEAClosePrf(cwoMain.hiniWrite, pchCompWriteFile);
    fEANewFile = fEACurrentFile;
    cwoMain.hiniWrite = 0;
    IniCompFail(hwnd, code);
  }
}

void IniCompStartPrint(HWND hwnd) {
  fCompBusy = TRUE;
  ULONG code = IniCompStartWorker(hwnd, IniCompPrint, fOptionDispWrite, "Printing");
  if (code != 0) IniCompFail(hwnd, code);
}

void IniCompCommand(HWND hwnd, USHORT command) {
  // While busy, OK and Cancel are refused too: ending the dialog would free the list under a
  // running worker.
  if (fCompBusy) {
    IniUtilWarn(hwnd, "You cannot enter a new command until the Current One is Finished");
    return;
  }
  switch (command) {
    case DID_OK:
    case DID_CANCEL: IniCompEnd(hwnd, 1); break;
    case INI_COMP_NEWTARGET: IniCompNewTarget(hwnd); break;
    case INI_COMP_WRITE: IniCompWrite(hwnd); break;
    case INI_COMP_PRINT: IniCompStartPrint(hwnd); break;
    default: break;
  }
}

void IniCompLevel(HWND hwnd, ULONG id) {
  if (!fCompDone || fCompBusy) {
    // The level stays that of the list shown.
    IniUtilCheck(hwnd, pcrCompare->Level, TRUE);
    if (id != pcrCompare->Level) IniUtilCheck(hwnd, id, FALSE);
    if (fCompDone) IniUtilWarn(hwnd, "You cannot do this until the Print/Write is Finished");
    return;
  }
  // A click on the level already shown would only repeat the same compare.
  if (id == pcrCompare->Level) return;
  pcrCompare->Level = id;
  WinSendMsg(hwnd, INI_MSG_COMP_AGAIN, MPVOID, MPVOID);
}

// The common end of compare, write and print workers. It first gives back what IniCompStartWorker
// took, then decides whether the dialog goes on; with no pending end, no Escape and a result of 0
// it stays open with its list.
void IniCompEnded(HWND hwnd, ULONG result) {
  fCompBusy = FALSE;
  fCompWorker = FALSE;
  fCompDone = TRUE;
  IniUtilResetPointer();
  IniCompDestroyDisplay();
  LONG count = sThreadCount.load();
  // Takes one off without going below 0 while other threads may change the count. If it falls from
  // 3 to 2 between the read and the exchange, the exchange fails, reloads count as 2 and the next
  // round stores 1; a count of 0 skips the loop.
  while (count > 0 && !sThreadCount.compare_exchange_weak(count, count - 1)) {
  }
  WinEnableWindowUpdate(hwndListbox, TRUE);
  ++ulCompEnded;
  if (ulCompPendingEnd != 0) {
    IniCompEnd(hwnd, ulCompPendingEnd);
    return;
  }
  // Tested before the result, so a worker stopped by Escape ends the dialog with 1 and no further
  // error report, whatever code it brought back. This holds for a stopped write or print as well.
  if (fESCHit) {
    IniCompEnd(hwnd, 1);
    return;
  }
  if (result != 0) {
    IniCompFail(hwnd, 1);
    return;
  }
  // A compare of two different kinds of file ends with result 0, so this flag has to be asked for
  // separately.
  if (pcrCompare->Incompatible != 0) {
    IniUtilWarn(hwnd, "You cannot Compare an EA file with an INI File");
    IniCompEnd(hwnd, 1);
  }
}

// The print worker's line: its text into the worker's buffer.
void IniCompPrintLine(MPARAM mp1, MPARAM mp2) {
  PSZ buffer = static_cast<PSZ>(PVOIDFROMMP(mp2));
  if (buffer != nullptr) {
    // Emptied first, so that a query that yields nothing leaves the worker an empty line and not
    // the text of the line before. mp1 goes on unchanged and must already carry the index and the
    // buffer size as LM_QUERYITEMTEXT expects them.
    buffer[0] = '\0';
    WinSendMsg(hwndListbox, LM_QUERYITEMTEXT, mp1, mp2);
  }
}

// ---- Dialog 1601 --------------------------------------------------------------------

void IniCwrtCloseWrite() {
  // The close works with the EA state in the global fEANewFile, so the file's own state is put
  // there for the call and that of the current file restored after it. The handle is set to 0 so
  // that a second call does nothing.
  if (cwoMain.hiniWrite != 0) {
    fEANewFile = cwoMain.fWriteEA;
    IniEAClosePrf(cwoMain.hiniWrite, pchCompWriteFile);
    fEANewFile = fEACurrentFile;
    cwoMain.hiniWrite = 0;
  }
}

// Ends the options dialog with DID_ERROR, which IniCompWrite in turn treats as a failure of the
// compare dialog, so both dialogs close. Only a handle already stored in cwoMain is closed here.
void IniCwrtFail(HWND hwnd, ULONG code) {
  IniErrorExit(code, RTN_WRTDLG);
  IniCwrtCloseWrite();
  cwoMain.fListChosen = FALSE;
  IniUtilDismissDlg(hwnd, DID_ERROR, ERR_MEMORY);
}

// The EA state a new Write INI file takes: that of the compared files, so
// that differences of EA files land in an EA file.
BOOL IniCwrtWantEA() { return pcrCompare != nullptr && pcrCompare->Kind == 2; }

// Opens a Write INI file; 0 when it does not open as a profile.
HINI IniCwrtOpen(PCSZ pszName, BOOL* pfEA) {
  // The wanted EA state is just a hint; the state the file really has comes back in fEANewFile and
  // must be read before the global is restored. The caller keeps it for the later close.
  HINI hini = IniEAOpenPrf(pszName, IniCwrtWantEA());
  *pfEA = fEANewFile;
  fEANewFile = fEACurrentFile;
  return hini;
}

// TRUE when the file can be opened for output. The test neither empties
// an existing file nor leaves a new one behind: the write replaces it when
// it starts.
BOOL IniCwrtTestOutput(PCSZ pszName) {
  FILESTATUS3 status;
  // Has to be asked before the open, since append mode creates a file that is not there and the
  // answer would then be yes in both cases.
  BOOL existed = DosQueryPathInfo(pszName, &status) == NO_ERROR;
  std::FILE* file = PlatFopen(pszName, "a");
  if (file == nullptr) return FALSE;
  std::fclose(file);
  if (!existed) PlatRemove(pszName);
  return TRUE;
}

void IniCwrtShowNames(HWND hwnd, ULONG msg) {
  if (msg == INI_MSG_CWRT_INIFILE) {
    WinSetDlgItemText(hwnd, INI_CWRT_INIFILE, pchCompWriteFile != nullptr ? pchCompWriteFile : "");
  } else {
    WinSetDlgItemText(hwnd, INI_CWRT_LISTFILE, pchCompListFile != nullptr ? pchCompListFile : "");
  }
}

// Asks a file, starting at the remembered one; FALSE when nothing new was
// chosen, *pfFailed after a reported failure.
BOOL IniCwrtAsk(HWND hwnd, PCSZ pszRemembered, ULONG idSetting, std::string& chosen, BOOL* pfFailed) {
  *pfFailed = FALSE;
  char buffer[INI_COMP_NAME] = {};
  if (pszRemembered != nullptr) std::snprintf(buffer, sizeof buffer, "%s", pszRemembered);
  LONG result = IniDlgGetFile(hwnd, buffer, idSetting);
  if (result == -1) *pfFailed = TRUE;
  if (result != 0 || buffer[0] == '\0') return FALSE;
  // Choosing the remembered file again counts as nothing new. It is not opened or tested here;
  // IniCwrtOK does that for a remembered name when the write needs it.
  if (pszRemembered != nullptr && PlatPathsEqual(buffer, pszRemembered)) return FALSE;
  chosen = IniCompFullName(buffer);
  return TRUE;
}

void IniCwrtNewIni(HWND hwnd) {
  // The button serves as a push button: it is unmarked at once so that the next click marks it and
  // is acted on again.
  IniUtilCheck(hwnd, INI_CWRT_NEWINI, FALSE);
  std::string name;
  BOOL failed = FALSE;
  if (!IniCwrtAsk(hwnd, pchCompWriteFile, SET_WRITEINI, name, &failed)) {
    if (failed) IniCwrtFail(hwnd, 1);
    return;
  }
  if (IniCompWriteRefused(name.c_str())) {
    IniCompWriteRefusedMessage(hwnd, name.c_str());
    return;
  }
  BOOL fEA = FALSE;
  // The new file is opened while the old one is still open, so a file that does not open leaves
  // the earlier choice in force.
  HINI hini = IniCwrtOpen(name.c_str(), &fEA);
  if (hini == 0) {
    IniUtilWarn(hwnd, name + " - cannot be opened as an INI file");
    return;
  }
  if (cwoMain.hiniWrite != 0) {
    fEANewFile = cwoMain.fWriteEA;
    ULONG closed = IniEAClosePrf(cwoMain.hiniWrite, pchCompWriteFile);
    fEANewFile = fEACurrentFile;
    cwoMain.hiniWrite = 0;
    if (closed != 0) {
      // The new handle is not yet in cwoMain, so IniCwrtFail would not close it; it has to be
      // closed here with its own EA state.
      fEANewFile = fEA;
      IniEAClosePrf(hini, name.c_str());
      fEANewFile = fEACurrentFile;
      IniCwrtFail(hwnd, 1);
      return;
    }
  }
  // Copied before anything is replaced: until the copy exists, the remembered name and cwoMain
  // stay as they are. A failed copy again leaves the new handle to be closed by hand.
  PSZ copy = IniStrDup(name.c_str(), ERR_MEMORY);
  if (copy == nullptr) {
    fEANewFile = fEA;
    IniEAClosePrf(hini, name.c_str());
    fEANewFile = fEACurrentFile;
    IniCwrtFail(hwnd, 1);
    return;
  }
  cwoMain.hiniWrite = hini;
  cwoMain.fWriteEA = fEA;
  IniFree(pchCompWriteFile);
  pchCompWriteFile = copy;
  IniCwrtShowNames(hwnd, INI_MSG_CWRT_INIFILE);
}

void IniCwrtNewList(HWND hwnd) {
  IniUtilCheck(hwnd, INI_CWRT_NEWLIST, FALSE);
  std::string name;
  BOOL failed = FALSE;
  if (!IniCwrtAsk(hwnd, pchCompListFile, SET_WRITELIST, name, &failed)) {
    if (failed) IniCwrtFail(hwnd, 1);
    return;
  }
  // Only a test, with no file left open; cwoMain keeps just the fact that a file was chosen, and
  // the name is kept apart for later writes.
  if (!IniCwrtTestOutput(name.c_str())) {
    IniUtilWarn(hwnd, name + " - cannot be opened as an Output file");
    return;
  }
  PSZ copy = IniStrDup(name.c_str(), ERR_MEMORY);
  if (copy == nullptr) {
    IniCwrtFail(hwnd, 1);
    return;
  }
  cwoMain.fListChosen = TRUE;
  IniFree(pchCompListFile);
  pchCompListFile = copy;
  IniCwrtShowNames(hwnd, INI_MSG_CWRT_LISTFILE);
}

// Reads the settings, opens or tests remembered files that were not chosen anew, and dismisses
// with DID_OK only when each wanted output has its file. A warning leaves the dialog open for
// another try.
void IniCwrtOK(HWND hwnd) {
  cwoMain.FileToUse = IniUtilChecked(hwnd, INI_CWRT_SOURCE) ? INI_CWRT_SOURCE : INI_CWRT_TARGET;
  // Safe Mode writes no profile; the list file is no profile.
  BOOL fWrites = !fSafe;
  cwoMain.MissingApps = fWrites && IniUtilChecked(hwnd, INI_CWRT_MISSAPPS);
  cwoMain.MissingKeys = fWrites && IniUtilChecked(hwnd, INI_CWRT_MISSKEYS);
  cwoMain.UnequalValues = fWrites && IniUtilChecked(hwnd, INI_CWRT_UNEQUAL);
  cwoMain.SelectedItems = fWrites && IniUtilChecked(hwnd, INI_CWRT_SELECTED);
  cwoMain.WriteListbox = IniUtilChecked(hwnd, INI_CWRT_LISTBOX);
  // In Safe Mode the four settings above are all 0, so this is FALSE and no profile is opened
  // below, whatever the buttons show.
  BOOL fWriteIni = cwoMain.MissingApps || cwoMain.MissingKeys || cwoMain.UnequalValues || cwoMain.SelectedItems;

  if (fWriteIni && cwoMain.hiniWrite == 0 && pchCompWriteFile != nullptr && pchCompWriteFile[0] != '\0') {
    std::string name = IniCompFullName(pchCompWriteFile);
    // The name may date from an earlier compare in which it was allowed; it can be a compared or
    // shown file by now, so it is checked again.
    if (IniCompWriteRefused(name.c_str())) {
      IniCompWriteRefusedMessage(hwnd, name.c_str());
      return;
    }
    if (IniUtilFixRO(name.c_str()) != 0) {
      IniCwrtFail(hwnd, 1);
      return;
    }
    cwoMain.hiniWrite = IniCwrtOpen(name.c_str(), &cwoMain.fWriteEA);
    if (cwoMain.hiniWrite == 0) {
      // A text already set for the error is kept; the file name is put in only when there is none.
      if (pchErrorText == nullptr) pchErrorText = IniStrDup(name.c_str(), 0);
      IniCwrtFail(hwnd, ERR_WRITEOPEN);
      return;
    }
  }
  if (cwoMain.WriteListbox && !cwoMain.fListChosen && pchCompListFile != nullptr && pchCompListFile[0] != '\0') {
    if (!IniCwrtTestOutput(pchCompListFile)) {
      IniUtilWarn(hwnd, std::string("Could not Open - ") + pchCompListFile);
      return;
    }
    cwoMain.fListChosen = TRUE;
  }
  // A Write INI file opened above stays open across this return. The next OK finds hiniWrite set
  // and does not open it again, and Cancel closes it.
  if (cwoMain.WriteListbox && !cwoMain.fListChosen) {
    IniUtilWarn(hwnd, "You Must Select a Write Listbox File");
    return;
  }
  if (fWriteIni && cwoMain.hiniWrite == 0) {
    IniUtilWarn(hwnd, "You Must Select a Write INI File");
    return;
  }
  // A file may have been chosen and opened with no INI option marked; it is closed here so that
  // the worker gets a hiniWrite of 0.
  if (!fWriteIni) IniCwrtCloseWrite();
  if (!cwoMain.WriteListbox) cwoMain.fListChosen = FALSE;
  IniUtilDismissDlg(hwnd, DID_OK, ERR_MEMORY);
}

void IniCwrtInit(HWND hwnd) {
  IniDlgInit(hwnd);
  fESCHit = FALSE;
  // Drops the old handle without closing it, so an earlier write must have closed its file by now.
  // The remembered file names live outside the structure and survive, which is why they can be
  // shown next.
  cwoMain = CompareWriteOptions{};
  cwoMain.FileToUse = INI_CWRT_SOURCE;
  WinSendMsg(hwnd, INI_MSG_CWRT_INIFILE, MPVOID, MPVOID);
  WinSendMsg(hwnd, INI_MSG_CWRT_LISTFILE, MPVOID, MPVOID);
  IniUtilCheck(hwnd, INI_CWRT_SOURCE, TRUE);
  if (fSafe) {
    for (ULONG id : {INI_CWRT_NEWINI, INI_CWRT_MISSAPPS, INI_CWRT_MISSKEYS, INI_CWRT_UNEQUAL, INI_CWRT_SELECTED}) {
      WinEnableWindow(WinWindowFromID(hwnd, id), FALSE);
    }
  }
}

}  // namespace

// ---- Source and target ----------------------------------------------------------------

LONG IniCompTarget(HWND hwndOwner, ULONG idSetting, PSZ pszBuffer) {
  // The dialog works on a copy, and the caller's buffer is written only at the very end, so each
  // refusal or failure leaves the earlier name in it.
  char work[INI_COMP_NAME] = {};
  std::snprintf(work, sizeof work, "%s", pszBuffer);
  LONG chosen = IniDlgGetFile(hwndOwner, work, idSetting);
  if (chosen != 0) return chosen == -1 ? -1 : 1;
  if (work[0] == '\0') {
    IniUtilWarn(hwndMain, "You must specify a Target File");
    return 1;
  }
  std::string full = IniCompFullName(work);
  HFILE hf = 0;
  ULONG action = 0;
  // Tests for existence with an open that cannot create the file; a missing one gives
  // ERROR_OPEN_FAILED. Sharing is left open so that a file in use elsewhere can pass, and other
  // errors are left for the profile open below to decide.
  APIRET rc = DosOpen(full.c_str(), &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr);
  if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND || rc == ERROR_OPEN_FAILED) {
    aprDosErr = 0;
    IniUtilWarn(hwndMain, std::string(work) + " - Does Not Exist and Cannot be a Compare Source or Target");
    return 1;
  }
  if (rc == NO_ERROR) DosClose(hf);
  aprDosErr = 0;

  fEANewFile = fEACurrentFile;
  HINI hini = IniEAOpenPrf(full.c_str(), fEACurrentFile);
  if (hini == 0) {
    fEANewFile = fEACurrentFile;
    IniUtilWarn(hwndMain, full + " - cannot be opened as an INI file");
    return 1;
  }
  // The test leaves the file as it found it: closed with its own EA state,
  // and unmarked while the main window still holds it.
  BOOL shown = hiniCurrent != 0 && pchCurrentWindow != nullptr && PlatPathsEqual(full.c_str(), pchCurrentWindow);
  ULONG closed = IniEAClosePrf(hini, shown ? nullptr : full.c_str());
  fEANewFile = fEACurrentFile;
  if (closed != 0) {
    IniErrorExit(1, RTN_TARGET);
    return -1;
  }
  std::snprintf(pszBuffer, INI_COMP_NAME, "%s", full.c_str());
  return 0;
}

// ---- Dialog procedures ----------------------------------------------------------------

MRESULT IniCompDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      IniCompInit(hwnd, static_cast<CompareRequest*>(PVOIDFROMMP(mp2)));
      // TRUE tells Presentation Manager that the focus was set during the init and must not be
      // moved to the first control.
      return MRFROMLONG(TRUE);
    case INI_MSG_COMP_TARGET:
      WinSetDlgItemText(hwnd, INI_COMP_TARGET, pcrCompare->Target != nullptr ? pcrCompare->Target : "");
      IniCompAgain(hwnd);
      return 0;
    case INI_MSG_COMP_AGAIN:
      IniCompAgain(hwnd);
      return 0;
    case WM_COMMAND:
      IniCompCommand(hwnd, SHORT1FROMMP(mp1));
      return 0;
    case WM_CONTROL: {
      USHORT id = SHORT1FROMMP(mp1);
      // The range test needs the three level ids to stay consecutive, 1506 to 1508.
      if (SHORT2FROMMP(mp1) == BN_CLICKED && id >= INI_COMP_LEVEL_APP && id <= INI_COMP_LEVEL_VALUE) {
        IniCompLevel(hwnd, id);
        return 0;
      }
      break;
    }
    case INI_MSG_COMP_ENDED:
      IniCompEnded(hwnd, LOUSHORT(LONGFROMMP(mp1)));
      return 0;
    case INI_MSG_COMP_REQUEST:
      if (IniAnswerRequest(mp1, ERR_SEM, RTN_DIALOG) != 0) IniCompFail(hwnd, 1);
      return 0;
    case INI_MSG_COMP_LINE: {
      IniCompPrintLine(mp1, mp2);
      // Posted even when no buffer came, so that the print worker waiting for its line can go on.
      // An event that is already posted serves as well and is no failure.
      APIRET rc = DosPostEventSem(hevPrintLine);
      if (rc != NO_ERROR && rc != ERROR_ALREADY_POSTED) {
        aprDosErr = rc;
        IniCompFail(hwnd, ERR_SEM);
      }
      return 0;
    }
    case WM_CHAR: {
      USHORT fs = SHORT1FROMMP(mp1);
      if ((fs & KC_VIRTUALKEY) && !(fs & KC_KEYUP) && SHORT2FROMMP(mp2) == VK_ESC) {
        // With nothing running, the default procedure turns the key into DID_CANCEL and the dialog
        // ends through IniCompCommand. While busy that would only bring the warning about an
        // unfinished command, so the key is kept from it.
        fESCHit = TRUE;
        // Escape stops the running worker; the dialog ends when it has.
        if (fCompBusy) return MRFROMLONG(TRUE);
      }
      break;
    }
    case WM_CONTROLPOINTER:
    case WM_MOUSEMOVE:
      return IniUtilDlgPointer(hwnd, msg, mp1, mp2);
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

MRESULT IniCompWrtDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      IniCwrtInit(hwnd);
      return MRFROMLONG(FALSE);
    case INI_MSG_CWRT_INIFILE:
    case INI_MSG_CWRT_LISTFILE:
      IniCwrtShowNames(hwnd, msg);
      return 0;
    case WM_CONTROL: {
      USHORT id = SHORT1FROMMP(mp1);
      if (SHORT2FROMMP(mp1) != BN_CLICKED) break;
      // Acts only on a click that leaves the button marked; IniCwrtNewIni then unmarks it.
      if (id == INI_CWRT_NEWINI && IniUtilChecked(hwnd, id)) {
        IniCwrtNewIni(hwnd);
        return 0;
      }
      if (id == INI_CWRT_NEWLIST && IniUtilChecked(hwnd, id)) {
        IniCwrtNewList(hwnd);
        return 0;
      }
      break;
    }
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
          IniCwrtOK(hwnd);
          return 0;
        case DID_CANCEL:
          // Closes a file opened in this dialog, but its name stays remembered and is offered the
          // next time.
          IniCwrtCloseWrite();
          cwoMain.fListChosen = FALSE;
          IniUtilDismissDlg(hwnd, DID_CANCEL, ERR_MEMORY);
          return 0;
        // Answered here because the default procedure would dismiss the dialog on a command,
        // leaving an open Write INI file behind.
        default:
          return 0;
      }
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
