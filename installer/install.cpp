// The installer's window: start-up and command line, the log list and the
// log file, error blocks, the menu commands, the defaults dialog with its
// directory checks, and the instructions. The work runs in the install
// thread (install_thread.cpp); while it runs, only the instructions can be
// shown, so that no command changes the marks the thread reports by.
#include "installer/install.h"

#include <cctype>
#include <cstring>
#include <mutex>

#include "platform/dos/dosfile.h"
#include "platform/dos/dosmisc.h"
#include "platform/dos/dosthread.h"
#include "platform/pm/pm.h"
#include "platform/pm/pmres.h"
#include "platform/pm/winctl.h"
#include "platform/pm/winerror.h"

std::string szInsFromDir, szInsToDir, szInsDllDir, szInsHelpDir, szInsToolsLoc;
BOOL fInsUnzip = TRUE, fInsErase = TRUE, fInsUpdate = TRUE;
// The dialog's OK sets these marks through InsCheckDirectory, and StartCommand refuses to run
// while one is FALSE. They start FALSE, so the defaults have to be confirmed once before the first
// Install or Setup.
BOOL fInsExists[5] = {FALSE, FALSE, FALSE, FALSE, FALSE};
ULONG ulInsFunction = 0;
ULONG ulInsEdition = 0;
// Set to TRUE when a command arrives with no thread running and again when the install thread
// starts. The first error block turns it FALSE, and the thread decides between success and failure
// by it.
std::atomic<BOOL> fInsValid{TRUE};
std::atomic<BOOL> fInsSuccess{FALSE};
// Drives the first pass through the dialogs: while FALSE, closing the instructions leads to the
// defaults, and closing the defaults leads to the setup instructions.
BOOL fInsDefaultsDone = FALSE;
// Set by the window's thread before the install thread exists and cleared by the install thread
// just before it posts its outcome.
std::atomic<BOOL> fInsThreadRunning{FALSE};
// Stays TRUE for the rest of the run once an archive has been started on, so a later Setup still
// looks for the icons in the install-to directory.
std::atomic<BOOL> fInsUnzipped{FALSE};
std::string szInsModName, szInsMainExe, szInsSafeExe;
std::string szInsComspec;
std::FILE* pfInsLog = nullptr;
// InsStart also leaves a command line complaint here, because at that time there is no list to
// write it to.
std::string szInsMessage;
std::atomic<ULONG> ulInsDosErr{0};
std::atomic<ULONG> ulInsLogicErr{0};
HAB habIns = 0;
HMQ hmqIns = 0;
HWND hwndInsFrame = 0, hwndInsMain = 0, hwndInsList = 0;
// NoteIcon adds to this on the install thread and Exit reads it on the window's thread. They need
// no lock because the Exit command is refused while the install thread runs.
std::vector<std::string> vInsIcons;

