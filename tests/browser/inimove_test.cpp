// Copy, move and backup through the copy tool: the tool's arguments, the
// meaning of its exit codes, the refusals of targets that would lose data,
// and runs of the real tool and of a stand-in that records its arguments
// and exits with a chosen code. The test thread is the window thread; the
// copy dialog's poll runs on the virtual clock.
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "browser/inibox.h"
#include "browser/inidisp.h"
#include "browser/inimove.h"
#include "browser/inipos.h"
#include "core/inieacom.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/inihost.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl_filedlg.h"
#include "platform/pm/windriver.h"
#include "platform/prf/prf.h"
#include "platform/prf/prftest.h"
#include "tests/support/apptest.h"
#include "tests/support/profilebuilder.h"

namespace {

using fixture::AppSpec;
using fixture::Text;

std::vector<MPARAM>& Commands() {
  static std::vector<MPARAM> commands;
  return commands;
}

// The main window of these tests: it records the commands posted to it.
MRESULT MainRecorder(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // Only mp1 is kept; its low word holds the command id that the refresh test reads.
  if (msg == WM_COMMAND) {
    Commands().push_back(mp1);
    return 0;
  }
  // The steps of a list fill are performed as the main window does.
  if (msg >= INI_MSG_LISTBEGIN && msg <= INI_MSG_VALUEEND) return IniBoxFillMessage(hwnd, msg, mp1, mp2);
  // Stands after the list fill check, so that the fill steps are carried out and the program's
  // other private messages end here without effect.
  if (msg >= WM_USER) return 0;
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class IniMoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixture::MakeTempDir("move");
    std::filesystem::create_directories(dir_ + "/c");
    std::filesystem::create_directories(dir_ + "/tool");
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) oldCwd_ = cwd;
    // The tool writes its error log into its current directory.
    EXPECT_EQ(chdir((dir_ + "/c").c_str()), 0);
    // Tests replace PATH as a whole to choose the tool, so the old value is kept for TearDown.
    const char* path = std::getenv("PATH");
    oldPath_ = path != nullptr ? path : "";
    // C:\A.INI now means the file c/A.INI below the temporary directory, which is the path that
    // Host builds for direct access.
    setenv("OS2_DRIVES", ("C=" + dir_ + "/c").c_str(), 1);
    setenv("USER_INI", "C:\\OS2.INI", 1);
    setenv("SYSTEM_INI", "C:\\OS2SYS.INI", 1);
    // The two live profiles hold different applications, so the contents of a backup show which of
    // them was copied.
    WriteProfile("OS2.INI", {{"PM_Colors", {{"Window", Text("255 255 255")}}},
                             {"PM_Fonts", {{"Menu", Text("Helv")}}}});
    WriteProfile("OS2SYS.INI", {{"PM_SPOOLER", {{"QUEUE", Text("LPT1Q")}}}});
    // Belongs after the new environment and files are in place and before IniGetUserSystem, so
    // that the names in prfproMain are those of this test.
    PrfTestForgetPair();

