// The command processor stand-in's executor.
//
// The interpreter keeps the current drive and a directory for every
// drive of its own; the host's current directory always follows the
// current drive's, so that relative names given to a program mean what
// they mean here. Every name it hands to the layer is made full first.
#include "platform/cmd/cmdrun.h"

#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/cmd/cmdparse.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosfind.h"
#include "platform/dos/dosmisc.h"
#include "platform/dos/dosproc.h"

namespace {

// Longest command file read, in bytes.
constexpr ULONG CMD_MAX_FILE = 64u * 1024u * 1024u;
// Deepest nesting of command files.
constexpr int CMD_MAX_CALL = 16;

// Set by the signal handler and by Pause, and read between lines by RunFrame, in Pause's read loop
// and in Run for the exit code. It is never cleared, so one break ends every nested command file.
volatile sig_atomic_t g_break = 0;

void OnInterrupt(int) { g_break = 1; }

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Only s is folded, so tail must be given in upper case. The size test comes first because the
// subtraction would wrap around for an s shorter than tail.
bool EndsWithCi(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && Upper(s.substr(s.size() - tail.size())) == tail;
}

// The texts of the system messages the stand-in shows.
std::string SysText(APIRET rc) {
  switch (rc) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_NO_MORE_FILES: return "SYS0002: The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND: return "SYS0003: The system cannot find the path specified.";
    case ERROR_ACCESS_DENIED: return "SYS0005: Access is denied.";
    case ERROR_INVALID_DRIVE: return "SYS0015: The system cannot find the drive specified.";
    case ERROR_NOT_READY: return "SYS0021: The drive is not ready.";
    case ERROR_SHARING_VIOLATION:
      return "SYS0032: The process cannot access the file because it is being used by another process.";
    case ERROR_INVALID_NAME: return "SYS0123: A file name or volume label contains an incorrect character.";
    default: {
      char buf[80];
      // Codes without a text of their own still show their number, padded to four digits: 112
      // gives "SYS0112: The operation failed."
      std::snprintf(buf, sizeof buf, "SYS%04lu: The operation failed.", static_cast<unsigned long>(rc));
      return buf;
    }
  }
}

// One running command file, or the "/C" line as a file of one line. Current drive, directories,
// echo state and ERRORLEVEL live in the Interpreter instead, so what a called file changes there
// stays changed after it returns.
struct Frame {
  std::string name;                 // the file's full name, or "/C"
  std::vector<std::string> lines;
  std::vector<std::string> params;  // %0-%9
  // False for the "/C" line, which has no parameters: a "%1" there stays as typed instead of
  // becoming empty.
  bool substitute = true;
  // 0 for the "/C" line and one more for each command file started from it. It bounds nesting and
  // also decides whether lines are echoed.
  int depth = 0;
};

class Interpreter {
 public:
  int Run(const std::vector<std::string>& args);

 private:
  // What RunFrame does after a statement. Next goes on with the following line, Jump looks up the
  // label left in the jump argument, EndFile ends this frame alone, and Stop unwinds every frame.
  enum class Act { Next, Jump, EndFile, Stop };