namespace {

// Guards pfInsLog, which InsWriteLine may use from either thread while InsEnd closes it.
std::mutex mtxLog;
BOOL fCommandLineMessage = FALSE;

// InsInstrucDlgProc takes the number of lines from the array size, so lines can be added or
// removed here without touching a count. The same holds for the two arrays below.
const char* const pchInitialLines[] = {
    "Once you have reviewed and updated, if necessary, the Defaults, you will see",
    "the Install Window with the Menu Items along the top. You can always redisplay",
    "these instructions or the Defaults by selecting the appropriate item from the Menu.",
    "",
    "To Setup the Tools Folder for the appropriate Application, use the Setup Menu",
    "Item and select the appropriate Application from the drop down Menu.",
    "",
    "Information lines will be added to the Main Window as the various functions",
    "are executed.",
    "",
    "If an error is encountered, you will see a number of warning lines surrounded",
    "by lines of asterisks. If this occurs and you do not know how to correct the error,",
    "rerun the Install with the Logging entry on the command line, -Lfilename, and call",
    "for technical support.",
};

const char* const pchSetupLines[] = {
    "You have now set the Defaults and are ready to Install or Setup.",
    "",
    "Use the Install or Setup items on the Menu Bar to do this.",
    "",
    "Install will do a full Install, including the Setup of the Tools Folder.",
    "",
    "Setup will only create the Tools Folder. Setup will not unzip any file nor",
    "will it copy any of the files to a new Directory. However, Setup will erase",
    "the extra files once it is finished, if you have checked the appropriate box",
    "in the Defaults.",
    "",
    "If you are updating an existing installation and the name of the EXE file has",
    "changed, then you must leave the Update Objects Checkbox checked. Failure to",
    "do this will leave the old EXE name in the various Objects and they will not",
    "work. If this is a new install or if the Tools Folder was Shredded before the",
    "Install was started, the setting of this Checkbox is unimportant, since there",
    "is nothing to Update.",
    "",
    "If you are not sure which Application to Install or Setup, please review the",
    "Veltrane, Holmgard or Tessivor entry on the Instructions Menu",
    "",
    "If you did not verify that the Unzip and Erase Checkboxes were set correctly",
    "in the Defaults then you should review the Defaults before choosing Install",
    "or Setup.",
};

const char* const pchVelHolTesLines[] = {
    "Both the Install and Setup Menus have selections for all three possible",
    "Applications that the user might have: Veltrane, Holmgard and Tessivor.",
    "",
    "If the user has only Veltrane, it is very easy to decide which of the three",
    "to Install or Setup, it would be Veltrane. However, if the user has Holmgard",
    "or Tessivor, do they have to install the Application they have as well as",
    "the less capable Application?",
    "",
    "For example, does a user of Holmgard have to Install or Setup both Veltrane",
    "and Holmgard or is an Install or Setup of just Holmgard sufficient?",
    "",
    "Since each of the more capable Applications contain all of the features of",
    "the less capable Applications, only one needs to be Installed or Setup. If the",
    "user has Tessivor, they need only Install or Setup Tessivor. If the user has",
    "Holmgard, then they need only Install or Setup Holmgard. The Install or Setup of",
    "Tessivor will also contain all of the features of both Holmgard and Veltrane",
    "and the Install or Setup of Holmgard will include all of the features of Veltrane.",
};

// Fills a format that has exactly one %s; a literal percent sign in the format must be doubled.
// The buffer has room for both texts and is then cut to the written length: "The Drive Letter is
// Invalid %s" (30 characters) with "Q:" reserves 48 and returns 30.
std::string Format(const char* format, const std::string& a) {
  std::string out(std::strlen(format) + a.size() + 16, '\0');
  int n = std::snprintf(out.data(), out.size(), format, a.c_str());
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

void Warn(const std::string& text) {
  WinMessageBox(HWND_DESKTOP, hwndInsMain, text.c_str(), INS_CAPTION, 0, MB_OK | MB_WARNING | MB_MOVEABLE);
}

// A drive letter replaced by another, when there is one.
std::string OnDrive(const char* path, char drive) {
  std::string out = path;
  // With drive 0 the path keeps its built-in letter. OnDrive("F:\\VELTRANE", 'd') gives
  // D:\VELTRANE.
  if (drive != 0) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(drive)));
  return out;
}

// Stretches the list over the whole client area. Size and move messages can come before the list
// has been created, hence the test for 0.
void FitList(HWND hwnd) {
  RECTL rc{};
  WinQueryWindowRect(hwnd, &rc);
  if (hwndInsList != 0) WinSetWindowPos(hwndInsList, HWND_TOP, 0, 0, rc.xRight - rc.xLeft, rc.yTop - rc.yBottom,
                                        SWP_MOVE | SWP_SIZE);
}

