// The command line and tools mode: command lines parsed into their state
// and errors, SET switches read back from the settings profile, and tools
// run headless in this process until they end by themselves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "browser/inimain.h"
#include "browser/initools.h"
#include "browser/inidlg_opt.h"
#include "browser/inimenu.h"
#include "eafunc/iniea.h"
#include "repair/inirep.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/inihost.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/pm/pmres.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/windriver.h"
#include "platform/prf/prf.h"
#include "platform/prf/prftest.h"
#include "tests/support/profilebuilder.h"

namespace {

constexpr HMODULE kToolsModule = 91;  // this test's own dialog
constexpr ULONG kToolDialog = 900;

// Gives a test its own directory as drive C:, with both profiles in it, and drives the program
// through its globals. Parse() tests stop after the command line, while Run() tests go through
// IniMain() to its exit code. The globals belong to the process, so a test that parses or runs
// several cases calls ResetProgram() between them where earlier state would show.
class IniToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixture::MakeTempDir("tools");
    std::filesystem::create_directories(dir_ + "/WORK");
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) oldCwd_ = cwd;
    EXPECT_EQ(chdir((dir_ + "/WORK").c_str()), 0);
    // Maps C: to the temporary directory, so a file named C:\msg.txt on a command line is found by
    // the tests as dir_ + "/msg.txt". The variables are set before the first profile access of the
    // test, the write at the end of this method.
    setenv("OS2_DRIVES", ("C=" + dir_).c_str(), 1);
    setenv("USER_INI", "C:\\OS2.INI", 1);
    setenv("SYSTEM_INI", "C:\\OS2SYS.INI", 1);
    unsetenv("VELTRANE");
    unsetenv("INITEST");
    PrfTestForgetPair();
    PlatDriverOptions options;
    options.modalLimitMs = 5000;
    PlatDriverStart(options);
    ResetProgram();
    // The settings application, as the start-up names it.
    if (pchIniClass == nullptr) pchIniClass = IniStrDup("Veltrane", 0);
    // A logo time of 0 keeps the start-up logo away, so a whole run does not wait for it.
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "PM_ControlPanel", "LogoDisplayTime", "0"));
  }

  void TearDown() override {
    // A test that leaves at a failed ASSERT may still have failing writes switched on, and they
    // would carry over into the next test.
    PrfTestFailWrites(0);
    ResetProgram();
    PlatDriverStop();
    // Empty when getcwd() failed in SetUp(); there is then no directory to go back to.
    if (!oldCwd_.empty()) {
      EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
    }
    unsetenv("OS2_DRIVES");
  }

  // Everything a run leaves behind, back as a new process has it.
  static void ResetProgram() {
    fSysLogErr = 0;
    fContinueError = FALSE;
    sErrTraceNext = 0;
    fToolsError = 0;
    fToolsType = 0;
    fToolsSpecial = FALSE;
    sToolsMode = 0;
    ulToolsRoutine = 0;
    hwndToolsInitial = 0;
    hwndMain = hwndFrame = hwndPost = hwndObject = hwndLoad = 0;
    hwndToolsPopup = 0;
    hwndAboutDlg = 0;
    pfnwpToolsPopup = nullptr;
    pfnwpHelp = nullptr;
    fMenuItemSelected = FALSE;
    fTimerStarted = FALSE;
    fMainVisible = FALSE;
    habMain = 0;
    hmqMain = 0;
    hiniCurrent = 0;
    // Settings go to the user profile here, which is where Value() and Text() read them back.
    hiniVeltrane = HINI_USERPROFILE;
    fSafe = FALSE;
    // Cleared together with fSafe, so that neither outlasts a test that ran in Safe Mode.
    PlatPrfSetReadOnly(FALSE);
    // The pointers are nulled after the close because this method runs again and again, in
    // SetUp(), in loops over cases and in TearDown(); a stale pointer would be closed twice.
    for (FILE** record : {&pfMessageRecord, &pfDragRecord}) {
      if (*record != nullptr) std::fclose(*record);
      *record = nullptr;
    }
    // These strings are owned by the globals. They are freed and nulled for the same reason as the
    // record files, and a test that expects nullptr, such as one without a start file, depends on
    // it.
    for (PSZ* owned : {&pchStartFile, &pchCurrentWindow, &pchDeskDefDirectory, &pchDeskDefBack, &pchDeskDefRestore,
                       &pchDeskDefBackSup, &pchDeskDefRestoreSup, &pchEALog, &pchRepLog}) {
      IniFree(*owned);
      *owned = nullptr;
    }
  }

  // The command line alone, as the start-up hands it over.
  static ULONG Parse(std::vector<std::string> args) {
    // The program name takes argv[0], as in a real start. args is a copy, so the parser gets
    // writable strings that live until it returns; nothing may be added to args once the pointers
    // below have been collected.
    args.insert(args.begin(), "veltrane");
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return IniToolsCmdLine(static_cast<int>(args.size()), argv.data());
  }

  // Returns -12345 when the key is missing, because the query then leaves the preset value alone.
  // The Safe Mode test uses this to show that nothing was stored.
  static LONG Value(PCSZ key) {
    LONG value = -12345;
    ULONG size = sizeof value;
    PrfQueryProfileData(HINI_USERPROFILE, "Veltrane", key, &value, &size);
    return value;
  }

  // A missing key comes back as "(missing)", which keeps it apart from a key stored with an empty
  // string.
  static std::string Text(PCSZ key) {
    char buffer[400] = "";
    PrfQueryProfileString(HINI_USERPROFILE, "Veltrane", key, "(missing)", buffer, sizeof buffer);
    return buffer;
  }

  // Runs the whole program. Once its tools-mode window (or its main
  // window) exists, user() runs on another thread and acts as the user;
  // the program must then end by itself. Returns the exit code.
  int Run(std::vector<std::string> args, std::function<void()> user = nullptr, int safe = 0) {
    args.insert(args.begin(), "veltrane");
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::atomic<bool> ended{false};
    // IniMain() blocks the calling thread, which becomes the window thread, so the user's part
    // needs a thread of its own. It polls for at most five seconds and gives up early once the
    // program has ended.
    std::thread actor([&] {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      // Three signs are needed because tools differ: /COPY has an object window, /EAVIEW has a
      // popup but leaves hwndObject at 0, and a normal start shows the main window.
      auto up = [] { return hwndObject != 0 || hwndToolsPopup != 0 || fMainVisible; };
      while (!ended && !up() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      if (!ended && up() && user) user();
    });
    int code = IniMain(static_cast<int>(args.size()), argv.data(), safe);
    ended = true;
    // The join must come before the return: the actor uses locals of this method, and user() often
    // writes to locals of the test. It also makes the values written there readable by the test
    // afterwards.
    actor.join();
    return code;
  }

  std::string dir_;
  std::string oldCwd_;
};

