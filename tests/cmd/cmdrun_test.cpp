// The command processor stand-in run as a child, as the program's
// sessions run it.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/dos/dosfile.h"
#include "platform/dos/dosproc.h"
#include "tests/cmd/cmdtest_support.h"

namespace {

using cmdtest::Exists;
using cmdtest::ReadText;
using cmdtest::WriteText;

// Runs command files and "/C" lines through the command processor and judges it by exit code,
// output, error text and the files left on the drives. RunFile writes a file below C: and starts
// it, while PlatCmdTestRun takes a raw line. Name and value pairs given to a run steer it: keys
// for PAUSE, a line limit, a trace file, the cleaner's log and exit code. When the processor
// itself stops a run, the tests expect 255; otherwise the last errorlevel comes back. The session
// test goes through DosStartSession and DosExecPgm instead, so it sets its variables in the test
// process.
class CmdRunTest : public cmdtest::CmdTest {};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(CmdRunTest, SlashCFormsReachTheFileWithItsParameter) {
  // The blank in the directory name makes the quotes necessary, and %0 keeps them. The file ends
  // its lines with CR LF, yet no CR may show up in the output.
  PlatCmdResult r = RunFile("A B\\S.CMD", "@ECHO OFF\r\nECHO gen=%1 file=%0\r\n", "07");
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "gen=07 file=\"C:\\A B\\S.CMD\"\n");

  // The command processor is refused anything but "/C".
  r = PlatCmdTestRun("/K \"C:\\A B\\S.CMD\"");
  EXPECT_EQ(r.exit, 255);
  // The command line is reported as if it were a file called "/C" with a single line, in the same
  // name(line) form as an error in a command file.
  EXPECT_TRUE(Has(r.err, "CMD: /C(1):")) << r.err;
  EXPECT_TRUE(r.out.empty());
}

TEST_F(CmdRunTest, EraseOfAWildcardRemovesOnlyWhatMatches) {
  // Both spellings of the extension must match "*.ico". three.ICO.bak holds ".ICO" in the middle,
  // so a pattern not tied to the end of the name would erase it too.
  for (const char* f : {"I/ONE.ICO", "I/two.ico", "I/KEEP.TXT", "I/three.ICO.bak"}) WriteText(C(f), "x");
  PlatCmdResult r = PlatCmdTestRun("/C erase \"C:\\I\\*.ico\"");
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_FALSE(Exists(C("I/ONE.ICO")));
  EXPECT_FALSE(Exists(C("I/two.ico")));
  EXPECT_TRUE(Exists(C("I/KEEP.TXT")));
  EXPECT_TRUE(Exists(C("I/three.ICO.bak")));
}

