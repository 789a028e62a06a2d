// Shared fixture of the window model tests: headless mode, an anchor block
// and a queue on the test thread, and the sample resources.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/pm/pm.h"
#include "platform/pm/pmobserve.h"
#include "platform/pm/windriver.h"

// Module of the sample resources (sampleres.cpp).
constexpr HMODULE kSampleModule = 77;
constexpr ULONG kSampleDialog = 100;   // "Sample Settings": entry 101, check box 102, OK 1 (default), Cancel 2
constexpr ULONG kNoCancelDialog = 110;  // entry 111 and OK 1 only: no button 2
constexpr ULONG kSampleMenu = 2;        // "~File" 10 (11 "~Open...\tCtrl+O", 12, separator, 13 "E~xit"), "~Edit" 20 (21, 22 > 23, 24)
constexpr ULONG kSamplePopup = 3300;    // 3301, 3302 (disabled), 3303
void PmTestRegisterSamples();

class PmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatDriverOptions options;
    options.modalLimitMs = 10000;
    PlatDriverStart(options);
    PmTestRegisterSamples();
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_NE(hmq, 0u);
  }
  void TearDown() override {
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    PlatDriverStop();
  }
  HAB hab = 0;
  HMQ hmq = 0;
};

// A thread with its own anchor block and queue, as a worker of the program has.
class PmThread {
 public:
  template <class F>
  explicit PmThread(F body)
      : thread_([body]() mutable {
          HAB hab = WinInitialize(0);
          HMQ hmq = WinCreateMsgQueue(hab, 0);
          body();
          WinDestroyMsgQueue(hmq);
          WinTerminate(hab);
        }) {}
  ~PmThread() {
    if (thread_.joinable()) thread_.join();
  }
  void Join() { thread_.join(); }

 private:
  std::thread thread_;
};