// ---- The parser ---------------------------------------------------------------

TEST_F(IniToolsTest, CommandLinesGiveTheirToolOrError) {
  struct Case {
    std::vector<std::string> args;
    ULONG error;
    ULONG tool;
  };
  // Error 1 is a second start file, 2 an unknown switch or a bad value, 3 a second tool. An error
  // also takes back a tool already found: /COPY followed by C:\A.INI and C:\B.INI gives error 1
  // and tool 0, not tool 3. Tool names are matched in any letter case.
  const Case cases[] = {
      {{"C:\\TEST.INI", "D:\\OTHER.INI"}, 1, 0},
      {{"/HELPME"}, 0, 2},
      {{"-repair"}, 0, 1},
      {{"/Move"}, 0, 5},
      {{"/COPY"}, 0, 3},
      {{"/COPYX"}, 2, 0},
      {{"/compare"}, 0, 4},
      {{"/BACKUP"}, 0, 6},
      {{"/BACKDESCSUP"}, 0, 10},
      {{"/BACKDESCFOO"}, 2, 0},
      {{"/INITEST"}, 0, 7},
      {{"/INIRESET"}, 0, 8},
      {{"/DESKBACK"}, 0, 100},
      {{"/DESKRESTOREINI"}, 0, 106},
      {{"/DESKSUPBACKSEL"}, 0, 111},
      {{"/DESK"}, 2, 0},
      {{"/EAVIEW"}, 0, 200},
      {{"/EACOMPSAVE"}, 0, 208},
      {{"/EA"}, 2, 0},
      {{"/OPTIONS"}, 0, 300},
      {{"/OPTIONSEA"}, 0, 304},
      {{"/OPTIONSREPAIR"}, 0, 301},
      {{"/OPTIONSX"}, 2, 0},
      // Switches whose functions this program does not have.
      {{"/UNINSTALL"}, 2, 0},
      {{"/UNINSDEF"}, 2, 0},
      {{"/DESKPORTBACK"}, 2, 0},
      {{"/DESKPORTRESTORE"}, 2, 0},
      {{"/DESKOBJSETTING"}, 2, 0},
      {{"/DESKSELOBJSET"}, 2, 0},
      {{"/OPTIONSPORTABLE"}, 2, 0},
      {{"/X"}, 2, 0},
      {{"/"}, 2, 0},
      {{"/EADELETE", "/EAVIEW"}, 3, 0},
      {{"/COPY", "/COPY"}, 3, 0},
      {{"/COPY", "C:\\A.INI", "C:\\B.INI"}, 1, 0},
      {{"C:\\A.INI", "/M"}, 0, 5},
      {{"/COPY", "/SETOPTTOOL=NO"}, 0, 3},
      {{"/SETOPTTOOL=NO", "/COPY"}, 0, 3},
      {{"/SETOPTALPHA=MAYBE"}, 2, 0},
      {{"/SETNOSECTION=1"}, 2, 0},
      {{"/SETOPTNOOPTION=1"}, 2, 0},
      {{"/SETOPTRECALL=12X"}, 2, 0},
      {{"/SETOPTRECALL=99999999999"}, 2, 0},
  };
  for (const Case& c : cases) {
    ResetProgram();
    std::string line;
    for (const auto& arg : c.args) line += arg + " ";
    // The parser returns 0 for these errors too. It leaves them in fToolsError to be shown later,
    // and keeps the result 1 for switches that stop the start-up at once.
    EXPECT_EQ(Parse(c.args), 0u) << line;
    EXPECT_EQ(fToolsError, c.error) << line;
    EXPECT_EQ(fToolsType, c.tool) << line;
    EXPECT_EQ(fToolsSpecial.load(), c.tool != 0 ? TRUE : FALSE) << line;
  }
}

