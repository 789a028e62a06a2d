// The Qt presenter on the offscreen platform: a frame with a menu, two
// lists and an MLE mirrored from the model; Qt input arriving as the
// messages PM would send; changes made by a worker thread shown.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/pm/pm.h"
#include "platform/pm/pmobserve.h"
#include "platform/pm/windriver.h"
#include "platform/pm/winctl.h"
#include "platform/pm/winctl_toolbar.h"
#include "platform/qt/plpresent.h"
#include "platform/qt/qtinput.h"
#include "platform/qt/qtmodel.h"
#include "platform/qt/qtpresent.h"
#include "platform/qt/qtprint.h"
#include "platform/spl/spl.h"
#include "tests/support/profilebuilder.h"

namespace {

// Brings the presenter up once for the whole run, as googletest calls SetUp before the first test
// and TearDown after the last. The tests all share that one presenter, so a test that leaves a
// window or popup behind can disturb the next.
class PresenterEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The last argument 0 keeps a platform that is already set in the environment, so the tests
    // can be watched on a real display. It must come before the presenter starts, because Qt picks
    // its platform plugin when the application object is made.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_EQ(PlatPresenterStart(0, nullptr), 0);
  }
  void TearDown() override { PlatPresenterStop(); }
};
// The variable is there only so that its initializer runs before main starts the tests. googletest
// takes ownership of the environment, so nothing here deletes it.
const auto* gEnv = ::testing::AddGlobalTestEnvironment(new PresenterEnvironment);

// ---------------------------------------------------------------------------
TEST(PresenterKeys, QtKeysBecomePmCharacters) {
  // One row gives what a Qt key event carries and what the PM message must then say. The text can
  // differ from the expected character: Ctrl+S arrives from Qt as 0x13 but must reach the program
  // as 's' with KC_CTRL.
  struct Case {
    const char* what;
    int key;
    Qt::KeyboardModifiers mods;
    QString text;
    bool release;
    USHORT flags;  // expected flags (scan code bit aside)
    USHORT ch;
    USHORT vk;
  } cases[] = {
      {"letter", Qt::Key_A, Qt::NoModifier, "a", false, KC_CHAR, 'a', 0},
      {"shifted letter", Qt::Key_A, Qt::ShiftModifier, "A", false, KC_CHAR | KC_SHIFT, 'A', 0},
      {"ctrl letter", Qt::Key_S, Qt::ControlModifier, "\x13", false, KC_CHAR | KC_CTRL, 's', 0},
      {"escape", Qt::Key_Escape, Qt::NoModifier, "\x1b", false, KC_CHAR | KC_VIRTUALKEY, 0x1B, VK_ESC},
      {"enter", Qt::Key_Return, Qt::NoModifier, "\r", false, KC_CHAR | KC_VIRTUALKEY, '\r', VK_NEWLINE},
      {"space", Qt::Key_Space, Qt::NoModifier, " ", false, KC_CHAR | KC_VIRTUALKEY, ' ', VK_SPACE},
      {"alt f1", Qt::Key_F1, Qt::AltModifier, "", false, KC_VIRTUALKEY | KC_ALT, 0, VK_F1},
      {"ctrl alt f12", Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier, "", false,
       KC_VIRTUALKEY | KC_ALT | KC_CTRL, 0, VK_F12},
      {"key up", Qt::Key_Down, Qt::NoModifier, "", true, KC_VIRTUALKEY | KC_KEYUP, 0, VK_DOWN},
      {"shift itself", Qt::Key_Shift, Qt::ShiftModifier, "", false, KC_VIRTUALKEY | KC_SHIFT, 0, VK_SHIFT},
      {"shift up", Qt::Key_Shift, Qt::NoModifier, "", true, KC_VIRTUALKEY | KC_KEYUP, 0, VK_SHIFT},
      {"insert", Qt::Key_Insert, Qt::NoModifier, "", false, KC_VIRTUALKEY, 0, VK_INSERT},
      {"latin-1", Qt::Key_Adiaeresis, Qt::NoModifier, QString(QChar(0xE4)), false, KC_CHAR, 0xE4, 0},
  };
  for (const Case& c : cases) {
    // The key code 0 means no scan code is known, so KC_SCANCODE stays out of the result and the
    // flags can be compared for equality with the table.
    PlatQtChar pm = PlatQtTranslateKey(c.key, c.mods, c.text, 0, c.release, false);
    ASSERT_TRUE(pm.valid) << c.what;
    // mp1 holds the flags in its low word, the repeat count in its third byte and the scan code in
    // its fourth. mp2 holds the character in its low word and the virtual key in its high word.
    EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(pm.mp1)), c.flags) << c.what;
    EXPECT_EQ(CHAR3FROMMP(MPFROMLONG(pm.mp1)), 1) << c.what << " repeat";
    EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(pm.mp2)), c.ch) << c.what;
    EXPECT_EQ(SHORT2FROMMP(MPFROMLONG(pm.mp2)), c.vk) << c.what;
  }
  // A key held down repeats with KC_PREVDOWN; an X11 key code gives the scan code.
  PlatQtChar held = PlatQtTranslateKey(Qt::Key_B, Qt::NoModifier, "b", 56, false, true);
  EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(held.mp1)), KC_CHAR | KC_PREVDOWN | KC_SCANCODE);
  // X11 key codes lie 8 above the scan codes: 56 - 8 = 48.
  EXPECT_EQ(CHAR4FROMMP(MPFROMLONG(held.mp1)), 48);
  // A key with no PM counterpart comes back with valid unset, so valid has to be tested before mp1
  // and mp2 are used.
  EXPECT_FALSE(PlatQtTranslateKey(Qt::Key_VolumeUp, Qt::NoModifier, "", 0, false, false).valid);
}

TEST(PresenterGeometry, BottomLeftRectanglesFlip) {
  // The model measures y from the bottom to the lower edge, Qt from the top to the upper edge: 300
  // - 20 - 50 = 230. The same formula turns it back, which the next call checks.
  QRect r = PlatQtRectFromModel(10, 20, 100, 50, 300);
  EXPECT_EQ(r, QRect(10, 230, 100, 50));
  LONG x, y, cx, cy;
  PlatQtRectToModel(r, 300, &x, &y, &cx, &cy);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  EXPECT_EQ(cx, 100);
  EXPECT_EQ(cy, 50);
  // A point names a pel and not an edge, so its flip takes off one more than a rectangle's: 40 - 1
  // - 0 = 39. Without that, the bottom row would land just outside the window.
  POINTL p = PlatQtPointToModel(5, 0, 40);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 39);
  double sx, sy;
  // The factors are the presenter's font cell over the model's cell of 8 x 16: 6 / 8 and 12 / 16
  // both give 0.75.
  PlatQtDialogScale(6, 12, &sx, &sy);
  EXPECT_DOUBLE_EQ(sx, 0.75);
  EXPECT_DOUBLE_EQ(sy, 0.75);
  // Neighbours stay flush: the right edge of one is the left edge of the next.
  QRect a = PlatQtScaleRect(QRect(0, 0, 33, 10), 0.75, 0.75);
  // The shared edge falls at 33 * 0.75 = 24.75, which is no whole pel. Both rectangles have to
  // round it the same way, or a gap or an overlap of one pel appears between them.
  QRect b = PlatQtScaleRect(QRect(33, 0, 33, 10), 0.75, 0.75);
  EXPECT_EQ(a.left() + a.width(), b.left());
}

// ---------------------------------------------------------------------------
// The window thread of the tests: a frame with a menu, two lists and an MLE
// in its client, whose procedure records what reaches it.
constexpr HMODULE kModule = 7001;
// This id serves twice: the menu is registered under it, and WinCreateStdWindow gets it as the
// frame's resource id, which is how FCF_MENU finds the menu.
constexpr ULONG kMenuId = 1;
constexpr USHORT kOpen = 101;
// Control ids come back in the low word of mp1 of WM_CONTROL, which is how a test tells which
// control a notice is from.
constexpr ULONG kList1 = 201, kList2 = 202, kMle = 203, kCnr = 204;
constexpr ULONG kPopupId = 2;
constexpr ULONG kToolbarMenuId = 3, kToolbar = 205;
constexpr USHORT kToolOpen = 401, kToolFind = 402;
constexpr USHORT kRename = 301, kDelete = 302;

// The parameters are kept as raw 32-bit values, so the tests take them apart themselves: the low
// word with & 0xFFFF, the high word with >> 16.
struct Received {
  ULONG msg;
  ULONG mp1;
  ULONG mp2;
};
// Guards gReceived and gDropped, which the window thread writes while the test thread reads them.
std::mutex gLock;
// Grows through a whole test and is emptied only in SetUp, so a search also finds messages from
// earlier steps of the same test.
std::vector<Received> gReceived;
// Container and name of the last drop with a bar between them. Empty means that no drop has
// arrived yet, and the drop test waits on that.
std::string gDropped;