  void Out(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  // Standard output is flushed first so that a message appears after the text printed before it
  // when both streams go to the same place.
  void Err(const std::string& text) {
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }
  // Ends the run with a message such as "CMD: C:\T\A.CMD(12): ...". Setting stopped_ makes Run
  // return 255, and the returned Act::Stop carries the end up through the frames. File commands
  // that merely fail use Err and go on.
  Act Stop(const Frame& f, size_t line, const std::string& text) {
    Err("CMD: " + f.name + "(" + std::to_string(line) + "): " + text);
    stopped_ = true;
    return Act::Stop;
  }

  // A drive that has no remembered directory yet is at its root, so 'D' gives "D:\". Keys are
  // upper-case letters, so callers fold the letter first.
  std::string DirOf(char letter) {
    auto it = dirs_.find(letter);
    return it != dirs_.end() ? it->second : std::string(1, letter) + ":\\";
  }
  std::string MakeFull(const std::string& path);
  // Must follow each change of drive_ or of the current drive's entry in dirs_; otherwise a
  // started program would resolve relative names against the old directory.
  void FollowCurrentDrive() { DosSetCurrentDir(DirOf(drive_).c_str()); }

  bool RunFrame(Frame& f);
  Act Exec(const CmdStatement& st, Frame& f, size_t line, std::string& jump);
  Act Erase(const std::string& arg);
  Act Rename(const std::vector<std::string>& args);
  Act Copy(const std::vector<std::string>& args);
  Act ChangeDir(const std::string& arg);
  Act ChangeDrive(char letter);
  Act Pause(const Frame& f, size_t line);
  // Runs a program or a command file. fCall: CALL (a command file
  // returns here); otherwise a command file ends the current one.
  Act Start(const std::string& program, const std::string& rest, bool fCall, Frame& f, size_t line);
  bool FindProgram(const std::string& program, std::string& found);
  bool LoadFile(const std::string& full, Frame& f, std::string& why);
  bool IfExist(const std::string& path);

  bool echo_ = true;
  bool stopped_ = false;
  ULONG errorlevel_ = 0;
  char drive_ = 'C';
  std::map<char, std::string> dirs_;
  // The keys from OS2_CMD_KEYS and the position of the next one. They are shared by all frames, so
  // a PAUSE in a called file takes the key after the one its caller used.
  std::string keys_;
  size_t keyPos_ = 0;
  bool haveKeys_ = false;
  // Counts over the whole run and not per frame, so an endless GOTO loop and command files that
  // keep starting others meet the same limit.
  unsigned long linesRun_ = 0;
  unsigned long lineLimit_ = 100000;
  std::FILE* trace_ = nullptr;
};

// A single argument is passed through untouched because it is already the raw text. Several are
// rebuilt: /C, copy and A B.TXT become /C copy "A B.TXT". An argument that already holds a quote
// is not quoted again.
std::string JoinArgs(const std::vector<std::string>& args) {
  if (args.size() == 1) return args[0];
  std::string text;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) text += ' ';
    const std::string& a = args[i];
    bool blank = a.find_first_of(" \t") != std::string::npos;
    if (blank && a.find('"') == std::string::npos) text += "\"" + a + "\"";
    else text += a;
  }
  return text;
}

int Interpreter::Run(const std::vector<std::string>& args) {
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // a PAUSE waiting for its key must wake up
  ::sigaction(SIGINT, &sa, nullptr);

  if (const char* keys = std::getenv("OS2_CMD_KEYS")) {
    keys_ = keys;
    haveKeys_ = true;
  }
  if (const char* limit = std::getenv("OS2_CMD_LIMIT")) {
    char* end = nullptr;
    // Only the leading digits count, so "500x" sets 500. Text without a number, or 0, keeps the
    // default.
    unsigned long n = std::strtoul(limit, &end, 10);
    if (end != limit && n > 0) lineLimit_ = n;
  }
  // The file is opened for appending, so earlier traces are kept. If it cannot be opened, trace_
  // stays null and the run goes on without a trace.
  if (const char* trace = std::getenv("OS2_CMD_TRACE"); trace && *trace) trace_ = std::fopen(trace, "a");

  // The interpreter starts on the drive and directory the host's current
  // directory shows.
  ULONG disk = 0, logical = 0;
  // Drives are numbered from 1, so 3 gives 'A' + 2 = 'C'. If the query fails or is out of range,
  // the run starts on C: at its root.
  if (DosQueryCurrentDisk(&disk, &logical) == NO_ERROR && disk >= 1 && disk <= 26) {
    drive_ = static_cast<char>('A' + disk - 1);
    std::string dir;
    if (DosQueryCurrentDir(0, dir) == NO_ERROR) dirs_[drive_] = std::string(1, drive_) + ":\\" + dir;
  }

  Frame top;
  top.name = "/C";
  top.substitute = false;
  std::string line;
  int code = 0;
  if (args.empty() || !CmdFromSlashC(JoinArgs(args), line)) {
    Stop(top, 1, "Only \"/C command\" is supported by this command processor.");
  } else {
    top.lines.push_back(line);
    RunFrame(top);
  }
  // A stop error or a break outranks whatever ERRORLEVEL the last program left.
  code = stopped_ || g_break ? 255 : static_cast<int>(errorlevel_ & 0xFF);
  if (trace_) std::fclose(trace_);
  return code;
}