// The start file keeps its letter case, unlike the string values of SET switches, which are stored
// in upper case.
TEST_F(IniToolsTest, StartFileIsKeptAsTyped) {
  ASSERT_EQ(Parse({"c:\\Some\\Test.ini"}), 0u);
  ASSERT_NE(pchStartFile, nullptr);
  EXPECT_STREQ(pchStartFile, "c:\\Some\\Test.ini");
  EXPECT_EQ(fToolsError, 0u);
}

TEST_F(IniToolsTest, SetSwitchesThatStopTheStartUp) {
  // A known option must be followed directly by "=" or "@". /SETOPTRECALL20 and /SETOPTALPHA have
  // no separator, and in -SETDESKDDIRX= an X stands in its place. These give the result 1 with no
  // tool error, whereas an unknown option such as /SETOPTNOOPTION=1 gives error 2 and the result
  // 0.
  for (PCSZ arg : {"/SETOPTRECALL20", "/STOP", "/SETOPTALPHA", "-SETDESKDDIRX=C:\\"}) {
    ResetProgram();
    EXPECT_EQ(Parse({arg}), 1u) << arg;
    EXPECT_EQ(fToolsError, 0u) << arg;
  }
}

TEST_F(IniToolsTest, RecordFilesAreOpenedForWritingAndKeepTheirNames) {
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // the parser opens the file. The size of 0 checked below therefore proves that old content is
  // cut off.
  std::ofstream(dir_ + "/old.txt") << "earlier run";
  ASSERT_EQ(Parse({"/+C:\\msg.txt", "-@C:\\old.txt"}), 0u);
  ASSERT_NE(pfMessageRecord, nullptr);
  ASSERT_NE(pfDragRecord, nullptr);
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/msg.txt"));
  EXPECT_EQ(std::filesystem::file_size(dir_ + "/old.txt"), 0u);
  // A second message record file replaces the first; one that cannot be
  // opened leaves none.
  ASSERT_EQ(Parse({"/+C:\\second.txt"}), 0u);
  EXPECT_NE(pfMessageRecord, nullptr);
  // The directory does not exist, so the open fails. The earlier record file is given up all the
  // same, and the failure is not counted as a command line error.
  ASSERT_EQ(Parse({"/+C:\\NO\\SUCH\\DIR\\x.txt"}), 0u);
  EXPECT_EQ(pfMessageRecord, nullptr);
  EXPECT_EQ(fToolsError, 0u);
}

// ---- SET switches ---------------------------------------------------------------

TEST_F(IniToolsTest, SetSwitchesStoreTheirValues) {
  struct Case {
    PCSZ arg;
    PCSZ key;
    LONG value;
  };
  // The recall count is held to 1 through 100 and the generations to 0 through 100: 500 is stored
  // as 100, a recall of 0 becomes 1, but 0 generations stay 0. A recall switch with nothing after
  // "=" ends at the lower limit 1. The repair options take a third value, 2, besides off and on.
  const Case cases[] = {
      {"/setoptrecall=20", "Options Max Recall", 20},
      {"/SETOPTRECALL@30", "Options Max Recall", 30},
      // Counts are held to what their lists and loops can take.
      {"/SETOPTRECALL=500", "Options Max Recall", 100},
      {"/SETOPTRECALL=0", "Options Max Recall", 1},
      {"/SETOPTRECALL=", "Options Max Recall", 1},
      {"/SETDESKMAXGEN=250", "Desktop Max Generations", 100},
      {"/SETDESKMAXGEN=0", "Desktop Max Generations", 0},
      {"/SETPORTMAXGEN=7", "Port Backup Max Generations", 7},
      {"/SETOPTALPHA=OFF", "Options Names Alpha", 0},
      {"/SETOPTALPHA=true", "Options Names Alpha", 1},
      {"/SETOPTTOOL=NO", "Options Toolbar Active", 0},
      {"/SETOPTCOMSPEC=ON", "Options Always Use COMSPEC Cmd Processor", 1},
      {"/SETREPAIRCDROM=2", "Repair Option CDROM", 2},
      {"/SETREPAIRINVL=1", "Repair Option Invalid", 1},
      {"/SETDESKSYSATTR=NO", "Desk Reset System Attribute", 0},
      {"/SETPORTRESCON=YES", "Portable Restore Include Contents", 1},
      {"/SETEASHARE=YES", "EA Continue Sharing", 1},
  };
  for (const Case& c : cases) {
    ResetProgram();
    EXPECT_EQ(Parse({c.arg}), 0u) << c.arg;
    EXPECT_EQ(fToolsError, 0u) << c.arg;
    EXPECT_EQ(Value(c.key), c.value) << c.arg;
  }
  ResetProgram();
  // Besides the profile, the values reach the globals of the running program, and one command line
  // may carry several SET switches.
  ASSERT_EQ(Parse({"/SETOPTRECALL=42", "/SETDESKMAXGEN=9"}), 0u);
  EXPECT_EQ(sOptionMaxRecall, 42);
  EXPECT_EQ(sDeskMaxGen, 9);
}