// Runs on the window thread, while the tests wait on what it leaves behind. Messages it does not
// handle go to the default procedure, which keeps the client behaving as an ordinary window.
MRESULT ClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CHAR:
    case WM_COMMAND:
    case WM_CONTROL:
    case WM_BUTTON1DOWN:
    case WM_BUTTON1UP: {
      {
        // The inner block gives the lock back before the default procedure is called. That call
        // can move the focus and so send messages into this procedure again, and a std::mutex
        // taken twice by one thread would hang.
        std::lock_guard<std::mutex> guard(gLock);
        gReceived.push_back({msg, LONGFROMMP(mp1), LONGFROMMP(mp2)});
      }
      // Tab goes on to the frame, which moves the focus.
      if (msg == WM_CHAR && (SHORT1FROMMP(mp1) & KC_VIRTUALKEY) &&
          (SHORT2FROMMP(mp2) == VK_TAB || SHORT2FROMMP(mp2) == VK_BACKTAB))
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
      // TRUE says the message has been dealt with, so a plain key stops here and is not passed on
      // to the frame.
      return MRFROMLONG(TRUE);
    }
    case DM_DRAGOVER:
      // The first word allows the drop, the second names the operation. Without DOR_DROP the
      // source would be told that this window takes nothing.
      return MRFROM2SHORT(DOR_DROP, DO_COPY);
    case DM_DROP: {
      auto* info = static_cast<DRAGINFO*>(PVOIDFROMMP(mp1));
      // A drop target has to gain access to the DRAGINFO before it reads the items in it.
      DrgAccessDraginfo(info);
      DRAGITEM* item = DrgQueryDragitemPtr(info, 0);
      char container[CCHMAXPATH] = {}, name[CCHMAXPATH] = {};
      // The item holds string handles and not text, so each name is copied out into a buffer, with
      // the buffer's size as the limit.
      DrgQueryStrName(item->hstrContainerName, sizeof container, container);
      DrgQueryStrName(item->hstrSourceName, sizeof name, name);
      // Taken only after the Drg calls are done, so that no PM call is made with the lock held.
      std::lock_guard<std::mutex> guard(gLock);
      gDropped = std::string(container) + "|" + name;
      return nullptr;
    }
    case WM_USER + 1: {
      // A popup at (10, 10) of the client, as a program shows its context menu.
      HWND menu = WinLoadMenu(HWND_OBJECT, kModule, kPopupId);
      // The position is in the client's coordinates, bottom-left origin. The choice comes later as
      // a WM_COMMAND to the owner, here the client itself, where ClientProc records it.
      WinPopupMenu(hwnd, hwnd, menu, 10, 10, 0, PU_KEYBOARD | PU_MOUSEBUTTON1);
      return nullptr;
    }
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

// Polls for up to five seconds, since the messages arrive on another thread, and gives false when
// time runs out. The predicate runs with gLock held, so it must not take that lock itself.
bool ReceivedMatching(const std::function<bool(const Received&)>& pred) {
  return PlatDriverWaitFor(
      [&] {
        std::lock_guard<std::mutex> guard(gLock);
        for (const Received& r : gReceived)
          if (pred(r)) return true;
        return false;
      },
      5000);
}

// The thread that owns the test windows, with their handles. The handles are atomic because that
// thread fills them in while the test thread reads them.
struct App {
  std::thread thread;
  std::atomic<HWND> frame{0}, client{0}, list1{0}, list2{0}, mle{0}, cnr{0}, toolbar{0};
  std::atomic<bool> ready{false};

  // Registers the menus first and only then starts the thread, because the windows look their
  // resources up while they are being made.
  void Start() {
    ResMenu menu;
    menu.id = kMenuId;
    ResMenuItem file;
    file.text = "~File";
    file.id = 100;
    ResMenuItem open;
    open.text = "~Open...\tCtrl+O";
    open.id = kOpen;
    file.sub.push_back(open);
    menu.items.push_back(file);
    PlatResAddMenu(kModule, menu);
    ResMenu popup;
    popup.id = kPopupId;
    ResMenuItem rename;
    rename.text = "~Rename";
    rename.id = kRename;
    ResMenuItem del;
    del.text = "~Delete";
    del.id = kDelete;
    // Disabled from the start, so the popup test can check that the state reaches the Qt action.
    del.attribute = MIA_DISABLED;
    popup.items = {rename, del};
    PlatResAddMenu(kModule, popup);
    ResMenu tools;
    tools.id = kToolbarMenuId;
    ResMenuItem toolOpen;
    // The toolbar shows the part between the two number signs: this item appears as "Open".
    toolOpen.text = "#Open#12700";
    toolOpen.id = kToolOpen;
    ResMenuItem toolFind;
    toolFind.text = "#Find#12701";
    toolFind.id = kToolFind;
    tools.items = {toolOpen, toolFind};
    PlatResAddMenu(kModule, tools);
    // PM ties a window to the queue of the thread that makes it, so creation, message loop and
    // destruction all stay in this one thread.
    thread = std::thread([this] {
      // The anchor block and the queue have to exist before any window call; the end of the thread
      // gives them up in reverse order.
      HAB hab = WinInitialize(0);
      HMQ hmq = WinCreateMsgQueue(hab, 0);
      WinRegisterClass(hab, "PresenterTestClient", ClientProc, CS_SIZEREDRAW, 0);
      ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINMAX;
      HWND hwndClient = 0;
      HWND hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "PresenterTestClient", "Presenter test", 0,
                                          kModule, kMenuId, &hwndClient);
      // The lower left corner is at (20, 20) and the frame is 400 high, so its top edge lies 420
      // pels above the bottom of the desktop. Tests that check the geometry depend on these
      // numbers.
      WinSetWindowPos(hwndFrame, 0, 20, 20, 600, 400, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE);
      // The lists share one height and stand side by side, x 10 to 210 and 220 to 420, both above
      // the MLE, which ends at y 130. The tab order test depends on this layout.
      HWND l1 = WinCreateWindow(hwndClient, WC_LISTBOX, "", WS_VISIBLE, 10, 150, 200, 150, hwndClient, HWND_TOP,
                                kList1, nullptr, nullptr);
      HWND l2 = WinCreateWindow(hwndClient, WC_LISTBOX, "", WS_VISIBLE, 220, 150, 200, 150, hwndClient, HWND_TOP,
                                kList2, nullptr, nullptr);
      HWND m = WinCreateWindow(hwndClient, WC_MLE, "", WS_VISIBLE, 10, 10, 400, 120, hwndClient, HWND_TOP, kMle,
                               nullptr, nullptr);
      HWND c = WinCreateWindow(hwndClient, WC_CONTAINER, "", WS_VISIBLE | CCS_SINGLESEL, 430, 10, 160, 120,
                               hwndClient, HWND_TOP, kCnr, nullptr, nullptr);
      UCMINFO info;
      info.pszFontNameSize = const_cast<PSZ>("8.Helv");
      HWND tb = UCMenuCreateFromHMenu(hab, hwndClient, hwndClient, 0, 10, 310, 200, UCM_BUTTON_CY, HWND_TOP, kToolbar,
                                      WinLoadMenu(HWND_OBJECT, kModule, kToolbarMenuId), &info);
      WinShowWindow(tb, TRUE);
      // The client holds the focus at first, so typed keys reach ClientProc until a test moves the
      // focus to a control.
      WinSetFocus(HWND_DESKTOP, hwndClient);
      toolbar = tb;
      cnr = c;
      frame = hwndFrame;
      client = hwndClient;
      list1 = l1;
      list2 = l2;
      mle = m;
      // Stored last on purpose: a thread that sees ready as true also sees all the handles stored
      // before it. Setting it earlier would let a test read a handle that is still 0.
      ready = true;
      QMSG qmsg;
      while (WinGetMsg(hab, &qmsg, 0, 0, 0)) WinDispatchMsg(hab, &qmsg);
      // Reached when WinGetMsg returns FALSE for the WM_QUIT that Stop posts. The frame takes its
      // client and the controls with it, and must go while the queue is still there.
      WinDestroyWindow(hwndFrame);
      WinDestroyMsgQueue(hmq);
      WinTerminate(hab);
    });
    // The outcome of the wait is not returned; SetUp looks at ready again and fails the test if
    // the windows were not made in time.
    PlatDriverWaitFor([this] { return ready.load(); }, 5000);
  }

  // Does nothing when the thread was never started or has been joined already. WM_QUIT is posted
  // and not sent, so it goes through the queue and ends the loop in WinGetMsg.
  void Stop() {
    if (!thread.joinable()) return;
    if (frame) WinPostMsg(frame, WM_QUIT, MPVOID, MPVOID);
    thread.join();
  }
};

