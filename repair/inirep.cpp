// The "Repair Files" dialog: the user's whole access to the repair. It
// keeps the repair type and mode, the Save INI and Write files, starts the
// worker and the print thread, performs every window operation and box
// they ask for, and applies the selection cascades between runs.
//
// While a thread runs (fRepWorking) the dialog refuses every command and
// change, so the worker reads the request and the tables without locks.
// The mode rules are applied at every way in (a click, a selection, a
// type change, Execute), so Safe Mode never runs anything but Report Only.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/inicond.h"
#include "core/inieacom.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/inihelp.h"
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
#include "core/inicond.h"  // IniResetDesk: the desktop reset after destroyed objects
#include "repair/inirep.h"

namespace {

// Ids of the dialog's own controls and commands. The four mode buttons are missing here because
// their ids double as the mode values and stand in the header. ID_EXIT is the one command that
// closes with fExit TRUE.
constexpr ULONG ID_SAVE_CHOOSE = 1710;
constexpr ULONG ID_SAVE_NAME = 1708;
constexpr ULONG ID_LIST_CHOOSE = 1711;
constexpr ULONG ID_LIST_NAME = 1709;
constexpr ULONG ID_WINDOW = 1704;
constexpr ULONG ID_TYPES = 1714;
constexpr ULONG ID_OPTIONS = 1715;
constexpr ULONG ID_WRITE = 1702;
constexpr ULONG ID_PRINT = 1703;
constexpr ULONG ID_EXECUTE = 1712;
constexpr ULONG ID_EXIT = 1;
constexpr ULONG INI_THREAD_STACK = 180000;
constexpr ULONG INI_MSG_SHOWSAVE = WM_USER + 25;
constexpr ULONG INI_MSG_SHOWLIST = WM_USER + 26;
constexpr ULONG INI_MSG_PRINTLINE = WM_USER + 23;
constexpr ULONG ROUTINE = 59;

PCSZ const pszBusyCommand = "You cannot enter a new command until the Print/Write is Finished";
PCSZ const pszBusyChange = "You cannot do this until the Print/Write is Finished";
// IniRepExecute compares a refusal with this pointer and with pszTypeChanged by address, so both
// texts must keep being returned as these constants and not as copies.
PCSZ const pszReloadNeeded =
    "The Repair Window must be reloaded because the Options have changed or a Do Repair has been Run, so a "
    "Selection is not valid";
PCSZ const pszTypeChanged =
    "The Repair Type has changed, so the Repair Window must be refilled before a Selection can be made";
PCSZ const pszNoObjectRepair = "Invalid Objects cannot be automatically identified, so there is nothing to Repair";

// Set by IniRepFail, and by IniRepClose when one of its exit steps fails. Once set, closing skips
// the desktop reset and the freeing of the tables, and the dialog answers 0xFFFF instead of 1.
BOOL fRepFailed = FALSE;      // the dialog ends through its failure path
// Written on the dialog thread before hevPrintLine is posted and read through IniRepPrintLine;
// null tells the reader that no line is left.
PREPRECORD prcPrint = nullptr;  // the line last handed to the print thread

const ULONG aidModes[] = {INI_REP_REPORT, INI_REP_ASK, INI_REP_DO, INI_REP_SELECTED};

void IniRepNotice(HWND hwnd, PCSZ pszText) {
  WinMessageBox(HWND_DESKTOP, hwnd, pszText, pchMainClass, 0, MB_OK | MB_WARNING | MB_MOVEABLE);
  IniHelpSetActive(hwnd, TRUE, FALSE);
}

BOOL IniRepQuestion(HWND hwnd, PCSZ pszText) {
  return WinMessageBox(HWND_DESKTOP, hwnd, pszText, pchMainClass, 0, MB_YESNO | MB_QUERY | MB_MOVEABLE) == MBID_YES;
}

// Checks one mode button and clears the others of the group.
void IniRepCheckMode(HWND hwnd, ULONG id) {
  // idRepModeChecked must stay in step with the buttons, because a click and a selection are
  // judged against it. Change a mode button through here, not with a separate BM_SETCHECK.
  for (ULONG mode : aidModes) WinSendDlgItemMsg(hwnd, mode, BM_SETCHECK, MPFROMSHORT(mode == id ? 1 : 0), MPVOID);
  idRepModeChecked = id;
}

BOOL IniRepChecked(HWND hwnd, ULONG id) {
  return SHORT1FROMMR(WinSendDlgItemMsg(hwnd, id, BM_QUERYCHECK, MPVOID, MPVOID)) == 1;
}

// Reads the buttons themselves rather than idRepModeChecked. Safe Mode overrides whatever is
// checked, and INI_REP_DO is what remains when none of the other three is set.
ULONG IniRepCheckedMode(HWND hwnd) {
  if (fSafe || IniRepChecked(hwnd, INI_REP_REPORT)) return INI_REP_REPORT;
  if (IniRepChecked(hwnd, INI_REP_ASK)) return INI_REP_ASK;
  if (IniRepChecked(hwnd, INI_REP_SELECTED)) return INI_REP_SELECTED;
  return INI_REP_DO;
}

// The first mode rule that refuses a mode, or none when it is accepted.
PCSZ IniRepModeRefusal(ULONG mode) {
  // Report Only is accepted before every other rule, so a refused mode has somewhere to fall back
  // to. The order of the tests below decides which text the user sees when several rules apply.
  if (mode == INI_REP_REPORT) return nullptr;
  if (fSafe) return "Report Only is the only valid selection when in Safe Mode";
  if (mode == INI_REP_SELECTED && fRepForceReset) return pszReloadNeeded;
  if (mode == INI_REP_DO && fRepairNew == 15) return pszNoObjectRepair;
  // With lines of type 2 in the window and type 6 chosen, a selection would belong to the wrong
  // type. A change from 2 to 4 passes, since IniRepTypeChanged moves fRepairCurr along within a
  // pair.
  if (mode == INI_REP_SELECTED && fRepairNew != fRepairCurr) return pszTypeChanged;
  if (IniRepDisplayOnly(fRepairNew)) return "You cannot make changes to an Item Display";
  return nullptr;
}

// A null name leaves the field's text as it is, which is the case when neither the settings nor
// the user gave one.
void IniRepShowName(HWND hwnd, ULONG id, PCSZ pszName) {
  if (pszName != nullptr) WinSetDlgItemText(hwnd, id, pszName);
}

// The failure path: the progress box goes, the code is reported and the
// dialog closes.
void IniRepFail(HWND hwnd, ULONG code) {
  // The handle is zeroed with the window, so a later WM_USER+16 request does not send its progress
  // text to a destroyed box.
  if (hwndDisplay != 0) {
    WinDestroyWindow(hwndDisplay);
    hwndDisplay = 0;
  }
  IniErrorExit(code, ROUTINE);
  fRepFailed = TRUE;
  // Posted, not sent: the handler that failed returns first, and only then does IniRepClose take
  // the window and the tables apart.
  WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
}

// Removes and frees every line.
void IniRepEmptyWindow() {
  // A count of 0 with no record array means every record. The line count must drop with them,
  // because Write and Print take it as the number of lines there are.
  WinSendMsg(hwndRepListBox, CM_REMOVERECORD, MPVOID, MPFROM2SHORT(0, CMA_FREE | CMA_INVALIDATE));
  sRepListCurr = 0;
}

// Resets a kind's table while its lines may still stand: they stay as
// text, detached from their entries.
void IniRepResetKind(ULONG kind) {
  // After this call the entries are gone, so the walk below clears pEntry in each line of the
  // kind. A line left with its old pointer would lead a later selection cascade into freed memory.
  rkRepKinds[kind].pfnReset();
  auto* record = static_cast<PREPRECORD>(
      PVOIDFROMMR(WinSendMsg(hwndRepListBox, CM_QUERYRECORD, MPVOID, MPFROM2SHORT(CMA_FIRST, CMA_ITEMORDER))));
  // CM_QUERYRECORD answers null after the last record and -1 on an error; either one ends the
  // walk.
  while (record != nullptr && reinterpret_cast<intptr_t>(record) != -1) {
    if (record->LineKind == kind) record->pEntry = nullptr;
    record = static_cast<PREPRECORD>(PVOIDFROMMR(
        WinSendMsg(hwndRepListBox, CM_QUERYRECORD, MPFROMP(record), MPFROM2SHORT(CMA_NEXT, CMA_ITEMORDER))));
  }
}

// The full name of a file the user chose, or the name as given.
std::string IniRepFullName(PCSZ pszName) {
  std::string full;
  if (DosQueryPathFullName(pszName, full) != NO_ERROR || full.empty()) full = pszName;
  return full;
}

// A Save INI file that would receive the copies of what is being removed
// from itself: a live profile or the shown file.
BOOL IniRepSaveIsRepaired(PCSZ pszName) {
  // The shown file can be null when none is open, so null names are passed over. The comparison
  // goes through PlatPathsEqual rather than comparing the strings directly.
  for (PCSZ other : {static_cast<PCSZ>(prfproMain.pszUserName), static_cast<PCSZ>(prfproMain.pszSysName),
                     static_cast<PCSZ>(pchCurrentWindow)}) {
    if (other != nullptr && PlatPathsEqual(pszName, other)) return TRUE;
  }
  return FALSE;
}

void IniRepRefuseSave(HWND hwnd, PCSZ pszName) {
  std::string text = std::string(pszName) + " is a profile that is repaired or shown, so it cannot be the Save INI File";
  IniRepNotice(hwnd, text.c_str());
}

// Test-opens a profile as the repair does: 0 opened and closed, 1 refused
// (a notice was shown), or a code.
ULONG IniRepTestSave(HWND hwnd, PCSZ pszName, PCSZ pszFormat) {
  fEANewFile = fEACurrentFile;
  HINI hini = IniEAOpenPrf(pszName, fEACurrentFile);
  if (hini == 0) {
    // Room for a full path plus the words of the format, which must hold exactly one %s. A longer
    // text is cut, not written past the end.
    char text[CCHMAXPATH + 80];
    std::snprintf(text, sizeof text, pszFormat, pszName);
    IniRepNotice(hwnd, text);
    return 1;
  }
  fEANewFile = fEACurrentFile;
  return IniEAClosePrf(hini, pszName) == 0 ? 0 : 1101;
}

// ---- Choosing the files ---------------------------------------------------------------

void IniRepChooseFile(HWND hwnd, BOOL fSave) {
  ULONG idChoose = fSave ? ID_SAVE_CHOOSE : ID_LIST_CHOOSE;
  // The check mark is taken off at once, so the button does not stay marked whatever the outcome
  // of the file dialog.
  WinSendDlgItemMsg(hwnd, idChoose, BM_SETCHECK, MPFROMSHORT(0), MPVOID);
  PSZ* ppszName = fSave ? &pchRepSaveFile : &pchRepListFile;
  char buffer[CCHMAXPATH] = {};
  if (*ppszName != nullptr) std::snprintf(buffer, sizeof buffer, "%s", *ppszName);
  // 28 and 29 are also the setting numbers under which the two names are stored. An answer of -1
  // ends the dialog; any other nonzero answer, or an empty buffer, keeps the old name.
  LONG chosen = IniDlgGetFile(hwnd, buffer, fSave ? 28 : 29);
  if (chosen == -1) {
    IniRepFail(hwnd, 1);
    return;
  }
  if (chosen != 0 || buffer[0] == '\0') return;
  // The same name in other letter case counts as no change, so it is neither test-opened nor
  // stored again.
  if (*ppszName != nullptr && IniStrFoldCmp(buffer, *ppszName) == 0) return;
  std::string full = IniRepFullName(buffer);
  if (fSave) {
    // Checked before the test open, so a profile that is in use or shown is not opened just to be
    // refused.
    if (IniRepSaveIsRepaired(full.c_str())) {
      IniRepRefuseSave(hwnd, full.c_str());
      return;
    }
    ULONG code = IniRepTestSave(hwnd, full.c_str(), "%s - cannot be opened as an INI file");
    if (code == 1) return;
    if (code != 0) {
      IniRepFail(hwnd, code);
      return;
    }
  } else {
    // The test open leaves an existing file as it is.
    std::FILE* file = PlatFopen(full.c_str(), "a");
    if (file == nullptr) {
      IniRepNotice(hwnd, (full + " - cannot be opened as an Output file").c_str());
      return;
    }
    std::fclose(file);
  }
  // The copy is made before the old name is freed: if memory runs out, the pointer still holds the
  // earlier name and not a freed one.
  PSZ name = IniStrDup(full.c_str(), 1104);
  if (name == nullptr) {
    IniRepFail(hwnd, 1);
    return;
  }
  IniFree(*ppszName);
  *ppszName = name;
  // Posted, so the field is filled from the global name when the message arrives, not from a value
  // carried in it.
  WinPostMsg(hwnd, fSave ? INI_MSG_SHOWSAVE : INI_MSG_SHOWLIST, MPVOID, MPVOID);
  if (IniOptnPut(fSave ? 28 : 29, name) != 0) IniRepFail(hwnd, 1);
}

// ---- Types, modes and selections ----------------------------------------------------------

void IniRepTypeChanged(HWND hwnd) {
  // The list index serves directly as the repair type, because IniRepInit appends the types in
  // ascending order. A negative index means nothing is selected.
  SHORT index = SHORT1FROMMR(WinSendDlgItemMsg(hwnd, ID_TYPES, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID));
  if (index < 0 || index >= static_cast<SHORT>(INI_REP_TYPES)) return;
  fRepairNew = static_cast<ULONG>(index);
  if (fRepairNew == fRepairCurr) return;
  if (fRepWorking) {
    // The type is put back before the list is, so a change notice raised by LM_SELECTITEM finds
    // new and current type equal and returns early.
    fRepairNew = fRepairCurr;
    WinSendDlgItemMsg(hwnd, ID_TYPES, LM_SELECTITEM, MPFROMSHORT(static_cast<SHORT>(fRepairCurr)), MPFROMSHORT(TRUE));
    IniRepNotice(hwnd, pszBusyChange);
    return;
  }
  // A mode the new type would refuse falls back to Report Only.
  if (idRepModeChecked == INI_REP_SELECTED || IniRepDisplayOnly(fRepairNew) ||
      (idRepModeChecked == INI_REP_DO && fRepairNew == 15)) {
    IniRepCheckMode(hwnd, INI_REP_REPORT);
  }
  // Lines filled by type 2 also serve type 4. Choosing 4 then makes fRepairCurr 4, so a selection
  // stays valid and Execute needs no reload; going back to 2 works the same way. Choosing 6 leaves
  // fRepairCurr alone and so forces a refill.
  if (fRepairCtr != INI_REP_NONE &&
      (fRepairNew == fRepairCtr || IniRepPairPartner(fRepairNew) == fRepairCtr)) {
    fRepairCurr = fRepairNew;
  }
}

void IniRepModeClicked(HWND hwnd, ULONG id) {
  if (id == idRepModeChecked) return;
  if (fRepWorking) {
    // The click has already moved the mark on the screen, so the group is set back to the mode
    // that was in force.
    IniRepCheckMode(hwnd, idRepModeChecked);
    IniRepNotice(hwnd, pszBusyChange);
    return;
  }
  PCSZ refusal = IniRepModeRefusal(id);
  if (refusal != nullptr) {
    // A refused click ends in Report Only, not in the mode that was checked before.
    IniRepCheckMode(hwnd, INI_REP_REPORT);
    IniRepNotice(hwnd, refusal);
    return;
  }
  IniRepCheckMode(hwnd, id);
}

// Handles the user's selecting and deselecting of a line. Besides marking a running thread,
// fRepWorking keeps this method from answering itself: the emphasis changes it makes raise further
// CN_EMPHASIS notices, which the first test drops.
void IniRepEmphasis(HWND hwnd, MPARAM mp2) {
  auto* notify = static_cast<NOTIFYRECORDEMPHASIS*>(PVOIDFROMMP(mp2));
  if (fRepWorking || notify == nullptr || notify->pRecord == nullptr || !(notify->fEmphasisMask & CRA_SELECTED)) {
    return;
  }
  // The cast relies on recc being the first member of REPRECORD, so the address of the container's
  // record is also that of the line.
  auto* record = reinterpret_cast<PREPRECORD>(notify->pRecord);
  if (!(record->recc.flRecordAttr & CRA_SELECTED)) {
    fRepWorking = TRUE;
    IniRepDeselectRecord(record);
    fRepWorking = FALSE;
    return;
  }
  // Lines of a display-only type cannot be repaired, so the selection is undone with a beep
  // instead of being kept.
  if (IniRepDisplayOnly(fRepairCurr)) {
    fRepWorking = TRUE;
    WinSendMsg(hwndRepListBox, CM_SETRECORDEMPHASIS, MPFROMP(&record->recc), MPFROM2SHORT(FALSE, CRA_SELECTED));
    fRepWorking = FALSE;
    WinAlarm(HWND_DESKTOP, WA_ERROR);
    return;
  }
  // The selected line belongs to the type last run, so the type list follows the line. As in
  // IniRepTypeChanged, fRepairNew is set first to make the resulting change notice harmless.
  if (fRepairNew != fRepairCurr) {
    fRepairNew = fRepairCurr;
    WinSendDlgItemMsg(hwnd, ID_TYPES, LM_SELECTITEM, MPFROMSHORT(static_cast<SHORT>(fRepairCurr)), MPFROMSHORT(TRUE));
  }
  // The selection takes the mode only where the mode rules accept it.
  if (idRepModeChecked != INI_REP_SELECTED && idRepModeChecked != INI_REP_ASK &&
      IniRepModeRefusal(INI_REP_SELECTED) == nullptr) {
    // Ask mode is left standing by the test above, because Execute combines it with a selection
    // and then asks about the selected lines only.
    IniRepCheckMode(hwnd, INI_REP_SELECTED);
  }
  fRepWorking = TRUE;
  IniRepSelectRecords(record);
  fRepWorking = FALSE;
}

// ---- Threads --------------------------------------------------------------------------------

// Starts a thread: progress box, pointer and count are taken here and given
// back when its end arrives, or at once when it cannot start.
ULONG IniRepStartThread(HWND hwnd, PFNTHREAD pfnThread, BOOL fShowBox, PCSZ pszTitle, PCSZ pszLine) {
  // An Esc noted during an earlier run would otherwise close the dialog when this thread ends.
  fESCHit = FALSE;
  hwndDisplay = 0;
  if (fShowBox) {
    hwndDisplay = WinLoadDlg(HWND_DESKTOP, hwnd, IniUtilMiscDlgProc, 0, INI_DLG_PROGRESS, const_cast<PSZ>(pszTitle));
    // Leaves before the pointer, the count and the working flag are taken, so there is nothing to
    // give back on this path.
    if (hwndDisplay == 0) return 1102;
    if (pszLine != nullptr) WinSendMsg(hwndDisplay, INI_MSG_PROGRESS_CENTRE, MPFROMP(const_cast<PSZ>(pszLine)), MPVOID);
  }
  IniUtilSetWaitPointer();
  // The count and the flag are raised before the thread exists, so the thread never runs while the
  // dialog still looks idle.
  ++sThreadCount;
  fRepWorking = TRUE;
  TID tid = 0;
  if (DosCreateThread(&tid, pfnThread, 0, CREATE_READY, INI_THREAD_STACK) != NO_ERROR) {
    fRepWorking = FALSE;
    --sThreadCount;
    IniUtilResetPointer();
    if (hwndDisplay != 0) WinDestroyWindow(hwndDisplay);
    hwndDisplay = 0;
    return 1103;
  }
  return 0;
}

// Decides whether the window must be refilled, applies the mode rules, asks the one-time questions
// and tests the Save INI, and only then fills reMain and starts the worker. Each refusal returns
// before reMain is touched, except for a missing selection.
void IniRepExecute(HWND hwnd) {
  // A first run always loads: fRepairCurr is 21 then and no real type equals it. Running the same
  // type again keeps the lines that stand.
  BOOL fLoad = fRepairNew != fRepairCurr;
  if (IniRepFileSpecific(fRepairNew) && pchCurrentWindow == nullptr) {
    IniRepNotice(hwnd,
                 "This is a File Specific Repair and can only be done when run from the Recover Menu.\n\nThe reason "
                 "is that there is no INI File currently open, so there is no way to know which INI file to Repair.");
    return;
  }
  if (fLoad && fRepairCurr != INI_REP_NONE && IniRepPairPartner(fRepairNew) == fRepairCurr) fLoad = FALSE;
  ULONG mode = IniRepCheckedMode(hwnd);
  PCSZ refusal = IniRepModeRefusal(mode);
  // These two refusals are not final here. They only concern a selection, and the test after the
  // table resets decides on that once fLoad is known.
  if (refusal != nullptr && refusal != pszReloadNeeded && refusal != pszTypeChanged) {
    IniRepCheckMode(hwnd, INI_REP_REPORT);
    IniRepNotice(hwnd, refusal);
    return;
  }
  // The flag stays set until the window is emptied further down, so a return in between, such as a
  // No to a question, still forces the reload on the next Execute.
  if (fRepForceReset) {
    IniRepResetKind(INI_REP_HANDLES);
    IniRepResetKind(INI_REP_WPS);
    IniRepResetKind(INI_REP_NAMES);
    fLoad = TRUE;
  }
  // A selection is made among lines of the type being run whose tables
  // still stand; where the window must be filled anew it means nothing.
  if (fLoad && mode == INI_REP_SELECTED) {
    IniRepCheckMode(hwnd, INI_REP_REPORT);
    IniRepNotice(hwnd, fRepForceReset ? pszReloadNeeded : pszTypeChanged);
    return;
  }
  // Asked once per opening of the dialog, since IniRepInit clears fHandleAsked. A No leaves the
  // flag clear, so the next Execute asks again.
  if (!fHandleAsked && mode != INI_REP_REPORT && fRepairNew == 6 && fRepHanAsk == 1) {
    if (!IniRepQuestion(hwnd,
                        "The Handles have not yet been modified.\n\nOnly invalid Handles will be deleted. However, you "
                        "should not change these critical entries without a backup\n\nDo still want to continue?")) {
      return;
    }
    fHandleAsked = TRUE;
  }
  // Unlike the question about handles, this one does not look at the mode, so it also comes up in
  // Report Only.
  if (!fObjectAsked && fRepairNew == 15 && fRepObjAsk == 1) {
    if (!IniRepQuestion(
            hwnd,
            "The Objects have not yet been modified.\n\nYou better know what you are doing before you Destroy any "
            "Objects. It is very easy to create a condition where WPS will not boot.\n\nEvery Object you Destroy will "
            "DISAPPEAR FROM YOU DESKTOP!.\n\nIf any changes are made to the Objects, Veltrane will force a Reset of "
            "the Desktop when this dialog is dismissed.\n\nEverything that is currently executing will continue to "
            "execute. However, your Desktop will be reset to appear the same as it does at boot time.\n\nDo still "
            "want to continue?")) {
      return;
    }
    fObjectAsked = TRUE;
  }
  // A Save INI is needed only when entries may be changed and saving is not switched off; type 20
  // goes without one.
  if (mode != INI_REP_REPORT && fRepNoSaveDeleted != 1 && fRepairNew != 20) {
    if (pchRepSaveFile == nullptr || *pchRepSaveFile == '\0') {
      IniRepNotice(hwnd, "You must specify a Save INI file for this type of Check");
      return;
    }
    // Checked again although IniRepChooseFile does it too, because a name read from the settings
    // by IniRepReadName has not passed that check. It comes before the next steps touch the file.
    if (IniRepSaveIsRepaired(pchRepSaveFile)) {
      IniRepRefuseSave(hwnd, pchRepSaveFile);
      return;
    }
    if (IniUtilFixRO(pchRepSaveFile) != 0) {
      IniRepFail(hwnd, 1);
      return;
    }
    ULONG code = IniRepTestSave(hwnd, pchRepSaveFile, "%s cannot be opened as the Save INI File");
    if (code == 1) return;
    if (code != 0) {
      IniRepFail(hwnd, code);
      return;
    }
  }
  fRepairCurr = fRepairNew;
  reMain.Repair = fRepairCurr;
  reMain.Type = static_cast<LONG>(mode);
  reMain.LoadNeeded = fLoad;
  reMain.OnlySel = FALSE;
  PVOID first = PVOIDFROMMR(WinSendMsg(hwndRepListBox, CM_QUERYRECORDEMPHASIS,
                                       MPFROMP(reinterpret_cast<PVOID>(static_cast<uintptr_t>(CMA_FIRST))),
                                       MPFROMSHORT(CRA_SELECTED)));
  // Null means nothing is selected and -1 means the query failed; both count as no selection.
  BOOL fSelection = first != nullptr && reinterpret_cast<intptr_t>(first) != -1;
  if (mode == INI_REP_SELECTED) {
    if (!fSelection) {
      IniRepNotice(hwnd, "You must select at least one Item");
      return;
    }
  } else if (mode == INI_REP_ASK && fSelection && !fLoad) {
    // Only for lines that stay. With fLoad set, the selected lines are about to be removed, and
    // the run then covers the whole table.
    reMain.OnlySel = TRUE;
  }
  if (reMain.LoadNeeded) {
    // Remembers which type filled the window; IniRepTypeChanged compares later choices and their
    // partners with it.
    fRepairCtr = fRepairCurr;
    IniRepEmptyWindow();
    fRepForceReset = FALSE;
    // The lines have just been freed, so each entry must forget its line pointer before the worker
    // uses the tables. Slot 0 is skipped because the kinds are numbered from 1 to 7.
    for (ULONG kind = 1; kind < INI_REP_KINDS; ++kind) rkRepKinds[kind].pfnClear();
  }
  ULONG code = IniRepStartThread(hwnd, IniRepThread, fOptionDispRep == 1,
                                 mode == INI_REP_REPORT ? "Loading Display" : "Doing Repair",
                                 "Extracting Data and Filling Tables");
  if (code != 0) {
    IniRepFail(hwnd, code);
    return;
  }
  reMain.hwndWorking = hwndDisplay;
  // The window is closed to input and hidden while the worker changes it; IniRepThreadEnded
  // reverses both. It is done only after a successful start, so a failed one leaves the window
  // visible.
  WinEnableWindow(hwndRepListBox, FALSE);
  WinShowWindow(hwndRepListBox, FALSE);
}

void IniRepThreadEnded(HWND hwnd, MPARAM mp1) {
  ULONG result = SHORT1FROMMP(mp1);
  fRepWorking = FALSE;
  fRepDialogReady = TRUE;
  IniUtilResetPointer();
  if (hwndDisplay != 0) {
    WinDestroyWindow(hwndDisplay);
    hwndDisplay = 0;
  }
  reMain.hwndWorking = 0;
  // Takes one off the shared count but never goes below 0. When another thread changes it in
  // between, compare_exchange_weak reloads count and the loop tries again: 2 becomes 1, while 0
  // stays 0.
  LONG count = sThreadCount.load();
  while (count > 0 && !sThreadCount.compare_exchange_weak(count, count - 1)) {
  }
  WinSendMsg(hwndRepListBox, CM_INVALIDATERECORD, MPVOID, MPFROM2SHORT(0, CMA_TEXTCHANGED));
  // A freshly filled window can come with a line already selected. It is deselected, because the
  // next run in Ask mode would take it for the user's choice and repair that line only.
  if (reMain.LoadNeeded) {
    PVOID first = PVOIDFROMMR(WinSendMsg(hwndRepListBox, CM_QUERYRECORDEMPHASIS,
                                         MPFROMP(reinterpret_cast<PVOID>(static_cast<uintptr_t>(CMA_FIRST))),
                                         MPFROMSHORT(CRA_SELECTED)));
    if (reinterpret_cast<intptr_t>(first) == -1) {
      IniRepFail(hwnd, 1123);
      return;
    }
    if (first != nullptr) {
      // Makes IniRepEmphasis ignore the notice, so no deselection cascade runs for a change the
      // user did not make.
      fRepWorking = TRUE;
      BOOL done = LONGFROMMR(WinSendMsg(hwndRepListBox, CM_SETRECORDEMPHASIS, MPFROMP(first),
                                        MPFROM2SHORT(FALSE, CRA_SELECTED))) != FALSE;
      fRepWorking = FALSE;
      if (!done) {
        IniRepFail(hwnd, 1124);
        return;
      }
    }
  }
  WinEnableWindow(hwndRepListBox, TRUE);
  WinShowWindow(hwndRepListBox, TRUE);
  IniHelpSetActive(hwnd, TRUE, FALSE);
  // Esc is tested before the result: an interrupted run closes the dialog without the failure
  // path, even when the worker returned a code.
  if (fESCHit) {
    WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
  } else if (result != 0) {
    IniRepFail(hwnd, 1);
  }
}

// ---- Write and print ------------------------------------------------------------------------

void IniRepWrite(HWND hwnd) {
  if (sRepListCurr <= 0) {
    IniRepNotice(hwnd, "There is nothing to Write");
    return;
  }
  if (pchRepListFile == nullptr || *pchRepListFile == '\0') {
    IniRepNotice(hwnd, "You must specify a Write filename");
    return;
  }
  // Opening with "w" replaces what the file held, whereas the test open in IniRepChooseFile used
  // "a" and kept it.
  std::FILE* file = PlatFopen(pchRepListFile, "w");
  if (file == nullptr) {
    IniRepNotice(hwnd, ("Could not Open - " + std::string(pchRepListFile)).c_str());
    return;
  }
  DATETIME local;
  DosGetDateTime(&local);
  char header[120];
  IniRepHeader(header, sizeof header, "Repair Listbox Contents", &local);
  std::fprintf(file, "%s\n", header);
  auto* record = static_cast<PRECORDCORE>(
      PVOIDFROMMR(WinSendMsg(hwndRepListBox, CM_QUERYRECORD, MPVOID, MPFROM2SHORT(CMA_FIRST, CMA_ITEMORDER))));
  // Ends at the line count or at the end of the records, whichever comes first. A line without
  // text is written as an empty line, so the file keeps one row per record.
  for (LONG line = 0; line < sRepListCurr && record != nullptr && reinterpret_cast<intptr_t>(record) != -1; ++line) {
    std::fprintf(file, "%s\n", record->pszText != nullptr ? record->pszText : "");
    record = static_cast<PRECORDCORE>(PVOIDFROMMR(
        WinSendMsg(hwndRepListBox, CM_QUERYRECORD, MPFROMP(record), MPFROM2SHORT(CMA_NEXT, CMA_ITEMORDER))));
  }
  std::fclose(file);
}

void IniRepStartPrint(HWND hwnd) {
  if (sRepListCurr <= 0) {
    IniRepNotice(hwnd, "There is nothing to Print");
    return;
  }
  // Otherwise the print thread could find the line left over from an earlier print before its
  // first request is answered.
  prcPrint = nullptr;
  ULONG code = IniRepStartThread(hwnd, IniRepPrint, fOptionDispWrite == 1, "Printing", nullptr);
  if (code != 0) IniRepFail(hwnd, code);
}

// ---- Opening and closing --------------------------------------------------------------------

ULONG IniRepReadName(ULONG id, PSZ* ppszName) {
  // A name still held from an earlier opening is kept and the setting is not read again. An empty
  // setting leaves the pointer null, which Write and Execute treat as not specified.
  if (*ppszName != nullptr) return 0;
  char buffer[INI_OPTN_TEXT] = {};
  if (IniOptnGet(id, buffer, sizeof buffer) != 0) return 1;
  if (buffer[0] != '\0') {
    *ppszName = IniStrDup(buffer, 1104);
    if (*ppszName == nullptr) return 1;
  }
  return 0;
}

ULONG IniRepInit(HWND hwnd) {
  IniDlgInit(hwnd);
  fRepForceReset = FALSE;
  fHandleAsked = FALSE;
  fObjectAsked = FALSE;
  fRepChanged = FALSE;
  fRepObject = FALSE;
  sRepListCurr = 0;
  hwndDisplay = 0;
  // Stays FALSE until setup is complete, so the control notices raised by filling the list and
  // checking buttons reach the default procedure and not the handlers.
  fRepDialogReady = FALSE;
  fRepWorking = FALSE;
  fRepFailed = FALSE;
  fESCHit = FALSE;
  reMain = {};
  fRepairNew = fRepairCurr = fRepairCtr = INI_REP_NONE;
  // Tables left by another user of them (the desktop backup, Explain)
  // may have been collected for other needs.
  IniRepResetAll();
  hwndRepListBox = WinWindowFromID(hwnd, ID_WINDOW);
  CNRINFO info;
  info.flWindowAttr = CV_TEXT;
  if (!LONGFROMMR(WinSendMsg(hwndRepListBox, CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_FLWINDOWATTR)))) {
    return 1119;
  }
  WinShowWindow(hwndRepListBox, TRUE);
  hwndRep = hwnd;
  IniRepCheckMode(hwnd, INI_REP_REPORT);
  for (ULONG type = 0; type < INI_REP_TYPES; ++type) {
    SHORT at = SHORT1FROMMR(WinSendDlgItemMsg(hwnd, ID_TYPES, LM_INSERTITEM, MPFROMSHORT(LIT_END),
                                              MPFROMP(const_cast<PSZ>(pchRepairType[type]))));
    if (at == LIT_MEMERROR || at == LIT_ERROR) return 1107;
  }
  WinSendDlgItemMsg(hwnd, ID_TYPES, LM_SELECTITEM, MPFROMSHORT(0), MPFROMSHORT(TRUE));
  // Set by hand, because a notice from the selection above is not handled while the dialog is not
  // ready.
  fRepairNew = 0;
  if (IniRepReadName(28, &pchRepSaveFile) != 0 || IniRepReadName(29, &pchRepListFile) != 0) return 1;
  WinSendMsg(hwnd, INI_MSG_SHOWSAVE, MPVOID, MPVOID);
  WinSendMsg(hwnd, INI_MSG_SHOWLIST, MPVOID, MPVOID);
  fRepDialogReady = TRUE;
  return 0;
}

