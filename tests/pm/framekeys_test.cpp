// A standard frame as a user works it from the keyboard and its frame
// controls: the system menu with its items under the frame's state, Alt+Space
// and Alt+Minus, Tab between the input controls, and modal windows that take
// their owner's input away until they end.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/pm/winctl.h"
#include "tests/pm/pmtest.h"

namespace {

MRESULT FrameClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class FrameKeysTest : public PmTest {
 protected:
  void SetUp() override {
    PmTest::SetUp();
    ASSERT_TRUE(WinRegisterClass(hab, "FrameKeysClient", FrameClientProc, 0, 0));
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINMAX;
    frame_ = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "FrameKeysClient", "Keys", 0, 0, 1, &client_);
    ASSERT_NE(frame_, 0u);
    WinSetWindowPos(frame_, HWND_TOP, 50, 50, 400, 300, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE);
    // Two lists side by side above an entry field, made in another order.
    entry_ = WinCreateWindow(client_, WC_ENTRYFIELD, "", WS_VISIBLE, 10, 10, 300, 20, client_, HWND_TOP, 3, nullptr,
                             nullptr);
    right_ = WinCreateWindow(client_, WC_LISTBOX, "", WS_VISIBLE, 160, 100, 140, 120, client_, HWND_TOP, 2, nullptr,
                             nullptr);
    left_ = WinCreateWindow(client_, WC_LISTBOX, "", WS_VISIBLE, 10, 100, 140, 120, client_, HWND_TOP, 1, nullptr,
                            nullptr);
    for (const char* item : {"one", "two", "three"}) {
      WinSendMsg(left_, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(item));
      WinSendMsg(right_, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(item));
    }
    PlatDriverPump();
  }
  void TearDown() override {
    WinDestroyWindow(frame_);
    PmTest::TearDown();
  }
  static std::vector<std::pair<std::string, bool>> Items(HWND menu) {
    std::vector<std::pair<std::string, bool>> out;
    for (const PlatMenuItemInfo& item : PlatQueryMenuItems(menu)) {
      if (item.style & MIS_SEPARATOR) continue;
      out.emplace_back(item.text, (item.attribute & MIA_DISABLED) == 0);
    }
    return out;
  }
  HWND frame_ = 0, client_ = 0, left_ = 0, right_ = 0, entry_ = 0;
};

TEST_F(FrameKeysTest, TheSystemMenuOffersWhatTheFramesStateAllows) {
  using Items_t = std::vector<std::pair<std::string, bool>>;
  PlatDriverSysCommand(frame_, SC_SYSMENU);
  PlatDriverPump();
  HWND menu = PlatDriverWaitPopup(2000);
  ASSERT_NE(menu, 0u);
  EXPECT_EQ(Items(menu), (Items_t{{"~Restore", false},
                                  {"~Move", true},
                                  {"~Size", true},
                                  {"Mi~nimize", true},
                                  {"Ma~ximize", true},
                                  {"~Close", true}}));
  // A choice is the frame's system command.
  ASSERT_TRUE(PlatDriverChoosePopup(menu, SC_MAXIMIZE));
  PlatDriverPump();
  PlatWindowInfo info;
  ASSERT_TRUE(PlatQueryWindowInfo(frame_, &info));
  EXPECT_TRUE(info.maximized);

  // Alt+Space opens it again, now for a maximized frame.
  PlatDriverTypeChar(right_, ' ', KC_ALT);
  PlatDriverPump();
  menu = PlatDriverWaitPopup(2000);
  ASSERT_NE(menu, 0u);
  EXPECT_EQ(Items(menu), (Items_t{{"~Restore", true},
                                  {"~Move", false},
                                  {"~Size", false},
                                  {"Mi~nimize", true},
                                  {"Ma~ximize", false},
                                  {"~Close", true}}));
  ASSERT_TRUE(PlatDriverChoosePopup(menu, SC_RESTORE));
  PlatDriverPump();
  ASSERT_TRUE(PlatQueryWindowInfo(frame_, &info));
  EXPECT_FALSE(info.maximized);
  EXPECT_EQ(info.cx, 400);
  EXPECT_EQ(info.cy, 300);
}

TEST_F(FrameKeysTest, MoveAndSizeFollowTheArrowKeysUntilEnterOrEscape) {
  SWP before;
  ASSERT_TRUE(WinQueryWindowPos(frame_, &before));
  // The keys wait in the queue for the tracking that the command starts.
  PlatDriverSysCommand(frame_, SC_MOVE);
  for (USHORT vk : {VK_RIGHT, VK_RIGHT, VK_UP, VK_NEWLINE}) PlatDriverTypeKey(left_, vk);
  PlatDriverPump();
  SWP moved;
  ASSERT_TRUE(WinQueryWindowPos(frame_, &moved));
  EXPECT_EQ(moved.x, before.x + 16);
  EXPECT_EQ(moved.y, before.y + 8);
  EXPECT_EQ(moved.cx, before.cx);

  PlatDriverSysCommand(frame_, SC_SIZE);
  for (USHORT vk : {VK_LEFT, VK_DOWN, VK_NEWLINE}) PlatDriverTypeKey(left_, vk);
  PlatDriverPump();
  SWP sized;
  ASSERT_TRUE(WinQueryWindowPos(frame_, &sized));
  EXPECT_EQ(sized.cx, before.cx - 8);
  EXPECT_EQ(sized.cy, before.cy - 8);

  // Escape gives the rectangle back.
  PlatDriverSysCommand(frame_, SC_MOVE);
  for (USHORT vk : {VK_LEFT, VK_LEFT, VK_ESC}) PlatDriverTypeKey(left_, vk);
  PlatDriverPump();
  SWP back;
  ASSERT_TRUE(WinQueryWindowPos(frame_, &back));
  EXPECT_EQ(back.x, sized.x);
  EXPECT_EQ(back.y, sized.y);
  EXPECT_EQ(PlatDriverUnanswered(), 0u);
}

