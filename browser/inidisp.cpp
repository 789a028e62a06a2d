// The dispatcher of the main client: message record, file cycle, list
// selections, worker messages, the profile write test and the toolbar
// rules message. Commands go on to the command table (IniProcessCommand).
#include "browser/inidisp.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "browser/inicmd.h"
#include "browser/inimove.h"
#include "core/inicond.h"
#include "desktop/inidesk.h"
#include "browser/iniexpl.h"
#include "repair/inirep.h"
#include "browser/inibox.h"
#include "browser/inicomp.h"
#include "browser/inifind.h"
#include "browser/inigroup.h"
#include "browser/inimenu.h"
#include "browser/inipos.h"
#include "browser/initools.h"
#include "browser/iniwind.h"
#include "browser/initools_bar.h"
#include "browser/inidrag.h"
#include "core/inicommn.h"
#include "core/inieacom.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/inihelp.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "eafunc/iniea.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dospath.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pm.h"
#include "platform/pm/winctl.h"

PSZ pchOldWindow = nullptr;
BOOL fTempFile = FALSE;


BOOL fWriteTestPosted = FALSE;
BOOL fToolbarRulesPosted = FALSE;

namespace {

constexpr ULONG INI_ROUTINE_DISPATCH = 106;
constexpr LONG INI_CLR_PALEGRAY = 15;
constexpr ULONG INI_TOOLBAR_KIT_MSG = 0x3010;
constexpr ULONG INI_TIMER_LOGO_ID = 1;

// The name under which the shown handle was opened. The close of the
// shown file, its mark as an EA file and the deletion of a temporary file
// always use this name: pchOldWindow still names an earlier file when the
// open is repeated after a start file that could not be used.
PSZ pchOpenedFile = nullptr;

BOOL IniDispReplace(PSZ* ppsz, PCSZ pszText) {
  PSZ copy = pszText != nullptr ? IniStrDup(pszText, 605) : nullptr;
  if (pszText != nullptr && copy == nullptr) return FALSE;
  IniFree(*ppsz);
  *ppsz = copy;
  return TRUE;
}

// Messages recorded in the ring even without the record file: drops and
// the program's own messages, less the frequent ones.
BOOL IniDispRecorded(ULONG msg) {
  if (pfMessageRecord != nullptr) return TRUE;
  if (msg == DM_DRAGOVER || msg == DM_DROP) return TRUE;
  if (msg <= WM_USER || msg == INI_TOOLBAR_KIT_MSG) return FALSE;
  switch (msg - WM_USER) {
    case 2:
    case 3:
    case 4:
    case 10:
    case 13:
    case 16:
    case 32:
      return FALSE;
    default:
      return TRUE;
  }
}

ULONG IniDispMessage(HWND hwndOwner, PCSZ pszText, ULONG flStyle) {
  return WinMessageBox(HWND_DESKTOP, hwndOwner, pszText, pchMainClass, 0, flStyle | MB_MOVEABLE);
}

void IniDispDeleteFailed(HWND hwnd, PCSZ pszFile, APIRET rc) {
  std::string text = std::string("Could Not Delete ") + pszFile + " because of Error = " + std::to_string(rc);
  IniDispMessage(hwnd, text.c_str(), MB_OK | MB_ERROR);
  aprDosErr = 0;
}

// Steps after a successful open: title, groups, recall list, EA rules.
ULONG IniDispShown() {
  IniSetTitle();  // a title that could not be set is no reason to stop
  if (IniGroupFill(1) != 0) return 1;
  if (!fTempCurFile && IniUpdateRecallList(pchCurrentWindow) != 0) return 1;
  return IniActivateMenus(0);
}

// The layout type of the system's profile files, read once from the user
// profile's file.
ULONG IniDispReadFileType() {
  HFILE hf = 0;
  APIRET rc = IniFileOpenInput(prfproMain.pszUserName, &hf, &fFileType);
  // The profile interface writes only the usual layout, so an empty user
  // profile will hold that layout once anything is written to it.
  FILESTATUS3 fs{};
  if (rc == NO_ERROR && fFileType == INI_FILE_LAYOUT2 && DosQueryFileInfo(hf, &fs) == NO_ERROR && fs.cbFile == 0)
    fFileType = INI_FILE_LAYOUT1;
  if (hf != 0) DosClose(hf);
  if (rc == NO_ERROR) return 0;
  fFileType = 0;
  aprDosErr = rc;
  return 708;
}

// WM_USER+1: the file named by pchCurrentWindow replaces the shown one.
ULONG IniDispOpenFile(HWND hwnd) {
  IniFree(pchStartFile);
  pchStartFile = nullptr;
  if (IniUpdatePrf(1) != 0) return 1;

  fEANewFile = fEACurrentFile;
  if (hiniCurrent != 0 && IniEAClosePrf(hiniCurrent, pchOpenedFile) != 0) {
    hiniCurrent = 0;
    return 1;
  }
  hiniCurrent = 0;

  hiniCurrent = IniEAOpenPrf(pchCurrentWindow, IniDispEAHint(pchCurrentWindow));
  if (hiniCurrent == 0) {
    WinShowWindow(hwndFrame, TRUE);
    std::string text = std::string(pchCurrentWindow != nullptr ? pchCurrentWindow : "") +
                       " - Cannot be Opened as an INI file, you must select another";
    if (IniDispMessage(hwnd, text.c_str(), MB_OKCANCEL | MB_ERROR) == MBID_CANCEL) {
      WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
    } else {
      WinPostMsg(hwndMain, WM_COMMAND, MPFROMSHORT(INI_CMD_NEW_FILE), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
    }
    return 0;
  }

  fEACurrentFile = fEANewFile;
  // The file opened again (after a start file that could not be used) is
  // still the shown file: a temporary one is neither deleted nor made
  // permanent by it.
  BOOL reopened = pchOpenedFile != nullptr && PlatPathsEqual(pchOpenedFile, pchCurrentWindow);
  if (fTempCurFile && pchOpenedFile != nullptr && !reopened) {
    APIRET rc = DosDelete(pchOpenedFile);
    if (rc != NO_ERROR) IniDispDeleteFailed(hwnd, pchOpenedFile, rc);
  }
  if (!IniDispReplace(&pchOpenedFile, pchCurrentWindow)) return 1;
  fTempCurFile = reopened ? (fTempCurFile || fTempFile) : fTempFile;
  fTempFile = FALSE;

  if (fFileType == 0) {
    ULONG code = IniDispReadFileType();
    if (code != 0) {
      // The handle is given back before it is forgotten.
      fEANewFile = fEACurrentFile;
      IniEAClosePrf(hiniCurrent, pchOpenedFile);
      hiniCurrent = 0;
      return code;
    }
  }
  if (IniDispShown() != 0) return 1;

  sOldKeyIndex = -1;
  sOldAppIndex = -1;
  // The fill's requests come to the window that shows the file; the first
  // open runs while the main client is still being created, before the
  // start-up has named it as the receiver.
  if (hwndPost == 0) hwndPost = hwnd;
  return IniResetListbox(4, nullptr) == 0 ? 0 : 1;
}

// WM_USER+2: after a move or size, the layout is applied again.
void IniDispCheckLayout() {
  if (!fMainVisible || !IniCheckPosition()) return;
  SWP swp;
  if (WinQueryWindowPos(hwndFrame, &swp)) IniSavePosition(&swp);
  IniSetPosition(0, fMainVisible);
}

// WM_CONTROL from one of the two lists.
MRESULT IniDispListNotify(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  HWND list = HWNDFROMMP(mp2);
  BOOL app = list == hwndAppListbox;
  USHORT code = SHORT2FROMMP(mp1);
  if (code == LN_KILLFOCUS) {
    WinPostMsg(hwndMain, INI_MSG_SETCOLOR, MPVOID, MPFROMSHORT(1));
    return 0;
  }
  if (code != LN_SELECT && code != LN_ENTER) return 0;

  LONG index = static_cast<SHORT>(
      SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)), MPVOID)));
  // The selected name is taken whole, however long: it is the name every
  // lookup, copy and move of the selection acts on.
  std::string text;
  if (index >= 0) {
    LONG length = static_cast<LONG>(LONGFROMMR(
        WinSendMsg(list, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(static_cast<USHORT>(index)), MPVOID)));
    if (length > 0) {
      text.assign(static_cast<size_t>(length) + 1, '\0');
      ULONG room = static_cast<ULONG>(length) + 1 < 0xFFFFu ? static_cast<ULONG>(length) + 1 : 0xFFFFu;
      WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(index), static_cast<USHORT>(room)),
                 MPFROMP(text.data()));
      text.resize(std::strlen(text.c_str()));
    }
  }
  LONG* psOld = app ? &sOldAppSelect : &sOldKeySelect;

  if (index == *psOld) {
    // No fill follows; a find waiting for one goes on.
    DosPostEventSem(hevKeyFull);
    DosPostEventSem(hevMLEFull);
  } else {
    IniRecordMessage(hwnd, msg, mp1, mp2, static_cast<ULONG>(index), static_cast<ULONG>(*psOld));
    if (sThreadCount > 0 && !fThreadOkay) {
      WinAlarm(HWND_DESKTOP, WA_ERROR);
      if (*psOld >= 0) {
        WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(*psOld)), MPFROMLONG(TRUE));
      } else {
        WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_NONE)), MPFROMLONG(FALSE));
      }
      return 0;
    }
    *psOld = index;
    if (!IniDispReplace(app ? &pchAppSelect : &pchKeySelect, text.c_str())) return IniDispFailure(1);
    ULONG failed = 0;
    if (app) {
      failed = IniResetListbox(5, pchAppSelect);
    } else {
      if (!fMainVisible) {
        fMainVisible = TRUE;
        failed = IniSetPosition(0, 1);
      }
      if (failed == 0) failed = IniResetMLE(pchKeySelect);
    }
    if (failed != 0) return IniDispFailure(1);
  }
  WinPostMsg(hwndMain, INI_MSG_FOCUSVALUE, MPVOID, MPVOID);
  return 0;
}

