// The error dump dialog's mechanics without the program's state lines: the
// area texts, the walks of the EA sections, Continue and Cancel.
#include <cstring>
#include <string>
#include <vector>

#include "core/inidump.h"
#include "tests/core/coretest.h"

namespace {

using coretest::IniCoreTest;
using coretest::Inbox;

// The areas are not plain number ranges: 622 is a Gpi code between the printer codes 617 and 636,
// and 101 shares its area with 1805. Code 0 gives "Unknown Logic" here, though the dialog shows
// another text when no error is pending.
TEST(IniDumpArea, CodesShowTheirAreas) {
  struct Case {
    ULONG code;
    PCSZ text;
  } cases[] = {
      {704, "INI File Write"},  {5000, "Unknown Logic"}, {1324, "Unknown Logic"},
      {1313, "Drive or Directory Searching"}, {617, "Printer Open"}, {636, "Printer Open"},
      {622, "Gpi API Call"},    {101, "Main Window Initialization"}, {1805, "Main Window Initialization"},
      {605, "Memory Allocation"}, {215, "Message Posting"}, {5110, "Help Instance Disassociation"},
      {1930, "Object Manipulation"}, {0, "Unknown Logic"},
  };
  for (const Case& c : cases) EXPECT_STREQ(IniDumpAreaText(c.code), c.text) << c.code;
}

// Calls a producer the way its contract asks: a nonzero answer means the same seq has another
// line, 0 means go on to the next seq, and an empty line ends the walk. The line is cleared before
// each call, so a producer that writes nothing ends it too. Both loops stop at 20, which keeps a
// producer that never finishes from hanging the test.
std::vector<std::string> Walk(ULONG (*producer)(PSZ, LONG), std::vector<ULONG>* answers = nullptr) {
  std::vector<std::string> lines;
  for (LONG seq = 0; seq < 20; ++seq) {
    for (int asked = 0; asked < 20; ++asked) {
      char line[INI_DUMP_LINE] = {};
      ULONG again = producer(line, seq);
      if (line[0] == '\0') return lines;
      lines.push_back(line);
      if (answers != nullptr) answers->push_back(again);
      if (again == 0) break;
    }
  }
  return lines;
}

TEST(IniDumpSections, TheDirectoryTreeIsWalkedInPreorder) {
  EXPECT_TRUE(Walk(IniEADumpDir).empty());
  // C lies below B, and D follows B through Next. Preorder therefore gives A, B, C, D, where a
  // walk level by level would give A, B, D, C.
  char a[] = "C:\\A", b[] = "C:\\A\\B", c[] = "C:\\A\\B\\C", d[] = "C:\\A\\D";
  DIRTREE na{a, nullptr, nullptr, nullptr, nullptr}, nb{b, &na, nullptr, nullptr, nullptr},
      nc{c, &nb, nullptr, nullptr, nullptr}, nd{d, &na, &nb, nullptr, nullptr};
  na.ChildList = &nb;
  nb.ChildList = &nc;
  nb.Next = &nd;
  pdtRoot = &na;
  auto lines = Walk(IniEADumpDir);
  // Cleared before the first ASSERT, which would return and leave the global pointing at nodes on
  // this stack frame.
  pdtRoot = nullptr;
  ASSERT_EQ(lines.size(), 4u);
  const char* names[] = {" Name=C:\\A", " Name=C:\\A\\B", " Name=C:\\A\\B\\C", " Name=C:\\A\\D"};
  for (size_t i = 0; i < 4; ++i) {
    // Loc differs from run to run, so only the text before it and the name after it are compared.
    EXPECT_EQ(lines[i].rfind("DIRTREE Seq=" + std::to_string(i) + " Loc=", 0), 0u) << lines[i];
    EXPECT_NE(lines[i].find(names[i]), std::string::npos) << lines[i];
  }
}

TEST(IniDumpSections, HoldEntriesAreFollowedByTheirDecodeTrees) {
  EXPECT_TRUE(Walk(IniEADumpFEA).empty());
  // A Multiple Mixed value of two ASCII entries, and an entry without a tree.
  EDC root{}, first{}, second{};
  root.MyType = 2;
  root.ValidVal = 1;
  root.Child = &first;
  first.Parent = second.Parent = &root;
  first.Next = &second;
  first.MyType = second.MyType = 1;
  char nameA[] = ".TYPE", nameB[] = ".LONGNAME";
  HoldFEA plain{}, mixed{};
  mixed.Name = nameA;
  mixed.NameLen = 5;
  mixed.ValidVal = 1;
  mixed.Decode = &root;
  mixed.Next = &plain;
  plain.Name = nameB;
  plain.NameLen = 9;
  plain.ValidVal = 3;
  EAT request{};
  request.Holds = &mixed;
  peatRoot = &request;
  std::vector<ULONG> answers;
  auto lines = Walk(IniEADumpFEA, &answers);
  peatRoot = nullptr;
  ASSERT_EQ(lines.size(), 5u);
  // Sequence 0 gives four lines: the entry .TYPE, its root node and the two children, with 0 only
  // on the last. Sequence 1 is .LONGNAME, which has no tree and answers 0 at once.
  EXPECT_EQ(answers, (std::vector<ULONG>{1, 1, 1, 0, 0}));
  EXPECT_EQ(lines[0].rfind("HoldFEA Loc=", 0), 0u);
  EXPECT_NE(lines[0].find("Valid=Yes ValidVal=1 Name=.TYPE"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("MyType=2 Valid=Yes"), std::string::npos) << lines[1];
  EXPECT_NE(lines[4].find("Valid=No ValidVal=3 Name=.LONGNAME"), std::string::npos) << lines[4];
}

TEST_F(IniCoreTest, ContinueAsksFirstAndLetsTheProgramGoOn) {
  HWND post = MakeRecorder();
  hwndPost = post;
  // Shows that the dialog came up; without it the checks inside the handler could be skipped
  // unnoticed.
  bool shown = false;
  PlatDriverExpectDialog(INI_DLG_DUMP, [&](HWND dlg) {
    shown = true;
    EXPECT_EQ(PlatDriverItemText(dlg, DID_DUMP_LOGIC), "1313");
    EXPECT_EQ(PlatDriverItemText(dlg, DID_DUMP_AREA), "Drive or Directory Searching Error");
    EXPECT_EQ(PlatDriverItemText(dlg, DID_DUMP_DOSERROR), "32");
    EXPECT_EQ(PlatDriverItemText(dlg, DID_DUMP_HELPERROR), "None");
    // Cancel on the question keeps the dialog and the error.
    PlatDriverExpectMessageBox("An Error Condition Exists", MBID_CANCEL);
    PlatDriverPressButton(dlg, DID_DUMP_CONTINUE);
    PlatDriverPump();
    EXPECT_TRUE(WinIsWindowVisible(dlg));
    EXPECT_EQ(fSysLogErr, 1313u);
    PlatDriverExpectMessageBox("An Error Condition Exists", MBID_OK);
    PlatDriverPressButton(dlg, DID_DUMP_CONTINUE);
  });
  aprDosErr = 32;
  IniErrorExit(1313, 50);
  EXPECT_TRUE(shown);
  EXPECT_EQ(fSysLogErr, 0u);
  EXPECT_EQ(aprDosErr, 0u);
  EXPECT_EQ(aprSysDosErr, 0u);
  EXPECT_TRUE(fContinueError);
  // Delivers what was posted to the recorder. Without the pump, finding no WM_CLOSE would prove
  // nothing.
  PlatDriverPump();
  for (const auto& received : Inbox()) EXPECT_NE(received.msg, static_cast<ULONG>(WM_CLOSE));
}

TEST_F(IniCoreTest, CancelWithAnErrorPendingClosesTheProgram) {
  HWND post = MakeRecorder();
  hwndPost = post;
  pchErrorText = IniStrDup("text", 0);
  PlatDriverExpectDialog(INI_DLG_DUMP, [](HWND dlg) { PlatDriverPressButton(dlg, DID_CANCEL); });
  IniErrorExit(605, 50);
  // Cancel leaves the error code standing, where Continue sets it back to 0; the error text is
  // gone in any case.
  EXPECT_EQ(fSysLogErr, 605u);
  EXPECT_EQ(pchErrorText, nullptr);
  PlatDriverPump();
  ASSERT_FALSE(Inbox().empty());
  // Only the last message is compared, since the recorder also keeps commands and user messages
  // that may come earlier.
  EXPECT_EQ(Inbox().back().msg, static_cast<ULONG>(WM_CLOSE));
  hwndPost = 0;
}

TEST_F(IniCoreTest, WithNoErrorPendingEveryNumberIsNoneAndCancelOnlyCloses) {
  HWND post = MakeRecorder();
  hwndPost = post;
  PlatDriverExpectDialog(INI_DLG_DUMP, [](HWND dlg) {
    for (ULONG item : {DID_DUMP_LOGIC, DID_DUMP_PMERROR, DID_DUMP_DOSERROR, DID_DUMP_PMTEST, DID_DUMP_HELPERROR})
      EXPECT_EQ(PlatDriverItemText(dlg, item), "None") << item;
    EXPECT_EQ(PlatDriverItemText(dlg, DID_DUMP_AREA), "No Logic Error Text");
    PlatDriverPressButton(dlg, DID_CANCEL);
  });
  WinGetLastError(habMain);  // a PM error at hand would show as the test error
  // The dialog is run directly, because going through IniErrorExit would put an error code in
  // place first. Its result is 1, and the loop below checks that this Cancel sends no WM_CLOSE.
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, IniDumpDlgProc, 0, INI_DLG_DUMP, nullptr), 1u);
  PlatDriverPump();
  for (const auto& received : Inbox()) EXPECT_NE(received.msg, static_cast<ULONG>(WM_CLOSE));
  hwndPost = 0;
}

}  // namespace