// Makes a full name from one of four forms. With C: current at C:\WORK and D: at D:\DATA, "A.TXT"
// gives C:\WORK\A.TXT, "\A.TXT" gives C:\A.TXT, "D:A.TXT" gives D:\DATA\A.TXT, and "D:\A.TXT"
// keeps its own directory. An empty path gives the current directory.
std::string Interpreter::MakeFull(const std::string& path) {
  std::string p = path;
  std::string full;
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
    std::string rest = p.substr(2);
    if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) {
      full = std::string(1, letter) + ":" + rest;
    } else {
      std::string base = DirOf(letter);
      // A root such as "D:\" already ends in a backslash, and a second one must not be added.
      full = rest.empty() ? base : base + (base.back() == '\\' ? "" : "\\") + rest;
    }
  } else if (p.size() >= 2 && (p[0] == '\\' || p[0] == '/') && (p[1] == '\\' || p[1] == '/')) {
    return p;  // a UNC name stays as written
  } else if (!p.empty() && (p[0] == '\\' || p[0] == '/')) {
    full = std::string(1, drive_) + ":" + p;
  } else {
    std::string base = DirOf(drive_);
    full = p.empty() ? base : base + (base.back() == '\\' ? "" : "\\") + p;
  }
  std::string folded;
  // If the name cannot be folded, the unfolded one is returned, and the caller's own file call
  // then reports what is wrong with it.
  if (DosQueryPathFullName(full.c_str(), folded) == NO_ERROR) return folded;
  return full;
}

// Reads the whole file and closes it before any line runs, so no handle stays open while the
// file's commands execute. On failure why holds the text that Start puts into its stop message.
bool Interpreter::LoadFile(const std::string& full, Frame& f, std::string& why) {
  HFILE hf = 0;
  ULONG action = 0;
  APIRET rc = DosOpen(full.c_str(), &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                      OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr);
  if (rc != NO_ERROR) {
    why = SysText(rc);
    return false;
  }
  std::string text;
  char buf[65536];
  for (;;) {
    ULONG got = 0;
    rc = DosRead(hf, buf, sizeof buf, &got);
    // Both the end of the file and a read error leave the loop here. rc keeps them apart after the
    // close, so a partly read file is never run.
    if (rc != NO_ERROR || got == 0) break;
    text.append(buf, got);
    if (text.size() > CMD_MAX_FILE) {
      DosClose(hf);
      why = "The command file is too large.";
      return false;
    }
  }
  DosClose(hf);
  if (rc != NO_ERROR) {
    why = SysText(rc);
    return false;
  }
  size_t bad = 0;
  if (!CmdSplitLines(text, f.lines, &bad)) {
    why = "Line " + std::to_string(bad) + " is longer than " + std::to_string(CMD_MAX_LINE) + " characters.";
    return false;
  }
  return true;
}