// Runs fn on the GUI thread once the model's changes so far are shown.
void OnGui(const std::function<void()>& fn) { PlatPresenterRun(fn); }

// Delivers a press and a release straight to the widget, past Qt's own focus, and returns once Qt
// has handled both. The model passes the key to its own focus window, so the widget given here
// need not be the one that gets the key. Call it on the GUI thread.
void SendKey(QWidget* w, int key, Qt::KeyboardModifiers mods, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(w, &release);
}

// Takes a point in the widget's own coordinates, from the top left as Qt counts. Call it on the
// GUI thread, as mapToGlobal and sendEvent work on live widgets.
void Click(QWidget* w, QPoint at, bool dbl = false) {
  QPointF local(at);
  QPointF global(w->mapToGlobal(at));
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  // The button set is the state after the event, hence NoButton here although the left button is
  // the one let go.
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
  if (dbl) {
    QMouseEvent twice(QEvent::MouseButtonDblClick, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &twice);
  }
}

// Gives each test a window thread and windows of its own, because googletest makes a new fixture
// object per test. Only the presenter and the registered resources live on between tests.
class PresenterFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      // The records are globals that outlive a test, so they are emptied before the new window
      // thread can write to them.
      std::lock_guard<std::mutex> guard(gLock);
      gReceived.clear();
      gDropped.clear();
    }
    app_.Start();
    ASSERT_TRUE(app_.ready);
    // The model has to settle first and the presenter to catch up after it; the other way round,
    // windows still being made could be missing on the Qt side.
    ASSERT_TRUE(PlatDriverWaitIdle(app_.frame, 20000));
    PlatPresenterSync();
  }
  // googletest calls this even when SetUp failed. That matters because destroying a std::thread
  // that was not joined ends the whole program.
  void TearDown() override { app_.Stop(); }
  App app_;
};

TEST_F(PresenterFrame, MirrorsFrameTitleMenuListsAndMle) {
  // The body uses locals by reference and later lines read what it stored, so these tests depend
  // on the call not returning until the body has run.
  OnGui([&] {
    PmWidget* frame = PlatQtWidget(app_.frame);
    // An ASSERT inside the lambda leaves only the lambda: the failure is recorded, but the test
    // goes on after the OnGui call.
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isWindow());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->geometry().size(), QSize(600, 400));
    // Bottom-left 20 on a desktop of SV_CYSCREEN pels.
    EXPECT_EQ(frame->geometry().top(), WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) - 420);
    PmWidget* title = PlatQtWidget(WinWindowFromID(app_.frame, FID_TITLEBAR));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->ShownTexts(), std::vector<std::string>{"Presenter test"});
    PmWidget* menu = PlatQtWidget(WinWindowFromID(app_.frame, FID_MENU));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->ShownTexts(), (std::vector<std::string>{"~File", "~Open...\tCtrl+O"}));
    for (HWND h : {app_.list1.load(), app_.list2.load(), app_.mle.load()}) {
      PmWidget* w = PlatQtWidget(h);
      ASSERT_NE(w, nullptr);
      EXPECT_TRUE(w->isVisible());
      EXPECT_EQ(w->parentWidget(), PlatQtWidget(app_.client));
    }
    // The MLE sits 10 pels above the client's bottom edge.
    PmWidget* mle = PlatQtWidget(app_.mle);
    // QRect::bottom() is the last row inside the rectangle, one less than the edge, so 1 is added
    // before the comparison.
    EXPECT_EQ(mle->geometry().bottom() + 1, PlatQtWidget(app_.client)->height() - 10);
  });
}

TEST_F(PresenterFrame, KeysMouseAndMenuBecomeMessages) {
  OnGui([&] {
    PmWidget* client = PlatQtWidget(app_.client);
    ASSERT_NE(client, nullptr);
    SendKey(client, Qt::Key_A, Qt::NoModifier, "a");
    SendKey(client, Qt::Key_Escape, Qt::NoModifier, "\x1b");
    // Row height - 6 counted from the top is (height - 1) - (height - 6) = 5 counted from the
    // bottom, the y that the check below expects.
    Click(client, QPoint(5, client->height() - 6));
  });
  EXPECT_TRUE(ReceivedMatching([](const Received& r) {
    return r.msg == WM_CHAR && (r.mp1 & KC_CHAR) && !(r.mp1 & KC_KEYUP) && (r.mp2 & 0xFFFF) == 'a';
  }));
  EXPECT_TRUE(ReceivedMatching([](const Received& r) {
    return r.msg == WM_CHAR && (r.mp1 & KC_KEYUP) && (r.mp2 & 0xFFFF) == 'a';
  }));
  EXPECT_TRUE(ReceivedMatching([](const Received& r) {
    return r.msg == WM_CHAR && (r.mp1 & KC_VIRTUALKEY) && (r.mp2 >> 16) == VK_ESC;
  }));
  // The click lands 5 pels from the left and 5 above the bottom.
  EXPECT_TRUE(ReceivedMatching([](const Received& r) {
    // Mouse messages carry x in the low word of mp1 and y in the high word, y in the model's
    // bottom-left sense.
    return r.msg == WM_BUTTON1DOWN && (r.mp1 & 0xFFFF) == 5 && (r.mp1 >> 16) == 5;
  }));

  // The program checks the item: the menu shows it in place.
  QMenu* before = nullptr;
  OnGui([&] {
    QMenuBar* bar = PlatQtWidget(WinWindowFromID(app_.frame, FID_MENU))->findChild<QMenuBar*>();
    // Kept only to compare the address later: the same QMenu after the change shows that the item
    // was updated in place and the menu not built anew, which would close it under the user.
    before = bar->actions()[0]->menu();
  });
  // The TRUE makes the search go into submenus, which is needed because the item sits under File.
  // In the second parameter the first word is the mask of bits to change, the second their new
  // values.
  WinSendMsg(WinWindowFromID(app_.frame, FID_MENU), MM_SETITEMATTR, MPFROM2SHORT(kOpen, TRUE),
             MPFROM2SHORT(MIA_CHECKED, MIA_CHECKED));
  PlatPresenterSync();
  OnGui([&] {
    PmWidget* menu = PlatQtWidget(WinWindowFromID(app_.frame, FID_MENU));
    ASSERT_NE(menu, nullptr);
    QMenuBar* bar = menu->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 1);
    QMenu* file = bar->actions()[0]->menu();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file, before);
    ASSERT_EQ(file->actions().size(), 1);
    EXPECT_TRUE(file->actions()[0]->isChecked());
    // Acts as the user's choice would. The resulting command reaches the client on the window
    // thread, so the test waits for it outside the lambda.
    file->actions()[0]->trigger();
  });
  EXPECT_TRUE(ReceivedMatching([](const Received& r) {
    return r.msg == WM_COMMAND && (r.mp1 & 0xFFFF) == kOpen && (r.mp2 & 0xFFFF) == CMDSRC_MENU;
  }));
}

// A local file dropped on a window arrives as a file drag item in the
// drive form the program sees.
TEST_F(PresenterFrame, DroppedFilesBecomeDragItems) {
  std::string dir = fixture::MakeTempDir("presenter_drop");
  fixture::WriteFileBytes(dir + "/OS2.INI", fixture::Bytes());
  OnGui([&] {
    PmWidget* client = PlatQtWidget(app_.client);
    auto* mime = new QMimeData();
    mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(dir + "/OS2.INI"))});
    // Qt hands the drop to the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    // The entry is sent first and must be accepted; the drop that follows stands for the second
    // half of the same drag.
    QApplication::sendEvent(client, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(client, &drop);
    // The events only borrow the mime data, so it is freed here, after both have been delivered.
    delete mime;
  });
  // The program sees the host's root as a drive with backslashes. A directory /tmp/x becomes
  // "Z:\tmp\x\", with the closing backslash as part of the container name.
  std::string expected = "Z:" + dir + "/";
  std::replace(expected.begin(), expected.end(), '/', '\\');
  EXPECT_TRUE(PlatDriverWaitFor(
      [&] {
        std::lock_guard<std::mutex> guard(gLock);
        return !gDropped.empty();
      },
      5000));
  {
    std::lock_guard<std::mutex> guard(gLock);
    EXPECT_EQ(gDropped, expected + "|OS2.INI");
  }
}

