// Copy, move and backup requests and the copy dialog that starts and
// polls the copy tool.
#include "browser/inimove.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "browser/inibox.h"
#include "browser/inidisp.h"
#include "core/inicommn.h"
#include "core/inieacom.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosmisc.h"
#include "platform/dos/dospath.h"
#include "platform/dos/dosproc.h"
#include "platform/dos/dosthread.h"
#include "platform/pm/pmres.h"
#include "platform/pm/pmwin.h"
#include "platform/prf/prf.h"

PSZ pchTargetMoveCopy = nullptr;

namespace {

// Routine ids in the error reports.
constexpr ULONG RTN_MOVECOPY = 91;
constexpr ULONG RTN_BACKUP = 102;
constexpr ULONG RTN_COPYDLG = 21;

// Logic errors.
constexpr ULONG ERR_DIALOG = 103;
constexpr ULONG ERR_GROUPNAME = 204;
constexpr ULONG ERR_TIMERSTART = 208;
constexpr ULONG ERR_TIMERSTOP = 209;
constexpr ULONG ERR_TOOL = 210;
constexpr ULONG ERR_ABNORMAL = 211;
constexpr ULONG ERR_HEAP = 212;
constexpr ULONG ERR_REPORT = 213;
constexpr ULONG ERR_ALLOC = 605;
constexpr ULONG ERR_REFRESH = 625;
constexpr ULONG ERR_DELETE = 1204;

// Settings ids that title the file dialogs.
constexpr ULONG SET_TARGET = 12;
constexpr ULONG SET_NEWSYSTEM = 18;
constexpr ULONG SET_NEWUSER = 19;
constexpr ULONG SET_SYSBACKUP = 31;
constexpr ULONG SET_USERBACKUP = 32;
constexpr ULONG SET_SOURCE = 115;

constexpr char szToolName[] = "TAMBRIL.EXE";
constexpr char szToolLog[] = "TAMBRIL.ERR";
constexpr char szGroupsApp[] = "VELTRANE_GROUPS";

// A refused test open ends the request quietly; a failure was reported.
constexpr ULONG TEST_OPENED = 0;
constexpr ULONG TEST_FAILED = 1;
constexpr ULONG TEST_REFUSED = 2;

// The name in new memory of at least the maximum path length, so that the
// buffer can be handed on as a path buffer.
PSZ IniMovePathCopy(const std::string& name) {
  size_t size = name.size() + 1;
  if (size < usMaxPath) size = usMaxPath;
  PSZ copy = static_cast<PSZ>(IniCalloc(1, size, ERR_ALLOC));
  if (copy != nullptr) std::memcpy(copy, name.c_str(), name.size() + 1);
  return copy;
}

// Opens a chosen file as a profile and closes it again, so that the copy
// tool finds a profile there (a file that did not exist is created). The
// file is closed with its own EA state, so that the test neither marks a
// plain file as an EA file nor takes the mark off an EA file; *pfEA
// receives that state. fEANewFile is left at the shown file's state.
ULONG IniMoveTestOpen(PCSZ pszTyped, std::string& full, BOOL wantEA, BOOL* pfEA) {
  full.clear();
  if (DosQueryPathFullName(pszTyped, full) != NO_ERROR || full.empty()) {
    IniUtilWarn(hwndMain, std::string(pszTyped) + " - cannot be opened as an INI file");
    return TEST_REFUSED;
  }
  fEANewFile = fEACurrentFile;
  HINI hini = IniEAOpenPrf(full.c_str(), wantEA);
  if (hini == 0) {
    fEANewFile = fEACurrentFile;
    IniUtilWarn(hwndMain, std::string(pszTyped) + " - cannot be opened as an INI file");
    return TEST_REFUSED;
  }
  BOOL fEA = fEANewFile;
  if (pfEA != nullptr) *pfEA = fEA;
  ULONG closed = IniEAClosePrf(hini, full.c_str());
  fEANewFile = fEACurrentFile;
  return closed == 0 ? TEST_OPENED : TEST_FAILED;
}

// TRUE when the name is that of the live profile (any letter case, any
// spelling of the same path).
BOOL IniMoveIsLive(PCSZ pszName, PCSZ pszLive) {
  return pszName != nullptr && pszLive != nullptr && PlatPathsEqual(pszName, pszLive);
}

// ---- Copy and move ---------------------------------------------------------------

// The steps of IniDoMoveCopy up to the update of the lists.
ULONG IniMoveCopySteps(OPREQUEST* pRequest) {
  char buffer[INI_NAME_MAX] = {};
  // The EA state a new target takes: that of its source, so that the tool
  // finds the two files compatible. The live pair holds no extended
  // attributes.
  BOOL fSourceEA = fEACurrentFile;

  if (fToolsSpecial && pRequest->Source == nullptr) {
    LONG chosen = IniDlgGetFile(hwndMain, buffer, SET_SOURCE);
    if (chosen == -1) return 1;
    if (chosen != 0) return 0;
    if (buffer[0] == '\0') {
      IniUtilWarn(hwndMain, "You must specify a Source File");
      return 0;
    }
    std::string full;
    if (DosQueryPathFullName(buffer, full) != NO_ERROR || full.empty()) full = buffer;
    pRequest->Source = IniMovePathCopy(full);
    if (pRequest->Source == nullptr) return 1;
    ULONG test = IniMoveTestOpen(buffer, full, FALSE, &fSourceEA);
    if (test != TEST_OPENED) return test == TEST_FAILED ? 1 : 0;
  } else if (pRequest->Source != nullptr) {
    fSourceEA = FALSE;
  }

  std::memset(buffer, 0, sizeof buffer);
  PCSZ start = pRequest->Source != nullptr ? pRequest->Source : pchTargetMoveCopy;
  if (start != nullptr) std::snprintf(buffer, sizeof buffer, "%s", start);

  ULONG idSetting = SET_TARGET;
  if (pRequest->Source != nullptr && pRequest->Source == prfproMain.pszSysName) {
    idSetting = SET_NEWSYSTEM;
  } else if (pRequest->Source != nullptr && pRequest->Source == prfproMain.pszUserName) {
    idSetting = SET_NEWUSER;
  }
  LONG chosen = IniDlgGetFile(hwndMain, buffer, idSetting);
  if (chosen == -1) return 1;
  if (chosen != 0) return 0;
  if (buffer[0] == '\0') {
    IniUtilWarn(hwndMain, "You must specify a Target File");
    return 0;
  }

  std::string full;
  if (DosQueryPathFullName(buffer, full) != NO_ERROR || full.empty()) full = buffer;
  IniFree(pchTargetMoveCopy);
  pchTargetMoveCopy = IniMovePathCopy(full);
  if (pchTargetMoveCopy == nullptr) return 1;

  // A copy onto its own source would copy every entry onto itself, and a
  // move would then delete them: the data would be lost.
  PCSZ source = pRequest->Source != nullptr ? pRequest->Source : pchCurrentWindow;
  if (source != nullptr && PlatPathsEqual(full.c_str(), source)) {
    IniUtilWarn(hwndMain, "The Target File Cannot be the Source File");
    return 0;
  }
  ULONG test = IniMoveTestOpen(buffer, full, fSourceEA, nullptr);
  if (test != TEST_OPENED) return test == TEST_FAILED ? 1 : 0;

  ULONG result = WinDlgBox(HWND_DESKTOP, hwndMain, TambrilDlgProc, RES_PROGRAM, INI_DLG_COPY, pRequest);
  if (result == INI_COPY_FAILED || result == DID_ERROR) return ERR_DIALOG;

  if (pRequest->Operation == INI_OP_MOVE && result == INI_COPY_DONE && hiniCurrent != 0) {
    // What the shown file still holds shows in the lists (a tool has no
    // lists). An entire-file or group move starts the lists from their
    // tops; after an application or key move they stay where they were.
    if (pRequest->Application == 0) {
      sOldKeyIndex = -1;
      sOldAppIndex = -1;
    }
    if (IniResetListbox(4, nullptr) != 0) return 1;
  }
  return 0;
}

// ---- Backup -------------------------------------------------------------------------

ULONG IniBackupSteps(OPREQUEST* pRequest) {
  ULONG idSetting = pRequest->Source == prfproMain.pszSysName ? SET_SYSBACKUP : SET_USERBACKUP;
  char stored[INI_OPTN_TEXT] = {};
  if (IniOptnGet(idSetting, stored, sizeof stored) != 0) return 1;
  char buffer[INI_OPTN_TEXT] = {};
  std::memcpy(buffer, stored, sizeof buffer);
  buffer[sizeof buffer - 1] = '\0';

  IniFree(pRequest->Target);
  pRequest->Target = IniMovePathCopy(buffer);
  if (pRequest->Target == nullptr) return 1;

  BOOL fAsked = buffer[0] == '\0' || fOptionBackAsk == 1;
  if (fAsked) {
    LONG chosen = IniDlgGetFile(hwndMain, buffer, idSetting);
    if (chosen == -1) return 1;
    if (chosen != 0) return 0;
    if (buffer[0] == '\0') {
      IniUtilWarn(hwndMain, "You must specify a Target File");
      return 0;
    }
  }
  // A backup replaces its target: a live profile named there, asked or
  // stored, would be deleted.
  if (IniMoveIsLive(buffer, prfproMain.pszUserName)) {
    IniUtilWarn(hwndMain, "The User INI File Cannot be the Target File");
    return 0;
  }
  if (IniMoveIsLive(buffer, prfproMain.pszSysName)) {
    IniUtilWarn(hwndMain, "The System INI File Cannot be the Target File");
    return 0;
  }
  if (fAsked && IniStrFoldCmp(buffer, stored) != 0 && IniOptnPut(idSetting, buffer) != 0) return 1;

  std::string full;
  ULONG test = IniMoveTestOpen(buffer, full, FALSE, nullptr);
  IniFree(pRequest->Target);
  pRequest->Target = IniMovePathCopy(full.empty() ? std::string(buffer) : full);
  if (pRequest->Target == nullptr) return 1;
  if (test != TEST_OPENED) return test == TEST_FAILED ? 1 : 0;

  if (hiniCurrent != 0 && pchCurrentWindow != nullptr && PlatPathsEqual(pchCurrentWindow, pRequest->Target)) {
    if (IniUpdatePrf(1) != 0) return 1;
    fEANewFile = fEACurrentFile;
    if (IniEAClosePrf(hiniCurrent, pchCurrentWindow) != 0) return 1;
    hiniCurrent = 0;
  }

  // The tool always writes the backup into a new file. A file whose
  // information cannot be read is still there.
  FILESTATUS3 status;
  APIRET rc = DosQueryPathInfo(pRequest->Target, &status);
  if (rc != ERROR_FILE_NOT_FOUND && rc != ERROR_PATH_NOT_FOUND && PlatRemove(pRequest->Target) != 0) {
    aprDosErr = static_cast<ULONG>(errno);
    return ERR_DELETE;
  }

  ULONG result = WinDlgBox(HWND_DESKTOP, hwndMain, TambrilDlgProc, RES_PROGRAM, INI_DLG_COPY, pRequest);
  return result == INI_COPY_FAILED || result == DID_ERROR ? ERR_DIALOG : 0;
}

// A later failure does not hide an earlier one that is still unreported.
void IniMoveLaterFailure(ULONG* pulResult, ULONG code) {
  if (*pulResult == 0 || *pulResult == 1) *pulResult = code;
}

// ---- The copy dialog ------------------------------------------------------------------

OPREQUEST* prqCopy = nullptr;   // the request the dialog serves
RESULTCODES rcCopyChild;        // the tool's termination and result codes
PID pidCopyChild = 0;           // the tool's process id

// Ends the dialog: the arrow pointer comes back (a failure there makes the
// ending a failure), the timer stops.
void IniCopyEnd(HWND hwnd, ULONG ulResult) {
  WinStopTimer(habMain, hwnd, INI_COPY_TIMER);
  if (IniUtilResetPointer() != 0) ulResult = INI_COPY_FAILED;
  IniUtilDismissDlg(hwnd, ulResult, ERR_HEAP);
}

// Reports a failure of the dialog with the tool's arguments as the error's
// text, and ends the dialog with a failure.
void IniCopyFail(HWND hwnd, ULONG code) {
  if (fSysLogErr == 0 && prqCopy != nullptr) {
    IniFree(pchErrorText);
    pchErrorText = IniStrDup(prqCopy->Text, 0);
  }
  IniErrorExit(code, RTN_COPYDLG);
  IniCopyEnd(hwnd, INI_COPY_FAILED);
}

// The group's name from the groups application of the shown file; FALSE
// when it cannot be read.
BOOL IniCopyGroupName(LONG sGroup, std::string& name) {
  char key[32];
  std::snprintf(key, sizeof key, "Group%03ld", static_cast<long>(sGroup));
  ULONG size = 0;
  if (!PrfQueryProfileSize(hiniCurrent, szGroupsApp, key, &size) || size == 0) return FALSE;
  std::vector<char> value(size + 1, '\0');
  ULONG length = size;
  if (!PrfQueryProfileData(hiniCurrent, szGroupsApp, key, value.data(), &length)) return FALSE;
  name.assign(value.data());
  return TRUE;
}

void IniCopyInit(HWND hwnd, OPREQUEST* pRequest) {
  IniDlgInit(hwnd);
  prqCopy = pRequest;
  char line[40];
  std::snprintf(line, sizeof line, "%s in Progress", pRequest->Operation == INI_OP_COPY ? "Copy" : "Move");
  WinSetDlgItemText(hwnd, INI_COPY_TEXT, line);
  if (IniUtilSetWaitPointer() != 0) {
    IniCopyFail(hwnd, ERR_REPORT);
    return;
  }

  rcCopyChild = RESULTCODES();
  pidCopyChild = 0;
  PCSZ source = pRequest->Source != nullptr ? pRequest->Source : pchCurrentWindow;
  PCSZ target = pRequest->Target != nullptr ? pRequest->Target : pchTargetMoveCopy;
  std::string group;
  if (pRequest->EntireFile == 0 && pRequest->AllGroups == 0 && pRequest->Application == 0 &&
      !IniCopyGroupName(pRequest->Group, group)) {
    IniCopyFail(hwnd, ERR_GROUPNAME);
    return;
  }
  std::vector<std::string> args =
      IniMoveToolArgs(pRequest, source, target, group.c_str(), fOptionFastCopy == 1);
  std::snprintf(pRequest->Text, sizeof pRequest->Text, "%s", IniMoveArgText(args).c_str());

  // The tool is started by its full path, found beside this program first.
  std::string program = PlatFindProgram(szToolName);
  APIRET rc = ERROR_FILE_NOT_FOUND;
  if (!program.empty()) {
    args.insert(args.begin(), program);
    std::string failName;
    rc = DosExecPgm(&failName, EXEC_ASYNCRESULT, args, &rcCopyChild);
  }
  aprDosErr = rc;
  if (rc == NO_ERROR) {
    pidCopyChild = static_cast<PID>(rcCopyChild.codeTerminate);
    if (WinStartTimer(habMain, hwnd, INI_COPY_TIMER, INI_COPY_POLL_MS) == 0) IniCopyFail(hwnd, ERR_TIMERSTART);
    return;
  }
  std::string message = IniMoveStartMessage(rc);
  if (message.empty()) {
    IniCopyFail(hwnd, ERR_TOOL);
    return;
  }
  IniUtilWarn(hwnd, message);
  IniCopyEnd(hwnd, INI_COPY_MESSAGE);
}

void IniCopyPoll(HWND hwnd) {
  PID pidEnded = 0;
  APIRET rc = DosWaitChild(DCWA_PROCESS, DCWW_NOWAIT, &rcCopyChild, &pidEnded, pidCopyChild);
  if (rc == ERROR_CHILD_NOT_COMPLETE) {
    aprDosErr = 0;
    if (WinStartTimer(habMain, hwnd, INI_COPY_TIMER, INI_COPY_POLL_MS) == 0) IniCopyFail(hwnd, ERR_TIMERSTART);
    return;
  }
  if (rc != NO_ERROR) {
    aprDosErr = rc;
    IniCopyFail(hwnd, ERR_TOOL);
    return;
  }
  if (!WinStopTimer(habMain, hwnd, INI_COPY_TIMER)) {
    IniCopyFail(hwnd, ERR_TIMERSTOP);
    return;
  }
  if (rcCopyChild.codeTerminate != TC_EXIT) {
    aprDosErr = rcCopyChild.codeTerminate;
    IniCopyFail(hwnd, ERR_ABNORMAL);
    return;
  }
  aprDosErr = rcCopyChild.codeResult;
  IniMoveOutcome outcome = IniMoveExitOutcome(rcCopyChild.codeResult);
  if (!outcome.message.empty()) IniUtilWarn(hwnd, outcome.message);
  if (outcome.result == INI_COPY_FAILED) {
    IniCopyFail(hwnd, ERR_REPORT);
    return;
  }
  IniCopyEnd(hwnd, outcome.result);
}

}  // namespace

