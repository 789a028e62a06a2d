// The main program's entry and way out: the start-up (process state,
// semaphores, environment, settings profile, command line, logo, settings
// into globals, the first file), the main client's creation, the end of
// the start-up logo, the close, the message loop and the exit codes.
#include "browser/iniwind.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "browser/inimain.h"
#include "browser/inifind.h"
#include "browser/iniwind_env.h"
#include "browser/iniwind.h"
#include "browser/initools.h"
#include "browser/inidisp.h"
#include "browser/inimenu.h"
#include "browser/inipos.h"
#include "browser/inidlg_opt.h"
#include "browser/inidlg_opt.h"
#include "core/inieacom.h"
#include "core/iniglob.h"
#include "core/inihelp.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosmisc.h"
#include "platform/dos/dosproc.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pmwin.h"
#include "platform/prf/prf.h"

namespace {

constexpr ULONG INI_ROUTINE_START = 87;
constexpr ULONG INI_ROUTINE_MAINWND = 106;
constexpr ULONG INI_MENU_CONDENSE = 44;
constexpr LONG INI_LOGO_DEFAULT = 10000;

// The 4-byte settings read at start-up, in the order they are read.
struct IniStartSetting {
  ULONG id;
  LONG* plGlobal;
};

const IniStartSetting aStartSettings[] = {
    {9, &fOptionDispInit},   {4, &sWindXCoord},       {5, &sWindYCoord},      {6, &sWindXSize},
    {7, &sWindYSize},        {33, &fOptionBackAsk},   {11, &fOptionAskDel},   {93, &fChgUserSysAsk},
    {118, &fForceComspec},   {119, &fOptToolbar},     {10, &fOptionAskChg},   {13, &fOptionDispSize},
    {14, &fOptionDispLoad},  {15, &fOptionDispCopy},  {21, &fOptionDispFind}, {27, &fOptionDispRep},
    {25, &fOptionDispComp},  {26, &fOptionDispWrite}, {34, &fOptionFastCopy}, {20, &fNameAlpha},
    {35, &fRepNoSaveDeleted}, {36, &fRepLog},         {55, &fRepKnown},       {37, &fRepOptCdrom},
    {38, &fRepOptVdisk},     {48, &fRepOptNwork},     {39, &fRepOptFlop},     {40, &fRepOptNrdy},
    {100, &fRepOptUnkn},     {101, &fRepOptInvl},     {87, &fRepHanAsk},      {88, &fRepObjAsk},
    {57, &sOptionMaxRecall}, {112, &fDeskNameBackup}, {114, &fDeskMakeBackup}, {58, &sDeskMaxGen},
    {84, &fDeskSysAttr},     {85, &fDeskSysAsk},      {89, &fResetAttrAsk},   {90, &fResetIniAsk},
    {91, &fBuildResAsk},     {92, &fResIDAsk},        {96, &fDeskAutoRest},   {97, &fDeskAutoSup},
    {102, &fDeskAllPath},    {45, &fEAKeepTemp},      {46, &fEAOverwrite},    {47, &fEAFileAsk},
    {49, &fEAFileNo},        {50, &fEAFileHid},       {51, &fEAFileSys},      {52, &fEAFileBox},
    {54, &fEADefShare},
};

// The command files of the desktop backup and restore, each defaulting to
// a file in the desktop default directory.
struct IniStartCmdFile {
  ULONG id;
  PSZ* ppszGlobal;
  PCSZ pszFile;
};

const IniStartCmdFile aStartCmdFiles[] = {
    {60, &pchDeskDefBack, "SYSBACK.CMD"},
    {61, &pchDeskDefRestore, "SYSRESTR.CMD"},
    {98, &pchDeskDefBackSup, "SUPBACK.CMD"},
    {99, &pchDeskDefRestoreSup, "SUPRESTR.CMD"},
};

LONG IniClampCount(LONG value, LONG low, LONG high) { return value < low ? low : value > high ? high : value; }

void IniStartMessage(PCSZ pszText) {
  WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, pszText, pchIniClass, 0, MB_OK | MB_WARNING | MB_MOVEABLE);
}

