// The start-up and the close of the whole program, run headless in this
// process: the environment and command-line messages, the settings read
// into globals and written back, the first file, the logo, the exit codes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "browser/inimain.h"
#include "browser/inidisp.h"
#include "browser/iniwind.h"
#include "core/iniglob.h"
#include "core/inihost.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/dos/dosfault.h"
#include "platform/dos/dossem.h"
#include "platform/pm/pmobserve.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/windriver.h"
#include "platform/prf/prf.h"
#include "platform/prf/prfimage.h"
#include "platform/prf/prftest.h"
#include "tests/support/profilebuilder.h"

namespace {

class IniStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixture::MakeTempDir("start");
    std::string work = dir_ + "/WORK";
    std::string cfg = dir_ + "/d/CFG";
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(cfg);
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) oldCwd_ = cwd;
    EXPECT_EQ(chdir(work.c_str()), 0);
    setenv("OS2_DRIVES", ("C=" + dir_ + ";D=" + dir_ + "/d").c_str(), 1);
    setenv("USER_INI", "C:\\OS2.INI", 1);
    setenv("SYSTEM_INI", "C:\\OS2SYS.INI", 1);
    unsetenv("VELTRANE");
    unsetenv("INITEST");
    unsetenv("OS2_VERSION");
    PrfTestForgetPair();
    PlatDriverOptions options;
    options.modalLimitMs = 5000;
    PlatDriverStart(options);
    ResetProgram();
    // No logo unless a test asks for one.
    SetLogoTime("0");
  }

  void TearDown() override {
    PrfTestFailWrites(0);
    ResetProgram();
    PlatDriverStop();
    if (!oldCwd_.empty()) {
      EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
    }
    unsetenv("OS2_DRIVES");
    unsetenv("VELTRANE");
    unsetenv("INITEST");
    unsetenv("OS2_VERSION");
  }

  // Everything a run leaves behind, back as a new process has it.
  static void ResetProgram() {
    fSysLogErr = 0;
    fContinueError = FALSE;
    sErrTraceNext = 0;
    fToolsError = 0;
    fToolsSpecial = FALSE;
    sToolsMode = 0;
    hwndMain = hwndFrame = hwndPost = hwndObject = hwndLoad = 0;
    fTimerStarted = FALSE;
    fMainVisible = FALSE;
    fTestYes = FALSE;
    habMain = 0;
    hmqMain = 0;
    hiniCurrent = 0;
    fTempCurFile = FALSE;
    fIniUpdate = FALSE;
    fSafe = FALSE;
    PlatPrfSetReadOnly(FALSE);
    fAlreadyDone = FALSE;
    for (PSZ* owned : {&pchStartFile, &pchCurrentWindow, &pchDeskDefDirectory, &pchDeskDefBack,
                       &pchDeskDefRestore, &pchDeskDefBackSup, &pchDeskDefRestoreSup}) {
      IniFree(*owned);
      *owned = nullptr;
    }
  }

  static void SetLogoTime(PCSZ ms) {
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "PM_ControlPanel", "LogoDisplayTime", ms));
  }

  static std::string Setting(PCSZ key, HINI hini = HINI_USERPROFILE) {
    char buffer[400] = "";
    PrfQueryProfileString(hini, "Veltrane", key, "(missing)", buffer, sizeof buffer);
    return buffer;
  }

  // Runs the program. While its window is up, during() runs on another
  // thread; then the window is closed. Returns the exit code.
  int Run(std::vector<std::string> args, std::function<void()> during = nullptr, int safe = 0) {
    args.insert(args.begin(), "veltrane");
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::atomic<bool> ended{false};
    std::thread user([&] {
      bool up = PlatDriverWaitFor([&] { return ended.load() || fMainVisible || hwndLoad != 0; }, 5000);
      if (!up || ended) return;
      if (during) during();
      if (!ended) WinPostMsg(hwndMain, WM_CLOSE, MPVOID, MPVOID);
    });
    int code = IniMain(static_cast<int>(args.size()), argv.data(), safe);
    ended = true;
    user.join();
    return code;
  }

  std::string dir_;
  std::string oldCwd_;
};