// WM_USER+73: one write and delete in each live profile, so that an
// unwritable pair is offered its fix at once. Safe Mode writes nothing.
ULONG IniDispWriteTest() {
  if (fSafe) return 0;
  static const char value[] = "XXXX";
  for (HINI hini : {HINI_USERPROFILE, HINI_SYSTEMPROFILE}) {
    if (IniWriteProfileData(hini, "XXXX", "XXXX", value, sizeof value) &&
        !IniWriteProfileData(hini, "XXXX", nullptr, nullptr, 0))
      return 127;
    // The offer to fix may be made for the system profile too.
    fAlreadyDone = FALSE;
  }
  return 0;
}

// WM_USER+29: the worker's window goes, the pointer comes back.
ULONG IniDispDestroyForWorker(SENDREQUEST* request) {
  ULONG code = 0;
  if (request == nullptr) return 113;
  HWND window = HWNDFROMMP(request->mp1);
  if (window != 0 && !WinDestroyWindow(window)) code = 119;
  if (code != 0) IniErrorExit(code, INI_ROUTINE_DISPATCH);
  IniUtilResetPointer();
  if (IniPostRequestSem(request) != NO_ERROR) return 111;
  return code == 0 ? 0 : 1;
}

// WM_USER+31: the EA worker's test dialog, loaded empty and owned by the
// main window; its window goes back in the request's first parameter (and
// its result).
ULONG IniDispLoadEATest(SENDREQUEST* request) {
  if (request == nullptr) return 113;
  HWND dialog = WinLoadDlg(HWND_DESKTOP, hwndMain, IniEATestDlgProc, 0, INI_DLG_EATEST, nullptr);
  request->mp1 = MPFROMHWND(dialog);
  request->result = static_cast<ULONG>(dialog);
  if (IniPostRequestSem(request) != NO_ERROR) return 111;
  return dialog != 0 ? 0 : 1;
}