TEST_F(PresenterFrame, ShowsWhatAWorkerThreadChanges) {
  // Plain copies of the handles, so the worker can capture them by value; the atomics themselves
  // cannot be copied.
  HWND list1 = app_.list1, list2 = app_.list2, mle = app_.mle;
  std::thread worker([=] {
    HAB hab = WinInitialize(0);
    // A thread needs a message queue of its own before it may send messages to another thread's
    // windows.
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    // LIT_END appends, so the rows stand in the order of the loop. The text pointer only has to
    // last through WinSendMsg, which returns after the list has handled the message.
    for (const char* item : {"alpha", "beta", "gamma"})
      WinSendMsg(list1, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(item));
    WinSendMsg(list2, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP("only"));
    WinSetWindowText(mle, "first line\nsecond line");
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
  });
  // With the worker joined, its changes are all in the model, and waiting for idle and reading the
  // widgets then has a fixed result.
  worker.join();
  ASSERT_TRUE(PlatDriverWaitIdle(app_.frame, 20000));
  OnGui([&] {
    EXPECT_EQ(PlatQtWidget(list1)->ShownTexts(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    EXPECT_EQ(PlatQtWidget(list2)->ShownTexts(), std::vector<std::string>{"only"});
    EXPECT_EQ(PlatQtWidget(mle)->ShownTexts(), (std::vector<std::string>{"first line", "second line"}));
  });

  // The program's font and colours for a window are the widget's.
  const char font[] = "12.Courier";
  ASSERT_TRUE(WinSetPresParam(mle, PP_FONTNAMESIZE, sizeof font, const_cast<char*>(font)));
  // PM colours are 0x00RRGGBB, so the lowest byte is blue and the expected QColor is (0, 0, 255).
  ULONG blue = 0x000000FF;
  ASSERT_TRUE(WinSetPresParam(list2, PP_BACKGROUNDCOLOR, sizeof blue, &blue));
  PlatPresenterSync();
  OnGui([&] {
    // The program asked for 12 points and the widget has 13: the presenter converts the size and
    // does not copy the number.
    EXPECT_EQ(PlatQtWidget(mle)->font().pointSize(), 13);
    EXPECT_EQ(PlatQtWidget(list2)->Background(Qt::white), QColor(0, 0, 255));
    // No colour was set for this list, so the fallback passed in comes back, and the change to the
    // other list has not spread to it.
    EXPECT_EQ(PlatQtWidget(list1)->Background(Qt::white), QColor(Qt::white));
  });

  // A click on the second row selects it in the model; the owner hears of it.
  OnGui([&] {
    PmWidget* w = PlatQtWidget(list1);
    int row = QFontMetrics(w->font()).height();
    // One pel of border, one full row and half of the next hit the middle of the second row. With
    // rows of 16 pels that is y = 1 + 16 + 8 = 25, inside the second row's 17 to 32.
    Click(w, QPoint(10, 1 + row + row / 2));
  });
  // Row numbers start at 0, so the second row is 1.
  EXPECT_TRUE(PlatDriverWaitFor([&] { return PlatCtlListSelection(list1) == std::vector<LONG>{1}; }, 5000));
  EXPECT_TRUE(ReceivedMatching([](const Received& r) {
    return r.msg == WM_CONTROL && (r.mp1 & 0xFFFF) == kList1 && (r.mp1 >> 16) == LN_SELECT;
  }));

  // Container records inserted by the worker show in item order; a click
  // on one selects it in the model.
  HWND cnr = app_.cnr;
  std::thread filler([cnr] {
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    for (const char* text : {"PM_Workplace:Location", "PM_Abstract:Objects"}) {
      // Asks for one record with no extra bytes. The container allocates it, so the worker fills
      // it in and inserts it but does not free it.
      auto* rec = static_cast<PRECORDCORE>(PVOIDFROMMR(WinSendMsg(cnr, CM_ALLOCRECORD, MPFROMLONG(0), MPFROMSHORT(1))));
      if (rec == nullptr) continue;
      // The record holds only a pointer to the text. The string literals stay valid after the
      // worker has ended, which a local buffer would not.
      rec->pszText = const_cast<PSZ>(text);
      RECORDINSERT ri;
      WinSendMsg(cnr, CM_INSERTRECORD, MPFROMP(rec), MPFROMP(&ri));
    }
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
  });
  filler.join();
  PlatPresenterSync();
  OnGui([&] {
    PmWidget* w = PlatQtWidget(cnr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ShownTexts(), (std::vector<std::string>{"PM_Workplace:Location", "PM_Abstract:Objects"}));
    int row = QFontMetrics(w->font()).height();
    // The same arithmetic as for the list: the middle of the second row, here the second record.
    Click(w, QPoint(10, 1 + row + row / 2));
  });
  EXPECT_TRUE(PlatDriverWaitFor(
      [&] {
        std::vector<PlatCtlCnrRecord> records = PlatCtlCnrRecords(cnr);
        // The container was made with CCS_SINGLESEL, so the first record must be without the
        // selection while the second has it.
        return records.size() == 2 && (records[1].emphasis & CRA_SELECTED) && !(records[0].emphasis & CRA_SELECTED);
      },
      5000));

  // A list longer than its window: the scroll bar's step is the list's
  // WM_VSCROLL, and the list then shows from its new top item.
  for (int i = 0; i < 30; ++i) {
    std::string item = "item " + std::to_string(i);
    // These join the one row already there, which makes 31, more than a window of 150 pels can
    // show.
    WinSendMsg(list2, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(item.c_str()));
  }
  PlatPresenterSync();
  OnGui([&] {
    QScrollBar* bar = PlatQtWidget(list2)->findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);
    // Triggers the action that a click on the bar's arrow would, so the step takes the user's way
    // through the model and does not just move the Qt slider.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  });
  // The top index starts at 0, so one single step gives 1.
  EXPECT_TRUE(PlatDriverWaitFor([&] { return PlatCtlListTopIndex(list2) == 1; }, 5000));
}

TEST_F(PresenterFrame, MessageBoxOfAWorkerIsShownAndAnswered) {
  std::atomic<ULONG> answer{0};
  HWND owner = app_.frame;
  std::thread worker([&answer, owner] {
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    // WinMessageBox does not return until the box is answered. It therefore runs on a worker,
    // while the test thread finds the box and presses the button.
    answer = WinMessageBox(HWND_DESKTOP, owner, "Delete the key?", "Veltrane", 0,
                           MB_YESNO | MB_ICONQUESTION | MB_MOVEABLE);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
  });
  HWND box = 0;
  ASSERT_TRUE(PlatDriverWaitFor(
      [&] {
        box = PlatDriverFindWindow("#MsgBox", "");
        return box != 0;
      },
      5000));
  bool pressed = false;
  ASSERT_TRUE(PlatDriverWaitFor(
      [&] {
        // The box exists in the model before its Qt widget does, so a null widget means trying
        // again in the next round, not a failure.
        OnGui([&] {
          QWidget* w = PlatQtMessageBoxWidget(box);
          if (w == nullptr) return;
          EXPECT_EQ(w->windowTitle().toStdString(), "Veltrane");
          for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == "&Yes") {
              b->click();
              // Ends the polling, so the button is pressed once only; a further round could meet a
              // box that is already closing.
              pressed = true;
            }
        });
        return pressed;
      },
      5000));
  worker.join();
  EXPECT_EQ(answer.load(), MBID_YES);
  // The answer ends the box in the model first; after the sync its widget has to be gone as well.
  PlatPresenterSync();
  OnGui([&] { EXPECT_EQ(PlatQtMessageBoxWidget(box), nullptr); });
}

}  // namespace

// A modal dialog run by a worker thread: typed keys reach the focused entry
// field through the model, which edits it; a click on OK ends the dialog
// with its id.
TEST_F(PresenterFrame, ModalDialogOfAWorkerTakesKeysAndButtons) {
  ResDialog dlg;
  dlg.id = 3500;
  dlg.title = "Rename";
  dlg.cx = 160;
  dlg.cy = 60;
  // Each row gives class, id, text, position, size and style, in dialog units from the bottom
  // left. "#6" is the entry field and "#3" a button in PM's numbering of window classes.
  dlg.controls = {
      {"#6", 10, "", 8, 30, 140, 10, WS_VISIBLE | WS_TABSTOP},
      {"#3", DID_OK, "OK", 8, 6, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT},
      {"#3", DID_CANCEL, "Cancel", 56, 6, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
  };
  PlatResAddDialog(kModule, dlg);
  std::atomic<ULONG> result{0};
  std::string typed;
  HWND owner = app_.frame;
  std::thread worker([&result, &typed, owner] {
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    HWND hwndDlg = WinLoadDlg(HWND_DESKTOP, owner, WinDefDlgProc, kModule, 3500, nullptr);
    // Returns the id the dialog was dismissed with. Dismissing hides the dialog but does not
    // destroy it, so the entry field can still be read on the next line.
    result = WinProcessDlg(hwndDlg);
    typed = PlatCtlEntryText(WinWindowFromID(hwndDlg, 10));
    // WinProcessDlg leaves the window to its caller, so the worker destroys it, and only after the
    // text has been read.
    WinDestroyWindow(hwndDlg);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
  });
  HWND hwndDlg = PlatDriverWaitDialog(3500, 5000);
  ASSERT_NE(hwndDlg, 0u);
  HWND entry = WinWindowFromID(hwndDlg, 10);
  // The keys below are sent to the dialog's widget, and it is the model's focus that brings them
  // to this field.
  WinSetFocus(HWND_DESKTOP, entry);
  ASSERT_TRUE(PlatDriverWaitIdle(hwndDlg, 20000));
  OnGui([&] {
    PmWidget* w = PlatQtWidget(hwndDlg);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isWindow());
    EXPECT_TRUE(w->isVisible());
    // Its title row, placed by the model when the dialog was made.
    PmWidget* title = PlatQtWidget(WinWindowFromID(hwndDlg, FID_TITLEBAR));
    PmWidget* sysMenu = PlatQtWidget(WinWindowFromID(hwndDlg, FID_SYSMENU));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(sysMenu, nullptr);
    EXPECT_TRUE(title->isVisible());
    EXPECT_GT(title->width(), w->width() / 2);
    EXPECT_GT(title->height(), 0);
    EXPECT_EQ(title->ShownTexts(), std::vector<std::string>{"Rename"});
    // right() is the last column inside the system menu, so the title begins one further: the two
    // touch without a gap.
    EXPECT_EQ(title->geometry().left(), sysMenu->geometry().right() + 1);
    // Qt's letter codes run on from Key_A, so 'k' is Key_A + 10. The digit lies outside that run
    // and is named by itself.
    for (char c : std::string("key1")) SendKey(w, c == '1' ? Qt::Key_1 : Qt::Key_A + (c - 'a'), Qt::NoModifier, QString(c));
  });
  ASSERT_TRUE(PlatDriverWaitFor([&] { return PlatCtlEntryText(entry) == "key1"; }, 5000));
  PlatPresenterSync();
  OnGui([&] {
    EXPECT_EQ(PlatQtWidget(entry)->ShownTexts(), std::vector<std::string>{"key1"});
    PmWidget* ok = PlatQtWidget(WinWindowFromID(hwndDlg, DID_OK));
    ASSERT_NE(ok, nullptr);
    Click(ok, QPoint(ok->width() / 2, ok->height() / 2));
  });
  // The worker writes typed without a lock, so it may be read only after this join.
  worker.join();
  EXPECT_EQ(result.load(), DID_OK);
  EXPECT_EQ(typed, "key1");
}

// An entry field whose text is wider than the field shows the part around
// its cursor: with the cursor at the end, the end of the text is in sight.
TEST_F(PresenterFrame, AnEntryFieldScrollsToKeepItsCursorInSight) {
  std::atomic<HWND> entry{0};
  HWND client = app_.client;
  // Windows have to be made on the thread that owns their parent. The call may come back before
  // the function has run, which is why the test then waits for the atomic handle.
  QtModelRunOnOwner(client, [&entry, client] {
    HWND h = WinCreateWindow(client, WC_ENTRYFIELD, "", WS_VISIBLE, 10, 320, 120, 20, client, HWND_TOP, 260,
                             nullptr, nullptr);
    // 29 letters and the 3 of "END" make 32 characters, so cursor position 32 further down is just
    // behind the last one.
    std::string text(29, 'm');
    text += "END";
    WinSetWindowText(h, text.c_str());
    WinSendMsg(h, EM_SETSEL, MPFROM2SHORT(0, 0), nullptr);
    // Stored last, so whoever sees the handle also finds the text and the cursor in place.
    entry = h;
  });
  ASSERT_TRUE(PlatDriverWaitFor([&] { return entry.load() != 0; }, 5000));
  HWND h = entry.load();
  ASSERT_TRUE(PlatDriverWaitIdle(client, 20000));
  PlatPresenterSync();
  QImage atStart, atEnd;
  OnGui([&] { atStart = PlatQtWidget(h)->grab().toImage(); });
  QtModelRunOnOwner(client, [h] { WinSendMsg(h, EM_SETSEL, MPFROM2SHORT(32, 32), nullptr); });
  // Waits for the model to have the new cursor first; the picture is then taken after the
  // presenter has caught up with it.
  ASSERT_TRUE(PlatDriverWaitFor([&] { return PlatCtlEntrySel(h).cursor == 32; }, 5000));
  ASSERT_TRUE(PlatDriverWaitIdle(client, 20000));
  PlatPresenterSync();
  OnGui([&] { atEnd = PlatQtWidget(h)->grab().toImage(); });
  // The field, its size and its text are the same in both pictures; between them only the cursor
  // was moved.
  EXPECT_NE(atStart, atEnd);
  // Destruction too belongs to the thread that made the window. The wait after it keeps the window
  // from still being there when the fixture shuts down.
  QtModelRunOnOwner(client, [h] { WinDestroyWindow(h); });
  PlatDriverWaitFor([&] { return !WinIsWindow(0, h); }, 5000);
}

// A list with a horizontal bar draws its rows inside its frame: a row the
// bottom cuts leaves the frame's lower edge as it is with no rows.
TEST_F(PresenterFrame, AListsRowsStayInsideItsFrameAboveItsHorizontalBar) {
  std::atomic<HWND> list{0};
  HWND client = app_.client;
  QtModelRunOnOwner(client, [&list, client] {
    HWND h = WinCreateWindow(client, WC_LISTBOX, "", WS_VISIBLE | LS_HORZSCROLL, 10, 150, 300, 107, client, HWND_TOP,
                             261, nullptr, nullptr);
    list = h;
  });
  ASSERT_TRUE(PlatDriverWaitFor([&] { return list.load() != 0; }, 5000));
  HWND h = list.load();
  ASSERT_TRUE(PlatDriverWaitIdle(client, 20000));
  PlatPresenterSync();
  QImage empty, full;
  // Taken before any row exists, this picture is the reference for what the frame looks like
  // untouched.
  OnGui([&] { empty = PlatQtWidget(h)->grab().toImage(); });
  QtModelRunOnOwner(client, [h] {
    for (int i = 0; i < 40; ++i) {
      std::string text = "App PM_Abstract:FldrContent is Not in the Target File " + std::to_string(i);
      WinSendMsg(h, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(text.c_str()));
    }
  });
  ASSERT_TRUE(PlatDriverWaitFor([&] { return PlatCtlListItems(h).size() == 40; }, 5000));
  ASSERT_TRUE(PlatDriverWaitIdle(client, 20000));
  PlatPresenterSync();
  OnGui([&] { full = PlatQtWidget(h)->grab().toImage(); });
  // The sizes must agree before pixels are compared, since a column beyond the narrower picture
  // has no pixel to read.
  ASSERT_EQ(empty.size(), full.size());
  ASSERT_GT(full.height(), 2);
  const int bottom = full.height() - 1;
  // Only the lowest row of pixels is compared, as the rows of text may change everything above it.
  // The first difference ends the test and names its column.
  for (int x = 0; x < full.width(); ++x) ASSERT_EQ(empty.pixel(x, bottom), full.pixel(x, bottom)) << "at x " << x;
  QtModelRunOnOwner(client, [h] { WinDestroyWindow(h); });
  PlatDriverWaitFor([&] { return !WinIsWindow(0, h); }, 5000);
}

// A dialog with an action bar of its own shows every item of it in the bar,
// none pushed into the bar's overflow button, whatever the dialog's scale.
MRESULT MenuDialogProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_INITDLG) {
    // Loaded with the dialog as its owner, the menu becomes the dialog's FID_MENU child, the id
    // under which the test looks it up. This has to be done on the thread that makes the dialog.
    WinLoadMenu(hwnd, kModule, kMenuId);
    return nullptr;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

TEST_F(PresenterFrame, ADialogsActionBarShowsItsItems) {
  ResDialog dlg;
  dlg.id = 3510;
  dlg.title = "Groups";
  dlg.cx = 200;
  dlg.cy = 120;
  dlg.style = FS_DLGBORDER;
  dlg.frameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
  dlg.controls = {
      {"#7", 10, "", 8, 28, 184, 60, WS_VISIBLE | WS_TABSTOP},
      {"#3", DID_OK, "OK", 8, 6, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT},
  };
  PlatResAddDialog(kModule, dlg);
  HWND owner = app_.frame;
  std::thread worker([owner] {
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    HWND hwndDlg = WinLoadDlg(HWND_DESKTOP, owner, MenuDialogProc, kModule, 3510, nullptr);
    WinProcessDlg(hwndDlg);
    WinDestroyWindow(hwndDlg);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
  });
  HWND hwndDlg = PlatDriverWaitDialog(3510, 5000);
  ASSERT_NE(hwndDlg, 0u);
  ASSERT_TRUE(PlatDriverWaitIdle(hwndDlg, 20000));
  PlatPresenterSync();
  OnGui([&] {
    PmWidget* menu = PlatQtWidget(WinWindowFromID(hwndDlg, FID_MENU));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    QMenuBar* bar = menu->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 1);
    // An item moved to the overflow button has no place inside the bar, so the containment check
    // tells it from one that is shown.
    QRect item = bar->actionGeometry(bar->actions()[0]);
    EXPECT_TRUE(bar->rect().contains(item)) << item.height() << " in " << bar->height();
  });
  // Ends WinProcessDlg on the worker; without it the join below would never return.
  PlatDriverPressButton(hwndDlg, DID_OK);
  worker.join();
}

