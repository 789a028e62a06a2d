// The command table run headless: the busy rule, Safe Mode, the
// dispatcher's own operations (Add Application and Add Key's questions,
// Repeat Last Find, the test profiles, the write test, Describe) and the
// decoded ranges with the arguments their operations get.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser/inicmd.h"
#include "browser/inimove.h"
#include "core/inicond.h"
#include "desktop/inidesk.h"
#include "browser/iniexpl.h"
#include "repair/inirep.h"
#include "browser/inibox.h"
#include "browser/initools_bar.h"
#include "browser/inidisp.h"
#include "browser/inimenu.h"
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
#include "tests/support/profilebuilder.h"

namespace {

// A command source for toolbar commands. The busy rule test expects it to be refused like an
// accelerator's, while the Safe Mode test sends it as one of three sources that must all be turned
// away.
constexpr USHORT kToolbarSource = 0xD7C2;

// Raised when the test window gets WM_CLOSE and cleared by ResetState. Tests that expect a tool to
// end read it after PlatDriverPump, once queued messages have been delivered.
BOOL fClosePosted = FALSE;

// Window procedure behind hwndMain. WM_COMMAND goes straight into IniCmdProcess, so a sent command
// runs within the send. WM_CLOSE is recorded and swallowed, which keeps the window alive for the
// rest of the test and for TearDown.
MRESULT CmdTestProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_COMMAND:
      return IniCmdProcess(hwnd, mp1, mp2);
    case WM_CLOSE:
      fClosePosted = TRUE;
      return 0;
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

// Gives each test its own temporary directory, a started driver, a message queue, a main window
// and an open profile, with the program's globals at known values. TearDown undoes this, because
// the globals outlive a single test.
class IniCmdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixture::MakeTempDir("cmd");
    char cwd[4096];
    // If getcwd fails, oldCwd_ stays empty and TearDown skips the change back.
    if (getcwd(cwd, sizeof cwd) != nullptr) oldCwd_ = cwd;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    // Maps drive C: to the temporary directory, so a file written as dir_ + "/SHOWN.INI" is opened
    // by the program as C:\SHOWN.INI. The tests write files by the first form and answer dialogs
    // with the second.
    setenv("OS2_DRIVES", ("C=" + dir_).c_str(), 1);
    setenv("USER_INI", "C:\\OS2.INI", 1);
    setenv("SYSTEM_INI", "C:\\OS2SYS.INI", 1);
    PrfTestForgetPair();
    PlatDriverOptions options;
    options.modalLimitMs = 3000;
    PlatDriverStart(options);
    habMain = WinInitialize(0);
    hmqMain = WinCreateMsgQueue(habMain, 30);
    ulMainThread = IniQueryThreadId();
    // Static because pchIniClass and pchMainClass keep pointing at it after SetUp returns, until
    // TearDown sets them to null.
    static char title[] = "Veltrane";
    pchIniClass = title;
    pchMainClass = title;
    hiniVeltrane = HINI_USERPROFILE;
    ASSERT_EQ(IniGetUserSystem(), 0u);
    // The mutex starts unowned, while the event below starts posted, so nothing waiting on
    // hevDumpWorking would block. A test that wants to see it being posted has to reset it first.
    ASSERT_EQ(DosCreateMutexSem(nullptr, &hmtxStringDialog, 0, FALSE), NO_ERROR);
    ASSERT_EQ(DosCreateEventSem(nullptr, &hevDumpWorking, 0, TRUE), NO_ERROR);
    WinRegisterClass(habMain, "IniCmdTestClient", CmdTestProc, 0, 0);
    // An object window is never shown but still receives messages, which is enough to run commands
    // headless.
    hwndMain = WinCreateWindow(HWND_OBJECT, "IniCmdTestClient", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 2, nullptr,
                               nullptr);
    ASSERT_NE(hwndMain, 0u);
    // Posted and sent messages both have to arrive at CmdTestProc, so the two globals name the
    // same window.
    hwndPost = hwndMain;
    ResetState();