// Runs the frame's lines in order. True means that the starter may go on, false that the whole run
// ends. Each line is substituted and parsed when it is reached.
bool Interpreter::RunFrame(Frame& f) {
  size_t pc = 0;
  while (pc < f.lines.size()) {
    if (g_break) return false;
    size_t lineNo = pc + 1;
    std::string text = f.substitute ? CmdSubstitute(f.lines[pc], f.params) : f.lines[pc];
    // pc already points at the next line while the statement runs, so Act::Next needs no further
    // step and a jump simply overwrites it. lineNo keeps the 1-based number for messages.
    ++pc;
    CmdStatement st = CmdParseLine(text);
    // Blank lines and labels are skipped before the count, so they use up nothing of the line
    // limit and are neither traced nor echoed.
    if (st.kind == CmdKind::Empty || st.kind == CmdKind::Label) continue;
    if (++linesRun_ > lineLimit_) {
      Stop(f, lineNo, "More than " + std::to_string(lineLimit_) + " lines were run.");
      return false;
    }
    size_t lead = text.find_first_not_of(" \t");
    std::string shown = lead == std::string::npos ? std::string() : text.substr(lead);
    if (trace_) {
      std::fprintf(trace_, "%s:%zu: %s\n", f.name.c_str(), lineNo, shown.c_str());
      std::fflush(trace_);
    }
    // The "/C" line itself is never shown, as a command file's lines are.
    if (echo_ && !st.quiet && f.depth > 0) Out("[" + DirOf(drive_) + "]" + shown + "\n");
    std::string jump;
    Act act = Exec(st, f, lineNo, jump);
    if (act == Act::Stop) return false;
    if (act == Act::EndFile) return !stopped_;
    if (act == Act::Jump) {
      size_t target = f.lines.size();
      // The search starts at the top of the file each time, so GOTO can go backwards, and the
      // first of two equal labels wins. Labels are compared as they stand in the file, without
      // parameter substitution.
      for (size_t i = 0; i < f.lines.size(); ++i) {
        CmdStatement label = CmdParseLine(f.lines[i]);
        if (label.kind == CmdKind::Label && CmdLabelMatches(label.text, jump)) {
          target = i;
          break;
        }
      }
      if (target == f.lines.size()) {
        Stop(f, lineNo, "The label " + jump + " was not found.");
        return false;
      }
      // Goes on after the label line. A label on the last line makes pc equal to the line count,
      // which ends the file normally.
      pc = target + 1;
    }
  }
  return true;
}

// Carries out one parsed statement. The parser must have filled the fields its kind uses: then for
// IF, two args for RENAME, at least one for COPY, and a letter for a drive change.
Interpreter::Act Interpreter::Exec(const CmdStatement& st, Frame& f, size_t line, std::string& jump) {
  switch (st.kind) {
    case CmdKind::Empty:
    case CmdKind::Label:
    case CmdKind::Rem: return Act::Next;
    case CmdKind::EchoOn: echo_ = true; return Act::Next;
    case CmdKind::EchoOff: echo_ = false; return Act::Next;
    case CmdKind::EchoState: Out(echo_ ? "ECHO is on.\n" : "ECHO is off.\n"); return Act::Next;
    case CmdKind::Echo: Out(st.text + "\n"); return Act::Next;
    case CmdKind::Pause: return Pause(f, line);
    case CmdKind::Goto: jump = st.text; return Act::Jump;
    case CmdKind::If: {
      bool hit = false;
      // The path of EXIST loses its quotes, but the two sides of a comparison are compared exactly
      // as parsed, so case and quotes count. ERRORLEVEL means "at least": after a program that
      // returned 2, IF ERRORLEVEL 1 is true and IF ERRORLEVEL 3 is false.
      if (st.ifKind == CmdIfKind::Exist) hit = IfExist(CmdUnquote(st.ifLeft));
      else if (st.ifKind == CmdIfKind::Errorlevel) hit = errorlevel_ >= st.ifLevel;
      else hit = st.ifLeft == st.ifRight;
      if (st.ifNot) hit = !hit;
      if (!hit) return Act::Next;
      // The inner statement runs in the same frame and with the same jump string, so IF ... GOTO
      // reaches RunFrame like a plain GOTO. The whole IF line counts once towards the line limit.
      return Exec(*st.then, f, line, jump);
    }
    case CmdKind::Erase:
      for (const std::string& a : st.args) Erase(CmdUnquote(a));
      return Act::Next;
    case CmdKind::Rename: return Rename(st.args);
    case CmdKind::Copy: return Copy(st.args);
    case CmdKind::Cd: return ChangeDir(st.text);
    case CmdKind::Drive: return ChangeDrive(st.text[0]);
    case CmdKind::Call: return Start(st.program, st.rest, true, f, line);
    case CmdKind::Program: return Start(st.program, st.rest, false, f, line);
    case CmdKind::Refused:
      return Stop(f, line, Upper(st.text) + " is not supported by this command processor.");
    case CmdKind::Redirect: return Stop(f, line, "Redirection and pipes are not supported by this command processor.");
    case CmdKind::Syntax: return Stop(f, line, st.text);
  }
  return Act::Next;
}