    PlatDriverOptions options;
    options.autoAdvanceClock = true;  // each poll of the tool comes at once
    options.modalLimitMs = 10000;
    PlatDriverStart(options);
    habMain = WinInitialize(0);
    hmqMain = WinCreateMsgQueue(habMain, 30);
    ulMainThread = IniQueryThreadId();
    static char title[] = "Veltrane";
    pchIniClass = title;
    pchMainClass = title;
    usMaxPath = CCHMAXPATH;
    fHelpAttempted = TRUE;
    // The last argument creates the semaphore already posted, so a wait on it returns at once. The
    // same holds for the next one.
    DosCreateEventSem(nullptr, &hevDumpWorking, 0, TRUE);
    DosCreateEventSem(nullptr, &hevDoingOutput, 0, TRUE);  // no output in progress
    WinRegisterClass(habMain, "MoveTestMain", MainRecorder, 0, 0);
    hwndMain = WinCreateWindow(HWND_DESKTOP, "MoveTestMain", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 2, nullptr, nullptr);
    hwndPost = hwndMain;
    // The list is a function static that outlives a test, so commands of an earlier test would be
    // counted here.
    Commands().clear();
    apptest::ResetErrors();
    ASSERT_EQ(IniGetUserSystem(), 0u);
    // The starting point is no fast copy and a backup name that is asked for. Tests that need a
    // stored name set fOptionBackAsk to 0 themselves.
    fOptionFastCopy = 0;
    fOptionBackAsk = 1;
    fToolsSpecial = FALSE;
    sToolsMode = 0;
    fEACurrentFile = FALSE;
    fEANewFile = FALSE;
  }

  void TearDown() override {
    // Every box and dialog of a test was answered.
    EXPECT_EQ(PlatDriverUnanswered(), 0u);
    CloseShown();
    // Still null when the test chose no target. The globals are set to null after the release,
    // because the next test's code looks at the same variables.
    IniFree(pchTargetMoveCopy);
    pchTargetMoveCopy = nullptr;
    IniFree(pchAppSelect);
    IniFree(pchKeySelect);
    pchAppSelect = pchKeySelect = nullptr;
    IniFree(pchErrorText);
    pchErrorText = nullptr;
    apptest::ResetErrors();
    fToolsSpecial = FALSE;
    sToolsMode = 0;
    IniUtilResetPointer();
    WinDestroyWindow(hwndMain);
    hwndMain = hwndPost = 0;
    DosCloseEventSem(hevDumpWorking);
    DosCloseEventSem(hevDoingOutput);
    hevDumpWorking = hevDoingOutput = 0;
    pchIniClass = pchMainClass = nullptr;
    // The order matters: windows go before their queue, the queue before the anchor block, and the
    // driver that carries them comes last.
    WinDestroyMsgQueue(hmqMain);
    WinTerminate(habMain);
    PlatDriverStop();
    setenv("PATH", oldPath_.c_str(), 1);
    if (!oldCwd_.empty()) {
      EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
    }
    unsetenv("OS2_DRIVES");
  }

  std::string Host(const std::string& name) const { return dir_ + "/c/" + name; }

  void WriteProfile(const std::string& name, const std::vector<AppSpec>& apps) const {
    fixture::WriteFileBytes(Host(name), fixture::BuildProfile(apps));
  }

  static std::string Contents(PCSZ pszName) { return apptest::ProfileLines(pszName); }

  // Shows a file as the main window does.
  void Show(PCSZ pszName) {
    CloseShown();
    pchCurrentWindow = IniStrDup(pszName, 0);
    hiniCurrent = IniEAOpenPrf(pchCurrentWindow, FALSE);
    fEACurrentFile = fEANewFile;
    ASSERT_NE(hiniCurrent, 0u);
  }
  // The close needs the file name, so the name is released after it. With nothing shown this does
  // nothing harmful to the globals: both end as zero and null.
  void CloseShown() {
    if (hiniCurrent != 0) IniEAClosePrf(hiniCurrent, pchCurrentWindow);
    hiniCurrent = 0;
    IniFree(pchCurrentWindow);
    pchCurrentWindow = nullptr;
  }
  // Replaces the names that a request with Application or Key set refers to. Without a key the key
  // selection becomes null rather than keeping the former one.
  static void Select(PCSZ pszApp, PCSZ pszKey = nullptr) {
    IniFree(pchAppSelect);
    IniFree(pchKeySelect);
    pchAppSelect = IniStrDup(pszApp, 0);
    pchKeySelect = pszKey != nullptr ? IniStrDup(pszKey, 0) : nullptr;
  }

  // The real tool, as built beside the programs.
  static void UseRealTool() { setenv("PATH", VELTRANE_BIN_DIR, 1); }

  // A stand-in tool that writes its arguments, one a line, and exits with
  // the code given ("kill": it ends by a signal); a slow one is polled a
  // few times before it ends.
  void UseStandIn(const std::string& code, bool fSlow = false) {
    std::string tool = dir_ + "/tool/tambril";
    // PATH contains just the tool directory when the script runs, so it relies on commands built
    // into the shell and calls sleep by its full path. With "14" the kill test fails and the
    // script exits with 14. With "kill" it ends itself before the last line, where the 0 merely
    // keeps the script valid.
    std::ofstream(tool) << "#!/bin/sh\n"
                        << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << dir_ << "/tool/args'\n"
                        << (fSlow ? "/bin/sleep 0.3\n" : "")
                        << "[ '" << code << "' = kill ] && kill -KILL $$\n"
                        << "exit " << (code == "kill" ? "0" : code) << "\n";
    chmod(tool.c_str(), 0755);
    setenv("PATH", (dir_ + "/tool").c_str(), 1);
  }
  // The arguments the stand-in got, "(not started)" when it did not run.
  std::vector<std::string> StandInArgs() const {
    // The file is not removed between runs, so its absence proves that nothing was started since
    // the test began, and after a second run it holds the arguments of the latest one.
    std::ifstream in(dir_ + "/tool/args");
    if (!in) return {"(not started)"};
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);) args.push_back(line);
    return args;
  }

  // Answers the next file dialog with a name (empty: Cancel); the title
  // it had goes to *pTitle when given.
  static void ExpectFile(const std::string& name, std::string* pTitle = nullptr) {
    // The answer runs later, inside the call under test. The name is copied into it, but the title
    // is written through the pointer, so the caller's string must still exist then.
    PlatDriverExpectDialog(DID_FILE_DIALOG, [name, pTitle](HWND dlg) {
      if (pTitle != nullptr) *pTitle = PlatDriverWindowText(dlg);
      // Returning here matters, because the dialog must not get a name and OK after it was
      // cancelled.
      if (name.empty()) {
        PlatDriverPressButton(dlg, DID_CANCEL);
        return;
      }
      WinSetDlgItemText(dlg, DID_FILENAME_ED, name.c_str());
      PlatDriverPressButton(dlg, DID_OK);
    });
  }

  // Answers a message box with OK when it appears.
  static void ExpectMessage(const std::string& text) { PlatDriverExpectMessageBox(text, MBID_OK); }

  // Holds the texts since the driver started, not just those of the last run, so a test with
  // several runs compares the whole sequence or looks at the last one.
  static std::vector<std::string> Messages() {
    std::vector<std::string> texts;
    for (const PlatMsgBoxRecord& box : PlatDriverMessageBoxes()) texts.push_back(box.text);
    return texts;
  }

  // The remaining fields start as zero or null, so a test sets just the selection it needs. With
  // Source left null the shown file is the source. Operation 35 is a copy and 36 a move.
  static OPREQUEST Request(ULONG op) {
    OPREQUEST request{};
    request.Operation = op;
    return request;
  }

  std::string dir_;
  std::string oldCwd_;
  std::string oldPath_;
};

// ---- Arguments ------------------------------------------------------------------------

