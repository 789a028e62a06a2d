// Reading of command files and command lines. Nothing here trusts its
// input: lines are bounded, IF chains are bounded, an unclosed quote is a
// syntax error and not a read past the end.
#include "platform/cmd/cmdparse.h"

#include <cctype>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Returns s.size() if only blanks remain. Callers pass the result to substr, which accepts that
// position and gives an empty string.
size_t SkipBlanks(const std::string& s, size_t i) {
  while (i < s.size() && IsBlank(s[i])) ++i;
  return i;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && IsBlank(s.back())) s.pop_back();
  return s;
}

// One token from i: up to a blank outside quotes. *end receives where it
// stopped; false for an unclosed quote.
bool ReadToken(const std::string& s, size_t i, std::string& token, size_t* end) {
  // Quotes only switch the blank test on and off and stay in the token: "A B"C D gives "A B"C with
  // its quotes. CmdUnquote removes them when the bare name is needed. On an unclosed quote the
  // token still holds the rest of the line, which callers that ignore the result make use of.
  token.clear();
  bool quoted = false;
  while (i < s.size() && (quoted || !IsBlank(s[i]))) {
    if (s[i] == '"') quoted = !quoted;
    token += s[i++];
  }
  *end = i;
  return !quoted;
}

// One side of "a==b": up to a blank or "==" outside quotes.
bool ReadOperand(const std::string& s, size_t i, std::string& operand, size_t* end) {
  operand.clear();
  bool quoted = false;
  while (i < s.size()) {
    char c = s[i];
    // A single "=" belongs to the operand, so in a=b==c the left side is a=b. An operand may also
    // be empty, which is not an error here.
    if (!quoted && (IsBlank(c) || (c == '=' && i + 1 < s.size() && s[i + 1] == '='))) break;
    if (c == '"') quoted = !quoted;
    operand += c;
    ++i;
  }
  *end = i;
  return !quoted;
}

// Builds a fresh statement, so a "@" already seen is lost. Callers in ParseAt copy the quiet flag
// back afterwards.
CmdStatement Syntax(const std::string& why) {
  CmdStatement st;
  st.kind = CmdKind::Syntax;
  st.text = why;
  return st;
}

// The general wording. ParseIf also compares against it to tell ordinary syntax errors from those
// with a message of their own.
const char* const kSyntaxText = "The syntax of the command is incorrect.";

// Commands of the real command processor that the program's files never
// use. They stop the run instead of falling through to a program search,
// so that a host program of the same name can never run.
const char* const kRefused[] = {
    "SET",   "FOR",    "SHIFT",  "EXIT",     "START",    "DIR",    "MD",     "MKDIR", "RD",
    "RMDIR", "MOVE",   "TYPE",   "PATH",     "DPATH",    "XCOPY",  "CLS",    "VER",   "VOL",
    "PROMPT", "SETLOCAL", "ENDLOCAL", "PUSHD", "POPD",    "CHCP",   "DATE",   "TIME",  "VERIFY",
    "BREAK", "DETACH", "KEYS",   "ANSI",     "EXTPROC",  "CMD",    "COMMAND", "DELTREE", "LABEL",
};

// Declared early because ParseIf and ParseAt call each other: the command after an IF condition
// may itself be an IF.
CmdStatement ParseAt(const std::string& line, int depth);

