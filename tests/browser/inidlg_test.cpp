// The key value dialog, rename, duplicate and delete, run through the real
// main window and its command table on files the tests build: what each
// writes is read back with the profile interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "browser/inibox.h"
#include "browser/inicmd.h"
#include "browser/inidisp.h"
#include "browser/inidlg.h"
#include "browser/inimenu.h"
#include "browser/inipos.h"
#include "browser/iniwind.h"
#include "core/inieacom.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pm.h"
#include "platform/pm/winctl.h"
#include "platform/pm/windriver.h"
#include "platform/prf/prf.h"
#include "platform/prf/prftest.h"
#include "tests/browser/browsertest.h"
#include "tests/support/profilebuilder.h"

namespace {

using fixture::AppSpec;
using fixture::Bytes;
using fixture::Text;

// Each test sets up its answers first and then issues the command that uses them. A command runs
// its dialog to the end before it returns, so the handlers, prompt texts and message box replies
// must already be queued when Command is called. Inside a handler the test types into the controls
// and reads them back. After the command it looks at the stored bytes, the list boxes and shared
// globals such as fSysLogErr, with Settle called before lists or selections are compared. The
// rules for editing a KEYVALUE are checked first, without any window.
constexpr ULONG kKeyDialog = 801;
constexpr ULONG kChars = 805;
constexpr ULONG kHex = 806;
constexpr ULONG kLength = 804;
constexpr ULONG kZero = 807;

// Takes the characters as they are and adds no terminator, so Raw("abcd") is exactly four bytes. A
// zero inside a plain literal would end the string early, which is why binary values are written
// as byte lists instead.
Bytes Raw(const std::string& s) { return Bytes(s.begin(), s.end()); }

class IniEditTest : public BrowserTest {};

// Types into one field of the key value dialog and lets the dialog see it.
void Type(HWND dlg, ULONG id, const std::string& text) {
  PlatDriverTypeText(WinWindowFromID(dlg, id), text);
  PlatDriverPump();
}
// For keys that move or delete rather than insert. As in Type, the pump lets the dialog react to
// the key before the test reads any other field.
void Key(HWND dlg, ULONG id, USHORT vk) {
  PlatDriverTypeKey(WinWindowFromID(dlg, id), vk);
  PlatDriverPump();
}
// Marks the text from 0 to its present length, so that the next Type replaces the field instead of
// inserting at the caret. The length is passed as a 16-bit number, which bounds the texts this can
// mark.
void SelectAll(HWND dlg, ULONG id) {
  LONG n = WinQueryDlgItemTextLength(dlg, id);
  WinSendDlgItemMsg(dlg, id, EM_SETSEL, MPFROM2SHORT(0, static_cast<USHORT>(n)), MPVOID);
}
// Any nonzero button state counts as checked, so a third, indeterminate state would too.
BOOL Checked(HWND dlg) { return SHORT1FROMMR(WinSendDlgItemMsg(dlg, kZero, BM_QUERYCHECK, MPVOID, MPVOID)) != 0; }

// ---- The value's pure rules ---------------------------------------------------------

TEST(IniKeyValueTest, CharacterEditsKeepTheBytesTheyDoNotTouch) {
  // The cursor is the caret position after the edit, so the text behind it is the untouched tail.
  // In "typed in the middle", 41 00 42 shows as "A.B" and becomes "AX.B" with the caret at 2. The
  // tail ".B" still stands for 00 42, and only X is new. Reading the field literally would turn
  // the zero byte into 2E, the code of a real dot.
  struct Case {
    const char* what;
    Bytes before;
    std::string field;
    ULONG cursor;
    Bytes after;
  } cases[] = {
      {"typed at the end", {0x41, 0x00, 0x42}, "A.BC", 4, {0x41, 0x00, 0x42, 0x43}},
      {"typed in the middle", {0x41, 0x00, 0x42}, "AX.B", 2, {0x41, 0x58, 0x00, 0x42}},
      {"overtyped", {0x41, 0x00, 0x42}, "AZB", 2, {0x41, 0x5A, 0x42}},
      {"backspace after a dot", {0x41, 0x00, 0x42}, "A.", 2, {0x41, 0x00}},
      {"deleted before a dot", {0x41, 0x00, 0x42}, ".B", 0, {0x00, 0x42}},
      {"selection replaced", {0x41, 0x42, 0x43, 0x44}, "AxD", 2, {0x41, 0x78, 0x44}},
  };
  for (const auto& c : cases) {
    KEYVALUE value;
    value.Bytes = c.before;
    IniKeyBuildTexts(&value);
    IniKeyCharEdit(&value, c.field, c.cursor);
    EXPECT_EQ(value.Bytes, c.after) << c.what;
    // The hex text has to follow a character edit at once, with two digits for a byte: four bytes
    // give eight digits.
    EXPECT_EQ(value.Hex.size(), 2 * c.after.size()) << c.what;
  }
}

TEST(IniKeyValueTest, HexEditsDecodeEveryCompletePairAndRefuseOtherCharacters) {
  KEYVALUE value;
  // One digit is half a byte. It is accepted, because a pair can only be typed digit by digit, but
  // it stays out of Bytes and is marked by OddDigit until its partner comes.
  ASSERT_TRUE(IniKeyHexEdit(&value, "0"));
  EXPECT_TRUE(value.Bytes.empty());
  EXPECT_TRUE(value.OddDigit);
  ASSERT_TRUE(IniKeyHexEdit(&value, "0a"));
  EXPECT_EQ(value.Bytes, Bytes{0x0A});
  EXPECT_EQ(value.Chars, ".");
  EXPECT_EQ(value.Hex, "0A");
  EXPECT_FALSE(value.OddDigit);
  // A refusal changes nothing: bytes and hex text stay as the last accepted edit left them, so the
  // good pair 0A is not lost with the bad G.
  EXPECT_FALSE(IniKeyHexEdit(&value, "0AG"));
  EXPECT_EQ(value.Bytes, Bytes{0x0A});
  EXPECT_EQ(value.Hex, "0A");
  // A digit taken out in the middle: the pairs the field now shows.
  ASSERT_TRUE(IniKeyHexEdit(&value, "10203"));
  EXPECT_EQ(value.Bytes, (Bytes{0x10, 0x20}));
  EXPECT_EQ(value.Hex, "10203");
  // A blank is not refused like G. It fills the low half of the pair as zero, so "4 " gives 40.
  ASSERT_TRUE(IniKeyHexEdit(&value, "4 "));
  EXPECT_EQ(value.Bytes, Bytes{0x40});
  // A zero in the last place still makes a text, while one with a byte after it makes the value
  // binary.
  EXPECT_TRUE(IniKeyIsText({0x41, 0x42, 0x00}));
  EXPECT_FALSE(IniKeyIsText({0x41, 0x00, 0x42}));
}

// ---- Dialog 801 -----------------------------------------------------------------------

TEST_F(IniEditTest, ReplaceInHexAndAddInCharactersAreWrittenAsTyped) {
  Show({{"App", {{"Bin", Bytes{0x01, 0x02}}, {"Txt", Text("x")}}}});
  SelectKey("App", "Bin");

  std::string title;
  PlatDriverExpectDialog(kKeyDialog, [&](HWND dlg) {
    title = PlatDriverWindowText(dlg);
    EXPECT_EQ(PlatDriverItemText(dlg, kChars), "..");
    EXPECT_EQ(PlatDriverItemText(dlg, kHex), "0102");
    // The value 01 02 does not end in a zero byte, so the box starts off and OK adds nothing to
    // the typed bytes.
    EXPECT_FALSE(Checked(dlg));
    SelectAll(dlg, kHex);
    Type(dlg, kHex, "0");
    EXPECT_EQ(PlatDriverItemText(dlg, kLength), "0");  // the lone digit waits
    // The d completes the waiting 0 to 0D, and 0a is the second byte. The field shows the digits
    // in upper case although they were typed in lower case.
    Type(dlg, kHex, "d0a");
    EXPECT_EQ(PlatDriverItemText(dlg, kHex), "0D0A");
    EXPECT_EQ(PlatDriverItemText(dlg, kChars), "..");
    EXPECT_EQ(PlatDriverItemText(dlg, kLength), "2");
    PlatDriverPressButton(dlg, DID_OK);
  });
  Command(34);
  EXPECT_EQ(title, "Replace Key Value");
  EXPECT_EQ(Value("App", "Bin"), (Bytes{0x0D, 0x0A}));

  // A new key typed as characters gets its terminator.
  AnswerString("New");
  PlatDriverExpectDialog(kKeyDialog, [&](HWND dlg) {
    title = PlatDriverWindowText(dlg);
    Type(dlg, kChars, "ABC");
    EXPECT_TRUE(Checked(dlg));
    // The terminator is not part of the hex field while the box is checked. It shows 414243, and
    // the fourth byte 00 is added when the value is written.
    EXPECT_EQ(PlatDriverItemText(dlg, kHex), "414243");
    PlatDriverPressButton(dlg, DID_OK);
  });
  Command(33);
  EXPECT_EQ(title, "Add Key Value");
  EXPECT_EQ(Value("App", "New"), (Bytes{0x41, 0x42, 0x43, 0x00}));
  Settle();
  // The list keeps the order of the file, so the new key stands last and is not sorted in between
  // Bin and Txt.
  EXPECT_EQ(PlatCtlListItems(hwndKeyListbox), (std::vector<std::string>{"Bin", "Txt", "New"}));
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniEditTest, HexFieldRefusesANonHexDigitAndAnOddCountWritesThePairsShown) {
  Show({{"App", {{"K", Bytes{0x01, 0x02, 0x03}}}}});
  SelectKey("App", "K");
  // This box comes up from inside the dialog when OK is pressed, so its reply has to be queued
  // before the command starts.
  PlatDriverExpectMessageBox("odd number", MBID_OK);
  PlatDriverExpectDialog(kKeyDialog, [&](HWND dlg) {
    // The caret goes to the end first, where a G that got through would be seen as 010203G.
    Key(dlg, kHex, VK_END);
    Type(dlg, kHex, "G");
    EXPECT_EQ(PlatDriverItemText(dlg, kHex), "010203");
    EXPECT_EQ(PlatDriverItemText(dlg, kChars), "...");
    // The first digit taken out: the field shows 10 20 and a lone 3.
    Key(dlg, kHex, VK_HOME);
    Key(dlg, kHex, VK_DELETE);
    EXPECT_EQ(PlatDriverItemText(dlg, kHex), "10203");
    EXPECT_EQ(PlatDriverItemText(dlg, kLength), "2");
    PlatDriverPressButton(dlg, DID_OK);
  });
  Command(34);
  auto beeps = PlatDriverBeeps();
  // The refused G is told by a beep alone. The one box counted below is the one about the odd
  // number of digits.
  EXPECT_NE(std::find(beeps.begin(), beeps.end(), WA_ERROR), beeps.end());
  EXPECT_EQ(Value("App", "K"), (Bytes{0x10, 0x20}));
  EXPECT_EQ(BoxTexts().size(), 1u);
}

TEST_F(IniEditTest, TypingAtTheEndKeepsAZeroByteAndAnEmptyValueWritesNothing) {
  Show({{"App", {{"K", Bytes{0x41, 0x00, 0x42}}}}});
  SelectKey("App", "K");
  PlatDriverExpectDialog(kKeyDialog, [&](HWND dlg) {
    // The zero byte is in the middle, so the value is not text and the box is off. The typed C is
    // therefore stored as the last byte, with no terminator after it.
    EXPECT_FALSE(Checked(dlg));
    Key(dlg, kChars, VK_END);
    Type(dlg, kChars, "C");
    EXPECT_EQ(PlatDriverItemText(dlg, kChars), "A.BC");
    PlatDriverPressButton(dlg, DID_OK);
  });
  Command(34);
  EXPECT_EQ(Value("App", "K"), (Bytes{0x41, 0x00, 0x42, 0x43}));

  AnswerString("Empty");
  // OK is pressed with nothing entered. The key must not come into being at all, and the query
  // below fails because there is no such key.
  PlatDriverExpectDialog(kKeyDialog, [&](HWND dlg) { PlatDriverPressButton(dlg, DID_OK); });
  Command(33);
  ULONG size = 0;
  EXPECT_FALSE(PrfQueryProfileSize(hiniCurrent, "App", "Empty", &size));
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniEditTest, AValueTooLongForTheDialogIsRefusedUnchanged) {
  // The limit lies between these two sizes: 6800 bytes still open the dialog, 6801 bring only the
  // message. No dialog is expected for the first command, because the length is checked before one
  // opens.
  Bytes big(6801, 0x41);
  Show({{"App", {{"Big", big}, {"Fits", Bytes(6800, 0x42)}}}});
  SelectKey("App", "Big");
  PlatDriverExpectMessageBox("too long", MBID_OK);
  Command(34);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"The Key Value is too long for this routine to change"});
  EXPECT_EQ(Value("App", "Big"), big);

  SelectKey("App", "Fits");
  std::string length;
  PlatDriverExpectDialog(kKeyDialog, [&](HWND dlg) {
    length = PlatDriverItemText(dlg, kLength);
    PlatDriverPressButton(dlg, DID_CANCEL);
  });
  Command(34);
  EXPECT_EQ(length, "6800");
  EXPECT_EQ(PlatDriverUnanswered(), 0u);
}