TEST_F(IniToolsTest, StringValuesAreStoredInUpperCase) {
  ASSERT_EQ(Parse({"/SETDESKDDIR=c:\\bak", "/SETEAFLOG@c:\\logs\\ea.log", "/SETREPAIRFLOG=rep.log"}), 0u);
  EXPECT_EQ(Text("Desk Default Directory"), "C:\\BAK");
  ASSERT_NE(pchDeskDefDirectory, nullptr);
  EXPECT_STREQ(pchDeskDefDirectory, "C:\\BAK");
  EXPECT_EQ(Text("EA Logging"), "C:\\LOGS\\EA.LOG");
  EXPECT_EQ(Text("Repair Logging"), "REP.LOG");
  // A later switch replaces the earlier string.
  ASSERT_EQ(Parse({"/SETDESKDDIR=D:\\"}), 0u);
  // pchDeskDefDirectory is an owned string that the second switch replaces, so a pointer to the
  // old text must not be kept across a parse.
  EXPECT_STREQ(pchDeskDefDirectory, "D:\\");
}

TEST_F(IniToolsTest, RunOnlyOptionsWriteNoSetting) {
  // These two options change just their globals for the run; they have no setting to be read back
  // at the next start.
  ASSERT_EQ(Parse({"/SETEALOG=YES", "/SETPORTLOG=ON"}), 0u);
  EXPECT_EQ(fEALogging, 1);
  EXPECT_EQ(fWPSLogging, 1);
  char buffer[64];
  ULONG size = sizeof buffer;
  EXPECT_FALSE(PrfQueryProfileData(HINI_USERPROFILE, "Veltrane", "LOG", buffer, &size));
  ASSERT_EQ(Parse({"/SETEALOG=NO"}), 0u);
  EXPECT_EQ(fEALogging, 0);
}

TEST_F(IniToolsTest, SafeModeKeepsSetValuesForTheRunOnly) {
  // Set after SetUp(), whose ResetProgram() clears it. The switch still changes the global, but
  // the profile stays without the key.
  fSafe = TRUE;
  ASSERT_EQ(Parse({"/SETOPTRECALL=20"}), 0u);
  EXPECT_EQ(sOptionMaxRecall, 20);
  EXPECT_EQ(Value("Options Max Recall"), -12345);
}

TEST_F(IniToolsTest, FailedSettingsWriteStopsTheStartUp) {
  // The failed write brings up the error dialog, which is modal. The answer must be arranged
  // before the call that opens it.
  PlatDriverExpectDialog(101, [](HWND dlg) { PlatDriverPressButton(dlg, 2); });
  PrfTestFailWrites(100);
  // The option is passed without its leading "/" or "-". The result is 0 when stored, 1 for an
  // unknown name or value, which the parser turns into error 2, and -1 for a failed write or a
  // missing separator, which makes the parser return 1.
  EXPECT_EQ(IniToolHandleOption("SETOPTALPHA=ON"), -1);
  PrfTestFailWrites(0);
  EXPECT_EQ(IniToolHandleOption("SETOPTALPHA=ON"), 0);
  EXPECT_EQ(IniToolHandleOption("SETOPTALPHA=SOMETIMES"), 1);
  EXPECT_EQ(IniToolHandleOption("SETOPT"), 1);
  EXPECT_EQ(IniToolHandleOption("SETOPTALPHA-ON"), -1);
}