TEST_F(CmdRunTest, TheInstallersUnzipLineWithBlanksInBothDirectories) {
  // The distribution's members lie at its top, as the installer's archive holds them.
  for (const char* f : {"INSTALL.EXE", "VELTRANE.EXE", "README.TXT"}) WriteText(C(f), std::string("content of ") + f);
  // The archive's directory has to exist before ZIP.EXE runs. "Target Dir" is left for UNZIP.EXE
  // to create.
  std::filesystem::create_directories(C("Dist Dir"));
  PlatCmdResult r = PlatCmdTestRun("/C \"\"" + StandIn("ZIP.EXE") + "\" \"C:\\Dist Dir\\VELZIP.ZIP\" C:\\*.EXE C:\\*.TXT\"");
  ASSERT_EQ(r.exit, 0) << r.err;
  // The two quotes at the end close different things: the first the directory, the second the
  // whole command after /C. The lower-case install.exe must still exclude INSTALL.EXE.
  r = PlatCmdTestRun("/C \"\"" + StandIn("UNZIP.EXE") +
                     "\" -o \"C:\\Dist Dir\\VELZIP.ZIP\" -x install.exe -d \"C:\\Target Dir\"\"");
  ASSERT_EQ(r.exit, 0) << r.err << r.out;
  EXPECT_FALSE(Exists(C("Target Dir/INSTALL.EXE")));
  EXPECT_EQ(ReadText(C("Target Dir/README.TXT")), "content of README.TXT");
  // WriteText creates the source file without an execute bit, so the bit has to be set on the way
  // through the archive. Only the host's mode shows it, hence stat on the host path.
  struct stat st {};
  ASSERT_EQ(::stat(C("Target Dir/VELTRANE.EXE").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);  // a program comes out startable
}

TEST_F(CmdRunTest, CdSetsADrivesDirectoryAndADriveChangeUsesIt) {
  ASSERT_EQ(::chdir(root_.c_str()), 0);  // the run starts on Z:
  WriteText(C("SYSBIN01.ZIP"), "x");
  WriteText(D("SYSBIN01.ZIP"), "x");
  // "CD C:\" sets the directory of C: but leaves Z: current, so the first bare CD prints the Z:
  // path. After "C:" the relative ERASE hits C:'s file alone, and D:'s copy of the same name must
  // survive.
  PlatCmdResult r = RunFile("D.CMD", "@ECHO OFF\nCD C:\\\nCD\nC:\nCD\nERASE SYSBIN01.ZIP\nD:\nCD\nQ:\nECHO after\n");
  EXPECT_EQ(r.exit, 0) << r.err;
  // The temporary directory differs from run to run, so the expected Z: path is computed.
  std::string z = PlatHostToDrivePath(root_);
  EXPECT_EQ(r.out, z + "\nC:\\\nD:\\\nafter\n");
  EXPECT_TRUE(Has(r.err, "SYS0015")) << r.err;  // Q: is not mapped; the run goes on
  EXPECT_FALSE(Exists(C("SYSBIN01.ZIP")));
  EXPECT_TRUE(Exists(D("SYSBIN01.ZIP")));

  // Returns to C:, because the first half of the test moved the process to root_.
  ASSERT_EQ(::chdir(C("").c_str()), 0);
  // A failed CD must leave the directory as it was, which the second line prints.
  r = RunFile("D.CMD", "@CD C:\\NOSUCH\n@CD\n");
  EXPECT_TRUE(Has(r.err, "SYS0003")) << r.err;
  EXPECT_EQ(r.out, "C:\\\n");
}

TEST_F(CmdRunTest, WordsOutsideTheSubsetStopTheRunBeforeAnythingStarts) {
  // The log is the proof of a start: the tests below read the cleaner's arguments from it, so no
  // log means the program was not run.
  std::string log = root_ + "/cleaner.log";
  // "line" becomes the third line of the command file, and "says" is a part of the error expected
  // for it.
  struct Case {
    const char* line;
    const char* says;
  } cases[] = {
      {"SET X=1", "SET is not supported"},
      {"FOR %%F IN (*.INI) DO ERASE %%F", "FOR is not supported"},
      {"dir", "DIR is not supported"},
      {"foo", "SYS1041: The name foo is not recognized"},
      {"QUENDRIL.EXE -iC:\\ > C:\\OUT.TXT", "Redirection"},
      {"QUENDRIL.EXE | more", "Redirection"},
      {"GOTO NOWHERE", "The label NOWHERE was not found."},
  };
  for (const auto& c : cases) {
    PlatCmdResult r = RunFile("R.CMD", std::string("@ECHO OFF\nECHO before\n") + c.line + "\nECHO after\n", {}, {},
                              {{"OS2_QUENDRIL_LOG", log}});
    EXPECT_EQ(r.exit, 255) << c.line;
    EXPECT_EQ(r.out, "before\n") << c.line;
    EXPECT_TRUE(Has(r.err, "CMD: C:\\R.CMD(3): ")) << r.err;
    EXPECT_TRUE(Has(r.err, c.says)) << r.err;
  }
  EXPECT_FALSE(Exists(log));  // no program ran
  // A refused redirection must not create its target either.
  EXPECT_FALSE(Exists(C("OUT.TXT")));
}

TEST_F(CmdRunTest, NamesIgnoreCaseAndEraseLeavesAReadOnlyFile) {
  WriteText(C("BACK/SYSBCK01.zip"), "x");
  WriteText(C("BACK/LOCKED.ZIP"), "x");
  ::chmod(C("BACK/LOCKED.ZIP").c_str(), 0444);
  // The directory C:\BACK exists, but IF EXIST counts files only, so its ECHO stays silent. Both
  // ERASE lines fail, one on the read-only file and one on a missing file, and the run goes on to
  // its last line.
  PlatCmdResult r = RunFile("N.CMD",
                            "@ECHO OFF\n"
                            "IF EXIST \"c:\\back\\sysbck01.zip\" ECHO found\n"
                            "IF NOT EXIST \"c:\\back\\sysbck02.zip\" ECHO no second\n"
                            "IF EXIST \"C:\\BACK\" ECHO a directory is no file\n"
                            "ERASE \"C:\\BACK\\LOCKED.ZIP\"\n"
                            "ERASE \"C:\\BACK\\GONE.ZIP\"\n"
                            "ECHO went on\n");
  // Errors reported by ERASE do not become the exit code.
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "found\nno second\nwent on\n");
  EXPECT_TRUE(Has(r.err, "SYS0005: Access is denied.")) << r.err;
  EXPECT_TRUE(Has(r.err, "SYS0002")) << r.err;
  // On the host, deleting a file needs write permission on its directory, not on the file. The
  // refusal therefore has to come from the command processor.
  EXPECT_TRUE(Exists(C("BACK/LOCKED.ZIP")));
}

