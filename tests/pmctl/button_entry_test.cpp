// Buttons, entry fields, title bars and number fields.
#include <string>

#include "tests/pmctl/ctltest.h"

namespace {

using ButtonTest = CtlTest;

TEST_F(ButtonTest, AutoCheckBoxCanBeUncheckedInItsClickHandler) {
  HWND box = Make(WC_BUTTON, 2020, BS_AUTOCHECKBOX, "Select New Repair Logging File:");
  // gCtlOnControl is a plain function pointer, so the handler can't capture anything and reaches
  // the box through this static.
  static HWND sBox;
  sBox = box;
  gCtlOnControl = [](HWND, MPARAM mp1, MPARAM) -> MRESULT {
    // The box has already toggled itself when BN_CLICKED arrives, so the handler reads 1. Its
    // BM_SETCHECK must then stick: the final check below is 0, which would fail if the box toggled
    // after the notice.
    if (SHORT2FROMMP(mp1) == BN_CLICKED) {
      EXPECT_EQ(SHORT1FROMMR(WinSendMsg(sBox, BM_QUERYCHECK, MPVOID, MPVOID)), 1);
      WinSendMsg(sBox, BM_SETCHECK, MPFROMSHORT(0), MPVOID);
    }
    return nullptr;
  };
  ASSERT_TRUE(PlatDriverClickItem(owner, 2020));
  PlatDriverPump();
  // Exactly one code: clearing the check from inside the handler must not raise a second
  // BN_CLICKED.
  EXPECT_EQ(Codes(2020), (std::vector<USHORT>{BN_CLICKED}));
  EXPECT_EQ(PlatCtlButtonCheck(box), 0);
}

TEST_F(ButtonTest, RadioGroupsCheckOneAndReportDoubleClicks) {
  // WS_GROUP opens a group that runs to the next control carrying it. Thus r1, r2 and r3 belong
  // together and "Elsewhere" starts a group of its own.
  HWND r1 = Make(WC_BUTTON, 1705, BS_AUTORADIOBUTTON | WS_GROUP, "Report Only");
  HWND r2 = Make(WC_BUTTON, 1706, BS_AUTORADIOBUTTON, "Do Repair");
  HWND r3 = Make(WC_BUTTON, 1713, BS_AUTORADIOBUTTON, "Do Selected");
  HWND other = Make(WC_BUTTON, 1800, BS_AUTORADIOBUTTON | WS_GROUP, "Elsewhere");
  WinSendMsg(other, BM_SETCHECK, MPFROMSHORT(1), MPVOID);
  WinSendMsg(r1, BM_SETCHECK, MPFROMSHORT(1), MPVOID);
  // BM_CLICK acts as a user's click, so r3 takes the check and the automatic style clears r1.
  WinSendMsg(r3, BM_CLICK, MPFROMSHORT(FALSE), MPVOID);
  EXPECT_EQ(PlatCtlButtonCheck(r1), 0);
  EXPECT_EQ(PlatCtlButtonCheck(r3), 1);
  EXPECT_EQ(PlatCtlButtonCheck(other), 1);  // another group
  // The index counts from 0 within the group of the button asked: r1 is 0, r2 is 1, r3 is 2. The
  // cast to SHORT keeps a negative answer negative.
  EXPECT_EQ(static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(r1, BM_QUERYCHECKINDEX, MPVOID, MPVOID))), 2);
  // The double click goes straight in as a mouse message, and r2 reports it as BN_DBLCLICKED with
  // no BN_CLICKED beside it.
  WinSendMsg(r2, WM_BUTTON1DBLCLK, MPVOID, MPVOID);
  EXPECT_EQ(Codes(1713), (std::vector<USHORT>{BN_CLICKED}));
  EXPECT_EQ(Codes(1706), (std::vector<USHORT>{BN_DBLCLICKED}));
}

TEST_F(ButtonTest, PushButtonsPostCommandsAndHelpButtonsHelp) {
  Make(WC_BUTTON, DID_OK, BS_PUSHBUTTON | BS_DEFAULT, "OK");
  Make(WC_BUTTON, 256, BS_PUSHBUTTON | BS_HELP, "Help");
  PlatDriverClickItem(owner, DID_OK);
  PlatDriverClickItem(owner, 256);
  // Button commands are posted, not sent, so gCtlCommands fills only once the queue has been
  // pumped.
  PlatDriverPump();
  // This has to be an ASSERT because the lines below index entries 0 and 1.
  ASSERT_EQ(gCtlCommands.size(), 2u);
  EXPECT_EQ(gCtlCommands[0].msg, WM_COMMAND);
  EXPECT_EQ(SHORT1FROMMP(gCtlCommands[0].mp1), DID_OK);
  EXPECT_EQ(SHORT1FROMMP(gCtlCommands[0].mp2), CMDSRC_PUSHBUTTON);
  EXPECT_EQ(gCtlCommands[1].msg, WM_HELP);
}