TEST_F(IniToolsTest, TheSetTableHoldsEveryOptionWithAKnownSetting) {
  ULONG count = 0;
  char key[INI_OPTN_TEXT];
  for (const auto& section : sfMain) {
    for (ULONG i = 0; i < section.ulCount; ++i) {
      const SETOPTION& option = section.psoOptions[i];
      ++count;
      // An id of 0 means there is no stored setting to look up. Such an option is still counted,
      // so the total below covers the whole table.
      if (option.idSetting == 0) continue;
      EXPECT_TRUE(IniOptnKeyText(option.idSetting, key, sizeof key)) << section.pszName << option.pszName;
      // The table and the settings list must agree on the kind: a string option needs a setting
      // that is not a value, and the other types need one that is. A mismatch would store data in
      // a form its reader does not expect.
      EXPECT_EQ(IniOptnIsValue(option.idSetting, nullptr) == TRUE, option.ulType != INI_SET_STRING)
          << section.pszName << option.pszName;
    }
  }
  // Adding or removing an option in any section changes this number, so it must be updated
  // together with the table.
  EXPECT_EQ(count, 77u);
}

// ---- Tools mode, run as a whole --------------------------------------------------

TEST_F(IniToolsTest, CopyToolShowsItsPopupCentredAndEscapeEndsIt) {
  HWND popup = 0;
  SWP swp{};
  HWND mainSeen = 0, frameSeen = 0;
  bool noFile = false;
  EXPECT_EQ(Run({"/COPY"},
                [&] {
                  popup = PlatDriverWaitPopup(5000);
                  if (popup == 0) return;
                  WinQueryWindowPos(popup, &swp);
                  mainSeen = hwndMain;
                  frameSeen = hwndFrame;
                  noFile = pchCurrentWindow == nullptr;
                  EXPECT_EQ(PlatDriverMenuItemText(popup, 1104), "~User INI File");
                  PlatDriverDismissPopup(popup);
                }),
            0);
  ASSERT_NE(popup, 0u);
  // The middle of a desktop of 1024 by 768: 1024 / 2 is 512 and 768 / 2 is 384.
  EXPECT_EQ(swp.x, 512);
  EXPECT_EQ(swp.y, 384);
  // This tool has no main window of its own; both handles name the desktop instead.
  EXPECT_EQ(mainSeen, HWND_DESKTOP);
  EXPECT_EQ(frameSeen, HWND_DESKTOP);
  EXPECT_TRUE(noFile);
  EXPECT_EQ(sToolsMode, 3);
  EXPECT_EQ(ulToolsRoutine, 106u);
  EXPECT_FALSE(fMainVisible);
  EXPECT_TRUE(PlatDriverMessageBoxes().empty());
}

TEST_F(IniToolsTest, EAViewKeepsTheMainWindowAsOwnerOfItsPopup) {
  HWND popup = 0;
  bool noObject = false, mainIsPost = false;
  EXPECT_EQ(Run({"/EAVIEW"},
                [&] {
                  popup = PlatDriverWaitPopup(5000);
                  noObject = hwndObject == 0;
                  // Unlike /COPY, this tool has a real main window, and that window is also the
                  // target for posted messages.
                  mainIsPost = hwndMain != 0 && hwndMain != HWND_DESKTOP && hwndPost == hwndMain;
                  ASSERT_NE(popup, 0u);
                  EXPECT_TRUE(PlatDriverMenuHasItem(popup, 2205));
                  // Dismissed as a user would, the popup ends the tool and the
                  // program with it.
                  PlatDriverDismissPopup(popup);
                  bool ended = PlatDriverWaitFor([] { return !WinIsWindow(0, hwndMain); }, 5000);
                  EXPECT_TRUE(ended);
                  // Without this close, a popup that failed to end the tool would leave IniMain()
                  // in its message loop, and Run() would not return to report the failure.
                  if (!ended) WinPostMsg(hwndMain, WM_CLOSE, MPVOID, MPVOID);
                }),
            0);
  EXPECT_NE(popup, 0u);
  EXPECT_TRUE(noObject);
  EXPECT_TRUE(mainIsPost);
  EXPECT_EQ(ulToolsRoutine, 27u);
}

TEST_F(IniToolsTest, WriteTestToolEndsAfterItsMessage) {
  // Arranged before Run(), because the box appears while this thread is inside IniMain().
  PlatDriverExpectMessageBox("can be written without a problem", MBID_OK);
  EXPECT_EQ(Run({"/INITEST"}), 0);
  auto boxes = PlatDriverMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "The User and System INI Files can be written without a problem.");
  // The handle keeps its value after the run, so it still shows that the tool worked through an
  // object window and not the main window.
  EXPECT_NE(hwndObject, 0u);
  EXPECT_FALSE(fMainVisible);
}

TEST_F(IniToolsTest, SetSwitchBeforeTheToolIsStoredAndTheToolRuns) {
  EXPECT_EQ(Run({"/SETOPTTOOL=NO", "/COPY"},
                [] {
                  HWND popup = PlatDriverWaitPopup(5000);
                  if (popup != 0) PlatDriverDismissPopup(popup);
                }),
            0);
  EXPECT_EQ(Value("Options Toolbar Active"), 0);
  EXPECT_EQ(fToolsType, 3u);
}

