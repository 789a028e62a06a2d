// Find run through the real main window: each kind from Beginning and with
// Repeat, hex texts, hits in the last bytes of a value, the texts given to
// the related kinds, Escape and the failures that end a find.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "browser/inifind.h"
#include "core/inidump.h"
#include "tests/browser/browsertest.h"

namespace {

using fixture::Bytes;
using fixture::Text;

constexpr ULONG kFindDialog = 1401;
// The dialog's other controls are addressed by number in Find: 1403 case, 1404 global, 1405
// characters, 1406 hex, and 1407 to 1409 for where the search starts.
constexpr ULONG kField = 1402;

Bytes Raw(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The tests fill this by position, as in {"ALPHA", false, 0, true}, so reordering the fields would
// silently change what they ask for.
struct FindArgs {
  std::string text;
  bool hex = false;
  // Picks one of three start buttons: 0 is Beginning, 1 the cursor's line.
  ULONG start = 0;
  bool caseSensitive = false;
  bool global = false;
};

class IniFindTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    // The find controls and the last kind are globals that outlive a test. A leftover text would
    // block the copying between kinds, and a leftover kind would give Repeat something to repeat;
    // -1 means no find yet.
    std::memset(fcMain, 0, sizeof fcMain);
    sLastFindKind = -1;
  }
  void TearDown() override {
    BrowserTest::TearDown();
    std::memset(fcMain, 0, sizeof fcMain);
    sLastFindKind = -1;
  }

  static void Check(HWND dlg, ULONG id, bool on) {
    WinSendDlgItemMsg(dlg, id, BM_SETCHECK, MPFROMSHORT(on ? 1 : 0), MPVOID);
  }

  // Runs the find dialog of a kind with the text and options, and the find.
  static void Find(LONG kind, const FindArgs& a) {
    // The script must be registered before the command, because it runs while the command has the
    // dialog open.
    PlatDriverExpectDialog(kFindDialog, [a](HWND dlg) {
      WinSetDlgItemText(dlg, kField, a.text.c_str());
      // Every option is set either on or off, so no choice kept from an earlier find of the same
      // kind can leak into this one.
      Check(dlg, 1405, !a.hex);
      Check(dlg, 1406, a.hex);
      for (ULONG i = 0; i < 3; ++i) Check(dlg, 1407 + i, a.start == i);
      Check(dlg, 1403, a.caseSensitive);
      Check(dlg, 1404, a.global);
      PlatDriverPressButton(dlg, DID_OK);
    });
    // Kinds 0 to 5 are commands 70 to 75; the next one, 76, is Repeat.
    Command(static_cast<USHORT>(70 + kind));
  }

  static LONG Cursor() { return PlatCtlMleSel(hwndDataMLE).cursor; }
  // Turns a byte offset into a position in the shown dump: eight bytes a line, 37 positions a
  // line, with the character part starting at 27. Offset 11 is the fourth byte of the second line:
  // 3 + 37 + 27 = 67.
  static LONG Column(ULONG offset) { return static_cast<LONG>((offset & 7) + (offset >> 3) * 37 + 27); }

  static void ExpectNotFound() { PlatDriverExpectMessageBox("Search Argument Not Found", MBID_OK); }
  // Counts over the whole test so far, so a second failed find is expected to give 2, not 1.
  static size_t NotFoundBoxes() {
    size_t n = 0;
    for (const auto& text : BoxTexts()) n += text == "Search Argument Not Found";
    return n;
  }
  static void ExpectFindEnded() {
    EXPECT_EQ(sThreadCount, 0);
    EXPECT_EQ(hwndFind, 0u);
    EXPECT_FALSE(fFindInProgress);
  }
};