// Runs on the window's thread and only starts the work; the outcome comes back as INS_MSG_SUCCESS
// or INS_MSG_FAILURE.
void StartCommand(USHORT command) {
  // Command 20 gives edition 1 and 32 gives edition 3; the edition less one is the index into
  // pchEditionNames.
  ulInsEdition = static_cast<ULONG>(command % 10) + 1;
  ulInsFunction = command < 30 ? 1 : 2;
  // Cleared before the directory tests, so even a command that is refused below takes away Exit's
  // permission to erase icons.
  fInsSuccess = FALSE;
  // The order has to match the marks in fInsExists, or the warning would name the wrong location.
  const std::string* locations[5] = {&szInsFromDir, &szInsToDir, &szInsDllDir, &szInsHelpDir, &szInsToolsLoc};
  for (int i = 0; i < 5; ++i) {
    if (!fInsExists[i]) {
      Warn(Format("The %s Directory does not exist. Install cannot continue until this is fixed. Use the Defaults "
                  "Menu entry to fix this and try again.",
                  *locations[i]));
      return;
    }
  }
  // Must be set before the thread is created. Set afterwards, it could overwrite the FALSE of a
  // thread that had already finished, and the menu would stay locked.
  fInsThreadRunning = TRUE;
  TID tid = 0;
  // The captureless lambda turns into a plain function pointer of the type DosCreateThread takes.
  // The last argument is the stack size in bytes.
  if (DosCreateThread(&tid, +[](ULONG) { InsTestThread(nullptr); }, 0, CREATE_READY,
                      180000) != NO_ERROR) {
    // No thread will clear the mark in this case, so it is done here to unlock the menu.
    fInsThreadRunning = FALSE;
    InsWriteLine("Install Thread Could not be Started");
  }
}

// InsMainWndProc sets fInsValid to TRUE just before it calls this, so it is fInsSuccess that tells
// whether the last Install or Setup went through. When it did not, the icons stay for another
// attempt.
void Exit(HWND hwnd) {
  if (fInsValid && fInsErase && fInsSuccess) {
    InsWriteLine("Erasing unneeded Files");
    // Only the icon files this run's setup strings named go, each by
    // itself: a wildcard would take the user's own icons along.
    for (const std::string& icon : vInsIcons) {
      FILESTATUS3 fs;
      // An icon that was named in a setup string but is not on the disk is no error.
      if (DosQueryPathInfo(icon.c_str(), &fs) != NO_ERROR) continue;
      APIRET rc = DosDelete(icon.c_str());
      if (rc != NO_ERROR) {
        // Stored before the call because the error block prints this code.
        ulInsDosErr = rc;
        InsTestError("The icon file " + icon + " could not be erased");
      }
    }
    InsWriteLine("File Erase Completed");
  }
  // Posted so that this command finishes first. The default window procedure answers WM_CLOSE with
  // WM_QUIT, which ends the message loop in main.
  WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
}

}  // namespace