TEST_F(CmdRunTest, RenameCopyAndTheirFailures) {
  WriteText(C("B/ONE.ZIP"), "1");
  WriteText(C("B/TWO.ZIP"), "2");
  // The EA is put on ONE.ZIP and has to pass through a rename to THREE.ZIP and a copy to FOUR.ZIP.
  FEA fea;
  fea.szName = ".COMMENTS";
  fea.value = cmdtest::AsciiEa("A");
  ASSERT_EQ(DosSetPathEA("C:\\B\\ONE.ZIP", fea, TRUE), NO_ERROR);
  // The first RENAME fails because its target exists, and ONE.ZIP must keep its name for the
  // second to work. The "1" then travels from ONE to THREE to FOUR, while TWO.ZIP keeps its "2".
  PlatCmdResult r = RunFile("M.CMD",
                            "@ECHO OFF\n"
                            "RENAME \"C:\\B\\ONE.ZIP\" TWO.ZIP\n"
                            "RENAME \"C:\\B\\ONE.ZIP\" THREE.ZIP\n"
                            "COPY \"C:\\B\\THREE.ZIP\" \"C:\\B\\FOUR.ZIP\"\n"
                            "COPY \"C:\\B\\TWO.ZIP\" \"C:\\B\\SUB\"\n");
  EXPECT_TRUE(Has(r.err, "SYS0005")) << r.err;  // TWO.ZIP is there already
  EXPECT_EQ(ReadText(C("B/TWO.ZIP")), "2");
  EXPECT_EQ(ReadText(C("B/FOUR.ZIP")), "1");
  FEALIST eas;
  ASSERT_EQ(DosQueryAllEAs("C:\\B\\FOUR.ZIP", eas), NO_ERROR);
  ASSERT_EQ(eas.size(), 1u);  // EAs travel with a copy
  EXPECT_EQ(eas[0].value, cmdtest::AsciiEa("A"));
}

TEST_F(CmdRunTest, EchoShowsThePromptAndTheLineUnlessAt) {
  // With echo on, a line is shown after the prompt as it was typed, case included. "ECHO OFF" is
  // itself still shown, because it takes effect afterwards; the last ECHO is not shown and only
  // reports the state.
  PlatCmdResult r = RunFile("E.CMD", "echo hi\n@echo quiet\nECHO\nECHO OFF\nECHO\n");
  EXPECT_EQ(r.out, "[C:\\]echo hi\nhi\nquiet\n[C:\\]ECHO\nECHO is on.\n[C:\\]ECHO OFF\nECHO is off.\n");
}