    // The shown file: one application with one key.
    shown_ = dir_ + "/SHOWN.INI";
    // Foo with its key K1 is what the Add Application and Add Key tests collide with, so changing
    // these names breaks their expected texts.
    fixture::WriteFileBytes(shown_, fixture::BuildProfile({{"Foo", {{"K1", fixture::Text("v")}}}}));
    hiniCurrent = IniOpenPrf("C:\\SHOWN.INI");
    ASSERT_NE(hiniCurrent, 0);
  }

  void TearDown() override {
    // Turned off before anything is closed, so a test that stopped halfway does not pass its write
    // failures on to the clean-up below or to the next test.
    PrfTestFailWrites(0);
    if (hiniCurrent != 0) IniClosePrf(hiniCurrent);
    // A test may have left a chosen test profile in either global. Such a handle is closed here,
    // while the two predefined handles are left alone. This must come before ResetState, which
    // overwrites both globals and would lose the handle.
    for (HINI* phini : {&hiniSystem, &hiniUser}) {
      if (*phini != HINI_SYSTEMPROFILE && *phini != HINI_USERPROFILE) IniClosePrf(*phini);
    }
    ResetState();
    hiniCurrent = 0;
    WinDestroyWindow(hwndMain);
    hwndMain = hwndPost = 0;
    DosCloseMutexSem(hmtxStringDialog);
    hmtxStringDialog = 0;
    DosCloseEventSem(hevDumpWorking);
    hevDumpWorking = 0;
    pchIniClass = pchMainClass = nullptr;
    WinDestroyMsgQueue(hmqMain);
    WinTerminate(habMain);
    PlatDriverStop();
    if (!oldCwd_.empty()) {
      EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
    }
    unsetenv("OS2_DRIVES");
  }

  // Puts the globals that commands read or change back to their starting values. SetUp and
  // TearDown both call it, so it has to work on untouched state as well as on whatever a test
  // left. hiniCurrent is not covered: its callers open and close it themselves.
  static void ResetState() {
    fSafe = FALSE;
    fToolsSpecial = FALSE;
    sToolsMode = 0;
    hwndObject = 0;
    hwndFrame = 0;
    sThreadCount = 0;
    fSysLogErr = 0;
    fContinueError = TRUE;
    IniErrorExit(0, 0);
    fAlreadyDone = FALSE;
    fEACurrentFile = FALSE;
    hiniSystem = HINI_SYSTEMPROFILE;
    hiniUser = HINI_USERPROFILE;
    // With no find remembered, command 76 has nothing to repeat and answers with the "No Original
    // Find" box the tests expect.
    sLastFindKind = -1;
    fClosePosted = FALSE;
    // These strings are owned by the program's globals. Setting each pointer to null after freeing
    // keeps the next ResetState from freeing the same block twice, and lets tests check that a
    // refused choice stored no name.
    for (PSZ* owned : {&pchRepSystFile, &pchRepUserFile, &pchAppSelect, &pchKeySelect}) {
      IniFree(*owned);
      *owned = nullptr;
    }
    PlatDriverClearBeeps();
  }

  // Sends rather than posts, so the command has run by the time this returns and the results can
  // be checked on the next line. Work a command hands to another thread, or posts to the queue,
  // still needs PlatDriverWaitFor or PlatDriverPump. The FALSE says the command did not come from
  // the mouse.
  static void Command(USHORT id, USHORT source = CMDSRC_MENU) {
    WinSendMsg(hwndMain, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(source, FALSE));
  }

  // The driver's list grows over the whole test, in the order the boxes came up. Comparing the
  // complete vector therefore also proves that no further box appeared.
  static std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : PlatDriverMessageBoxes()) texts.push_back(box.text);
    return texts;
  }

  // Counts just the WA_ERROR beeps, the sign of a refused command. ResetState clears the list, so
  // the count starts at zero in each test.
  static size_t ErrorBeeps() {
    auto beeps = PlatDriverBeeps();
    return static_cast<size_t>(std::count(beeps.begin(), beeps.end(), static_cast<ULONG>(WA_ERROR)));
  }

  // Answers the next string dialog with a text (OK) or cancels it; the
  // dialog's title goes to *pTitle.
  static void AnswerString(const std::string& text, bool ok = true, std::string* pTitle = nullptr) {
    // The answer must be registered before the command is sent, since the command does not return
    // until its dialog is closed. The handler runs after this function has returned, hence the
    // capture by value. Only the pointer pTitle is copied, so the caller's string must still exist
    // when the dialog opens.
    PlatDriverExpectDialog(INI_DLG_STRING, [=](HWND dlg) {
      if (pTitle != nullptr) *pTitle = PlatDriverWindowText(dlg);
      WinSetDlgItemText(dlg, INI_STRING_ENTRY, text.c_str());
      PlatDriverPressButton(dlg, ok ? DID_OK : DID_CANCEL);
    });
  }

  static void AnswerFile(const std::string& name) {
    // As with the string dialog, this has to be in place before the command. The name is a path on
    // the mapped drive C:, not one on the host.
    PlatDriverExpectDialog(DID_FILE_DIALOG, [=](HWND dlg) {
      WinSetDlgItemText(dlg, DID_FILENAME_ED, name.c_str());
      PlatDriverPressButton(dlg, DID_OK);
    });
  }

  // Cancels the next file dialogs, noting their titles.
  static void CancelFileDialogs(int count, std::vector<std::string>* pTitles) {
    for (int i = 0; i < count; ++i) {
      // One expectation is registered per dialog. If a command opens fewer than count, titles
      // comes out shorter than expected. The vector must outlive the commands, as the handlers
      // keep its address.
      PlatDriverExpectDialog(DID_FILE_DIALOG, [=](HWND dlg) {
        pTitles->push_back(PlatDriverWindowText(dlg));
        PlatDriverPressButton(dlg, DID_CANCEL);
      });
    }
  }

  static bool HasApp(HINI hini, PCSZ app) {
    ULONG size = 0;
    // With a null key the size asked for is that of the application's list of key names, so a
    // missing application is told by a failed call or a size of zero.
    return PrfQueryProfileSize(hini, app, nullptr, &size) && size != 0;
  }

  std::string dir_;
  std::string oldCwd_;
  std::string shown_;
};