TEST(IniFindPureTest, HexTextsAndValueSearches) {
  BYTE bytes[100];
  // An odd last digit fills the high half of its byte, so "ABC" becomes AB C0 and the length is 2.
  EXPECT_EQ(IniFindParseHex("ABC", bytes, sizeof bytes), 2);
  EXPECT_EQ(bytes[0], 0xAB);
  EXPECT_EQ(bytes[1], 0xC0);
  EXPECT_EQ(IniFindParseHex("ab", bytes, sizeof bytes), 1);
  EXPECT_EQ(bytes[0], 0xAB);
  // A bad digit returns its position counted from 1, negated: the X is second, hence -2.
  EXPECT_EQ(IniFindParseHex("AXB", bytes, sizeof bytes), -2);

  // This test runs without the fixture, so it puts the shared control back itself.
  FINDCTL saved = fcMain[2];
  fcMain[2] = FINDCTL{};
  std::memcpy(fcMain[2].Text, "ab", 2);
  fcMain[2].Length = 2;
  const BYTE value[] = {'x', 'A', 'B', 'y', 'a', 'b'};
  // ValOff is both the offset where the search starts and, on a hit, where the hit is stored.
  // Ignoring case, "AB" at 1 comes before "ab" at 4.
  EXPECT_EQ(IniDoMLEFind(2, sizeof value, value), 1);
  EXPECT_EQ(fcMain[2].ValOff, 1u);
  fcMain[2].Case = 1;
  fcMain[2].ValOff = 0;
  EXPECT_EQ(IniDoMLEFind(2, sizeof value, value), 1);
  EXPECT_EQ(fcMain[2].ValOff, 4u);
  // The last bytes of the value, but not past its end.
  fcMain[2].ValOff = 5;
  // From offset 5 a single byte is left, too short for the two-byte text.
  EXPECT_EQ(IniDoMLEFind(2, sizeof value, value), 0);

  char shown[201];
  FINDCTL text{};
  std::memcpy(text.Text, "A\x01Z", 3);
  text.Length = 3;
  IniFindShowText(&text, shown, sizeof shown);
  // An unprintable byte is shown as a dot in characters, but as its two digits in hex.
  EXPECT_STREQ(shown, "A.Z");
  text.Hex = 1;
  IniFindShowText(&text, shown, sizeof shown);
  EXPECT_STREQ(shown, "41015A");
  fcMain[2] = saved;
}

TEST_F(IniFindTest, ApplicationNamesFromTheBeginningAndRepeatedWithoutWrapping) {
  Show({{"Alpha", {{"K", Text("1")}}}, {"Beta", {{"K", Text("2")}}}, {"GammAL", {{"K", Text("3")}}}});
  // "al" matches inside a name and in either case, so Beta is skipped and GammAL is the second and
  // last hit.
  Find(0, {"al"});
  EXPECT_STREQ(pchAppSelect, "Alpha");
  EXPECT_EQ(fcMain[0].AppSel, 0);
  Command(76);
  EXPECT_STREQ(pchAppSelect, "GammAL");
  ExpectNotFound();
  Command(76);
  EXPECT_STREQ(pchAppSelect, "GammAL");
  EXPECT_EQ(NotFoundBoxes(), 1u);
  ExpectFindEnded();

  // Case matters when asked.
  ExpectNotFound();
  Find(0, {"ALPHA", false, 0, true});
  EXPECT_EQ(NotFoundBoxes(), 2u);
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniFindTest, HexTextInTheShownValuePutsTheCursorOnEachHit) {
  Bytes value(20, 0x41);
  value[11] = 0x0D;
  value[12] = 0x0A;
  value[18] = 0x0D;
  value[19] = 0x0A;
  Show({{"App", {{"K", value}}}});
  SelectKey("App", "K");
  // The pairs lie at 11 and 18; the second ends exactly at the value's length of 20, which catches
  // a search that stops one byte early.
  Find(2, {"0d0a", true});
  EXPECT_EQ(fcMain[2].ValOff, 11u);
  EXPECT_EQ(Cursor(), 67);
  // The next hit lies in the value's last bytes.
  Command(76);
  EXPECT_EQ(fcMain[2].ValOff, 18u);
  EXPECT_EQ(Cursor(), Column(18));
  ExpectNotFound();
  Command(76);
  EXPECT_EQ(NotFoundBoxes(), 1u);

  // From the cursor's line: the hit on that line is found again.
  Find(2, {"0D0A", true, 1});
  // The cursor's line starts at offset 16, so the search meets 18 again instead of moving past it.
  EXPECT_EQ(fcMain[2].ValOff, 18u);
  EXPECT_EQ(fSysLogErr, 0u);
  ExpectFindEnded();
}

