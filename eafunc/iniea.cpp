// The set-up of an EA function on the window thread: the source, target
// and EA file choosers with their checks and questions, the request, and
// the start of the worker.
//
// An existing EA file that Save or Split is to replace is only asked about
// here; the worker deletes it just before it writes the first name, so a
// walk that writes nothing, fails or is cancelled leaves it as it was.
#include "eafunc/iniea.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/inilog.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "core/iniutil_prog.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dospath.h"
#include "platform/dos/dosthread.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl.h"
#include "platform/pm/winctl_filedlg.h"

EAT* peatRoot = nullptr;
PSZ pchEALog = nullptr;
LONG fEALogging = 0;
PSZ pchEAReplace = nullptr;

namespace {

constexpr ULONG RTN_DOEAFUNC = 27;
constexpr ULONG RTN_NORFILE = 31;
constexpr ULONG RTN_EAFILE = 32;
constexpr ULONG RTN_FILEDLG = 111;

constexpr ULONG ERR_DIALOG = 1302;
constexpr ULONG ERR_MEMORY = 1303;
constexpr ULONG ERR_FULLNAME = 1304;
constexpr ULONG ERR_THREAD = 1310;
constexpr ULONG ERR_PROGRESS = 1311;
constexpr ULONG ERR_DELETE = 1315;

constexpr ULONG SET_JOINSOURCE = 117;
constexpr ULONG SET_COMPSAVE = 62;
constexpr ULONG INI_EA_STACK = 180000;

// The last name chosen through the chooser, offered first the next time.
std::string strEALastChoice;

// How a step of the set-up ended.
enum class Step { Go, Cancel, Fail };

HWND IniEAOwner() {
  if (fToolsSpecial && hwndObject != 0) return hwndObject;
  return hwndMain != 0 && hwndMain != 1 ? hwndMain : HWND_DESKTOP;
}

void IniEAMessage(const std::string& text) {
  WinMessageBox(HWND_DESKTOP, IniEAOwner(), text.c_str(), pchMainClass, 0, MB_OK | MB_WARNING | MB_MOVEABLE);
}

ULONG IniEAQuestion(const std::string& text, ULONG style) {
  return WinMessageBox(HWND_DESKTOP, IniEAOwner(), text.c_str(), pchMainClass, 0, style | MB_QUERY | MB_MOVEABLE);
}

PSZ IniEADupName(const std::string& name) { return IniStrDup(name.c_str(), ERR_MEMORY); }

bool IniEAExists(PCSZ pszName) {
  FILESTATUS3 status;
  return DosQueryPathInfo(pszName, &status) == NO_ERROR;
}

// TRUE when a file could be replaced: it opens for writing. Sharing and
// access refusals say it could not be deleted either.
APIRET IniEATestReplace(PCSZ pszName) {
  HFILE hf = 0;
  ULONG action = 0;
  APIRET rc = DosOpen(pszName, &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYWRITE, nullptr);
  if (rc == NO_ERROR) DosClose(hf);
  return rc;
}

// A file EA data may not be written into: the shown file or a live
// profile would lose its entries.
bool IniEAProtected(PCSZ pszName) {
  for (PCSZ other : {static_cast<PCSZ>(pchCurrentWindow), static_cast<PCSZ>(prfproMain.pszUserName),
                     static_cast<PCSZ>(prfproMain.pszSysName)}) {
    if (other != nullptr && PlatPathsEqual(pszName, other)) return true;
  }
  return false;
}

// Closes what a set-up that did not start the worker opened, frees the
// request and opens the shown file again.
ULONG IniEACleanUp(EAT* peat) {
  ULONG code = 0;
  if (peat != nullptr) {
    fEANewFile = TRUE;
    if (peat->hiniEA2 != 0 && IniEAClosePrf(peat->hiniEA2, peat->EAFile2) != 0) code = 1;
    fEANewFile = TRUE;
    if (peat->hiniEA1 != 0 && IniEAClosePrf(peat->hiniEA1, peat->EAFile1) != 0) code = 1;
    peat->hiniEA1 = peat->hiniEA2 = 0;
    IniEAFreeHoldEA(peat);
    for (PSZ* ppsz : {&peat->Source, &peat->Target, &peat->EAFile1, &peat->EAFile2, &peat->Current, &peat->Matched}) {
      IniFree(*ppsz);
      *ppsz = nullptr;
    }
    IniFree(peat);
  }
  if (peatRoot == peat) peatRoot = nullptr;
  IniFree(pchEAReplace);
  pchEAReplace = nullptr;
  if (hiniCurrent == 0 && pchCurrentWindow != nullptr) {
    fEANewFile = fEACurrentFile;
    hiniCurrent = IniEAOpenPrf(pchCurrentWindow, fEACurrentFile);
    if (hiniCurrent == 0) code = 1;
  }
  fEANewFile = fEACurrentFile;
  return code;
}

// The source EA file of Join and Update, opened as the first EA file.
Step IniEAJoinSource(EAT* peat, ULONG* pCode) {
  std::string name;
  if (fToolsSpecial) {
    char buffer[CCHMAXPATH] = {};
    LONG chosen = IniDlgGetFile(IniEAOwner(), buffer, SET_JOINSOURCE);
    if (chosen == -1) {
      *pCode = 1;
      return Step::Fail;
    }
    if (chosen != 0) return Step::Cancel;
    name = buffer;
    if (!IniEAExists(name.c_str())) {
      IniEAMessage("The Source File for the EA Join must already exist.");
      return Step::Cancel;
    }
  } else {
    if (!fEACurrentFile || pchCurrentWindow == nullptr) {
      IniEAMessage("The current file is not an EA file");
      return Step::Cancel;
    }
    name = pchCurrentWindow;
  }
  if (IniEALog("Function %lu Join/Update Source EA File - %s", static_cast<unsigned long>(peat->Function),
               name.c_str()) != 0) {
    *pCode = 1;
    return Step::Fail;
  }
  peat->EAFile1 = IniEADupName(name);
  if (peat->EAFile1 == nullptr) {
    *pCode = 1;
    return Step::Fail;
  }
  fEANewFile = TRUE;
  peat->hiniEA1 = IniEAOpenPrf(peat->EAFile1, TRUE);
  if (peat->hiniEA1 == 0) {
    *pCode = 1;
    return Step::Fail;
  }
  if (!fEANewFile) {
    // A plain profile is closed as it came, never marked.
    IniEAClosePrf(peat->hiniEA1, nullptr);
    peat->hiniEA1 = 0;
    IniEAMessage("The Join/Update Source File is not an EA file");
    return Step::Cancel;
  }
  ULONG scope = peat->Scope;
  ULONG rc = IniEAGetControl(peat, 1);
  if (rc != 0) {
    *pCode = rc;
    return Step::Fail;
  }
  if (peat->Function == EA_FUNC_JOIN) {
    // The walk runs over the chosen target; the EA file's root is where
    // the names are matched.
    PSZ root = peat->Source;
    peat->Source = peat->Target;
    peat->Target = root;
    peat->Scope = scope;
  }
  return Step::Go;
}

// The saved EA file of Compare to Save: it must exist and be an EA file.
Step IniEACompareSaved(EAT* peat, ULONG* pCode) {
  char buffer[CCHMAXPATH] = {};
  LONG chosen = IniDlgGetFile(IniEAOwner(), buffer, SET_COMPSAVE);
  if (chosen == -1) {
    *pCode = 1;
    return Step::Fail;
  }
  if (chosen != 0) return Step::Cancel;
  // A missing name is never created by the open.
  if (!IniEAExists(buffer)) {
    IniEAMessage(std::string(buffer) + " cannot be opened as an EA file");
    return Step::Cancel;
  }
  fEANewFile = TRUE;
  HINI hini = IniEAOpenPrf(buffer, TRUE);
  if (hini == 0) {
    fEANewFile = fEACurrentFile;
    IniEAMessage(std::string(buffer) + " cannot be opened as an EA file");
    return Step::Cancel;
  }
  BOOL fEA = fEANewFile;
  ULONG closed = IniEAClosePrf(hini, fEA ? buffer : nullptr);
  fEANewFile = fEACurrentFile;
  if (closed != 0) {
    *pCode = 1;
    return Step::Fail;
  }
  if (!fEA) {
    IniEAMessage(std::string(buffer) + " is not an EA file");
    return Step::Cancel;
  }
  peat->EAFile2 = IniEADupName(buffer);
  if (peat->EAFile2 == nullptr || IniEALog("Function %lu Comp Target EA File - %s",
                                           static_cast<unsigned long>(peat->Function), buffer) != 0) {
    *pCode = 1;
    return Step::Fail;
  }
  return Step::Go;
}

Step IniEATempName(EAT* peat, PSZ* ppszName, PCSZ pszLog, ULONG* pCode) {
  *ppszName = IniCreateFileName("EA");
  if (*ppszName == nullptr || IniEALog(pszLog, static_cast<unsigned long>(peat->Function), *ppszName) != 0) {
    *pCode = 1;
    return Step::Fail;
  }
  return Step::Go;
}

Step IniEASetUp(EAT* peat, ULONG* pCode) {
  const ULONG f = peat->Function;
  bool needSource = f != EA_FUNC_JOIN && f != EA_FUNC_UPDATE;
  bool needTarget = f == EA_FUNC_COPY || f == EA_FUNC_MOVE || f == EA_FUNC_JOIN || f == EA_FUNC_COMPARE;
  auto fail = [pCode](ULONG code) {
    *pCode = code;
    return Step::Fail;
  };
  if (needSource) {
    ULONG rc = IniEAGetNorFile(1, peat->Scope, &peat->Source, 0);
    if (rc != 0) return fail(rc);
    if (peat->Source == nullptr) return Step::Cancel;
    if (IniEALog("Function %lu Input Name - %s", static_cast<unsigned long>(f), peat->Source) != 0) return fail(1);
  }
  if (needTarget) {
    ULONG rc = IniEAGetNorFile(2, peat->Scope, &peat->Target, 0);
    if (rc != 0) return fail(rc);
    if (peat->Target == nullptr) return Step::Cancel;
    if (IniEALog("Function %lu Output Name - %s", static_cast<unsigned long>(f), peat->Target) != 0) return fail(1);
    if (peat->Source != nullptr && PlatPathsEqual(peat->Source, peat->Target)) {
      IniEAMessage("The Input and Output Files cannot be the same");
      return Step::Cancel;
    }
  }
  Step step = Step::Go;
  switch (f) {
    case EA_FUNC_VIEW:
    case EA_FUNC_COMPARE:
    case EA_FUNC_COMPSAVE:
      step = IniEATempName(peat, &peat->EAFile1, "Function %lu Temporary EA File - %s", pCode);
      break;
    case EA_FUNC_SAVE:
    case EA_FUNC_SPLIT: {
      ULONG rc = IniEAGetEAFile(peat->Scope, f, peat->Source, &peat->EAFile1, f == EA_FUNC_SAVE ? "Save" : "Split");
      if (rc != 0) return fail(rc);
      if (peat->EAFile1 == nullptr) return Step::Cancel;
      if (IniEALog("Function %lu Split/Save EA File - %s", static_cast<unsigned long>(f), peat->EAFile1) != 0)
        return fail(1);
      break;
    }
    case EA_FUNC_JOIN:
    case EA_FUNC_UPDATE:
      step = IniEAJoinSource(peat, pCode);
      break;
    default:
      break;
  }
  if (step != Step::Go) return step;
  if (f == EA_FUNC_COMPARE) step = IniEATempName(peat, &peat->EAFile2, "Function %lu Comp Target EA File - %s", pCode);
  if (step == Step::Go && f == EA_FUNC_COMPSAVE) step = IniEACompareSaved(peat, pCode);
  return step;
}

// Shows the progress box when wanted, sets the pointer, counts the worker
// and starts it; a failed start gives all of it back.
ULONG IniEAStart(EAT* peat) {
  if (fMainVisible && fEAFileBox) {
    peat->hwndProgress = WinLoadDlg(HWND_DESKTOP, hwndMain, IniUtilMiscDlgProc, 0, INI_DLG_PROGRESS,
                                    const_cast<PSZ>("Processing EA Information"));
    if (peat->hwndProgress == 0) return ERR_PROGRESS;
  }
  auto giveBack = [peat] {
    if (peat->hwndProgress != 0) WinDestroyWindow(peat->hwndProgress);
    peat->hwndProgress = 0;
  };
  if (IniUtilSetWaitPointer() != 0) {
    giveBack();
    return 1;
  }
  ++sThreadCount;
  ULONG routine = ulToolsRoutine.load();
  if (fToolsSpecial && routine == RTN_DOEAFUNC) ulToolsRoutine = 34;
  TID tid = 0;
  if (DosCreateThread(&tid, IniEAFuncThread, 0, CREATE_READY, INI_EA_STACK) != NO_ERROR) {
    if (fToolsSpecial && routine == RTN_DOEAFUNC) ulToolsRoutine = routine;
    --sThreadCount;
    IniUtilResetPointer();
    giveBack();
    return ERR_THREAD;
  }
  return 0;
}

// The file dialog's controls a chooser hides for its scope.
ULONG IniEAHide(HWND hwnd, ULONG id) {
  HWND control = WinWindowFromID(hwnd, id);
  if (control == 0) return 1331;
  return WinSetWindowPos(control, 0, -10, -10, 0, 0, SWP_MOVE | SWP_SIZE | SWP_HIDE) ? 0 : 1329;
}

// Stacks the controls left upward from OK, each 10 units above the last.
ULONG IniEAStack(HWND hwnd, const ULONG* ids, size_t count, ULONG idWidth) {
  SWP ok;
  HWND okButton = WinWindowFromID(hwnd, DID_OK);
  if (okButton == 0) return 1331;
  if (!WinQueryWindowPos(okButton, &ok)) return 1330;
  LONG y = ok.y + ok.cy + 10;
  LONG top = y;
  LONG width = 0;
  for (size_t i = 0; i < count; ++i) {
    HWND control = WinWindowFromID(hwnd, ids[i]);
    if (control == 0) return 1331;
    SWP pos;
    if (!WinQueryWindowPos(control, &pos)) return 1330;
    LONG at = ids[i] == DID_DRIVE_CB ? y - pos.cy * 5 / 6 : y;
    if (!WinSetWindowPos(control, 0, ok.x, at, 0, 0, SWP_MOVE)) return 1329;
    if (ids[i] == idWidth) width = pos.cx;
    y = at + pos.cy + 10;
    top = at + pos.cy;
  }
  SWP frame;
  if (!WinQueryWindowPos(hwnd, &frame)) return 1330;
  LONG cx = 2 * ok.x + width;
  LONG cy = top + 30;
  return WinSetWindowPos(hwnd, 0, frame.x, frame.y, cx > frame.cx ? frame.cx : cx, cy > frame.cy ? frame.cy : cy,
                         SWP_SIZE)
             ? 0
             : 1329;
}

}  // namespace