// ---- Entries ------------------------------------------------------------------------------

ULONG IniDoMoveCopy(OPREQUEST* pRequest) {
  PSZ askedSource = nullptr;
  BOOL fAsk = fToolsSpecial && pRequest->Source == nullptr;
  ULONG result = IniMoveCopySteps(pRequest);
  // A source asked here belongs to this run.
  if (fAsk) {
    askedSource = pRequest->Source;
    pRequest->Source = nullptr;
    IniFree(askedSource);
  }
  IniErrorExit(result, RTN_MOVECOPY);
  return result;
}

ULONG IniDoBackup(OPREQUEST* pRequest) {
  ULONG result = IniBackupSteps(pRequest);
  // The shown file comes back whatever happened to it above.
  if (hiniCurrent == 0 && pchCurrentWindow != nullptr) {
    fEANewFile = fEACurrentFile;
    hiniCurrent = IniEAOpenPrf(pchCurrentWindow, fEACurrentFile);
    if (hiniCurrent == 0) {
      IniMoveLaterFailure(&result, 1);
    } else {
      // The file may now hold a backup of a plain profile.
      fEACurrentFile = fEANewFile;
    }
  }
  if (pchCurrentWindow != nullptr &&
      !WinPostMsg(hwndMain, WM_COMMAND, MPFROMSHORT(INI_CMD_REFRESH), MPFROM2SHORT(CMDSRC_OTHER, FALSE))) {
    IniMoveLaterFailure(&result, ERR_REFRESH);
  }
  IniErrorExit(result, RTN_BACKUP);
  IniFree(pRequest->Target);
  pRequest->Target = nullptr;
  return result;
}