TEST_F(ButtonTest, TitleBarHighlight) {
  HWND tb = Make(WC_TITLEBAR, FID_TITLEBAR, 0, "Applications");
  EXPECT_FALSE(WinSendMsg(tb, TBM_QUERYHILITE, MPVOID, MPVOID));
  EXPECT_TRUE(WinSendMsg(tb, TBM_SETHILITE, MPFROMSHORT(TRUE), MPVOID));
  EXPECT_TRUE(WinSendMsg(tb, TBM_QUERYHILITE, MPVOID, MPVOID));
  EXPECT_TRUE(PlatCtlTitleHilite(tb));
}

TEST_F(ButtonTest, NumberFieldKeepsItsLimits) {
  HWND spin = Make(WC_SPINBUTTON, 415, SPBS_NUMERICONLY | SPBS_MASTER);
  // The upper limit comes first and the lower one second, giving a range of 1 to 100.
  WinSendMsg(spin, SPBM_SETLIMITS, MPFROMLONG(100), MPFROMLONG(1));
  WinSendMsg(spin, SPBM_SETCURRENTVALUE, MPFROMLONG(20), MPVOID);
  LONG v = 0;
  EXPECT_TRUE(WinSendMsg(spin, SPBM_QUERYVALUE, MPFROMP(&v), MPFROM2SHORT(0, SPBQ_UPDATEIFVALID)));
  EXPECT_EQ(v, 20);
  // 500 lies above the upper limit, so the field settles on 100, and its shown text must follow
  // the value.
  WinSendMsg(spin, SPBM_SETCURRENTVALUE, MPFROMLONG(500), MPVOID);
  EXPECT_EQ(PlatCtlSpinValue(spin), 100);
  EXPECT_EQ(PlatDriverWindowText(spin), "100");
}

using EntryTest = CtlTest;

TEST_F(EntryTest, LimitTextSelectionAndNotices) {
  HWND ef = Make(WC_ENTRYFIELD, 302, ES_MARGIN);
  EXPECT_EQ(PlatCtlEntryLimit(ef), ENTRY_DEFAULT_LIMIT);
  EXPECT_TRUE(WinSendMsg(ef, EM_SETTEXTLIMIT, MPFROMSHORT(360), MPVOID));
  WinSetWindowText(ef, "USER.INI");
  // Text set by the program also raises EN_CHANGE, once per call and not once per character.
  EXPECT_EQ(Codes(302), (std::vector<USHORT>{EN_CHANGE}));
  EXPECT_EQ(WinQueryWindowTextLength(ef), 8);
  // A lower limit: typing stops at it.
  WinSendMsg(ef, EM_SETTEXTLIMIT, MPFROMSHORT(9), MPVOID);
  // An empty selection at 8, behind the last character of "USER.INI", makes typing append. X
  // brings the length to the limit of 9, and Y is refused.
  WinSendMsg(ef, EM_SETSEL, MPFROM2SHORT(8, 8), MPVOID);
  PlatDriverTypeText(ef, "XY");
  PlatDriverPump();
  EXPECT_EQ(PlatCtlEntryText(ef), "USER.INIX");
  // Text set by the program is cut to the limit.
  WinSetWindowText(ef, "C:\\OS2\\OS2.INI");
  // The path has 14 characters; the first 9 stay.
  EXPECT_EQ(PlatCtlEntryText(ef), "C:\\OS2\\OS");
  // Selection and first visible character.
  EXPECT_TRUE(WinSendMsg(ef, EM_SETSEL, MPFROM2SHORT(2, 5), MPVOID));
  // The answer packs the start of the selection in the low half and its end in the high half.
  EXPECT_EQ(SHORT1FROMMR(WinSendMsg(ef, EM_QUERYSEL, MPVOID, MPVOID)), 2);
  EXPECT_EQ(SHORT2FROMMR(WinSendMsg(ef, EM_QUERYSEL, MPVOID, MPVOID)), 5);
  gCtlNotices.clear();
  EXPECT_TRUE(WinSendMsg(ef, EM_SETFIRSTCHAR, MPFROMSHORT(3), MPVOID));
  EXPECT_EQ(Codes(302), (std::vector<USHORT>{EN_SCROLL}));
  EXPECT_EQ(SHORT1FROMMR(WinSendMsg(ef, EM_QUERYFIRSTCHAR, MPVOID, MPVOID)), 3);
  // A limit no buffer can hold is refused with the memory notice.
  gCtlNotices.clear();
  // 40000 is more than a signed 16-bit SHORT can hold, whose maximum is 32767.
  EXPECT_FALSE(WinSendMsg(ef, EM_SETTEXTLIMIT, MPFROMSHORT(40000), MPVOID));
  EXPECT_EQ(Codes(302), (std::vector<USHORT>{EN_MEMERROR}));
}