// The first file's fills run on their own threads and own the edit state
// while they do. Once they have ended, the window thread itself takes the
// state over (in memory the program may free) and does the rest of the set-up.
// Waits until the start-up's fills are over: the main window is shown, no
// worker runs and the window thread waits for messages with none queued.
// Between two fills the count is 0 while the next one's start is still
// queued, so the count is read again once the thread is idle.
bool WaitForQuiet() {
  return PlatDriverWaitFor(
      [] {
        return fMainVisible == TRUE && sThreadCount.load() == 0 && PlatDriverWaitIdle(hwndMain, 100) &&
               sThreadCount.load() == 0;
      },
      5000);
}

void TakeOverTheEdit(PCSZ app, PCSZ key, PCSZ value, std::function<void()> then = nullptr) {
  EXPECT_TRUE(WaitForQuiet()) << "workers: " << sThreadCount.load();
  std::atomic<bool> done{false};
  std::string a(app), k(key), v(value);
  EXPECT_TRUE(PlatRunOnWindowThread(hwndMain, [&] {
    IniFree(pchMLEAppSelect);
    IniFree(pchMLEKeySelect);
    IniFree(pchMLEBuffer);
    pchMLEAppSelect = IniStrDup(a.c_str(), 0);
    pchMLEKeySelect = IniStrDup(k.c_str(), 0);
    pchMLEBuffer = IniStrDup(v.c_str(), 0);
    ulMLEBufferLength = static_cast<ULONG>(v.size() + 1);
    if (then) then();
    done = true;
  }));
  EXPECT_TRUE(PlatDriverWaitFor([&] { return done.load(); }, 5000));
}

TEST_F(IniStartTest, StartsAndClosesWithTheEmptyMainWindow) {
  bool seen = false;
  EXPECT_EQ(Run({}, [&] {
              // The flag is set before the frame is shown: the frame itself is
              // waited for.
              seen = PlatDriverWaitFor([] { return fMainVisible == TRUE && WinIsWindowVisible(hwndFrame); }, 5000);
            }),
            0);
  EXPECT_TRUE(seen);
  EXPECT_EQ(fSysLogErr, 0u);
  EXPECT_TRUE(PlatDriverMessageBoxes().empty());
}

TEST_F(IniStartTest, SettingsMissingOnReadAreWrittenBackWithTheirDefaults) {
  ASSERT_EQ(Run({}), 0);
  ULONG size = 4;
  LONG recall = 0;
  ASSERT_TRUE(PrfQueryProfileData(HINI_USERPROFILE, "Veltrane", "Options Max Recall", &recall, &size));
  EXPECT_EQ(recall, 10);
  EXPECT_EQ(Setting("Desk Default Directory"), "C:\\WORK\\");
  EXPECT_EQ(Setting("Desk Backup CMD File"), "C:\\WORK\\SYSBACK.CMD");
  EXPECT_EQ(Setting("Desk Restore CMD File"), "C:\\WORK\\SYSRESTR.CMD");
  EXPECT_EQ(Setting("Desk Supplemental Backup CMD File"), "C:\\WORK\\SUPBACK.CMD");
  EXPECT_EQ(Setting("Desk Supplemental Restore CMD File"), "C:\\WORK\\SUPRESTR.CMD");
  EXPECT_EQ(Setting("Current INI"), "C:\\OS2.INI");
  EXPECT_EQ(Setting("Dump File"), "(missing)");  // strings are never written back
  ASSERT_NE(pchDeskDefBack, nullptr);
  EXPECT_STREQ(pchDeskDefBack, "C:\\WORK\\SYSBACK.CMD");
}