// ---- Log ------------------------------------------------------------------------------

ULONG IniEALog(PCSZ pszFormat, ...) {
  if (pfEALog == nullptr) return 0;
  char text[700];
  va_list args;
  va_start(args, pszFormat);
  std::vsnprintf(text, sizeof text, pszFormat, args);
  va_end(args);
  return IniLogLine(text, pfEALog) == 0 ? 0 : 1;
}

// ---- Names --------------------------------------------------------------------------------

std::string IniEAAutoName(ULONG ulScope, PCSZ pszSource, PCSZ pszDirectory) {
  std::string name = pszDirectory != nullptr ? pszDirectory : "";
  std::string source = pszSource != nullptr ? pszSource : "";
  if (ulScope >= 9) {
    char drive[16];
    std::snprintf(drive, sizeof drive, "DRIVE%c", source.empty() ? 'X' : source[0]);
    name += drive;
  } else {
    name += ulScope == 1 ? "FL" : ulScope == 2 ? "PH" : "DI";
    std::string alnum;
    for (char c : source) {
      if (std::isalnum(static_cast<unsigned char>(c))) alnum += c;
    }
    name += alnum.size() > 6 ? alnum.substr(alnum.size() - 6) : alnum;
  }
  return name + ".EA";
}

std::string IniEAChosenName(ULONG ulScope, const std::string& full) {
  if (ulScope == 1) return full;
  if (ulScope >= 9) return full.size() >= 2 ? full.substr(0, 2) + "\\" : full;
  // The directory part, whatever characters its names hold.
  size_t slash = full.find_last_of('\\');
  return slash == std::string::npos ? full + "\\" : full.substr(0, slash + 1);
}