// WM_USER+32: the message goes on to the window the request names.
ULONG IniDispForward(ULONG msg, SENDREQUEST* request, MPARAM mp1, MPARAM mp2) {
  if (request == nullptr) return 113;
  ULONG code = 0;
  if (request->hwnd == 0) {
    code = 113;
  } else {
    WinSendMsg(request->hwnd, msg, mp1, mp2);
  }
  if (code != 0) IniErrorExit(code, INI_ROUTINE_DISPATCH);
  if (IniPostRequestSem(request) != NO_ERROR) return 111;
  return code == 0 ? 0 : 1;
}

// WM_USER+33: the loaded dialog the request names runs modally to its end.
ULONG IniDispRunForWorker(SENDREQUEST* request) {
  if (request == nullptr) return 113;
  ULONG code = 0;
  if (request->hwnd == 0) {
    code = 113;
  } else {
    request->result = WinProcessDlg(request->hwnd);
    if (!WinDestroyWindow(request->hwnd)) {
      code = 119;
    } else if (request->result == DID_ERROR) {
      code = 103;
    }
  }
  if (code != 0) IniErrorExit(code, INI_ROUTINE_DISPATCH);
  if (IniPostRequestSem(request) != NO_ERROR) return 111;
  return code == 0 ? 0 : 1;
}

