// Shared fixture of the control tests: headless mode, an anchor block and a
// queue on the test thread, the control classes, and an owner window that
// records the notices its controls send.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pm/pm.h"
#include "platform/pm/pmobserve.h"
#include "platform/pm/windriver.h"
#include "platform/pm/winctl.h"

struct CtlNotice {
  USHORT id = 0;
  USHORT code = 0;
  MPARAM mp2 = nullptr;
};

// What the owner window saw, in order (test thread only).
extern std::vector<CtlNotice> gCtlNotices;
extern std::vector<QMSG> gCtlCommands;  // WM_COMMAND and WM_HELP the owner got
extern std::vector<USHORT> gCtlChars;   // virtual keys of WM_CHAR the owner got
// Called for each WM_CONTROL before it is recorded (may be empty); its
// answer is the owner's answer.
extern MRESULT (*gCtlOnControl)(HWND hwnd, MPARAM mp1, MPARAM mp2);

class CtlTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A control of class cls, child and owned by the owner window.
  HWND Make(PCSZ cls, ULONG id, ULONG style = 0, PCSZ text = "", LONG cx = 200, LONG cy = 160);
  std::vector<USHORT> Codes(USHORT id) const;
  HAB hab = 0;
  HMQ hmq = 0;
  HWND owner = 0;
};