TEST_F(EntryTest, ReadOnlyAndNumbers) {
  HWND ef = Make(WC_ENTRYFIELD, 3501, ES_READONLY, "58");
  PlatDriverTypeText(ef, "9");
  PlatDriverPump();
  EXPECT_EQ(PlatCtlEntryText(ef), "58");
  EXPECT_TRUE(WinSendMsg(ef, EM_QUERYREADONLY, MPVOID, MPVOID));
  SHORT n = 0;
  // The dialog item call works on the plain owner window because the field is its child with id
  // 3501.
  EXPECT_TRUE(WinQueryDlgItemShort(owner, 3501, &n, FALSE));
  EXPECT_EQ(n, 58);
}

TEST_F(EntryTest, KeysItDoesNotUseGoToTheOwner) {
  HWND ef = Make(WC_ENTRYFIELD, 302);
  // SetUp does not empty gCtlChars, so the test does it before it counts.
  gCtlChars.clear();
  WinSendMsg(ef, WM_CHAR, MPFROMSHORT(KC_VIRTUALKEY), MPFROM2SHORT(0, VK_NEWLINE));
  ASSERT_EQ(gCtlChars.size(), 1u);
  EXPECT_EQ(gCtlChars[0], VK_NEWLINE);
  PlatDriverTypeText(ef, "ab");
  PlatDriverPump();
  WinSendMsg(ef, WM_CHAR, MPFROMSHORT(KC_VIRTUALKEY), MPFROM2SHORT(0, VK_BACKSPACE));
  EXPECT_EQ(PlatCtlEntryText(ef), "a");
  // Letters and Backspace are used up by the field, so the owner's count stays at the single Enter
  // from above.
  EXPECT_EQ(gCtlChars.size(), 1u);
}

}  // namespace

namespace {

using TitleTest = CtlTest;

std::vector<ULONG> gFrameMoves;
PFNWP gFrameProc = nullptr;
// Counts WM_MOVE and hands every message on to the frame's former procedure; without that call the
// frame would lose its own behaviour.
MRESULT MoveSpy(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_MOVE) gFrameMoves.push_back(msg);
  return gFrameProc(hwnd, msg, mp1, mp2);
}

TEST_F(TitleTest, DraggingTheTitleBarMovesTheFrame) {
  ULONG flags = FCF_TITLEBAR | FCF_SIZEBORDER;
  HWND frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, nullptr, "Panes", 0, 0, 0, nullptr);
  ASSERT_NE(frame, 0u);
  gFrameProc = WinSubclassWindow(frame, MoveSpy);
  WinSetWindowPos(frame, 0, 100, 100, 300, 200, SWP_MOVE | SWP_SIZE | SWP_SHOW);
  PlatDriverPump();
  // Placing the frame may itself cause WM_MOVE, so the queue is drained and the list emptied
  // before the drag starts.
  gFrameMoves.clear();
  HWND title = WinWindowFromID(frame, FID_TITLEBAR);
  ASSERT_NE(title, 0u);
  // The pointer travels from (10, 5) to (30, 15), which is 20 across and 10 up. A frame at (100,
  // 100) must therefore end at (120, 110).
  WinSendMsg(title, WM_BUTTON1DOWN, MPFROM2SHORT(10, 5), MPVOID);
  WinSendMsg(title, WM_MOUSEMOVE, MPFROM2SHORT(30, 15), MPVOID);
  WinSendMsg(title, WM_BUTTON1UP, MPFROM2SHORT(30, 15), MPVOID);
  PlatDriverPump();
  SWP swp;
  ASSERT_TRUE(WinQueryWindowPos(frame, &swp));
  EXPECT_EQ(swp.x, 120);
  EXPECT_EQ(swp.y, 110);
  EXPECT_FALSE(gFrameMoves.empty());
  // The frame's parent is the desktop, not the fixture's owner window, so destroying the owner in
  // TearDown would not cover it.
  WinDestroyWindow(frame);
}

}  // namespace