// The toolbar's buttons are the model's; a click is a press of that button
// and the owner hears of it.
TEST_F(PresenterFrame, ToolbarButtonsAreShownAndPressed) {
  ASSERT_NE(app_.toolbar.load(), 0u);
  OnGui([&] {
    PmWidget* w = PlatQtWidget(app_.toolbar);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->ShownTexts(), (std::vector<std::string>{"Open", "Find"}));
    // One and a half button widths from the left is the middle of the second button, and half a
    // button height the middle of the row.
    Click(w, QPoint(UCM_BUTTON_CX + UCM_BUTTON_CX / 2, UCM_BUTTON_CY / 2));
  });
  EXPECT_TRUE(ReceivedMatching([](const Received& r) {
    return r.msg == WM_CONTROL && (r.mp1 & 0xFFFF) == kToolbar && (r.mp1 >> 16) == UCN_ITEMSELECTED;
  }));
}

// The min/max buttons sit at the right of the title bar; a click on the
// maximize box maximizes the frame, a second one restores it.
TEST_F(PresenterFrame, MaximizeButtonMaximizesAndRestores) {
  // The first round expects the frame maximized, the second restored. Both click the same box, so
  // the second depends on the first having worked.
  for (bool maximized : {true, false}) {
    OnGui([&] {
      PmWidget* minMax = PlatQtWidget(WinWindowFromID(app_.frame, FID_MINMAX));
      PmWidget* title = PlatQtWidget(WinWindowFromID(app_.frame, FID_TITLEBAR));
      ASSERT_NE(minMax, nullptr);
      ASSERT_NE(title, nullptr);
      EXPECT_EQ(minMax->geometry().left(), title->geometry().right() + 1);
      // The maximize box is the right-hand one and about as wide as it is high. For a control of
      // 40 x 20 the click falls at x = 30, the middle of its right half.
      Click(minMax, QPoint(minMax->width() - minMax->height() / 2, minMax->height() / 2));
    });
    EXPECT_TRUE(PlatDriverWaitFor(
        [&] {
          PlatWindowInfo now;
          return PlatQueryWindowInfo(app_.frame, &now) && now.maximized == maximized;
        },
        5000));
    // Brings the widgets to the new layout before the next round measures them and clicks.
    PlatPresenterSync();
  }
}