// WM_USER+8: the size worker's end. Its progress box, the pointer and its
// count go first, whatever the outcome, so that the counter stays right.
ULONG IniDispSizeResult(HWND hwnd, ULONG code, OPREQUEST* request) {
  if (request != nullptr && request->hwndWorking != 0) {
    WinDestroyWindow(request->hwndWorking);
    request->hwndWorking = 0;
  }
  IniUtilResetPointer();
  --sThreadCount;
  if (code == 0 && request != nullptr && !fESCHit) {
    std::string text = std::string(request->Text) + "\nis " + std::to_string(request->Size) + " Characters";
    WinMessageBox(HWND_DESKTOP, hwnd, text.c_str(), pchMainClass, 0, MB_OK | MB_WARNING | MB_MOVEABLE);
  }
  IniFree(request);
  return code;
}

// WM_USER+17: the find thread's end; its box, the pointer and its count go
// first in every case.
ULONG IniDispFindEnded(HWND hwnd, ULONG code, BOOL fFound, BOOL fCancelled) {
  if (hwndFind != 0) {
    WinDestroyWindow(hwndFind);
    hwndFind = 0;
  }
  IniUtilResetPointer();
  --sThreadCount;
  if (code != 0) return code;
  if (!fFound && !fCancelled) {
    WinMessageBox(HWND_DESKTOP, hwnd, "Search Argument Not Found", pchMainClass, 0, MB_OK | MB_WARNING | MB_MOVEABLE);
  }
  return 0;
}

// WM_USER+30 (two temporary EA files) and WM_USER+35 (a temporary EA file
// and a saved one): the compare dialog, then the temporary files go.
ULONG IniDispCompareEA(HWND hwnd, ULONG msg, PSZ pszFirst, PSZ pszSecond) {
  CompareRequest request{82, pszFirst, pszSecond, 2, 0};
  ULONG code = 0;
  if (WinDlgBox(HWND_DESKTOP, hwndMain, IniCompDlgProc, 0, 1501, &request) == DID_ERROR) code = 103;
  // The temporary files go also after a failed dialog.
  IniDispDeleteCompareFiles(hwnd, pszFirst, msg == WM_USER + 30 ? pszSecond : nullptr);
  IniFree(pszFirst);
  IniFree(pszSecond);
  return code;
}

MRESULT IniDispPaint(HWND hwnd) {
  RECTL rcl;
  HPS hps = WinBeginPaint(hwnd, 0, &rcl);
  if (hwnd == hwndMain) WinFillRect(hps, &rcl, INI_CLR_PALEGRAY);
  WinEndPaint(hps);
  return 0;
}

BOOL IniDispWaitCurrent() { return hptrWait != 0 && hptrCurr == hptrWait; }

MRESULT IniDispDefault(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  MRESULT mr = nullptr;
  if (IniProcessHelpMsg(msg, mp1, mp2, &mr)) return mr;
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT IniDispResult(ULONG code) { return code == 0 ? 0 : IniDispFailure(code); }

}  // namespace

void IniDispDeleteCompareFiles(HWND hwnd, PCSZ pszFirst, PCSZ pszSecond) {
  if (fEAKeepTemp) return;
  for (PCSZ name : {pszFirst, pszSecond}) {
    // Names compare as the file system does, so that no spelling of the
    // shown file's name lets it be deleted.
    if (name == nullptr || (pchCurrentWindow != nullptr && PlatPathsEqual(name, pchCurrentWindow))) continue;
    APIRET rc = DosDelete(name);
    if (rc != NO_ERROR) IniDispDeleteFailed(hwnd, name, rc);
  }
}