TEST_F(IniToolsTest, RecordFileNamesTheToolsWindows) {
  EXPECT_EQ(Run({"-+C:\\rec.txt", "/BACKUP"},
                [] {
                  HWND popup = PlatDriverWaitPopup(5000);
                  if (popup != 0) PlatDriverDismissPopup(popup);
                }),
            0);
  std::ifstream in(dir_ + "/rec.txt");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("Object Window Handle is "), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("Popup Menu Window Handle is "), std::string::npos) << text.str();
  EXPECT_EQ(text.str().find("Frame Window Handle is "), std::string::npos);
  // The popup's Escape and the end of its menu are recorded too.
  EXPECT_NE(text.str().find("Msg=7A "), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("Msg=35 "), std::string::npos) << text.str();
  EXPECT_EQ(pfMessageRecord, nullptr);  // closed with the object window
}

TEST_F(IniToolsTest, CommandLineErrorsEndWithTheirMessage) {
  struct Case {
    std::vector<std::string> args;
    PCSZ text;
  };
  const Case cases[] = {
      {{"/COPYX"}, "Command Line Error - Unknown Tool Type Code"},
      {{"/EADELETE", "/EAVIEW"}, "Command Line Error - Multiple Tool Type Codes"},
      {{"/SETOPTALPHA=MAYBE"}, "Command Line Error - Unknown Tool Type Code"},
  };
  for (const Case& c : cases) {
    ResetProgram();
    // Restarting the driver empties its list of message boxes, so the count of one below belongs
    // to the current case alone.
    PlatDriverStop();
    PlatDriverStart();
    PlatDriverExpectMessageBox("Command Line Error", MBID_OK);
    // A command line error ends with exit code 0 after its message, before any window is made. A
    // malformed SET switch ends with exit code 1 instead.
    EXPECT_EQ(Run(c.args), 0) << c.text;
    auto boxes = PlatDriverMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << c.text;
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(hwndObject, 0u);
    EXPECT_EQ(hwndMain, 0u);
  }
}

TEST_F(IniToolsTest, SetSwitchFailureEndsTheStartUpWithExitCodeOne) {
  for (PCSZ arg : {"/SETOPTRECALL20", "/STOP"}) {
    ResetProgram();
    bool dumped = false;
    PlatDriverExpectDialog(101, [&](HWND dlg) {
      dumped = true;
      PlatDriverPressButton(dlg, DID_CANCEL);
    });
    EXPECT_EQ(Run({arg}), 1) << arg;
    EXPECT_TRUE(dumped) << arg;  // the failure is reported before the end
    EXPECT_EQ(fSysLogErr, static_cast<ULONG>(-1)) << arg;
    EXPECT_EQ(hwndObject, 0u);
  }
}

TEST_F(IniToolsTest, SafeModeRefusesAModifyingToolWithTheBeepAndEnds) {
  for (PCSZ arg : {"/M", "/DESKRESTOREID", "/DESKRESTOREDIR", "/DESKRESTOREINI", "/DESKSUPRESTORE"}) {
    ResetProgram();
    // Beeps add up in the driver, so they are cleared for each switch; otherwise the second one
    // would find two.
    PlatDriverClearBeeps();
    // There is no user action here: the refused tool has to end the program without help.
    EXPECT_EQ(Run({arg}, nullptr, 1), 0) << arg;
    auto beeps = PlatDriverBeeps();
    ASSERT_EQ(beeps.size(), 1u) << arg;
    EXPECT_EQ(beeps[0], WA_ERROR);
  }
}

TEST_F(IniToolsTest, HostPathOfAnExistingFileIsTheStartFile) {
  // The file must exist before the run, since that is what makes the argument a file and not a
  // switch. With C: mapped to dir_, dir_ + "/Start.ini" becomes C:\Start.ini, its letter case
  // kept.
  std::string host = dir_ + "/Start.ini";
  std::ofstream(host).close();
  // The path begins with "/", which alone would make it a switch.
  EXPECT_EQ(Run({host, "/COPY"},
                [] {
                  HWND popup = PlatDriverWaitPopup(5000);
                  if (popup != 0) PlatDriverDismissPopup(popup);
                }),
            0);
  EXPECT_EQ(fToolsError, 0u);
  EXPECT_EQ(fToolsType, 3u);
  ASSERT_NE(pchStartFile, nullptr);
  EXPECT_STREQ(pchStartFile, "C:\\Start.ini");
}

// ---- The ends of a tool, on this thread ---------------------------------------------

