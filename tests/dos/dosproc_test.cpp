// Child processes, queues, sessions and the program search.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/dosfile.h"
#include "platform/dos/dosmisc.h"
#include "platform/dos/dosproc.h"
#include "platform/dos/dosthread.h"
#include "tests/dos/dostest.h"

namespace {

using dostest::DriveTest;
using dostest::ReadText;
using dostest::WriteText;

// Starts a small helper program through the DOS layer and checks how its end, its output and a
// failed start are reported, then covers queues, sessions and program search. The fixture maps C:
// to a temporary directory, so C:\X and Host("X") name the same file. An asynchronous start
// returns the child's process id in codeTerminate, and WaitFor polls that id until the real codes
// arrive. A session's end arrives as an element on a queue that has to exist before the start.
const std::string kChild = DOS_CHILD_PATH;

class ProcTest : public DriveTest {};

// Polls without blocking, at most 1000 times with 10 ms between, so a child that hangs fails the
// test after about ten seconds instead of stopping the run. Only ERROR_CHILD_NOT_COMPLETE keeps
// the loop going; another code ends it at once and shows up in the check below.
RESULTCODES WaitFor(PID pid) {
  RESULTCODES res;
  PID got = 0;
  APIRET rc;
  for (int i = 0; i < 1000; ++i) {
    rc = DosWaitChild(DCWA_PROCESS, DCWW_NOWAIT, &res, &got, pid);
    if (rc != ERROR_CHILD_NOT_COMPLETE) break;
    DosSleep(10);
  }
  EXPECT_EQ(rc, NO_ERROR);
  EXPECT_EQ(got, pid);
  return res;
}

TEST_F(ProcTest, ExitCodesAndSignalDeath) {
  struct Case {
    std::vector<std::string> args;
    ULONG term, result;
  } cases[] = {
      {{"exit", "0"}, TC_EXIT, 0},
      {{"exit", "7"}, TC_EXIT, 7},
      {{"exit", "255"}, TC_EXIT, 255},
      {{"signal", "9"}, TC_KILLPROCESS, 9},
      {{"signal", "11"}, TC_TRAP, 11},
  };
  // The row {"signal", "9"} becomes the command line kChild signal 9. The child raises that signal
  // on itself, so codeResult carries the signal number 9, where an "exit" row carries the exit
  // code.
  for (const Case& c : cases) {
    std::vector<std::string> argv{kChild};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    RESULTCODES res;
    ASSERT_EQ(DosExecPgm(nullptr, EXEC_ASYNCRESULT, argv, &res, nullptr), NO_ERROR);
    // After an asynchronous start codeTerminate is the process id, not yet a reason for ending,
    // which is why it is passed on as the id to wait for.
    RESULTCODES end = WaitFor(res.codeTerminate);
    EXPECT_EQ(end.codeTerminate, c.term) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(end.codeResult, c.result) << c.args[0] << " " << c.args[1];
  }
  RESULTCODES res;
  // A synchronous start returns after the child has ended, so the same structure already holds the
  // final codes and no wait follows.
  ASSERT_EQ(DosExecPgm(nullptr, EXEC_SYNC, {kChild, "exit", "3"}, &res, nullptr), NO_ERROR);
  EXPECT_EQ(res.codeTerminate, TC_EXIT);
  EXPECT_EQ(res.codeResult, 3u);
  PID got;
  // An id that belongs to no child must be told apart from a child that is still running, or
  // WaitFor would poll to its limit.
  EXPECT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_NOWAIT, &res, &got, 999999), ERROR_WAIT_NO_CHILDREN);
}

TEST_F(ProcTest, PollAnswers129WhileTheChildRuns) {
  std::string release = Host("release");
  RESULTCODES res;
  // The child looks for the release file every 10 ms and keeps running while it is absent, so its
  // lifetime is under the test's control. The last argument sends its standard output to a file.
  ASSERT_EQ(DosExecPgm(nullptr, EXEC_ASYNCRESULT, {kChild, "hold", Host("h.ini"), "dn", release}, &res,
                       Host("out.txt").c_str()),
            NO_ERROR);
  PID got = 0;
  RESULTCODES poll;
  // This poll has to come before the release file is written; afterwards the answer would depend
  // on how fast the child ends.
  EXPECT_EQ(DosWaitChild(DCWA_PROCESS, DCWW_NOWAIT, &poll, &got, res.codeTerminate), ERROR_CHILD_NOT_COMPLETE);
  // Empty content is enough, because the child only asks whether the file exists.
  WriteText(release, "");
  RESULTCODES end = WaitFor(res.codeTerminate);
  EXPECT_EQ(end.codeTerminate, TC_EXIT);
  EXPECT_EQ(end.codeResult, 0u);
  EXPECT_EQ(ReadText(Host("out.txt")), "held\n");  // the child's standard output
}

