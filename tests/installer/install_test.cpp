// The installer on a builder-made desktop: an install from a distribution
// packed by our ZIP.EXE (unpacked by UNZIP.EXE through the command
// processor), the tools folder and the edition's objects with their exact
// setup strings, Setup Tools again with Update on and off, a failed copy,
// a refused location, and Exit erasing exactly the icons it named. The
// test thread is the installer's window thread.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "installer/install.h"
#include "platform/dos/dosfault.h"
#include "platform/dos/dospath.h"
#include "platform/dos/dosproc.h"
#include "platform/pm/pmres.h"
#include "platform/pm/pmwin.h"
#include "platform/pm/winctl.h"
#include "platform/pm/windriver.h"
#include "platform/prf/prf.h"
#include "platform/prf/prftest.h"
#include "platform/wps/wps.h"
#include "platform/wps/wpstest.h"
#include "tests/support/desktopbuilder.h"
#include "tests/support/dlglayout.h"
#include "tests/support/profilebuilder.h"

namespace {

namespace fs = std::filesystem;

const char* const kIcons[] = {"TLFOLDER", "VELTRANE", "TLSAFE", "TLBACKUP", "TLCOPY", "TLCOMP", "TLINITST",
                              "TLINIRST", "TLHELP",   "TLMOVE",   "TLOPTION", "TLODREP", "TLREPAIR", "TLDBACK"};

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixture::MakeTempDir("install");
    c_ = dir_ + "/c";
    d_ = dir_ + "/d";
    fs::create_directories(c_ + "/OS2");
    fs::create_directories(d_ + "/DIST");
    fs::create_directories(dir_ + "/stage");
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) oldCwd_ = cwd;
    EXPECT_EQ(chdir((d_ + "/DIST").c_str()), 0);
    setenv("OS2_DRIVES", ("C=" + c_ + ";D=" + d_ + ";S=" + dir_ + "/stage").c_str(), 1);
    setenv("USER_INI", "C:\\OS2\\OS2.INI", 1);
    setenv("SYSTEM_INI", "C:\\OS2\\OS2SYS.INI", 1);
    // The command processor is the stand-in beside the programs.
    setenv("COMSPEC", PlatHostToDrivePath(std::string(VELTRANE_BIN_DIR) + "/os2/CMD.EXE").c_str(), 1);
    unsetenv("OS2_PATH");
    PrfTestForgetPair();
    fixture::DesktopSpec spec;
    spec.cRoot = c_;
    std::string error;
    ASSERT_TRUE(fixture::WriteDesktop(HINI_USERPROFILE, HINI_SYSTEMPROFILE, spec, &error)) << error;
    PlatWpsClearEvents();

    PlatDriverOptions options;
    options.modalLimitMs = 60000;
    PlatDriverStart(options);
    ResetState();
  }

  void TearDown() override {
    EXPECT_EQ(PlatDriverUnanswered(), 0u);
    InsEnd();
    WinTerminate(habIns);
    PlatDriverStop();
    PrfTestForgetPair();
    if (!oldCwd_.empty()) {
      EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
    }
    unsetenv("OS2_DRIVES");
    unsetenv("COMSPEC");
  }

  static void ResetState() {
    szInsModName.clear();
    szInsMainExe.clear();
    szInsSafeExe.clear();
    fInsUnzipped = FALSE;
    fInsSuccess = FALSE;
    fInsValid = TRUE;
    fInsThreadRunning = FALSE;
    fInsDefaultsDone = FALSE;
    fInsUnzip = fInsErase = fInsUpdate = TRUE;
    for (BOOL& e : fInsExists) e = FALSE;
    vInsIcons.clear();
    szInsMessage.clear();
  }

  // A program file that runs and ends with 0.
  static void Program(const std::string& path) {
    std::ofstream(path) << "#!/bin/sh\nexit 0\n";
    chmod(path.c_str(), 0755);
  }

  // The distribution: VELZIP.ZIP packed by our ZIP.EXE from a staging
  // drive, with UNZIP.EXE beside it.
  void Distribution(bool safe = true) {
    std::string stage = dir_ + "/stage";
    Program(stage + "/VELTRANE.EXE");
    if (safe) Program(stage + "/VELSAFE.EXE");
    Program(stage + "/TAMBRIL.EXE");
    std::ofstream(stage + "/VELTRANE.HLP") << "help";
    for (const char* icon : kIcons) std::ofstream(stage + "/" + icon + ".ICO") << icon;
    RESULTCODES rc{};
    std::string fail;
    ASSERT_EQ(DosExecPgm(&fail, EXEC_SYNC,
                         {std::string(VELTRANE_BIN_DIR) + "/os2/ZIP.EXE", "D:\\DIST\\VELZIP.ZIP", "S:\\*.*"}, &rc,
                         (dir_ + "/zip.out").c_str()),
              NO_ERROR)
        << fail;
    ASSERT_EQ(rc.codeResult, 0u);
    fs::copy_file(std::string(VELTRANE_BIN_DIR) + "/os2/UNZIP.EXE", d_ + "/DIST/UNZIP.EXE",
                  fs::copy_options::overwrite_existing);
  }

  // Starts the window; the start-up's first instructions are answered.
  void Start() {
    PlatDriverExpectDialog(INS_DLG_INSTRUC, [](HWND dlg) { PlatDriverPressButton(dlg, DID_OK); });
    char name[] = "install";
    char* argv[] = {name, nullptr};
    ASSERT_EQ(InsStart(1, argv), 0u);
    fInsDefaultsDone = TRUE;  // the defaults are set below, not by the dialog
    Until([] { return hwndInsList != 0 && !PlatCtlListItems(hwndInsList).empty(); });
    PlatDriverPump();
    szInsFromDir = "D:\\DIST";
    szInsToDir = "C:\\VELTRANE";
    szInsDllDir = "C:\\OS2\\DLL";
    szInsHelpDir = "C:\\VELTRANE";
    szInsToolsLoc = "<WP_DESKTOP>";
    fs::create_directories(c_ + "/VELTRANE");
    fs::create_directories(c_ + "/OS2/DLL");
    for (BOOL& e : fInsExists) e = TRUE;
  }

  // Runs a menu command that starts the thread and waits for its end box.
  void Run(USHORT command, bool success = true) {
    const char* text = success ? "The Install/Setup was successful" : "The Install/Setup was not successful";
    PlatDriverExpectMessageBox(text, MBID_OK);
    size_t before = PlatDriverMessageBoxes().size();
    WinPostMsg(hwndInsMain, WM_COMMAND, MPFROMSHORT(command), MPVOID);
    Until([&] { return PlatDriverMessageBoxes().size() > before && !fInsThreadRunning; });
    ASSERT_GT(PlatDriverMessageBoxes().size(), before);
    EXPECT_NE(PlatDriverMessageBoxes().back().text.find(text), std::string::npos) << Log();
  }

  // Dispatches the window thread's messages until the condition holds.
  static void Until(const std::function<bool()>& pred) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!pred() && std::chrono::steady_clock::now() < end) {
      if (PlatDriverPump() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  static std::string Log() {
    std::string out;
    for (const std::string& line : PlatCtlListItems(hwndInsList)) out += line + "\n";
    return out;
  }
  static bool Logged(const std::string& line) {
    for (const std::string& l : PlatCtlListItems(hwndInsList))
      if (l == line) return true;
    return false;
  }

  static std::string SetupOf(const char* id, std::string* title = nullptr) {
    WPSOBJECTINFO info;
    HOBJECT h = WinQueryObject(id);
    if (h == 0 || !PlatWpsQueryObject(h, info)) return "(none)";
    if (title != nullptr) *title = info.title;
    const wps::Block* block = wps::FindBlock(info.data, "WPProgram");
    if (block == nullptr) return "(no program)";
    std::string out;
    for (const wps::Record& r : block->records) out += std::to_string(r.kind) + "=" + wps::RecordText(r) + ";";
    return out;
  }

  std::string dir_, c_, d_, oldCwd_;
};

TEST_F(InstallTest, AnInstallPutsTheFilesInPlaceAndBuildsTheToolsFolder) {
  Distribution();
  Start();
  Run(20);
  // The files, executables runnable.
  for (const char* name : {"VELTRANE.EXE", "VELSAFE.EXE", "TAMBRIL.EXE", "VELTRANE.HLP", "TLBACKUP.ICO"})
    EXPECT_TRUE(fs::exists(c_ + "/VELTRANE/" + name)) << name << "\n" << Log();
  EXPECT_TRUE(fs::exists(c_ + "/VELTRANE/UnZip.EXE") || fs::exists(c_ + "/VELTRANE/UNZIP.EXE"));
  for (const char* exe : {"VELTRANE.EXE", "VELSAFE.EXE", "TAMBRIL.EXE"})
    EXPECT_EQ(access((c_ + "/VELTRANE/" + exe).c_str(), X_OK), 0) << exe;
  EXPECT_TRUE(Logged("Unzipping VELZIP.ZIP from D:\\DIST to C:\\VELTRANE")) << Log();
  EXPECT_TRUE(Logged("File Unzip Completed"));

  // The folder on the desktop, and the ten level-1 rows plus the two
  // program objects in it.
  HOBJECT folder = WinQueryObject("<BRANK_TOOLS>");
  ASSERT_NE(folder, 0u) << Log();
  EXPECT_TRUE(fs::is_directory(c_ + "/DESKTOP/Tools for Veltrane"));
  size_t objects = 0;
  for (const INSTOOL& t : tinMain) {
    HOBJECT h = WinQueryObject(t.id);
    EXPECT_EQ(h != 0, t.level <= 1) << t.id;
    objects += h != 0;
  }
  EXPECT_EQ(objects, 10u);
  std::string title;
  EXPECT_EQ(SetupOf("<BT_BACKUP>", &title),
            "4=PM;1=C:\\VELTRANE\\VELTRANE.EXE;3=C:\\VELTRANE;2=/Backup;");
  EXPECT_EQ(title, "Backup INI File");
  EXPECT_EQ(SetupOf("<BT_SAFE>", &title), "4=PM;1=C:\\VELTRANE\\VELSAFE.EXE;3=C:\\VELTRANE;");
  EXPECT_EQ(title, "VelSafe");
  EXPECT_EQ(SetupOf("<BT_APPLICATION>", &title), "4=PM;1=C:\\VELTRANE\\VELTRANE.EXE;3=C:\\VELTRANE;");
  EXPECT_EQ(title, "Veltrane");
  WPSOBJECTINFO info;
  ASSERT_TRUE(PlatWpsQueryObject(WinQueryObject("<BT_BACKUP>"), info));
  EXPECT_EQ(info.folder, "C:\\DESKTOP\\Tools for Veltrane");
  EXPECT_TRUE(fInsSuccess);

  // The exact setup string of a row.
  EXPECT_EQ(InsToolSetup(tinMain[0], "C:\\VELTRANE"),
            "TITLE=Backup INI File;ICONFILE=C:\\VELTRANE\\TLBACKUP.ICO;PROGTYPE=PM;EXENAME=C:\\VELTRANE\\VELTRANE.EXE;"
            "STARTUPDIR=C:\\VELTRANE;PARAMETERS=/Backup;OBJECTID=<BT_BACKUP>");

  // Setup Tools again, Update on and then off: nothing new, still a success.
  std::vector<std::string> before = {SetupOf("<BT_BACKUP>"), SetupOf("<BT_SAFE>")};
  size_t keys = 0;
  ULONG size = 0;
  PrfQueryProfileSize(HINI_USERPROFILE, "PM_Abstract:Objects", nullptr, &size);
  keys = size;
  for (BOOL update : {TRUE, FALSE}) {
    fInsUpdate = update;
    Run(30);
    EXPECT_EQ((std::vector<std::string>{SetupOf("<BT_BACKUP>"), SetupOf("<BT_SAFE>")}), before);
    PrfQueryProfileSize(HINI_USERPROFILE, "PM_Abstract:Objects", nullptr, &size);
    EXPECT_EQ(size, keys);
    EXPECT_EQ(WinQueryObject("<BRANK_TOOLS>"), folder);
  }

  // Exit erases the icons the setup strings named, and only those.
  std::ofstream(c_ + "/VELTRANE/MINE.ICO") << "the user's own";
  WinPostMsg(hwndInsMain, WM_COMMAND, MPFROMSHORT(INS_CMD_EXIT), MPVOID);
  Until([] { return Logged("File Erase Completed"); });
  PlatDriverPump();
  for (const char* icon : {"TLBACKUP", "TLFOLDER", "TLSAFE", "VELTRANE"})
    EXPECT_FALSE(fs::exists(c_ + "/VELTRANE/" + std::string(icon) + ".ICO")) << icon;
  EXPECT_TRUE(fs::exists(c_ + "/VELTRANE/MINE.ICO"));
  EXPECT_TRUE(fs::exists(c_ + "/VELTRANE/TLDBACK.ICO"));  // a level-2 icon no object of edition 1 named
}

TEST_F(InstallTest, NoExecutableEndsWithTheModuleMessage) {
  Start();
  fInsUnzip = FALSE;
  Run(30, false);
  EXPECT_TRUE(Logged("A Valid EXE file was not found in the C:\\VELTRANE Directory, the Defaults are not correct."))
      << Log();
  EXPECT_TRUE(Logged("ATTENTION ATTENTION ATTENTION ATTENTION"));
  EXPECT_FALSE(fInsSuccess);
  EXPECT_EQ(WinQueryObject("<BRANK_TOOLS>"), 0u);
  // Exit after a failure erases nothing.
  std::ofstream(d_ + "/DIST/TLFOLDER.ICO") << "x";
  WinPostMsg(hwndInsMain, WM_COMMAND, MPFROMSHORT(INS_CMD_EXIT), MPVOID);
  PlatDriverPump();
  PlatDriverPump();
  EXPECT_TRUE(fs::exists(d_ + "/DIST/TLFOLDER.ICO"));
  EXPECT_FALSE(Logged("Erasing unneeded Files"));
}

TEST_F(InstallTest, AFailedCopyIsAnErrorAndTheUnpackedFileStays) {
  // The help directory's disk is full.
  Distribution();
  Start();
  szInsHelpDir = "C:\\HELP";
  fs::create_directories(c_ + "/HELP");
  PlatFaultSet("C:\\HELP\\VELTRANE.HLP", PlatFault::DiskFull);
  Run(20, false);
  PlatFaultClear(nullptr);
  EXPECT_TRUE(Logged("The Copy of VELTRANE.HLP Failed")) << Log();
  EXPECT_TRUE(fs::is_regular_file(c_ + "/VELTRANE/VELTRANE.HLP"));  // the unpacked copy is kept
  EXPECT_TRUE(Logged("ATTENTION ATTENTION ATTENTION ATTENTION"));
  EXPECT_FALSE(fInsSuccess);
  // The rest of the install went on.
  EXPECT_NE(WinQueryObject("<BT_BACKUP>"), 0u);
}

TEST_F(InstallTest, TheDefaultsCheckRefusesCommandLineCharacters) {
  Start();
  PlatDriverExpectDialog(INS_DLG_DEFAULTS, [](HWND dlg) {
    WinSetDlgItemText(dlg, INS_DEF_FROM, "D:\\DIST");
    WinSetDlgItemText(dlg, INS_DEF_TO, "C:\\A&B");
    PlatDriverPressButton(dlg, DID_OK);  // refused: the dialog stays
    WinSetDlgItemText(dlg, INS_DEF_TO, "C:\\VELTRANE");
    WinSetDlgItemText(dlg, INS_DEF_DLL, "C:\\OS2\\DLL");
    WinSetDlgItemText(dlg, INS_DEF_HELP, "C:");
    WinSetDlgItemText(dlg, INS_DEF_TOOLS, "<WP_DESKTOP>");
    PlatDriverPressButton(dlg, DID_OK);
  });
  PlatDriverExpectMessageBox("The location C:\\A&B holds a character that cannot be used", MBID_OK);
  for (BOOL& e : fInsExists) e = FALSE;
  WinPostMsg(hwndInsMain, WM_COMMAND, MPFROMSHORT(INS_CMD_DEFAULTS), MPVOID);
  Until([] { return fInsExists[4] == TRUE; });
  PlatDriverPump();
  EXPECT_FALSE(fs::exists(c_ + "/A&B"));
  EXPECT_EQ(szInsToDir, "C:\\VELTRANE");
  EXPECT_EQ(szInsHelpDir, "C:");
  for (BOOL e : fInsExists) EXPECT_TRUE(e);
  EXPECT_FALSE(InsLocationUsable("C:\\A\"B"));
  EXPECT_FALSE(InsLocationUsable("C:\\100%"));
  EXPECT_FALSE(InsLocationUsable(std::string("C:\\A\x01", 5)));
  EXPECT_TRUE(InsLocationUsable("C:\\Program Files\\Veltrane"));
}

TEST_F(InstallTest, CommandsWaitWhileTheThreadRuns) {
  Start();
  fInsThreadRunning = TRUE;
  fInsValid = FALSE;
  PlatDriverClearBeeps();
  WinSendMsg(hwndInsMain, WM_COMMAND, MPFROMSHORT(30), MPVOID);
  WinSendMsg(hwndInsMain, WM_COMMAND, MPFROMSHORT(INS_CMD_EXIT), MPVOID);
  EXPECT_EQ(PlatDriverBeeps().size(), 2u);
  EXPECT_FALSE(fInsValid);  // no command touched the marks
  fInsThreadRunning = FALSE;
}

// Every window of the installer shows its title: no control reaches into
// the title row.
TEST(InstallLayoutTest, EveryDialogKeepsItsControlsUnderItsTitle) {
  PlatDriverStart();
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  std::vector<ULONG> ids = fixture::DialogTemplateIds(RES_PROGRAM);
  EXPECT_FALSE(ids.empty());
  for (ULONG id : ids) EXPECT_EQ(fixture::DialogLayoutFaults(RES_PROGRAM, id), std::vector<std::string>{});
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  PlatDriverStop();
}

}  // namespace
