// Window life and input: owned windows, the wait pointer over controls,
// real-time timers, WM_QUIT inside a modal loop, help notifications and a
// worker's box owned by a window of the window thread.
#include <cstring>
#include <mutex>

#include "tests/pm/pmtest.h"

namespace {

// Checks how windows live and take input: ownership and parent changes, pointer queries, real-time
// timers, modal loops, message boxes, help notifications and error records. Small window
// procedures supply the program's side, and the tests drive them through the PlatDriver calls and
// then look at the resulting state. Several cases depend on which thread runs what, so results
// shared between a procedure or worker and the test are kept in atomics.
std::atomic<bool> gWaitPointer{false};

// Serves both the pointer test and the help tests. A case that gives no answer of its own leaves
// the switch and gets the default handling.
MRESULT PointerOwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CONTROLPOINTER:
      // While busy every control shows the wait pointer.
      if (gWaitPointer) return reinterpret_cast<MRESULT>(WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE));
      break;
    case HM_HELPSUBITEM_NOT_FOUND:
      // TRUE means that the program has dealt with the request; FALSE asks for the extended help
      // instead. Only the id 0x8008 gets FALSE, so 1714 counts as handled.
      return MRFROMLONG(SHORT2FROMMP(mp2) == 0x8008 ? FALSE : TRUE);
    case HM_ERROR:
      return MRFROMLONG(SHORT1FROMMP(mp1) == 0x100B ? TRUE : FALSE);
    default:
      break;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

using WindowTest = PmTest;

TEST_F(WindowTest, ControlsAskTheirOwnerForThePointer) {
  WinRegisterClass(0, "PmTestPointerOwner", PointerOwnerProc, 0, 0);
  HWND owner = WinCreateWindow(HWND_DESKTOP, "PmTestPointerOwner", "", WS_VISIBLE, 0, 0, 300, 200, 0, HWND_TOP, 5,
                               nullptr, nullptr);
  // The owner argument makes the list send WM_CONTROLPOINTER to the window above, where
  // PointerOwnerProc answers it.
  HWND list = WinCreateWindow(owner, WC_LISTBOX, "", WS_VISIBLE, 0, 0, 100, 100, owner, HWND_TOP, 10, nullptr,
                              nullptr);
  ASSERT_NE(list, 0u);
  gWaitPointer = true;
  PlatDriverMouseMove(list, 5, 5);
  PlatDriverPump();
  EXPECT_EQ(PlatDriverPointer(), SPTR_WAIT);
  gWaitPointer = false;
  // Changing the flag alters nothing by itself. The list asks its owner again on the next mouse
  // move, so a second move is needed.
  PlatDriverMouseMove(list, 6, 5);
  PlatDriverPump();
  EXPECT_EQ(PlatDriverPointer(), SPTR_ARROW);
}

TEST_F(WindowTest, DestroyingAFrameDestroysTheWindowsItOwns) {
  ULONG flags = FCF_TITLEBAR | FCF_SYSMENU;
  HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, nullptr, "Main", 0, 0, 0, nullptr);
  // The dialog's parent is the desktop and only its owner is the frame, so it is ownership that
  // makes it go when the frame is destroyed.
  HWND progress = WinLoadDlg(HWND_DESKTOP, frame, WinDefDlgProc, kSampleModule, kNoCancelDialog, nullptr);
  ASSERT_NE(progress, 0u);
  ASSERT_TRUE(WinDestroyWindow(frame));
  EXPECT_FALSE(WinIsWindow(hab, progress));
}