TEST_F(IniEditTest, APendingPaneEditIsSettledBeforeTheDialog) {
  Show({{"App", {{"K", Raw("abcd")}}}});
  SelectKey("App", "K");
  // An edit of the pane's first byte, not yet written.
  pchMLEBuffer[0] = 'Z';
  fIniUpdate = TRUE;
  std::string shown;
  PlatDriverExpectDialog(kKeyDialog, [&](HWND dlg) {
    // Zbcd instead of abcd proves that the pane's edit was taken in before the dialog got the
    // value. Settled later, it could overwrite the "new" that the dialog writes.
    shown = PlatDriverItemText(dlg, kChars);
    SelectAll(dlg, kChars);
    Type(dlg, kChars, "new");
    PlatDriverPressButton(dlg, DID_OK);
  });
  Command(34);
  Settle();
  EXPECT_EQ(shown, "Zbcd");
  EXPECT_EQ(Value("App", "K"), Text("new"));  // a text value keeps its terminator
}

// ---- Rename and duplicate ----------------------------------------------------------------

TEST_F(IniEditTest, RenameKeyAndApplicationMoveTheValues) {
  Show({{"App", {{"K1", Text("one")}, {"K2", Text("two")}}}, {"Other", {{"K2", Text("old")}}}});
  SelectKey("App", "K1");
  std::string preset;
  // The last argument receives the text the prompt opened with. The old name is offered there for
  // editing.
  AnswerString("K9", true, &preset);
  Command(50);
  Settle();
  EXPECT_EQ(preset, "K1");
  EXPECT_EQ(Value("App", "K9"), Text("one"));
  EXPECT_FALSE(HasKey("App", "K1"));
  // The renamed key does not take K1's place in the list but stands at the end, as a newly written
  // key would.
  EXPECT_EQ(PlatCtlListItems(hwndKeyListbox), (std::vector<std::string>{"K2", "K9"}));

  // Duplicate Application onto an existing one merges and overwrites.
  SelectApp("App");
  AnswerString("Other");
  PlatDriverExpectMessageBox("The Application Other already exists, do you want to Continue?", MBID_YES);
  Command(52);
  Settle();
  // Other had a K2 with "old", which gives way to App's "two", and K9 is added beside it. App
  // keeps its own keys, which is the difference between command 52 and the rename by 53 below.
  EXPECT_EQ(Value("Other", "K2"), Text("two"));
  EXPECT_EQ(Value("Other", "K9"), Text("one"));
  EXPECT_EQ(Value("App", "K2"), Text("two"));

  // Rename Application takes the old one away.
  SelectApp("App");
  AnswerString("Renamed");
  Command(53);
  Settle();
  EXPECT_FALSE(HasApp("App"));
  EXPECT_EQ(Value("Renamed", "K9"), Text("one"));
  EXPECT_EQ(PlatCtlListItems(hwndAppListbox), (std::vector<std::string>{"Other", "Renamed"}));
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniEditTest, RenameRefusesNamesThatChangeNothingOrCollide) {
  Show({{"App", {{"K1", Text("one")}, {"K2", Text("two")}}}});
  SelectKey("App", "K1");
  // An empty name and an unchanged name are refused for applications and keys alike. A collision
  // is treated differently: an existing key name is refused outright, while an existing
  // application name leads to a question and a merge.
  struct Case {
    USHORT command;
    std::vector<std::string> answers;
    std::string message;
  } cases[] = {
      {52, {""}, "You must enter a New Application Name or Leave the Old One"},
      {53, {"App"}, "You must enter a Different Application Name"},
      {50, {""}, "You must enter a New Key Name"},
      {50, {"K1"}, "You must enter a Different Key Name"},
      {50, {"K2"}, "New Key Name Duplicates an Existing Key, New Key Name must be unique"},
  };
  for (const auto& c : cases) {
    for (const auto& answer : c.answers) AnswerString(answer);
    PlatDriverExpectMessageBox(c.message, MBID_OK);
    Command(c.command);
    ASSERT_FALSE(BoxTexts().empty());
    // The boxes of all rounds pile up in one list, so the last entry belongs to this command. The
    // check before it keeps back() from being called on an empty list.
    EXPECT_EQ(BoxTexts().back(), c.message) << c.command;
  }
  EXPECT_EQ(Value("App", "K1"), Text("one"));
  EXPECT_EQ(Value("App", "K2"), Text("two"));
  EXPECT_FALSE(HasApp(""));
  EXPECT_EQ(PlatDriverUnanswered(), 0u);
}