// ---- The busy rule and Safe Mode ----------------------------------------------------

TEST_F(IniCmdTest, WhileAWorkerRunsOnlyCommandsThatTheProgramSendsRun) {
  // Pretends that a worker is running without starting one. The test must lower the count again
  // itself.
  sThreadCount = 1;
  Command(76, CMDSRC_ACCELERATOR);
  Command(76, kToolbarSource);
  EXPECT_EQ(ErrorBeeps(), 2u);
  EXPECT_TRUE(PlatDriverMessageBoxes().empty());

  PlatDriverExpectMessageBox("No Original Find", MBID_OK);
  Command(76, CMDSRC_OTHER);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"No Original Find to Repeat"});
  EXPECT_EQ(ErrorBeeps(), 2u);

  // A pane key posts its command itself: Print Window runs while a worker
  // runs, and here tells that there is no printer.
  ASSERT_EQ(DosCreateEventSem(nullptr, &hevDoingOutput, 0, TRUE), NO_ERROR);
  PlatDriverExpectMessageBox("The Default Printer could not be found.", MBID_OK);
  Command(3322, CMDSRC_OTHER);
  // The pretended worker keeps the count at 1, so the print worker is done when the count is back
  // at 1, not 0. As it is also 1 before printing starts, the second message box is needed to show
  // that the worker really ran.
  EXPECT_TRUE(PlatDriverWaitFor([] { return sThreadCount == 1 && PlatDriverMessageBoxes().size() == 2; }, 5000));
  // Polls without blocking until the event is posted again, so it is not closed below while the
  // worker still uses it.
  EXPECT_TRUE(PlatDriverWaitFor([] { return DosWaitEventSem(hevDoingOutput, SEM_IMMEDIATE_RETURN) == NO_ERROR; }, 5000));
  EXPECT_EQ(ErrorBeeps(), 2u);
  EXPECT_EQ(fSysLogErr, 0u);
  DosCloseEventSem(hevDoingOutput);
  hevDoingOutput = 0;
  sThreadCount = 0;
}

TEST_F(IniCmdTest, SafeModeRefusesEveryModifyingCommandFromEverySource) {
  fSafe = TRUE;
  // The rule's list as written, not the code's own copy of it.
  std::vector<USHORT> refused = {16,   37,   30,   31,   32,   33,    34,    53,    50,    52,    51,
                                 1101, 1102, 1200, 1201, 1202, 40,    41,    42,    45,    46,    47,
                                 48,   3400, 3406, 3407, 2110, 2104,  2105,  2106,  2107,  3410,  3405,
                                 2113, 3415, 13002, 12822, 12826, 12828, 12825, 12811, 12824};
  // Adds samples from the number ranges to the single ids above. 2110 stands in both lists and is
  // sent twice per source, which is harmless because sent counts commands and not distinct ids.
  for (USHORT id : {93, 94, 1209, 1210, 1299, 2110, 2500, 2610, 2705, 2800, 10000, 10010}) refused.push_back(id);
  size_t sent = 0;
  // CMDSRC_OTHER is included on purpose: that source gets past the busy rule, but must not get
  // past Safe Mode.
  for (USHORT source : {CMDSRC_MENU, kToolbarSource, CMDSRC_OTHER}) {
    for (USHORT id : refused) {
      Command(id, source);
      ++sent;
    }
  }
  // Exactly one beep for each command sent: a missing one means a command ran, an extra one that
  // it was refused twice.
  EXPECT_EQ(ErrorBeeps(), sent);
  EXPECT_TRUE(PlatDriverMessageBoxes().empty());
  EXPECT_EQ(PlatDriverUnanswered(), 0u);  // no question or dialog came up
  // The write test and the reset of unwritable profiles wrote nothing.
  EXPECT_FALSE(HasApp(HINI_USERPROFILE, "Ini Test App"));
  EXPECT_FALSE(fClosePosted);
  EXPECT_EQ(fSysLogErr, 0u);

  // Copy Entire File writes only its target and stays: it goes on to ask
  // for that target.
  std::vector<std::string> titles;
  CancelFileDialogs(1, &titles);
  Command(1100);
  EXPECT_EQ(titles.size(), 1u);
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniCmdTest, SafeModeLetsTheReadingEAFunctionsRun) {
  fSafe = TRUE;
  // Each function runs: it asks for its source.
  std::vector<std::string> titles;
  CancelFileDialogs(5, &titles);
  // Each command opens one dialog, and its title shows the scope that was decoded. 2310 is
  // function 3 with scope 11, so it asks for a drive, while 2200 has scope 1 and asks for a file.
  for (USHORT id : {2200, 2310, 2400, 2900, 3700}) Command(id);
  EXPECT_EQ(ErrorBeeps(), 0u);
  EXPECT_EQ(titles, (std::vector<std::string>{"Select Source File", "Select Source Drive", "Select Source File",
                                              "Select Source File", "Select Source File"}));
  EXPECT_EQ(PlatDriverUnanswered(), 0u);
}

