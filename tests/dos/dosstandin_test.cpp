// What the command processor stand-in and its programs need of the
// layer: the PATH view, copies that keep programs startable, moves that
// keep attributes and EAs, and path answers that never call an
// unreachable file missing.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/dos/dosea.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosint.h"
#include "platform/dos/dosmisc.h"
#include "platform/dos/dosproc.h"
#include "tests/dos/dostest.h"

namespace {

using dostest::WriteText;

// Checks what a command processor needs from the DOS layer: the PATH as programs see it, copies
// and moves that keep a file's properties, error codes for paths, a removable drive, and where a
// session's output goes. The file tests work through drive names and then look at the host file
// beneath them. The session tests write shell scripts, start them as sessions and read the exit
// code from a termination queue. Environment variables steer many cases, so they are set before
// the call they are meant to affect.
class StandInLayerTest : public dostest::DriveTest {};

TEST_F(StandInLayerTest, PathViewIsOs2PathVerbatimWhenSet) {
  ::setenv("OS2_PATH", "C:\\BIN;Q:\\NONE", 1);
  std::string path;
  ASSERT_EQ(DosScanEnv("PATH", path), NO_ERROR);
  // Q: is not a mapped drive, yet its entry stays in the value, so OS2_PATH is passed on without
  // being checked or converted.
  EXPECT_EQ(path, "C:\\BIN;Q:\\NONE");
  ::unsetenv("OS2_PATH");
  ASSERT_EQ(DosScanEnv("PATH", path), NO_ERROR);
  EXPECT_EQ(path.find("OS2_PATH"), std::string::npos);
  EXPECT_NE(path.find(":\\"), std::string::npos);  // the host PATH, in drive form
}

TEST_F(StandInLayerTest, CopyKeepsExecuteBitsAndMoveKeepsAttributesAndEas) {
  WriteText(Host("UNZIP.EXE"), "program");
  ::chmod(Host("UNZIP.EXE").c_str(), 0755);
  ASSERT_EQ(DosCopy("C:\\UNZIP.EXE", "C:\\COPY.EXE", 0), NO_ERROR);
  struct stat st {};
  ASSERT_EQ(::stat(Host("COPY.EXE").c_str(), &st), 0);
  // The mask 0111 covers owner, group and others, and the source was 0755, so all three execute
  // bits must survive the copy.
  EXPECT_EQ(st.st_mode & 0111, 0111u);

  WriteText(Host("PLAIN.TXT"), "text");
  ::chmod(Host("PLAIN.TXT").c_str(), 0644);
  // The file starts as 0644 with no execute bit, so the bits found afterwards come from this call.
  ASSERT_EQ(PlatSetExecutable("C:\\PLAIN.TXT"), NO_ERROR);
  ASSERT_EQ(::stat(Host("PLAIN.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0111u);

  WriteText(Host("SYSBCK01.ZIP"), "zip");
  FEA big;
  big.szName = ".COMMENTS";
  big.value.assign(20000, 'A');  // beyond what ext4 keeps beside a file
  ASSERT_EQ(DosSetPathEA("C:\\SYSBCK01.ZIP", big, TRUE), NO_ERROR);
  FILESTATUS3 fs{};
  fs.attrFile = FILE_HIDDEN | FILE_ARCHIVED;
  ASSERT_EQ(DosSetPathInfo("C:\\SYSBCK01.ZIP", &fs, 0), NO_ERROR);
  // The attributes and the EA are set under the old name and queried under the new one, so the
  // move has to take both along.
  ASSERT_EQ(DosMove("C:\\SYSBCK01.ZIP", "C:\\SYSBCK02.ZIP"), NO_ERROR);
  ASSERT_EQ(DosQueryPathInfo("C:\\SYSBCK02.ZIP", &fs), NO_ERROR);
  // The status is masked because the query may report further attribute bits; only the two that
  // were set matter.
  EXPECT_EQ(fs.attrFile & (FILE_HIDDEN | FILE_ARCHIVED), FILE_HIDDEN | FILE_ARCHIVED);
  FEALIST eas;
  ASSERT_EQ(DosQueryAllEAs("C:\\SYSBCK02.ZIP", eas), NO_ERROR);
  // Exactly one EA may come back, so whatever stores the hidden and archived attributes must not
  // show up as an EA of its own.
  ASSERT_EQ(eas.size(), 1u);
  EXPECT_EQ(eas[0].value, big.value);
}

TEST(PathErrors, OnlyMissingAndRefusedMapToThoseCodes) {
  struct Case {
    int err;
    // Says whether the error concerns the last part of the path. ENOENT with true means the file
    // is missing, with false that a directory before it is.
    bool last;
    APIRET rc;
  } cases[] = {
      {ENOENT, true, ERROR_FILE_NOT_FOUND}, {ENOENT, false, ERROR_PATH_NOT_FOUND},
      {ENOTDIR, true, ERROR_PATH_NOT_FOUND}, {EACCES, true, ERROR_ACCESS_DENIED},
      {EPERM, false, ERROR_ACCESS_DENIED},  {ENAMETOOLONG, true, ERROR_FILENAME_EXCED_RANGE},
      {EIO, true, ERROR_NOT_READY},         {ETIMEDOUT, false, ERROR_NOT_READY},
      {ESTALE, true, ERROR_NOT_READY},      {EHOSTDOWN, true, ERROR_NOT_READY},
      {ENOTCONN, true, ERROR_NOT_READY},    {ENOMEDIUM, false, ERROR_NOT_READY},
  };
  // Errors such as EIO, ESTALE or ETIMEDOUT leave open whether the file exists. They map to
  // ERROR_NOT_READY, so a caller does not take an unreachable file for a missing one.
  for (const Case& c : cases) EXPECT_EQ(PlatMapPathErrno(c.err, c.last), c.rc) << c.err;
}

TEST_F(StandInLayerTest, APathBelowADirectoryWithoutSearchRightIsRefusedNotMissing) {
  if (::geteuid() == 0) GTEST_SKIP() << "root passes every permission check";
  ::mkdir(Host("SHUT").c_str(), 0755);
  // The file has to be written before the directory loses its permissions, since afterwards
  // nothing below it can be reached.
  WriteText(Host("SHUT/IN.TXT"), "x");
  ::chmod(Host("SHUT").c_str(), 0);
  FILESTATUS3 fs;
  // Asked while the directory has mode 0. The mode is put back right after, so that the tear-down
  // can delete what lies inside.
  EXPECT_EQ(DosQueryPathInfo("C:\\SHUT\\IN.TXT", &fs), ERROR_ACCESS_DENIED);
  ::chmod(Host("SHUT").c_str(), 0755);
  EXPECT_EQ(DosQueryPathInfo(("C:\\" + std::string(300, 'N')).c_str(), &fs), ERROR_FILENAME_EXCED_RANGE);
}

TEST_F(StandInLayerTest, ARemovableDriveWithMediaGoesToTheDriveTest) {
  ::mkdir(Host("floppy").c_str(), 0755);
  ::setenv("OS2_DRIVES", ("C=" + root_ + ";A=" + Host("floppy") + ",removable").c_str(), 1);
  FSQBUFFER2 fsq;
  ASSERT_EQ(DosQueryFSAttach("A:", 0, FSAIL_QUERYNAME, &fsq), NO_ERROR);
  // The word after the comma in OS2_DRIVES comes back as the file system name, which lets a caller
  // recognise the drive as removable.
  EXPECT_EQ(fsq.szFSDName, "removable");
  HFILE hf;
  ULONG action;
  // OPEN_FLAGS_DASD opens the drive itself instead of a file on it, which gives the handle that
  // the device query below needs.
  ULONG dasd = OPEN_FLAGS_DASD | OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYNONE | OPEN_ACCESS_READONLY;
  ASSERT_EQ(DosOpen("A:", &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, dasd, nullptr), NO_ERROR);
  BIOSPARAMETERBLOCK bpb;
  BYTE parms[2] = {0, 0};
  ULONG cbParms = 2, cbData = sizeof bpb;
  ASSERT_EQ(DosDevIOCtl(hf, IOCTL_DISK, DSK_GETDEVICEPARAMS, parms, 2, &cbParms, &bpb, sizeof bpb, &cbData), NO_ERROR);
  EXPECT_EQ(bpb.bDeviceType, 2);
  EXPECT_EQ(bpb.cFATs, 2);
  DosClose(hf);
}

}  // namespace

namespace {

// Runs scripts as sessions and hands back their exit codes. Script writes the program and
// RunVisible starts it and waits for its end, so a test can look at the log or other traces as
// soon as RunVisible returns.
class SessionTest : public dostest::DriveTest {
 protected:
  // A script as the session's program; its end is read from the queue.
  int RunVisible(const std::string& program, USHORT control = SSF_CONTROL_VISIBLE) {
    HQUEUE q = 0;
    EXPECT_EQ(DosCreateQueue(&q, QUE_FIFO, "\\QUEUES\\VISIBLE.QUE"), NO_ERROR);
    STARTDATA sd;
    sd.PgmName = program;
    sd.TermQ = "\\QUEUES\\VISIBLE.QUE";
    sd.PgmControl = control;
    ULONG session = 0;
    PID pid = 0;
    EXPECT_EQ(DosStartSession(&sd, &session, &pid), NO_ERROR);
    REQUESTDATA req;
    std::vector<BYTE> data;
    EXPECT_EQ(DosReadQueue(q, &req, data, FALSE), NO_ERROR);
    // Closing frees the name, so a test can call RunVisible again without meeting a duplicate
    // queue.
    DosCloseQueue(q);
    // The result is in the second 16-bit word. An element of another size gives -1, which cannot
    // be mistaken for an exit code.
    return data.size() == 4 ? data[2] | (data[3] << 8) : -1;
  }
  std::string Script(const std::string& name, const std::string& body) {
    std::string path = Host(name);
    // The script sets its own PATH, so its commands are found whatever the test process has in its
    // environment.
    WriteText(path, "#!/bin/sh\nPATH=/usr/bin:/bin\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
  }
};

TEST_F(SessionTest, AVisibleSessionWithoutATerminalWritesTheSessionLogAndReadsNothing) {
  ::unsetenv("OS2_TERMINAL");
  // With nothing to read, "read x" fails at once and "got" is not printed; a session that was
  // given input could print it, or wait for it.
  std::string program = Script("prog", "echo out\necho err >&2\nif read x; then echo got; fi\nexit 3\n");
  EXPECT_EQ(RunVisible(program), 3);
  // DriveTest points XDG_DATA_HOME at .data in the temporary directory, so the log starts out
  // absent in each test.
  std::string log = dostest::ReadText(root_ + "/.data/veltrane/SESSION.LOG");
  EXPECT_NE(log.find(program), std::string::npos) << log;
  EXPECT_NE(log.find("out\nerr\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("got"), std::string::npos) << log;
}

TEST_F(SessionTest, AnInvisibleSessionPrintsNothing) {
  std::string program = Script("prog", "echo out\necho err >&2\nexit 2\n");
  // Text still buffered here would otherwise be flushed into the capture file and look like output
  // of the session.
  std::fflush(stdout);
  std::fflush(stderr);
  int savedOut = ::dup(1), savedErr = ::dup(2);
  std::string captured = Host("captured");
  int fd = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ::dup2(fd, 1);
  ::dup2(fd, 2);
  // Descriptors 1 and 2 now lead to the capture file, so a session that simply inherited them
  // would leave text there.
  int code = RunVisible(program, SSF_CONTROL_INVISIBLE);
  ::dup2(savedOut, 1);
  ::dup2(savedErr, 2);
  ::close(fd);
  ::close(savedOut);
  ::close(savedErr);
  // Checked only after both descriptors are back, so that a failure message reaches the real
  // output.
  EXPECT_EQ(code, 2);
  EXPECT_EQ(dostest::ReadText(captured), "");
  EXPECT_FALSE(std::filesystem::exists(root_ + "/.data/veltrane/SESSION.LOG"));
}

TEST_F(SessionTest, AVisibleSessionRunsInTheConfiguredTerminalWhenADisplayIsThere) {
  // This script plays the terminal: it records its first argument, drops it and runs the rest.
  // Because of exec, the program's exit code 5 becomes the terminal's own and reaches the queue.
  std::string terminal = Script("term", "echo \"$1\" > '" + Host("terminal-ran") + "'\nshift\nexec \"$@\"\n");
  std::string program = Script("prog", "exit 5\n");
  ::setenv("OS2_TERMINAL", terminal.c_str(), 1);
  ::setenv("DISPLAY", ":77", 1);
  EXPECT_EQ(RunVisible(program), 5);
  EXPECT_EQ(dostest::ReadText(Host("terminal-ran")), "-e\n");
  ::unsetenv("DISPLAY");
  // The record of the first run has to go, or its presence would say nothing about the second.
  std::filesystem::remove(Host("terminal-ran"));
  EXPECT_EQ(RunVisible(program), 5);  // no display: the log, not the terminal
  EXPECT_FALSE(std::filesystem::exists(Host("terminal-ran")));
  ::unsetenv("OS2_TERMINAL");
}

}  // namespace