TEST_F(IniFindTest, AHexTextWithANonHexDigitKeepsTheDialog) {
  Show({{"App", {{"K", Text("x")}}}});
  SelectKey("App", "K");
  PlatDriverExpectMessageBox("Non Hex character", MBID_OK);
  PlatDriverExpectDialog(kFindDialog, [](HWND dlg) {
    WinSetDlgItemText(dlg, kField, "AXB");
    Check(dlg, 1405, false);
    Check(dlg, 1406, true);
    PlatDriverPressButton(dlg, DID_OK);
    // Lets the refused OK be handled before the text is changed; otherwise the script could mend
    // the text too early.
    PlatDriverPump();
    // Still up: the text is mended and found in characters.
    WinSetDlgItemText(dlg, kField, "78");
    // Hex is still checked, so "78" is read as the single byte 0x78, which is the value's "x".
    PlatDriverPressButton(dlg, DID_OK);
  });
  Command(72);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Non Hex character found in position 2"});
  EXPECT_EQ(fcMain[2].Found, 1u);
  EXPECT_EQ(sLastFindKind, 2);
  EXPECT_EQ(PlatDriverUnanswered(), 0u);
}

TEST_F(IniFindTest, AllKeyValuesWalksTheApplicationsAndRepeatFindsAHitAtAValuesStart) {
  Show({{"First", {{"A", Raw("nothing")}}},
        {"Second", {{"B", Raw("xxneedle")}, {"C", Raw("needle at the start")}}},
        {"Third", {{"D", Raw("the end: needle")}}}});
  SelectKey("First", "A");
  Find(5, {"NEEDLE"});
  EXPECT_STREQ(pchAppSelect, "Second");
  EXPECT_STREQ(pchKeySelect, "B");
  EXPECT_EQ(fcMain[5].ValOff, 2u);
  EXPECT_EQ(Cursor(), Column(2));
  Command(76);
  EXPECT_STREQ(pchKeySelect, "C");
  // On moving to another value the search has to restart at 0. Carrying on from just after the
  // previous hit at 2 would miss this one.
  EXPECT_EQ(fcMain[5].ValOff, 0u);
  EXPECT_EQ(Cursor(), Column(0));
  Command(76);
  EXPECT_STREQ(pchAppSelect, "Third");
  EXPECT_STREQ(pchKeySelect, "D");
  EXPECT_EQ(fcMain[5].ValOff, 9u);
  ExpectNotFound();
  Command(76);
  EXPECT_EQ(NotFoundBoxes(), 1u);

  // A text found nowhere, with the progress box up meanwhile.
  fOptionDispFind = 1;
  ExpectNotFound();
  Find(5, {"absent"});
  EXPECT_EQ(NotFoundBoxes(), 2u);
  ExpectFindEnded();
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniFindTest, KeyNamesAndApplicationValues) {
  Show({{"One", {{"alpha", Raw("v1")}, {"beta", Raw("zz")}}},
        {"Two", {{"gamma", Raw("v2")}, {"alphabet", Raw("zz v3")}}}});
  SelectKey("One", "alpha");
  Find(4, {"ALPHA"});
  EXPECT_STREQ(pchAppSelect, "One");
  EXPECT_STREQ(pchKeySelect, "alpha");
  Command(76);
  EXPECT_STREQ(pchAppSelect, "Two");
  EXPECT_STREQ(pchKeySelect, "alphabet");

  // The selected application's values, then its Keys list's names.
  Find(3, {"zz"});
  // One also holds "zz", under beta, but this kind stays within the selected application.
  EXPECT_STREQ(pchAppSelect, "Two");
  EXPECT_STREQ(pchKeySelect, "alphabet");
  EXPECT_EQ(Cursor(), Column(0));
  Find(1, {"amm"});
  // The search starts at the top of the list, not at the selected key: gamma comes before
  // alphabet.
  EXPECT_STREQ(pchKeySelect, "gamma");
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniFindTest, ApplicationValuesRepeatKeyByKeyAndEndAtTheLastKey) {
  Show({{"App", {{"k1", Raw("aXa")}, {"k2", Raw("Xb")}, {"k3", Raw("c")}}}, {"Next", {{"k", Raw("X")}}}});
  SelectKey("App", "k3");
  // The selected key k3 doesn't matter when starting from Beginning; the hit is in k1.
  Find(3, {"x"});
  EXPECT_STREQ(pchKeySelect, "k1");
  EXPECT_EQ(fcMain[3].ValOff, 1u);
  Command(76);
  EXPECT_STREQ(pchKeySelect, "k2");
  EXPECT_EQ(fcMain[3].ValOff, 0u);
  EXPECT_EQ(Cursor(), Column(0));
  ExpectNotFound();
  Command(76);
  EXPECT_EQ(NotFoundBoxes(), 1u);
  // Next holds an "X" too, so a find that ran on past the last key would have selected it.
  EXPECT_STREQ(pchAppSelect, "App");
  ExpectFindEnded();
}