TEST_F(IniCmdTest, ToolbarSubmenuComesUpUnderTheToolbar) {
  HWND toolbar = WinCreateWindow(HWND_DESKTOP, WC_STATIC, "", WS_VISIBLE, 0, 400, 300, 30, hwndMain, HWND_TOP,
                                 12804, nullptr, nullptr);
  ASSERT_NE(toolbar, 0u);
  HWND saved = hwndToolbar;
  // The submenu is placed by the toolbar's window, so a plain static control takes its place here.
  // The former handle is put back before the control is destroyed.
  hwndToolbar = toolbar;
  Command(12820);  // EA View
  HWND popup = PlatDriverWaitPopup(1000);
  EXPECT_EQ(fSysLogErr, 0u);
  ASSERT_NE(popup, 0u);
  EXPECT_TRUE(PlatDriverMenuHasItem(popup, 2200));
  EXPECT_TRUE(PlatDriverMenuHasItem(popup, 2210));
  // The menu is closed and its remaining messages are handled while the toolbar window still
  // exists.
  PlatDriverDismissPopup(popup);
  PlatDriverPump();
  hwndToolbar = saved;
  WinDestroyWindow(toolbar);
}

TEST_F(IniCmdTest, SafeModeRefusalEndsATool) {
  fSafe = TRUE;
  fToolsSpecial = TRUE;
  // Names the test window as the tool's object window. The other tool tests leave hwndObject at 0
  // and expect the same close.
  hwndObject = hwndMain;
  Command(94, CMDSRC_OTHER);
  EXPECT_EQ(ErrorBeeps(), 1u);
  // The close travels through the message queue, so without this pump fClosePosted would still be
  // FALSE.
  PlatDriverPump();
  EXPECT_TRUE(fClosePosted);
  EXPECT_TRUE(PlatDriverMessageBoxes().empty());
}

// ---- Add Application and Add Key ------------------------------------------------------

TEST_F(IniCmdTest, AddApplicationRefusesAnExistingOrEmptyNameAndAsksTheKeyOfANewOne) {
  std::string title;
  AnswerString("Foo", true, &title);
  PlatDriverExpectMessageBox("Already Exists", MBID_OK);
  Command(32);
  EXPECT_EQ(title, "Enter New Application");

  AnswerString("");
  PlatDriverExpectMessageBox("You Must Specify", MBID_OK);
  Command(32);

  // A new name goes on to its first key; cancelling that ends quietly.
  std::string keyTitle;
  // Answers are used in the order they were registered: "Bar" goes to the application question,
  // the cancel to the key question that follows it.
  AnswerString("Bar");
  AnswerString("", false, &keyTitle);
  Command(32);
  EXPECT_EQ(keyTitle, "Enter New Key");

  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Foo Already Exists as an Application, use Add Key to add a Key",
                                                  "You Must Specify a Name for the New Application"}));
  EXPECT_EQ(PlatDriverUnanswered(), 0u);
  EXPECT_EQ(fSysLogErr, 0u);
  // The application comes into being with its first key, so cancelling the key question must leave
  // no trace of it in the file.
  EXPECT_FALSE(HasApp(hiniCurrent, "Bar"));
}