// Parses what follows the word IF: an optional NOT, one of three conditions, and the command to
// run. The inner command is parsed by ParseAt with depth + 1, so a line made of nothing but IFs
// cannot exhaust the stack.
CmdStatement ParseIf(const std::string& rest, int depth) {
  if (depth >= CMD_MAX_IF) return Syntax("IF is nested too deeply.");
  CmdStatement st;
  st.kind = CmdKind::If;
  size_t i = SkipBlanks(rest, 0);
  std::string token;
  size_t end = 0;
  if (!ReadToken(rest, i, token, &end)) return Syntax(kSyntaxText);
  if (Upper(token) == "NOT") {
    st.ifNot = true;
    i = SkipBlanks(rest, end);
    if (!ReadToken(rest, i, token, &end)) return Syntax(kSyntaxText);
  }
  std::string word = Upper(token);
  if (word == "EXIST" || word == "ERRORLEVEL") {
    size_t j = SkipBlanks(rest, end);
    std::string operand;
    if (!ReadToken(rest, j, operand, &end) || operand.empty()) return Syntax(kSyntaxText);
    if (word == "EXIST") {
      st.ifKind = CmdIfKind::Exist;
      st.ifLeft = operand;
    } else {
      st.ifKind = CmdIfKind::Errorlevel;
      // At most three digits keep the value at 999 or below, so the sum cannot overflow. "12" runs
      // through 1 to 12, and a sign, quote or letter is a syntax error.
      if (operand.size() > 3) return Syntax(kSyntaxText);
      unsigned n = 0;
      for (char c : operand) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return Syntax(kSyntaxText);
        n = n * 10 + static_cast<unsigned>(c - '0');
      }
      st.ifLevel = n;
    }
  } else {
    st.ifKind = CmdIfKind::Compare;
    // Reading starts again at i and not at end, because the token read before knows nothing of
    // "==": for A==B it has swallowed all three parts.
    if (!ReadOperand(rest, i, st.ifLeft, &end)) return Syntax(kSyntaxText);
    size_t j = SkipBlanks(rest, end);
    // Blanks around "==" are allowed. At the end of the text the comparison is made with an empty
    // string and fails, so a missing operator is caught here as well.
    if (rest.compare(j, 2, "==") != 0) return Syntax(kSyntaxText);
    j = SkipBlanks(rest, j + 2);
    if (!ReadOperand(rest, j, st.ifRight, &end)) return Syntax(kSyntaxText);
  }
  std::string then = rest.substr(SkipBlanks(rest, end));
  if (then.empty()) return Syntax(kSyntaxText);
  auto inner = std::make_unique<CmdStatement>(ParseAt(then, depth + 1));
  // An ordinary syntax error in the inner command is kept in st.then and the IF itself still
  // parses. An error with its own wording, such as too deep nesting, is passed outwards through
  // all levels.
  if (inner->kind == CmdKind::Syntax && inner->text != kSyntaxText) return Syntax(inner->text);
  // A label or an empty command, such as a lone "@", cannot be the action of an IF.
  if (inner->kind == CmdKind::Label || inner->kind == CmdKind::Empty) return Syntax(kSyntaxText);
  st.then = std::move(inner);
  return st;
}

