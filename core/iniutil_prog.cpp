// Temporary names, the program search along PATH, the start of programs
// and of the command processor as sessions, directory check and creation,
// attribute removal and the repair window's sort rule.
#include "core/iniutil_prog.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/iniglob.h"
#include "core/iniutil.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosfind.h"
#include "platform/dos/dosmisc.h"
#include "platform/dos/dospath.h"
#include "platform/dos/dosproc.h"
#include "platform/pm/pmwin.h"

namespace {

// Raised for every name built or skipped and never reset, so that names
// taken earlier in the run are not offered again even after their files
// have gone.
std::atomic<ULONG> ulTempCounter{1};

// Whatever exists under the name counts, hidden and directory entries too.
constexpr ULONG INI_FIND_ANY = FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED;

void IniProgWarn(HWND hwndOwner, PCSZ pszText) {
  WinMessageBox(HWND_DESKTOP, hwndOwner, pszText, pchIniClass, 0, MB_OK | MB_WARNING | MB_MOVEABLE);
}

std::string IniProgFormat(PCSZ pszFormat, const std::string& value) {
  std::vector<char> text(std::strlen(pszFormat) + value.size() + 1);
  std::snprintf(text.data(), text.size(), pszFormat, value.c_str());
  return text.data();
}

// Waits for the end of a waited session. On the window thread the wait
// keeps serving the window's queue and counts as a running worker, so
// the program stays responsive and the busy rule refuses other commands
// meanwhile; a request to end the program is kept for after the session.
APIRET IniProgWaitSession(REQUESTDATA& request, std::vector<BYTE>& data) {
  if (hmqMain == 0 || IniQueryThreadId() != ulMainThread) return DosReadQueue(hqRun, &request, data, FALSE);
  sThreadCount.fetch_add(1);
  bool quit = false;
  QMSG quitMsg{};
  APIRET rc;
  for (;;) {
    rc = DosReadQueue(hqRun, &request, data, TRUE);
    if (rc != ERROR_QUE_EMPTY) break;
    QMSG qmsg;
    if (!quit && WinPeekMsg(habMain, &qmsg, 0, 0, 0, PM_REMOVE)) {
      if (qmsg.msg == WM_QUIT) {
        quit = true;
        quitMsg = qmsg;
      } else {
        WinDispatchMsg(habMain, &qmsg);
      }
      continue;
    }
    DosSleep(quit ? 20 : 1);
  }
  sThreadCount.fetch_sub(1);
  if (quit) WinPostQueueMsg(hmqMain, WM_QUIT, quitMsg.mp1, quitMsg.mp2);
  return rc;
}

}  // namespace

PSZ IniCreateFileName(PCSZ pszExtension) {
  DATETIME now;
  DosGetDateTime(&now);
  char ext[4] = {};
  std::snprintf(ext, sizeof ext, "%.3s", pszExtension ? pszExtension : "");
  char name[40];
  ULONG code = 0;
  for (;;) {
    ULONG number = ulTempCounter.fetch_add(1);
    std::snprintf(name, sizeof name, "T%02u%02u%03u.%s", static_cast<unsigned>(now.month),
                  static_cast<unsigned>(now.day), static_cast<unsigned>(number), ext);
    HDIR hdir = HDIR_CREATE;
    FILEFINDBUF3 found;
    ULONG count = 1;
    APIRET rc = DosFindFirst(name, &hdir, INI_FIND_ANY, &found, &count);
    if (rc == NO_ERROR) {
      DosFindClose(hdir);
      continue;
    }
    if (rc != ERROR_NO_MORE_FILES && rc != ERROR_FILE_NOT_FOUND) {
      aprDosErr = rc;
      code = 620;
      break;
    }
    // Another copy of the program in this directory counts from 1 as
    // well: the name is only ours once the file is made, and a name made
    // by someone else between the search and here is passed over like
    // one found. The empty file stays for the caller to fill or replace.
    HFILE hf = 0;
    ULONG action = 0;
    rc = DosOpen(name, &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS,
                 OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE | OPEN_FLAGS_NOINHERIT, nullptr);
    if (rc == NO_ERROR) {
      DosClose(hf);
      break;
    }
    if (rc == ERROR_OPEN_FAILED) continue;
    if (rc == ERROR_ACCESS_DENIED) {
      // A directory made meanwhile under the name.
      hdir = HDIR_CREATE;
      count = 1;
      if (DosFindFirst(name, &hdir, INI_FIND_ANY, &found, &count) == NO_ERROR) {
        DosFindClose(hdir);
        continue;
      }
    }
    aprDosErr = rc;
    code = 620;
    break;
  }
  PSZ pszFull = nullptr;
  if (code == 0) {
    std::string full;
    APIRET rc = DosQueryPathFullName(name, full);
    if (rc != NO_ERROR) {
      DosDelete(name);
      aprDosErr = rc;
      code = 620;
    } else {
      // Room for usMaxPath characters as callers expect, more when the
      // current directory is deeper than that.
      size_t size = usMaxPath > CCHMAXPATH ? usMaxPath : CCHMAXPATH;
      if (full.size() + 1 > size) size = full.size() + 1;
      pszFull = static_cast<PSZ>(IniCalloc(size, 1, 605));
      if (pszFull == nullptr) {
        DosDelete(name);
        code = 1;
      } else {
        std::memcpy(pszFull, full.c_str(), full.size() + 1);
      }
    }
  }
  IniErrorExit(code, 103);
  return pszFull;
}