TEST_F(IniEditTest, AnEAFileMovesEveryKeyOfTheAttribute) {
  Show({{"C:\\DATA\\F.TXT",
         {{".LONGNAME(1)", Raw("L1")}, {".LONGNAME(2)", Raw("L2")}, {".TYPE(1)", Raw("T1")}}},
        {"C:\\DATA\\G.TXT", {{".SUBJECT(1)", Raw("S")}}}});
  // With this flag on, keys that differ only in their "(n)" suffix are handled as one attribute.
  // The prompt then offers the bare name, and the suffixes are put back on the new one: X becomes
  // X(1) and X(2).
  fEACurrentFile = TRUE;
  SelectKey("C:\\DATA\\F.TXT", ".LONGNAME(1)");
  std::string preset;
  AnswerString("X", true, &preset);
  Command(50);
  Settle();
  EXPECT_EQ(preset, ".LONGNAME");
  EXPECT_EQ(Value("C:\\DATA\\F.TXT", "X(1)"), Raw("L1"));
  EXPECT_EQ(Value("C:\\DATA\\F.TXT", "X(2)"), Raw("L2"));
  EXPECT_FALSE(HasKey("C:\\DATA\\F.TXT", ".LONGNAME(1)"));
  EXPECT_FALSE(HasKey("C:\\DATA\\F.TXT", ".LONGNAME(2)"));
  EXPECT_EQ(PlatCtlListItems(hwndKeyListbox), (std::vector<std::string>{".TYPE(1)", "X(1)", "X(2)"}));

  // Duplicate Key into another application takes the suffixes along.
  SelectKey("C:\\DATA\\F.TXT", "X(1)");
  // Command 51 asks twice, first for the application and then for the key name. The question about
  // the existing G.TXT comes up as well, since that application is already there.
  AnswerString("C:\\DATA\\G.TXT");
  PlatDriverExpectMessageBox("already exists", MBID_YES);
  AnswerString("Y");
  Command(51);
  Settle();
  EXPECT_EQ(Value("C:\\DATA\\G.TXT", "Y(1)"), Raw("L1"));
  EXPECT_EQ(Value("C:\\DATA\\G.TXT", "Y(2)"), Raw("L2"));
  EXPECT_EQ(Value("C:\\DATA\\F.TXT", "X(1)"), Raw("L1"));

  // A delete takes every key of the attribute.
  SelectKey("C:\\DATA\\F.TXT", "X(2)");
  // The selection is on X(2), yet X(1) goes too: whichever key of the attribute is selected stands
  // for the whole of it.
  Command(31);
  Settle();
  EXPECT_FALSE(HasKey("C:\\DATA\\F.TXT", "X(1)"));
  EXPECT_FALSE(HasKey("C:\\DATA\\F.TXT", "X(2)"));
  EXPECT_EQ(Value("C:\\DATA\\F.TXT", ".TYPE(1)"), Raw("T1"));
  EXPECT_EQ(PlatCtlListItems(hwndKeyListbox), std::vector<std::string>{".TYPE(1)"});
  EXPECT_EQ(fSysLogErr, 0u);
}