// Dragging the title bar moves the frame on its own thread: the model's
// position follows the drag, bottom-left origin.
TEST_F(PresenterFrame, TitleBarDragMovesTheFrame) {
  PlatWindowInfo before;
  // The drag is checked against this position, so the test does not depend on where the frame was
  // placed.
  ASSERT_TRUE(PlatQueryWindowInfo(app_.frame, &before));
  OnGui([&] {
    PmWidget* title = PlatQtWidget(WinWindowFromID(app_.frame, FID_TITLEBAR));
    ASSERT_NE(title, nullptr);
    // The mouse's screen positions, taken before the window follows it.
    QPoint start(title->width() / 2, title->height() / 2);
    QPoint globalStart = title->mapToGlobal(start);
    // 30 to the right and 20 down as Qt counts. In the model y grows upwards, so the frame's y
    // must fall by 20.
    QPoint globalEnd = globalStart + QPoint(30, 20);
    // Works the local point out anew from the screen position for each event. The title bar may
    // move along with the drag, and a local point kept from before would then be wrong.
    auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
      QPoint local = title->mapFromGlobal(global);
      QMouseEvent e(type, QPointF(local), QPointF(global), Qt::LeftButton, buttons, Qt::NoModifier);
      QApplication::sendEvent(title, &e);
    };
    send(QEvent::MouseButtonPress, globalStart, Qt::LeftButton);
    send(QEvent::MouseMove, globalEnd, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, globalEnd, Qt::NoButton);
  });
  EXPECT_TRUE(PlatDriverWaitFor(
      [&] {
        PlatWindowInfo now;
        return PlatQueryWindowInfo(app_.frame, &now) && now.x == before.x + 30 && now.y == before.y - 20;
      },
      5000));
  PlatPresenterSync();
  OnGui([&] {
    PmWidget* frame = PlatQtWidget(app_.frame);
    EXPECT_EQ(frame->geometry().left(), before.x + 30);
  });
}

TEST_F(PresenterFrame, PopupMenuShowsItsItemsAndGivesTheChoice) {
  // Posted, so the test thread goes on at once; ClientProc loads and shows the popup on the window
  // thread.
  WinPostMsg(app_.client, WM_USER + 1, MPVOID, MPVOID);
  ASSERT_NE(PlatDriverWaitPopup(5000), 0u);
  QMenu* shown = nullptr;
  ASSERT_TRUE(PlatDriverWaitFor(
      [&] {
        // The cast gives null both when no popup is open and when the open one is not a menu, so
        // the wait simply tries again.
        OnGui([&] { shown = qobject_cast<QMenu*>(QApplication::activePopupWidget()); });
        return shown != nullptr;
      },
      5000));
  OnGui([&] {
    QList<QAction*> actions = shown->actions();
    ASSERT_EQ(actions.size(), 2);
    // The tilde that marks the mnemonic in PM's text is an ampersand in Qt's.
    EXPECT_EQ(actions[0]->text().toStdString(), "&Rename");
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[1]->isEnabled());
    // Triggering an action from code does not close its menu, so the test hides it itself and
    // leaves no open popup for the next test.
    actions[0]->trigger();
    shown->hide();
  });
  EXPECT_TRUE(ReceivedMatching([](const Received& r) {
    return r.msg == WM_COMMAND && (r.mp1 & 0xFFFF) == kRename && (r.mp2 & 0xFFFF) == CMDSRC_MENU;
  }));
}

TEST_F(PresenterFrame, HelpPanelsShowInAHelpWindow) {
  PlatResAddHelpPanel(RES_PROGRAM, 4100, "Main Window", "The main window lists the applications.");
  std::atomic<HWND> help{0};
  std::atomic<bool> dismissed{false};
  HWND frame = app_.frame;
  std::thread worker([&help, &dismissed, frame] {
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    HELPINIT init;
    init.pszHelpLibraryName = "VELTRANE.HLP";
    init.idHelpTable = 4000;
    HWND h = WinCreateHelpInstance(hab, &init);
    WinAssociateHelpInstance(h, frame);
    help = h;
    // HM_RESOURCEID says that the first parameter is a panel's id, here that of the panel
    // registered at the start of the test.
    WinSendMsg(h, HM_DISPLAY_HELP, MPFROMSHORT(4100), MPFROMSHORT(HM_RESOURCEID));
    // The instance's thread takes the dismissal from its queue.
    for (int i = 0; i < 1000 && WinIsWindowVisible(h); ++i) {
      // Lets this thread take its messages between the checks. 1000 rounds of 5 ms give the user's
      // side about five seconds before the loop gives up.
      PlatDriverPump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Asks once more after the loop, because the loop ends both when the window was closed and
    // when time ran out.
    dismissed = !WinIsWindowVisible(h);
    WinDestroyHelpInstance(h);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
  });
  ASSERT_TRUE(PlatDriverWaitFor([&] { return help.load() != 0; }, 5000));
  QWidget* window = nullptr;
  ASSERT_TRUE(PlatDriverWaitFor(
      [&] {
        OnGui([&] { window = PlatQtHelpWidget(); });
        return window != nullptr;
      },
      5000));
  OnGui([&] {
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle().toStdString(), "Main Window");
    // The user closes it with Escape (no window manager may give it a
    // close button): the help instance hears of it.
    SendKey(window, Qt::Key_Escape, Qt::NoModifier, "\x1b");
    // The widget is hidden by the time the key event returns, while the help instance learns of it
    // later on the worker, which dismissed reports.
    EXPECT_FALSE(window->isVisible());
  });
  worker.join();
  EXPECT_TRUE(dismissed.load());
}