// Takes the dialog down. fExit adds two steps in front, the desktop reset after destroyed objects
// and the message to the main window after changed entries; both are left out after a failure.
void IniRepClose(HWND hwnd, BOOL fExit) {
  if (fExit && !fRepFailed) {
    if (fRepObject && IniResetDesk() != 0) fRepFailed = TRUE;
    if (!fRepFailed && fRepChanged && pchCurrentWindow != nullptr &&
        !WinPostMsg(hwndMain, WM_COMMAND, MPFROMSHORT(61), MPFROM2SHORT(CMDSRC_OTHER, FALSE))) {
      IniErrorExit(1125, ROUTINE);
      fRepFailed = TRUE;
    }
  }
  // Keeps the first failure only. The remaining steps still run, so the pointer is reset and the
  // box removed before the code is reported.
  ULONG failedStep = 0;
  HWND box = WinLoadDlg(HWND_DESKTOP, hwnd, IniUtilMiscDlgProc, 0, INI_DLG_PROGRESS,
                        const_cast<PSZ>("Unloading and Freeing"));
  if (box == 0) failedStep = 1102;
  if (IniUtilSetWaitPointer() != 0 && failedStep == 0) failedStep = 1;
  // Lines go before tables, since a line points to its entry and must not outlive it.
  IniRepEmptyWindow();
  // After a failure the tables are left as they are; the next IniRepInit resets them before use.
  if (!fRepFailed) IniRepResetAll();
  if (IniUtilResetPointer() != 0 && failedStep == 0) failedStep = 1;
  if (box != 0) WinDestroyWindow(box);
  if (failedStep != 0) IniErrorExit(failedStep, ROUTINE);
  hwndRep = 0;
  hwndRepListBox = 0;
  IniUtilDismissDlg(hwnd, fRepFailed ? 0xFFFF : 1, 1105);
}

}  // namespace