bool Interpreter::IfExist(const std::string& path) {
  std::string full = MakeFull(path);
  HDIR hdir = HDIR_CREATE;
  FILEFINDBUF3 found;
  ULONG count = 1;
  // Files only, whatever their attributes.
  APIRET rc = DosFindFirst(full.c_str(), &hdir, FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED, &found,
                           &count);
  // A failed search has no handle to close. One match is enough, so a successful search is closed
  // at once.
  if (rc != NO_ERROR) return false;
  DosFindClose(hdir);
  return true;
}

// The directory part of a full name, with its backslash.
std::string DirPart(const std::string& full) {
  size_t cut = full.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : full.substr(0, cut + 1);
}

// The plain files matching a full name (wildcards allowed), in listing
// order. Hidden and system files are left out, as ERASE and COPY leave
// them out.
APIRET MatchFiles(const std::string& full, std::vector<std::string>& names) {
  // All names are gathered before the caller acts on them, so deleting or copying files does not
  // disturb a search in progress.
  names.clear();
  HDIR hdir = HDIR_CREATE;
  FILEFINDBUF3 found;
  ULONG count = 1;
  APIRET rc = DosFindFirst(full.c_str(), &hdir, FILE_READONLY | FILE_ARCHIVED, &found, &count);
  if (rc != NO_ERROR) return rc;
  std::string dir = DirPart(full);
  do {
    // The search gives names without a directory, so the directory part of the pattern is put back
    // in front.
    names.push_back(dir + found.achName);
    // The call writes the number of entries found into count, so the request for one entry is set
    // again before each DosFindNext.
    count = 1;
  } while (DosFindNext(hdir, &found, &count) == NO_ERROR);
  DosFindClose(hdir);
  return NO_ERROR;
}

Interpreter::Act Interpreter::Erase(const std::string& arg) {
  std::vector<std::string> names;
  APIRET rc = MatchFiles(MakeFull(arg), names);
  if (rc != NO_ERROR) {
    Err(SysText(rc == ERROR_NO_MORE_FILES ? ERROR_FILE_NOT_FOUND : rc));
    return Act::Next;
  }
  // A file that cannot be deleted is reported and the rest are still tried. ERRORLEVEL is not
  // touched; only programs set it.
  for (const std::string& name : names) {
    rc = DosDelete(name.c_str());
    if (rc != NO_ERROR) Err(SysText(rc));
  }
  return Act::Next;
}

Interpreter::Act Interpreter::Rename(const std::vector<std::string>& args) {
  std::string from = MakeFull(CmdUnquote(args[0]));
  std::string name = CmdUnquote(args[1]);
  // The new name must be a bare name, because the file stays in its directory: C:\T\A.TXT with
  // B.TXT becomes C:\T\B.TXT, while D:\B.TXT is refused as a syntax error.
  if (name.empty() || name.find_first_of("\\/:") != std::string::npos) {
    Err("SYS1003: The syntax of the command is incorrect.");
    return Act::Next;
  }
  FILESTATUS3 status;
  APIRET rc = DosQueryPathInfo(from.c_str(), &status);
  if (rc == NO_ERROR) rc = DosMove(from.c_str(), (DirPart(from) + name).c_str());
  if (rc != NO_ERROR) Err(SysText(rc));
  return Act::Next;
}

Interpreter::Act Interpreter::Copy(const std::vector<std::string>& args) {
  std::vector<std::string> names;
  APIRET rc = MatchFiles(MakeFull(CmdUnquote(args[0])), names);
  if (rc != NO_ERROR) {
    Err(SysText(rc == ERROR_NO_MORE_FILES ? ERROR_FILE_NOT_FOUND : rc));
    return Act::Next;
  }
  // Without a target the files go to the current directory of the current drive.
  std::string target = args.size() > 1 ? MakeFull(CmdUnquote(args[1])) : DirOf(drive_);
  unsigned copied = 0;
  for (const std::string& name : names) {
    // DCPY_EXISTING lets the copy replace a target file that already exists.
    rc = DosCopy(name.c_str(), target.c_str(), DCPY_EXISTING);
    if (rc == NO_ERROR) ++copied;
    else Err(SysText(rc));
  }
  Out("        " + std::to_string(copied) + " file(s) copied.\n");
  return Act::Next;
}