TEST_F(IniMoveTest, EveryRequestKindGetsItsOptions) {
  Select("PM_Colors", "Window");
  // The rows with fast set show that -T is added for a whole file alone: all groups, an
  // application, a key or a group get no -T. A key is sent together with its application, as in
  // the sixth row.
  struct Case {
    ULONG op, entire, all, app, key;
    LONG group;
    BOOL fast;
    std::vector<std::string> selection;
  } cases[] = {
      {35, 1, 0, 0, 0, 0, FALSE, {"-E"}},
      {35, 1, 0, 0, 0, 0, TRUE, {"-E", "-T"}},
      {36, 1, 0, 0, 0, 0, TRUE, {"-E", "-T"}},
      {35, 0, 1, 0, 0, 0, TRUE, {"-A"}},
      {35, 0, 0, 1, 0, 0, TRUE, {"-SPM_Colors"}},
      {36, 0, 0, 1, 1, 0, TRUE, {"-SPM_Colors", "-KWindow"}},
      {36, 0, 0, 0, 0, 3, TRUE, {"-GFonts"}},
  };
  for (const Case& c : cases) {
    OPREQUEST request = Request(c.op);
    request.EntireFile = c.entire;
    request.AllGroups = c.all;
    request.Application = c.app;
    request.Key = c.key;
    request.Group = c.group;
    // Five options come first whatever is selected, so the selection starts at index 5. Operation
    // 35 gives -FC and 36 gives -FM.
    std::vector<std::string> expected{"-Y", "-IC:\\A.INI", "-OC:\\B.INI", c.op == 35 ? "-FC" : "-FM",
                                      "-LTAMBRIL.ERR"};
    expected.insert(expected.end(), c.selection.begin(), c.selection.end());
    // The group name "Fonts" is passed for each row but may show up only where Group is not zero.
    EXPECT_EQ(IniMoveToolArgs(&request, "C:\\A.INI", "C:\\B.INI", "Fonts", c.fast), expected)
        << "operation " << c.op << " selection " << c.selection[0] << " fast " << c.fast;
  }
}

TEST_F(IniMoveTest, ArgumentTextQuotesTheNamesAndEveryNameStaysOneArgument) {
  OPREQUEST request = Request(35);
  request.Application = 1;
  Select("PM_Colors");
  std::vector<std::string> args = IniMoveToolArgs(&request, "C:\\A.INI", "C:\\B.INI", "", FALSE);
  // This text is for display and reports. It puts quotes around the names, while the arguments
  // handed to the tool carry none.
  EXPECT_EQ(IniMoveArgText(args), "-Y -I\"C:\\A.INI\" -O\"C:\\B.INI\" -FC -L\"TAMBRIL.ERR\" -S\"PM_Colors\"");

  // A name that would change a quoted command line is only a name here.
  Select("x\" -E");
  args = IniMoveToolArgs(&request, "C:\\MY FILES\\A.INI", "C:\\B.INI", "", FALSE);
  // If the quoted text were split again into arguments, the quote in the name would end it and -E
  // would become an option of its own, selecting the whole file. Six arguments mean that it stayed
  // part of the name.
  ASSERT_EQ(args.size(), 6u);
  EXPECT_EQ(args[1], "-IC:\\MY FILES\\A.INI");
  EXPECT_EQ(args[5], "-Sx\" -E");
}

// ---- Exit codes ------------------------------------------------------------------------

TEST_F(IniMoveTest, EveryExitCodeHasItsMessage) {
  const char* unexpected = "An Unexpected Error has occurred = ";
  // Terminal access errors show the exit code less 100, so 105 gives 5 and 128 gives 28. Not each
  // code from 101 to 130 belongs to them: 104, 107 and 129 are unexpected errors and appear with
  // their full number.
  struct Case {
    ULONG code;
    ULONG result;
    std::string message;
  } cases[] = {
      {0, INI_COPY_DONE, ""},
      {9, INI_COPY_FAILED, "A Memory Allocation error occurred"},
      {14, INI_COPY_MESSAGE, "The Source INI File could not be opened"},
      {24, INI_COPY_MESSAGE, "The Source INI File could not be opened"},
      {15, INI_COPY_MESSAGE, "The Target INI File could not be opened"},
      {25, INI_COPY_MESSAGE, "The Target INI File could not be opened"},
      {26, INI_COPY_MESSAGE, "The Source File is not a valid INI File"},
      {27, INI_COPY_MESSAGE, "The Source and Target files are not Compatible"},
      {29, INI_COPY_MESSAGE, "The Logging File is Invalid"},
      {30, INI_COPY_MESSAGE, "The Modifies are Invalid"},
      {119, INI_COPY_MESSAGE, "At least one Key Value was not copied or moved because it exceeded 64k"},
      {101, INI_COPY_FAILED, "A Terminal INI File access error has occurred = 1"},
      {103, INI_COPY_FAILED, "A Terminal INI File access error has occurred = 3"},
      {105, INI_COPY_FAILED, "A Terminal INI File access error has occurred = 5"},
      {112, INI_COPY_FAILED, "A Terminal INI File access error has occurred = 12"},
      {118, INI_COPY_FAILED, "A Terminal INI File access error has occurred = 18"},
      {120, INI_COPY_FAILED, "A Terminal INI File access error has occurred = 20"},
      {128, INI_COPY_FAILED, "A Terminal INI File access error has occurred = 28"},
      {130, INI_COPY_FAILED, "A Terminal INI File access error has occurred = 30"},
      {104, INI_COPY_FAILED, std::string(unexpected) + "104"},
      {107, INI_COPY_FAILED, std::string(unexpected) + "107"},
      {129, INI_COPY_FAILED, std::string(unexpected) + "129"},
      {1, INI_COPY_FAILED, std::string(unexpected) + "1"},
      {20, INI_COPY_FAILED, std::string(unexpected) + "20"},
      {100, INI_COPY_FAILED, std::string(unexpected) + "100"},
      {131, INI_COPY_FAILED, std::string(unexpected) + "131"},
      {200, INI_COPY_FAILED, std::string(unexpected) + "200"},
      {245, INI_COPY_MESSAGE,
       "TAMBRIL attempted a Delete that was not allowed because - Unknown Reason, Not Allowed Returned"},
      {250, INI_COPY_MESSAGE,
       "TAMBRIL attempted a Delete that was not allowed because - Cannot Delete PRINTER ADDR Reference"},
      {201, INI_COPY_FAILED, std::string(unexpected) + "16385"},
      {255, INI_COPY_FAILED, std::string(unexpected) + "16439"},
  };
  // The last two rows show another conversion: the code less 200 is added to 16384, so 201 gives
  // 16385 and 255 gives 16439. 200 itself stays 200, and 245 and 250 have texts of their own.
  for (const Case& c : cases) {
    IniMoveOutcome outcome = IniMoveExitOutcome(c.code);
    // The result decides what a run does next. Code 14 is a message, after which IniDoMoveCopy
    // returns 0, while code 104 is a failure that is reported as well and returns 103.
    EXPECT_EQ(outcome.result, c.result) << "exit code " << c.code;
    EXPECT_EQ(outcome.message, c.message) << "exit code " << c.code;
  }
}

