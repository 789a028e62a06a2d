// Memory, the wait pointer, the end of a dialog in tools mode, a worker's
// window environment, the request protocol between workers and the window
// thread, and the busy rule.
#include <cstdint>
#include <thread>

#include "tests/core/coretest.h"

namespace {

using coretest::IniCoreTest;
using coretest::Inbox;

// The value has to differ from WM_USER + 16 and WM_USER + 27, the two request messages AnswerProc
// also handles; an equal one would be a duplicate case label.
constexpr ULONG WM_TEST_ASK = WM_USER + 300;

// A window thread's window that answers requests as the main window does
// and answers WM_TEST_ASK with its first parameter plus one.
MRESULT AnswerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_USER + 16:
      // The return value of zero is not the worker's answer. That reaches the worker in the result
      // field of its SENDREQUEST, which the tests read once the posting call has returned.
      IniAnswerRequest(mp1, 111, 106);
      return 0;
    case WM_USER + 27:
      IniAnswerMessageBox(hwnd, mp1, 111, 106);
      return 0;
    case WM_TEST_ASK:
      return MRFROMLONG(LONGFROMMP(mp1) + 1);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

class IniRequestTest : public IniCoreTest {
 protected:
  void SetUp() override {
    IniCoreTest::SetUp();
    WinRegisterClass(habMain, "CoreTestAnswer", AnswerProc, 0, 0);
    // An object window is never shown and only receives messages. It belongs to this thread, so a
    // request posted to it is answered only while this thread pumps its queue.
    hwndPost = WinCreateWindow(HWND_OBJECT, "CoreTestAnswer", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 3, nullptr, nullptr);
    windows_.push_back(hwndPost);
  }

  // Runs fn on a worker with its own window environment while this thread
  // serves its queue; returns when the worker has ended.
  template <typename Fn>
  void OnWorker(Fn fn) {
    // The flag is set after IniThreadEnd, so seeing it true means the worker has already closed
    // its window environment. Both threads use it, hence the atomic.
    std::atomic<bool> done{false};
    std::thread worker([&] {
      HAB hab = 0;
      HMQ hmq = 0;
      EXPECT_EQ(IniThreadInit(&hab, &hmq), 0u);
      fn();
      IniThreadEnd(hab, hmq);
      done = true;
    });
    // Pumping inside the condition is what lets a request be answered: a plain join here would
    // leave the worker waiting for a window thread that waits for the worker. The join must still
    // follow, because destroying a joinable std::thread ends the program.
    PlatDriverWaitFor([&] {
      PlatDriverPump();
      return done.load();
    }, 10000);
    worker.join();
  }
};

TEST_F(IniRequestTest, WindowThreadSendsTheMessageAndPostsTheSemaphore) {
  OnWorker([&] {
    SENDREQUEST request{};
    // TRUE creates the semaphore posted, the state a request needs at its start. A failed ASSERT
    // leaves just this lambda, so OnWorker still ends the worker properly.
    ASSERT_EQ(DosCreateEventSem(nullptr, &request.hev, 0, TRUE), NO_ERROR);
    request.hwnd = hwndPost;
    request.msg = WM_TEST_ASK;
    request.mp1 = MPFROMLONG(41);
    EXPECT_EQ(IniPostListboxMsg(&request), 0u);
    EXPECT_EQ(request.result, 42u);
    ULONG posts = 0;
    DosQueryEventSem(request.hev, &posts);
    EXPECT_GT(posts, 0u);  // posted again for the next request
    DosCloseEventSem(request.hev);
  });
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniRequestTest, SemaphoreLeftResetFailsAtOnce) {
  CancelDumps();
  OnWorker([&] {
    SENDREQUEST request{};
    DosCreateEventSem(nullptr, &request.hev, 0, FALSE);
    request.hwnd = hwndPost;
    request.msg = WM_TEST_ASK;
    // FALSE created the semaphore reset, and that alone turns the 0 of the test before into 615.
    EXPECT_EQ(IniPostListboxMsg(&request), 615u);
    DosCloseEventSem(request.hev);
  });
}

TEST_F(IniRequestTest, PostToAGoneWindowFails) {
  CancelDumps();
  WinDestroyWindow(hwndPost);
  // The handle is dead by now, so it must also leave the fixture's list of windows.
  windows_.clear();
  OnWorker([&] {
    SENDREQUEST request{};
    DosCreateEventSem(nullptr, &request.hev, 0, TRUE);
    EXPECT_EQ(IniPostListboxMsg(&request), 625u);
    DosCloseEventSem(request.hev);
  });
  EXPECT_EQ(fSysLogErr, 625u);
  EXPECT_EQ(usSysErrorRoutine, 96u);
}

TEST_F(IniRequestTest, MessageBoxRequestsByKind) {
  struct Case {
    ULONG kind;
    ULONG buttons;
    ULONG icon;
    ULONG answer;
  };
  // Kinds 1 and 2 select the question boxes. Kinds 0 and 7 give the same plain warning, so 7 shows
  // what a kind without a box of its own gets.
  const Case cases[] = {{1, MB_YESNO, MB_QUERY, MBID_NO},
                        {2, MB_YESNOCANCEL, MB_QUERY, MBID_CANCEL},
                        {0, MB_OK, MB_WARNING, MBID_OK},
                        {7, MB_OK, MB_WARNING, MBID_OK}};
  for (const Case& c : cases) {
    PlatDriverClearBeeps();
    PlatDriverExpectMessageBox("Repair this?", c.answer);
    OnWorker([&] {
      SENDREQUEST request{};
      DosCreateEventSem(nullptr, &request.hev, 0, TRUE);
      request.msg = c.kind;
      static char text[] = "Repair this?";
      request.mp1 = MPFROMP(text);
      EXPECT_EQ(IniPostEAMsg(&request, WM_USER + 27), 0u);
      EXPECT_EQ(request.result, c.answer);
      DosCloseEventSem(request.hev);
    });
    auto boxes = PlatDriverMessageBoxes();
    ASSERT_FALSE(boxes.empty());
    // The low four bits of the style hold the buttons and the next four the icon. Boxes pile up
    // over the rounds, so back() is this round's; beeps are cleared each round, so front() is the
    // first of this one.
    EXPECT_EQ(boxes.back().style & 0x0F, c.buttons) << c.kind;
    EXPECT_EQ(boxes.back().style & 0xF0, c.icon) << c.kind;
    EXPECT_EQ(boxes.back().caption, "Veltrane");
    auto beeps = PlatDriverBeeps();
    ASSERT_FALSE(beeps.empty());
    EXPECT_EQ(beeps.front(), WA_NOTE);
  }
}

TEST_F(IniCoreTest, SilentAllocationFailureReportsNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer stops on an allocation it cannot make";
#else
  // Half the address range is more than an allocator can give, so the failure is real. Location 0
  // keeps it silent; 605 is recorded as the error.
  const size_t huge = SIZE_MAX / 2;
  EXPECT_EQ(IniMalloc(huge, 0), nullptr);
  EXPECT_EQ(fSysLogErr, 0u);
  CancelDumps();
  EXPECT_EQ(IniMalloc(huge, 605), nullptr);
  EXPECT_EQ(fSysLogErr, 605u);
  EXPECT_EQ(usSysErrorRoutine, 100u);
#endif
}

TEST_F(IniCoreTest, WaitPointerTwiceChangesNothingTheSecondTime) {
  EXPECT_EQ(IniUtilSetWaitPointer(), 0u);
  EXPECT_EQ(PlatDriverPointer(), SPTR_WAIT);
  EXPECT_EQ(IniUtilSetWaitPointer(), 0u);
  EXPECT_EQ(hptrCurr, hptrWait);
  // One reset undoes two sets, so the wait pointer is not counted or nested.
  EXPECT_EQ(IniUtilResetPointer(), 0u);
  EXPECT_EQ(PlatDriverPointer(), SPTR_ARROW);
}

TEST_F(IniCoreTest, BusyRuleRefusesUserCommandsOnly) {
  sThreadCount = 1;
  PlatDriverClearBeeps();
  EXPECT_TRUE(IniUtilBusyRefuses(MPFROM2SHORT(CMDSRC_MENU, FALSE)));
  EXPECT_EQ(PlatDriverBeeps().size(), 1u);
  EXPECT_FALSE(IniUtilBusyRefuses(MPFROM2SHORT(CMDSRC_OTHER, FALSE)));
  sThreadCount = 0;
  EXPECT_FALSE(IniUtilBusyRefuses(MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE)));
  // Still one beep: neither the command from another source nor the push button with no thread
  // running was refused.
  EXPECT_EQ(PlatDriverBeeps().size(), 1u);
}

