// Dialogs from templates, modal loops on any thread, the default dialog
// procedure and message boxes answered by the driver.
#include <mutex>

#include "tests/pm/pmtest.h"

namespace {

// Runs dialogs and message boxes to their end without a user. A test either queues an answer with
// the driver or starts a second thread, and then enters the modal call, which blocks; the answer
// has to be arranged before that call. SampleDlgProc carries a SampleData through the dialog: the
// name goes into the entry field at WM_INITDLG, and the field and check box are read back on
// DID_OK, so the test can compare what the input left in the struct.
struct SampleData {
  std::string name;     // put into the entry field at WM_INITDLG
  std::string entered;  // read back when OK is pressed
  bool keep = false;
  std::vector<ULONG> commands;      // WM_COMMAND ids the procedure saw
  std::vector<USHORT> sources;
};

// The window pointer is set at WM_INITDLG, so messages that come before it must not touch data;
// they go straight to WinDefDlgProc.
MRESULT SampleDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto* data = static_cast<SampleData*>(WinQueryWindowPtr(hwnd, QWL_USER));
  switch (msg) {
    case WM_INITDLG:
      data = static_cast<SampleData*>(mp2);
      WinSetWindowPtr(hwnd, QWL_USER, data);
      WinSetDlgItemText(hwnd, 101, data->name.c_str());
      return nullptr;
    case WM_COMMAND:
      data->commands.push_back(SHORT1FROMMP(mp1));
      data->sources.push_back(SHORT1FROMMP(mp2));
      if (SHORT1FROMMP(mp1) == DID_OK) {
        // The controls are read here because WinDlgBox destroys the dialog before it returns. The
        // buffer takes 63 characters and the terminating zero.
        char buf[64];
        WinQueryDlgItemText(hwnd, 101, sizeof buf, buf);
        data->entered = buf;
        data->keep = SHORT1FROMMR(WinSendDlgItemMsg(hwnd, 102, BM_QUERYCHECK, nullptr, nullptr)) == 1;
      }
      // No return here: WinDefDlgProc ends the dialog with the command id, which becomes the
      // result of WinDlgBox.
      break;
    default:
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

using DialogTest = PmTest;

TEST_F(DialogTest, SampleDialogDrivenEndToEnd) {
  SampleData data;
  data.name = "OS2.INI";
  PlatDriverExpectDialog(kSampleDialog, [](HWND dlg) {
    EXPECT_EQ(PlatDriverWindowText(dlg), "Sample Settings");
    EXPECT_EQ(PlatDriverItemText(dlg, 101), "OS2.INI");
    WinSetDlgItemText(dlg, 101, "USER.INI");
    EXPECT_TRUE(PlatDriverClickItem(dlg, 102));
    // Enter presses the default button.
    PlatDriverPressEnter(WinWindowFromID(dlg, 101));
  });
  ULONG r = WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, SampleDlgProc, kSampleModule, kSampleDialog, &data);
  EXPECT_EQ(r, DID_OK);
  EXPECT_EQ(data.entered, "USER.INI");
  EXPECT_TRUE(data.keep);
  ASSERT_FALSE(data.commands.empty());
  EXPECT_EQ(data.commands.back(), DID_OK);
  EXPECT_EQ(data.sources.back(), CMDSRC_PUSHBUTTON);
  EXPECT_EQ(PlatDriverUnanswered(), 0u);
}

// An entry field that gets the focus from the dialog, when it opens or by
// Tab, has its text selected: what the user types replaces it.
TEST_F(DialogTest, TypingReplacesTheTextOfAnEntryFieldReachedByTheKeyboard) {
  SampleData data;
  data.name = "OS2.INI";
  PlatDriverExpectDialog(kSampleDialog, [](HWND dlg) {
    HWND entry = WinWindowFromID(dlg, 101);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), entry);
    PlatDriverTypeText(entry, "USER.INI");
    PlatDriverPressEnter(entry);
  });
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, SampleDlgProc, kSampleModule, kSampleDialog, &data), DID_OK);
  // Had the field's text not been selected, the typed characters would have joined OS2.INI instead
  // of replacing it.
  EXPECT_EQ(data.entered, "USER.INI");

  PlatDriverExpectDialog(kSampleDialog, [](HWND dlg) {
    HWND box = WinWindowFromID(dlg, 102);
    // The focus starts on the entry field, so it is moved to the check box first; Shift+Tab then
    // has to bring it back. This second run fills the field with OS2.INI again, as data.name is
    // unchanged.
    WinSetFocus(HWND_DESKTOP, box);
    PlatDriverTypeKey(box, VK_BACKTAB, KC_SHIFT);
    PlatDriverPump();
    HWND entry = WinWindowFromID(dlg, 101);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), entry);
    PlatDriverTypeText(entry, "X.INI");
    PlatDriverPressEnter(entry);
  });
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, SampleDlgProc, kSampleModule, kSampleDialog, &data), DID_OK);
  EXPECT_EQ(data.entered, "X.INI");
}