TEST_F(IniMoveTest, FailedStartsWithTheirOwnMessages) {
  EXPECT_EQ(IniMoveStartMessage(2), "The TAMBRIL.EXE file could not be found");
  EXPECT_EQ(IniMoveStartMessage(3), "The TAMBRIL.EXE file path could not be found");
  EXPECT_EQ(IniMoveStartMessage(4), "There are too many open files");
  EXPECT_EQ(IniMoveStartMessage(32), "A Sharing Voilation occurred trying to start TAMBRIL");
  // An empty text means that the start error has no message of its own.
  for (APIRET other : {5u, 87u, 193u}) EXPECT_EQ(IniMoveStartMessage(other), "") << other;
}

// ---- Runs of the tool --------------------------------------------------------------------

TEST_F(IniMoveTest, CopyOfTheSelectedApplicationByTheRealTool) {
  UseRealTool();
  WriteProfile("A.INI", {{"PM_Colors", {{"Window", Text("1 2 3")}, {"Menu", Text("4 5 6")}}},
                         {"Other", {{"K", Text("v")}}}});
  Show("C:\\A.INI");
  Select("PM_Colors");
  std::string title;
  ExpectFile("C:\\B.INI", &title);
  OPREQUEST request = Request(35);
  // A flag and not a name: the application itself is taken from pchAppSelect, set by Select above.
  request.Application = 1;
  EXPECT_EQ(IniDoMoveCopy(&request), 0u);
  EXPECT_EQ(fSysLogErr, 0u);
  EXPECT_EQ(title, "Select Copy/Move Target File");
  EXPECT_EQ(Contents("C:\\B.INI"), "PM_Colors:Window=1 2 3\nPM_Colors:Menu=4 5 6\n");
  // The source keeps both applications, as this was a copy.
  EXPECT_EQ(Contents("C:\\A.INI"), "PM_Colors:Window=1 2 3\nPM_Colors:Menu=4 5 6\nOther:K=v\n");
  // The request carries the display form of the arguments back to the caller.
  EXPECT_STREQ(request.Text, "-Y -I\"C:\\A.INI\" -O\"C:\\B.INI\" -FC -L\"TAMBRIL.ERR\" -S\"PM_Colors\"");
  ASSERT_NE(pchTargetMoveCopy, nullptr);
  EXPECT_STREQ(pchTargetMoveCopy, "C:\\B.INI");
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(PlatDriverUnanswered(), 0u);
  EXPECT_EQ(PlatDriverPointer(), SPTR_ARROW);
}

TEST_F(IniMoveTest, TheStartedToolGetsOneArgumentPerOptionAndItsExitCodeIsShown) {
  // The slow form sleeps for 0.3 seconds, so the copy dialog is still up when its text and the
  // pointer are read.
  UseStandIn("14", true);
  ExpectMessage("The Source INI File could not be opened");
  WriteProfile("A.INI", {{"PM_Colors", {{"Window", Text("1")}}}});
  Show("C:\\A.INI");
  Select("PM_Colors", "Window");
  ExpectFile("C:\\B.INI");
  std::string line;
  LONG pointer = 0;
  // The answer presses no button; the dialog closes by itself once the tool has ended. It writes
  // to locals of this test, which live until IniDoMoveCopy returns.
  PlatDriverExpectDialog(INI_DLG_COPY, [&](HWND dlg) {
    line = PlatDriverItemText(dlg, INI_COPY_TEXT);
    pointer = PlatDriverPointer();
  });
  OPREQUEST request = Request(36);
  request.Application = 1;
  request.Key = 1;
  EXPECT_EQ(IniDoMoveCopy(&request), 0u);
  EXPECT_EQ(StandInArgs(), (std::vector<std::string>{"-Y", "-IC:\\A.INI", "-OC:\\B.INI", "-FM",
                                                      "-LTAMBRIL.ERR", "-SPM_Colors", "-KWindow"}));
  EXPECT_EQ(Messages(), std::vector<std::string>{"The Source INI File could not be opened"});
  EXPECT_EQ(fSysLogErr, 0u);
  // The exit code is kept here although nothing was reported and the call returned 0.
  EXPECT_EQ(aprDosErr, 14u);
  EXPECT_EQ(line, "Move in Progress");
  EXPECT_EQ(pointer, SPTR_WAIT);
  EXPECT_EQ(PlatDriverPointer(), SPTR_ARROW);
}