TEST_F(FrameKeysTest, TabMovesTheFocusInReadingOrderAndArrowsMoveAListsSelection) {
  WinSetFocus(HWND_DESKTOP, left_);
  std::vector<HWND> seen;
  for (int i = 0; i < 4; ++i) {
    PlatDriverTypeKey(WinQueryFocus(HWND_DESKTOP), VK_TAB);
    PlatDriverPump();
    seen.push_back(WinQueryFocus(HWND_DESKTOP));
  }
  EXPECT_EQ(seen, (std::vector<HWND>{right_, entry_, left_, right_}));
  PlatDriverTypeKey(right_, VK_BACKTAB, KC_SHIFT);
  PlatDriverPump();
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), left_);

  for (USHORT vk : {VK_DOWN, VK_DOWN, VK_END, VK_UP, VK_HOME}) PlatDriverTypeKey(left_, vk);
  PlatDriverPump();
  EXPECT_EQ(PlatCtlListSelection(left_), std::vector<LONG>{0});
  PlatDriverTypeKey(left_, VK_PAGEDOWN);
  PlatDriverPump();
  EXPECT_EQ(PlatCtlListSelection(left_), std::vector<LONG>{2});
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), left_);
}

TEST_F(FrameKeysTest, AModalBoxTakesTheInputOfItsOwnersWholeWindow) {
  // The box is owned by the client; the frame, with its menus and frame
  // controls, is what takes no input meanwhile.
  std::atomic<int> enabledDuring{-1};
  std::thread probe([&] {
    HWND box = PlatDriverWaitMessageBox("Sure?", 5000);
    enabledDuring = WinIsWindowEnabled(frame_) ? 1 : 0;
    if (box != 0) PlatDriverPressButton(box, MBID_OK);
  });
  ULONG answer = WinMessageBox(HWND_DESKTOP, client_, "Sure?", "Keys", 0, MB_OK | MB_MOVEABLE);
  probe.join();
  EXPECT_EQ(answer, MBID_OK);
  EXPECT_EQ(enabledDuring.load(), 0);
  EXPECT_TRUE(WinIsWindowEnabled(frame_));
  EXPECT_TRUE(WinIsWindowEnabled(client_));
}

// When a modal window ends, its owner's window is active again with the
// focus where the user left it, so the keyboard goes on working without a
// click; the same when a box owned by a dialog ends, and when a frame
// owned by another one goes away.
TEST_F(FrameKeysTest, WhenAnOwnedWindowEndsItsOwnerHasTheKeyboardAgain) {
  WinSetFocus(HWND_DESKTOP, right_);
  std::thread probe([&] {
    HWND box = PlatDriverWaitMessageBox("Sure?", 5000);
    if (box != 0) PlatDriverPressButton(box, MBID_OK);
  });
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, client_, "Sure?", "Keys", 0, MB_OK | MB_MOVEABLE), MBID_OK);
  probe.join();
  PlatDriverPump();
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), frame_);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), right_);

  // A dialog whose own box ends has the keyboard again; once the dialog ends
  // the frame has it.
  std::atomic<HWND> dialogActive{0}, dialogFocus{0}, entryOfDialog{0};
  PlatDriverExpectDialog(kSampleDialog, [&](HWND dlg) {
    entryOfDialog = WinWindowFromID(dlg, 101);
    WinSetFocus(HWND_DESKTOP, entryOfDialog);
    PlatDriverExpectMessageBox("Keep?", MBID_YES);
    WinMessageBox(HWND_DESKTOP, dlg, "Keep?", "Sample", 0, MB_YESNO | MB_MOVEABLE);
    dialogActive = WinQueryActiveWindow(HWND_DESKTOP);
    dialogFocus = WinQueryFocus(HWND_DESKTOP);
    PlatDriverPressButton(dlg, DID_OK);
  });
  HWND dlg = WinLoadDlg(HWND_DESKTOP, client_, WinDefDlgProc, kSampleModule, kSampleDialog, nullptr);
  ASSERT_NE(dlg, 0u);
  EXPECT_EQ(WinProcessDlg(dlg), DID_OK);
  EXPECT_EQ(dialogActive.load(), dlg);
  EXPECT_EQ(dialogFocus.load(), entryOfDialog.load());
  WinDestroyWindow(dlg);
  PlatDriverPump();
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), frame_);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), right_);

  // A modeless frame owned by this one: closing it gives the keyboard back.
  ULONG flags = FCF_TITLEBAR | FCF_SYSMENU;
  HWND ownedClient = 0;
  HWND owned = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "FrameKeysClient", "Owned", 0, 0, 2, &ownedClient);
  ASSERT_NE(owned, 0u);
  WinSetOwner(owned, frame_);
  WinSetFocus(HWND_DESKTOP, ownedClient);
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), owned);
  WinDestroyWindow(owned);
  PlatDriverPump();
  EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), frame_);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), right_);
}

}  // namespace