// Decides the kind of one line. The order of the tests matters: labels come before redirection, so
// a ">" in a label does no harm, and a program is assumed only when nothing else fits.
CmdStatement ParseAt(const std::string& line, int depth) {
  CmdStatement st;
  size_t i = SkipBlanks(line, 0);
  // Several "@" with blanks between them count as one.
  while (i < line.size() && line[i] == '@') {
    st.quiet = true;
    i = SkipBlanks(line, i + 1);
  }
  std::string body = TrimRight(line.substr(i));
  if (body.empty()) return st;
  if (body[0] == ':') {
    st.kind = CmdKind::Label;
    size_t end = 0;
    // Only the first word is the label, so ":END of job" gives END. An unclosed quote is no error
    // here and the result is ignored.
    ReadToken(body, SkipBlanks(body, 1), st.text, &end);
    return st;
  }

  // The command word.
  std::string word, rest;
  // A quoted command word runs to its closing quote and keeps both quotes, so a program path may
  // contain blanks.
  if (body[0] == '"') {
    size_t close = body.find('"', 1);
    if (close == std::string::npos) {
      CmdStatement bad = Syntax(kSyntaxText);
      bad.quiet = st.quiet;
      return bad;
    }
    word = body.substr(0, close + 1);
    rest = body.substr(close + 1);
  } else {
    // A quote also ends the word, so COPY"A B" C splits into COPY and the arguments "A B" C.
    size_t end = 0;
    while (end < body.size() && !IsBlank(body[end]) && body[end] != '"') ++end;
    word = body.substr(0, end);
    rest = body.substr(end);
  }
  std::string command = Upper(word);
  bool isRem = command == "REM";
  // The whole line is searched, including a command behind an IF. REM is exempt, as its text is
  // only a remark.
  if (!isRem && CmdHasRedirection(body)) {
    st.kind = CmdKind::Redirect;
    return st;
  }
  std::string args = rest.substr(SkipBlanks(rest, 0));

  auto done = [&](CmdStatement s) {
    s.quiet = st.quiet;
    return s;
  };
  // Quoting makes the word a program in every case: "COPY" in quotes is not the built-in command.
  if (word[0] == '"') {
    st.kind = CmdKind::Program;
    st.program = word;
    st.rest = args;
    return st;
  }
  if (command == "REM") {
    st.kind = CmdKind::Rem;
    return st;
  }
  if (command == "ECHO") {
    if (rest.empty()) {
      st.kind = CmdKind::EchoState;
      return st;
    }
    // Only the one character after ECHO is dropped, so further leading blanks are printed: with
    // three blanks before the text, two remain.
    std::string text = rest.substr(1);
    // ON and OFF count only if they stand alone, in any case and with any blanks around them.
    // "ECHO on time" is ordinary text.
    std::string what = Upper(TrimRight(text.substr(SkipBlanks(text, 0))));
    if (what == "ON") {
      st.kind = CmdKind::EchoOn;
    } else if (what == "OFF") {
      st.kind = CmdKind::EchoOff;
    } else {
      st.kind = CmdKind::Echo;
      st.text = text;
    }
    return st;
  }
  if (command == "PAUSE") {
    st.kind = CmdKind::Pause;
    return st;
  }
  if (command == "GOTO") {
    std::string label;
    size_t end = 0;
    if (!ReadToken(args, 0, label, &end)) return done(Syntax(kSyntaxText));
    // The colon is optional, so GOTO :END and GOTO END both give END, the form in which labels are
    // stored above.
    if (!label.empty() && label[0] == ':') label.erase(0, 1);
    if (label.empty()) return done(Syntax(kSyntaxText));
    st.kind = CmdKind::Goto;
    st.text = label;
    return st;
  }
  if (command == "IF") {
    CmdStatement s = ParseIf(args, depth);
    return done(std::move(s));
  }
  if (command == "ERASE" || command == "DEL" || command == "RENAME" || command == "REN" || command == "COPY") {
    std::vector<std::string> tokens = CmdTokens(args);
    // An argument starting with a slash would be a switch, and none is supported for these
    // commands. It is refused, not ignored, so the command does not run with another meaning than
    // the one written.
    for (const std::string& t : tokens)
      if (t.empty() || t[0] == '/') return done(Syntax(kSyntaxText));
    size_t n = tokens.size();
    if (command == "ERASE" || command == "DEL") {
      if (n == 0) return done(Syntax(kSyntaxText));
      st.kind = CmdKind::Erase;
    } else if (command == "COPY") {
      // COPY may leave out the target, while RENAME below needs exactly two names.
      if (n < 1 || n > 2) return done(Syntax(kSyntaxText));
      st.kind = CmdKind::Copy;
    } else {
      if (n != 2) return done(Syntax(kSyntaxText));
      st.kind = CmdKind::Rename;
    }
    st.args = tokens;
    return st;
  }
  if (command == "CALL") {
    std::string program;
    size_t end = 0;
    if (!ReadToken(args, 0, program, &end) || program.empty()) return done(Syntax(kSyntaxText));
    st.kind = CmdKind::Call;
    st.program = program;
    st.rest = args.substr(SkipBlanks(args, end));
    return st;
  }
  if (command == "CD" || command == "CHDIR") {
    st.kind = CmdKind::Cd;
    st.text = args;
    return st;
  }
  // "c:" alone gives the drive C. With arguments behind it the word falls through to the program
  // case.
  if (command.size() == 2 && command[1] == ':' && std::isalpha(static_cast<unsigned char>(command[0])) &&
      args.empty()) {
    st.kind = CmdKind::Drive;
    st.text = command.substr(0, 1);
    return st;
  }
  // The comparison is made with the upper-case command, so entries in the table must be in
  // capitals. The text keeps the word as it was typed.
  for (const char* refused : kRefused) {
    if (command == refused) {
      st.kind = CmdKind::Refused;
      st.text = word;
      return st;
    }
  }
  st.kind = CmdKind::Program;
  st.program = word;
  st.rest = args;
  return st;
}

}  // namespace