LONG IniSearchPathName(PCSZ pszFile, std::string& found) {
  std::string path;
  if (DosScanEnv("PATH", path) != NO_ERROR) path.clear();
  APIRET rc = DosSearchPath(SEARCH_CUR_DIRECTORY | SEARCH_IGNORENETERRS, path.c_str(), pszFile, found);
  aprDosErr = rc;
  if (rc == ERROR_FILE_NOT_FOUND) {
    aprDosErr = 0;
    found.clear();
    return 1;
  }
  if (rc != NO_ERROR) {
    found.clear();
    IniErrorExit(620, 241);
    return -1;
  }
  IniErrorExit(0, 241);
  return 0;
}

LONG IniSearchPath(PCSZ pszFile, PSZ pszBuffer, ULONG cbBuffer) {
  std::string found;
  LONG result = IniSearchPathName(pszFile, found);
  if (result != 0) return result;
  if (found.size() + 1 > cbBuffer) {
    // A cut name would name another file.
    aprDosErr = ERROR_BUFFER_OVERFLOW;
    IniErrorExit(620, 241);
    return -1;
  }
  std::memcpy(pszBuffer, found.c_str(), found.size() + 1);
  return 0;
}

ULONG IniRunProgram(PCSZ pszProgram, PCSZ pszArguments, ULONG ulVisible, ULONG ulWait) {
  ULONG code = 0;
  std::string program = pszProgram ? pszProgram : "";

  if (pszProgram == nullptr) {
    // The command processor: CMD.EXE along PATH, or COMSPEC when that is
    // forced or nothing was found.
    LONG searched = IniSearchPathName("CMD.EXE", program);
    if (searched == -1) code = 1;
    if (code == 0 && (program.empty() || fForceComspec == 1)) {
      std::string comspec;
      if (DosScanEnv("COMSPEC", comspec) == NO_ERROR && !comspec.empty()) {
        FILESTATUS3 status;
        if (DosQueryPathInfo(comspec.c_str(), &status) != NO_ERROR || (status.attrFile & FILE_DIRECTORY)) {
          IniProgWarn(HWND_DESKTOP,
                      IniProgFormat("The COMSPEC= Entry, %s, could not be found.\n\nCOMSPEC= is being Ignored.", comspec)
                          .c_str());
        } else {
          program = comspec;
        }
      }
    }
    if (code == 0 && program.empty()) {
      IniProgWarn(HWND_DESKTOP,
                  "The Function could not be completed because the OS/2 Command Processor could not be found.\n\n"
                  "Check the CONFIG.SYS file and insure that there is a COMSPEC= entry specifying the correct "
                  "OS/2 Command Processor.");
      // Nothing ran, so the caller must not go on as if its command file
      // had done its work.
      aprDosErr = ERROR_FILE_NOT_FOUND;
      if (pchErrorText == nullptr) pchErrorText = IniStrDup("CMD.EXE", 0);
      code = 626;
    }
  }

  if (code == 0 && ulWait != 0 && hqRun == 0) {
    HQUEUE hq = 0;
    APIRET rc = DosCreateQueue(&hq, QUE_FIFO, INI_RUN_QUEUE);
    aprDosErr = rc;
    if (rc != NO_ERROR) {
      code = 627;
    } else {
      hqRun = hq;
    }
  }

  if (code == 0) {
    // The session gets the arguments as an argument vector, split by the
    // command-line rules; no host shell ever sees the text.
    std::string failing;
    STARTDATA start;
    start.Related = SSF_RELATED_CHILD;
    start.FgBg = SSF_FGBG_FORE;
    start.PgmTitle = program;
    start.PgmName = program;
    start.PgmInputs = pszArguments ? pszArguments : "";
    start.TermQ = ulWait != 0 ? INI_RUN_QUEUE : "";
    start.InheritOpt = SSF_INHERTOPT_SHELL;
    start.SessionType = SSF_TYPE_WINDOWABLEVIO;
    start.PgmControl = ulVisible == 1 ? SSF_CONTROL_VISIBLE : SSF_CONTROL_INVISIBLE;
    start.ObjectBuffer = &failing;
    ULONG session = 0;
    PID pid = 0;
    APIRET rc = DosStartSession(&start, &session, &pid);
    aprDosErr = rc;
    if (rc == ERROR_SMG_SESSION_NOT_FOREGRND || rc == ERROR_SMG_START_IN_BACKGROUND) {
      aprDosErr = 0;
    } else if (rc != NO_ERROR) {
      // The dump names the module that failed, unless a name of an
      // earlier failure is kept already.
      if (pchErrorText == nullptr) pchErrorText = IniStrDup(failing.empty() ? program.c_str() : failing.c_str(), 0);
      code = 626;
    }
    if (code == 0 && ulWait != 0) {
      // The first end that arrives, whichever waiting start it belongs to:
      // waiting starts come one at a time.
      REQUESTDATA request;
      std::vector<BYTE> data;
      rc = IniProgWaitSession(request, data);
      aprDosErr = rc;
      if (rc != NO_ERROR) code = 628;
    }
  }
  IniErrorExit(code, 132);
  return code;
}