// Replaces an owned string global by a copy of the text.
BOOL IniStartKeep(PSZ* ppszGlobal, PCSZ pszText) {
  PSZ copy = IniStrDup(pszText, 605);
  if (copy == nullptr) return FALSE;
  IniFree(*ppszGlobal);
  *ppszGlobal = copy;
  return TRUE;
}

std::string IniWithBackslash(const std::string& dir) {
  if (!dir.empty() && dir.back() == '\\') return dir;
  return dir + "\\";
}

// The default desktop directory: the directory of the settings profile
// named by VELTRANE when it has a drive, else the current directory.
std::string IniStartDeskDirectory() {
  std::string veltrane;
  if (IniEnvScan("VELTRANE", veltrane)) {
    std::string drive, dir, name, ext;
    IniEnvSplitPath(veltrane.c_str(), drive, dir, name, ext);
    if (!drive.empty()) return drive + dir;
  }
  std::string full;
  if (IniEnvFullName("X.X", full) == NO_ERROR && full.size() > 3) return full.substr(0, full.size() - 3);
  return "C:\\";
}

// The start file is not used when it names no file, or names one of the
// files whose names begin "OS!2".
BOOL IniStartFileUsable(PCSZ pszStartFile) {
  std::string drive, dir, name, ext;
  IniEnvSplitPath(pszStartFile, drive, dir, name, ext);
  return !name.empty() && name.compare(0, 4, "OS!2") != 0;
}

ULONG IniStartSettings() {
  char text[INI_OPTN_TEXT];
  for (const auto& setting : aStartSettings) {
    if (IniOptnGet(setting.id, setting.plGlobal, 0) != 0) return 1;
  }
  // Counts from the settings profile are bounded before anything sizes a
  // list or a loop by them; the stored values stay as they are.
  sOptionMaxRecall = IniClampCount(sOptionMaxRecall, 1, 100);
  sDeskMaxGen = IniClampCount(sDeskMaxGen, 0, 100);

  if (IniOptnGet(56, text, sizeof text) != 0) return 1;
  if (text[0] != '\0' && !IniStartKeep(&pchEADefDirectory, text)) return 1;

  if (IniOptnGet(59, text, sizeof text) != 0) return 1;
  if (text[0] == '\0') {
    std::snprintf(text, sizeof text, "%s", IniStartDeskDirectory().c_str());
    if (IniOptnPut(59, text) != 0) return 1;
  }
  if (!IniStartKeep(&pchDeskDefDirectory, text)) return 1;
  std::string directory = IniWithBackslash(text);

  for (const auto& file : aStartCmdFiles) {
    if (IniOptnGet(file.id, text, sizeof text) != 0) return 1;
    if (text[0] == '\0') {
      std::snprintf(text, sizeof text, "%s%s", directory.c_str(), file.pszFile);
      if (IniOptnPut(file.id, text) != 0) return 1;
    }
    if (!IniStartKeep(file.ppszGlobal, text)) return 1;
  }

  if (IniOptnGet(103, text, sizeof text) != 0) return 1;
  if (text[0] != '\0' && !IniStartKeep(&pchDeskDefBackUsr, text)) return 1;
  if (IniOptnGet(104, text, sizeof text) != 0) return 1;
  if (text[0] != '\0' && !IniStartKeep(&pchDeskDefRestoreUsr, text)) return 1;
  return 0;
}

// The first file: the remembered one (setting 8), unless it is gone, when
// the user profile is shown and the gone name is offered as the start file.
ULONG IniStartFirstFile() {
  char text[INI_OPTN_TEXT];
  if (pchStartFile != nullptr && !IniStartFileUsable(pchStartFile)) {
    IniFree(pchStartFile);
    pchStartFile = nullptr;
  }
  if (IniOptnGet(8, text, sizeof text) != 0) return 1;
  if (text[0] == '\0') {
    std::snprintf(text, sizeof text, "%s", prfproMain.pszUserName ? prfproMain.pszUserName : "");
    if (IniOptnPut(8, text) != 0) return 1;
  }
  if (!IniEnvCanRead(text)) {
    if (pchStartFile == nullptr && !IniStartKeep(&pchStartFile, text)) return 1;
    std::snprintf(text, sizeof text, "%s", prfproMain.pszUserName ? prfproMain.pszUserName : "");
    if (IniOptnPut(8, text) != 0) return 1;
  }
  return IniStartKeep(&pchCurrentWindow, text) ? 0 : 1;
}