// Stops the timer on its first tick so that no more follow, then posts WM_QUIT to end the loop
// that waits in the test.
MRESULT TickProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_TIMER) {
    WinStopTimer(0, hwnd, SHORT1FROMMP(mp1));
    WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
    return nullptr;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

TEST_F(WindowTest, RealClockTimerEndsAWaitingLoop) {
  PlatDriverOptions options;
  // The timer now runs on real time, so the loop really waits. The limit of 5000 ends it if no
  // tick comes.
  options.virtualClock = false;
  options.modalLimitMs = 5000;
  PlatDriverStart(options);
  WinRegisterClass(0, "PmTestTick", TickProc, 0, 0);
  HWND w = WinCreateWindow(HWND_OBJECT, "PmTestTick", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
  ULONG start = WinGetCurrentTime(hab);
  ASSERT_EQ(WinStartTimer(hab, w, 2, 30), 2u);
  QMSG q;
  while (WinGetMsg(hab, &q, 0, 0, 0)) WinDispatchMsg(hab, &q);
  // The bound lies a little under the period of 30 to allow for the coarseness of real clocks.
  EXPECT_GE(WinGetCurrentTime(hab) - start, 25u);
}

TEST_F(WindowTest, QuitInsideAModalLoopEndsItAndStaysForTheOuterLoop) {
  HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, kSampleModule, kSampleDialog, nullptr);
  ASSERT_NE(dlg, 0u);
  // The WM_QUIT is already in the queue when the modal loop starts. The loop ends with DID_CANCEL
  // and leaves the message there, so the WinGetMsg below still finds it.
  WinPostMsg(dlg, WM_QUIT, nullptr, nullptr);
  EXPECT_EQ(WinProcessDlg(dlg), DID_CANCEL);
  QMSG q;
  EXPECT_FALSE(WinGetMsg(hab, &q, 0, 0, 0));
  EXPECT_EQ(q.msg, WM_QUIT);
  // WinProcessDlg ends the dialog but does not destroy its window, so the test has to.
  WinDestroyWindow(dlg);
}

TEST_F(WindowTest, HelpNotificationsReachTheActiveWindow) {
  WinRegisterClass(0, "PmTestPointerOwner", PointerOwnerProc, 0, 0);
  HWND app = WinCreateWindow(HWND_OBJECT, "PmTestPointerOwner", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
  HELPINIT hi;
  hi.pszHelpLibraryName = "VELTRANE.HLP";
  hi.idHelpTable = 4000;
  HWND help = WinCreateHelpInstance(hab, &hi);
  ASSERT_NE(help, 0u);
  WinAssociateHelpInstance(help, app);
  EXPECT_EQ(PlatDriverHelpNotify(help, HM_ERROR, MPFROMSHORT(0x100B), nullptr), MRFROMLONG(TRUE));
  EXPECT_EQ(PlatDriverHelpNotify(help, HM_HELPSUBITEM_NOT_FOUND, MPFROMSHORT(1), MPFROM2SHORT(1714, 1)),
            MRFROMLONG(TRUE));
  // The program answered TRUE to the notification, so no help was brought up and nothing is
  // recorded. The FALSE for 0x8008 below leads to one HM_EXT_HELP.
  EXPECT_TRUE(PlatDriverHelpCalls().empty());
  EXPECT_EQ(PlatDriverHelpNotify(help, HM_HELPSUBITEM_NOT_FOUND, MPFROMSHORT(1), MPFROM2SHORT(1714, 0x8008)),
            nullptr);
  ASSERT_EQ(PlatDriverHelpCalls().size(), 1u);
  EXPECT_EQ(PlatDriverHelpCalls()[0].msg, HM_EXT_HELP);
  WinDestroyHelpInstance(help);
}

TEST_F(WindowTest, WorkerBoxOwnedByAWindowOfTheWindowThreadDoesNotWaitForIt) {
  ULONG flags = FCF_TITLEBAR;
  HWND frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, nullptr, "Main", 0, 0, 0, nullptr);
  std::atomic<ULONG> answer{0};
  PmThread worker([&] { answer = WinMessageBox(HWND_DESKTOP, frame, "Worker asks", "Veltrane", 0, MB_YESNO); });
  // The window thread does not take its messages until the box is answered.
  PlatMsgBoxRecord r = PlatDriverAnswerMessageBox("Worker asks", MBID_YES, 5000);
  ASSERT_NE(r.hwnd, 0u);
  EXPECT_EQ(r.owner, frame);
  worker.Join();
  EXPECT_EQ(answer.load(), MBID_YES);
  // The frame's thread takes its messages only now. Pumping first lets any change to the frame
  // that is still waiting take effect before its enabled state is checked.
  PlatDriverPump();
  EXPECT_TRUE(WinIsWindowEnabled(frame));
  WinDestroyWindow(frame);
}

}  // namespace

namespace {

TEST_F(WindowTest, LastErrorAndItsInformationPerThread) {
  EXPECT_FALSE(WinPostMsg(0x7777, WM_USER, nullptr, nullptr));
  // Starts at 1 so that the 0 checked below can only have been written by the worker.
  std::atomic<ERRORID> other{1};
  PmThread t([&] { other = WinGetLastError(0); });
  t.Join();
  EXPECT_EQ(other.load(), 0u);  // another thread's error is its own
  ERRORID id = WinGetLastError(hab);
  EXPECT_EQ(ERRORIDERROR(id), PMERR_INVALID_HWND);
  EXPECT_EQ(ERRORIDSEV(id), SEVERITY_ERROR);
  // The information outlives the read of the id.
  ERRINFO* info = WinGetErrorInfo(hab);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->idError, id);
  ASSERT_EQ(info->cDetailLevel, 1u);
  ULONG offset;
  // Two steps lead to the text: offaoffszMsg locates an array of offsets, and its first entry
  // locates the string, both counted from the start of the block. Copying the entry avoids a read
  // through a pointer that may not be aligned.
  std::memcpy(&offset, reinterpret_cast<char*>(info) + info->offaoffszMsg, sizeof offset);
  EXPECT_STREQ(reinterpret_cast<char*>(info) + offset, "An invalid window handle was specified.");
  EXPECT_TRUE(WinFreeErrorInfo(info));
}

}  // namespace