// ---- Delete ------------------------------------------------------------------------------------

TEST_F(IniEditTest, DeleteSelectsTheNeighbourAndTheOnlyKeyTakesItsApplication) {
  Show({{"A", {{"K", Text("a")}}}, {"B", {{"K1", Text("b"), }, {"K2", Text("b2")}}}, {"C", {{"K", Text("c")}}}});
  SelectApp("C");
  Command(30);
  Settle();
  EXPECT_EQ(PlatCtlListItems(hwndAppListbox), (std::vector<std::string>{"A", "B"}));
  // C was the last item, at index 2, so there is no next one and the selection falls back to B at
  // index 1.
  EXPECT_EQ(PlatCtlListSelection(hwndAppListbox), std::vector<LONG>{1});
  EXPECT_STREQ(pchAppSelect, "B");
  EXPECT_EQ(sAppCount, 2);
  EXPECT_FALSE(HasApp("C"));

  // Any other item: the next one, now at the same index.
  SelectKey("B", "K1");
  Command(31);
  Settle();
  EXPECT_EQ(PlatCtlListItems(hwndKeyListbox), std::vector<std::string>{"K2"});
  EXPECT_STREQ(pchKeySelect, "K2");
  EXPECT_FALSE(HasKey("B", "K1"));

  // The only key goes with its application.
  SelectKey("A", "K");
  Command(31);
  Settle();
  EXPECT_FALSE(HasApp("A"));
  EXPECT_EQ(PlatCtlListItems(hwndAppListbox), std::vector<std::string>{"B"});
  EXPECT_STREQ(pchAppSelect, "B");
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniEditTest, ARefusedDeleteLeavesListAndFileAndACancelledOneAsks) {
  Show({{"A", {{"K", Text("a")}}}, {"B", {{"K", Text("b")}}}});
  SelectApp("A");
  PrfTestFailWrites(1, 0x402E);
  PlatDriverExpectMessageBox("not allowed", MBID_OK);
  Command(30);
  Settle();
  // The forced failure stays on until it is switched off. It must be gone before the second
  // delete, or A would survive that one because of a failed write and not because of the cancel.
  PrfTestFailWrites(0);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                            "You have attempted a Delete that is not allowed because - Cannot Delete QP Reference"});
  EXPECT_EQ(PlatCtlListItems(hwndAppListbox), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(sAppCount, 2);
  // The list, the count and the remembered selection must still agree with the file, so none of
  // them may change before the delete has succeeded.
  EXPECT_EQ(sOldAppSelect, 0);
  EXPECT_TRUE(HasApp("A"));

  fOptionAskDel = 1;
  PlatDriverExpectMessageBox("Are you sure you want to delete the Application?\nA", MBID_CANCEL);
  Command(30);
  Settle();
  EXPECT_TRUE(HasApp("A"));
  EXPECT_EQ(PlatDriverUnanswered(), 0u);
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniEditTest, APendingEditOfADeletedKeyIsNotWrittenBack) {
  Show({{"A", {{"K1", Raw("abcd")}, {"K2", Raw("x")}}}});
  SelectKey("A", "K1");
  pchMLEBuffer[0] = 'Z';
  fIniUpdate = TRUE;
  Command(31);
  Settle();
  EXPECT_FALSE(HasKey("A", "K1"));
  EXPECT_STREQ(pchKeySelect, "K2");
  // Deleting K1 moves the selection to K2, and leaving a key is a moment when a pending edit may
  // be written. Written then, Zbcd would bring the deleted key back, so the edit has to be dropped
  // together with its key.
  EXPECT_FALSE(fIniUpdate);
}