TEST_F(IniMoveTest, AGroupIsNamedByItsEntryInTheGroupsApplication) {
  UseStandIn("0");
  WriteProfile("A.INI", {{"VELTRANE_GROUPS", {{"Group000", Text("Colours")}, {"Group001", Text("My Fonts")}}},
                         {"PM_Fonts", {{"Menu", Text("Helv")}}}});
  Show("C:\\A.INI");
  ExpectFile("C:\\B.INI");
  fOptionFastCopy = 1;  // never with a group
  OPREQUEST request = Request(35);
  // The number is turned into an entry name with three digits: 1 reads Group001, whose value "My
  // Fonts" is what the tool gets.
  request.Group = 1;
  EXPECT_EQ(IniDoMoveCopy(&request), 0u);
  std::vector<std::string> args = StandInArgs();
  // Five fixed options and the group make six, so no -T was added although fast copy is on.
  ASSERT_EQ(args.size(), 6u);
  EXPECT_EQ(args[5], "-GMy Fonts");
  EXPECT_STREQ(request.Text, "-Y -I\"C:\\A.INI\" -O\"C:\\B.INI\" -FC -L\"TAMBRIL.ERR\" -G\"My Fonts\"");

  // A group the file does not name is a failure of the dialog.
  ExpectFile("C:\\B.INI");
  request.Group = 7;
  // There is no Group007 entry, so no arguments can be built. The file dialog was still answered,
  // which places the lookup of the group after the choice of the target.
  EXPECT_EQ(IniDoMoveCopy(&request), 103u);
  EXPECT_EQ(fSysLogErr, 204u);
  EXPECT_EQ(usSysErrorRoutine, 21u);
}

TEST_F(IniMoveTest, AnExitCodeCallingForAReportReportsTheArguments) {
  UseStandIn("104");
  ExpectMessage("An Unexpected Error has occurred = 104");
  WriteProfile("A.INI", {{"PM_Colors", {{"Window", Text("1")}}}});
  Show("C:\\A.INI");
  ExpectFile("C:\\B.INI");
  OPREQUEST request = Request(35);
  request.EntireFile = 1;
  EXPECT_EQ(IniDoMoveCopy(&request), 103u);
  EXPECT_EQ(Messages(), std::vector<std::string>{"An Unexpected Error has occurred = 104"});
  EXPECT_EQ(fSysLogErr, 213u);
  EXPECT_EQ(usSysErrorRoutine, 21u);
  // The tool's exit code is reported as the system error, and the argument text below goes along
  // with it as the error text.
  EXPECT_EQ(aprSysDosErr, 104u);
  ASSERT_NE(pchErrorText, nullptr);
  EXPECT_STREQ(pchErrorText, "-Y -I\"C:\\A.INI\" -O\"C:\\B.INI\" -FC -L\"TAMBRIL.ERR\" -E");
  EXPECT_EQ(PlatDriverPointer(), SPTR_ARROW);
}

TEST_F(IniMoveTest, AMissingToolIsAMessageAndAToolKilledByASignalAReport) {
  setenv("PATH", (dir_ + "/tool").c_str(), 1);  // holds no tool yet
  ExpectMessage("The TAMBRIL.EXE file could not be found");
  WriteProfile("A.INI", {{"PM_Colors", {{"Window", Text("1")}}}});
  Show("C:\\A.INI");
  ExpectFile("C:\\B.INI");
  OPREQUEST request = Request(35);
  request.EntireFile = 1;
  EXPECT_EQ(IniDoMoveCopy(&request), 0u);
  EXPECT_EQ(Messages(), std::vector<std::string>{"The TAMBRIL.EXE file could not be found"});
  EXPECT_EQ(fSysLogErr, 0u);

  UseStandIn("kill");
  ExpectFile("C:\\B.INI");
  EXPECT_EQ(IniDoMoveCopy(&request), 103u);
  EXPECT_EQ(Messages().size(), 1u);  // no message of its own
  // A tool that ends by a signal has no exit code to translate, so it gets report 211 instead of
  // the 213 used for an exit code.
  EXPECT_EQ(fSysLogErr, 211u);
  EXPECT_EQ(usSysErrorRoutine, 21u);
  EXPECT_NE(aprSysDosErr, 0u);
}

TEST_F(IniMoveTest, AfterAMoveTheApplicationsListShowsWhatTheSourceStillHolds) {
  UseRealTool();
  // A real list box, so that the fill started after the move has somewhere to put the names.
  HWND list = WinCreateWindow(hwndMain, WC_LISTBOX, "", 0, 0, 0, 100, 100, hwndMain, HWND_TOP, 4, nullptr, nullptr);
  hwndAppListbox = list;
  WriteProfile("A.INI", {{"PM_Colors", {{"Window", Text("1")}}}, {"Other", {{"K", Text("v")}}}});
  Show("C:\\A.INI");
  Select("PM_Colors", "Window");
  ExpectFile("C:\\B.INI");
  OPREQUEST request = Request(36);
  request.Application = 1;  // the application's only key moves the application
  EXPECT_EQ(IniDoMoveCopy(&request), 0u);
  // The fill works on its own thread and has its steps performed by this window's procedure, so
  // the messages must be pumped while waiting, or the count would not come down to 0. The pump
  // after the wait takes what was posted last.
  EXPECT_TRUE(PlatDriverWaitFor(
      [] {
        PlatDriverPump();
        return sThreadCount == 0;
      },
      5000));
  PlatDriverPump();
  EXPECT_EQ(fSysLogErr, 0u);
  EXPECT_EQ(Contents("C:\\A.INI"), "Other:K=v\n");
  EXPECT_EQ(Contents("C:\\B.INI"), "PM_Colors:Window=1\n");
  ASSERT_EQ(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, MPVOID, MPVOID)), 1);
  // The buffer size travels in the high word of the first parameter, with item 0 in the low word.
  char item[40] = {};
  WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(0, sizeof item), MPFROMP(item));
  EXPECT_STREQ(item, "Other");
  // Cleared before the window goes, so that the global does not keep the handle of a destroyed
  // list.
  hwndAppListbox = 0;
  WinDestroyWindow(list);
}