namespace {

// Dialog templates render to PNG offscreen, at the size their dialog units
// give in the presenter's font.
// ---- Frame controls, keys and modality as PM has them --------------------------------

TEST_F(PresenterFrame, TheSystemMenuButtonDropsTheSystemMenu) {
  OnGui([&] {
    PmWidget* button = PlatQtWidget(WinWindowFromID(app_.frame, FID_SYSMENU));
    ASSERT_NE(button, nullptr);
    Click(button, QPoint(2, 2));
  });
  ASSERT_NE(PlatDriverWaitPopup(5000), 0u);
  QMenu* shown = nullptr;
  ASSERT_TRUE(PlatDriverWaitFor(
      [&] {
        OnGui([&] { shown = qobject_cast<QMenu*>(QApplication::activePopupWidget()); });
        return shown != nullptr;
      },
      5000));
  OnGui([&] {
    std::vector<std::string> texts;
    std::vector<bool> enabled;
    QAction* maximize = nullptr;
    for (QAction* a : shown->actions()) {
      // Separators have no text of their own and would upset the two lists compared below.
      if (a->isSeparator()) continue;
      texts.push_back(a->text().toStdString());
      enabled.push_back(a->isEnabled());
      if (a->text() == "Ma&ximize") maximize = a;
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"&Restore", "&Move", "&Size", "Mi&nimize", "Ma&ximize", "&Close"}));
    // The frame is neither minimized nor maximized here, so Restore is the one choice greyed out.
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, true, true, true, true}));
    ASSERT_NE(maximize, nullptr);
    maximize->trigger();
    shown->hide();
  });
  ASSERT_TRUE(PlatDriverWaitFor(
      [&] {
        PlatWindowInfo info;
        return PlatQueryWindowInfo(app_.frame, &info) && info.maximized;
      },
      5000));
  // Puts the frame back to its size once the maximized state has been seen. The words of the
  // second parameter give the command's source and whether the pointer was used.
  WinPostMsg(app_.frame, WM_SYSCOMMAND, MPFROMSHORT(SC_RESTORE), MPFROM2SHORT(CMDSRC_MENU, TRUE));
  ASSERT_TRUE(PlatDriverWaitIdle(app_.frame, 20000));
}

TEST_F(PresenterFrame, ArrowKeysInAListMoveItsSelectionWithItsNotices) {
  for (const char* item : {"one", "two", "three"})
    WinSendMsg(app_.list1, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(item));
  PlatPresenterSync();
  OnGui([&] {
    PmWidget* list = PlatQtWidget(app_.list1);
    ASSERT_NE(list, nullptr);
    Click(list, QPoint(5, 5));
  });
  // The click gives the list the focus, and the keys then go to it.
  ASSERT_TRUE(PlatDriverWaitFor([&] { return WinQueryFocus(HWND_DESKTOP) == app_.list1.load(); }, 5000));
  OnGui([&] {
    PmWidget* list = PlatQtWidget(app_.list1);
    SendKey(list, Qt::Key_Down, Qt::NoModifier, "");
    SendKey(list, Qt::Key_Down, Qt::NoModifier, "");
  });
  // The click at (5, 5) selects row 0, and two presses of Down lead to row 2.
  ASSERT_TRUE(PlatDriverWaitFor([&] { return PlatCtlListSelection(app_.list1) == std::vector<LONG>{2}; }, 5000));
  // The arrow keys must be used up by the list; passed on, they could move the focus to another
  // control.
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), app_.list1.load());
  EXPECT_TRUE(ReceivedMatching([](const Received& r) {
    return r.msg == WM_CONTROL && (r.mp1 & 0xFFFF) == kList1 && (static_cast<ULONG>(r.mp1) >> 16) == LN_SELECT;
  }));
}

TEST_F(PresenterFrame, TabAndShiftTabMoveTheFocusBetweenTheControls) {
  WinSetFocus(HWND_DESKTOP, app_.list1);
  std::vector<HWND> seen;
  for (int i = 0; i < 2; ++i) {
    HWND before = WinQueryFocus(HWND_DESKTOP);
    // The key enters through the first list's widget in both rounds, yet the second Tab moves on
    // from the second list, because the model goes by its own focus.
    OnGui([&] { SendKey(PlatQtWidget(app_.list1), Qt::Key_Tab, Qt::NoModifier, "\t"); });
    ASSERT_TRUE(PlatDriverWaitFor([&] { return WinQueryFocus(HWND_DESKTOP) != before; }, 5000));
    seen.push_back(WinQueryFocus(HWND_DESKTOP));
  }
  // Reading order: the two lists side by side, then what lies below them.
  EXPECT_EQ(seen[0], app_.list2.load());
  EXPECT_NE(seen[1], app_.list1.load());
  HWND before = WinQueryFocus(HWND_DESKTOP);
  // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still set.
  OnGui([&] { SendKey(PlatQtWidget(app_.list1), Qt::Key_Backtab, Qt::ShiftModifier, ""); });
  ASSERT_TRUE(PlatDriverWaitFor([&] { return WinQueryFocus(HWND_DESKTOP) != before; }, 5000));
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), app_.list2.load());
}