// ---- Choosers -------------------------------------------------------------------------

ULONG IniEAGetNorFile(ULONG ulKind, ULONG ulScope, PSZ* ppszName, HWND hwndOwner, PCSZ pszGiven) {
  *ppszName = nullptr;
  HWND owner = hwndOwner != 0 ? hwndOwner : IniEAOwner();
  // The dialog lies on the desktop, owned by the window that asked: the
  // modal run disables its owner's frame, and a dialog inside that frame
  // would be disabled with it and could be neither used nor closed.
  HWND parent = HWND_DESKTOP;
  PCSZ kindWord = ulKind == 1 ? "Source" : ulKind == 2 ? "Target" : "Default EA File";
  PCSZ scopeWord = "";
  if (ulScope == 1 || ulScope == 3 || ulScope == 6) {
    scopeWord = "File";
  } else if (ulScope >= 2 && ulScope <= 8) {
    scopeWord = "Path";
  } else if (ulScope >= 9 && ulScope <= 11) {
    scopeWord = "Drive";
  }
  std::string title = std::string("Select ") + kindWord + " " + scopeWord;
  std::string initial;
  if (ulKind == 3 && pszGiven != nullptr && pszGiven[0] != '\0') {
    initial = pszGiven;
    if (initial.back() != '\\') initial += "\\";
    initial += "tmp";
  } else if (!strEALastChoice.empty()) {
    initial = strEALastChoice;
  } else if (pchCurrentWindow != nullptr) {
    initial = pchCurrentWindow;
  } else {
    initial = "tmp";
  }

  FILEDLG fild;
  fild.fl = FDS_CENTER | FDS_OPEN_DIALOG;
  fild.pszTitle = title.data();
  fild.pfnDlgProc = IniFileDlgProc;
  fild.ulUser = ulScope;
  std::snprintf(fild.szFullFile, sizeof fild.szFullFile, "%s", initial.c_str());
  ULONG code = 0;
  if (WinFileDlg(parent, owner, &fild) == 0) {
    code = ERR_DIALOG;
  } else if (fild.lReturn == static_cast<LONG>(DID_OK)) {
    strEALastChoice = fild.szFullFile;
    *ppszName = IniEADupName(IniEAChosenName(ulScope, fild.szFullFile));
    if (*ppszName == nullptr) code = 1;
  } else if (fild.lReturn != static_cast<LONG>(DID_CANCEL)) {
    code = ERR_DIALOG;
  }
  return IniErrorExit(code, RTN_NORFILE);
}