// The start-up proper. Returns the code and whether it ended quietly with
// a message box (code 0, no window).
ULONG IniStartSteps(int argc, char** argv) {
  char text[INI_OPTN_TEXT];
  std::string value;

  fSysLogErr = 0;
  fMainVisible = FALSE;
  fSelectKeyItem = TRUE;
  ulMainThread = IniQueryThreadId();

  habMain = WinInitialize(0);
  if (habMain == 0) return 1;
  hmqMain = WinCreateMsgQueue(habMain, 30);
  if (hmqMain == 0) return 1;
  WinGetLastError(habMain);

  if (IniEnvQueryMaxPath(&usMaxPath) != NO_ERROR) return 618;
  if (usMaxPath < CCHMAXPATH) usMaxPath = CCHMAXPATH;

  // The semaphores exist before any window, so that the first fill can
  // use them.
  for (HEV* phev : {&hevKeyFull, &hevMLEFull, &hevDumpWorking}) {
    if ((aprDosErr = DosCreateEventSem(nullptr, phev, 0, TRUE)) != NO_ERROR) return 615;
  }
  if ((aprDosErr = DosCreateMutexSem(nullptr, &hmtxStringDialog, 0, FALSE)) != NO_ERROR) return 615;
  for (HEV* phev : {&hevPrintLine, &hevConfigSys, &hevDoingOutput}) {
    if ((aprDosErr = DosCreateEventSem(nullptr, phev, 0, TRUE)) != NO_ERROR) return 615;
  }

  if (IniLoadString(1, text, sizeof text) == 0 || !IniStartKeep(&pchIniClass, text)) return 1;
  fTestYes = IniEnvScan("INITEST", value) && value == "YES";
  hiniSystem = HINI_SYSTEMPROFILE;
  hiniUser = HINI_USERPROFILE;
  fEADispControl = FALSE;
  if ((aprDosErr = IniEnvQueryVersion(&ulOS2Version)) != NO_ERROR) return 618;
  if (IniGetUserSystem() != 0) return 1;
  ULONG drive = 0;
  if ((aprDosErr = IniEnvQueryDrives(&drive, &ulDriveMap)) != NO_ERROR) return 644;

  if (IniEnvScan("VELTRANE", value)) {
    HINI hini = IniOpenPrf(value.c_str());
    if (hini == 0) {
      std::string message = "VELTRANE Environment Variable is Invalid because " + value +
                            " - cannot be opened as an INI file";
      IniStartMessage(message.c_str());
      return 0;
    }
    hiniVeltrane = hini;
  }

  ULONG code = IniToolsCmdLine(argc, argv);
  if (code != 0) return code;
  if (IniLoadString(1, text, sizeof text) == 0 || !IniStartKeep(&pchMainClass, text)) return 1;

  if (fToolsError != 0) {
    PCSZ reason = fToolsError == 1   ? "Duplicate Startup File Names"
                  : fToolsError == 2 ? "Unknown Tool Type Code"
                  : fToolsError == 3 ? "Multiple Tool Type Codes"
                                     : "Unknown";
    std::string message = std::string("Command Line Error - ") + reason;
    IniStartMessage(message.c_str());
    return 0;
  }

  if (IniOptnGet(9, &fOptionDispInit, 0) != 0) return 1;
  LONG logo = IniLogoTime();
  if (!fToolsSpecial && logo != 0 && fOptionDispInit == 1) {
    hwndLoad = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, IniAbtDlgProc, 0, INI_DLG_LOGO, pchMainClass);
    if (hwndLoad == 0) return 609;
    WinShowWindow(hwndLoad, TRUE);
  }

  if (IniStartSettings() != 0) return 1;
  IniFindSetGlobal();
  if (IniStartFirstFile() != 0) return 1;
  return IniToolsCreateWindow() == 0 ? 0 : 1;
}