TEST_F(IniMoveTest, LongNamesReachTheToolWholeAndTheirTextIsCut) {
  UseStandIn("0");
  std::string deep, host = dir_ + "/c";
  // Eight directories of 50 letters with their backslashes make 408 characters. With "C:" and
  // "\A.INI" the name has 416, more than the 400 checked below, while no single part gets too long
  // for the host.
  for (int i = 0; i < 8; ++i) {
    deep += "\\" + std::string(50, static_cast<char>('A' + i));
    host += "/" + std::string(50, static_cast<char>('A' + i));
  }
  std::filesystem::create_directories(host);
  std::string source = "C:" + deep + "\\A.INI";
  ASSERT_GT(source.size(), 400u);
  Show(source.c_str());
  ExpectFile("C:\\B.INI");
  OPREQUEST request = Request(35);
  request.EntireFile = 1;
  EXPECT_EQ(IniDoMoveCopy(&request), 0u);
  std::vector<std::string> args = StandInArgs();
  ASSERT_GE(args.size(), 2u);
  EXPECT_EQ(args[1], "-I" + source);
  // The text fills its buffer up to the terminator and is cut there, while the argument checked
  // above is still complete. What the tool receives therefore does not pass through this buffer.
  EXPECT_EQ(std::strlen(request.Text), sizeof request.Text - 1);
  EXPECT_EQ(std::string(request.Text).substr(0, 6), "-Y -I\"");
  EXPECT_EQ(fSysLogErr, 0u);
}

// ---- Refusals ---------------------------------------------------------------------------

TEST_F(IniMoveTest, AMoveOrCopyOntoItsOwnSourceIsRefused) {
  UseStandIn("0");
  WriteProfile("A.INI", {{"PM_Colors", {{"Window", Text("1")}}}});
  Show("C:\\A.INI");
  Select("PM_Colors");
  // The target is typed in lower case while the shown name is in upper case, so the comparison
  // must ignore case. A copy is refused just like a move.
  for (ULONG op : {36u, 35u}) {
    ExpectFile("c:\\a.ini");
    ExpectMessage("The Target File Cannot be the Source File");
    OPREQUEST request = Request(op);
    request.Application = 1;
    EXPECT_EQ(IniDoMoveCopy(&request), 0u);
  }
  EXPECT_EQ(Messages(), (std::vector<std::string>{"The Target File Cannot be the Source File",
                                                  "The Target File Cannot be the Source File"}));
  EXPECT_EQ(StandInArgs(), std::vector<std::string>{"(not started)"});
  EXPECT_EQ(Contents("C:\\A.INI"), "PM_Colors:Window=1\n");
  EXPECT_EQ(fSysLogErr, 0u);

  // Copy User INI File onto the user profile itself.
  ExpectFile("C:\\os2.ini");
  ExpectMessage("The Target File Cannot be the Source File");
  OPREQUEST request = Request(35);
  request.EntireFile = 1;
  // A source given in the request takes the place of the shown file, which is still A.INI here.
  // The pointer is borrowed from prfproMain, so nothing here releases it.
  request.Source = prfproMain.pszUserName;
  EXPECT_EQ(IniDoMoveCopy(&request), 0u);
  EXPECT_EQ(Messages().back(), "The Target File Cannot be the Source File");
  EXPECT_EQ(StandInArgs(), std::vector<std::string>{"(not started)"});
}