// The month comes first and the year keeps two digits: 2007 prints as 07, and hour 9 as 09. The
// text is cut to cbBuffer.
void IniRepHeader(PSZ pszBuffer, ULONG cbBuffer, PCSZ pszWhat, const DATETIME* pTime) {
  std::snprintf(pszBuffer, cbBuffer, "%s on %02d/%02d/%02d at %02d:%02d", pszWhat, pTime->month, pTime->day,
                pTime->year % 100, pTime->hours, pTime->minutes);
}

// Besides the user's input, this answers the threads: they cannot work on the window themselves,
// so they post a request and wait. Each such case must store its answer before it posts the
// semaphore, or the waiting thread reads an old value or hangs.
MRESULT IniRepDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG: {
      ULONG code = IniRepInit(hwnd);
      if (code != 0) IniRepFail(hwnd, code);
      return MRFROMLONG(FALSE);
    }
    case WM_CONTROL: {
      if (!fRepDialogReady) break;
      USHORT id = SHORT1FROMMP(mp1);
      USHORT code = SHORT2FROMMP(mp1);
      if (id == ID_TYPES && code == CBN_EFCHANGE) {
        IniRepTypeChanged(hwnd);
      } else if ((id == INI_REP_REPORT || id == INI_REP_ASK || id == INI_REP_DO || id == INI_REP_SELECTED) &&
                 (code == BN_CLICKED || code == BN_DBLCLICKED)) {
        IniRepModeClicked(hwnd, id);
      } else if (id == ID_WINDOW && code == CN_EMPHASIS) {
        IniRepEmphasis(hwnd, mp2);
      } else if ((id == ID_SAVE_CHOOSE || id == ID_LIST_CHOOSE) && code == BN_CLICKED) {
        if (fRepWorking) {
          // IniRepChooseFile, which normally clears the mark, is not reached on this path.
          WinSendDlgItemMsg(hwnd, id, BM_SETCHECK, MPFROMSHORT(0), MPVOID);
          IniRepNotice(hwnd, pszBusyChange);
        } else {
          IniRepChooseFile(hwnd, id == ID_SAVE_CHOOSE);
        }
      }
      return 0;
    }
    case WM_COMMAND: {
      USHORT command = SHORT1FROMMP(mp1);
      if (fRepWorking) {
        IniRepNotice(hwnd, pszBusyCommand);
        return 0;
      }
      switch (command) {
        case ID_EXECUTE:
          IniRepExecute(hwnd);
          break;
        case ID_WRITE:
          IniRepWrite(hwnd);
          break;
        case ID_PRINT:
          IniRepStartPrint(hwnd);
          break;
        case ID_OPTIONS: {
          ULONG result = WinDlgBox(HWND_DESKTOP, hwnd, IniRepOptionDlgProc, 0, INI_DLG_REPOPTIONS, nullptr);
          if (result == 0xFFFF) {
            IniRepFail(hwnd, 206);
          } else if (fRepForceReset && idRepModeChecked == INI_REP_SELECTED) {
            // New options can make the standing lines outdated, and a selection among them is then
            // no longer a valid mode.
            IniRepCheckMode(hwnd, INI_REP_REPORT);
          }
          break;
        }
        case ID_EXIT:
          IniRepClose(hwnd, TRUE);
          break;
        // Any other command id closes the dialog without the two extra steps of ID_EXIT.
        default:
          IniRepClose(hwnd, FALSE);
          break;
      }
      return 0;
    }
    case WM_CLOSE:
      if (fRepWorking) {
        IniRepNotice(hwnd, pszBusyCommand);
        return 0;
      }
      IniRepClose(hwnd, FALSE);
      return 0;
    case WM_USER + 16: {
      auto* request = static_cast<SENDREQUEST*>(PVOIDFROMMP(mp1));
      // The box shows the entry being worked on: a copy of its line.
      if (hwndDisplay != 0 && (request->msg == CM_INSERTRECORD || request->msg == CM_INVALIDATERECORD)) {
        // The two requests carry the line differently: an insert passes the record itself in mp1,
        // an invalidate passes an array of record pointers, of which the first is shown.
        PRECORDCORE record = request->msg == CM_INSERTRECORD
                                 ? static_cast<PRECORDCORE>(PVOIDFROMMP(request->mp1))
                                 : static_cast<PRECORDCORE*>(PVOIDFROMMP(request->mp1))[0];
        if (record != nullptr && record->pszText != nullptr) {
          std::string text = record->pszText;
          WinSendMsg(hwndDisplay, INI_MSG_PROGRESS_LEFT, MPFROMP(text.data()), MPVOID);
        }
      }
      // Comes after the progress text, because the waiting worker may free or change its data once
      // it has been answered.
      if (IniAnswerRequest(mp1, 1101, ROUTINE) != 0) IniRepFail(hwnd, 1);
      return 0;
    }
    case INI_MSG_REPQUERY:
      return IniRepAnswerQuery(mp1);
    case WM_USER + 27: {
      auto* request = static_cast<SENDREQUEST*>(PVOIDFROMMP(mp1));
      ULONG style;
      switch (request->msg) {
        case 1: style = MB_YESNO | MB_QUERY; break;
        case 2: style = MB_YESNOCANCEL | MB_QUERY; break;
        default: style = MB_OK | MB_ERROR; break;
      }
      WinAlarm(HWND_DESKTOP, WA_NOTE);
      // The button is stored before the semaphore is posted below, as the thread reads it as soon
      // as it wakes.
      request->result = LOUSHORT(WinMessageBox(HWND_DESKTOP, hwnd, static_cast<PCSZ>(PVOIDFROMMP(request->mp1)),
                                               pchMainClass, 0, style | MB_MOVEABLE));
      if (IniPostRequestSem(request) != NO_ERROR) IniRepFail(hwnd, 1101);
      return 0;
    }
    case INI_MSG_PRINTLINE: {
      auto* previous = static_cast<PRECORDCORE>(PVOIDFROMMP(mp1));
      // A zero in mp2 asks for the first line, any other value for the line after the one in mp1.
      // The print thread thus walks the window one request at a time.
      USHORT cmd = SHORT1FROMMP(mp2) == 0 ? CMA_FIRST : CMA_NEXT;
      MRESULT answer = WinSendMsg(hwndRepListBox, CM_QUERYRECORD, MPFROMP(previous), MPFROM2SHORT(cmd, CMA_ITEMORDER));
      // An error is turned into null, so the print thread has a single end mark to test for.
      prcPrint = reinterpret_cast<intptr_t>(answer) == -1 ? nullptr : static_cast<PREPRECORD>(PVOIDFROMMR(answer));
      if (DosPostEventSem(hevPrintLine) != NO_ERROR) IniRepFail(hwnd, 1101);
      return 0;
    }
    case INI_MSG_REPEND:
      IniRepThreadEnded(hwnd, mp1);
      return 0;
    case INI_MSG_SHOWSAVE:
      IniRepShowName(hwnd, ID_SAVE_NAME, pchRepSaveFile);
      return 0;
    case INI_MSG_SHOWLIST:
      IniRepShowName(hwnd, ID_LIST_NAME, pchRepListFile);
      return 0;
    case WM_CHAR:
      IniUtilNoteEsc(mp1, mp2);
      break;
    case WM_CONTROLPOINTER:
      // While the wait pointer is in force, it is given to the controls too, so moving over one of
      // them does not bring the arrow back.
      if (hptrWait != 0 && hptrCurr == hptrWait) return reinterpret_cast<MRESULT>(hptrWait.load());
      break;
    case WM_MOUSEMOVE:
      if (hptrWait != 0 && hptrCurr == hptrWait) {
        WinSetPointer(HWND_DESKTOP, hptrWait);
        return MRFROMLONG(TRUE);
      }
      break;
    case HM_HELPSUBITEM_NOT_FOUND:
      // The type list may be named as the topic or as the subtopic, so both halves of mp2 are
      // tested.
      if (SHORT1FROMMP(mp2) == ID_TYPES || SHORT2FROMMP(mp2) == ID_TYPES) {
        // Each type has its own panel: type 6 gives 4826 and type 20 gives 4840. With no type
        // chosen, the panel of type 0 is shown.
        ULONG panel = 4820 + (fRepairNew == INI_REP_NONE ? 0 : fRepairNew);
        if (hwndHelpInstance != 0 &&
            WinSendMsg(hwndHelpInstance, HM_DISPLAY_HELP, MPFROMLONG(panel), MPFROMSHORT(HM_RESOURCEID)) != nullptr) {
          IniErrorExit(1125, ROUTINE);
        }
        // TRUE tells the help manager that the request was handled, so it does not show the
        // general help as well.
        return MRFROMLONG(TRUE);
      }
      break;
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// Meaningful once hevPrintLine has been posted for a request, and only until the next request
// replaces the line.
PREPRECORD IniRepPrintLine() { return prcPrint; }
