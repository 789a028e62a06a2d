// The command processor's reading of command files: lines, parameter
// substitution, the "/C" rule and the statements of the small language
// the program's command files use. Pure functions: no file, no process.
//
// Everything read here comes from outside (a command file, a command
// line), so every length is bounded: a line is at most CMD_MAX_LINE
// characters and an IF nests at most CMD_MAX_IF deep; anything beyond is
// an error the caller reports, never an over-read.
#pragma once

#include <memory>
#include <string>
#include <vector>

// Longest line of a command file, in characters.
constexpr size_t CMD_MAX_LINE = 4096;
// Deepest chain of IF statements inside one line.
constexpr int CMD_MAX_IF = 8;

// Splits command-file text into lines: LF ends a line (a CR before it is
// dropped), Ctrl-Z ends the file. False, with the 1-based number of the
// first over-long line in *badLine, when a line exceeds CMD_MAX_LINE.
bool CmdSplitLines(const std::string& text, std::vector<std::string>& lines, size_t* badLine);

// Substitutes %0-%9 (empty when there is no such parameter) and "%%"
// (one "%"); every other "%" stays as it is.
std::string CmdSubstitute(const std::string& line, const std::vector<std::string>& params);

// The line that "/C" runs. text is the whole argument text; it must
// begin (after blanks) with "/C" in either case. What follows is the
// line, except that a text beginning with two quotes and ending with one
// loses its first and last character. False for "/K", for a missing
// switch and for a line over CMD_MAX_LINE.
bool CmdFromSlashC(const std::string& text, std::string& line);

// Whether "<", ">" or "|" stands outside quotes.
bool CmdHasRedirection(const std::string& line);

// Splits the argument part of a line into tokens: blanks separate,
// double quotes group and are kept in the token.
std::vector<std::string> CmdTokens(const std::string& text);
// A token without its double quotes.
std::string CmdUnquote(const std::string& token);

enum class CmdKind {
  Empty,      // nothing to do
  Label,      // text: the label
  Echo,       // text: what to print
  EchoOn,
  EchoOff,
  EchoState,  // a bare ECHO
  Rem,
  Pause,
  Goto,       // text: the label
  If,
  Erase,      // args: the paths
  Rename,     // args: path, new name
  Copy,       // args: source, target (target may be absent)
  Call,       // program: the file as written; rest: its arguments
  Cd,         // text: the directory (empty: show it)
  Drive,      // text: the letter
  Program,    // program: the path or word; rest: the argument text
  Refused,    // text: the command word (outside the subset)
  Redirect,   // "<", ">" or "|" outside quotes
  Syntax,     // text: what is wrong
};

enum class CmdIfKind { Exist, Compare, Errorlevel };

struct CmdStatement {
  CmdKind kind = CmdKind::Empty;
  bool quiet = false;           // the line began with "@"
  std::string text;
  std::vector<std::string> args;
  std::string program;          // quoted or not, as written
  std::string rest;             // everything after the program word
  // IF
  bool ifNot = false;
  CmdIfKind ifKind = CmdIfKind::Exist;
  std::string ifLeft, ifRight;  // EXIST: ifLeft is the path; Compare: both sides
  unsigned ifLevel = 0;
  std::unique_ptr<CmdStatement> then;
};

// Parses one line (after substitution). Leading blanks and "@" go; a
// line starting with ":" is a label. The command word is read without
// regard to case; a leading "..." is a program path.
CmdStatement CmdParseLine(const std::string& line);

// Whether a label line's label (as CmdParseLine gives it) names label.
bool CmdLabelMatches(const std::string& labelLine, const std::string& label);