Interpreter::Act Interpreter::ChangeDir(const std::string& arg) {
  std::string path = CmdUnquote(arg);
  while (!path.empty() && (path.back() == ' ' || path.back() == '\t')) path.pop_back();
  char letter = drive_;
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
  // An empty path or a bare "D:" only shows a directory. The drive's root is queried first, so an
  // unknown drive gives an error instead of an invented "D:\".
  if (path.empty() || (path.size() == 2 && path[1] == ':')) {
    FILESTATUS3 status;
    std::string root = std::string(1, letter) + ":\\";
    if (DosQueryPathInfo(root.c_str(), &status) != NO_ERROR) {
      Err(SysText(ERROR_INVALID_DRIVE));
      return Act::Next;
    }
    Out(DirOf(letter) + "\n");
    return Act::Next;
  }
  std::string full = MakeFull(path);
  FILESTATUS3 status;
  APIRET rc = DosQueryPathInfo(full.c_str(), &status);
  if (rc == ERROR_NOT_READY || rc == ERROR_INVALID_DRIVE) {
    Err(SysText(ERROR_INVALID_DRIVE));
    return Act::Next;
  }
  if (rc != NO_ERROR || !(status.attrFile & FILE_DIRECTORY)) {
    Err(SysText(ERROR_PATH_NOT_FOUND));
    return Act::Next;
  }
  // Keeps remembered directories in one form: "C:\WORK\" becomes "C:\WORK", while the three
  // characters of "C:\" stay, as "C:" alone would not name the root.
  if (full.size() > 3 && full.back() == '\\') full.pop_back();
  dirs_[letter] = full;
  // CD D:\DATA while C: is current only changes what D: remembers. The host's directory moves when
  // D: becomes the current drive.
  if (letter == drive_) FollowCurrentDrive();
  return Act::Next;
}

// Nothing is changed until the drive's root has answered, so a failed switch leaves the old drive
// and directory in force.
Interpreter::Act Interpreter::ChangeDrive(char letter) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  FILESTATUS3 status;
  std::string root = std::string(1, letter) + ":\\";
  if (DosQueryPathInfo(root.c_str(), &status) != NO_ERROR) {
    Err(SysText(ERROR_INVALID_DRIVE));
    return Act::Next;
  }
  // A remembered directory that has gone since falls back to the root.
  std::string dir = DirOf(letter);
  if (DosQueryPathInfo(dir.c_str(), &status) != NO_ERROR || !(status.attrFile & FILE_DIRECTORY)) dir = root;
  dirs_[letter] = dir;
  drive_ = letter;
  FollowCurrentDrive();
  return Act::Next;
}

Interpreter::Act Interpreter::Pause(const Frame& f, size_t line) {
  (void)f;
  (void)line;
  Out("Press any key when ready . . . ");
  int key = -1;
  if (haveKeys_) {
    if (keyPos_ < keys_.size()) key = static_cast<unsigned char>(keys_[keyPos_++]);
  } else {
    unsigned char c = 0;
    ssize_t got;
    do {
      // Reads one byte directly from the descriptor, so further input is not swallowed into a
      // buffer here. An interrupted read is retried unless the interrupt was the break itself.
      got = ::read(STDIN_FILENO, &c, 1);
    } while (got < 0 && errno == EINTR && !g_break);
    if (got == 1) key = c;
  }
  Out("\n");
  // End of input and Ctrl-C both count as Ctrl-Break: the whole run ends.
  if (key < 0 || key == 0x03 || g_break) {
    // Pause prints no stop message and leaves stopped_ alone; this flag is what makes Run return
    // 255.
    g_break = 1;
    return Act::Stop;
  }
  return Act::Next;
}