TEST_F(CmdRunTest, PauseTakesKeysAndEndsTheRunAtTheirEnd) {
  // Two PAUSE lines need two keys, so the number of keys given decides how far the run gets.
  const std::string file = "@ECHO OFF\nPAUSE\nECHO one\nPAUSE\nECHO two\n";
  PlatCmdResult r = RunFile("P.CMD", file, {}, {}, {{"OS2_CMD_KEYS", "xx"}});
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(r.out, "Press any key when ready . . . \none\nPress any key when ready . . . \ntwo\n");
  // The single key serves the first PAUSE. The second finds none left and ends the run before
  // "two".
  r = RunFile("P.CMD", file, {}, {}, {{"OS2_CMD_KEYS", "x"}});
  EXPECT_EQ(r.exit, 255);
  EXPECT_FALSE(Has(r.out, "two"));
  // The letters after \x03 must not be hex digits, or C++ would read them as part of the escape.
  r = RunFile("P.CMD", file, {}, "\x03yy");  // Ctrl-C on stdin is Ctrl-Break
  EXPECT_EQ(r.exit, 255);
  EXPECT_FALSE(Has(r.out, "one"));
  // Without OS2_CMD_KEYS the keys come from standard input; two bytes serve both pauses, with no
  // Enter between them.
  r = RunFile("P.CMD", file, {}, "ab");
  EXPECT_EQ(r.exit, 0);
  r = RunFile("P.CMD", file, {}, "");  // end of input
  EXPECT_EQ(r.exit, 255);
}

TEST_F(CmdRunTest, TheCleanersResultChoosesTheLines) {
  std::string log = root_ + "/cleaner.log";
  // ERRORLEVEL 1 holds for 1 and above. With 3 the NOT form is false and the failure lines run;
  // with 0 the GOTO is taken. GOTO CLNGOOD has to find ":clngood", so labels ignore case.
  const std::string file =
      "@ECHO OFF\n"
      "QUENDRIL.EXE -i\"C:\\DESKTOP\"\n"
      "IF NOT ERRORLEVEL 1 GOTO CLNGOOD\n"
      "ECHO The cleaner failed.\n"
      "PAUSE\n"
      "GOTO END\n"
      ":clngood\n"
      "ECHO The cleaner ended well.\n"
      ":END\n";
  PlatCmdResult r = RunFile("Q.CMD", file, {}, {}, {{"OS2_QUENDRIL_LOG", log}, {"OS2_QUENDRIL_EXIT", "3"}, {"OS2_CMD_KEYS", "k"}});
  // ECHO, PAUSE and GOTO leave the errorlevel alone, so the cleaner's 3 survives to the end.
  EXPECT_EQ(r.exit, 3);  // the last errorlevel
  EXPECT_EQ(r.out, "The cleaner failed.\nPress any key when ready . . . \n");
  r = RunFile("Q.CMD", file, {}, {}, {{"OS2_QUENDRIL_LOG", log}, {"OS2_QUENDRIL_EXIT", "0"}});
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(r.out, "The cleaner ended well.\n");
  // Both runs add a line to the same log, and the quotes inside the argument are gone by the time
  // the program sees it.
  EXPECT_EQ(ReadText(log), "-iC:\\DESKTOP\n-iC:\\DESKTOP\n");
}

TEST_F(CmdRunTest, CallRunsAFileWithItsOwnParametersAndComesBack) {
  WriteText(C("SUB.CMD"), "@ECHO OFF\nECHO sub %1 %2\n");
  // After CALL, MAIN.CMD goes on with its own %1, still 01. Starting the file without CALL hands
  // over for good, so "never" is not printed. There %2 is missing, and the blank before it must
  // not remain at the end of "sub chained".
  PlatCmdResult r = RunFile("MAIN.CMD", "@ECHO OFF\nCALL \"C:\\SUB.CMD\" %1 x\nECHO back %1\n\"C:\\SUB.CMD\" chained\nECHO never\n", "01");
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "sub 01 x\nback 01\nsub chained\n");

  // A file that calls itself without end has to be stopped by the limit on nesting.
  r = RunFile("SELF.CMD", "@CALL \"C:\\SELF.CMD\"\n");
  EXPECT_EQ(r.exit, 255);
  EXPECT_TRUE(Has(r.err, "nested too deeply")) << r.err;
}

TEST_F(CmdRunTest, BoundsOnLinesAndOnTheRunsLength) {
  PlatCmdResult r = RunFile("L.CMD", "@ECHO OFF\nECHO ok\n" + std::string(5000, 'x') + "\n");
  EXPECT_EQ(r.exit, 255);
  EXPECT_TRUE(r.out.empty());  // the file is refused before any line runs
  EXPECT_TRUE(Has(r.err, "Line 3 is longer than 4096")) << r.err;

  // The loop has no exit of its own; the limit of 50 lines is what ends it.
  r = RunFile("LOOP.CMD", "@ECHO OFF\n:A\nGOTO A\n", {}, {}, {{"OS2_CMD_LIMIT", "50"}});
  EXPECT_EQ(r.exit, 255);
  EXPECT_TRUE(Has(r.err, "More than 50 lines")) << r.err;
}

