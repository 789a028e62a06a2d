// The command processor's reading of lines, parameters and statements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cmd/cmdparse.h"

namespace {

// Checks the steps that turn the text of a command file or a /C argument into statements:
// splitting into lines, filling in parameters, stripping outer quotes and parsing. The functions
// are called directly on strings, so no command is run and no file is touched. Most tests loop
// over a table or list and print the input when a case fails. Bad input is expected to come back
// as a false result or as a statement kind such as Syntax, Refused or Redirect.
TEST(CmdLines, LfEndsALineCrBeforeItGoesCtrlZEndsTheFile) {
  std::vector<std::string> lines;
  ASSERT_TRUE(CmdSplitLines("a\r\nb\n\nc\r\n\x1Anever\n", lines, nullptr));
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "", "c"}));
  // The vector still holds the four lines from before; each call replaces its content instead of
  // adding to it.
  ASSERT_TRUE(CmdSplitLines("last without end", lines, nullptr));
  EXPECT_EQ(lines, (std::vector<std::string>{"last without end"}));
  // Empty text gives no lines at all, not one empty line.
  ASSERT_TRUE(CmdSplitLines("", lines, nullptr));
  EXPECT_TRUE(lines.empty());
}

TEST(CmdLines, ALineOverTheLimitIsRefusedWithItsNumber) {
  std::vector<std::string> lines;
  std::string full(CMD_MAX_LINE, 'x');
  // A line of exactly CMD_MAX_LINE characters is accepted, with or without a line end, so CR LF
  // does not count towards the limit.
  ASSERT_TRUE(CmdSplitLines("ok\r\n" + full + "\r\n" + full, lines, nullptr));
  EXPECT_EQ(lines.size(), 3u);
  size_t bad = 0;
  EXPECT_FALSE(CmdSplitLines("ok\n" + full + "y\r\nnext\n", lines, &bad));
  EXPECT_EQ(bad, 2u);
  EXPECT_FALSE(CmdSplitLines("ok\n" + full + "yz", lines, &bad));  // no end of line at all
  EXPECT_EQ(bad, 2u);
}

TEST(CmdSubstitution, ParametersAndDoubledPercent) {
  // Index 0 is the command file's own name, which %0 gives; %1 is the first real parameter.
  std::vector<std::string> params{"S.CMD", "01"};
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"IF .%1 == . GOTO L", "IF .01 == . GOTO L"},
      {"\"C:\\BACK\\SYSBIN%1.ZIP\"", "\"C:\\BACK\\SYSBIN01.ZIP\""},
      {"%2%9|%0", "|S.CMD"},
      {"100%% sure %x %", "100% sure %x %"},
      {"C:\\A%%B", "C:\\A%B"},
  };
  // Parameters that were not passed vanish, so "%2%9|%0" becomes "|S.CMD". A doubled percent
  // becomes one, while "%x" and a lone percent stay as they are.
  for (const auto& c : cases) EXPECT_EQ(CmdSubstitute(c.in, params), c.out) << c.in;
}

