// Whole runs of the repair worker for the repair kinds' tests: the
// request is set as Execute sets it, and the test thread serves the
// worker's requests until the run has ended.
#pragma once

#include "tests/repair/reptest.h"

namespace reptest {

class IniRepRunTest : public IniRepWorkerTest {
 protected:
  void SetUp() override {
    IniRepWorkerTest::SetUp();
    pchRepSaveFile = IniStrDup("C:\\SAVE.INI", 0);
  }

  // One run; load empties the window first, as Execute does.
  void Run(ULONG mode, ULONG type, BOOL load = TRUE) {
    reMain = REPREQUEST{};
    reMain.Type = static_cast<LONG>(mode);
    reMain.Repair = type;
    reMain.LoadNeeded = load;
    if (load) {
      WinSendMsg(hwndRepListBox, CM_REMOVERECORD, MPVOID, MPFROM2SHORT(0, CMA_FREE));
      sRepListCurr = 0;
      for (ULONG kind = 1; kind < INI_REP_KINDS; ++kind) rkRepKinds[kind].pfnClear();
    }
    std::atomic<bool> done{false};
    std::thread worker([&] {
      IniRepThread(0);
      done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    while (PlatDriverPump() != 0) {
    }
  }

  static bool HasKey(HINI hini, const char* app, const char* key) {
    ULONG size = 0;
    return PrfQueryProfileSize(hini, app, key, &size);
  }
  // A value of the Save INI file; found tells whether it is there.
  static fixture::Bytes SavedValue(const char* app, const char* key, bool* found) {
    HINI hini = PrfOpenProfile(habMain, "C:\\SAVE.INI");
    fixture::Bytes value(400);
    ULONG size = static_cast<ULONG>(value.size());
    *found = hini != 0 && PrfQueryProfileData(hini, app, key, value.data(), &size);
    value.resize(*found ? size : 0);
    if (hini != 0) PrfCloseProfile(hini);
    return value;
  }
  static size_t Boxes() { return PlatDriverMessageBoxes().size(); }
};

}  // namespace reptest