// Compares spelling only and does not ask the file system: f:\veltrane equals F:\VELTRANE, but a
// trailing backslash makes two locations different. The casts matter because toupper is undefined
// for negative char values.
bool InsSameLocation(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// WinSendMsg returns only when the list has handled the message, so the pointer into text stays
// valid for that long. It is sent before the lock is taken: a thread that waited for the window
// while holding mtxLog could block the window's own thread in this method.
void InsWriteLine(const std::string& text) {
  if (hwndInsList != 0)
    WinSendMsg(hwndInsList, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(const_cast<char*>(text.c_str())));
  std::lock_guard<std::mutex> lock(mtxLog);
  if (pfInsLog != nullptr) {
    std::fprintf(pfInsLog, "%s\n", text.c_str());
    // Flushed line by line so that the log is complete up to the last step even if the program
    // stops abruptly.
    std::fflush(pfInsLog);
  }
}

// Writes the message between two groups of star lines and marks the run as failed. The text is
// taken from szInsMessage, so callers without an argument have to set that first.
void InsTestError() {
  static const char* const stars[] = {"********************", "     ********************",
                                      "         ********************"};
  for (const char* s : stars) InsWriteLine(s);
  InsWriteLine(szInsMessage);
  // The exchange lets only the first block after a reset print the error codes. Later blocks often
  // follow from the first, and their codes would hide the cause. The first block is thus eight
  // lines long and the others seven.
  if (fInsValid.exchange(FALSE)) {
    ERRORID err = WinGetLastError(habIns);
    char line[120];
    std::snprintf(line, sizeof line, "Error Information, PMError=%X/%X DosError=%u Logic Error=%u",
                  static_cast<unsigned>(ERRORIDERROR(err)), static_cast<unsigned>(ERRORIDSEV(err)),
                  static_cast<unsigned>(ulInsDosErr.load()), static_cast<unsigned>(ulInsLogicErr.load()));
    InsWriteLine(line);
  }
  // Backwards, so that the closing stars mirror the opening ones.
  for (int i = 2; i >= 0; --i) InsWriteLine(stars[i]);
}

void InsTestError(const std::string& message) {
  szInsMessage = message;
  InsTestError();
}

// The test for control characters also catches a zero byte, which strchr would otherwise find as
// the end of its own string. Spaces and bytes above 0x7F pass; the unzip command puts its paths in
// quotation marks. An empty text passes too and is refused later by the drive check.
BOOL InsLocationUsable(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F || std::strchr("\"%&<>|^", c) != nullptr) return FALSE;
  return TRUE;
}

// Needs szInsComspec, which InsStart sets before the message loop begins. If the current disk or
// directory cannot be read, szInsFromDir is left as it was.
void InsSetDefaults() {
  std::string cwd;
  ULONG drive = 0, map = 0;
  if (DosQueryCurrentDisk(&drive, &map) == NO_ERROR && DosQueryCurrentDir(0, cwd) == NO_ERROR) {
    szInsFromDir = std::string(1, static_cast<char>('A' + drive - 1)) + ":\\" + cwd;
    if (szInsFromDir.size() > 3 && szInsFromDir.back() == '\\') szInsFromDir.pop_back();
  }
  // Drives 1 and 2 are A and B, normally diskettes and no place to install to. They give 0, as
  // does a failed query, and the F: of the built-in path remains.
  char current = drive >= 3 ? static_cast<char>('A' + drive - 1) : 0;
  szInsToDir = OnDrive("F:\\VELTRANE", current);
  szInsHelpDir = OnDrive("F:\\VELTRANE", current);
  // The command processor normally lies on the boot drive, where the system's DLL directory is
  // too. From D:\OS2\CMD.EXE this takes D; the bare fallback CMD.EXE has no colon in second place,
  // gives 0 and leaves C:.
  char comspecDrive = szInsComspec.size() >= 2 && szInsComspec[1] == ':' ? szInsComspec[0] : 0;
  szInsDllDir = OnDrive("C:\\OS2\\DLL", comspecDrive);
  // This is a Workplace Shell object id, not a path; InsCheckDirectory accepts it by its first
  // character.
  szInsToolsLoc = "<WP_DESKTOP>";
}