TEST(CmdSlashC, OuterQuotesOfADoubleQuotedLineGo) {
  // Outer quotes go only when they enclose the whole command: ""C:\F.CMD"" keeps its inner pair,
  // while "C:\X.CMD" 01 is left alone because its quotes belong to the path. The switch may be in
  // either case with blanks around it, and text without /C is refused.
  struct Case {
    const char* text;
    bool ok;
    const char* line;
  } cases[] = {
      {"/C \"\"C:\\A B\\S.CMD\" 07\"", true, "\"C:\\A B\\S.CMD\" 07"},
      {"/C \"\"C:\\F.CMD\"\"", true, "\"C:\\F.CMD\""},
      {"/c erase \"C:\\I\\*.ico\"", true, "erase \"C:\\I\\*.ico\""},
      {"  /C   \"C:\\X.CMD\" 01  ", true, "\"C:\\X.CMD\" 01"},
      {"/K dir", false, ""},
      {"dir", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    std::string line;
    EXPECT_EQ(CmdFromSlashC(c.text, line), c.ok) << c.text;
    // For refused text only the result is checked, so the empty string in those rows says nothing
    // about what the line holds.
    if (c.ok) {
      EXPECT_EQ(line, c.line) << c.text;
    }
  }
}

TEST(CmdParse, CommandWordsOfTheSubset) {
  // Some rows differ only by context: > and | make a line Redirect, but not after REM or inside
  // quotes. A known command with missing or unsupported arguments is Syntax, whereas words such as
  // SET, FOR and DIR are Refused.
  struct Case {
    const char* line;
    CmdKind kind;
  } cases[] = {
      {"", CmdKind::Empty},
      {"   @  ", CmdKind::Empty},
      {":NO01", CmdKind::Label},
      {"@ECHO OFF", CmdKind::EchoOff},
      {"echo on", CmdKind::EchoOn},
      {"ECHO", CmdKind::EchoState},
      {"ECHO Restore done", CmdKind::Echo},
      {"PAUSE", CmdKind::Pause},
      {"rem anything > at | all", CmdKind::Rem},
      {"GOTO :end", CmdKind::Goto},
      {"ERASE \"C:\\A B\\X.ZIP\"", CmdKind::Erase},
      {"del SYSBIN01.ZIP", CmdKind::Erase},
      {"RENAME \"C:\\B\\SYSBCK01\" SYSBCK02", CmdKind::Rename},
      {"COPY \"C:\\A\" \"C:\\B\"", CmdKind::Copy},
      {"CALL \"C:\\S.CMD\" 01", CmdKind::Call},
      {"CD C:\\", CmdKind::Cd},
      {"c:", CmdKind::Drive},
      {"\"C:\\BIN\\ZIP.EXE\" -r a b", CmdKind::Program},
      {"ATTRIB -S -H C:\\OS2\\OS2.INI", CmdKind::Program},
      {"SET X=1", CmdKind::Refused},
      {"for %%f in (*) do x", CmdKind::Refused},
      {"dir", CmdKind::Refused},
      {"a > b", CmdKind::Redirect},
      {"echo x | more", CmdKind::Redirect},
      {"ECHO \"a > b\"", CmdKind::Echo},
      {"GOTO", CmdKind::Syntax},
      {"RENAME onlyone", CmdKind::Syntax},
      {"ERASE /P x", CmdKind::Syntax},
      {"\"C:\\unclosed", CmdKind::Syntax},
  };
  for (const auto& c : cases) EXPECT_EQ(CmdParseLine(c.line).kind, c.kind) << c.line;
}

TEST(CmdParse, DetailsOfTheStatements) {
  CmdStatement st = CmdParseLine("  @ECHO  two  blanks");
  EXPECT_TRUE(st.quiet);
  EXPECT_EQ(st.text, " two  blanks");  // one separator goes
  // The colon before a label is dropped on both sides, and the match ignores case, so Clngood
  // finds :CLNGOOD.
  st = CmdParseLine("GOTO :Clngood");
  EXPECT_EQ(st.text, "Clngood");
  EXPECT_TRUE(CmdLabelMatches(CmdParseLine(":CLNGOOD").text, st.text));
  st = CmdParseLine("\"C:\\Q\\QUENDRIL.EXE\" -i\"C:\\DESKTOP\"");
  // The program keeps its quotes, and the rest is passed on unchanged, including a quote in the
  // middle of a word.
  EXPECT_EQ(st.program, "\"C:\\Q\\QUENDRIL.EXE\"");
  EXPECT_EQ(st.rest, "-i\"C:\\DESKTOP\"");
  st = CmdParseLine("CALL \"C:\\S.CMD\" 01 x");
  EXPECT_EQ(st.program, "\"C:\\S.CMD\"");
  EXPECT_EQ(st.rest, "01 x");
  // Blanks inside quotes do not split a token, even when the quotes start mid-word: c"d e"f stays
  // one piece.
  EXPECT_EQ(CmdTokens(" \"a b\"  c\"d e\"f "), (std::vector<std::string>{"\"a b\"", "c\"d e\"f"}));
  EXPECT_EQ(CmdUnquote("\"C:\\A B\""), "C:\\A B");
}

TEST(CmdParse, IfFormsAndTheirCommands) {
  // The command after the condition is parsed into a statement of its own, reached through then.
  CmdStatement st = CmdParseLine("IF NOT EXIST \"C:\\A B\\X.ZIP\" GOTO NO01");
  ASSERT_EQ(st.kind, CmdKind::If);
  EXPECT_TRUE(st.ifNot);
  EXPECT_EQ(st.ifKind, CmdIfKind::Exist);
  EXPECT_EQ(st.ifLeft, "\"C:\\A B\\X.ZIP\"");
  ASSERT_TRUE(st.then);
  EXPECT_EQ(st.then->kind, CmdKind::Goto);

  // Blanks around == are optional on either side and never become part of the operands.
  for (const char* line : {"IF .==. GOTO L", "IF . == . GOTO L", "if .== . goto L"}) {
    st = CmdParseLine(line);
    ASSERT_EQ(st.kind, CmdKind::If) << line;
    EXPECT_EQ(st.ifKind, CmdIfKind::Compare) << line;
    EXPECT_EQ(st.ifLeft, ".") << line;
    EXPECT_EQ(st.ifRight, ".") << line;
  }
  st = CmdParseLine("IF \"a b\"==\"a b\" ECHO same");
  EXPECT_EQ(st.ifLeft, "\"a b\"");  // quotes are kept and compared
  EXPECT_EQ(st.then->kind, CmdKind::Echo);

  st = CmdParseLine("IF NOT ERRORLEVEL 1 GOTO CLNGOOD");
  EXPECT_EQ(st.ifKind, CmdIfKind::Errorlevel);
  EXPECT_EQ(st.ifLevel, 1u);

  st = CmdParseLine("IF EXIST \"C:\\S.CMD\" CALL \"C:\\S.CMD\" 01");
  EXPECT_EQ(st.then->kind, CmdKind::Call);
  // Each nested IF adds one more then, so ERASE sits two steps down.
  st = CmdParseLine("IF EXIST x IF NOT EXIST y ERASE z");
  EXPECT_EQ(st.then->then->kind, CmdKind::Erase);
  // The command of an IF is checked like any other line.
  EXPECT_EQ(CmdParseLine("IF EXIST x SET A=1").then->kind, CmdKind::Refused);
}

TEST(CmdParse, DamagedIfsAreSyntaxErrorsNotReads) {
  // These lack a condition, an operand or a command, leave a quote open, use a single =, give
  // ERRORLEVEL something other than a short number, or have a label as the command.
  for (const char* line : {"IF", "IF NOT", "IF EXIST", "IF EXIST x", "IF a=b GOTO L", "IF ERRORLEVEL x GOTO L",
                           "IF ERRORLEVEL 1234 GOTO L", "IF \"a==b GOTO L", "IF a== GOTO", "IF EXIST x :label"})
    EXPECT_EQ(CmdParseLine(line).kind, CmdKind::Syntax) << line;
  std::string deep;
  // One hundred nested IFs go past the depth limit. The error must surface in the outermost
  // statement, where a caller sees it without following the chain of then.
  for (int i = 0; i < 100; ++i) deep += "IF EXIST x ";
  deep += "ECHO deep";
  CmdStatement st = CmdParseLine(deep);
  EXPECT_EQ(st.kind, CmdKind::Syntax);
  EXPECT_EQ(st.text, "IF is nested too deeply.");
}

}  // namespace