MRESULT TambrilDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      IniCopyInit(hwnd, static_cast<OPREQUEST*>(PVOIDFROMMP(mp2)));
      return MRFROMLONG(0);
    case WM_TIMER:
      if (SHORT1FROMMP(mp1) != INI_COPY_TIMER) break;
      IniCopyPoll(hwnd);
      return MRFROMLONG(0);
    case WM_COMMAND:
    case WM_CLOSE:
      // The dialog lasts as long as the tool runs.
      return MRFROMLONG(0);
    case WM_CONTROLPOINTER:
      if (hptrCurr != 0 && hptrCurr == hptrWait) return reinterpret_cast<MRESULT>(hptrWait.load());
      break;
    case WM_MOUSEMOVE:
      if (hptrCurr != 0 && hptrCurr == hptrWait) {
        WinSetPointer(HWND_DESKTOP, hptrWait);
        return MRFROMLONG(0);
      }
      break;
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// ---- Pure pieces ----------------------------------------------------------------------------

std::vector<std::string> IniMoveToolArgs(const OPREQUEST* pRequest, PCSZ pszSource, PCSZ pszTarget,
                                         PCSZ pszGroup, BOOL fFastCopy) {
  auto text = [](PCSZ psz) { return std::string(psz != nullptr ? psz : ""); };
  std::vector<std::string> args{"-Y", "-I" + text(pszSource), "-O" + text(pszTarget),
                                pRequest->Operation == INI_OP_COPY ? "-FC" : "-FM",
                                std::string("-L") + szToolLog};
  if (pRequest->EntireFile == 1) {
    args.push_back("-E");
    if (fFastCopy) args.push_back("-T");
  } else if (pRequest->AllGroups == 1) {
    args.push_back("-A");
  } else if (pRequest->Application == 1) {
    args.push_back("-S" + text(pchAppSelect));
    if (pRequest->Key == 1) args.push_back("-K" + text(pchKeySelect));
  } else {
    args.push_back("-G" + text(pszGroup));
  }
  return args;
}

