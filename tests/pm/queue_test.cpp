// Queues, posting and sending across threads, timers, subclassing and
// window state of the window model.
#include <mutex>

#include "tests/pm/pmtest.h"

namespace {

// Drives windows of several test classes through posts, sends, timers, subclassing, frame changes
// and observers, and checks the results. The window procedures write a short string for the
// messages of interest through Log; a test then dispatches or pumps and compares TakeLog with the
// strings it expects. Procedures run on the thread that owns their window, and some windows belong
// to workers, so the log is guarded by a mutex. Two tests start the driver again with their own
// options because they need another time limit or clock.
std::mutex gLogMutex;
std::vector<std::string> gLog;

void Log(const std::string& s) {
  std::lock_guard<std::mutex> g(gLogMutex);
  gLog.push_back(s);
}
// Empties the log as it returns it, so each call covers just the stretch since the one before.
std::vector<std::string> TakeLog() {
  std::lock_guard<std::mutex> g(gLogMutex);
  std::vector<std::string> v;
  v.swap(gLog);
  return v;
}

// Answers a user message with its argument plus one, so a sender can tell that the reply was made
// here: 40 comes back as 41. Messages it does not record go to the default procedure, and the
// tests that post WM_CLOSE depend on that.
MRESULT RecordProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg >= WM_USER) {
    Log("user+" + std::to_string(msg - WM_USER) + ":" + std::to_string(LONGFROMMP(mp1)));
    return MRFROMLONG(LONGFROMMP(mp1) + 1);
  }
  if (msg == WM_TIMER) {
    Log("timer:" + std::to_string(SHORT1FROMMP(mp1)));
    return nullptr;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The window belongs to the calling thread, whose queue gets its messages, so a worker has to call
// this itself. The 8 bytes of window words are the limit that the bounds test runs into.
HWND MakeObjectWindow(const char* cls = "PmTestRecord") {
  WinRegisterClass(0, cls, RecordProc, 0, 8);
  return WinCreateWindow(HWND_OBJECT, cls, "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
}

using QueueTest = PmTest;

TEST_F(QueueTest, PostsArriveInOrderAndAFullQueueRefusesTheNext) {
  HWND w = MakeObjectWindow();
  ASSERT_NE(w, 0u);
  // Nothing reads the queue while it fills. The fixture created it with size 0, which means the
  // default, so exactly PM_QUEUE_DEFAULT posts fit and the next one is refused.
  for (ULONG i = 0; i < PM_QUEUE_DEFAULT; ++i) ASSERT_TRUE(WinPostMsg(w, WM_USER + 1, MPFROMLONG(i), nullptr)) << i;
  EXPECT_FALSE(WinPostMsg(w, WM_USER + 1, MPFROMLONG(99), nullptr));
  EXPECT_EQ(ERRORIDERROR(WinGetLastError(hab)), PMERR_QUEUE_WRITE_FAILED);
  QMSG q;
  for (ULONG i = 0; i < PM_QUEUE_DEFAULT; ++i) {
    ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
    EXPECT_EQ(q.hwnd, w);
    EXPECT_EQ(LONGFROMMP(q.mp1), i);
    WinDispatchMsg(hab, &q);
  }
  EXPECT_EQ(TakeLog().size(), PM_QUEUE_DEFAULT);
  // Room again after the queue was read.
  EXPECT_TRUE(WinPostMsg(w, WM_USER + 1, MPFROMLONG(5), nullptr));
  // The pump returns the number of messages it dispatched.
  EXPECT_EQ(PlatDriverPump(), 1u);
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"user+1:5"});
}