TEST_F(ProcTest, ArgumentsArriveUnchangedWithoutAShell) {
  RESULTCODES res;
  // A shell would expand $HOME, split a;b at the semicolon and replace * with file names. The
  // child prints one argument a line, so a changed or split argument alters the text compared
  // below.
  std::vector<std::string> argv{kChild, "echo", "-I\"C:\\A B.INI\"", "$HOME", "a;b", "*"};
  ASSERT_EQ(DosExecPgm(nullptr, EXEC_SYNC, argv, &res, Host("echo.txt").c_str()), NO_ERROR);
  EXPECT_EQ(ReadText(Host("echo.txt")), "-I\"C:\\A B.INI\"\n$HOME\na;b\n*\n");
}

TEST_F(ProcTest, StartErrors) {
  RESULTCODES res;
  std::string name;
  // The root of C: exists and only the file is missing, hence "file not found"; with C:\NODIR the
  // directory itself is missing, which gives "path not found".
  EXPECT_EQ(DosExecPgm(&name, EXEC_ASYNCRESULT, {"C:\\NOSUCH.EXE"}, &res, nullptr), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(name, "C:\\NOSUCH.EXE");
  EXPECT_EQ(DosExecPgm(&name, EXEC_ASYNCRESULT, {"C:\\NODIR\\X.EXE"}, &res, nullptr), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(DosExecPgm(&name, EXEC_ASYNCRESULT, {"NOSUCHPROGRAM.EXE"}, &res, nullptr), ERROR_FILE_NOT_FOUND);
  WriteText(Host("plain.txt"), "not a program");
  // The file was written as plain.txt without execute bits. The name is matched regardless of
  // case, and a file that exists but cannot be run is refused, not reported missing.
  EXPECT_EQ(DosExecPgm(&name, EXEC_ASYNCRESULT, {"C:\\PLAIN.TXT"}, &res, nullptr), ERROR_ACCESS_DENIED);
  EXPECT_EQ(DosExecPgm(&name, EXEC_ASYNCRESULT, {}, &res, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(ProcTest, ProgramFoundByOs2Name) {
  // NAME.EXE on a drive is the host program "name".
  std::string copy = Host("dos_child");
  // The copy has neither an extension nor capitals, so C:\DOS_CHILD.EXE reaches it only when the
  // lookup ignores case and can drop .EXE.
  ASSERT_EQ(DosCopy(kChild.c_str(), copy.c_str(), 0), NO_ERROR);
  ::chmod(copy.c_str(), 0755);
  RESULTCODES res;
  ASSERT_EQ(DosExecPgm(nullptr, EXEC_SYNC, {"C:\\DOS_CHILD.EXE", "exit", "5"}, &res, nullptr), NO_ERROR);
  EXPECT_EQ(res.codeResult, 5u);
  // A bare OS/2 name is searched along the host PATH (after our own directory).
  const char* oldPath = std::getenv("PATH");
  std::string savedPath = oldPath ? oldPath : "";
  ::setenv("PATH", ("/nonexistent:" + root_).c_str(), 1);
  // The first PATH entry does not exist and the second is the test directory, so the search has to
  // go on past a missing directory.
  ASSERT_EQ(DosExecPgm(nullptr, EXEC_SYNC, {"DOS_CHILD.EXE", "exit", "6"}, &res, nullptr), NO_ERROR);
  EXPECT_EQ(res.codeResult, 6u);
  EXPECT_EQ(PlatFindProgram("Dos_Child.Exe"), copy);
  ::setenv("PATH", savedPath.c_str(), 1);
  std::string found;
  // The list is separated by semicolons and its first directory is missing. The answer is in drive
  // form but keeps the spelling on disk, here without the .EXE that was asked for.
  ASSERT_EQ(DosSearchPath(SEARCH_PATH, "C:\\NOWHERE;C:\\", "DOS_CHILD.EXE", found), NO_ERROR);
  EXPECT_EQ(found, "C:\\dos_child");
  EXPECT_EQ(DosSearchPath(SEARCH_PATH, "C:\\", "ABSENT.EXE", found), ERROR_FILE_NOT_FOUND);
  WriteText(Host("VIEW.HLP"), "help");
  ::setenv("HELP", "C:\\", 1);
  // With SEARCH_ENVIRONMENT the second argument names a variable that holds the list; without it,
  // as above, the argument is the list.
  ASSERT_EQ(DosSearchPath(SEARCH_ENVIRONMENT | SEARCH_IGNORENETERRS, "HELP", "view.hlp", found), NO_ERROR);
  EXPECT_EQ(found, "C:\\VIEW.HLP");
  ::unsetenv("HELP");
  ASSERT_EQ(::chdir(root_.c_str()), 0);
  // The list is empty, so the hit can come only from the current directory, which was just changed
  // to the root of C:.
  ASSERT_EQ(DosSearchPath(SEARCH_CUR_DIRECTORY, "", "view.hlp", found), NO_ERROR);
  EXPECT_EQ(found, "C:\\VIEW.HLP");
  HMODULE mod = 0;
  std::string fail;
  // One byte is no real library, yet the load is expected to succeed, so loading must not depend
  // on the file's content.
  WriteText(Host("PMHELP.DLL"), "x");
  EXPECT_EQ(DosLoadModule(&fail, "C:\\PMHELP.DLL", &mod), NO_ERROR);
  EXPECT_EQ(DosFreeModule(mod), NO_ERROR);
  EXPECT_EQ(DosLoadModule(&fail, "NOSUCHMOD", &mod), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(fail, "NOSUCHMOD");
}

TEST_F(ProcTest, QueueOrderAndErrors) {
  HQUEUE q = 0, dup = 0, fifo = 0;
  EXPECT_EQ(DosCreateQueue(&q, QUE_FIFO, "NOTAQUEUE"), ERROR_QUE_INVALID_NAME);
  ASSERT_EQ(DosCreateQueue(&q, QUE_LIFO, "\\QUEUES\\TEST\\LIFO.QUE"), NO_ERROR);
  // The same name in lower case counts as a duplicate, so queue names are compared without regard
  // to case.
  EXPECT_EQ(DosCreateQueue(&dup, QUE_FIFO, "\\queues\\test\\lifo.que"), ERROR_QUE_DUPLICATE);
  ASSERT_EQ(DosCreateQueue(&fifo, QUE_FIFO, "\\QUEUES\\TEST\\FIFO.QUE"), NO_ERROR);
  // Both queues receive 1, 2, 3 with no data block; only the read order differs, 3, 2, 1 from the
  // LIFO queue and 1, 2, 3 from the FIFO one.
  for (ULONG i = 1; i <= 3; ++i) {
    ASSERT_EQ(DosWriteQueue(q, i, nullptr, 0, 0), NO_ERROR);
    ASSERT_EQ(DosWriteQueue(fifo, i, nullptr, 0, 0), NO_ERROR);
  }
  REQUESTDATA req;
  std::vector<BYTE> data;
  ULONG count = 0;
  ASSERT_EQ(DosQueryQueue(q, &count), NO_ERROR);
  EXPECT_EQ(count, 3u);
  for (ULONG want : {3u, 2u, 1u}) {
    ASSERT_EQ(DosReadQueue(q, &req, data, TRUE), NO_ERROR);
    EXPECT_EQ(req.ulData, want);
  }
  for (ULONG want : {1u, 2u, 3u}) {
    ASSERT_EQ(DosReadQueue(fifo, &req, data, TRUE), NO_ERROR);
    EXPECT_EQ(req.ulData, want);
  }
  // TRUE asks the read not to wait, so an empty queue answers with an error instead of blocking
  // the test.
  EXPECT_EQ(DosReadQueue(q, &req, data, TRUE), ERROR_QUE_EMPTY);
  EXPECT_EQ(DosCloseQueue(q), NO_ERROR);
  EXPECT_EQ(DosCloseQueue(fifo), NO_ERROR);
  EXPECT_EQ(DosReadQueue(q, &req, data, TRUE), ERROR_QUE_INVALID_HANDLE);
}

TEST_F(ProcTest, SessionEndReportedThroughItsTerminationQueue) {
  HQUEUE q = 0;
  ASSERT_EQ(DosCreateQueue(&q, QUE_FIFO, "\\QUEUES\\PROGRAM.QUE"), NO_ERROR);
  STARTDATA sd;
  sd.Related = SSF_RELATED_CHILD;
  sd.FgBg = SSF_FGBG_FORE;
  sd.PgmName = kChild;
  sd.PgmTitle = kChild;
  sd.PgmInputs = "exit 4";
  sd.TermQ = "\\QUEUES\\PROGRAM.QUE";
  sd.SessionType = SSF_TYPE_WINDOWABLEVIO;
  sd.PgmControl = SSF_CONTROL_INVISIBLE;
  ULONG session = 0;
  PID pid = 0;
  ASSERT_EQ(DosStartSession(&sd, &session, &pid), NO_ERROR);
  EXPECT_GT(pid, 0u);
  REQUESTDATA req;
  std::vector<BYTE> data;
  ASSERT_EQ(DosReadQueue(q, &req, data, FALSE), NO_ERROR);  // waits for the end
  // The element is two 16-bit words, low byte first: the session number, then the result. Exit
  // code 4 arrives as the bytes 4 and 0.
  ASSERT_EQ(data.size(), 4u);
  EXPECT_EQ(data[0] | (data[1] << 8), static_cast<int>(session));
  EXPECT_EQ(data[2] | (data[3] << 8), 4);  // the session's result code
  EXPECT_EQ(req.pid, pid);

  // A command file runs through the command processor named by COMSPEC.
  ::setenv("COMSPEC", kChild.c_str(), 1);
  // The remaining fields of sd are kept from the first start, so this end is reported to the same
  // queue.
  sd.PgmName = "C:\\BACKUP.CMD";
  sd.PgmInputs = "";
  WriteText(Host("BACKUP.CMD"), "@echo off\n");
  ASSERT_EQ(DosStartSession(&sd, &session, &pid), NO_ERROR);
  ASSERT_EQ(DosReadQueue(q, &req, data, FALSE), NO_ERROR);
  EXPECT_EQ(data[0] | (data[1] << 8), static_cast<int>(session));
  EXPECT_EQ(data[2] | (data[3] << 8), 0);  // "/C" ends with 0
  ::unsetenv("COMSPEC");

  std::string failing;
  sd.PgmName = "C:\\NOSUCH.EXE";
  sd.ObjectBuffer = &failing;
  EXPECT_EQ(DosStartSession(&sd, &session, &pid), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(failing, "C:\\NOSUCH.EXE");
  sd.PgmName = kChild;
  // The program is valid here, so the error can come only from the queue name.
  sd.TermQ = "\\QUEUES\\NONE.QUE";
  EXPECT_EQ(DosStartSession(&sd, &session, &pid), ERROR_QUE_NAME_NOT_EXIST);
  EXPECT_EQ(DosCloseQueue(q), NO_ERROR);
}

}  // namespace

TEST(SplitArguments, BlanksSeparateQuotesGroupBackslashesStay) {
  struct Case {
    const char* text;
    std::vector<std::string> args;
  } cases[] = {
      {"", {}},
      {"  a   b ", {"a", "b"}},
      {"\"C:\\My Dir\\\" next", {"C:\\My Dir\\", "next"}},
      {"C:\\DIR\\ \"\"", {"C:\\DIR\\", ""}},
      {"-IC:\\in.ini -O\"C:\\a b.ini\"", {"-IC:\\in.ini", "-OC:\\a b.ini"}},
  };
  // A quote groups text and is itself removed, also in the middle of a word: -O"C:\a b.ini" gives
  // the single argument -OC:\a b.ini. A backslash before a closing quote stays an ordinary
  // character, and "" yields an empty argument.
  for (const auto& c : cases) EXPECT_EQ(PlatSplitArguments(c.text), c.args) << c.text;
}