TEST_F(PresenterFrame, AModalBoxDisablesItsOwnersWindowAndShowsItsTitle) {
  HWND client = app_.client;
  std::atomic<ULONG> answer{0};
  std::thread asker([client, &answer] {
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    // The client is named as owner, but it is the frame around it that gets disabled, as the check
    // on the frame's widget shows.
    answer = WinMessageBox(HWND_DESKTOP, client, "Delete the key?", "Veltrane", 0, MB_YESNO | MB_QUERY | MB_MOVEABLE);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
  });
  HWND box = PlatDriverWaitMessageBox("Delete the key?", 5000);
  ASSERT_NE(box, 0u);
  PlatPresenterSync();
  OnGui([&] {
    PmWidget* frame = PlatQtWidget(app_.frame);
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->isEnabled());
    QWidget* shown = PlatQtMessageBoxWidget(box);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    QLabel* title = shown->findChild<QLabel*>(QStringLiteral("boxTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text().toStdString(), "Veltrane");
  });
  // Answers through the model and not the widget; this lets the worker's WinMessageBox return, and
  // the join with it.
  PlatDriverPressButton(box, MBID_NO);
  asker.join();
  EXPECT_EQ(answer.load(), MBID_NO);
  PlatPresenterSync();
  OnGui([&] { EXPECT_TRUE(PlatQtWidget(app_.frame)->isEnabled()); });
}

TEST_F(PresenterFrame, MinimizeGoesToTheHostAndRestoreGivesTheSameRectangleBack) {
  QRect before;
  OnGui([&] { before = PlatQtWidget(app_.frame)->geometry(); });
  WinPostMsg(app_.frame, WM_SYSCOMMAND, MPFROMSHORT(SC_MINIMIZE), MPFROM2SHORT(CMDSRC_MENU, TRUE));
  ASSERT_TRUE(PlatDriverWaitFor(
      [&] {
        PlatWindowInfo info;
        return PlatQueryWindowInfo(app_.frame, &info) && info.minimized;
      },
      5000));
  PlatPresenterSync();
  // The host window takes the new state on its own thread: it is waited for.
  EXPECT_TRUE(PlatDriverWaitFor(
      [&] {
        bool minimized = false;
        OnGui([&] { minimized = PlatQtWidget(app_.frame)->windowState() & Qt::WindowMinimized; });
        return minimized;
      },
      5000));
  OnGui([&] {
    PmWidget* frame = PlatQtWidget(app_.frame);
    EXPECT_TRUE(frame->windowState() & Qt::WindowMinimized);
    // Its controls go with it; what stays is its icon and title.
    EXPECT_FALSE(PlatQtWidget(app_.client)->isVisibleTo(frame));
    // isVisibleTo asks only whether something between the child and the frame hides it, so the
    // frame's own minimized state does not decide the answer.
    EXPECT_FALSE(PlatQtWidget(WinWindowFromID(app_.frame, FID_TITLEBAR))->isVisibleTo(frame));
    // With the title bar hidden, the frame's own widget has to supply the title.
    EXPECT_EQ(frame->ShownTexts(), std::vector<std::string>{"Presenter test"});
  });
  WinPostMsg(app_.frame, WM_SYSCOMMAND, MPFROMSHORT(SC_RESTORE), MPFROM2SHORT(CMDSRC_MENU, TRUE));
  ASSERT_TRUE(PlatDriverWaitFor(
      [&] {
        PlatWindowInfo info;
        return PlatQueryWindowInfo(app_.frame, &info) && !info.minimized;
      },
      5000));
  PlatPresenterSync();
  EXPECT_TRUE(PlatDriverWaitFor(
      [&] {
        bool restored = false;
        OnGui([&] {
          PmWidget* frame = PlatQtWidget(app_.frame);
          // State and rectangle must both be right in the same round, since the host window can
          // take them one after the other.
          restored = !(frame->windowState() & Qt::WindowMinimized) && frame->geometry() == before;
        });
        return restored;
      },
      5000));
  OnGui([&] {
    PmWidget* frame = PlatQtWidget(app_.frame);
    EXPECT_FALSE(frame->windowState() & Qt::WindowMinimized);
    EXPECT_EQ(frame->geometry(), before);
  });
}

TEST_F(PresenterFrame, ADropDownListOpensRightUnderItsField) {
  std::atomic<HWND> combo{0};
  HWND client = app_.client;
  QtModelRunOnOwner(app_.frame, [client, &combo] {
    // The height of 90 covers the field together with its list, as PM counts it for a combo box,
    // which is why the field's own height is worked out separately below.
    HWND c = WinCreateWindow(client, WC_COMBOBOX, "", WS_VISIBLE | CBS_DROPDOWNLIST, 430, 200, 150, 90, client,
                             HWND_TOP, 205, nullptr, nullptr);
    for (const char* item : {"FAT", "HPFS", "JFS"}) WinSendMsg(c, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(item));
    combo = c;
  });
  ASSERT_TRUE(PlatDriverWaitFor([&] { return combo.load() != 0; }, 5000));
  PlatPresenterSync();
  int fieldBottom = 0;
  OnGui([&] {
    PmWidget* w = PlatQtWidget(combo);
    ASSERT_NE(w, nullptr);
    // The widget may be as high as the whole combo box, so the field is taken as one line of text
    // plus 6 pels, but no more than the widget. With a font 15 high in a widget of 90 that is 21.
    fieldBottom = w->mapToGlobal(QPoint(0, 0)).y() + std::min(w->height(), w->fontMetrics().height() + 6);
    Click(w, QPoint(5, 5));
  });
  QMenu* shown = nullptr;
  ASSERT_TRUE(PlatDriverWaitFor(
      [&] {
        OnGui([&] { shown = qobject_cast<QMenu*>(QApplication::activePopupWidget()); });
        return shown != nullptr;
      },
      5000));
  OnGui([&] {
    // A few pels either way are let through, as the estimate of the field's height need not match
    // the drawn border exactly.
    EXPECT_LE(std::abs(shown->geometry().top() - fieldBottom), 4);
    EXPECT_EQ(shown->actions().size(), 3);
    shown->hide();
  });
}

// Needs no frame and no window thread: the dialog is drawn straight from its registered template
// by the presenter that the environment started.
TEST(PresenterRender, DialogTemplateRendersToPng) {
  ResDialog dlg;
  dlg.id = 3901;
  dlg.title = "Find";
  dlg.cx = 200;
  dlg.cy = 80;
  dlg.controls = {
      {"#5", 10, "~Search for:", 8, 60, 60, 8, WS_VISIBLE | SS_TEXT},
      {"#6", 11, "", 70, 60, 120, 10, WS_VISIBLE | WS_TABSTOP},
      {"#3", 12, "~Case sensitive", 8, 40, 100, 10, WS_VISIBLE | BS_AUTOCHECKBOX},
      {"#3", DID_OK, "OK", 8, 8, 40, 14, WS_VISIBLE | BS_PUSHBUTTON | BS_DEFAULT},
      {"#3", DID_CANCEL, "Cancel", 56, 8, 40, 14, WS_VISIBLE | BS_PUSHBUTTON},
  };
  PlatResAddDialog(kModule, dlg);
  std::string png = fixture::MakeTempDir("presenter_render") + "/dlg3901.png";
  ASSERT_TRUE(PlatPresenterRenderDialog(kModule, 3901, png));
  QImage image(QString::fromStdString(png));
  ASSERT_FALSE(image.isNull());
  // 200 x 80 dialog units are 400 x 160 pels in the model's cell, then
  // scaled to the presenter's font.
  EXPECT_GT(image.width(), 200);
  // The bounds are half and twice the unscaled 400 x 160, so the test holds for different fonts
  // but still catches a picture left in dialog units.
  EXPECT_LE(image.width(), 800);
  EXPECT_GT(image.height(), 80);
  EXPECT_LE(image.height(), 320);
  // Nothing is registered under 3999 here, so the call must report failure.
  EXPECT_FALSE(PlatPresenterRenderDialog(kModule, 3999, png));
  std::remove(png.c_str());
}

}  // namespace

namespace {

// Printing through Qt runs on the printing thread itself: a job of two pages
// written by a worker lands in a PDF with the printer's page and font.
TEST(PresenterPrint, WorkerThreadPrintsThroughQt) {
  std::string pdf = fixture::MakeTempDir("presenter_print") + "/job.pdf";
  // The print backend is shared by the whole process, so the one in use is kept and put back after
  // the worker has finished.
  std::shared_ptr<PlatPrintBackend> previous = PlatSplQueryBackend();
  PlatSplSetBackend(PlatQtPdfPrintBackend(pdf));
  SIZEL page;
  LONG caps[2] = {};
  bool drawn = false;
  std::thread worker([&] {
    DEVOPENSTRUC dop;
    dop.pszLogAddress = "LPT1Q";
    dop.pszDriverName = "IBMNULL";
    dop.pszDataType = "PM_Q_STD";
    // The 4 is the number of leading DEVOPENSTRUC fields to be read, just enough to reach the data
    // type.
    HDC hdc = DevOpenDC(1, OD_QUEUED, "*", 4, &dop, 0);
    // Leaves drawn false, so a device that cannot be opened fails the test after the join.
    if (hdc == 0) return;
    SIZEL none;
    HPS hps = GpiCreatePS(1, hdc, &none, PU_PELS | GPIA_ASSOC);
    GpiQueryPS(hps, &page);
    // Two values are read from CAPS_CHAR_WIDTH on, so caps[0] is the character width and caps[1]
    // the height that follows it.
    DevQueryCaps(hdc, CAPS_CHAR_WIDTH, 2, caps);
    DevEscape(hdc, DEVESC_STARTDOC, 0, nullptr, nullptr, nullptr);
    // The origin is at the bottom left, so the first line starts one character height below the
    // top of the page.
    POINTL at{0, page.cy - caps[1]};
    drawn = GpiCharStringAt(hps, &at, 10, "First page") == GPI_OK;
    POINTL pos[6];
    // Five characters give six positions, the start of each and the end of the last, hence the
    // size of pos.
    drawn = drawn && GpiQueryCharStringPosAt(hps, &at, 0, 5, "abcde", nullptr, pos);
    // Fixed pitch: every character advances by the same width.
    drawn = drawn && pos[5].x - pos[0].x == 5 * (pos[1].x - pos[0].x);
    DevEscape(hdc, DEVESC_NEWFRAME, 0, nullptr, nullptr, nullptr);
    drawn = drawn && GpiCharStringAt(hps, &at, 11, "Second page") == GPI_OK;
    DevEscape(hdc, DEVESC_ENDDOC, 0, nullptr, nullptr, nullptr);
    // The presentation space is tied to the device context, so it is destroyed before the context
    // is closed.
    GpiDestroyPS(hps);
    DevCloseDC(hdc);
  });
  worker.join();
  PlatSplSetBackend(previous);
  EXPECT_TRUE(drawn);
  EXPECT_GT(caps[0], 0);
  EXPECT_GT(caps[1], 0);
  // The page must hold more than 40 characters across and, on the next line, 40 lines down, which
  // fails if page and font were measured in different units.
  EXPECT_GT(page.cx, 40 * caps[0]);
  EXPECT_GT(page.cy, 40 * caps[1]);
  FILE* f = std::fopen(pdf.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Four bytes are read into five zeroed ones, so the text is terminated for the comparison with
  // "%PDF", the mark a PDF file begins with.
  char head[5] = {};
  EXPECT_EQ(std::fread(head, 1, 4, f), 4u);
  std::fclose(f);
  EXPECT_STREQ(head, "%PDF");
  std::remove(pdf.c_str());
}

}  // namespace