TEST_F(CmdRunTest, TheTraceNamesFileLineAndText) {
  std::string trace = root_ + "/trace.log";
  PlatCmdResult r = RunFile("T.CMD", "@ECHO OFF\n\n:L\nECHO %1\n", "x", {}, {{"OS2_CMD_TRACE", trace}});
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(ReadText(trace), "/C:1: \"C:\\T.CMD\" x\nC:\\T.CMD:1: @ECHO OFF\nC:\\T.CMD:4: ECHO x\n");
}

TEST_F(CmdRunTest, ASessionOfTheCommandProcessorGetsTheTextUnsplit) {
  HQUEUE q = 0;
  // The queue must exist before the session starts, since TermQ names it as the place for the end
  // message.
  ASSERT_EQ(DosCreateQueue(&q, QUE_FIFO, "\\QUEUES\\CMDTEST.QUE"), NO_ERROR);
  // The dots keep both sides of the comparison from being empty when %1 is missing. With 07 it
  // reads ".07 == .07", so the cleaner runs and its 7 becomes the file's errorlevel.
  WriteText(C("A B/E.CMD"), "@ECHO OFF\nIF .%1 == .07 QUENDRIL.EXE\n");
  ::setenv("OS2_PATH", (PlatHostToDrivePath(PlatCmdTestProgramDir())).c_str(), 1);
  ::setenv("OS2_QUENDRIL_EXIT", "7", 1);
  STARTDATA sd;
  sd.PgmName = StandIn("CMD.EXE");
  // The nested quotes have to arrive exactly as written. Split at blanks, "C:\A B\E.CMD" would
  // fall apart.
  sd.PgmInputs = "/C \"\"C:\\A B\\E.CMD\" 07\"";
  sd.TermQ = "\\QUEUES\\CMDTEST.QUE";
  sd.PgmControl = SSF_CONTROL_INVISIBLE;
  ULONG session = 0;
  PID pid = 0;
  ASSERT_EQ(DosStartSession(&sd, &session, &pid), NO_ERROR);
  REQUESTDATA req;
  std::vector<BYTE> data;
  ASSERT_EQ(DosReadQueue(q, &req, data, FALSE), NO_ERROR);
  // The message is two 16-bit words, low byte first: the session, then the result code. Bytes 2
  // and 3 thus give 7 | (0 << 8) = 7.
  ASSERT_EQ(data.size(), 4u);
  EXPECT_EQ(data[2] | (data[3] << 8), 7);  // the file's errorlevel

  // A command file as the program name runs through COMSPEC, the stand-in.
  ::setenv("COMSPEC", PlatCmdStandInDir().append("/CMD.EXE").c_str(), 1);
  // This time PgmInputs holds the file's parameter alone, with no /C in it.
  sd.PgmName = "C:\\A B\\E.CMD";
  sd.PgmInputs = "07";
  ASSERT_EQ(DosStartSession(&sd, &session, &pid), NO_ERROR);
  ASSERT_EQ(DosReadQueue(q, &req, data, FALSE), NO_ERROR);
  EXPECT_EQ(data[2] | (data[3] << 8), 7);

  // Started by hand with several arguments, they are joined back.
  RESULTCODES res;
  // The path has a blank but no quotes of its own, so joining the arguments must keep it together
  // as one name, apart from 07.
  ASSERT_EQ(DosExecPgm(nullptr, EXEC_SYNC, {StandIn("CMD.EXE"), "/C", "C:\\A B\\E.CMD", "07"}, &res), NO_ERROR);
  EXPECT_EQ(res.codeResult, 7u);
  ::unsetenv("COMSPEC");
  ::unsetenv("OS2_PATH");
  ::unsetenv("OS2_QUENDRIL_EXIT");
  DosCloseQueue(q);
}

}  // namespace