// The main client's WM_CREATE: panes, menus, then the logo timer or the
// first file.
ULONG IniMainCreate(HWND hwnd) {
  ULONG code = IniUtilSetWaitPointer();
  if (code != 0) return code;
  hwndFrame = WinQueryWindow(hwnd, QW_PARENT);
  hwndMain = hwnd;
  IniInitHelp(hwndFrame, habMain, 4000, "Veltrane Help");
  if ((code = IniSetPosition(1, 0)) != 0) return code;
  if (ulOS2Version > 200) {
    // Later systems condense their profiles themselves, and their profile
    // files must not be copied byte for byte. The stored setting is kept.
    HWND menu = WinWindowFromID(hwndFrame, FID_MENU);
    if (menu != 0) WinSendMsg(menu, MM_DELETEITEM, MPFROM2SHORT(INI_MENU_CONDENSE, TRUE), MPVOID);
    fOptionFastCopy = 0;
  }
  if ((code = IniSetMenus(0)) != 0) return code;
  if (fToolsSpecial) {
    IniUtilResetPointer();
    return 0;
  }
  if (IniOptnGet(9, &fOptionDispInit, 0) != 0) return 1;
  LONG logo = IniLogoTime();
  if (logo != 0 && fOptionDispInit == 1) {
    if (logo < 0) return 0;  // the logo stays until its OK
    if (WinStartTimer(habMain, hwnd, INI_TIMER_LOGO, static_cast<ULONG>(logo)) == 0) return 108;
    fTimerStarted = TRUE;
    return 0;
  }
  if (pchStartFile != nullptr) {
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(INI_CMD_NEWFILE), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
  } else {
    WinSendMsg(hwnd, INI_MSG_OPENCURRENT, MPVOID, MPVOID);
  }
  return 0;
}

// A failure while the main client is made or closed: the frame is shown so
// that the user sees where the dump belongs, and the window stays.
MRESULT IniMainFailure(ULONG code) {
  if (hwndFrame != 0) WinShowWindow(hwndFrame, TRUE);
  IniErrorExit(code, INI_ROUTINE_MAINWND);
  IniUtilHeapMin(110);
  return 0;
}

// The close of the main client. A pane print or write in progress ends
// first; its thread fetches every line from this thread, so the close
// does not wait here but comes back once the queue has been served.
MRESULT IniMainClose(HWND hwnd, MPARAM mp1, MPARAM mp2) {
  // Workers still running (a pane fill reads the shown file, which the
  // close is about to shut) are let finish the same way, for a while: one
  // that never ends must not keep the program from closing.
  static int sCloseRetries = 0;
  bool busy = sThreadCount.load() > 0 && sCloseRetries < 500;
  if (DosWaitEventSem(hevDoingOutput, SEM_IMMEDIATE_RETURN) == ERROR_TIMEOUT || busy) {
    if (busy) ++sCloseRetries;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    WinPostMsg(hwnd, WM_CLOSE, mp1, mp2);
    return 0;
  }
  sCloseRetries = 0;
  ULONG code = IniUpdatePrf(1);
  if (code != 0) return IniMainFailure(code);
  SWP swp;
  if (WinQueryWindowPos(hwndFrame, &swp) && (code = IniSavePosition(&swp)) != 0) return IniMainFailure(code);
  if ((code = IniUpdatePrf(1)) != 0) return IniMainFailure(code);
  // After a failed open pchCurrentWindow names the file that did not open:
  // the shown file is the one its handle was opened under, and only a
  // temporary file of this program goes with the close.
  PCSZ opened = IniDispOpenedFile();
  fEANewFile = fEACurrentFile;
  if (hiniCurrent != 0 &&
      (code = IniEAClosePrf(hiniCurrent, opened != nullptr ? opened : pchCurrentWindow)) != 0)
    return IniMainFailure(code);
  hiniCurrent = 0;

  if (fTempCurFile == 1 && opened != nullptr) {
    APIRET rc = DosDelete(opened);
    if (rc != NO_ERROR) {
      std::string message = std::string("Could Not Delete ") + opened +
                            " because of Error = " + std::to_string(rc);
      WinMessageBox(HWND_DESKTOP, hwndMain, message.c_str(), pchMainClass, 0, MB_OK | MB_ERROR | MB_MOVEABLE);
      aprDosErr = 0;
    }
  }
  if (hqRun != 0) {
    DosCloseQueue(hqRun);
    hqRun = 0;
  }
  IniTerminateHelp(hwndFrame);
  if (pfMessageRecord != nullptr) {
    std::fclose(pfMessageRecord);
    pfMessageRecord = nullptr;
  }
  return WinDefWindowProc(hwnd, WM_CLOSE, mp1, mp2);
}

}  // namespace

