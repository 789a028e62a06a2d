// Temporary names, the search along PATH, programs and the command
// processor started as sessions, the directory check, attribute removal
// and the repair window's sort rule.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/iniutil_prog.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosmisc.h"
#include "platform/dos/dospath.h"
#include "platform/dos/dosproc.h"
#include "tests/core/coretest.h"

namespace {

using coretest::IniCoreTest;

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}

std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string Cwd() {
  std::vector<char> buf(4096);
  return ::getcwd(buf.data(), buf.size()) ? std::string(buf.data()) : std::string();
}

// Saves an environment variable and puts it back afterwards.
class EnvKeeper {
 public:
  explicit EnvKeeper(const char* name) : name_(name) {
    const char* v = std::getenv(name);
    had_ = v != nullptr;
    if (had_) value_ = v;
  }
  ~EnvKeeper() {
    if (had_) {
      ::setenv(name_, value_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string value_;
};

// C: and D: map to directories of the test; the current directory is C:\.
class IniProgTest : public IniCoreTest {
 protected:
  void SetUp() override {
    IniCoreTest::SetUp();
    oldCwd_ = Cwd();
    std::filesystem::create_directories(dir_ + "/c");
    std::filesystem::create_directories(dir_ + "/d/work");
    std::filesystem::create_directories(dir_ + "/bin");
    ::setenv("OS2_DRIVES", ("C=" + dir_ + "/c;D=" + dir_ + "/d").c_str(), 1);
    ::setenv("PATH", (dir_ + "/bin").c_str(), 1);
    ::unsetenv("COMSPEC");
    ASSERT_EQ(::chdir((dir_ + "/c").c_str()), 0);
    fForceComspec = 0;
    usMaxPath = CCHMAXPATH;
  }
  void TearDown() override {
    if (hqRun != 0) DosCloseQueue(hqRun);
    hqRun = 0;
    fForceComspec = 0;
    IniFree(pchErrorText);
    pchErrorText = nullptr;
    if (!oldCwd_.empty()) (void)!::chdir(oldCwd_.c_str());
    IniCoreTest::TearDown();
  }

  std::string C(const std::string& rel) const { return dir_ + "/c/" + rel; }

  // A host program standing in for a started program: it writes its
  // arguments, one a line, into marker (after waiting for go, when given).
  std::string MakeScript(const std::string& path, const std::string& marker, const std::string& go = "",
                         const std::string& delay = "0") {
    // PATH of the test names only its own directory: the tools come from
    // the system's.
    std::string text = "#!/bin/sh\nPATH=/usr/bin:/bin\n";
    if (!go.empty()) text += "i=0\nwhile [ ! -e '" + go + "' ] && [ $i -lt 400 ]; do sleep 0.01; i=$((i+1)); done\n";
    text += "sleep " + delay + "\n";
    text += "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + marker + ".tmp'\n";
    text += "mv '" + marker + ".tmp' '" + marker + "'\n";
    WriteText(path, text);
    ::chmod(path.c_str(), 0755);
    return path;
  }

  std::string oldCwd_;
  EnvKeeper keepPath_{"PATH"};
  EnvKeeper keepComspec_{"COMSPEC"};
  EnvKeeper keepDrives_{"OS2_DRIVES"};
};

// ---- Temporary names ------------------------------------------------------------

std::string TempPrefix() {
  DATETIME now;
  DosGetDateTime(&now);
  char text[16];
  std::snprintf(text, sizeof text, "T%02u%02u", static_cast<unsigned>(now.month), static_cast<unsigned>(now.day));
  return text;
}

int TempNumber(const std::string& full) {
  // "C:\TmmddNNN.EXT"
  return std::atoi(full.substr(8, 3).c_str());
}

TEST_F(IniProgTest, TemporaryNamesCountUpAndSkipExistingFiles) {
  PSZ first = IniCreateFileName("INI");
  PSZ second = IniCreateFileName("INI");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  std::string a(first), b(second);
  EXPECT_EQ(a.substr(0, 8), "C:\\" + TempPrefix());
  EXPECT_EQ(a.substr(11), ".INI");
  EXPECT_EQ(a.size(), 15u);
  EXPECT_EQ(TempNumber(b), TempNumber(a) + 1);

  // The next two numbers exist, as a file and as a directory (either case):
  // both are skipped.
  char next[32];
  std::snprintf(next, sizeof next, "t%s%03d.ea", TempPrefix().substr(1).c_str(), TempNumber(b) + 1);
  WriteText(C(next), "x");
  std::snprintf(next, sizeof next, "%s%03d.EA", TempPrefix().c_str(), TempNumber(b) + 2);
  std::filesystem::create_directory(C(next));
  PSZ third = IniCreateFileName("EA");
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(TempNumber(third), TempNumber(b) + 3);
  EXPECT_EQ(std::string(third).substr(11), ".EA");
  // The extension is cut to three characters.
  PSZ fourth = IniCreateFileName("CMDX");
  ASSERT_NE(fourth, nullptr);
  EXPECT_EQ(std::string(fourth).substr(11), ".CMD");
  EXPECT_EQ(TempNumber(fourth), TempNumber(third) + 1);
  for (PSZ p : {first, second, third, fourth}) IniFree(p);
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniProgTest, TemporaryNamesOfTwoProcessesInOneDirectoryDiffer) {
  // A second process starts with the same counter: the child stands for
  // it, taking its name first, while this process's counter has not
  // moved. The name it took is made as an empty file, so it is not
  // offered here again.
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipefd[0]);
    PSZ name = IniCreateFileName("EA");
    int rc = 1;
    if (name != nullptr) {
      size_t n = std::strlen(name);
      rc = ::write(pipefd[1], name, n) == static_cast<ssize_t>(n) ? 0 : 1;
    }
    ::_exit(rc);
  }
  ASSERT_GT(pid, 0);
  ::close(pipefd[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  char theirs[CCHMAXPATH] = {};
  ASSERT_GT(::read(pipefd[0], theirs, sizeof theirs - 1), 0);
  ::close(pipefd[0]);

  PSZ mine = IniCreateFileName("EA");
  ASSERT_NE(mine, nullptr);
  EXPECT_STRNE(mine, theirs);
  EXPECT_EQ(TempNumber(mine), TempNumber(theirs) + 1);
  // Both names exist as empty files, in the name's usual form.
  for (const std::string& full : {std::string(theirs), std::string(mine)}) {
    EXPECT_EQ(full.size(), 14u) << full;
    std::string host = C(full.substr(3));
    EXPECT_TRUE(Exists(host)) << host;
    EXPECT_EQ(ReadText(host), "");
  }
  IniFree(mine);
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniProgTest, TemporaryNameInADeepDirectoryIsWhole) {
  // Deeper than usMaxPath: the name is never cut.
  std::string deep = dir_ + "/c";
  std::string drive = "C:";
  while (drive.size() < 300) {
    deep += "/" + std::string(40, 'd');
    drive += "\\" + std::string(40, 'd');
  }
  std::filesystem::create_directories(deep);
  ASSERT_EQ(::chdir(deep.c_str()), 0);
  PSZ name = IniCreateFileName("INI");
  ASSERT_NE(name, nullptr);
  std::string full(name);
  EXPECT_EQ(full.size(), drive.size() + 13);
  EXPECT_EQ(full.substr(0, drive.size()), drive);
  IniFree(name);
}

// ---- Search along PATH ------------------------------------------------------------

TEST_F(IniProgTest, SearchFindsTheCurrentDirectoryFirstThenPath) {
  WriteText(dir_ + "/bin/ZIP.EXE", "z");
  WriteText(dir_ + "/bin/ATTRIB.EXE", "a");
  WriteText(C("ATTRIB.EXE"), "a");
  char buffer[CCHMAXPATH];
  EXPECT_EQ(IniSearchPath("zip.exe", buffer, sizeof buffer), 0);
  EXPECT_TRUE(PlatPathsEqual(buffer, PlatHostToDrivePath(dir_ + "/bin/ZIP.EXE").c_str())) << buffer;
  EXPECT_EQ(IniSearchPath("ATTRIB.EXE", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "C:\\ATTRIB.EXE");

  std::strcpy(buffer, "kept");
  EXPECT_EQ(IniSearchPath("UNZIP.EXE", buffer, sizeof buffer), 1);
  EXPECT_EQ(aprDosErr, 0u);
  EXPECT_EQ(fSysLogErr, 0u);  // not found is no failure

  // Without PATH only the current directory is searched.
  ::unsetenv("PATH");
  EXPECT_EQ(IniSearchPath("ZIP.EXE", buffer, sizeof buffer), 1);
  EXPECT_EQ(IniSearchPath("ATTRIB.EXE", buffer, sizeof buffer), 0);
}

TEST_F(IniProgTest, SearchRefusesABufferTooSmallForTheName) {
  WriteText(C("ATTRIB.EXE"), "a");
  char buffer[8] = "kept";
  CancelDumps(1);
  EXPECT_EQ(IniSearchPath("ATTRIB.EXE", buffer, sizeof buffer), -1);
  EXPECT_EQ(fSysLogErr, 620u);
  EXPECT_EQ(usSysErrorRoutine, 241u);
  EXPECT_STREQ(buffer, "kept");
}

// ---- Programs and the command processor ------------------------------------------

TEST_F(IniProgTest, MissingComspecAndNoCmdExeTellTheUserAndFail) {
  ::setenv("COMSPEC", (dir_ + "/nosuch/cmd.exe").c_str(), 1);
  std::string comspecShown = PlatHostToDrivePath(dir_ + "/nosuch/cmd.exe");
  PlatDriverExpectMessageBox("COMSPEC= is being Ignored", MBID_OK);
  PlatDriverExpectMessageBox("Command Processor could not be found", MBID_OK);
  std::string named;
  PlatDriverExpectDialog(101, [&](HWND dlg) {
    named = pchErrorText ? pchErrorText : "";
    PlatDriverPressButton(dlg, DID_CANCEL);
  });
  EXPECT_EQ(IniRunProgram(nullptr, "/C \"C:\\X.CMD\"", 1, 1), 626u);
  auto boxes = PlatDriverMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "The COMSPEC= Entry, " + comspecShown + ", could not be found.\n\nCOMSPEC= is being Ignored.");
  EXPECT_EQ(boxes[0].caption, "Veltrane");
  EXPECT_EQ(boxes[0].style & (MB_WARNING | MB_MOVEABLE), MB_WARNING | MB_MOVEABLE);
  EXPECT_EQ(boxes[1].text,
            "The Function could not be completed because the OS/2 Command Processor could not be found.\n\n"
            "Check the CONFIG.SYS file and insure that there is a COMSPEC= entry specifying the correct OS/2 "
            "Command Processor.");
  EXPECT_EQ(fSysLogErr, 626u);
  EXPECT_EQ(usSysErrorRoutine, 132u);
  EXPECT_EQ(named, "CMD.EXE");
}

TEST_F(IniProgTest, NoComspecAtAllShowsOnlyTheProcessorMessage) {
  PlatDriverExpectMessageBox("Command Processor could not be found", MBID_OK);
  CancelDumps(1);
  EXPECT_EQ(IniRunProgram(nullptr, "", 0, 0), 626u);
  EXPECT_EQ(PlatDriverMessageBoxes().size(), 1u);
}

TEST_F(IniProgTest, CommandProcessorGetsItsArgumentsAsAVectorAndIsWaitedFor) {
  std::string marker = dir_ + "/ran";
  ::setenv("COMSPEC", MakeScript(dir_ + "/comspec.sh", marker, "", "0.2").c_str(), 1);
  // Quotes group; the blanks inside them and the characters a shell would
  // act on reach the program untouched.
  EXPECT_EQ(IniRunProgram(nullptr, "/C \"C:\\MY FILE.CMD\" 01 $HOME;x", 1, 1), 0u);
  // Waited for: the session's output is complete when the call returns.
  EXPECT_EQ(ReadText(marker), "/C\nC:\\MY FILE.CMD\n01\n$HOME;x\n");
  EXPECT_NE(hqRun, 0u);
  EXPECT_TRUE(PlatDriverMessageBoxes().empty());
  EXPECT_EQ(fSysLogErr, 0u);

  // The queue made by the first waiting start serves the next one.
  HQUEUE first = hqRun;
  std::filesystem::remove(marker);
  EXPECT_EQ(IniRunProgram(nullptr, "/C again", 0, 1), 0u);
  EXPECT_EQ(ReadText(marker), "/C\nagain\n");
  EXPECT_EQ(hqRun, first);
}

TEST_F(IniProgTest, CmdExeOnPathComesBeforeComspecUnlessForced) {
  std::string onPath = dir_ + "/ran-path";
  std::string named = dir_ + "/ran-comspec";
  MakeScript(dir_ + "/bin/cmd", onPath);
  ::setenv("COMSPEC", MakeScript(dir_ + "/comspec.sh", named).c_str(), 1);
  EXPECT_EQ(IniRunProgram(nullptr, "/C one", 0, 1), 0u);
  EXPECT_EQ(ReadText(onPath), "/C\none\n");
  EXPECT_FALSE(Exists(named));

  fForceComspec = 1;
  EXPECT_EQ(IniRunProgram(nullptr, "/C two", 0, 1), 0u);
  EXPECT_EQ(ReadText(named), "/C\ntwo\n");

  // Forced, but COMSPEC names nothing: the user is told, and the processor
  // found on PATH runs.
  std::filesystem::remove(onPath);
  ::setenv("COMSPEC", (dir_ + "/gone.sh").c_str(), 1);
  PlatDriverExpectMessageBox("COMSPEC= is being Ignored", MBID_OK);
  EXPECT_EQ(IniRunProgram(nullptr, "/C three", 0, 1), 0u);
  EXPECT_EQ(ReadText(onPath), "/C\nthree\n");
  EXPECT_EQ(PlatDriverMessageBoxes().size(), 1u);
}

TEST_F(IniProgTest, WithoutWaitTheCallReturnsWhileTheSessionRuns) {
  std::string marker = dir_ + "/ran";
  std::string go = dir_ + "/go";
  std::string program = MakeScript(dir_ + "/prog.sh", marker, go);
  EXPECT_EQ(IniRunProgram(program.c_str(), "a b", 0, 0), 0u);
  // The program still waits for its go: the call did not wait for it.
  EXPECT_FALSE(Exists(marker));
  EXPECT_EQ(hqRun, 0u);  // no queue is needed without a wait
  WriteText(go, "");
  EXPECT_TRUE(PlatDriverWaitFor([&] { return Exists(marker); }, 10000));
  EXPECT_EQ(ReadText(marker), "a\nb\n");
}

TEST_F(IniProgTest, FailedStartIs626WithTheProgramsName) {
  std::string named;
  PlatDriverExpectDialog(101, [&](HWND dlg) {
    named = pchErrorText ? pchErrorText : "";
    PlatDriverPressButton(dlg, DID_CANCEL);
  });
  EXPECT_EQ(IniRunProgram("C:\\NOSUCH.EXE", "", 0, 1), 626u);
  EXPECT_EQ(fSysLogErr, 626u);
  EXPECT_EQ(usSysErrorRoutine, 132u);
  EXPECT_EQ(aprSysDosErr, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(named, "C:\\NOSUCH.EXE");
}

// ---- Directory check ----------------------------------------------------------------

TEST_F(IniProgTest, RootAndPathsWithoutADriveNeedNoQuestion) {
  EXPECT_EQ(IniCheckDirectory("C:\\"), 0);
  EXPECT_EQ(IniCheckDirectory("c:\\"), 0);
  EXPECT_EQ(IniCheckDirectory("C:\\BACKUP.CMD"), 0);
  EXPECT_EQ(IniCheckDirectory("BACKUP\\DESK.CMD"), 0);
  EXPECT_EQ(IniCheckDirectory(""), 0);
  std::filesystem::create_directory(C("Backup"));
  EXPECT_EQ(IniCheckDirectory("C:\\BACKUP\\DESK.CMD"), 0);  // present, in any case
  EXPECT_EQ(IniCheckDirectory("C:\\BACKUP\\"), 0);
  EXPECT_TRUE(PlatDriverMessageBoxes().empty());
}

TEST_F(IniProgTest, MissingDirectoryIsCreatedOnYesAndLeftOnNo) {
  PlatDriverExpectMessageBox("could not be Found", MBID_NO);
  EXPECT_EQ(IniCheckDirectory("C:\\DESK\\BACKUP.CMD"), 0);
  EXPECT_FALSE(Exists(C("DESK")));
  PlatDriverExpectMessageBox("could not be Found", MBID_YES);
  EXPECT_EQ(IniCheckDirectory("C:\\DESK\\BACKUP.CMD"), 1);
  EXPECT_TRUE(std::filesystem::is_directory(C("DESK")));
  auto boxes = PlatDriverMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "The Directory C:\\DESK could not be Found, do you want it created?");
  EXPECT_EQ(boxes[1].caption, "Veltrane");
  EXPECT_EQ(boxes[1].style & (MB_YESNO | MB_WARNING | MB_MOVEABLE), MB_YESNO | MB_WARNING | MB_MOVEABLE);
  EXPECT_EQ(fSysLogErr, 0u);  // none of this goes through the error exit
}

TEST_F(IniProgTest, LowerCaseDriveIsValidAndTheCurrentPlaceIsKept) {
  // Current directory D:\WORK; the check on c: leaves it there, so that a
  // temporary name taken afterwards still lands in D:\WORK.
  ASSERT_EQ(::chdir((dir_ + "/d/work").c_str()), 0);
  std::string before = Cwd();
  PlatDriverExpectMessageBox("could not be Found", MBID_YES);
  EXPECT_EQ(IniCheckDirectory("c:\\new\\x.cmd"), 1);
  EXPECT_TRUE(std::filesystem::is_directory(C("new")));
  EXPECT_EQ(Cwd(), before);
  EXPECT_EQ(IniCheckDirectory("d:\\work\\x.cmd"), 0);
  EXPECT_EQ(Cwd(), before);
  PSZ temp = IniCreateFileName("CMD");
  ASSERT_NE(temp, nullptr);
  EXPECT_TRUE(PlatPathsEqual(std::string(temp).substr(0, 7).c_str(), "D:\\WORK")) << temp;
  IniFree(temp);
}

TEST_F(IniProgTest, InvalidDriveAndFailedCreateAreShownAndGiveMinusOne) {
  std::string before = Cwd();
  struct Case {
    const char* path;
    const char* message;
  } cases[] = {
      {"Q:\\DIR\\X.CMD", "The Drive Letter is Invalid Q:\\DIR\\X.CMD"},
      {"1:\\DIR\\X.CMD", "The Drive Letter is Invalid 1:\\DIR\\X.CMD"},
  };
  for (const auto& c : cases) {
    PlatDriverExpectMessageBox("Invalid", MBID_OK);
    EXPECT_EQ(IniCheckDirectory(c.path), -1) << c.path;
    auto boxes = PlatDriverMessageBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, c.message);
    EXPECT_EQ(boxes.back().owner, HWND_DESKTOP);
  }
  // A parent that is missing too: the one level asked for cannot be made.
  PlatDriverExpectMessageBox("could not be Found", MBID_YES);
  PlatDriverExpectMessageBox("could not be Created", MBID_OK);
  EXPECT_EQ(IniCheckDirectory("C:\\NO\\SUCH\\X.CMD"), -1);
  EXPECT_EQ(PlatDriverMessageBoxes().back().text, "The Directory C:\\NO\\SUCH could not be Created");
  EXPECT_EQ(Cwd(), before);
  EXPECT_EQ(fSysLogErr, 0u);
}

// ---- Attributes --------------------------------------------------------------------

TEST_F(IniProgTest, FixROClearsEveryAttributeAndToleratesMissingFiles) {
  WriteText(C("LOCKED.INI"), "data");
  FILESTATUS3 status;
  ASSERT_EQ(DosQueryPathInfo("C:\\LOCKED.INI", &status), NO_ERROR);
  status.attrFile = FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED;
  ASSERT_EQ(DosSetPathInfo("C:\\LOCKED.INI", &status, 0), NO_ERROR);
  struct stat before {};
  ASSERT_EQ(::stat(C("LOCKED.INI").c_str(), &before), 0);

  EXPECT_EQ(IniUtilFixRO("C:\\LOCKED.INI"), 0u);
  ASSERT_EQ(DosQueryPathInfo("C:\\LOCKED.INI", &status), NO_ERROR);
  EXPECT_EQ(status.attrFile, FILE_NORMAL);
  struct stat after {};
  ASSERT_EQ(::stat(C("LOCKED.INI").c_str(), &after), 0);
  EXPECT_TRUE(after.st_mode & S_IWUSR);
  EXPECT_EQ(after.st_mtime, before.st_mtime);  // only the attributes change
  EXPECT_EQ(ReadText(C("LOCKED.INI")), "data");

  for (PCSZ missing : {"C:\\NOSUCH.INI", "C:\\NO\\SUCH.INI"}) {
    aprDosErr = 99;
    EXPECT_EQ(IniUtilFixRO(missing), 0u) << missing;
    EXPECT_EQ(aprDosErr, 0u);
  }
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniProgTest, FixROOnADriveThatIsNotReadyIs634) {
  CancelDumps(1);
  EXPECT_EQ(IniUtilFixRO("Q:\\X.INI"), 634u);
  EXPECT_EQ(fSysLogErr, 634u);
  EXPECT_EQ(usSysErrorRoutine, 167u);
}

// ---- The repair window's sort ------------------------------------------------------

TEST(IniContainerCompareTest, ObjectLinesByTextWithoutCaseOthersEqual) {
  auto make = [](ULONG kind, const char* text) {
    REPRECORD r{};
    r.recc.pszText = const_cast<PSZ>(text);
    r.LineKind = kind;
    return r;
  };
  struct Case {
    REPRECORD a;
    REPRECORD b;
    int sign;
  } cases[] = {
      {make(3, "Apple"), make(3, "banana"), -1},
      {make(3, "apple"), make(3, "APPLE"), 0},
      {make(3, "Zeta"), make(3, "alpha"), 1},
      {make(3, "abc"), make(3, "abcd"), -1},
      {make(3, "Zeta"), make(4, "alpha"), 0},  // only object lines move
      {make(1, "b"), make(3, "a"), 0},
      {make(5, "b"), make(5, "a"), 0},
  };
  for (auto& c : cases) {
    SHORT r = IniUtilContainerCompare(&c.a.recc, &c.b.recc, nullptr);
    int sign = r < 0 ? -1 : r > 0 ? 1 : 0;
    EXPECT_EQ(sign, c.sign) << c.a.recc.pszText << " / " << c.b.recc.pszText;
  }
}

TEST_F(IniProgTest, RepairWindowSortsItsObjectLines) {
  HWND cnr = WinCreateWindow(HWND_DESKTOP, WC_CONTAINER, "", CCS_EXTENDSEL, 0, 0, 200, 200, 0, HWND_TOP, 9, nullptr,
                             nullptr);
  ASSERT_NE(cnr, 0u);
  windows_.push_back(cnr);
  const char* texts[] = {"delta", "Alpha", "charlie", "Bravo"};
  for (const char* text : texts) {
    auto* record = static_cast<REPRECORD*>(PVOIDFROMMP(WinSendMsg(
        cnr, CM_ALLOCRECORD, MPFROMLONG(sizeof(REPRECORD) - sizeof(RECORDCORE)), MPFROMSHORT(1))));
    ASSERT_NE(record, nullptr);
    record->recc.pszText = const_cast<PSZ>(text);
    record->LineKind = INI_REP_LINE_OBJECT;
    RECORDINSERT insert;
    ASSERT_NE(WinSendMsg(cnr, CM_INSERTRECORD, MPFROMP(&record->recc), MPFROMP(&insert)), nullptr);
  }
  PFNCNRSORT sort = IniUtilContainerCompare;
  ASSERT_NE(WinSendMsg(cnr, CM_SORTRECORD, reinterpret_cast<MPARAM>(sort), MPVOID), nullptr);
  std::vector<std::string> order;
  for (const auto& r : PlatCtlCnrRecords(cnr)) order.push_back(r.text);
  EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "Bravo", "charlie", "delta"}));
}

}  // namespace