TEST_F(DialogTest, EscapeGivesCommandTwoEvenWithoutAButtonTwo) {
  SampleData data;
  PlatDriverExpectDialog(kNoCancelDialog, [](HWND dlg) {
    EXPECT_EQ(WinWindowFromID(dlg, DID_CANCEL), 0u);
    PlatDriverPressEscape(WinWindowFromID(dlg, 111));
  });
  ULONG r = WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, SampleDlgProc, kSampleModule, kNoCancelDialog, &data);
  EXPECT_EQ(r, DID_CANCEL);
  // Exactly one command arrives: Escape becomes DID_CANCEL without a button of that id to press.
  EXPECT_EQ(data.commands, std::vector<ULONG>{DID_CANCEL});
}

TEST_F(DialogTest, MissingTemplateFailsWithTheErrorResult) {
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, SampleDlgProc, kSampleModule, 4711, nullptr), DID_ERROR);
  EXPECT_EQ(ERRORIDERROR(WinGetLastError(hab)), PMERR_RESOURCE_NOT_FOUND);
  EXPECT_EQ(WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, SampleDlgProc, kSampleModule, 4711, nullptr), 0u);
}

TEST_F(DialogTest, ModelessDialogLaterRunsModallyThenIsDestroyed) {
  SampleData data;
  // WinLoadDlg sends WM_INITDLG but leaves the dialog hidden; WinProcessDlg shows it and runs its
  // loop. Dismissing only hides it, so the window is still valid afterwards and the caller has to
  // destroy it, unlike with WinDlgBox.
  HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, SampleDlgProc, kSampleModule, kSampleDialog, &data);
  ASSERT_NE(dlg, 0u);
  EXPECT_FALSE(WinIsWindowVisible(dlg));
  EXPECT_NE(WinWindowFromID(dlg, 102), 0u);
  PlatDriverExpectDialog(kSampleDialog, [](HWND d) { PlatDriverPressButton(d, DID_CANCEL); });
  EXPECT_EQ(WinProcessDlg(dlg), DID_CANCEL);
  EXPECT_TRUE(WinIsWindow(hab, dlg));
  EXPECT_FALSE(WinIsWindowVisible(dlg));
  EXPECT_TRUE(WinDestroyWindow(dlg));
  EXPECT_FALSE(WinIsWindow(hab, dlg));
}

std::atomic<int> gServed{0};
MRESULT CountProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_USER + 16) {
    ++gServed;
    return nullptr;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

TEST_F(DialogTest, ModalDialogOnAWorkerWhileTheWindowThreadServesPosts) {
  WinRegisterClass(0, "PmTestCount", CountProc, 0, 0);
  HWND main = WinCreateWindow(HWND_OBJECT, "PmTestCount", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0, nullptr, nullptr);
  gServed = 0;
  SampleData data;
  data.name = "from the worker";
  std::atomic<ULONG> result{0};
  // The dialog loop blocks the worker, not this thread. The result stays 0 until WinDlgBox
  // returns, which tells a running dialog from an ended one, as DID_OK is not 0.
  PmThread worker([&] {
    result = WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, SampleDlgProc, kSampleModule, kSampleDialog, &data);
  });
  HWND dlg = PlatDriverWaitDialog(kSampleDialog, 5000);
  ASSERT_NE(dlg, 0u);
  EXPECT_EQ(PlatDriverItemText(dlg, 101), "from the worker");
  PlatWindowInfo info;
  ASSERT_TRUE(PlatQueryWindowInfo(dlg, &info));
  EXPECT_TRUE(info.modal);
  // The posts go to a window of this thread, so it is this thread's pump that delivers them: five
  // posts, five counts, while the dialog is still up.
  for (int i = 0; i < 5; ++i) WinPostMsg(main, WM_USER + 16, nullptr, nullptr);
  PlatDriverPump();
  EXPECT_EQ(gServed.load(), 5);
  EXPECT_EQ(result.load(), 0u);  // still up
  EXPECT_TRUE(PlatDriverPressButton(dlg, DID_OK));
  EXPECT_TRUE(PlatDriverWaitModalEnd(dlg, 5000));
  worker.Join();
  EXPECT_EQ(result.load(), DID_OK);
  EXPECT_EQ(data.entered, "from the worker");
}

TEST_F(DialogTest, MessageBoxesOnTwoThreadsAnsweredByTheDriver) {
  std::atomic<ULONG> a{0}, b{0};
  PmThread first([&] { a = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "First question?", "Veltrane", 0, MB_YESNO | MB_QUERY | MB_MOVEABLE); });
  PmThread second([&] {
    b = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Second question?", "Install or Setup", 0,
                      MB_YESNOCANCEL | MB_WARNING | MB_MOVEABLE);
  });
  // The second box is answered first: the driver picks a box by part of its text, so the order in
  // which the threads get theirs up does not matter.
  PlatMsgBoxRecord r2 = PlatDriverAnswerMessageBox("Second", MBID_CANCEL, 5000);
  PlatMsgBoxRecord r1 = PlatDriverAnswerMessageBox("First", MBID_NO, 5000);
  ASSERT_NE(r1.hwnd, 0u);
  ASSERT_NE(r2.hwnd, 0u);
  first.Join();
  second.Join();
  EXPECT_EQ(a.load(), MBID_NO);
  EXPECT_EQ(b.load(), MBID_CANCEL);
  EXPECT_EQ(r1.caption, "Veltrane");
  EXPECT_EQ(r2.caption, "Install or Setup");
  EXPECT_EQ(r2.style & 0x0F, MB_YESNOCANCEL);
  EXPECT_EQ(r2.style & MB_WARNING, MB_WARNING);
  std::vector<PlatMsgBoxRecord> all = PlatDriverMessageBoxes();
  ASSERT_EQ(all.size(), 2u);
  for (const PlatMsgBoxRecord& r : all) EXPECT_NE(r.answer, 0u);
}