// The mark is FALSE from the first line on, so each early return leaves the location refused. Only
// the accepted object id and the end of the method set it to TRUE.
void InsCheckDirectory(const std::string& text, BOOL* pfExists, ULONG idControl) {
  *pfExists = FALSE;
  // Has to come before the character check, which refuses '<'.
  if (idControl == INS_DEF_TOOLS && !text.empty() && text[0] == '<') {
    *pfExists = TRUE;
    return;
  }
  // Locations go into command lines: characters a command line gives a
  // meaning of its own are refused before anything is done with them.
  if (!InsLocationUsable(text)) {
    Warn(Format("The location %s holds a character that cannot be used (a quotation mark, %%, &, <, >, |, ^ or a "
                "control character), Please correct this in the appropriate field.",
                text));
    return;
  }
  // Also catches an empty field, so the accesses to text[0] and text[1] below are within the text.
  if (text.size() < 2 || text[1] != ':') {
    Warn(Format("The Drive Letter is Invalid %s", text));
    return;
  }
  FILESTATUS3 fs;
  // Asking for the root shows whether the drive exists and can be read, apart from whether the
  // directory does.
  std::string root = text.substr(0, 2) + "\\";
  if (!std::isalpha(static_cast<unsigned char>(text[0])) || DosQueryPathInfo(root.c_str(), &fs) != NO_ERROR) {
    Warn(Format("The Drive Letter is Invalid %s", text));
    return;
  }
  // A bare drive such as C: needs no more than the drive check. The dialog hands a root over in
  // this form because it strips the trailing backslash.
  if (text.size() > 3) {
    std::string dir = text;
    if (dir.back() == '\\') dir.pop_back();
    // An ordinary file of this name counts as not found.
    if (DosQueryPathInfo(dir.c_str(), &fs) != NO_ERROR || (fs.attrFile & FILE_DIRECTORY) == 0) {
      // These two must already exist: an install-from directory made now would be empty, and a
      // tools folder goes into an existing place. The other three may be created.
      if (idControl == INS_DEF_FROM || idControl == INS_DEF_TOOLS) {
        Warn(Format("The Directory %s could not be Found, Please correct this in the appropriate field.", dir));
        return;
      }
      ULONG answer = WinMessageBox(HWND_DESKTOP, hwndInsMain,
                                   Format("The Directory %s could not be Found, do you want it created?", dir).c_str(),
                                   INS_CAPTION, 0, MB_YESNO | MB_WARNING | MB_MOVEABLE);
      if (answer != MBID_YES) {
        Warn(Format("You have replied No, therefore the Install cannot continue until %s is changed, Please correct "
                    "this in the appropriate field.",
                    dir));
        return;
      }
      // Each missing level is made in turn.
      bool made = true;
      // Starts behind the root and stops at each backslash and at the end. C:\APPS\VEL is handled
      // as C:\APPS at 7 and C:\APPS\VEL at 11; a level that is already there is passed over. The
      // first failure ends the loop, since deeper levels cannot be made without it.
      for (size_t pos = 3; pos <= dir.size() && made; ++pos) {
        if (pos != dir.size() && dir[pos] != '\\') continue;
        std::string part = dir.substr(0, pos);
        if (DosQueryPathInfo(part.c_str(), &fs) == NO_ERROR) continue;
        APIRET rc = DosCreateDir(part.c_str(), nullptr);
        ulInsDosErr = rc;
        made = rc == NO_ERROR;
      }
      if (!made) {
        Warn(Format("The Directory %s could not be Created", dir));
        return;
      }
    }
  }
  *pfExists = TRUE;
}

// A wrong parameter does not stop the start. Its message waits in szInsMessage until the list
// exists, and with several wrong ones the last message remains.
ULONG InsStart(int argc, char** argv) {
  habIns = WinInitialize(0);
  hmqIns = WinCreateMsgQueue(habIns, 0);
  if (hmqIns == 0) return 1;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // Parsing ends at the first argument without a leading minus; what follows it is ignored.
    if (arg[0] != '-') break;
    std::string rest = arg + 1;
    // The file name follows the letter directly: -Linstall.log opens install.log, and an existing
    // file is overwritten. The limit of 260 includes the letter, so the name may have 259
    // characters.
    if (!rest.empty() && (rest[0] == 'L' || rest[0] == 'l')) {
      std::string name = rest.substr(1);
      if (rest.size() > 260) {
        szInsMessage = "*****Invalid Logging File " + name;
      } else if ((pfInsLog = std::fopen(name.c_str(), "w")) == nullptr) {
        szInsMessage = "*****Logging File Could not be Opened " + name;
      } else {
        // Skips the line below the branches that records a complaint.
        continue;
      }
    } else {
      szInsMessage = "*****Invalid Parameter " + rest;
    }
    fCommandLineMessage = TRUE;
  }
  if (DosScanEnv("COMSPEC", szInsComspec) != NO_ERROR || szInsComspec.empty()) szInsComspec = "CMD.EXE";
  WinRegisterClass(habIns, "Veltrane Install", InsMainWndProc, CS_SIZEREDRAW, 0);
  ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_SHELLPOSITION |
                FCF_TASKLIST | FCF_ICON;
  // WM_CREATE arrives during this call, before hwndInsMain has been filled in. This is why the
  // window procedure puts off creating the list and starting the dialogs.
  hwndInsFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "Veltrane Install", "Install or Setup", 0,
                                    RES_PROGRAM, INS_RES_MAIN, &hwndInsMain);
  return hwndInsFrame != 0 ? 0 : 1;
}