// This thread plays the window thread of a tool started without a message
// loop of its own, so that each end can be watched message by message.
class IniToolsEndTest : public IniToolsTest {
 protected:
  void SetUp() override {
    // The base class starts the driver and clears the globals, so it has to come first; the
    // handles made below would otherwise be zeroed again.
    IniToolsTest::SetUp();
    habMain = WinInitialize(0);
    hmqMain = WinCreateMsgQueue(habMain, 30);
    // ResetProgram() does not touch the class name, so this fixture frees and replaces it itself.
    // IniMain() is not run here, and what the tool window needs from the start-up has to be put in
    // place by hand.
    IniFree(pchMainClass);
    pchMainClass = IniStrDup("Veltrane", 0);
  }

  void TearDown() override {
    // The order runs from the inside out: windows, then their queue, then the anchor block. The
    // base class comes last because it zeroes these handles and stops the driver.
    if (hwndObject != 0) WinDestroyWindow(hwndObject);
    if (hwndToolsPopup != 0) WinDestroyWindow(hwndToolsPopup);
    if (hmqMain != 0) WinDestroyMsgQueue(hmqMain);
    if (habMain != 0) WinTerminate(habMain);
    IniFree(pchMainClass);
    pchMainClass = nullptr;
    IniToolsTest::TearDown();
  }

  // Sets the two globals the parser would set and then creates the tool's window. A failed ASSERT
  // leaves just this helper, not the calling test.
  static void StartTool(ULONG code) {
    fToolsType = code;
    fToolsSpecial = TRUE;
    ASSERT_EQ(IniToolsCreateWindow(), 0u);
    ASSERT_NE(hwndObject, 0u);
  }