TEST_F(IniCmdTest, AddKeyRefusesAnEmptyNameAndAKeyTheApplicationHas) {
  // Add Key works on the selected application. The name has to be an allocated copy, because
  // ResetState releases it with IniFree.
  pchAppSelect = IniStrDup("Foo", 0);
  AnswerString("");
  PlatDriverExpectMessageBox("You Must Specify", MBID_OK);
  Command(33);
  AnswerString("K1");
  PlatDriverExpectMessageBox("Already Exists", MBID_OK);
  Command(33);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"You Must Specify a Name for the New Key",
                                                  "K1 Already Exists as a Key for Foo, use Replace Key to Modify"}));
  EXPECT_EQ(PlatDriverUnanswered(), 0u);
  EXPECT_EQ(fSysLogErr, 0u);
}

// ---- Find -------------------------------------------------------------------------------

TEST_F(IniCmdTest, RepeatLastFindNeedsAFind) {
  PlatDriverExpectMessageBox("No Original Find", MBID_OK);
  Command(76);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"No Original Find to Repeat"});

}

// ---- Compare and the dump ------------------------------------------------------------------

TEST_F(IniCmdTest, CompareCancelledInAToolEndsTheTool) {
  fToolsSpecial = TRUE;
  sToolsMode = 3;
  std::vector<std::string> titles;
  CancelFileDialogs(1, &titles);
  Command(81, CMDSRC_OTHER);
  PlatDriverPump();
  EXPECT_TRUE(fClosePosted);
  EXPECT_EQ(sToolsMode, 3);  // no dialog of its own came up
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniCmdTest, DumpLetsTheWaitingWorkerGoOnAndForgetsTheRepairTables) {
  // SetUp created the event posted, so without this reset the check after the command would pass
  // even if the command never posted it.
  DosResetEventSem(hevDumpWorking, nullptr);
  fSysLogErr = 1234;
  // An allocated copy, because the command is expected to release the error text and leave the
  // pointer null.
  pchErrorText = IniStrDup("supplemental", 0);
  PlatDriverExpectDialog(101, [](HWND dlg) { PlatDriverPressButton(dlg, DID_CANCEL); });
  Command(66, CMDSRC_OTHER);
  EXPECT_EQ(DosWaitEventSem(hevDumpWorking, SEM_IMMEDIATE_RETURN), NO_ERROR);
  EXPECT_EQ(pchErrorText, nullptr);
  EXPECT_EQ(PlatDriverUnanswered(), 0u);
  fSysLogErr = 0;
}

// ---- Test profiles -------------------------------------------------------------------------

TEST_F(IniCmdTest, TestSystemProfileIsChosenOnceUntilTheRealOneIsBack) {
  fixture::WriteFileBytes(dir_ + "/TESTSYS.INI", fixture::BuildProfile({{"PM_Test", {{"K", fixture::Text("x")}}}}));
  AnswerFile("C:\\TESTSYS.INI");
  Command(49);
  ASSERT_NE(hiniSystem, HINI_SYSTEMPROFILE);
  ASSERT_NE(pchRepSystFile, nullptr);
  EXPECT_STREQ(pchRepSystFile, "C:\\TESTSYS.INI");
  char stored[INI_OPTN_TEXT] = "";
  // The chosen path is also kept as option 41, apart from the copy in pchRepSystFile.
  ASSERT_EQ(IniOptnGet(41, stored, sizeof stored), 0u);
  EXPECT_STREQ(stored, "C:\\TESTSYS.INI");
  // Kept to show that the second choice neither reopens nor replaces the profile. No file answer
  // is registered for that command, so it must not ask at all.
  HINI test = hiniSystem;

  // A second choice does nothing while the test profile is in use.
  Command(49);
  EXPECT_EQ(hiniSystem, test);
  EXPECT_EQ(PlatDriverUnanswered(), 0u);

  Command(91);
  EXPECT_EQ(hiniSystem, HINI_SYSTEMPROFILE);
  Command(92);  // nothing to give back
  EXPECT_EQ(hiniUser, HINI_USERPROFILE);
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniCmdTest, TestUserProfileThatIsNoProfileIsRefused) {
  // The unnamed stream is destroyed at the end of the statement, so the text is on disk and the
  // file closed before the command opens it.
  std::ofstream(dir_ + "/NOTES.TXT") << "These are not the bytes of a profile at all.\n";
  AnswerFile("C:\\NOTES.TXT");
  PlatDriverExpectMessageBox("cannot be opened", MBID_OK);
  Command(90);
  EXPECT_EQ(hiniUser, HINI_USERPROFILE);
  EXPECT_EQ(pchRepUserFile, nullptr);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"C:\\NOTES.TXT - cannot be opened as an INI file"});
  EXPECT_EQ(fSysLogErr, 0u);
}