namespace {

// The whole way a command file takes: CMD.EXE found on the PATH view,
// the argument text handed over unsplit, the "/C" rule and %1.
TEST_F(IniProgTest, TheStandInCommandProcessorRunsACommandFileWithItsParameter) {
  std::string standIns = std::string(VELTRANE_BIN_DIR) + "/os2";
  ::setenv("OS2_PATH", PlatHostToDrivePath(standIns).c_str(), 1);
  WriteText(C("SRC.TXT"), "source");
  std::filesystem::create_directories(C("A B"));
  WriteText(C("A B/E.CMD"), "@ECHO OFF\r\nCOPY \"C:\\SRC.TXT\" \"C:\\GOT%1.TXT\"\r\n");
  EXPECT_EQ(IniRunProgram(nullptr, "/C \"\"C:\\A B\\E.CMD\" 07\"", 0, 1), 0u);
  ::unsetenv("OS2_PATH");
  EXPECT_EQ(ReadText(C("GOT07.TXT")), "source");
  EXPECT_TRUE(PlatDriverMessageBoxes().empty());
}

}  // namespace

namespace {

std::string gGoFile;
std::atomic<LONG> gWorkersSeen{-1};

// Writes the go file a waiting session needs, from the window's queue.
MRESULT GoProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_USER + 1) {
    gWorkersSeen = sThreadCount.load();
    std::ofstream(gGoFile) << "";
    return 0;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The session can end only after the window thread has served a message
// posted before it started: the wait must keep the queue served.
TEST_F(IniProgTest, AWaitedSessionKeepsTheWindowsQueueServed) {
  std::string marker = dir_ + "/ran";
  gGoFile = dir_ + "/go";
  gWorkersSeen = -1;
  std::string program = MakeScript(dir_ + "/prog.sh", marker, gGoFile);
  WinRegisterClass(habMain, "ProgGo", GoProc, 0, 0);
  HWND hwnd = WinCreateWindow(HWND_OBJECT, "ProgGo", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 9, nullptr, nullptr);
  ASSERT_NE(hwnd, 0u);
  ASSERT_TRUE(WinPostMsg(hwnd, WM_USER + 1, MPVOID, MPVOID));
  LONG before = sThreadCount.load();
  EXPECT_EQ(IniRunProgram(program.c_str(), "x", 0, 1), 0u);
  EXPECT_EQ(ReadText(marker), "x\n");
  EXPECT_EQ(gWorkersSeen.load(), before + 1);  // served during the wait, as a running worker
  EXPECT_EQ(sThreadCount.load(), before);
  WinDestroyWindow(hwnd);
}

}  // namespace