LONG IniCheckDirectory(PCSZ pszPath) {
  if (pszPath == nullptr || pszPath[0] == '\0' || pszPath[1] != ':') return 0;
  std::string path(pszPath);

  // Remember where we are, so that the check moves no one's current
  // directory (temporary names are made there).
  ULONG current = 0;
  ULONG map = 0;
  std::string currentDir;
  bool restore = DosQueryCurrentDisk(&current, &map) == NO_ERROR && DosQueryCurrentDir(0, currentDir) == NO_ERROR;
  std::string restoreTo;
  if (restore) restoreTo = std::string(1, static_cast<char>('A' + current - 1)) + ":\\" + currentDir;

  // A drive letter in either case names the same drive.
  ULONG drive = static_cast<ULONG>(std::toupper(static_cast<unsigned char>(path[0]))) - 64;
  bool moved = false;
  LONG result = 0;
  if (!restore || drive != current) {
    APIRET rc = DosSetDefaultDisk(drive);
    aprDosErr = rc;
    if (rc != NO_ERROR) {
      IniProgWarn(HWND_DESKTOP, IniProgFormat("The Drive Letter is Invalid %s", path).c_str());
      return -1;
    }
    moved = true;
  }

  std::string driveText, dir, name, ext;
  PlatSplitPath(path, driveText, dir, name, ext);
  std::string directory = driveText + dir;
  if (directory.size() > 3 && directory.back() == '\\') directory.pop_back();
  // The root, or a path without a directory of its own: nothing to create.
  if (directory.size() > 3) {
    FILESTATUS3 status;
    APIRET rc = DosQueryPathInfo(directory.c_str(), &status);
    if (rc != NO_ERROR || !(status.attrFile & FILE_DIRECTORY)) {
      std::string question =
          IniProgFormat("The Directory %s could not be Found, do you want it created?", directory);
      ULONG answer = WinMessageBox(HWND_DESKTOP, hwndMain, question.c_str(), pchIniClass, 0,
                                   MB_YESNO | MB_WARNING | MB_MOVEABLE);
      if (answer == MBID_YES) {
        rc = DosCreateDir(directory.c_str(), nullptr);
        aprDosErr = rc;
        if (rc == NO_ERROR) {
          result = 1;
        } else {
          IniProgWarn(HWND_DESKTOP, IniProgFormat("The Directory %s could not be Created", directory).c_str());
          result = -1;
        }
      }
    }
  }
  if (moved && restore) DosSetCurrentDir(restoreTo.c_str());
  return result;
}

ULONG IniUtilFixRO(PCSZ pszPath) {
  ULONG code = 0;
  FILESTATUS3 status;
  APIRET rc = DosQueryPathInfo(pszPath, &status);
  aprDosErr = rc;
  if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) {
    aprDosErr = 0;
  } else if (rc != NO_ERROR) {
    code = 634;
  } else {
    // Only the attributes change: zero dates leave the file's times alone.
    FILESTATUS3 cleared;
    cleared.attrFile = FILE_NORMAL;
    rc = DosSetPathInfo(pszPath, &cleared, DSPI_WRTTHRU);
    aprDosErr = rc;
    if (rc != NO_ERROR) code = 635;
  }
  IniErrorExit(code, 167);
  return code;
}

SHORT IniUtilContainerCompare(PRECORDCORE p1, PRECORDCORE p2, PVOID /*pStorage*/) {
  const auto* first = reinterpret_cast<const REPRECORD*>(p1);
  const auto* second = reinterpret_cast<const REPRECORD*>(p2);
  if (first == nullptr || second == nullptr) return 0;
  if (first->LineKind != INI_REP_LINE_OBJECT || second->LineKind != INI_REP_LINE_OBJECT) return 0;
  PCSZ a = first->recc.pszText ? first->recc.pszText : "";
  PCSZ b = second->recc.pszText ? second->recc.pszText : "";
  for (;; ++a, ++b) {
    int ca = std::toupper(static_cast<unsigned char>(*a));
    int cb = std::toupper(static_cast<unsigned char>(*b));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}