// ---- Write test ------------------------------------------------------------------------------

TEST_F(IniCmdTest, WriteTestLeavesNothingBehindAndEndsATool) {
  // Set to TRUE, against the FALSE from ResetState, so that the check below can tell a restored
  // value from one merely cleared. The failing write test covers the FALSE case.
  fAlreadyDone = TRUE;
  PlatDriverExpectMessageBox("can be written", MBID_OK);
  Command(94);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"The User and System INI Files can be written without a problem."});
  EXPECT_FALSE(HasApp(HINI_USERPROFILE, "Ini Test App"));
  EXPECT_FALSE(HasApp(HINI_SYSTEMPROFILE, "Ini Test App"));
  EXPECT_TRUE(fAlreadyDone);  // the run's own state comes back
  // Pumped before checking that nothing closed, since a close still waiting in the queue would
  // otherwise go unnoticed.
  PlatDriverPump();
  EXPECT_FALSE(fClosePosted);

  fToolsSpecial = TRUE;
  PlatDriverExpectMessageBox("can be written", MBID_OK);
  Command(94, CMDSRC_OTHER);
  PlatDriverPump();
  EXPECT_TRUE(fClosePosted);
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniCmdTest, WriteTestThatCannotWriteShowsOnlyTheFixOfferAndEndsATool) {
  fToolsSpecial = TRUE;
  // Writes fail from here until the call with 0 below. The test then expects two offers to fix the
  // profiles, declines both, and checks that the success text never appears.
  PrfTestFailWrites(100);
  PlatDriverExpectMessageBox("Would you like it fixed", MBID_NO);
  PlatDriverExpectMessageBox("Would you like it fixed", MBID_NO);
  Command(94, CMDSRC_OTHER);
  PrfTestFailWrites(0);
  for (const auto& text : BoxTexts()) EXPECT_EQ(text.find("without a problem"), std::string::npos);
  PlatDriverPump();
  EXPECT_TRUE(fClosePosted);
  EXPECT_FALSE(fAlreadyDone);
}

// ---- Describe -------------------------------------------------------------------------------------

TEST_F(IniCmdTest, DescribeNamesTheRootAndTheScopeOfAnEAFile) {
  PlatDriverExpectMessageBox("does not Contain EAs", MBID_OK);
  Command(2111);

  // Gives the shown file a control record with root C:\DATA and scope 7. The answer takes both
  // from this record, and scope 7 is what yields "Path EAs for the Directory and Subdirectories".
  ASSERT_EQ(IniEAAddControl(hiniCurrent, 7, "C:\\DATA"), 0u);
  fEACurrentFile = TRUE;
  PlatDriverExpectMessageBox("contains the EAs", MBID_OK);
  Command(2111);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                            "The Current file does not Contain EAs",
                            "The Current File contains the EAs for:\nC:\\DATA\nand Includes Path EAs for the "
                            "Directory and Subdirectories"}));
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniCmdTest, DescribeWithoutAControlRecordIsReported) {
  // The flag says the shown file holds EAs, but SetUp gave it no control record, so Describe has
  // no root or scope to read and must report an error instead of a description.
  fEACurrentFile = TRUE;
  PlatDriverExpectDialog(0, [](HWND dlg) { PlatDriverPressButton(dlg, DID_CANCEL); });
  Command(2111);
  EXPECT_EQ(fSysLogErr, 1326u);
  EXPECT_EQ(usSysErrorRoutine, 106u);
}

TEST(IniCmdDescribeText, EachScopeNamesWhatItHolds) {
  struct Case {
    ULONG scope;
    const char* tail;
  } cases[] = {
      {1, "and Includes  EAs for only this File"},
      {2, "and Includes  EAs for only this Directory"},
      {3, "and Includes File EAs for the Directory"},
      {5, "and Includes Path and File EAs for the Directory"},
      {7, "and Includes Path EAs for the Directory and Subdirectories"},
      {9, "and Includes File EAs for the Entire Drive"},
      {11, "and Includes Path and File EAs for the Entire Drive"},
  };
  // The sentence is built from fixed parts, so a scope naming neither Path nor File leaves two
  // spaces, as in "Includes  EAs" for scopes 1 and 2. The root keeps its backslash and stands on a
  // line of its own.
  for (const auto& c : cases) {
    EXPECT_EQ(IniCmdDescribeText("D:\\", c.scope), std::string("The Current File contains the EAs for:\nD:\\\n") + c.tail)
        << c.scope;
  }
}