bool CmdSplitLines(const std::string& text, std::vector<std::string>& lines, size_t* badLine) {
  lines.clear();
  std::string cur;
  // True while characters have been read since the last line end. It lets a last line without a
  // line feed count, and keeps a text that ends in one from producing an extra empty line.
  bool pending = false;
  // Ends the current line. One CR is removed before the length is checked, so CR LF costs nothing
  // of the limit. On failure cur and pending stay set, which is what the test after the loop looks
  // for.
  auto finish = [&]() {
    if (!cur.empty() && cur.back() == '\r') cur.pop_back();
    if (cur.size() > CMD_MAX_LINE) return false;
    lines.push_back(std::move(cur));
    cur.clear();
    pending = false;
    return true;
  };
  for (char c : text) {
    // Ctrl-Z ends a text file on DOS and OS/2, and whatever follows it is ignored.
    if (c == '\x1A') break;
    if (c == '\n') {
      if (!finish()) break;
      continue;
    }
    cur += c;
    pending = true;
    // One more than the limit may still be the CR before the LF.
    if (cur.size() > CMD_MAX_LINE + 1) break;
  }
  if (pending && finish()) pending = false;
  if (pending || !cur.empty()) {
    // Counted from 1: with four good lines stored, the bad one is number 5. The good lines stay in
    // the result.
    if (badLine) *badLine = lines.size() + 1;
    return false;
  }
  return true;
}

// Makes a single pass, and inserted text is not searched again: a parameter with the value %2
// stays as it is. Only one digit is read, so %10 means parameter 1 followed by a 0. A parameter
// that was not given becomes nothing, and any other percent sign is copied.
std::string CmdSubstitute(const std::string& line, const std::vector<std::string>& params) {
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '%' && i + 1 < line.size()) {
      char next = line[i + 1];
      if (next == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (next >= '0' && next <= '9') {
        size_t n = static_cast<size_t>(next - '0');
        if (n < params.size()) out += params[n];
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// Takes the command out of a "/C command" argument. The parameter line is written only on success,
// and "/C" with nothing after it succeeds with an empty line.
bool CmdFromSlashC(const std::string& text, std::string& line) {
  size_t i = SkipBlanks(text, 0);
  if (i + 2 > text.size()) return false;
  if (text.compare(i, 2, "/C") != 0 && text.compare(i, 2, "/c") != 0) return false;
  std::string rest = TrimRight(text.substr(SkipBlanks(text, i + 2)));
  // Two quotes at the start mean that the whole command was wrapped once more. ""A B.EXE" "C D""
  // loses its outer pair and becomes "A B.EXE" "C D", while a command with a single quote in front
  // is left alone.
  if (rest.size() >= 3 && rest[0] == '"' && rest[1] == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
  if (rest.size() > CMD_MAX_LINE) return false;
  line = rest;
  return true;
}

// Characters inside quotes are ordinary text. After an unclosed quote the rest of the line counts
// as quoted.
bool CmdHasRedirection(const std::string& line) {
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    else if (!quoted && (c == '<' || c == '>' || c == '|')) return true;
  }
  return false;
}

// The tokens keep their quotes. An unclosed quote is not reported: the last token simply runs to
// the end of the text.
std::vector<std::string> CmdTokens(const std::string& text) {
  std::vector<std::string> tokens;
  size_t i = SkipBlanks(text, 0);
  while (i < text.size()) {
    std::string token;
    size_t end = 0;
    ReadToken(text, i, token, &end);
    tokens.push_back(token);
    i = SkipBlanks(text, end);
  }
  return tokens;
}

std::string CmdUnquote(const std::string& token) {
  std::string out;
  for (char c : token)
    if (c != '"') out += c;
  return out;
}

// Starts at IF depth 0. A malformed line comes back as a statement of kind Syntax with the message
// in its text.
CmdStatement CmdParseLine(const std::string& line) { return ParseAt(line, 0); }

// Compares the full names without regard to case. Both sides must come without the colon, as
// ParseAt delivers them for labels and for GOTO.
bool CmdLabelMatches(const std::string& labelLine, const std::string& label) {
  return Upper(labelLine) == Upper(label);
}