// Called once the message loop has ended. The anchor habIns is left alone, because main terminates
// it afterwards.
void InsEnd() {
  {
    std::lock_guard<std::mutex> lock(mtxLog);
    if (pfInsLog != nullptr) std::fclose(pfInsLog);
    // Cleared under the lock, so that an InsWriteLine that comes later skips the file instead of
    // writing to a closed one.
    pfInsLog = nullptr;
  }
  if (hwndInsFrame != 0) WinDestroyWindow(hwndInsFrame);
  hwndInsFrame = hwndInsMain = hwndInsList = 0;
  if (hmqIns != 0) WinDestroyMsgQueue(hmqIns);
  hmqIns = 0;
}

MRESULT InsMainWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE:
      // Posted, so that the list is made once WinCreateStdWindow has returned and the window
      // handles are known.
      WinPostMsg(hwnd, INS_MSG_CREATE_LIST, MPVOID, MPVOID);
      return MRFROMLONG(FALSE);
    case INS_MSG_CREATE_LIST:
      // Created without a size; FitList gives it one straight away.
      hwndInsList = WinCreateWindow(hwnd, WC_LISTBOX, "", WS_VISIBLE | LS_HORZSCROLL, 0, 0, 0, 0, hwnd, HWND_TOP, 100,
                                    nullptr, nullptr);
      if (hwndInsList == 0) {
        WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
        return 0;
      }
      FitList(hwnd);
      // The earliest moment at which a complaint about the command line can be shown.
      if (fCommandLineMessage) InsTestError();
      InsWriteLine("Doing Initialization");
      InsSetDefaults();
      InsWriteLine("Initialization Complete");
      // Begins the first pass as if the user had chosen the menu entry: 40 shows the initial
      // instructions, 14 the defaults, 41 the setup instructions.
      WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(INS_CMD_INITIAL), MPVOID);
      return 0;
    case WM_SIZE:
    case WM_MOVE:
      // Only posted here, so that the default handling goes first and the list is fitted to the
      // final size.
      WinPostMsg(hwnd, INS_MSG_FIT_LIST, MPVOID, MPVOID);
      break;
    case INS_MSG_FIT_LIST:
      FitList(hwnd);
      return 0;
    case WM_COMMAND: {
      USHORT command = SHORT1FROMMP(mp1);
      const bool instructions = command >= INS_CMD_INITIAL && command <= INS_CMD_EDITIONS;
      // While the thread runs only the instructions can be read; nothing
      // may touch the marks the thread reports its outcome by.
      if (fInsThreadRunning && !instructions) {
        WinAlarm(HWND_DESKTOP, WA_ERROR);
        return 0;
      }
      // A new command starts without old errors. While the thread runs this must not happen,
      // because opening the instructions would otherwise turn a failed install into a success.
      if (!fInsThreadRunning) fInsValid = TRUE;
      if (instructions) {
        // The dialog gets the address of this local variable. That works because WinDlgBox returns
        // only after the dialog has been closed.
        USHORT kind = command;
        if (WinDlgBox(HWND_DESKTOP, hwnd, InsInstrucDlgProc, RES_PROGRAM, INS_DLG_INSTRUC, &kind) == DID_ERROR)
          InsWriteLine("An error occurred processing the Defaults Dialog");
        if (!fInsDefaultsDone) WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(INS_CMD_DEFAULTS), MPVOID);
        return 0;
      }
      switch (command) {
        case INS_CMD_DEFAULTS: {
          if (WinDlgBox(HWND_DESKTOP, hwnd, InsDefaultDlgProc, RES_PROGRAM, INS_DLG_DEFAULTS, nullptr) == DID_ERROR)
            InsWriteLine("An error occurred processing the Defaults Dialog");
          // The posted command is handled after this one returns, when fInsDefaultsDone is already
          // TRUE, so the setup instructions do not lead back here. Cancel ends the first pass as
          // well; StartCommand then still refuses to run, because the marks were not set.
          if (!fInsDefaultsDone) WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(INS_CMD_SETUP_INSTR), MPVOID);
          fInsDefaultsDone = TRUE;
          return 0;
        }
        case 20:
        case 21:
        case 22:
        case 23:
        case 30:
        case 31:
        case 32:
        case 33:
          StartCommand(command);
          return 0;
        case INS_CMD_EXIT:
          Exit(hwnd);
          return 0;
        default:
          return 0;
      }
    }
    // The thread posts this instead of showing a box itself. It has cleared fInsThreadRunning by
    // then, so the Exit the text recommends is accepted.
    case INS_MSG_SUCCESS:
      WinMessageBox(HWND_DESKTOP, hwnd, "The Install/Setup was successful. Use Exit to Exit from the Install Program",
                    INS_CAPTION, 0, MB_OK | MB_INFORMATION | MB_MOVEABLE);
      return 0;
    case INS_MSG_FAILURE:
      WinMessageBox(HWND_DESKTOP, hwnd,
                    "The Install/Setup was not successful. Review the messages in the Window, correct the problem and "
                    "try again.\n\nIf you are not sure about the problem, record the error messages and report the "
                    "error or rerun Install with the /Lfilename Parameter to create a Logging File and call for "
                    "Technical Support.",
                    INS_CAPTION, 0, MB_OK | MB_INFORMATION | MB_MOVEABLE);
      return 0;
    default:
      break;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT InsDefaultDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // Ties an entry field to the string it edits and to its place in fInsExists.
  struct Field {
    ULONG id;
    std::string* location;
    int mark;
  };
  Field fields[] = {{INS_DEF_FROM, &szInsFromDir, 0},
                    {INS_DEF_TO, &szInsToDir, 1},
                    {INS_DEF_DLL, &szInsDllDir, 2},
                    {INS_DEF_HELP, &szInsHelpDir, 3},
                    {INS_DEF_TOOLS, &szInsToolsLoc, 4}};
  switch (msg) {
    case WM_INITDLG:
      WinSendDlgItemMsg(hwnd, INS_DEF_UNZIP, BM_SETCHECK, MPFROMSHORT(fInsUnzip ? 1 : 0), MPVOID);
      WinSendDlgItemMsg(hwnd, INS_DEF_ERASE, BM_SETCHECK, MPFROMSHORT(fInsErase ? 1 : 0), MPVOID);
      WinSendDlgItemMsg(hwnd, INS_DEF_UPDATE, BM_SETCHECK, MPFROMSHORT(fInsUpdate ? 1 : 0), MPVOID);
      for (const Field& f : fields) {
        // Set before the text goes in, because an entry field's own default limit is much shorter
        // than INS_LOCATION_MAX.
        WinSendDlgItemMsg(hwnd, f.id, EM_SETTEXTLIMIT, MPFROMSHORT(INS_LOCATION_MAX), MPVOID);
        std::string shown = *f.location;
        // A root is stored as C: and shown in its usual form C:\.
        if (shown.size() == 2 && shown[1] == ':') shown += "\\";
        WinSetDlgItemText(hwnd, f.id, shown.c_str());
      }
      return MRFROMLONG(FALSE);
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == DID_OK) {
        // The checkboxes are taken over before the locations are checked, so they hold even if a
        // location is refused and the dialog is then cancelled.
        fInsUnzip = SHORT1FROMMR(WinSendDlgItemMsg(hwnd, INS_DEF_UNZIP, BM_QUERYCHECK, MPVOID, MPVOID)) != 0;
        fInsErase = SHORT1FROMMR(WinSendDlgItemMsg(hwnd, INS_DEF_ERASE, BM_QUERYCHECK, MPVOID, MPVOID)) != 0;
        fInsUpdate = SHORT1FROMMR(WinSendDlgItemMsg(hwnd, INS_DEF_UPDATE, BM_QUERYCHECK, MPVOID, MPVOID)) != 0;
        for (const Field& f : fields) {
          // The whole field is read: a location is never cut on its way
          // to a check or a command.
          std::string text(INS_LOCATION_MAX + 1, '\0');
          // One byte more than the text limit leaves room for the terminating zero, which the
          // returned length does not count.
          LONG n = WinQueryDlgItemText(hwnd, f.id, static_cast<LONG>(text.size()), text.data());
          text.resize(n > 0 ? static_cast<size_t>(n) : 0);
          if (!text.empty() && text.back() == '\\') text.pop_back();
          // A change of case alone keeps the spelling already stored.
          if (!InsSameLocation(text, *f.location)) *f.location = text;
          InsCheckDirectory(text, &fInsExists[f.mark], f.id);
          // The dialog stays open for a correction. Locations before this one are already stored
          // and checked, while those after it keep their earlier text and mark.
          if (!fInsExists[f.mark]) return 0;
        }
        // The module name is known only after an earlier run, and its paths then have to follow
        // the new install-to directory. VELTRANE.EXE gives VELSAFE.EXE as the second name.
        if (!szInsModName.empty()) {
          szInsMainExe = szInsToDir + "\\" + szInsModName;
          szInsSafeExe = szInsToDir + "\\" + szInsModName.substr(0, 3) + "SAFE.EXE";
        }
        WinDismissDlg(hwnd, 1);
        return 0;
      }
      if (SHORT1FROMMP(mp1) == DID_CANCEL) {
        WinDismissDlg(hwnd, 0);
        return 0;
      }
      return 0;
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