  // Dispatches what is queued for this thread, holding back commands (the
  // functions they start are not what these tests watch). TRUE once
  // WM_QUIT arrives.
  bool PumpUntilQuit(ULONG ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    QMSG qmsg;
    while (std::chrono::steady_clock::now() < deadline) {
      // Peeking instead of waiting lets the method return false as well. A test that expects no
      // end pays the full time, so those pass short limits such as 200 ms, while those that expect
      // WM_QUIT allow 2000 ms and return as soon as it comes.
      while (WinPeekMsg(habMain, &qmsg, 0, 0, 0, PM_REMOVE)) {
        if (qmsg.msg == WM_QUIT) return true;
        if (qmsg.msg == WM_COMMAND) {
          commands_.push_back(SHORT1FROMMP(qmsg.mp1));
          continue;
        }
        WinDispatchMsg(habMain, &qmsg);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  std::vector<USHORT> commands_;
};

TEST_F(IniToolsEndTest, PopupDismissedWithEscapeCloses) {
  StartTool(3);
  ASSERT_NE(hwndToolsPopup, 0u);
  ASSERT_NE(pfnwpToolsPopup, nullptr);
  ASSERT_TRUE(PlatDriverDismissPopup(hwndToolsPopup));
  EXPECT_TRUE(PumpUntilQuit(2000));
  EXPECT_TRUE(commands_.empty());
}

TEST_F(IniToolsEndTest, PopupChoiceRunsItsCommandAndStaysOpen) {
  StartTool(4);
  ASSERT_TRUE(PlatDriverChoosePopup(hwndToolsPopup, 81));
  // Choosing an item also closes the menu, but unlike Escape it must not end the tool, because the
  // chosen function has still to run.
  EXPECT_FALSE(PumpUntilQuit(300));
  ASSERT_EQ(commands_.size(), 1u);
  EXPECT_EQ(commands_[0], 81);
  EXPECT_FALSE(fMenuItemSelected);  // reset for the next menu
}

TEST_F(IniToolsEndTest, RoutineSuccessEndsAPopupTool) {
  StartTool(209);
  EXPECT_EQ(ulToolsRoutine, 27u);
  IniErrorExit(0, 26);  // another routine's success changes nothing
  EXPECT_FALSE(PumpUntilQuit(200));
  // A success code ends the tool when its routine number equals ulToolsRoutine: 26 was passed
  // over, 27 matches.
  IniErrorExit(0, 27);
  EXPECT_TRUE(PumpUntilQuit(2000));
}

TEST_F(IniToolsEndTest, RoutineToolPostsItsCommandWithSourceZero) {
  StartTool(8);
  EXPECT_EQ(sToolsMode, 2);
  EXPECT_EQ(ulToolsRoutine, 15u);
  QMSG qmsg;
  // Taking the command off the queue keeps the reset itself from running. The success of routine
  // 15 is then reported by hand to see the tool end.
  ASSERT_TRUE(WinPeekMsg(habMain, &qmsg, hwndObject, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(SHORT1FROMMP(qmsg.mp1), 93);
  EXPECT_EQ(SHORT1FROMMP(qmsg.mp2), CMDSRC_OTHER);
  IniErrorExit(0, 15);
  EXPECT_TRUE(PumpUntilQuit(2000));
}

MRESULT ToolDialogProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_INITDLG) {
    IniDlgInit(hwnd);
    return 0;
  }
  if (msg == WM_COMMAND) {
    // Every command closes the dialog with its own id, so pressing OK makes WinDlgBox() return
    // DID_OK.
    IniUtilDismissDlg(hwnd, SHORT1FROMMP(mp1), 0);
    return 0;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

TEST_F(IniToolsEndTest, FirstDialogEndsAModeOneTool) {
  ResDialog dialog;
  dialog.id = kToolDialog;
  dialog.title = "Tool";
  dialog.cx = 100;
  dialog.cy = 50;
  dialog.controls = {{WC_BUTTON, DID_OK, "OK", 10, 10, 40, 14, WS_VISIBLE | BS_PUSHBUTTON | BS_DEFAULT}};
  PlatResAddDialog(kToolsModule, dialog);

  StartTool(6);
  // A command that runs its own dialog makes that dialog the tool's end.
  sToolsMode = 1;
  hwndToolsInitial = 0;
  PlatDriverExpectDialog(kToolDialog, [](HWND dlg) { PlatDriverPressButton(dlg, DID_OK); });
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, hwndObject, ToolDialogProc, kToolsModule, kToolDialog, nullptr), DID_OK);
  EXPECT_TRUE(PumpUntilQuit(2000));
}

TEST_F(IniToolsEndTest, ModeOneIgnoresOtherDialogsAndRoutines) {
  StartTool(3);
  sToolsMode = 1;
  // In mode 1 the tool waits for the end of this one dialog. The step message for 0x1234 and the
  // success of routine 106, which is the copy tool's own routine, both leave it running; the step
  // message for 0x7777 ends it.
  hwndToolsInitial = 0x7777;
  WinPostMsg(hwndObject, INI_MSG_TOOLSTEP, MPFROMHWND(0x1234), MPVOID);
  IniErrorExit(0, 106);
  EXPECT_FALSE(PumpUntilQuit(200));
  WinPostMsg(hwndObject, INI_MSG_TOOLSTEP, MPFROMHWND(0x7777), MPVOID);
  EXPECT_TRUE(PumpUntilQuit(2000));
}

TEST_F(IniToolsEndTest, AToolCodeWithoutAToolIsAFailure) {
  PlatDriverExpectDialog(101, [](HWND dlg) { PlatDriverPressButton(dlg, DID_CANCEL); });
  fToolsType = 12;
  fToolsSpecial = TRUE;
  // The failure code is both returned and logged in fSysLogErr, and no object window is left
  // behind.
  EXPECT_EQ(IniToolsCreateWindow(), 1804u);
  EXPECT_EQ(fSysLogErr, 1804u);
  EXPECT_EQ(hwndObject, 0u);
}

TEST_F(IniToolsEndTest, SafeModePopupOffersNoModifyingFunction) {
  // Must be set before StartTool(), which puts up the popup whose items are checked.
  fSafe = TRUE;
  StartTool(204);
  EXPECT_EQ(PlatDriverMenuItemAttr(hwndToolsPopup, 2105) & MIA_DISABLED, MIA_DISABLED);
  EXPECT_FALSE(PlatDriverChoosePopup(hwndToolsPopup, 2600));
}

TEST_F(IniToolsEndTest, HelpWindowClosedEndsTheAboutDialog) {
  HWND fakeHelp = WinCreateWindow(HWND_OBJECT, WC_STATIC, "", 0, 0, 0, 0, 0, 0, HWND_TOP, 5, nullptr, nullptr);
  HWND about = WinCreateWindow(HWND_OBJECT, WC_STATIC, "", 0, 0, 0, 0, 0, 0, HWND_TOP, 6, nullptr, nullptr);
  ASSERT_NE(fakeHelp, 0u);
  // The previous procedure is kept in pfnwpHelp, as subclassing requires, so that messages can be
  // passed on to the static window's own procedure.
  pfnwpHelp = WinSubclassWindow(fakeHelp, IniHelpInstanceProc);
  ASSERT_NE(pfnwpHelp, nullptr);
  hwndAboutDlg = about;
  fToolsSpecial = TRUE;
  fToolsType = 2;
  // WinSendMsg() returns after the message has been handled, so anything posted to the about
  // window is already queued for the peek below.
  WinSendMsg(fakeHelp, HM_DISMISS_WINDOW, MPVOID, MPVOID);
  QMSG qmsg;
  ASSERT_TRUE(WinPeekMsg(habMain, &qmsg, about, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(SHORT1FROMMP(qmsg.mp1), DID_OK);
  // Outside the help tool nothing is posted.
  fToolsType = 3;
  WinSendMsg(fakeHelp, HM_DISMISS_WINDOW, MPVOID, MPVOID);
  EXPECT_FALSE(WinPeekMsg(habMain, &qmsg, about, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  // TearDown() destroys just the tool's object window and popup, so these two windows have to be
  // destroyed here.
  WinDestroyWindow(fakeHelp);
  WinDestroyWindow(about);
}

}  // namespace