TEST_F(IniStartTest, VeltraneNamesTheSettingsProfileAndItsDirectory) {
  std::ofstream(dir_ + "/d/CFG/V.INI").close();  // an empty file is an empty profile
  setenv("VELTRANE", "D:\\CFG\\V.INI", 1);
  ASSERT_EQ(Run({}), 0);
  HINI hini = PrfOpenProfile(0, "D:\\CFG\\V.INI");
  ASSERT_NE(hini, 0);
  EXPECT_EQ(Setting("Desk Default Directory", hini), "D:\\CFG\\");
  EXPECT_EQ(Setting("Desk Backup CMD File", hini), "D:\\CFG\\SYSBACK.CMD");
  PrfCloseProfile(hini);
  EXPECT_EQ(Setting("Desk Default Directory"), "(missing)");
}

TEST_F(IniStartTest, VeltraneNamingANonProfileEndsWithOneMessage) {
  std::ofstream(dir_ + "/d/CFG/V.TXT") << "no profile here, only words";
  setenv("VELTRANE", "D:\\CFG\\V.TXT", 1);
  PlatDriverExpectMessageBox("VELTRANE Environment Variable is Invalid", MBID_OK);
  EXPECT_EQ(Run({}), 0);
  auto boxes = PlatDriverMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "VELTRANE Environment Variable is Invalid because D:\\CFG\\V.TXT - cannot be opened as an INI file");
  EXPECT_EQ(boxes[0].caption, "Veltrane");
  EXPECT_TRUE(boxes[0].style & MB_WARNING);
  EXPECT_EQ(hwndMain, 0u);
}

TEST_F(IniStartTest, CommandLineErrorEndsWithItsMessage) {
  PlatDriverExpectMessageBox("Command Line Error", MBID_OK);
  EXPECT_EQ(Run({"C:\\TEST.INI", "D:\\OTHER.INI"}), 0);
  auto boxes = PlatDriverMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Command Line Error - Duplicate Startup File Names");
  EXPECT_EQ(hwndMain, 0u);
}

TEST_F(IniStartTest, OnlyUpperCaseYesKeepsTheTestCommands) {
  struct Case {
    PCSZ value;
    BOOL expected;
  };
  for (const Case& c : {Case{"yes", FALSE}, Case{"YES", TRUE}, Case{"YES ", FALSE}}) {
    setenv("INITEST", c.value, 1);
    ResetProgram();
    ASSERT_EQ(Run({}), 0);
    EXPECT_EQ(fTestYes, c.expected) << c.value;
  }
}

TEST_F(IniStartTest, RememberedFileThatIsGoneBecomesTheStartFile) {
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "Veltrane", "Current INI", "C:\\GONE.INI"));
  ASSERT_EQ(Run({}), 0);
  ASSERT_NE(pchStartFile, nullptr);
  EXPECT_STREQ(pchStartFile, "C:\\GONE.INI");
  EXPECT_EQ(Setting("Current INI"), "C:\\OS2.INI");
  EXPECT_STREQ(pchCurrentWindow, "C:\\OS2.INI");
}

TEST_F(IniStartTest, StartFilesNamingNoFileOrAnOS2NameAreIgnored) {
  struct Case {
    PCSZ arg;
    PCSZ kept;
  };
  for (const Case& c : {Case{"C:\\X\\OS!2ABC.INI", nullptr}, Case{"C:\\X\\", nullptr},
                        Case{"C:\\X\\os!2abc.ini", "C:\\X\\os!2abc.ini"}, Case{"C:\\X\\MY.INI", "C:\\X\\MY.INI"}}) {
    ResetProgram();
    ASSERT_EQ(Run({c.arg}), 0) << c.arg;
    if (c.kept == nullptr) {
      EXPECT_EQ(pchStartFile, nullptr) << c.arg;
    } else {
      ASSERT_NE(pchStartFile, nullptr) << c.arg;
      EXPECT_STREQ(pchStartFile, c.kept);
    }
    EXPECT_STREQ(pchCurrentWindow, "C:\\OS2.INI");
  }
}