MRESULT InsInstrucDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_INITDLG) {
    // WinDlgBox passes its last argument on in mp2. Without one the initial instructions are
    // shown.
    USHORT kind = mp2 != nullptr ? *static_cast<USHORT*>(PVOIDFROMMP(mp2)) : INS_CMD_INITIAL;
    const char* title = "Initial Instructions";
    const char* const* lines = pchInitialLines;
    size_t count = sizeof pchInitialLines / sizeof *pchInitialLines;
    if (kind == INS_CMD_SETUP_INSTR) {
      title = "Install or Setup Instructions";
      lines = pchSetupLines;
      count = sizeof pchSetupLines / sizeof *pchSetupLines;
    } else if (kind == INS_CMD_EDITIONS) {
      title = "Install or Setup Veltrane, Holmgard or Tessivor?";
      lines = pchVelHolTesLines;
      count = sizeof pchVelHolTesLines / sizeof *pchVelHolTesLines;
    }
    WinSetWindowText(hwnd, title);
    for (size_t i = 0; i < count; ++i)
      WinSendDlgItemMsg(hwnd, INS_INSTRUC_LIST, LM_INSERTITEM, MPFROMSHORT(LIT_END),
                        MPFROMP(const_cast<char*>(lines[i])));
    return MRFROMLONG(FALSE);
  }
  // The Esc key arrives as DID_CANCEL, so it closes the instructions like OK does.
  if (msg == WM_COMMAND && (SHORT1FROMMP(mp1) == DID_OK || SHORT1FROMMP(mp1) == DID_CANCEL)) {
    WinDismissDlg(hwnd, 1);
    return 0;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