TEST_F(IniMoveTest, CancelAndEmptyNamesEndQuietly) {
  UseStandIn("0");
  WriteProfile("A.INI", {{"PM_Colors", {{"Window", Text("1")}}}});
  Show("C:\\A.INI");
  std::string title;
  ExpectFile("", &title);
  OPREQUEST request = Request(35);
  request.EntireFile = 1;
  // The title follows from which live profile the source is: the system name gives the system
  // title, the user name below the other one.
  request.Source = prfproMain.pszSysName;
  EXPECT_EQ(IniDoMoveCopy(&request), 0u);
  EXPECT_EQ(title, "Select New System INI File");
  ExpectFile("", &title);
  request.Source = prfproMain.pszUserName;
  EXPECT_EQ(IniDoMoveCopy(&request), 0u);
  EXPECT_EQ(title, "Select New User INI File");
  EXPECT_EQ(StandInArgs(), std::vector<std::string>{"(not started)"});
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniMoveTest, ABackupOntoALiveProfileIsRefusedAskedOrStored) {
  UseStandIn("0");
  std::string title;
  ExpectFile("c:\\OS2.ini", &title);  // the user profile in another letter case
  ExpectMessage("The User INI File Cannot be the Target File");
  // Each of the four runs shows one box, and four answers are queued for them. This second answer
  // serves the first name of the loop, so the last one queued in the loop is left for the stored
  // name further down.
  ExpectMessage("The System INI File Cannot be the Target File");
  OPREQUEST request = Request(35);
  request.EntireFile = 1;
  request.Source = prfproMain.pszSysName;
  EXPECT_EQ(IniDoBackup(&request), 0u);
  EXPECT_EQ(title, "Select System INI Backup File");
  EXPECT_EQ(request.Target, nullptr);

  // Other spellings of the live profiles' names.
  for (const char* name : {"C:\\.\\os2SYS.ini", "c:\\OS2.INI"}) {
    ExpectFile(name);
    ExpectMessage("Cannot be the Target File");
    EXPECT_EQ(IniDoBackup(&request), 0u) << name;
  }

  // A stored name used without asking is checked the same way.
  fOptionBackAsk = 0;
  // Option 32 holds the backup name for the user profile and 31 the one for the system profile.
  // The name stored here is that of the live system profile.
  ASSERT_EQ(IniOptnPut(32, "C:\\os2sys.INI"), 0u);
  request.Source = prfproMain.pszUserName;
  EXPECT_EQ(IniDoBackup(&request), 0u);

  EXPECT_EQ(Messages(), (std::vector<std::string>{"The User INI File Cannot be the Target File",
                                                  "The System INI File Cannot be the Target File",
                                                  "The User INI File Cannot be the Target File",
                                                  "The System INI File Cannot be the Target File"}));
  EXPECT_EQ(StandInArgs(), std::vector<std::string>{"(not started)"});
  // Beyond the tool not starting, both live files must still have their contents: a backup deletes
  // an old target first, so the check has to come before that step.
  EXPECT_NE(Contents("C:\\OS2.INI").find("PM_Colors"), std::string::npos);
  EXPECT_NE(Contents("C:\\OS2SYS.INI").find("PM_SPOOLER"), std::string::npos);
  EXPECT_EQ(fSysLogErr, 0u);
}

// ---- Backups -------------------------------------------------------------------------------

TEST_F(IniMoveTest, AStoredBackupNameIsUsedWithoutAskingAndReplacesTheOldFile) {
  UseRealTool();
  // An old backup with an entry that the system profile lacks. The exact comparison after the run
  // would show it if the tool had merged into the old file.
  WriteProfile("BACK.INI", {{"OLD", {{"Stale", Text("x")}}}});
  fOptionBackAsk = 0;
  ASSERT_EQ(IniOptnPut(31, "C:\\BACK.INI"), 0u);
  OPREQUEST request = Request(35);
  request.EntireFile = 1;
  request.Source = prfproMain.pszSysName;
  EXPECT_EQ(IniDoBackup(&request), 0u);
  EXPECT_EQ(fSysLogErr, 0u);
  EXPECT_EQ(Contents("C:\\BACK.INI"), "PM_SPOOLER:QUEUE=LPT1Q\n");
  EXPECT_EQ(PlatDriverUnanswered(), 0u);  // no file dialog
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(request.Target, nullptr);
  EXPECT_TRUE(Commands().empty());  // no file shown, nothing to refresh
}

TEST_F(IniMoveTest, AnAskedBackupNameIsStoredAndFastCopyIsAsked) {
  UseStandIn("0");
  fOptionFastCopy = 1;
  ExpectFile("C:\\USER.BAK");
  OPREQUEST request = Request(35);
  request.EntireFile = 1;
  request.Source = prfproMain.pszUserName;
  EXPECT_EQ(IniDoBackup(&request), 0u);
  // The whole-file request picks up -T from the fast copy option, as the source is not a group or
  // a single application.
  EXPECT_EQ(StandInArgs(), (std::vector<std::string>{"-Y", "-IC:\\OS2.INI", "-OC:\\USER.BAK", "-FC",
                                                      "-LTAMBRIL.ERR", "-E", "-T"}));
  char stored[INI_OPTN_TEXT] = {};
  ASSERT_EQ(IniOptnGet(32, stored, sizeof stored), 0u);
  EXPECT_STREQ(stored, "C:\\USER.BAK");
}

TEST_F(IniMoveTest, ABackupOntoTheShownFileReopensAndRefreshesIt) {
  UseRealTool();
  WriteProfile("SHOWN.INI", {{"Mine", {{"K", Text("v")}}}});
  Show("C:\\SHOWN.INI");
  // Kept for comparison: the shown file must be closed for the backup and opened again, which
  // gives another handle.
  HINI before = hiniCurrent;
  fOptionBackAsk = 0;
  // The stored name differs in case from the shown one and must still be recognised as the same
  // file.
  ASSERT_EQ(IniOptnPut(32, "c:\\shown.ini"), 0u);
  OPREQUEST request = Request(35);
  request.EntireFile = 1;
  request.Source = prfproMain.pszUserName;
  EXPECT_EQ(IniDoBackup(&request), 0u);
  EXPECT_EQ(fSysLogErr, 0u);
  EXPECT_NE(hiniCurrent, 0u);
  EXPECT_NE(hiniCurrent, before);
  // The shown handle reads what the backup wrote.
  char value[64] = {};
  PrfQueryProfileString(hiniCurrent, "PM_Fonts", "Menu", "", value, sizeof value);
  EXPECT_STREQ(value, "Helv");
  // The former contents are gone, so the backup replaced the file instead of adding to it.
  EXPECT_EQ(Contents("C:\\SHOWN.INI").find("Mine"), std::string::npos);
  PlatDriverPump();
  // The refresh is posted and not sent, so it reaches the recorder through the pump above. Exactly
  // one is expected.
  ASSERT_EQ(Commands().size(), 1u);
  EXPECT_EQ(SHORT1FROMMP(Commands()[0]), INI_CMD_REFRESH);
}