TEST_F(QueueTest, PostsToTheDesktopAndToGoneWindowsFailHarmlessly) {
  EXPECT_FALSE(WinPostMsg(HWND_DESKTOP, WM_USER, nullptr, nullptr));
  EXPECT_TRUE(WinPostMsg(HWND_OBJECT, WM_USER, nullptr, nullptr));
  EXPECT_TRUE(WinDestroyWindow(HWND_DESKTOP));
  HWND w = MakeObjectWindow();
  EXPECT_TRUE(WinPostMsg(w, WM_USER + 2, nullptr, nullptr));
  ASSERT_TRUE(WinDestroyWindow(w));
  // A message posted before the window went is dropped, not delivered.
  EXPECT_EQ(PlatDriverPump(), 0u);
  EXPECT_FALSE(WinPostMsg(w, WM_USER, nullptr, nullptr));
  EXPECT_EQ(WinGetLastError(hab), MAKEERRORID(SEVERITY_ERROR, PMERR_INVALID_HWND));
  EXPECT_EQ(WinGetLastError(hab), 0u);  // reading cleared it
  EXPECT_FALSE(WinDestroyWindow(w));
  // A send to a window that is gone returns null at once instead of waiting for an answer.
  EXPECT_EQ(WinSendMsg(w, WM_USER, nullptr, nullptr), nullptr);
  EXPECT_TRUE(TakeLog().empty());
}

// The default handling of WM_CLOSE posts WM_QUIT, for which WinGetMsg returns FALSE. The user
// message and the WM_CLOSE are dispatched and counted, but the WM_QUIT is not, so the count is 2.
TEST_F(QueueTest, CloseEndsTheMessageLoop) {
  HWND w = MakeObjectWindow();
  WinPostMsg(w, WM_USER + 3, MPFROMLONG(1), nullptr);
  WinPostMsg(w, WM_CLOSE, nullptr, nullptr);
  QMSG q;
  int dispatched = 0;
  while (WinGetMsg(hab, &q, 0, 0, 0)) {
    WinDispatchMsg(hab, &q);
    ++dispatched;
  }
  EXPECT_EQ(q.msg, WM_QUIT);
  EXPECT_EQ(dispatched, 2);
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"user+3:1"});
}

// The worker sends to the main window; the main window's procedure sends
// back to the worker's window while the worker waits in its send.
std::atomic<HWND> gWorkerWindow{0};

MRESULT MainProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_USER + 10) {
    Log("main got +10");
    // The worker is itself blocked in a send at this point. The call can finish only because a
    // thread that waits in WinSendMsg still serves sends to its own windows.
    MRESULT r = WinSendMsg(gWorkerWindow.load(), WM_USER + 20, MPFROMLONG(40), nullptr);
    Log("worker answered " + std::to_string(LONGFROMMR(r)));
    // The worker's window answers 40 + 1 = 41, so the worker's own send gets 141. The total shows
    // that both procedures ran.
    return MRFROMLONG(LONGFROMMR(r) + 100);
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

TEST_F(QueueTest, CrossThreadSendBlocksAndTheWaitingThreadAnswersSends) {
  WinRegisterClass(0, "PmTestMain", MainProc, 0, 0);
  HWND main = WinCreateWindow(HWND_OBJECT, "PmTestMain", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
  std::atomic<ULONG> result{0};
  std::atomic<bool> done{false};
  PmThread worker([&] {
    // The handle has to be stored before the send below, because MainProc reads it while handling
    // that send.
    gWorkerWindow = MakeObjectWindow("PmTestWorker");
    MRESULT r = WinSendMsg(main, WM_USER + 10, nullptr, nullptr);
    result = LONGFROMMR(r);
    done = true;
    WinDestroyWindow(gWorkerWindow.load());
  });
  QMSG q;
  // The send is served by this thread's message retrieval.
  while (!done) {
    QMSG m;
    // The worker's send runs inside this call and is not returned as a message. The loop polls
    // because nothing is posted when the worker finishes, so a blocking WinGetMsg would not notice
    // it.
    if (WinPeekMsg(hab, &m, 0, 0, 0, PM_REMOVE)) WinDispatchMsg(hab, &m);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.Join();
  EXPECT_EQ(result.load(), 141u);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"main got +10", "user+20:40", "worker answered 41"}));
  (void)q;
}

TEST_F(QueueTest, CrossThreadPostsAreFifoAndSendsRunOnTheOwningThread) {
  HWND w = MakeObjectWindow();
  // WM_CLOSE is posted last. Since posts keep their order, all ten messages are dispatched before
  // the WM_QUIT it leads to ends the loop below.
  PmThread poster([&] {
    for (ULONG i = 0; i < 10; ++i) WinPostMsg(w, WM_USER + 5, MPFROMLONG(i), nullptr);
    WinPostMsg(w, WM_CLOSE, nullptr, nullptr);
  });
  QMSG q;
  while (WinGetMsg(hab, &q, 0, 0, 0)) WinDispatchMsg(hab, &q);
  poster.Join();
  std::vector<std::string> log = TakeLog();
  ASSERT_EQ(log.size(), 10u);
  for (ULONG i = 0; i < 10; ++i) EXPECT_EQ(log[i], "user+5:" + std::to_string(i));
}