// Tries the candidates in order and takes the first that exists. A name with a directory or drive
// is looked up only there, and a plain one in the current directory and then along PATH.
bool Interpreter::FindProgram(const std::string& program, std::string& found) {
  std::string name = CmdUnquote(program);
  if (name.empty()) return false;
  bool hasDir = name.find_first_of("\\/:") != std::string::npos;
  size_t slash = name.find_last_of("\\/:");
  // Only the last part decides whether there is an extension; otherwise the dots in "..\RUN" would
  // keep .COM, .EXE and .CMD from being tried.
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  bool hasExt = base.find('.') != std::string::npos;
  std::vector<std::string> candidates;
  if (hasExt) candidates.push_back(name);
  else
    for (const char* ext : {".COM", ".EXE", ".CMD"}) candidates.push_back(name + ext);
  for (const std::string& c : candidates) {
    if (hasDir) {
      std::string full = MakeFull(c);
      FILESTATUS3 status;
      if (DosQueryPathInfo(full.c_str(), &status) == NO_ERROR && !(status.attrFile & FILE_DIRECTORY)) {
        found = full;
        return true;
      }
      // NAME.EXE is also the host program "name".
      if (EndsWithCi(full, ".EXE") || EndsWithCi(full, ".COM")) {
        std::string bare = full.substr(0, full.size() - 4);
        if (DosQueryPathInfo(bare.c_str(), &status) == NO_ERROR && !(status.attrFile & FILE_DIRECTORY)) {
          // found keeps the extension even though the file that exists has none.
          found = full;
          return true;
        }
      }
    } else if (DosSearchPath(SEARCH_CUR_DIRECTORY | SEARCH_ENVIRONMENT, "PATH", c.c_str(), found) == NO_ERROR) {
      return true;
    }
  }
  return false;
}

Interpreter::Act Interpreter::Start(const std::string& program, const std::string& rest, bool fCall, Frame& f,
                                    size_t line) {
  std::string found;
  if (!FindProgram(program, found)) {
    return Stop(f, line,
                "SYS1041: The name " + CmdUnquote(program) +
                    " is not recognized as an internal or external command, operable program or batch file.");
  }
  if (EndsWithCi(found, ".CMD")) {
    // Files started without CALL count as well, since the starter's frame stays open until they
    // end. The "/C" line has depth 0, so 16 levels run and a 17th stops the run.
    if (f.depth + 1 > CMD_MAX_CALL) return Stop(f, line, "Command files are nested too deeply.");
    Frame inner;
    inner.name = found;
    inner.depth = f.depth + 1;
    // %0 is the program word as written, and the tokens after it become %1 onwards with their
    // quotes kept, so a quoted path can be passed on as it is.
    inner.params.push_back(program);
    for (const std::string& t : CmdTokens(rest)) inner.params.push_back(t);
    std::string why;
    if (!LoadFile(found, inner, why)) return Stop(f, line, found + ": " + why);
    if (!RunFrame(inner)) return Act::Stop;
    // Without CALL the starter ends too, but only that one: if A calls B and B starts C without
    // CALL, the end of C ends B, and A goes on after its CALL.
    return fCall ? Act::Next : Act::EndFile;
  }
  std::vector<std::string> argv{found};
  for (const std::string& a : PlatSplitArguments(rest)) argv.push_back(a);
  // Text still buffered here would otherwise appear after the output of the program about to run.
  std::fflush(stdout);
  std::fflush(stderr);
  RESULTCODES res;
  std::string failName;
  APIRET rc = DosExecPgm(&failName, EXEC_SYNC, argv, &res);
  if (rc != NO_ERROR) return Stop(f, line, found + ": " + SysText(rc));
  // Only a normal exit passes on its code, cut to the low byte; any other termination sets
  // ERRORLEVEL to 255.
  errorlevel_ = res.codeTerminate == TC_EXIT ? (res.codeResult & 0xFF) : 255;
  return Act::Next;
}

}  // namespace

int CmdMain(const std::vector<std::string>& args) {
  Interpreter interpreter;
  return interpreter.Run(args);
}
