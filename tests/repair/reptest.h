// Shared fixture of the repair tests: a drive C: in a temp directory with
// the live profile pair on it, the headless driver, the test thread as the
// window thread, a main window that records the commands posted to it,
// and the repair state as a new dialog finds it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/inieacom.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl.h"
#include "platform/pm/windriver.h"
#include "platform/prf/prftest.h"
#include "repair/inirep.h"
#include "tests/support/profilebuilder.h"

namespace reptest {

inline std::vector<MPARAM>& Commands() {
  static std::vector<MPARAM> commands;
  return commands;
}

inline MRESULT MainRecorder(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_COMMAND) {
    Commands().push_back(mp1);
    return 0;
  }
  if (msg >= WM_USER) return 0;
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class IniRepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixture::MakeTempDir("repair");
    std::filesystem::create_directories(dir_ + "/c");
    setenv("OS2_DRIVES", ("C=" + dir_ + "/c").c_str(), 1);
    setenv("USER_INI", "C:\\OS2.INI", 1);
    setenv("SYSTEM_INI", "C:\\OS2SYS.INI", 1);
    fixture::WriteFileBytes(Host("OS2.INI"), fixture::BuildProfile({{"PM_Colors", {{"Window", fixture::Text("1")}}}}));
    fixture::WriteFileBytes(Host("OS2SYS.INI"), fixture::BuildProfile({{"PM_SPOOLER", {{"QUEUE", fixture::Text("Q")}}}}));
    PrfTestForgetPair();
    PlatDriverOptions options;
    options.modalLimitMs = 10000;
    PlatDriverStart(options);
    habMain = WinInitialize(0);
    hmqMain = WinCreateMsgQueue(habMain, 30);
    ulMainThread = IniQueryThreadId();
    static char title[] = "Veltrane";
    pchIniClass = title;
    pchMainClass = title;
    usMaxPath = CCHMAXPATH;
    fHelpAttempted = TRUE;
    DosCreateEventSem(nullptr, &hevDumpWorking, 0, TRUE);
    DosCreateEventSem(nullptr, &hevPrintLine, 0, TRUE);
    WinRegisterClass(habMain, "RepTestMain", MainRecorder, 0, 0);
    hwndMain = WinCreateWindow(HWND_DESKTOP, "RepTestMain", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 2, nullptr, nullptr);
    hwndFrame = hwndMain;
    hwndPost = hwndMain;
    Commands().clear();
    ResetErrors();
    ASSERT_EQ(IniGetUserSystem(), 0u);
    fSafe = FALSE;
    fEACurrentFile = FALSE;
    fEANewFile = FALSE;
    fOptionDispRep = 1;
    fOptionDispWrite = 1;
    fRepNoSaveDeleted = 0;
    fRepLog = 0;
    fRepKnown = 1;
    fRepHanAsk = 1;
    fRepObjAsk = 1;
    for (LONG* option : {&fRepOptCdrom, &fRepOptVdisk, &fRepOptNwork, &fRepOptFlop, &fRepOptNrdy, &fRepOptUnkn,
                         &fRepOptInvl}) {
      *option = 3;
    }
    sThreadCount = 0;
    fESCHit = FALSE;
    savedKinds_.assign(std::begin(rkRepKinds), std::end(rkRepKinds));
  }

  void TearDown() override {
    EXPECT_EQ(PlatDriverUnanswered(), 0u);
    std::copy(savedKinds_.begin(), savedKinds_.end(), std::begin(rkRepKinds));
    for (PSZ* name : {&pchRepSaveFile, &pchRepListFile, &pchRepLog}) {
      IniFree(*name);
      *name = nullptr;
    }
    if (hiniCurrent != 0) IniClosePrf(hiniCurrent);
    hiniCurrent = 0;
    IniFree(pchCurrentWindow);
    pchCurrentWindow = nullptr;
    WinDestroyWindow(hwndMain);
    hwndMain = hwndFrame = hwndPost = 0;
    DosCloseEventSem(hevDumpWorking);
    DosCloseEventSem(hevPrintLine);
    hevDumpWorking = hevPrintLine = 0;
    ResetErrors();
    fSafe = FALSE;
    WinDestroyMsgQueue(hmqMain);
    WinTerminate(habMain);
    PlatDriverStop();
  }

  static void ResetErrors() {
    fSysLogErr = 0;
    sErrTraceNext = 0;
    aprDosErr = 0;
    usSysErrorRoutine = 0;
    fContinueError = TRUE;
    IniErrorExit(0, 0);
  }

  std::string Host(const std::string& name) const { return dir_ + "/c/" + name; }

  // Dispatches the window thread's messages until pred holds.
  static bool PumpUntil(const std::function<bool()>& pred, int limitMs = 20000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      if (PlatDriverPump() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  std::string dir_;
  std::vector<REPKIND> savedKinds_;
};

}  // namespace reptest