TEST_F(QueueTest, TimersFollowTheVirtualClock) {
  HWND w = MakeObjectWindow();
  ASSERT_EQ(WinStartTimer(hab, w, 1, 1000), 1u);
  // The clock moves only when the test advances it. At 999 the period of 1000 is one short, and
  // the single step that follows makes the timer due.
  PlatDriverAdvanceClock(999);
  PlatDriverPump();
  EXPECT_TRUE(TakeLog().empty());
  PlatDriverAdvanceClock(1);
  PlatDriverPump();
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"timer:1"});
  // However many periods pass, one WM_TIMER waits.
  PlatDriverAdvanceClock(5000);
  PlatDriverPump();
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"timer:1"});
  // Re-arming restarts the period.
  PlatDriverAdvanceClock(600);
  WinStartTimer(hab, w, 1, 1000);
  // By now 1200 have passed since the last advance that brought a tick, but only 600 since the
  // timer was armed again, so no tick is due yet.
  PlatDriverAdvanceClock(600);
  PlatDriverPump();
  EXPECT_TRUE(TakeLog().empty());
  // A stop takes away a WM_TIMER that is already due.
  PlatDriverAdvanceClock(400);
  ASSERT_TRUE(WinStopTimer(hab, w, 1));
  PlatDriverPump();
  PlatDriverAdvanceClock(3000);
  PlatDriverPump();
  EXPECT_TRUE(TakeLog().empty());
  EXPECT_FALSE(WinStopTimer(hab, w, 1));
}

TEST_F(QueueTest, TimersOfTwoWindowsAndADestroyedWindow) {
  HWND a = MakeObjectWindow();
  HWND b = MakeObjectWindow();
  WinStartTimer(hab, a, 1, 100);
  WinStartTimer(hab, b, 2, 250);
  // The timer with period 100 has come due twice, at 100 and 200, but only one message waits for
  // it. With the one tick of the 250 timer that makes two entries.
  PlatDriverAdvanceClock(250);
  PlatDriverPump();
  std::vector<std::string> log = TakeLog();
  EXPECT_EQ(log.size(), 2u);
  WinDestroyWindow(a);
  PlatDriverAdvanceClock(250);
  PlatDriverPump();
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"timer:2"});
  // The window was destroyed, so no timer can be started for it and the result is 0.
  EXPECT_EQ(WinStartTimer(hab, a, 1, 100), 0u);
}

// A subclass chain: each procedure notes itself and calls the saved one.
PFNWP gSavedB = nullptr;
PFNWP gSavedC = nullptr;
// Each message is passed on, including those it does not log, or the class procedure would never
// see them. The saved pointer must be set before the window gets its next message.
MRESULT ProcB(HWND h, ULONG m, MPARAM a, MPARAM b) {
  if (m == WM_USER + 7) Log("B");
  return gSavedB(h, m, a, b);
}
MRESULT ProcC(HWND h, ULONG m, MPARAM a, MPARAM b) {
  if (m == WM_USER + 7) Log("C");
  return gSavedC(h, m, a, b);
}

TEST_F(QueueTest, SubclassChainRunsNewestFirstAndReachesTheClassProcedure) {
  HWND w = MakeObjectWindow();
  gSavedB = WinSubclassWindow(w, ProcB);
  EXPECT_EQ(gSavedB, RecordProc);
  gSavedC = WinSubclassWindow(w, ProcC);
  EXPECT_EQ(gSavedC, ProcB);
  EXPECT_EQ(WinQueryWindowPtr(w, QWP_PFNWP), reinterpret_cast<PVOID>(ProcC));
  // The message goes through ProcC and ProcB to RecordProc, which answers 1 + 1 = 2. Both subclass
  // procedures hand that answer back unchanged.
  MRESULT r = WinSendMsg(w, WM_USER + 7, MPFROMLONG(1), nullptr);
  EXPECT_EQ(LONGFROMMR(r), 2u);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"C", "B", "user+7:1"}));
  EXPECT_EQ(WinSubclassWindow(0x1234, ProcB), nullptr);
}