TEST_F(IniFindTest, ATextGoesToTheRelatedKindsThatHaveNoneOrToAllWithGlobal) {
  Show({{"App", {{"K", Raw("abc")}}}});
  SelectKey("App", "K");
  std::memcpy(fcMain[5].Text, "old", 3);
  fcMain[5].Length = 3;
  Find(2, {"b"});
  // Kinds 2, 3 and 5 search values and share their text. Text is read by its Length, as it need
  // not end in a zero.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(fcMain[3].Text), fcMain[3].Length), "b");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(fcMain[5].Text), fcMain[5].Length), "old");
  Find(2, {"c", false, 0, false, true});
  EXPECT_EQ(std::string(reinterpret_cast<char*>(fcMain[5].Text), fcMain[5].Length), "c");
  // Even with global, a value text isn't handed to the search of application names.
  EXPECT_EQ(fcMain[0].Length, 0u);

  // The dialog shows a kind's text again, and the start-up makes every
  // kind global.
  std::string shown;
  PlatDriverExpectDialog(kFindDialog, [&](HWND dlg) {
    shown = PlatDriverItemText(dlg, kField);
    PlatDriverPressButton(dlg, DID_CANCEL);
  });
  Command(75);
  EXPECT_EQ(shown, "c");
  IniFindSetGlobal();
  for (const FINDCTL& fc : fcMain) EXPECT_EQ(fc.Global, 1u);
}

TEST_F(IniFindTest, AValueHitInAHiddenKeyEndsTheFindWith809) {
  Show({{"File", {{".A(1)", Raw("plain")}, {"EA Control(1)", Raw("secret")}}}, {"Other", {{"K", Raw("x")}}}});
  fEACurrentFile = TRUE;
  // The flag takes effect on the lists only once they are read again.
  Command(INI_CMD_REFRESH, CMDSRC_OTHER);
  SelectKey("Other", "K");
  // File itself is still listed, so the failure below comes from its key and not from its
  // application.
  ASSERT_EQ(PlatCtlListItems(hwndAppListbox), (std::vector<std::string>{"File", "Other"}));
  std::string code;
  PlatDriverExpectDialog(INI_DLG_DUMP, [&](HWND dlg) {
    code = PlatDriverItemText(dlg, DID_DUMP_LOGIC);
    PlatDriverPressButton(dlg, DID_CANCEL);
  });
  Find(5, {"secret"});
  EXPECT_EQ(fSysLogErr, 809u);
  ExpectFindEnded();
  // The error is expected here, so it is cleared before the teardown.
  fSysLogErr = 0;
}

TEST_F(IniFindTest, EscapeEndsTheFindWithoutAMessage) {
  Show({{"First", {{"A", Raw("nothing")}}}, {"Second", {{"B", Raw("needle")}}}});
  SelectKey("First", "A");
  // Escape in the Keys list's progress box, which the find's selection of
  // the hit's application brings up.
  fOptionDispLoad = 1;
  PlatDriverExpectDialog(INI_DLG_PROGRESS, [](HWND dlg) { PlatDriverPressEscape(dlg); });
  Find(5, {"needle"});
  EXPECT_EQ(NotFoundBoxes(), 0u);
  // Second does hold the text, so only Escape can explain the missing hit.
  EXPECT_EQ(fcMain[5].Found, 0u);
  ExpectFindEnded();
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniFindTest, RepeatBeforeAnyFindSaysSo) {
  Show({{"App", {{"K", Text("x")}}}});
  PlatDriverExpectMessageBox("No Original Find", MBID_OK);
  // No dialog is scripted: with the last kind at -1, Repeat answers with the message alone.
  Command(76);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"No Original Find to Repeat"});
}

}  // namespace