std::string IniMoveArgText(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& arg : args) {
    if (!out.empty()) out += ' ';
    // Options that carry a name show it in quotation marks.
    if (arg.size() >= 2 && arg[0] == '-' && std::strchr("IOLSKG", arg[1]) != nullptr) {
      out += arg.substr(0, 2) + '"' + arg.substr(2) + '"';
    } else {
      out += arg;
    }
  }
  return out;
}

IniMoveOutcome IniMoveExitOutcome(ULONG ulExitCode) {
  char text[200];
  switch (ulExitCode) {
    case 0:
      return {INI_COPY_DONE, ""};
    case 9:
      return {INI_COPY_FAILED, "A Memory Allocation error occurred"};
    case 14:
    case 24:
      return {INI_COPY_MESSAGE, "The Source INI File could not be opened"};
    case 15:
    case 25:
      return {INI_COPY_MESSAGE, "The Target INI File could not be opened"};
    case 26:
      return {INI_COPY_MESSAGE, "The Source File is not a valid INI File"};
    case 27:
      return {INI_COPY_MESSAGE, "The Source and Target files are not Compatible"};
    case 29:
      return {INI_COPY_MESSAGE, "The Logging File is Invalid"};
    case 30:
      return {INI_COPY_MESSAGE, "The Modifies are Invalid"};
    case 119:
      return {INI_COPY_MESSAGE, "At least one Key Value was not copied or moved because it exceeded 64k"};
    default:
      break;
  }
  // 100 plus the number of the tool's access error; 104, 107 and 129 count
  // as unexpected.
  if (ulExitCode > 100 && ulExitCode <= 130 && ulExitCode != 104 && ulExitCode != 107 && ulExitCode != 129) {
    std::snprintf(text, sizeof text, "A Terminal INI File access error has occurred = %d",
                  static_cast<int>(ulExitCode - 100));
    return {INI_COPY_FAILED, text};
  }
  ULONG shown = ulExitCode;
  if (ulExitCode > 200) {
    // A refused delete exits with 200 plus the PM error's distance from
    // 0x4000.
    shown = ulExitCode + 16184;
    char* reason = IniErrorText(shown, habMain);
    if (reason != nullptr) {
      std::snprintf(text, sizeof text, "TAMBRIL attempted a Delete that was not allowed because - %s", reason);
      IniFree(reason);
      return {INI_COPY_MESSAGE, text};
    }
  }
  std::snprintf(text, sizeof text, "An Unexpected Error has occurred = %u", static_cast<unsigned>(shown));
  return {INI_COPY_FAILED, text};
}

std::string IniMoveStartMessage(APIRET rc) {
  switch (rc) {
    case 2:
      return "The TAMBRIL.EXE file could not be found";
    case 3:
      return "The TAMBRIL.EXE file path could not be found";
    case 4:
      return "There are too many open files";
    case 32:
      return "A Sharing Voilation occurred trying to start TAMBRIL";
    default:
      return "";
  }
}