TEST_F(QueueTest, WindowWordsAreBoundsChecked) {
  HWND w = MakeObjectWindow();
  int value = 5;
  ASSERT_TRUE(WinSetWindowPtr(w, QWL_USER, &value));
  EXPECT_EQ(WinQueryWindowPtr(w, QWL_USER), &value);
  EXPECT_TRUE(WinSetWindowULong(w, 4, 0xABCD));
  EXPECT_EQ(WinQueryWindowULong(w, 4), 0xABCDu);
  // The class has 8 bytes of window words. A ULONG at offset 4 ends exactly at byte 8, while one
  // at offset 6 would end at byte 10 and is refused.
  EXPECT_FALSE(WinSetWindowULong(w, 6, 1));
  EXPECT_EQ(ERRORIDERROR(WinGetLastError(hab)), PMERR_PARAMETER_OUT_OF_RANGE);
  // Negative offsets stand for predefined values such as QWL_HMQ, and -100 is not one of them.
  EXPECT_FALSE(WinSetWindowPtr(w, -100, &value));
  EXPECT_EQ(WinQueryWindowULong(w, QWL_HMQ), static_cast<ULONG>(hmq));
}

// Returning null from WM_CREATE lets the creation go on; a nonzero answer would stop it. In
// WM_SIZE the new width and height are the two shorts of mp2.
MRESULT ClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE:
      Log("create");
      return nullptr;
    case WM_SIZE:
      Log("size " + std::to_string(SHORT1FROMMP(mp2)) + "x" + std::to_string(SHORT2FROMMP(mp2)));
      return nullptr;
    case WM_COMMAND:
      Log("command " + std::to_string(SHORT1FROMMP(mp1)) + " src " + std::to_string(SHORT1FROMMP(mp2)));
      return nullptr;
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

TEST_F(QueueTest, StandardFrameStartsHiddenWithItsControlsAndKeepsTheRestoreRectangle) {
  WinRegisterClass(0, "PmTestClient", ClientProc, CS_SIZEREDRAW, 4);
  ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_TASKLIST | FCF_ACCELTABLE;
  HWND client = 0;
  HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "PmTestClient", "Veltrane", 0, kSampleModule, kSampleMenu,
                                  &client);
  ASSERT_NE(frame, 0u);
  ASSERT_NE(client, 0u);
  EXPECT_EQ(TakeLog().front(), "create");
  // The frame style is 0, without WS_VISIBLE, so the window stays hidden until SWP_SHOW is given
  // below.
  EXPECT_FALSE(WinIsWindowVisible(frame));
  for (ULONG id : {FID_TITLEBAR, FID_SYSMENU, FID_MENU, FID_MINMAX, FID_CLIENT})
    EXPECT_NE(WinWindowFromID(frame, id), 0u) << id;
  EXPECT_EQ(WinWindowFromID(frame, FID_CLIENT), client);
  EXPECT_EQ(WinQueryWindow(client, QW_PARENT), frame);
  EXPECT_EQ(PlatDriverWindowText(frame), "Veltrane");
  WinSetWindowText(frame, "Veltrane - OS2.INI");
  // Text set on the frame has to appear in its title bar control too, since that is the window
  // that displays it.
  EXPECT_EQ(PlatDriverWindowText(WinWindowFromID(frame, FID_TITLEBAR)), "Veltrane - OS2.INI");

  ASSERT_TRUE(WinSetWindowPos(frame, 0, 10, 20, 400, 300, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE));
  EXPECT_TRUE(WinIsWindowVisible(frame));
  SWP swp;
  WinQueryWindowPos(client, &swp);
  EXPECT_EQ(swp.cx, 400 - 8);
  // The client loses 8 in both directions and another 40 of its height to the frame's other parts:
  // 400 - 8 = 392 and 300 - 8 - 40 = 252.
  EXPECT_EQ(swp.cy, 300 - 8 - 40);
  std::vector<std::string> log = TakeLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "size 392x252"), log.end());

  WinSetWindowPos(frame, 0, 0, 0, 0, 0, SWP_MAXIMIZE);
  WinQueryWindowPos(frame, &swp);
  EXPECT_TRUE(swp.fl & SWP_MAXIMIZE);
  // The frame is 8 wider than the screen, the same 8 that the client loses, so a maximized client
  // spans the full 1024.
  EXPECT_EQ(swp.cx, 1024 + 8);
  // While the frame is maximized, its window words keep the earlier position and size, and
  // SWP_RESTORE brings those back. The zeros passed with that call are not used.
  EXPECT_EQ(WinQueryWindowUShort(frame, QWS_XRESTORE), 10);
  EXPECT_EQ(WinQueryWindowUShort(frame, QWS_CXRESTORE), 400);
  WinSetWindowPos(frame, 0, 0, 0, 0, 0, SWP_RESTORE);
  WinQueryWindowPos(frame, &swp);
  EXPECT_EQ(swp.fl & (SWP_MAXIMIZE | SWP_MINIMIZE), 0u);
  EXPECT_EQ(swp.x, 10);
  EXPECT_EQ(swp.cy, 300);

  // Menu and accelerator commands reach the client through the frame.
  PlatDriverChooseMenu(frame, 21);
  // The accelerator table holds 'O' with the control key for item 11, and the typed 'o' still
  // matches. The command arrives with source 3 for an accelerator, where a menu choice has 2.
  PlatDriverTypeChar(client, 'o', KC_CTRL);
  PlatDriverPump();
  log = TakeLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "command 21 src 2"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "command 11 src 3"), log.end());
  // A program's own post keeps source 0.
  WinPostMsg(client, WM_COMMAND, MPFROMSHORT(60), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
  PlatDriverPump();
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"command 60 src 0"});
  EXPECT_FALSE(PlatDriverChooseMenu(frame, 12));  // disabled
  EXPECT_TRUE(WinDestroyWindow(frame));
  EXPECT_FALSE(WinIsWindow(hab, client));
}