ULONG IniEAGetEAFile(ULONG ulScope, ULONG ulFunction, PCSZ pszSource, PSZ* ppszEAFile, PCSZ pszWord) {
  (void)ulFunction;
  *ppszEAFile = nullptr;
  IniFree(pchEAReplace);
  pchEAReplace = nullptr;
  std::string directory = pchEADefDirectory != nullptr ? pchEADefDirectory : "";
  if (!directory.empty() && directory.back() != '\\') directory += "\\";
  ULONG code = 0;
  bool ask = fEAFileAsk != 0;
  std::string name;
  if (!ask) {
    name = IniEAAutoName(ulScope, pszSource, directory.c_str());
    if (name.size() < 2 || name[1] != ':') {
      std::string full;
      if (DosQueryPathFullName(name.c_str(), full) != NO_ERROR || full.empty()) return IniErrorExit(ERR_FULLNAME, RTN_EAFILE);
      name = full;
    }
    if (IniEAExists(name.c_str()) && !fEAOverwrite) {
      ULONG answer = IniEAQuestion(name + " - Already Exists, Okay to Overwrite?", MB_YESNOCANCEL);
      if (answer == MBID_CANCEL) return IniErrorExit(0, RTN_EAFILE);
      if (answer == MBID_NO) ask = true;
    }
  }
  for (int round = 0; round < 100; ++round) {
    if (ask) {
      std::string start = directory.empty() ? std::string(pszSource != nullptr ? pszSource : "") : directory + "*.EA";
      std::string title = std::string("Select the EA File for ") + pszWord;
      FILEDLG fild;
      fild.fl = FDS_CENTER | FDS_OPEN_DIALOG;
      fild.pszTitle = title.data();
      std::snprintf(fild.szFullFile, sizeof fild.szFullFile, "%s", start.c_str());
      if (WinFileDlg(HWND_DESKTOP, IniEAOwner(), &fild) == 0) return IniErrorExit(ERR_DIALOG, RTN_EAFILE);
      if (fild.lReturn == static_cast<LONG>(DID_CANCEL)) return IniErrorExit(0, RTN_EAFILE);
      if (fild.lReturn != static_cast<LONG>(DID_OK)) return IniErrorExit(ERR_DIALOG, RTN_EAFILE);
      name = fild.szFullFile;
    }
    if (IniEAProtected(name.c_str())) {
      IniEAMessage(name + " - Cannot be the EA File: it is the Shown File or a Live Profile");
      ask = true;
      continue;
    }
    if (!IniEAExists(name.c_str())) break;
    APIRET rc = IniEATestReplace(name.c_str());
    if (rc == ERROR_SHARING_VIOLATION || rc == ERROR_ACCESS_DENIED) {
      ULONG answer = IniEAQuestion(name + " - Could Not be Deleted, Select Another File?", MB_YESNO);
      if (answer != MBID_YES) return IniErrorExit(0, RTN_EAFILE);
      ask = true;
      continue;
    }
    if (rc != NO_ERROR) {
      aprDosErr = rc;
      return IniErrorExit(ERR_DELETE, RTN_EAFILE);
    }
    pchEAReplace = IniEADupName(name);
    if (pchEAReplace == nullptr) return IniErrorExit(1, RTN_EAFILE);
    break;
  }
  *ppszEAFile = IniEADupName(name);
  if (*ppszEAFile == nullptr) code = 1;
  return IniErrorExit(code, RTN_EAFILE);
}