TEST_F(IniEditTest, SafeModeWritesNothing) {
  Show({{"A", {{"K1", Text("a")}, {"K2", Text("b")}}}, {"B", {{"K", Text("c")}}}});
  SelectKey("A", "K1");
  // The whole file is kept for comparison, so a stray write to any key would show and not only one
  // to K1.
  Bytes before = FileBytes();
  fSafe = TRUE;
  KEYREQUEST request{34, "A", "K1"};
  PlatDriverExpectDialog(kKeyDialog, [&](HWND dlg) {
    SelectAll(dlg, kChars);
    Type(dlg, kChars, "changed");
    PlatDriverPressButton(dlg, DID_OK);
  });
  // The dialog and the routines below are called directly, past the command table. They must
  // honour fSafe themselves: OK with changed text still returns 0 and writes nothing.
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, hwndMain, IniFixKeyDlgProc, 0, kKeyDialog, &request), 0u);
  EXPECT_EQ(IniDoDelete(5, 1), 0u);
  EXPECT_EQ(IniDoDelete(4, 1), 0u);
  // No name is queued for either rename, since in safe mode both return 0 without needing one.
  EXPECT_EQ(IniRename(50), 0u);
  EXPECT_EQ(IniRename(53), 0u);
  Settle();
  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(PlatCtlListItems(hwndKeyListbox), (std::vector<std::string>{"K1", "K2"}));
  EXPECT_EQ(PlatDriverUnanswered(), 0u);
}

}  // namespace