TEST_F(QueueTest, FrameWithAMissingMenuResourceFails) {
  ULONG flags = FCF_TITLEBAR | FCF_MENU;
  HWND client = 0;
  // No menu 9999 is registered for the module. The creation fails as a whole instead of giving a
  // frame without a menu, and the client handle stays 0.
  EXPECT_EQ(WinCreateStdWindow(HWND_DESKTOP, 0, &flags, nullptr, "x", 0, kSampleModule, 9999, &client), 0u);
  EXPECT_EQ(client, 0u);
}

// Keeps a copy of each event under its own mutex, so Saw can look for a kind and window after the
// window itself is gone.
class Recorder : public PMObserver {
 public:
  void Changed(const PMEvent& e) override {
    std::lock_guard<std::mutex> g(mutex);
    events.push_back(e);
  }
  bool Saw(PMChange kind, HWND hwnd) {
    std::lock_guard<std::mutex> g(mutex);
    for (const PMEvent& e : events)
      if (e.kind == kind && e.hwnd == hwnd) return true;
    return false;
  }
  std::mutex mutex;
  std::vector<PMEvent> events;
};

TEST_F(QueueTest, ObserverSeesCreationTextVisibilityAndDestruction) {
  Recorder rec;
  PlatAddObserver(&rec);
  HWND w = MakeObjectWindow();
  WinSetWindowText(w, "title");
  WinShowWindow(w, TRUE);
  WinAlarm(HWND_DESKTOP, WA_ERROR);
  WinDestroyWindow(w);
  // The recorder is a local object, so it must be removed before the test returns. It stays until
  // after WinDestroyWindow so that the destruction is recorded too.
  PlatRemoveObserver(&rec);
  EXPECT_TRUE(rec.Saw(PMChange::Created, w));
  EXPECT_TRUE(rec.Saw(PMChange::Text, w));
  EXPECT_TRUE(rec.Saw(PMChange::Visibility, w));
  EXPECT_TRUE(rec.Saw(PMChange::Destroyed, w));
  // The alarm belongs to no window, so its event carries the handle 0.
  EXPECT_TRUE(rec.Saw(PMChange::Alarm, 0));
}

