// Frame controls placed when a frame is made and sized, menu change notices,
// and the calls a presenter uses beside the snapshot (message box details,
// work on a window's thread, the desktop size).
#include <mutex>

#include "tests/pm/pmtest.h"

namespace {

// Reads window positions back through PlatQueryWindowInfo and compares them edge by edge, while
// Recorder listens as an observer and keeps the changes it is told of. Positions count from the
// parent's lower left corner, so y + cy is a top edge. InfoOf marks the test as failed when the
// query fails but still returns, and ExpectTitleRow builds on it for dialogs and standard frames.
// Where a test needs a message box or window on a second thread, it waits for the handle before it
// goes on.
PlatWindowInfo InfoOf(HWND hwnd) {
  PlatWindowInfo info;
  EXPECT_TRUE(PlatQueryWindowInfo(hwnd, &info)) << std::hex << hwnd;
  return info;
}

// Records every change, with the item count a menu has when its change is
// told (the observer may read the model from the callback).
class Recorder : public PMObserver {
 public:
  // Notices reach the recorder only while it exists, so it has to be made before the windows it is
  // to watch.
  Recorder() { PlatAddObserver(this); }
  ~Recorder() override { PlatRemoveObserver(this); }
  void Changed(const PMEvent& e) override {
    // The menu is queried before the lock is taken, so the query does not run with the mutex held;
    // a nested notice on the same thread could otherwise lock it twice.
    size_t items = e.kind == PMChange::MenuChanged ? PlatQueryMenuItems(e.hwnd).size() : 0;
    std::lock_guard<std::mutex> g(mutex_);
    events_.push_back({e.kind, e.hwnd, items});
  }
  struct Seen {
    PMChange kind;
    HWND hwnd;
    size_t items;
  };
  // Returns a copy, so callers can walk it while other threads still add events.
  std::vector<Seen> Events() {
    std::lock_guard<std::mutex> g(mutex_);
    return events_;
  }
  bool Saw(PMChange kind, HWND hwnd) {
    for (const Seen& s : Events())
      if (s.kind == kind && s.hwnd == hwnd) return true;
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<Seen> events_;
};

// The title row: system menu at the left, min/max at the right, title bar
// between, all of the title bar's height along the frame's top inside its
// border; the action bar, when there is one, right under it.
void ExpectTitleRow(HWND frame, LONG minMaxButtons) {
  const LONG cyTitle = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
  PlatWindowInfo f = InfoOf(frame);
  PlatWindowInfo title = InfoOf(WinWindowFromID(frame, FID_TITLEBAR));
  PlatWindowInfo sys = InfoOf(WinWindowFromID(frame, FID_SYSMENU));
  // The border width is taken from where the system menu starts. With a border of 4, a frame 300
  // high has the top of its title row at 296.
  LONG border = sys.x;
  EXPECT_GT(border, 0);
  EXPECT_EQ(sys.cx, cyTitle);
  EXPECT_EQ(sys.cy, cyTitle);
  EXPECT_EQ(sys.y + sys.cy, f.cy - border);
  EXPECT_EQ(title.x, sys.x + sys.cx);
  EXPECT_EQ(title.y, sys.y);
  EXPECT_EQ(title.cy, cyTitle);
  LONG right = f.cx - border;
  if (minMaxButtons > 0) {
    PlatWindowInfo mm = InfoOf(WinWindowFromID(frame, FID_MINMAX));
    EXPECT_EQ(mm.cx, minMaxButtons * cyTitle);
    EXPECT_EQ(mm.cy, cyTitle);
    EXPECT_EQ(mm.x + mm.cx, right);
    EXPECT_EQ(mm.y, sys.y);
    // The title bar now has to end where the min/max control begins; with no such control it runs
    // to the border.
    right = mm.x;
  }
  EXPECT_GT(title.cx, 0);
  EXPECT_EQ(title.x + title.cx, right);
}

using FrameTest = PmTest;

TEST_F(FrameTest, LoadedDialogHasItsTitleRowPlacedAndAnnounced) {
  Recorder rec;
  HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, nullptr, kSampleModule, kSampleDialog, nullptr);
  ASSERT_NE(dlg, 0u);
  ExpectTitleRow(dlg, 0);
  EXPECT_EQ(PlatDriverWindowText(WinWindowFromID(dlg, FID_TITLEBAR)), "Sample Settings");
  // A presenter learns the places of the controls.
  EXPECT_TRUE(rec.Saw(PMChange::Position, WinWindowFromID(dlg, FID_TITLEBAR)));
  EXPECT_TRUE(rec.Saw(PMChange::Position, WinWindowFromID(dlg, FID_SYSMENU)));
  WinDestroyWindow(dlg);
}

TEST_F(FrameTest, ModalDialogHasItsTitleRowWhileItRuns) {
  bool checked = false;
  PlatDriverExpectDialog(kSampleDialog, [&checked](HWND dlg) {
    ExpectTitleRow(dlg, 0);
    checked = true;
    PlatDriverPressButton(dlg, DID_CANCEL);
  });
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, nullptr, kSampleModule, kSampleDialog, nullptr), DID_CANCEL);
  EXPECT_TRUE(checked);
}