MRESULT IniFileDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_INITDLG) {
    MRESULT answer = WinDefFileDlgProc(hwnd, msg, mp1, mp2);
    auto* pfd = static_cast<FILEDLG*>(WinQueryWindowPtr(hwnd, QWL_USER));
    ULONG scope = pfd != nullptr ? pfd->ulUser : 1;
    ULONG code = 0;
    if (scope >= 2) {
      for (ULONG id : {DID_FILENAME_TXT, DID_FILENAME_ED, DID_FILES_TXT, DID_FILES_LB, DID_FILTER_TXT, DID_FILTER_CB}) {
        if (code == 0) code = IniEAHide(hwnd, id);
      }
    }
    if (scope >= 9) {
      for (ULONG id : {DID_DIRECTORY_TXT, DID_DIRECTORY_LB}) {
        if (code == 0) code = IniEAHide(hwnd, id);
      }
      const ULONG ids[] = {DID_DRIVE_CB, DID_DRIVE_TXT};
      if (code == 0) code = IniEAStack(hwnd, ids, 2, DID_DRIVE_CB);
    } else if (scope >= 2) {
      const ULONG ids[] = {DID_DIRECTORY_LB, DID_DIRECTORY_TXT, DID_DRIVE_CB, DID_DRIVE_TXT};
      if (code == 0) code = IniEAStack(hwnd, ids, 4, DID_DIRECTORY_LB);
    }
    if (code != 0) {
      IniErrorExit(code, RTN_FILEDLG);
      WinDismissDlg(hwnd, DID_ERROR);
    }
    return answer;
  }
  return WinDefFileDlgProc(hwnd, msg, mp1, mp2);
}