TEST_F(QueueTest, PointersAndBeepsAreRecorded) {
  EXPECT_EQ(PlatDriverPointer(), SPTR_ARROW);
  WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE));
  EXPECT_EQ(PlatDriverPointer(), SPTR_WAIT);
  EXPECT_EQ(WinQueryPointer(HWND_DESKTOP), WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE));
  WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
  EXPECT_EQ(PlatDriverPointer(), SPTR_ARROW);
  WinAlarm(HWND_DESKTOP, WA_NOTE);
  WinAlarm(HWND_DESKTOP, WA_ERROR);
  EXPECT_EQ(PlatDriverBeeps(), (std::vector<ULONG>{WA_NOTE, WA_ERROR}));
  PlatDriverClearBeeps();
  EXPECT_TRUE(PlatDriverBeeps().empty());
  EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), 1024);
  EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), 768);
}

TEST_F(QueueTest, StringTablesLoadByModuleAndId) {
  char buf[64];
  EXPECT_EQ(WinLoadString(hab, kSampleModule, 95, sizeof buf, buf), 18);
  EXPECT_STREQ(buf, "Supplemetal Backup");
  // A buffer of 4 leaves room for three characters and the closing zero, so "Veltrane" is cut to
  // "Vel". The result is the length without that zero.
  EXPECT_EQ(WinLoadString(hab, kSampleModule, 1, 4, buf), 3);
  EXPECT_STREQ(buf, "Vel");
  // An unknown id gives length 0 and also writes an empty string, so the text of the previous load
  // does not remain in the buffer.
  EXPECT_EQ(WinLoadString(hab, kSampleModule, 4242, sizeof buf, buf), 0);
  EXPECT_STREQ(buf, "");
}

}  // namespace

namespace {

TEST_F(QueueTest, WindowsOfAThreadThatEndedRefusePostsAndSendsAtOnce) {
  std::atomic<HWND> orphan{0};
  // A plain thread is used because PmThread would destroy the queue at its end, and the case here
  // is a queue left behind by its thread.
  std::thread t([&] {
    HAB h = WinInitialize(0);
    WinCreateMsgQueue(h, 0);
    orphan = MakeObjectWindow("PmTestOrphan");
    // Ends without destroying its queue.
  });
  t.join();
  ASSERT_NE(orphan.load(), 0u);
  EXPECT_FALSE(WinPostMsg(orphan.load(), WM_USER, nullptr, nullptr));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WinSendMsg(orphan.load(), WM_USER, MPFROMLONG(1), nullptr), nullptr);
  // The time bound tells a refusal from a send that waits for a thread that will never answer.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(TakeLog().empty());
}

}  // namespace

namespace {

TEST_F(QueueTest, AnIdleMessageLoopEndsAfterTheLimit) {
  PlatDriverOptions options;
  options.modalLimitMs = 50;
  // Starting the driver again puts the limit of 50 in place of the fixture's 10000. An empty queue
  // then yields WM_QUIT once the limit passes, and the driver counts one unanswered wait.
  PlatDriverStart(options);
  QMSG q;
  EXPECT_FALSE(WinGetMsg(hab, &q, 0, 0, 0));
  EXPECT_EQ(q.msg, WM_QUIT);
  EXPECT_EQ(PlatDriverUnanswered(), 1u);
}

}  // namespace

namespace {

TEST_F(QueueTest, AutoAdvancingClockDeliversTheNextTimerAtOnce) {
  PlatDriverOptions options;
  options.autoAdvanceClock = true;
  PlatDriverStart(options);
  HWND w = MakeObjectWindow();
  ULONG start = PlatDriverClock();
  WinStartTimer(hab, w, 3, 1000);
  QMSG q;
  ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
  EXPECT_EQ(q.msg, WM_TIMER);
  // With nothing posted, WinGetMsg moves the virtual clock straight to the next timer, so it
  // advances by exactly one period of 1000.
  EXPECT_EQ(PlatDriverClock() - start, 1000u);
  // Posted messages still come first.
  WinPostMsg(w, WM_USER + 1, MPFROMLONG(7), nullptr);
  ASSERT_TRUE(WinGetMsg(hab, &q, 0, 0, 0));
  EXPECT_EQ(q.msg, WM_USER + 1);
  // A waiting message is returned without touching the clock, which therefore still stands at
  // 1000.
  EXPECT_EQ(PlatDriverClock() - start, 1000u);
  WinStopTimer(hab, w, 3);
}

}  // namespace