TEST_F(FrameTest, StandardFramePlacesItsControlsOnEverySize) {
  ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINMAX;
  HWND client = 0;
  WinRegisterClass(hab, "FrameTestClient", WinDefWindowProc, 0, 0);
  HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "FrameTestClient", "Layout", 0, kSampleModule,
                                  kSampleMenu, &client);
  ASSERT_NE(frame, 0u);
  // The second size is smaller, so controls left at their first places would show. With a border
  // of 4 and a width of 400 the action bar is 392 wide.
  for (auto [cx, cy] : {std::pair<LONG, LONG>{400, 300}, {250, 180}}) {
    SCOPED_TRACE(cx);
    ASSERT_TRUE(WinSetWindowPos(frame, 0, 10, 10, cx, cy, SWP_MOVE | SWP_SIZE));
    ExpectTitleRow(frame, 2);
    PlatWindowInfo sys = InfoOf(WinWindowFromID(frame, FID_SYSMENU));
    PlatWindowInfo menu = InfoOf(WinWindowFromID(frame, FID_MENU));
    PlatWindowInfo c = InfoOf(client);
    EXPECT_EQ(menu.x, sys.x);
    EXPECT_EQ(menu.cx, cx - 2 * sys.x);
    EXPECT_EQ(menu.y + menu.cy, sys.y);
    EXPECT_EQ(c.y + c.cy, menu.y);
  }
  WinDestroyWindow(frame);
}

TEST_F(FrameTest, MenusAreAnnouncedOnceTheirItemsAreIn) {
  Recorder rec;
  ULONG flags = FCF_TITLEBAR | FCF_MENU;
  HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, nullptr, "Menus", 0, kSampleModule, kSampleMenu, nullptr);
  ASSERT_NE(frame, 0u);
  HWND bar = WinWindowFromID(frame, FID_MENU);
  HWND popup = WinLoadMenu(HWND_OBJECT, kSampleModule, kSamplePopup);
  ASSERT_NE(popup, 0u);
  size_t barItems = 0, popupItems = 0;
  for (const Recorder::Seen& s : rec.Events()) {
    if (s.kind != PMChange::MenuChanged) continue;
    // Later notices overwrite earlier ones, so the count kept is that of the last notice. It
    // matches the finished menu only if a notice came once the last item was in.
    if (s.hwnd == bar) barItems = s.items;
    if (s.hwnd == popup) popupItems = s.items;
  }
  EXPECT_EQ(barItems, PlatQueryMenuItems(bar).size());
  EXPECT_EQ(barItems, 2u);
  EXPECT_EQ(popupItems, 3u);
  WinDestroyWindow(popup);
  WinDestroyWindow(frame);
}

TEST_F(FrameTest, MessageBoxDetailsAreReadable) {
  std::atomic<ULONG> answer{0};
  PmThread worker([&answer] {
    answer = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Delete the key?", "Veltrane", 0,
                           MB_YESNO | MB_QUERY | MB_MOVEABLE);
  });
  HWND box = PlatDriverWaitMessageBox("Delete the key?", 5000);
  ASSERT_NE(box, 0u);
  PlatMessageBoxInfo info;
  ASSERT_TRUE(PlatQueryMessageBox(box, &info));
  EXPECT_EQ(info.caption, "Veltrane");
  EXPECT_EQ(info.text, "Delete the key?");
  EXPECT_EQ(info.style, MB_YESNO | MB_QUERY | MB_MOVEABLE);
  // The box is a frame too: its title row is in place.
  PlatWindowInfo title = InfoOf(WinWindowFromID(box, FID_TITLEBAR));
  EXPECT_GT(title.cx, 0);
  EXPECT_TRUE(PlatDriverPressButton(box, MBID_NO));
  worker.Join();
  EXPECT_EQ(answer.load(), MBID_NO);
  // Once answered the box can no longer be queried, and a window that is not a message box, such
  // as the desktop, gives false too.
  EXPECT_FALSE(PlatQueryMessageBox(box, &info));
  EXPECT_FALSE(PlatQueryMessageBox(HWND_DESKTOP, &info));
}

TEST_F(FrameTest, WorkRunsOnTheWindowsOwnThread) {
  std::atomic<HWND> hwnd{0};
  std::thread::id owner;
  PmThread worker([&] {
    WinRegisterClass(0, "FrameTestWorker", WinDefWindowProc, 0, 0);
    HWND h = WinCreateWindow(HWND_OBJECT, "FrameTestWorker", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1, nullptr, nullptr);
    owner = std::this_thread::get_id();
    // Stored last: the test waits for a handle other than 0, and by then owner is set.
    hwnd = h;
    QMSG qmsg;
    while (WinGetMsg(0, &qmsg, 0, 0, 0)) WinDispatchMsg(0, &qmsg);
    WinDestroyWindow(h);
  });
  ASSERT_TRUE(PlatDriverWaitFor([&] { return hwnd.load() != 0; }, 5000));
  std::thread::id ranOn;
  HWND h = hwnd.load();
  ASSERT_TRUE(PlatRunOnWindowThread(h, [&ranOn, h] {
    ranOn = std::this_thread::get_id();
    // WM_QUIT makes WinGetMsg return false, which ends the worker's loop. The worker then destroys
    // the window, so the later call for the same handle returns false.
    WinPostMsg(h, WM_QUIT, nullptr, nullptr);
  }));
  worker.Join();
  EXPECT_EQ(ranOn, owner);
  EXPECT_NE(ranOn, std::this_thread::get_id());
  EXPECT_FALSE(PlatRunOnWindowThread(h, [] {}));
}

TEST_F(FrameTest, DesktopSizeFollowsTheScreenExceptUnderTheDriver) {
  // The driver runs here and holds the desktop at 1024 by 768, so a new size has no effect until
  // PlatDriverStop.
  PlatSetDesktopSize(1600, 1200);
  EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), 1024);
  EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), 768);
  PlatDriverStop();
  PlatSetDesktopSize(0, 900);  // not a size
  EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), 1024);
  PlatSetDesktopSize(1600, 1200);
  EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), 1600);
  EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), 1200);
  PlatDriverOptions options;
  options.modalLimitMs = 10000;
  // Starting the driver again puts its own size back over the 1600 by 1200 set just before.
  PlatDriverStart(options);
  EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), 1024);
}

}  // namespace