BOOL IniDispEAHint(PCSZ pszName) {
  if (pszName == nullptr) return FALSE;
  size_t n = std::strlen(pszName);
  if (n < 3) return FALSE;
  PCSZ tail = pszName + n - 3;
  return tail[0] == '.' && (tail[1] == 'E' || tail[1] == 'e') && (tail[2] == 'A' || tail[2] == 'a');
}

MRESULT IniDispFailure(ULONG code) {
  if (hwndFrame != 0 && hwndFrame != HWND_DESKTOP) WinShowWindow(hwndFrame, TRUE);
  IniErrorExit(code, INI_ROUTINE_DISPATCH);
  IniUtilHeapMin(110);
  return 0;
}

ULONG IniDispNewFile(HWND hwnd) {
  WinShowWindow(hwndFrame, TRUE);
  SWP swp;
  if (WinQueryWindowPos(hwndFrame, &swp) && (swp.fl & SWP_MINIMIZE))
    WinSetWindowPos(hwndFrame, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE | SWP_ACTIVATE | SWP_SHOW);
  if (IniUpdatePrf(1) != 0) return 1;

  ULONG cbPath = usMaxPath > CCHMAXPATH ? usMaxPath : CCHMAXPATH;
  std::string chosen;
  BOOL fromStart = pchStartFile != nullptr;
  if (fromStart) {
    chosen = pchStartFile;
  } else {
    std::string buffer(cbPath + 1, '\0');
    std::snprintf(buffer.data(), buffer.size(), "%s", pchCurrentWindow != nullptr ? pchCurrentWindow : "");
    LONG rc = IniDlgGetFile(hwnd, buffer.data(), 8);
    if (rc == -1) return 1;
    if (rc == 1) return 0;
    chosen = buffer.c_str();
    if (pchCurrentWindow != nullptr && PlatPathsEqual(chosen.c_str(), pchCurrentWindow)) return 0;
  }

  std::string full;
  BOOL usable = DosQueryPathFullName(chosen.c_str(), full) == NO_ERROR && full.size() <= cbPath;
  if (usable) {
    HFILE hf = 0;
    ULONG action = 0;
    APIRET rc = DosOpen(full.c_str(), &hf, &action, 0, FILE_NORMAL,
                        OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                        OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr);
    if (rc == NO_ERROR) DosClose(hf);
    switch (rc) {
      case NO_ERROR:
        break;
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_OPEN_FAILED: {
        // Safe Mode creates no file, so it offers none.
        if (fSafe) {
          usable = FALSE;
          break;
        }
        std::string text = chosen + " - Does Not Exist, do you want a new INI file created";
        ULONG answer = IniDispMessage(hwnd, text.c_str(), MB_YESNOCANCEL | MB_QUERY);
        if (answer == MBID_NO) {
          if (pchStartFile != nullptr) WinPostMsg(hwndMain, INI_MSG_OPENFILE, MPVOID, MPVOID);
          return 0;
        }
        if (answer != MBID_YES) {
          WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
          return 0;
        }
        usable = DosQueryPathFullName(chosen.c_str(), full) == NO_ERROR && full.size() <= cbPath;
        break;
      }
      case ERROR_ACCESS_DENIED:
      case ERROR_SHARING_VIOLATION:
        // The profile interface may still open it.
        aprDosErr = 0;
        break;
      default:
        aprDosErr = rc;
        return 116;
    }
  }

  if (usable) {
    HINI hini = IniEAOpenPrf(full.c_str(), IniDispEAHint(full.c_str()));
    if (hini != 0) {
      if (IniEAClosePrf(hini, full.c_str()) != 0) return 1;
      PSZ current = IniStrDup(full.c_str(), 605);
      if (current == nullptr) return 1;
      IniFree(pchOldWindow);
      pchOldWindow = pchCurrentWindow;
      pchCurrentWindow = current;
      if (!fTempFile && IniOptnPut(8, pchCurrentWindow) != 0) return 1;
      WinSendMsg(hwndMain, INI_MSG_OPENFILE, MPVOID, MPVOID);
      return 0;
    }
  }
  std::string text = chosen + " - cannot be opened as an INI file";
  IniDispMessage(hwnd, text.c_str(), MB_OK | MB_ERROR);
  // A start file that fails still leaves the current file shown.
  if (pchStartFile != nullptr) WinPostMsg(hwndMain, INI_MSG_OPENFILE, MPVOID, MPVOID);
  return 0;
}