MRESULT DismissProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_INITDLG) {
    // Recording the dialog as the first one of tools mode is what makes its dismissal send the
    // message the test looks for.
    hwndToolsInitial = hwnd;
    return 0;
  }
  if (msg == WM_COMMAND) {
    IniUtilDismissDlg(hwnd, 1, 401);
    return 0;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

TEST_F(IniCoreTest, ToolsFirstDialogEndTellsTheObjectWindow) {
  hwndObject = MakeRecorder();
  fToolsSpecial = TRUE;
  sToolsMode = 1;
  HWND seen = 0;
  PlatDriverExpectDialog(101, [&](HWND dlg) {
    seen = dlg;
    PlatDriverPressButton(dlg, DID_CANCEL);
  });
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, DismissProc, 0, 101, nullptr), 1u);
  PlatDriverPump();
  ASSERT_EQ(Inbox().size(), 1u);
  EXPECT_EQ(Inbox()[0].msg, WM_USER + 74);
  EXPECT_EQ(HWNDFROMMP(Inbox()[0].mp1), seen);
}

}  // namespace

// Names the user types (group names, file names, explain keys) match the
// stored ones with ASCII letters folded only; other bytes stay exact.
TEST(IniStrFoldCmpTest, FoldsAsciiLettersOnly) {
  struct Case {
    const char* a;
    const char* b;
    size_t n;
    bool equal;
  };
  // SIZE_MAX compares whole strings; a smaller n compares that many characters at most. "[" and
  // "{" differ by the same bit as upper and lower case letters, so folding by that bit alone would
  // wrongly match them.
  const Case cases[] = {
      {"All", "ALL", SIZE_MAX, true},
      {"c:\\os2\\user.ini", "C:\\OS2\\USER.INI", SIZE_MAX, true},
      {"ALL", "ALLE", SIZE_MAX, false},
      {"", "", SIZE_MAX, true},
      {"[", "{", SIZE_MAX, false},
      {"\xC4", "\xE4", SIZE_MAX, false},  // no folding above ASCII
      {"x:delete\\name", "X:DELETE\\", 9, true},
      {"x:delete", "X:DELETE\\", 10, false},
      {"PM_abc", "pm_xyz", 3, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IniStrFoldCmp(c.a, c.b, c.n) == 0, c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(IniStrFoldCmp(c.b, c.a, c.n) == 0, c.equal) << c.b << " / " << c.a;
  }
  EXPECT_LT(IniStrFoldCmp("abc", "ABD"), 0);
  EXPECT_GT(IniStrFoldCmp("abcd", "ABC"), 0);
}