TEST_F(IniStartTest, MessageRecordFileIsOpenWhileTheWindowIsUp) {
  std::string record = dir_ + "/record.txt";
  bool open = false;
  EXPECT_EQ(Run({"-+" + record}, [&] { open = pfMessageRecord != nullptr; }), 0);
  EXPECT_TRUE(open);
  EXPECT_EQ(pfMessageRecord, nullptr);  // closed with the main window
  EXPECT_TRUE(std::filesystem::exists(record));
}

TEST_F(IniStartTest, LogoWithAPositiveTimeOpensTheFileAtItsTimer) {
  SetLogoTime("5000");
  EXPECT_EQ(Run({}, [] {
              EXPECT_NE(PlatDriverWaitDialog(13, 5000), 0u);
              EXPECT_TRUE(PlatDriverWaitFor([] { return fTimerStarted == TRUE; }, 5000));
              EXPECT_FALSE(fMainVisible);
              PlatDriverAdvanceClock(5000);
              EXPECT_TRUE(PlatDriverWaitFor([] { return fMainVisible == TRUE; }, 5000));
              EXPECT_EQ(hwndLoad, 0u);
              EXPECT_FALSE(fTimerStarted);
            }),
            0);
}

TEST_F(IniStartTest, LogoWithANegativeTimeStaysUntilItsOK) {
  SetLogoTime("-1");
  EXPECT_EQ(Run({}, [] {
              HWND logo = PlatDriverWaitDialog(13, 5000);
              ASSERT_NE(logo, 0u);
              ASSERT_TRUE(PlatDriverWaitFor([] { return hwndMain != 0; }, 5000));
              PlatDriverAdvanceClock(60000);
              EXPECT_FALSE(PlatDriverWaitFor([] { return fMainVisible == TRUE; }, 200));
              PlatDriverPressButton(logo, DID_OK);
              EXPECT_TRUE(PlatDriverWaitFor([] { return fMainVisible == TRUE; }, 5000));
            }),
            0);
}

TEST_F(IniStartTest, LogoSettingOffShowsNoLogo) {
  SetLogoTime("5000");
  LONG off = 0;
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "Veltrane", "Options Display Initial Logo", &off, 4));
  EXPECT_EQ(Run({}, [] {
              EXPECT_TRUE(PlatDriverWaitFor([] { return fMainVisible == TRUE; }, 5000));
              EXPECT_EQ(PlatDriverWaitDialog(13, 0), 0u);
            }),
            0);
  EXPECT_FALSE(fTimerStarted);
}

TEST_F(IniStartTest, StoredCountsAreBoundedForTheRun) {
  struct Case {
    LONG recall;
    LONG generations;
    LONG recallRun;
    LONG generationsRun;
  };
  for (const Case& c : {Case{500, 1000, 100, 100}, Case{0, -5, 1, 0}, Case{7, 3, 7, 3}}) {
    ResetProgram();
    ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "Veltrane", "Options Max Recall", &c.recall, 4));
    ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "Veltrane", "Desktop Max Generations", &c.generations, 4));
    ASSERT_EQ(Run({}), 0);
    EXPECT_EQ(sOptionMaxRecall, c.recallRun) << c.recall;
    EXPECT_EQ(sDeskMaxGen, c.generationsRun) << c.generations;
    LONG stored = 0;
    ULONG size = 4;
    PrfQueryProfileData(HINI_USERPROFILE, "Veltrane", "Options Max Recall", &stored, &size);
    EXPECT_EQ(stored, c.recall);
  }
}

TEST_F(IniStartTest, LaterSystemsHaveNoFastCopyForTheRun) {
  setenv("OS2_VERSION", "20.10", 1);
  LONG on = 1;
  ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "Veltrane", "Options Fast Copy", &on, 4));
  ASSERT_EQ(Run({}), 0);
  EXPECT_EQ(ulOS2Version, 210u);
  EXPECT_EQ(fOptionFastCopy, 0);
  LONG stored = 0;
  ULONG size = 4;
  ASSERT_TRUE(PrfQueryProfileData(HINI_USERPROFILE, "Veltrane", "Options Fast Copy", &stored, &size));
  EXPECT_EQ(stored, 1);
}