ULONG IniDispRefresh(MPARAM mp2) {
  if (SHORT1FROMMP(mp2) != CMDSRC_OTHER) {
    sOldAppIndex = static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(hwndAppListbox, LM_QUERYTOPINDEX, MPVOID, MPVOID)));
    sOldKeyIndex = static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(hwndKeyListbox, LM_QUERYTOPINDEX, MPVOID, MPVOID)));
  } else {
    sOldAppIndex = -1;
    sOldKeyIndex = -1;
  }
  return IniResetListbox(4, nullptr) == 0 ? 0 : 1;
}

ULONG IniDispShowProfile(HWND, USHORT usCommand) {
  BOOL user = usCommand == INI_CMD_USER_INI;
  if (hiniCurrent == (user ? HINI_USERPROFILE : HINI_SYSTEMPROFILE)) return 0;
  PSZ path = IniStrDup(user ? prfproMain.pszUserName : prfproMain.pszSysName, 605);
  if (path == nullptr) return 1;
  IniFree(pchOldWindow);
  pchOldWindow = pchCurrentWindow;
  pchCurrentWindow = path;
  if (IniOptnPut(8, pchCurrentWindow) != 0) return 1;
  WinSendMsg(hwndMain, INI_MSG_OPENFILE, MPVOID, MPVOID);
  return 0;
}

ULONG IniDispRecall(HWND, LONG sEntry) {
  if (sEntry < 0 || sEntry >= sRecallCount || pchOptionRecall == nullptr || pchOptionRecall[sEntry] == nullptr)
    return 0;
  if (!IniDispReplace(&pchStartFile, pchOptionRecall[sEntry])) return 1;
  if (!WinPostMsg(hwndMain, WM_COMMAND, MPFROMSHORT(INI_CMD_NEW_FILE), MPFROM2SHORT(CMDSRC_OTHER, FALSE))) return 117;
  return 0;
}

