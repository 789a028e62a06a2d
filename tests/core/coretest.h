// Shared fixture of the core tests: a fresh live profile pair in a temp
// directory, the headless driver, a window thread with its queue, and the
// program's process-wide state back at its start values.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/iniglob.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/windriver.h"
#include "platform/prf/prftest.h"
#include "tests/support/profilebuilder.h"

namespace coretest {

// A window that records the messages it receives.
struct Received {
  ULONG msg;
  MPARAM mp1;
  MPARAM mp2;
};
inline std::vector<Received>& Inbox() {
  static std::vector<Received> inbox;
  return inbox;
}
inline MRESULT RecorderProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg >= WM_USER || msg == WM_COMMAND || msg == WM_CLOSE) {
    Inbox().push_back({msg, mp1, mp2});
    return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class IniCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixture::MakeTempDir("core");
    setenv("USER_INI", (dir_ + "/OS2.INI").c_str(), 1);
    setenv("SYSTEM_INI", (dir_ + "/OS2SYS.INI").c_str(), 1);
    PrfTestForgetPair();
    PlatDriverStart(driverOptions_);
    habMain = WinInitialize(0);
    hmqMain = WinCreateMsgQueue(habMain, 30);
    ulMainThread = IniQueryThreadId();
    ResetState();
    static char title[] = "Veltrane";
    pchIniClass = title;
    pchMainClass = title;
    DosCreateEventSem(nullptr, &hevDumpWorking, 0, TRUE);
    Inbox().clear();
  }

  void TearDown() override {
    PrfTestFailWrites(0);
    for (HWND hwnd : windows_) WinDestroyWindow(hwnd);
    if (hevDumpWorking != 0) DosCloseEventSem(hevDumpWorking);
    hevDumpWorking = 0;
    pchIniClass = nullptr;
    pchMainClass = nullptr;
    ResetState();
    WinDestroyMsgQueue(hmqMain);
    WinTerminate(habMain);
    PlatDriverStop();
  }

  // The error state and the window state as a new process has them.
  static void ResetState() {
    fToolsSpecial = FALSE;
    fSysLogErr = 0;
    sErrTraceNext = 0;
    for (auto& entry : aprErrTrace) entry = 0;
    aprDosErr = 0;
    aprSysDosErr = 0;
    usErrorRoutine = 0;
    usSysErrorRoutine = 0;
    idPMError = 0;
    idPMTest = 0;
    // A success report after a continue puts the error exit's memory of
    // the last code back to its start value.
    fContinueError = TRUE;
    IniErrorExit(0, 0);
    hwndMain = 0;
    hwndFrame = 0;
    hwndPost = 0;
    hwndObject = 0;
    pchCurrentWindow = nullptr;
    fToolsSpecial = FALSE;
    sToolsMode = 0;
    ulToolsRoutine = 0;
    hwndToolsInitial = 0;
    fSafe = FALSE;
    hiniVeltrane = HINI_USERPROFILE;
    hiniCurrent = 0;
    fAlreadyDone = FALSE;
    fIniDiagnosticMode = FALSE;
    fIniUpdate = FALSE;
    pfRepLog = pfEALog = pfWPSLog = nullptr;
    pfMessageRecord = nullptr;
  }

  // A window of the test thread that records what it is sent or posted.
  HWND MakeRecorder(HWND parent = HWND_OBJECT) {
    WinRegisterClass(habMain, "CoreTestRecorder", RecorderProc, 0, 0);
    HWND hwnd = WinCreateWindow(parent, "CoreTestRecorder", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 7, nullptr, nullptr);
    windows_.push_back(hwnd);
    return hwnd;
  }

  // Answers the dump dialog with Cancel whenever it appears.
  static void CancelDumps(int count = 1) {
    for (int i = 0; i < count; ++i) {
      PlatDriverExpectDialog(101, [](HWND dlg) { PlatDriverPressButton(dlg, DID_CANCEL); });
    }
  }

  std::string dir_;
  std::vector<HWND> windows_;
  // A derived fixture may change them before this SetUp runs.
  PlatDriverOptions driverOptions_ = [] {
    PlatDriverOptions options;
    options.modalLimitMs = 5000;
    return options;
  }();
};

}  // namespace coretest