TEST_F(IniStartTest, FailedStartUpBeepsAndEndsWithExitCodeOne) {
  PrfTestFailWrites(100000);
  PlatDriverExpectDialog(101, [](HWND dlg) { PlatDriverPressButton(dlg, DID_CANCEL); });
  testing::internal::CaptureStdout();
  int code = Run({});
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(out, "Terminal Error During Initialization\n");
  auto beeps = PlatDriverBeeps();
  ASSERT_FALSE(beeps.empty());
  EXPECT_EQ(beeps.back(), WA_ERROR);
  EXPECT_NE(fSysLogErr, 0u);
}

// Safe Mode reads every profile as it stands and creates nothing: a marked
// EA file whose pack was cut short keeps its mark and its journal, a
// missing system profile shows empty and stays missing, and a start file
// that does not exist is not offered as a new file.
TEST_F(IniStartTest, SafeModeChangesNoFile) {
  fixture::Bytes old = fixture::BuildProfile({{"App", {{"Key", fixture::Text("value")}, {"Gone", fixture::Text("x")}}}},
                                             {.gap = 40});
  fixture::Bytes packed = fixture::BuildProfile({{"App", {{"Key", fixture::Text("value")}}}});
  fixture::Bytes trailer = prf::IniJournalTrailer(packed, static_cast<uint32_t>(old.size()));
  fixture::Bytes saved = old;
  saved.insert(saved.end(), packed.begin(), packed.end());
  saved.insert(saved.end(), trailer.begin(), trailer.end());
  saved[0] = saved[1] = 0;  // the EA mark
  fixture::WriteFileBytes(dir_ + "/SAVED.EA", saved);
  setenv("SYSTEM_INI", "C:\\NEWSYS.INI", 1);
  PrfTestForgetPair();
  const fixture::Bytes user = fixture::ReadFileBytes(dir_ + "/OS2.INI");

  EXPECT_EQ(Run({"C:\\SAVED.EA"}, [] { EXPECT_TRUE(PlatDriverWaitFor([] { return sThreadCount.load() == 0; }, 5000)); },
                1),
            0);
  EXPECT_EQ(fixture::ReadFileBytes(dir_ + "/SAVED.EA"), saved);
  EXPECT_EQ(fixture::ReadFileBytes(dir_ + "/OS2.INI"), user);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/NEWSYS.INI"));

  ResetProgram();
  PlatDriverExpectMessageBox("cannot be opened as an INI file", MBID_OK);
  EXPECT_EQ(Run({"C:\\NEW.INI"}, nullptr, 1), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/NEW.INI"));
  for (const auto& box : PlatDriverMessageBoxes()) EXPECT_EQ(box.text.find("Does Not Exist"), std::string::npos);
  EXPECT_EQ(fixture::ReadFileBytes(dir_ + "/OS2.INI"), user);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/NEWSYS.INI"));
}

// A user who only looks finds the live profiles as they were: from the
// second start on (the first writes the settings), a start and an Exit
// leave both files byte for byte as before, the start-up write test
// included.
TEST_F(IniStartTest, StartingAndEndingLeavesTheLiveProfilesAsTheyWere) {
  fWriteTestPosted = FALSE;
  ASSERT_EQ(Run({}, [] { EXPECT_TRUE(PlatDriverWaitFor([] { return fWriteTestPosted == TRUE && sThreadCount.load() == 0; }, 5000)); }), 0);
  PrfTestForgetPair();
  const fixture::Bytes user = fixture::ReadFileBytes(dir_ + "/OS2.INI");
  const fixture::Bytes system = fixture::ReadFileBytes(dir_ + "/OS2SYS.INI");
  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE(start);
    ResetProgram();
    fWriteTestPosted = FALSE;
    ASSERT_EQ(Run({}, [] { EXPECT_TRUE(PlatDriverWaitFor([] { return fWriteTestPosted == TRUE && sThreadCount.load() == 0; }, 5000)); }), 0);
    PrfTestForgetPair();
    EXPECT_EQ(fixture::ReadFileBytes(dir_ + "/OS2.INI"), user);
    EXPECT_EQ(fixture::ReadFileBytes(dir_ + "/OS2SYS.INI"), system);
  }
}