// ---- The decoded ranges and the request record ---------------------------------------------------

TEST(IniCmdLookup, RangesAndSingleIdsReachTheirOperations) {
  // For EAFunc, arg1 is the function and arg2 the scope, which counts from 1 within a range: 2200
  // gives 1, 2203 gives 4 and 2210 gives 11. 2110 is the exception with scope 0. Elsewhere the
  // arguments depend on the operation, as 75 gives Find with 5.
  struct Case {
    USHORT id;
    IniCmdOp op;
    LONG arg1;
    LONG arg2;
  } cases[] = {
      {1013, IniCmdOp::Size, 0, 0},         {1110, IniCmdOp::Copy, 0, 0},
      {1299, IniCmdOp::Move, 0, 0},         {3205, IniCmdOp::Recall, 5, 0},
      {2200, IniCmdOp::EAFunc, 1, 1},       {2203, IniCmdOp::EAFunc, 1, 4},
      {2210, IniCmdOp::EAFunc, 1, 11},      {2310, IniCmdOp::EAFunc, 3, 11},
      {2400, IniCmdOp::EAFunc, 4, 1},       {2505, IniCmdOp::EAFunc, 2, 6},
      {2601, IniCmdOp::EAFunc, 5, 2},       {2702, IniCmdOp::EAFunc, 6, 3},
      {2803, IniCmdOp::EAFunc, 7, 4},       {2904, IniCmdOp::EAFunc, 8, 5},
      {3708, IniCmdOp::EAFunc, 10, 9},      {10005, IniCmdOp::EAFunc, 11, 6},
      {2110, IniCmdOp::EAFunc, 9, 0},       {2111, IniCmdOp::Describe, 0, 0},
      {70, IniCmdOp::Find, 0, 0},           {75, IniCmdOp::Find, 5, 0},
      {31, IniCmdOp::Delete, 5, 0},         {42, IniCmdOp::ChangeProfiles, 3, 0},
      {47, IniCmdOp::Condense, 47, 0},      {22, IniCmdOp::Help, static_cast<LONG>(HM_KEYS_HELP), 0},
      {3313, IniCmdOp::Explain, 3313, 0},   {3322, IniCmdOp::PrintWindow, 3322, 0},
      {3419, IniCmdOp::BackDesc, 3412, 0},  {3420, IniCmdOp::BackDesc, 3408, 0},
      {12822, IniCmdOp::ToolbarMenu, 2117, 0}, {12813, IniCmdOp::ToolbarMenu, 1903, 0},
      // No operation in this program, submenu items and the gaps between
      // the ranges are ignored.
      {3408, IniCmdOp::None, 0, 0},         {9999, IniCmdOp::None, 0, 0},
      {2211, IniCmdOp::None, 0, 0},         {3711, IniCmdOp::None, 0, 0},
      {10011, IniCmdOp::None, 0, 0},        {13001, IniCmdOp::None, 0, 0},
      {3416, IniCmdOp::None, 0, 0},         {35, IniCmdOp::None, 0, 0},
      {2101, IniCmdOp::None, 0, 0},         {1004, IniCmdOp::None, 0, 0},
  };
  for (const auto& c : cases) {
    // An id without an operation is not an error: it gets a row with None and zero arguments.
    // 2211, 3711 and 10011 check that the ranges stop where they should.
    IniCmdRow row = IniCmdLookup(c.id);
    EXPECT_EQ(row.op, c.op) << c.id;
    EXPECT_EQ(row.arg1, c.arg1) << c.id;
    EXPECT_EQ(row.arg2, c.arg2) << c.id;
  }
}