namespace {

std::atomic<ULONG> gCreateAnswer{0};

MRESULT AskingClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CREATE) {
    // A question inside WM_CREATE runs its own modal loop.
    gCreateAnswer = WinMessageBox(HWND_DESKTOP, hwnd, "Open the last file?", "Veltrane", 0, MB_YESNO | MB_QUERY);
    return nullptr;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

TEST_F(WindowTest, MessageBoxInsideCreateAndSystemCloseEndTheLoop) {
  WinRegisterClass(0, "PmTestAsking", AskingClientProc, 0, 0);
  // The answer has to be arranged beforehand. The box runs inside WM_CREATE, so WinCreateStdWindow
  // does not return to the test until the question is answered.
  PlatDriverExpectMessageBox("last file", MBID_NO);
  ULONG flags = FCF_TITLEBAR | FCF_SYSMENU;
  HWND client = 0;
  HWND frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "PmTestAsking", "Veltrane", 0, 0, 0, &client);
  ASSERT_NE(frame, 0u);
  EXPECT_EQ(gCreateAnswer.load(), MBID_NO);
  std::vector<PlatWindowInfo> kinds;
  PlatWindowInfo info;
  ASSERT_TRUE(PlatQueryWindowInfo(frame, &info));
  EXPECT_EQ(info.kind, PlatWindowKind::Frame);
  EXPECT_EQ(info.frameFlags, FCF_TITLEBAR | FCF_SYSMENU);
  EXPECT_TRUE(PlatDriverSysCommand(frame, SC_MAXIMIZE));
  PlatDriverPump();
  ASSERT_TRUE(PlatQueryWindowInfo(frame, &info));
  EXPECT_TRUE(info.maximized);
  // The system menu's Close reaches the client as WM_CLOSE, whose default ends the loop.
  EXPECT_TRUE(PlatDriverSysCommand(frame, SC_CLOSE));
  QMSG q;
  int n = 0;
  // The count keeps the test from looping on if the close never leads to WM_QUIT.
  while (WinGetMsg(hab, &q, 0, 0, 0) && n < 100) {
    WinDispatchMsg(hab, &q);
    ++n;
  }
  EXPECT_EQ(q.msg, WM_QUIT);
  WinDestroyWindow(frame);
}

}  // namespace

namespace {

TEST_F(WindowTest, HelpKeyAsksTheActiveWindowAboutTheSubitem) {
  WinRegisterClass(0, "PmTestPointerOwner", PointerOwnerProc, 0, 0);
  ULONG flags = FCF_TITLEBAR;
  HWND client = 0;
  HWND frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "PmTestPointerOwner", "Main", 0, 0, 0, &client);
  HWND list = WinCreateWindow(client, WC_LISTBOX, "", WS_VISIBLE, 0, 0, 50, 50, client, HWND_TOP, 1714, nullptr,
                              nullptr);
  HELPINIT hi;
  HWND help = WinCreateHelpInstance(hab, &hi);
  ASSERT_NE(help, 0u);
  WinAssociateHelpInstance(help, frame);
  WinSendMsg(help, HM_SET_ACTIVE_WINDOW, MPFROMHWND(frame), MPFROMHWND(frame));
  // On the list the program answers TRUE; on the client (FID_CLIENT) FALSE, so
  // the extended help comes up.
  PlatDriverTypeKey(list, VK_F1);
  PlatDriverTypeKey(client, VK_F1);
  PlatDriverPump();
  std::vector<ULONG> msgs;
  for (const PlatHelpRecord& r : PlatDriverHelpCalls()) msgs.push_back(r.msg);
  // The first record is the message that set the active window. The key on the list adds one
  // notification, answered TRUE; the key on the client adds another, answered FALSE, and the
  // extended help after it.
  EXPECT_EQ(msgs, (std::vector<ULONG>{HM_SET_ACTIVE_WINDOW, HM_HELPSUBITEM_NOT_FOUND, HM_HELPSUBITEM_NOT_FOUND,
                                      HM_EXT_HELP}));
  WinDestroyHelpInstance(help);
  WinDestroyWindow(frame);
}

}  // namespace

namespace {

TEST_F(WindowTest, ParentChangesThatWouldMakeACycleAreRefused) {
  WinRegisterClass(0, "PmTestPointerOwner", PointerOwnerProc, 0, 0);
  ULONG flags = FCF_TITLEBAR;
  HWND client = 0;
  HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "PmTestPointerOwner", "x", 0, 0, 0, &client);
  ASSERT_NE(client, 0u);
  // The client is already a child of the frame, so the frame cannot go below it. The next line
  // checks that a window cannot be its own parent either.
  EXPECT_FALSE(WinSetParent(frame, client, FALSE));
  EXPECT_FALSE(WinSetParent(frame, frame, FALSE));
  HWND other = WinCreateWindow(HWND_DESKTOP, WC_STATIC, "", 0, 0, 0, 10, 10, 0, HWND_TOP, 9, nullptr, nullptr);
  EXPECT_TRUE(WinSetParent(other, client, FALSE));
  EXPECT_EQ(WinWindowFromID(client, 9), other);
  // The window is a child of the client, which is a child of the frame, so the relation also holds
  // across levels.
  EXPECT_TRUE(WinIsChild(other, frame));
  EXPECT_FALSE(WinSetOwner(frame, client));  // the client is owned by the frame
  EXPECT_TRUE(WinSetOwner(other, client));
  WinDestroyWindow(frame);
  // The window was created under the desktop but now hangs below the client, so it is destroyed
  // together with the frame.
  EXPECT_FALSE(WinIsWindow(hab, other));
}

}  // namespace