TEST_F(IniStartTest, SafeModeBuildWritesNoSetting) {
  ASSERT_EQ(Run({}, nullptr, 1), 0);
  ULONG size = 0;
  EXPECT_FALSE(PrfQueryProfileSize(HINI_USERPROFILE, "Veltrane", nullptr, &size));
  // The defaults are still in force for the run.
  EXPECT_EQ(sOptionMaxRecall, 10);
  EXPECT_STREQ(pchDeskDefDirectory, "C:\\WORK\\");
}

// Has the window thread open a file as the program's shown file, as the
// file commands do; with temp the file is one the program made.
// A fill that ends may start the next one from the window thread, so the
// count is read again once that thread is idle.
void WaitFillsEnded() {
  for (int round = 0; round < 100; ++round) {
    ASSERT_TRUE(PlatDriverWaitFor([] { return sThreadCount == 0; }, 5000));
    PlatDriverWaitIdle(hwndMain, 5000);
    if (sThreadCount == 0) return;
  }
}

void OpenAsShown(PCSZ name, BOOL temp) {
  // The start-up's own first file and its fills come first.
  EXPECT_TRUE(WaitForQuiet()) << name;
  PSZ copy = IniStrDup(name, 0);
  IniFree(pchCurrentWindow);
  pchCurrentWindow = copy;
  fTempFile = temp;
  WinPostMsg(hwndMain, INI_MSG_OPENFILE, MPVOID, MPVOID);
  // Done when the window thread has taken the name over (or has gone).
  EXPECT_TRUE(PlatDriverWaitFor(
      [&] {
        PCSZ opened = IniDispOpenedFile();
        return !WinIsWindow(0, hwndFrame) || PlatDriverMessageBoxes().size() != 0 ||
               (opened != nullptr && std::strcmp(opened, name) == 0 && sThreadCount.load() == 0);
      },
      5000))
      << name;
}

TEST_F(IniStartTest, CloseDeletesATemporaryShownFile) {
  fixture::WriteFileBytes(dir_ + "/TEMP.INI", fixture::BuildProfile({{"Temp", {{"Key", fixture::Text("v")}}}}));
  EXPECT_EQ(Run({}, [] {
              OpenAsShown("C:\\TEMP.INI", TRUE);
              EXPECT_TRUE(fTempCurFile);
            }),
            0);
  std::ifstream gone(dir_ + "/TEMP.INI");
  EXPECT_FALSE(gone.good());
}

// A file that failed to open, after a temporary file was shown, is not the
// shown file: Cancel ends the program, and the close keeps the file that
// did not open (it may be the user's profile) and takes only its own
// temporary file away.
TEST_F(IniStartTest, CloseAfterAFailedOpenKeepsTheFileThatFailed) {
  fixture::WriteFileBytes(dir_ + "/TEMP.INI", fixture::BuildProfile({{"Temp", {{"Key", fixture::Text("v")}}}}));
  std::ofstream(dir_ + "/DAMAGED.INI") << "not a profile at all";
  PlatDriverExpectMessageBox("Cannot be Opened as an INI file", MBID_CANCEL);
  EXPECT_EQ(Run({}, [] {
              // As for a user, each file comes once the fills have ended.
              WaitFillsEnded();
              OpenAsShown("C:\\TEMP.INI", TRUE);
              ASSERT_TRUE(fTempCurFile);
              WaitFillsEnded();
              OpenAsShown("C:\\DAMAGED.INI", FALSE);
              // Cancel closes the window by itself.
              EXPECT_TRUE(PlatDriverWaitFor([] { return !WinIsWindow(0, hwndFrame); }, 5000));
            }),
            0);
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/DAMAGED.INI"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/TEMP.INI"));
}