// ---- The set-up ------------------------------------------------------------------------

ULONG IniDoEAFunc(ULONG ulFunction, ULONG ulScope) {
  ULONG code = 0;
  // Safe Mode changes no file's attributes, whoever asks.
  if (fSafe && (ulFunction == EA_FUNC_COPY || ulFunction == EA_FUNC_MOVE || ulFunction == EA_FUNC_SPLIT ||
                ulFunction == EA_FUNC_JOIN || ulFunction == EA_FUNC_UPDATE || ulFunction == EA_FUNC_DELETE)) {
    WinAlarm(HWND_DESKTOP, WA_ERROR);
    return IniErrorExit(0, RTN_DOEAFUNC);
  }
  if (fEALogging && pfEALog == nullptr) {
    PCSZ log = pchEALog != nullptr && pchEALog[0] != '\0' ? pchEALog : "INIEA.LOG";
    pfEALog = PlatFopen(log, "a");
  }
  if (IniUpdatePrf(1) != 0) return IniErrorExit(1, RTN_DOEAFUNC);
  if (hiniCurrent != 0) {
    fEANewFile = fEACurrentFile;
    if (IniEAClosePrf(hiniCurrent, pchCurrentWindow) != 0) return IniErrorExit(1, RTN_DOEAFUNC);
    hiniCurrent = 0;
  }
  // A request a failed function left for the dump goes now.
  if (peatRoot != nullptr) {
    EAT* old = peatRoot;
    peatRoot = nullptr;
    IniEAFreeHoldEA(old);
    for (PSZ psz : {old->Source, old->Target, old->EAFile1, old->EAFile2, old->Current, old->Matched}) IniFree(psz);
    IniFree(old);
  }
  auto* peat = static_cast<EAT*>(IniCalloc(1, sizeof(EAT), ERR_MEMORY));
  if (peat == nullptr) {
    IniEACleanUp(nullptr);
    return IniErrorExit(1, RTN_DOEAFUNC);
  }
  peat->Function = ulFunction;
  peat->Scope = ulScope;
  peatRoot = peat;
  Step step = Step::Fail;
  if (IniEALog("********** Function %lu Starting *************", static_cast<unsigned long>(ulFunction)) != 0) {
    code = 1;
  } else {
    step = IniEASetUp(peat, &code);
  }
  if (step == Step::Go) {
    code = IniEAStart(peat);
    if (code == 0) return IniErrorExit(0, RTN_DOEAFUNC);
  }
  // Temporary names are made as empty files: a function that did not
  // start gives them back.
  std::vector<std::string> temporaries;
  if (ulFunction == EA_FUNC_VIEW || ulFunction == EA_FUNC_COMPARE || ulFunction == EA_FUNC_COMPSAVE) {
    if (peat->EAFile1 != nullptr) temporaries.emplace_back(peat->EAFile1);
    if (ulFunction == EA_FUNC_COMPARE && peat->EAFile2 != nullptr) temporaries.emplace_back(peat->EAFile2);
  }
  ULONG cleaned = IniEACleanUp(peat);
  for (const std::string& name : temporaries) DosDelete(name.c_str());
  if (code == 0) code = cleaned;
  return IniErrorExit(code, RTN_DOEAFUNC);
}