TEST_F(IniMoveTest, AnOldBackupThatCannotBeDeletedStopsTheBackup) {
  UseStandIn("0");
  WriteProfile("BACK.INI", {{"OLD", {{"Stale", Text("x")}}}});
  // On the host the mode of a file does not by itself prevent its removal, so the EACCES expected
  // below comes from the program's platform layer treating the file as read-only.
  ASSERT_EQ(chmod(Host("BACK.INI").c_str(), 0444), 0);
  fOptionBackAsk = 0;
  ASSERT_EQ(IniOptnPut(31, "C:\\BACK.INI"), 0u);
  // This failure brings up dialog 101 before the call returns. Cancel ends it, and the backup is
  // given up with 1204.
  PlatDriverExpectDialog(101, [](HWND dlg) { PlatDriverPressButton(dlg, DID_CANCEL); });
  OPREQUEST request = Request(35);
  request.EntireFile = 1;
  request.Source = prfproMain.pszSysName;
  EXPECT_EQ(IniDoBackup(&request), 1204u);
  EXPECT_EQ(fSysLogErr, 1204u);
  EXPECT_EQ(usSysErrorRoutine, 102u);
  EXPECT_EQ(aprSysDosErr, static_cast<ULONG>(EACCES));
  EXPECT_EQ(StandInArgs(), std::vector<std::string>{"(not started)"});
  EXPECT_EQ(request.Target, nullptr);
}

TEST_F(IniMoveTest, TheTestOpenOfATargetKeepsItsOwnEAState) {
  UseStandIn("0");
  WriteProfile("A.INI", {{"PM_Colors", {{"Window", Text("1")}}}});
  fixture::BuildOptions marked;
  // The mark is the first four bytes of the file. A plain profile has 0xFFFFFFFF there, as the
  // second half of the test expects.
  marked.signature = 0xFFFF0000u;  // a closed EA file
  fixture::WriteFileBytes(Host("EAS.INI"), fixture::BuildProfile({{"EA Control", {{"K", Text("v")}}}}, marked));
  fixture::WriteFileBytes(Host("PLAIN.INI"), fixture::BuildProfile({{"P", {{"K", Text("v")}}}}));
  // Reads the mark straight from the host file, past the profile functions. A missing or short
  // file gives 0, which matches neither kind.
  auto head = [this](const std::string& name) {
    fixture::Bytes bytes = fixture::ReadFileBytes(Host(name));
    return bytes.size() < 4 ? 0u : fixture::Get32(bytes, 0);
  };

  // A plain file shown, an EA file as the target: the target stays marked.
  Show("C:\\A.INI");
  ExpectFile("C:\\EAS.INI");
  OPREQUEST request = Request(35);
  request.EntireFile = 1;
  EXPECT_EQ(IniDoMoveCopy(&request), 0u);
  EXPECT_EQ(head("EAS.INI"), 0xFFFF0000u);

  // An EA file shown, a plain file as the target: the target stays plain.
  Show("C:\\EAS.INI");
  // Set by Show from the state that the open left behind. The run that follows opens a file of the
  // other kind and must put this state back.
  EXPECT_TRUE(fEACurrentFile);
  ExpectFile("C:\\PLAIN.INI");
  // The same request serves again: its source is still null, so it now means EAS.INI.
  EXPECT_EQ(IniDoMoveCopy(&request), 0u);
  EXPECT_EQ(head("PLAIN.INI"), 0xFFFFFFFFu);
  EXPECT_TRUE(fEANewFile);  // back at the shown file's state
  EXPECT_EQ(fSysLogErr, 0u);
}

// ---- Tools mode -------------------------------------------------------------------------------

TEST_F(IniMoveTest, ToolsModeAsksTheSourceFirst) {
  UseRealTool();
  fToolsSpecial = TRUE;
  WriteProfile("SRC.INI", {{"App", {{"K", Text("v")}}}});
  std::string sourceTitle, targetTitle;
  // The answers are used in the order they are queued, so the source has to come before the
  // target.
  ExpectFile("C:\\SRC.INI", &sourceTitle);
  ExpectFile("C:\\DST.INI", &targetTitle);
  OPREQUEST request = Request(35);
  request.EntireFile = 1;
  EXPECT_EQ(IniDoMoveCopy(&request), 0u);
  EXPECT_EQ(fSysLogErr, 0u);
  EXPECT_EQ(sourceTitle, "Select Copy/Move Source File");
  EXPECT_EQ(targetTitle, "Select Copy/Move Target File");
  EXPECT_EQ(Contents("C:\\DST.INI"), "App:K=v\n");
  EXPECT_EQ(request.Source, nullptr);  // the asked source belonged to the run

  // A move empties the source and, with no lists shown, fills none.
  ExpectFile("C:\\SRC.INI");
  ExpectFile("C:\\MOVED.INI");
  // The request is used again with its source back at null, so the source is asked for once more.
  request.Operation = 36;
  EXPECT_EQ(IniDoMoveCopy(&request), 0u);
  EXPECT_EQ(Contents("C:\\MOVED.INI"), "App:K=v\n");
  // The move takes the entries out of the source, and its listing is empty afterwards. As no list
  // box exists, no fill thread may be left running either.
  EXPECT_EQ(Contents("C:\\SRC.INI"), "");
  EXPECT_EQ(sThreadCount, 0);

  // Cancelling the source asks nothing more.
  ExpectFile("");
  // One dialog is answered with Cancel and nothing is queued for a second, so a question about the
  // target would find no answer.
  EXPECT_EQ(IniDoMoveCopy(&request), 0u);
  EXPECT_EQ(PlatDriverUnanswered(), 0u);
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