MRESULT IniProcessWindowMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (IniDispRecorded(msg) && IniRecordMessage(hwnd, msg, mp1, mp2, 0, 0) != 0) return IniDispFailure(1);

  switch (msg) {
    case DM_DRAGOVER:
      return IniDragOver(static_cast<DRAGINFO*>(PVOIDFROMMP(mp1)));
    case DM_DROP:
      return IniDragDrop(static_cast<DRAGINFO*>(PVOIDFROMMP(mp1)));
    case WM_TIMER:
      if (LONGFROMMP(mp1) == INI_TIMER_LOGO_ID) return IniMainTimer(hwnd);
      break;
    case WM_PAINT:
      return IniDispPaint(hwnd);
    case WM_SETFOCUS:
      IniHelpSetActive(hwndFrame, SHORT1FROMMP(mp2) ? TRUE : FALSE, FALSE);
      break;
    case WM_CONTROLPOINTER:
      if (IniDispWaitCurrent()) return MRFROMLONG(static_cast<ULONG>(hptrWait));
      break;
    case WM_MOUSEMOVE:
      if (IniDispWaitCurrent()) {
        WinSetPointer(HWND_DESKTOP, hptrWait);
        return MRFROMLONG(TRUE);
      }
      break;
    case WM_CHAR:
      if ((SHORT1FROMMP(mp1) & KC_VIRTUALKEY) && !(SHORT1FROMMP(mp1) & KC_KEYUP) && SHORT2FROMMP(mp2) == VK_ESC)
        fESCHit = TRUE;
      break;
    case WM_WINDOWPOSCHANGED:
      if (hwnd == hwndMain && fMainVisible) WinPostMsg(hwndMain, INI_MSG_CHECKLAYOUT, MPVOID, MPVOID);
      break;
    case WM_MENUSELECT:
      IniHelpSetActive(hwndFrame, TRUE, FALSE);
      if (fToolsSpecial && SHORT2FROMMP(mp1) != 0) fMenuItemSelected = TRUE;
      break;
    // A tool that keeps the main window (EA View) ends here as it would on
    // the object window: by its popup dismissed without a choice, or by the
    // end of its routine.
    case WM_MENUEND:
      if (fToolsSpecial) return IniToolsMenuEnd(hwnd, mp1, mp2);
      break;
    case INI_MSG_TOOLSTEP:
      if (fToolsSpecial) return IniToolsStepEnded(hwnd, mp1);
      break;
    case WM_CONTROL: {
      USHORT id = SHORT1FROMMP(mp1);
      if (id >= 12800 && id <= INI_TOOLBAR_ID) {
        ULONG code = 0;
        MRESULT mr = IniToolNotify(hwnd, mp1, mp2, &code);
        if (code != 0) IniDispFailure(code);
        return mr;
      }
      HWND from = HWNDFROMMP(mp2);
      if (from != 0 && (from == hwndAppListbox || from == hwndKeyListbox)) return IniDispListNotify(hwnd, msg, mp1, mp2);
      break;
    }
    case WM_COMMAND:
      return IniProcessCommand(hwnd, mp1, mp2);
    case INI_MSG_OPENFILE:
      return IniDispResult(IniDispOpenFile(hwnd));
    case INI_MSG_CHECKLAYOUT:
      IniDispCheckLayout();
      return 0;
    case INI_MSG_FOCUSVALUE:
      if (hwndDataMLE != 0) WinSetFocus(HWND_DESKTOP, hwndDataMLE);
      IniHelpSetActive(hwndFrame, TRUE, FALSE);
      return 0;
    case INI_MSG_SETCOLOR:
      IniSetColor(SHORT1FROMMP(mp2));
      return 0;
    case WM_USER + 8:
      return IniDispResult(IniDispSizeResult(hwnd, SHORT1FROMMP(mp1), static_cast<OPREQUEST*>(PVOIDFROMMP(mp2))));
    case WM_USER + 9:
    case WM_USER + 10:
    case WM_USER + 11:
    case WM_USER + 12:
    case WM_USER + 13:
    case WM_USER + 14:
      return IniBoxFillMessage(hwnd, msg, mp1, mp2);
    case WM_USER + 17:
      return IniDispResult(IniDispFindEnded(hwnd, SHORT1FROMMP(mp1), SHORT1FROMMP(mp2) != 0, SHORT2FROMMP(mp2) != 0));
    case WM_USER + 16:
      IniAnswerRequest(mp1, 111, INI_ROUTINE_DISPATCH);
      return 0;
    case WM_USER + 27:
      IniAnswerMessageBox(hwnd, mp1, 111, INI_ROUTINE_DISPATCH);
      return 0;
    case WM_USER + 29:
      return IniDispResult(IniDispDestroyForWorker(static_cast<SENDREQUEST*>(PVOIDFROMMP(mp1))));
    case WM_USER + 30:
    case WM_USER + 35:
      return IniDispResult(
          IniDispCompareEA(hwnd, msg, static_cast<PSZ>(PVOIDFROMMP(mp1)), static_cast<PSZ>(PVOIDFROMMP(mp2))));
    case WM_USER + 31:
      return IniDispResult(IniDispLoadEATest(static_cast<SENDREQUEST*>(PVOIDFROMMP(mp1))));
    case WM_USER + 32:
      return IniDispResult(IniDispForward(msg, static_cast<SENDREQUEST*>(PVOIDFROMMP(mp1)), mp1, mp2));
    case WM_USER + 33:
      return IniDispResult(IniDispRunForWorker(static_cast<SENDREQUEST*>(PVOIDFROMMP(mp1))));
    case INI_MSG_WRITETEST:
      return IniDispResult(IniDispWriteTest());
    case INI_MSG_TOOLBARRULES:
      IniSetMenus(hwndToolbar);
      fToolbarRulesPosted = FALSE;
      return 0;
    default:
      break;
  }
  return IniDispDefault(hwnd, msg, mp1, mp2);
}

PCSZ IniDispOpenedFile() { return pchOpenedFile; }

void IniDispForget() {
  for (PSZ* ppsz : {&pchOldWindow, &pchAppSelect, &pchKeySelect, &pchOpenedFile}) {
    IniFree(*ppsz);
    *ppsz = nullptr;
  }
  fTempFile = FALSE;
  fFileType = 0;
  sOldAppSelect = sOldKeySelect = -1;
  sOldAppIndex = sOldKeyIndex = -1;
  fWriteTestPosted = FALSE;
  fToolbarRulesPosted = FALSE;
}
