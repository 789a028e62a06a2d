// Multi-line edits: offsets, lines and line lengths counted with "\n" as
// one character, import without translation advancing the insertion point,
// editing of a selection, insert and overwrite typing.
#include <cstring>
#include <string>

#include "platform/pm/winctl_mle.h"
#include "tests/pmctl/ctltest.h"

namespace {

// Two lines of a hex dump: a full line of 37 characters and a short last
// line of 29 + 5.
const std::string kFull = "0000: 4142 4344 4546 4748 \"ABCDEFGH\"\n";
const std::string kShort = "0008: 4142 4344 45" + std::string(7, ' ') + " \"ABCDE\"\n";

TEST(MleRules, LineArithmeticCountsTheLineEnd) {
  ASSERT_EQ(kFull.size(), 37u);
  ASSERT_EQ(kShort.size(), 34u);  // 29 + the 5 bytes
  const std::string text = kFull + kShort;
  struct Case {
    LONG ipt;
    LONG line;
    LONG length;
  } cases[] = {
      {0, 0, 37}, {36, 0, 37},   // the "\n" belongs to its line
      {37, 1, 34}, {70, 1, 34},
      {71, 2, 0},                // after the last "\n": an empty last line
      {72, -1, -1},              // beyond the text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlatMleLineFromChar(text, c.ipt), c.line) << c.ipt;
    EXPECT_EQ(PlatMleLineLength(text, c.ipt), c.length) << c.ipt;
  }
  EXPECT_EQ(PlatMleLineCount(text), 3);
  EXPECT_EQ(PlatMleCharFromLine(text, 0), 0);
  EXPECT_EQ(PlatMleCharFromLine(text, 1), 37);
  EXPECT_EQ(PlatMleCharFromLine(text, 2), 71);
  EXPECT_EQ(PlatMleCharFromLine(text, 3), -1);
  // Without a final line end the last line has no "\n" to count.
  EXPECT_EQ(PlatMleLineLength("ab\ncd", 4), 2);
  EXPECT_EQ(PlatMleLineCount(""), 1);
}

TEST(MleRules, FormatsTranslateLineEndsExceptNoTrans) {
  EXPECT_EQ(PlatMleFromFormat("a\r\nb\n", MLFIE_NOTRANS), "a\r\nb\n");
  EXPECT_EQ(PlatMleFromFormat("a\r\nb\n", MLFIE_CFTEXT), "a\nb\n");
  EXPECT_EQ(PlatMleFormatLength("a\nb\n", MLFIE_NOTRANS), 4);
  EXPECT_EQ(PlatMleFormatLength("a\nb\n", MLFIE_CFTEXT), 6);
}

using MleTest = CtlTest;

LONG Send(HWND h, ULONG msg, LONG a = 0, LONG b = 0) {
  return static_cast<LONG>(LONGFROMMR(WinSendMsg(h, msg, MPFROMLONG(static_cast<ULONG>(a)), MPFROMLONG(static_cast<ULONG>(b)))));
}

TEST_F(MleTest, ImportWithoutTranslationAdvancesTheInsertionPoint) {
  HWND mle = Make(WC_MLE, 3, MLS_VSCROLL | MLS_IGNORETAB);
  ASSERT_NE(mle, 0u);
  Send(mle, MLM_SETTEXTLIMIT, -1);
  Send(mle, MLM_FORMAT, MLFIE_NOTRANS);
  std::string chunk1 = kFull;
  std::string chunk2 = kShort;
  char buffer[128];
  std::memcpy(buffer, chunk1.c_str(), chunk1.size() + 1);
  WinSendMsg(mle, MLM_SETIMPORTEXPORT, MPFROMP(buffer), MPFROMLONG(sizeof buffer));
  IPT pos = 0;
  EXPECT_EQ(LONGFROMMR(WinSendMsg(mle, MLM_IMPORT, MPFROMP(&pos), MPFROMLONG(static_cast<ULONG>(chunk1.size())))),
            chunk1.size());
  EXPECT_EQ(pos, 37);
  std::memcpy(buffer, chunk2.c_str(), chunk2.size() + 1);
  WinSendMsg(mle, MLM_IMPORT, MPFROMP(&pos), MPFROMLONG(static_cast<ULONG>(chunk2.size())));
  EXPECT_EQ(pos, 71);
  EXPECT_EQ(PlatCtlMleText(mle), kFull + kShort);
  EXPECT_EQ(Send(mle, MLM_QUERYTEXTLENGTH), 71);
  EXPECT_EQ(Send(mle, MLM_QUERYLINECOUNT), 3);
  EXPECT_EQ(Send(mle, MLM_LINEFROMCHAR, 40), 1);
  EXPECT_EQ(Send(mle, MLM_CHARFROMLINE, 1), 37);
  EXPECT_EQ(Send(mle, MLM_QUERYLINELENGTH, 37), 34);
  // -1 means the cursor's position.
  Send(mle, MLM_SETSEL, 45, 45);
  EXPECT_EQ(Send(mle, MLM_LINEFROMCHAR, -1), 1);
  EXPECT_EQ(Send(mle, MLM_QUERYLINELENGTH, -1), 34);
}

TEST_F(MleTest, RewritingOneLineThroughTheSelection) {
  HWND mle = Make(WC_MLE, 3);
  WinSendMsg(mle, MLM_INSERT, MPFROMP((kFull + kShort).c_str()), MPVOID);
  // Select line 1 whole and fetch it.
  LONG start = Send(mle, MLM_CHARFROMLINE, 1);
  LONG len = Send(mle, MLM_QUERYLINELENGTH, start);
  Send(mle, MLM_SETSEL, start, start + len);
  char line[360] = {};
  EXPECT_EQ(Send(mle, MLM_QUERYSEL, MLFQS_MINSEL), 37);
  EXPECT_EQ(Send(mle, MLM_QUERYSEL, MLFQS_MAXSEL), 71);
  EXPECT_EQ(LONGFROMMR(WinSendMsg(mle, MLM_QUERYSELTEXT, MPFROMP(line), MPVOID)), 34u);
  EXPECT_EQ(std::string(line), kShort);
  // Delete the old line and insert the new one where it stood.
  Send(mle, MLM_CLEAR);
  std::string fresh = kShort;
  fresh.replace(16, 2, "46");
  fresh.replace(32, 1, "F");
  EXPECT_EQ(LONGFROMMR(WinSendMsg(mle, MLM_INSERT, MPFROMP(fresh.c_str()), MPVOID)), fresh.size());
  EXPECT_EQ(PlatCtlMleText(mle), kFull + fresh);
  EXPECT_EQ(PlatCtlMleSel(mle).cursor, 71);
  // Deleting a range counts from its start.
  EXPECT_EQ(Send(mle, MLM_DELETE, 37, 500), 34);
  EXPECT_EQ(PlatCtlMleText(mle), kFull);
}

TEST_F(MleTest, TypingInsertsOrOverwrites) {
  HWND mle = Make(WC_MLE, 3);
  WinSendMsg(mle, MLM_INSERT, MPFROMP(kFull.c_str()), MPVOID);
  Send(mle, MLM_SETSEL, 6, 6);
  ASSERT_TRUE(PlatCtlMleInsertMode(mle));
  WinSendMsg(mle, WM_CHAR, MPFROMSHORT(KC_CHAR), MPFROM2SHORT('a', 0));
  EXPECT_EQ(Send(mle, MLM_QUERYLINELENGTH, 0), 38);  // inserted: the line grew
  EXPECT_EQ(PlatCtlMleText(mle).substr(6, 3), "a41");
  EXPECT_EQ(PlatCtlMleSel(mle).cursor, 7);

  // The insert key switches to overwrite: the line keeps its length.
  WinSendMsg(mle, WM_CHAR, MPFROMSHORT(KC_VIRTUALKEY), MPFROM2SHORT(0, VK_INSERT));
  EXPECT_FALSE(PlatCtlMleInsertMode(mle));
  WinSendMsg(mle, WM_CHAR, MPFROMSHORT(KC_CHAR), MPFROM2SHORT('F', 0));
  EXPECT_EQ(Send(mle, MLM_QUERYLINELENGTH, 0), 38);
  EXPECT_EQ(PlatCtlMleText(mle).substr(6, 3), "aF1");
  // Overwriting never eats the line end.
  Send(mle, MLM_SETSEL, 37, 37);
  WinSendMsg(mle, WM_CHAR, MPFROMSHORT(KC_CHAR), MPFROM2SHORT('x', 0));
  EXPECT_EQ(PlatCtlMleText(mle).substr(36), "\"x\n");

  // Read-only refuses typing with a beep.
  Send(mle, MLM_SETREADONLY, TRUE);
  PlatDriverClearBeeps();
  WinSendMsg(mle, WM_CHAR, MPFROMSHORT(KC_CHAR), MPFROM2SHORT('z', 0));
  EXPECT_EQ(PlatCtlMleText(mle).find('z'), std::string::npos);
  EXPECT_EQ(PlatDriverBeeps().size(), 1u);
}

TEST_F(MleTest, CursorKeysAndClicks) {
  HWND mle = Make(WC_MLE, 3, 0, "", 400, 10 * CTL_CHAR_CY);
  WinSendMsg(mle, MLM_INSERT, MPFROMP((kFull + kShort).c_str()), MPVOID);
  Send(mle, MLM_SETSEL, 40, 40);
  WinSendMsg(mle, WM_CHAR, MPFROMSHORT(KC_VIRTUALKEY), MPFROM2SHORT(0, VK_UP));
  EXPECT_EQ(PlatCtlMleSel(mle).cursor, 3);
  WinSendMsg(mle, WM_CHAR, MPFROMSHORT(KC_VIRTUALKEY), MPFROM2SHORT(0, VK_END));
  EXPECT_EQ(PlatCtlMleSel(mle).cursor, 36);  // before the line end
  WinSendMsg(mle, WM_CHAR, MPFROMSHORT(KC_VIRTUALKEY), MPFROM2SHORT(0, VK_RIGHT));
  EXPECT_EQ(PlatCtlMleSel(mle).cursor, 37);
  // A click below the text lands after its end.
  LONG y = 10 * CTL_CHAR_CY - 1 - 5 * CTL_CHAR_CY;
  WinSendMsg(mle, WM_BUTTON1DOWN, MPFROM2SHORT(8, static_cast<USHORT>(y)), MPVOID);
  EXPECT_EQ(PlatCtlMleSel(mle).cursor, 71);
  // A click on the second line, column 3.
  y = 10 * CTL_CHAR_CY - 1 - CTL_CHAR_CY;
  WinSendMsg(mle, WM_BUTTON1DOWN, MPFROM2SHORT(3 * CTL_CHAR_CX, static_cast<USHORT>(y)), MPVOID);
  EXPECT_EQ(PlatCtlMleSel(mle).cursor, 40);
  // End on a later line goes to that line's end, before its line end.
  std::string text = kFull + kShort;
  size_t lineEnd = text.find('\n', 37);
  WinSendMsg(mle, WM_CHAR, MPFROMSHORT(KC_VIRTUALKEY), MPFROM2SHORT(0, VK_END));
  EXPECT_EQ(PlatCtlMleSel(mle).cursor, static_cast<LONG>(lineEnd == std::string::npos ? text.size() : lineEnd));
}

TEST_F(MleTest, RefreshUndoFontAndRecreate) {
  HWND mle = Make(WC_MLE, 3);
  Send(mle, MLM_DISABLEREFRESH);
  EXPECT_FALSE(PlatCtlMleRefreshing(mle));
  Send(mle, MLM_ENABLEREFRESH);
  EXPECT_TRUE(PlatCtlMleRefreshing(mle));
  WinSendMsg(mle, MLM_INSERT, MPFROMP("abc"), MPVOID);
  EXPECT_EQ(Send(mle, MLM_QUERYUNDO), 1);
  Send(mle, MLM_RESETUNDO);
  EXPECT_EQ(Send(mle, MLM_QUERYUNDO), 0);
  FATTRS f;
  f.fsSelection = FATTR_SEL_BOLD;
  std::strcpy(f.szFacename, "System VIO");
  EXPECT_TRUE(WinSendMsg(mle, MLM_SETFONT, MPFROMP(&f), MPVOID));
  FATTRS g;
  WinSendMsg(mle, MLM_QUERYFONT, MPFROMP(&g), MPVOID);
  EXPECT_EQ(g.fsSelection, FATTR_SEL_BOLD);
  EXPECT_STREQ(g.szFacename, "System VIO");
  // Destroyed and made again, the pane starts empty.
  EXPECT_TRUE(WinDestroyWindow(mle));
  mle = Make(WC_MLE, 3);
  EXPECT_EQ(PlatCtlMleText(mle), "");
  EXPECT_EQ(Send(mle, MLM_QUERYTEXTLENGTH), 0);
}

TEST_F(MleTest, ExportTranslatesUnlessNoTrans) {
  HWND mle = Make(WC_MLE, 3);
  WinSendMsg(mle, MLM_INSERT, MPFROMP("ab\ncd"), MPVOID);
  char buf[16] = {};
  WinSendMsg(mle, MLM_SETIMPORTEXPORT, MPFROMP(buf), MPFROMLONG(sizeof buf));
  IPT pos = 0;
  ULONG cb = sizeof buf;
  EXPECT_EQ(LONGFROMMR(WinSendMsg(mle, MLM_EXPORT, MPFROMP(&pos), MPFROMP(&cb))), 6u);
  EXPECT_EQ(std::string(buf, 6), "ab\r\ncd");
  EXPECT_EQ(pos, 5);
}

}  // namespace