LONG IniLogoTime() {
  return PrfQueryProfileInt(HINI_USERPROFILE, "PM_ControlPanel", "LogoDisplayTime", INI_LOGO_DEFAULT);
}

ULONG IniInitStart(int argc, char** argv) {
  ULONG code = IniStartSteps(argc, argv);
  IniErrorExit(code, INI_ROUTINE_START);
  return code;
}

MRESULT IniMainWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE: {
      ULONG code = IniMainCreate(hwnd);
      if (code != 0) return IniMainFailure(code);
      return 0;
    }
    case WM_CLOSE:
      return IniMainClose(hwnd, mp1, mp2);
    default:
      return IniProcessWindowMessage(hwnd, msg, mp1, mp2);
  }
}

MRESULT IniMainTimer(HWND hwnd) {
  if (fTimerStarted) {
    if (!WinStopTimer(habMain, hwnd, INI_TIMER_LOGO)) {
      IniErrorExit(109, INI_ROUTINE_MAINWND);
      return 0;
    }
    fTimerStarted = FALSE;
  }
  if (hwndLoad != 0) {
    WinDestroyWindow(hwndLoad);
    hwndLoad = 0;
  }
  if (pchStartFile != nullptr) {
    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(INI_CMD_NEWFILE), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
  } else {
    WinSendMsg(hwnd, INI_MSG_OPENCURRENT, MPVOID, MPVOID);
  }
  return 0;
}

// A fill the close overtook is still waiting for the window to take its
// items; answer until every worker has ended, so that none is left running
// against semaphores and windows about to be destroyed. Bounded, so that a
// worker stuck elsewhere cannot keep the program from ending.
static void IniEndWorkers() {
  QMSG qmsg;
  for (int waited = 0; sThreadCount.load() > 0 && waited < 5000;) {
    if (WinPeekMsg(habMain, &qmsg, 0, 0, 0, PM_REMOVE)) {
      if (qmsg.msg != WM_QUIT) WinDispatchMsg(habMain, &qmsg);
      continue;
    }
    DosSleep(1);
    ++waited;
  }
}

int IniMain(int argc, char** argv, int fSafeBuild) {
  fSafe = fSafeBuild ? TRUE : FALSE;
  // Safe Mode changes no file: profiles are read as they stand and nothing
  // is created, whatever command or start-up step would write.
  PlatPrfSetReadOnly(fSafe);
  VeltrObj();
  hiniVeltrane = HINI_USERPROFILE;

  std::vector<std::string> args = IniEnvCommandLine(argc, argv);
  std::vector<char*> argp;
  for (auto& arg : args) argp.push_back(arg.data());
  argp.push_back(nullptr);

  int exitCode = 0;
  if (IniInitStart(static_cast<int>(args.size()), argp.data()) != 0) {
    WinAlarm(HWND_DESKTOP, WA_ERROR);
    std::fputs("Terminal Error During Initialization\n", stdout);
    std::fflush(stdout);
    exitCode = 1;
  } else if ((hwndMain != 0 && hwndMain != HWND_DESKTOP) || hwndObject != 0) {
    QMSG qmsg;
    while (WinGetMsg(habMain, &qmsg, 0, 0, 0)) WinDispatchMsg(habMain, &qmsg);
    IniEndWorkers();
  }

  for (HEV* phev : {&hevKeyFull, &hevMLEFull, &hevDumpWorking}) {
    if (*phev != 0) DosCloseEventSem(*phev);
    *phev = 0;
  }
  if (hmtxStringDialog != 0) DosCloseMutexSem(hmtxStringDialog);
  hmtxStringDialog = 0;
  for (HEV* phev : {&hevPrintLine, &hevConfigSys, &hevDoingOutput}) {
    if (*phev != 0) DosCloseEventSem(*phev);
    *phev = 0;
  }
  if (hwndFrame != 0) WinDestroyWindow(hwndFrame);
  if (hmqMain != 0) WinDestroyMsgQueue(hmqMain);
  if (habMain != 0) WinTerminate(habMain);
  return exitCode;
}
