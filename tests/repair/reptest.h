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
#include "platform/wps/wpsobject.h"
#include "tests/support/desktopbuilder.h"
#include "tests/support/profilebuilder.h"

namespace reptest {

// Sets up a test's surroundings in process-wide globals and takes them down again, so SetUp and
// TearDown have to stay matched. The base fixture makes the files and environment first, then the
// driver, queue and main window, then the options. The worker fixture adds a dialog window with a
// container, and its procedure answers the requests a worker sends. OnWorker runs code on a second
// thread while the test thread pumps messages until a flag is set. The vector here lives for the
// whole process; the main window's procedure appends to it and SetUp clears it.
inline std::vector<MPARAM>& Commands() {
  static std::vector<MPARAM> commands;
  return commands;
}

// Keeps just mp1 of a command, in order of arrival. Messages from WM_USER upward are answered with
// 0 and not recorded, so they never show up in Commands().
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
    // Maps C: to the c directory under dir_, so C:\OS2.INI in the next line and Host("OS2.INI")
    // name the same file. The variables must be set before IniGetUserSystem is called below.
    setenv("OS2_DRIVES", ("C=" + dir_ + "/c").c_str(), 1);
    setenv("USER_INI", "C:\\OS2.INI", 1);
    setenv("SYSTEM_INI", "C:\\OS2SYS.INI", 1);
    fixture::WriteFileBytes(Host("OS2.INI"), fixture::BuildProfile({{"PM_Colors", {{"Window", fixture::Text("1")}}}}));
    fixture::WriteFileBytes(Host("OS2SYS.INI"), fixture::BuildProfile({{"PM_SPOOLER", {{"QUEUE", fixture::Text("Q")}}}}));
    // Follows the writing of the files, here as in WriteSystem, so that a pair held from an
    // earlier test does not stand in for the new contents.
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
    // A fatal failure leaves this SetUp at once and the test body is skipped, but TearDown still
    // runs. savedKinds_ is then empty, so copying it back changes nothing in rkRepKinds.
    ASSERT_EQ(IniGetUserSystem(), 0u);
    fSafe = FALSE;
    ulOS2Version = 245;
    hiniSystem = HINI_SYSTEMPROFILE;
    hiniUser = HINI_USERPROFILE;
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
    // Copies the whole table by value, so a test may replace entries of rkRepKinds; TearDown puts
    // every entry back.
    savedKinds_.assign(std::begin(rkRepKinds), std::end(rkRepKinds));
  }

  void TearDown() override {
    // EXPECT rather than ASSERT: a failure here must not skip the cleanup below, or the globals
    // would leak into the next test.
    EXPECT_EQ(PlatDriverUnanswered(), 0u);
    std::copy(savedKinds_.begin(), savedKinds_.end(), std::begin(rkRepKinds));
    IniRepResetAll();
    // The names are set to null after being freed because they are globals: the next TearDown
    // frees them again, even if its test never assigned them.
    for (PSZ* name : {&pchRepSaveFile, &pchRepListFile, &pchRepLog}) {
      IniFree(*name);
      *name = nullptr;
    }
    if (hiniCurrent != 0) IniClosePrf(hiniCurrent);
    hiniCurrent = 0;
    IniFree(pchCurrentWindow);
    pchCurrentWindow = nullptr;
    // The window goes before its message queue, and the queue before the anchor block, the reverse
    // of the order in SetUp.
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

  // Used at both ends of a test, so errors that one test provokes on purpose are not counted
  // against the next.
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
    // The condition is tested before the time limit, so one that already holds succeeds even with
    // a limit of 0. The limit is looked at only between pumps and cannot interrupt a message being
    // handled.
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      // Sleeps just when the pump reports 0, so a run of waiting messages is served without delay
      // and an idle wait does not spin.
      if (PlatDriverPump() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // The handle sets of the system profile (both sets, Handles0 active),
  // beside the other applications of the system profile.
  void WriteSystem(const wps::HandleTable& table, std::vector<fixture::AppSpec> apps = {},
                   size_t staleBlocks = 0) {
    std::vector<fixture::Bytes> blocks = wps::EncodeHandleBlocks(table);
    for (const char* set : {"PM_Workplace:Handles0", "PM_Workplace:Handles1"}) {
      fixture::AppSpec spec{set, {}};
      // Keys count from BLOCK1. With two encoded blocks and staleBlocks 1, BLOCK1 and BLOCK2 hold
      // the table and BLOCK3 holds 40 bytes of value 1. Both sets get the same contents.
      for (size_t i = 0; i < blocks.size() + staleBlocks; ++i) {
        spec.keys.push_back({"BLOCK" + std::to_string(i + 1), i < blocks.size() ? blocks[i] : fixture::Bytes(40, 1)});
      }
      apps.push_back(spec);
    }
    apps.push_back({"PM_Workplace:ActiveHandles", {{"HandlesAppName", fixture::Text("PM_Workplace:Handles0")}}});
    // Replaces the whole file: the PM_SPOOLER entry from SetUp is gone unless the caller passes it
    // in apps.
    fixture::WriteFileBytes(Host("OS2SYS.INI"), fixture::BuildProfile(apps));
    PrfTestForgetPair();
  }

  std::string dir_;
  std::vector<REPKIND> savedKinds_;
};

// A stand-in for the repair dialog that performs a worker's requests as
// the dialog does, with its repair window; the test thread serves them
// while a worker runs.
inline MRESULT FakeRepDialog(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // The first two requests are answered through mp1 and return 0; the query instead hands back its
  // answer as the message result.
  if (msg == WM_USER + 16) {
    IniAnswerRequest(mp1, 1101, 59);
    return 0;
  }
  if (msg == WM_USER + 27) {
    IniAnswerMessageBox(hwnd, mp1, 1101, 59);
    return 0;
  }
  if (msg == INI_MSG_REPQUERY) return IniRepAnswerQuery(mp1);
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class IniRepWorkerTest : public IniRepTest {
 protected:
  void SetUp() override {
    IniRepTest::SetUp();
    WinRegisterClass(habMain, "RepTestDialog", FakeRepDialog, 0, 0);
    // Needs habMain and the queue from the base SetUp. The container is a child of this window, so
    // destroying hwndRep in TearDown takes the container with it.
    hwndRep = WinCreateWindow(HWND_DESKTOP, "RepTestDialog", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1701, nullptr, nullptr);
    hwndRepListBox = WinCreateWindow(hwndRep, WC_CONTAINER, "", CCS_EXTENDSEL | CCS_READONLY, 0, 0, 200, 200, hwndRep,
                                     HWND_TOP, 1704, nullptr, nullptr);
    sRepListCurr = 0;
    fRepChanged = FALSE;
  }
  void TearDown() override {
    WinDestroyWindow(hwndRep);
    hwndRep = hwndRepListBox = 0;
    IniRepTest::TearDown();
  }

  // Runs fn on a worker thread while the test thread serves its requests.
  void OnWorker(const std::function<void()>& fn) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      HAB hab = 0;
      HMQ hmq = 0;
      IniThreadInit(&hab, &hmq);
      fn();
      IniThreadEnd(hab, hmq);
      // Set last, after IniThreadEnd, so the test thread keeps serving messages while the worker
      // is still shutting down.
      done = true;
    });
    // The pumping has to come before the join: joining first would block the very thread that
    // answers the worker's requests.
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
  }

  static std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (const auto& r : PlatCtlCnrRecords(hwndRepListBox)) lines.push_back(r.text);
    return lines;
  }
};

}  // namespace reptest