TEST_F(DialogTest, MessageBoxButtonsAndKeys) {
  struct Case {
    ULONG style;
    ULONG press;     // button pressed, 0: key instead
    USHORT key;      // VK_ESC or VK_NEWLINE
    ULONG expected;
  };
  // Escape gives Cancel where there is one and OK in a box with only OK. Enter presses the default
  // button: with MB_DEFBUTTON2 on Yes/No that is the second, No.
  const Case cases[] = {
      {MB_OK | MB_WARNING, MBID_OK, 0, MBID_OK},
      {MB_OKCANCEL | MB_QUERY, MBID_CANCEL, 0, MBID_CANCEL},
      {MB_YESNO | MB_ERROR, MBID_YES, 0, MBID_YES},
      {MB_YESNOCANCEL | MB_INFORMATION, 0, VK_ESC, MBID_CANCEL},
      {MB_YESNO | MB_DEFBUTTON2, 0, VK_NEWLINE, MBID_NO},
      {MB_OK, 0, VK_ESC, MBID_OK},
  };
  for (const Case& c : cases) {
    if (c.press != 0) {
      PlatDriverExpectMessageBox("Question", c.press);
    } else {
      USHORT key = c.key;
      // WinMessageBox blocks this thread until the box ends, so the key has to come from another
      // one, which waits for the box first.
      PmThread typist([key] {
        HWND box = PlatDriverWaitMessageBox("Question", 5000);
        PlatDriverTypeKey(box, key);
      });
      EXPECT_EQ(WinMessageBox(HWND_DESKTOP, 0, "Question", "Caption", 0, c.style), c.expected) << c.style;
      continue;
    }
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, 0, "Question", "Caption", 0, c.style), c.expected) << c.style;
  }
  // A button the box does not have cannot be pressed.
  PmThread wrong([] {
    HWND box = PlatDriverWaitMessageBox("Only OK", 5000);
    EXPECT_FALSE(PlatDriverPressButton(box, MBID_YES));
    EXPECT_TRUE(PlatDriverPressButton(box, MBID_OK));
  });
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, 0, "Only OK", "Caption", 0, MB_OK), MBID_OK);
}

TEST_F(DialogTest, UnansweredMessageBoxEndsAfterTheModalLimit) {
  PlatDriverOptions options;
  // With no answer queued, the limit is what ends the box: after 100 ms WinMessageBox returns
  // MBID_ERROR and the driver counts one unanswered window.
  options.modalLimitMs = 100;
  PlatDriverStart(options);
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, 0, "Nobody answers", "Veltrane", 0, MB_OK), MBID_ERROR);
  EXPECT_EQ(PlatDriverUnanswered(), 1u);
}

TEST_F(DialogTest, MessageBoxOwnedByADisabledFrameReenablesIt) {
  ULONG flags = FCF_TITLEBAR;
  HWND frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, nullptr, "Owner", 0, 0, 0, nullptr);
  ASSERT_NE(frame, 0u);
  PmThread check([frame] {
    // The empty text matches the box that is up, here "Owned". The frame is checked before the
    // press, because ending the box enables it again.
    HWND box = PlatDriverWaitMessageBox("", 5000);
    EXPECT_FALSE(WinIsWindowEnabled(frame));
    PlatDriverPressButton(box, MBID_OK);
  });
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, frame, "Owned", "Veltrane", 0, MB_OK | MB_MOVEABLE), MBID_OK);
  check.Join();
  EXPECT_TRUE(WinIsWindowEnabled(frame));
  auto boxes = PlatDriverMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, frame);
  WinDestroyWindow(frame);
}

}  // namespace

namespace {

TEST_F(DialogTest, DismissFromAnotherThreadEndsTheLoopAndHidesTheDialog) {
  HWND dlg = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, kSampleModule, kSampleDialog, nullptr);
  ASSERT_NE(dlg, 0u);
  std::thread other([dlg] {
    // Part of the title is enough: "Sample" finds "Sample Settings". The 0 passed to WinDismissDlg
    // comes back from WinProcessDlg.
    ASSERT_EQ(PlatDriverWaitDialogTitled("Sample", 5000), dlg);
    WinDismissDlg(dlg, 0);
  });
  EXPECT_EQ(WinProcessDlg(dlg), 0u);
  other.join();
  EXPECT_FALSE(WinIsWindowVisible(dlg));
  WinDestroyWindow(dlg);
}

}  // namespace