TEST(IniCmdFillRequest, EachRequestCommandNamesItsSelection) {
  static char user[] = "C:\\OS2.INI";
  static char sys[] = "C:\\OS2SYS.INI";
  PRFPROFILE saved = prfproMain;
  // Requests that name the user or system profile take the path from this global, so it is filled
  // for the test and put back at the end. Both sizes include the terminating zero.
  prfproMain = PRFPROFILE{sizeof user, user, sizeof sys, sys};
  // keys is the number of keys passed in for the selected application, and the fields after it are
  // the expected request. It matters for 1202: with 2 keys both Application and Key are set, with
  // 1 key just Application. Copying with 1102 sets both even when there is one key.
  struct Case {
    USHORT id;
    LONG keys;
    ULONG entire, all, app, key;
    LONG group;
    ULONG op;
    PSZ source;
    HINI size;
  } cases[] = {
      {1000, 2, 1, 0, 0, 0, 0, 0, nullptr, 0},
      {1001, 2, 0, 0, 1, 0, 0, 0, nullptr, 0},
      {1002, 2, 1, 0, 0, 0, 0, 0, nullptr, HINI_SYSTEMPROFILE},
      {1003, 2, 1, 0, 0, 0, 0, 0, nullptr, HINI_USERPROFILE},
      {1009, 2, 0, 1, 0, 0, 0, 0, nullptr, 0},
      {1013, 2, 0, 0, 0, 0, 3, 0, nullptr, 0},
      {1100, 2, 1, 0, 0, 0, 0, 35, nullptr, 0},
      {1102, 1, 0, 0, 1, 1, 0, 35, nullptr, 0},
      {1103, 2, 1, 0, 0, 0, 0, 35, sys, 0},
      {1104, 2, 1, 0, 0, 0, 0, 35, user, 0},
      {1109, 2, 0, 1, 0, 0, 0, 35, nullptr, 0},
      {1112, 2, 0, 0, 0, 0, 2, 35, nullptr, 0},
      {1201, 2, 0, 0, 1, 0, 0, 36, nullptr, 0},
      {1202, 2, 0, 0, 1, 1, 0, 36, nullptr, 0},
      // Moving the only key of an application moves the application.
      {1202, 1, 0, 0, 1, 0, 0, 36, nullptr, 0},
      {1210, 2, 0, 0, 0, 0, 0, 36, nullptr, 0},
      {1900, 2, 1, 0, 0, 0, 0, 35, sys, 0},
      {1901, 2, 1, 0, 0, 0, 0, 35, user, 0},
  };
  for (const auto& c : cases) {
    // Starts each case from a zeroed record, so that a flag left by the previous id cannot make a
    // case pass.
    OPREQUEST r{};
    ASSERT_TRUE(IniCmdFillRequest(c.id, &r, c.keys)) << c.id;
    EXPECT_EQ(r.EntireFile, c.entire) << c.id;
    EXPECT_EQ(r.AllGroups, c.all) << c.id;
    EXPECT_EQ(r.Application, c.app) << c.id;
    EXPECT_EQ(r.Key, c.key) << c.id;
    EXPECT_EQ(r.Group, c.group) << c.id;
    EXPECT_EQ(r.Operation, c.op) << c.id;
    // Compares pointers, not text: the request must refer to the very string held in prfproMain,
    // or be null when the command names no profile.
    EXPECT_EQ(r.Source, c.source) << c.id;
    EXPECT_EQ(r.hiniSize, c.size) << c.id;
  }
  OPREQUEST r{};
  // Ids that are no request are reported by FALSE: 1004 and 1203 lie just past handled ids, and 61
  // is another kind of command.
  EXPECT_FALSE(IniCmdFillRequest(1004, &r, 1));
  EXPECT_FALSE(IniCmdFillRequest(1203, &r, 1));
  EXPECT_FALSE(IniCmdFillRequest(61, &r, 1));
  prfproMain = saved;
}

TEST_F(IniCmdTest, DecodedCommandsReachTheirOperationsWithTheirArguments) {
  // The EA functions ask for their sources by their scopes.
  std::vector<std::string> titles;
  // Three answers serve five commands, because the last two must open nothing. The titles follow
  // the scopes: 4 for 2203 asks for a path, 9 for 3708 for a drive and 6 for 10005 for a file.
  CancelFileDialogs(3, &titles);
  Command(2203);
  Command(3708);
  Command(10005);
  Command(3408);  // no operation here
  Command(9999);
  EXPECT_EQ(titles, (std::vector<std::string>{"Select Source Path", "Select Source Drive", "Select Source File"}));
  EXPECT_EQ(fSysLogErr, 0u);
}

// Both profiles: the system profile first, and a cancel there still
// offers the user profile.
TEST_F(IniCmdTest, BothProfilesRunTheSystemProfileFirstAndTheUserProfileAfterACancel) {
  struct Case {
    USHORT id;
    const char* firstTitle;
    const char* secondTitle;
  } cases[] = {
      {1105, "Select New System INI File", "Select New User INI File"},
      {1902, "Select System INI Backup File", "Select User INI Backup File"},
  };
  for (const auto& c : cases) {
    // A fresh list for each command, so its two titles are checked in order and on their own.
    std::vector<std::string> titles;
    CancelFileDialogs(2, &titles);
    Command(c.id);
    // The operation itself runs: it asks for the system file, then for the
    // user file after the first was cancelled.
    EXPECT_EQ(titles, (std::vector<std::string>{c.firstTitle, c.secondTitle})) << c.id;
    EXPECT_EQ(fSysLogErr, 0u) << c.id;
  }
}

}  // namespace