TEST_F(IniStartTest, CloseShowsAFailedDeletionAndGoesOn) {
  fixture::WriteFileBytes(dir_ + "/TEMP.INI", fixture::BuildProfile({{"Temp", {{"Key", fixture::Text("v")}}}}));
  PlatDriverExpectMessageBox("Could Not Delete", MBID_OK);
  EXPECT_EQ(Run({}, [] {
              OpenAsShown("C:\\TEMP.INI", TRUE);
              PlatFaultSet("C:\\TEMP.INI", PlatFault::SharingViolation);
            }),
            0);
  PlatFaultClear(nullptr);
  auto boxes = PlatDriverMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Could Not Delete C:\\TEMP.INI because of Error = 32");
  EXPECT_TRUE(boxes[0].style & MB_ERROR);
  EXPECT_EQ(aprDosErr, 0u);
}

TEST_F(IniStartTest, CloseWithAFailedWriteKeepsTheWindowOpen) {
  PlatDriverExpectMessageBox("An Attempt to Write to an INI File has Failed.", MBID_YES);
  EXPECT_EQ(Run({}, [] {
              TakeOverTheEdit("EditApp", "EditKey", "new", [] {
                hiniCurrent = HINI_USERPROFILE;
                fOptionAskChg = 0;
                fAlreadyDone = TRUE;
                fIniUpdate = TRUE;
                PrfTestFailWrites(1);
                WinPostMsg(hwndMain, WM_CLOSE, MPVOID, MPVOID);
              });
              EXPECT_TRUE(PlatDriverWaitFor([] { return PlatDriverMessageBoxes().size() == 1; }, 5000));
              EXPECT_TRUE(PlatDriverWaitIdle(hwndMain, 5000));
              EXPECT_TRUE(WinIsWindow(0, hwndFrame));
              EXPECT_TRUE(WinIsWindowVisible(hwndFrame));
              hiniCurrent = 0;
            }),
            0);
}

TEST_F(IniStartTest, CloseWaitsForOutputInProgress) {
  EXPECT_EQ(Run({}, [] {
              DosResetEventSem(hevDoingOutput, nullptr);
              WinPostMsg(hwndMain, WM_CLOSE, MPVOID, MPVOID);
              std::this_thread::sleep_for(std::chrono::milliseconds(100));
              EXPECT_TRUE(WinIsWindow(0, hwndFrame));
              // The printing worker's line requests are still served.
              auto served = std::async(std::launch::async, [] {
                HAB hab = 0;
                HMQ hmq = 0;
                IniThreadInit(&hab, &hmq);
                SENDREQUEST request{};
                DosCreateEventSem(nullptr, &request.hev, 0, TRUE);
                request.hwnd = hwndMain;
                request.msg = WM_NULL;
                ULONG code = IniPostListboxMsg(&request);
                DosCloseEventSem(request.hev);
                IniThreadEnd(hab, hmq);
                return code;
              });
              bool ready = served.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
              EXPECT_TRUE(ready);
              EXPECT_TRUE(WinIsWindow(0, hwndFrame));
              DosPostEventSem(hevDoingOutput);
              EXPECT_EQ(served.get(), 0u);
            }),
            0);
}

TEST_F(IniStartTest, CloseAsksAboutAPendingEditAndCancelDropsIt) {
  PlatDriverExpectMessageBox("have been changed", MBID_CANCEL);
  EXPECT_EQ(Run({}, [] {
              TakeOverTheEdit("EditApp", "EditKey", "new", [] {
                hiniCurrent = HINI_USERPROFILE;
                fIniUpdate = TRUE;
              });
            }),
            0);
  EXPECT_EQ(PlatDriverMessageBoxes().size(), 1u);
  char buffer[8] = "";
  PrfQueryProfileString(HINI_USERPROFILE, "EditApp", "EditKey", "none", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "none");
}

}  // namespace
