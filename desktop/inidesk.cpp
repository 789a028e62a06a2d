// Desktop backup command files and the desktop folder lookup.
//
// A command file is built whole in memory and written to a temporary
// name beside its final one, then moved into place: a failed write never
// leaves half a command file where the command processor would run it.
// Every name that goes into a line has its "%" doubled, and a name the
// command processor would act on (quotes, "&", "<", ">", "|", "^",
// control characters) is refused before any file is touched.
#include "desktop/inidesk.h"
#include "desktop/inidesk_box.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/inicommn.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/inihost.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "core/iniutil_prog.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosfind.h"
#include "platform/dos/dospath.h"
#include "platform/pm/pmwin.h"
#include "platform/prf/prf.h"
#include "platform/wps/wpsobject.h"

namespace {

// Settings ids of the backup's switches.
constexpr ULONG INI_OPTN_DESK_SYSATTR = 84;
// The stored mark that the System attribute question has been put. IniDeskBuildBackCmd reads it
// through fDeskSysAsk and asks while that is still 0, then keeps the answer itself under the id
// above.
constexpr ULONG INI_OPTN_DESK_SYSASK = 85;
// The string-table text of the supplemental list's keys.
constexpr ULONG INI_STR_SUPLIST = 95;
// Most blocks of a handle set read (each at most 64 KB).
constexpr int INI_DESK_MAX_BLOCKS = 1024;

const char* const kZipMissing =
    "The ZIP.EXE File could not be found, the Backup cannot proceed without it.\n\n"
    "This file must be in a Directory that is included in the PATH= Environment Variable";
const char* const kAttribMissing =
    "The ATTRIB.EXE File could not be found, the Restore cannot proceed without it.\n\n"
    "This file must be in a Directory that is included in the PATH= Environment Variable";
// Shown when either the backup directory or the command file's own name is empty, so it does not
// tell the user which of the two is absent.
const char* const kNamesMissing = "The Backup Directory or Command File Name is missing.";

void Warn(const std::string& text) {
  WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text.c_str(), pchIniClass, 0, MB_OK | MB_WARNING | MB_MOVEABLE);
}

ULONG Ask(const std::string& text, ULONG buttons) {
  return WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text.c_str(), pchIniClass, 0, buttons | MB_QUERY | MB_MOVEABLE);
}

// Replaces "%s" from left to right and copies any other percent sign as it stands, which is why a
// row such as CALL "%s" %1 keeps its batch parameter. Inserted text is not scanned again, so a
// doubled "%%" in a name stays doubled. A "%s" without an argument becomes nothing, and surplus
// arguments are ignored.
std::string Format(const char* format, const std::vector<std::string>& args) {
  std::string out;
  size_t next = 0;
  for (const char* p = format; *p; ++p) {
    if (*p == '%' && p[1] == 's') {
      if (next < args.size()) out += args[next++];
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// Two digits are the least width, not a limit: 1 gives "01", 12 gives "12" and 100 gives "100".
// The archive names and the :NOnn labels are both built from this text and must agree.
std::string Two(LONG g) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02ld", static_cast<long>(g));
  return buf;
}

// A directory under the name counts as absent, because the callers want a command file they can
// CALL. An empty setting is absent too and does not reach the file system.
bool Exists(const std::string& path) {
  FILESTATUS3 st;
  return !path.empty() && DosQueryPathInfo(path.c_str(), &st) == NO_ERROR && !(st.attrFile & FILE_DIRECTORY);
}

// The backup directory with exactly one trailing backslash.
std::string BackupDir() {
  std::string dir = pchDeskDefDirectory ? pchDeskDefDirectory : "";
  while (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  // "C:\BACK" and "C:\BACK\\" both end as "C:\BACK\". An empty setting stays empty, since the
  // builders test for that; with a backslash added it would pass their test and mean the root of
  // the current drive.
  if (!dir.empty()) dir += '\\';
  return dir;
}

// Checks and writes every name; on a refused name the user is told which.
bool CmdNames(std::vector<std::string*> names) {
  // The names are replaced in place, so a name must pass through here just once: "A%B" becomes
  // "A%%B", and a second pass would make "A%%%%B". Names used for file calls must be used before
  // this step or kept in a copy. Empty names pass unchanged, which the optional supplemental and
  // user files rely on. After a refusal the names before the refused one are already rewritten, so
  // the caller has to stop.
  for (std::string* name : names) {
    std::string written;
    if (!IniDeskCmdName(*name, written)) {
      Warn("The name \"" + *name +
           "\" holds a character that a command line would act on, so no command file can use it.");
      return false;
    }
    *name = written;
  }
  return true;
}

// A command file being written: created under a temporary name beside
// its final one when the writer reaches that step, filled at the end and
// moved into place, or removed when the writer stops on the way.
class CmdFile {
 public:
  // Covers every early return of a builder after Create. After a successful Commit the stream is
  // closed and temp_ is empty, so nothing is removed here.
  ~CmdFile() { Abandon(); }
  // 0 created; 1 after a message; -1 after a reported failure.
  LONG Create(const std::string& file) {
    // A command file never takes the place of a live profile.
    for (PCSZ live : {prfproMain.pszUserName, prfproMain.pszSysName}) {
      if (live != nullptr && PlatPathsEqual(file.c_str(), live)) {
        Warn(file + " is a current INI File, so it cannot be written as a CMD File.");
        return 1;
      }
    }
    file_ = file;
    // The temporary file stands in the same directory as the final one, so the move in Commit
    // stays on one drive and is a plain rename.
    temp_ = file + ".$$$";
    f_ = PlatFopen(temp_.c_str(), "w");
    if (f_ == nullptr) {
      // The first open may have failed just because the directory is missing. IniCheckDirectory
      // offers to make it, and the open is tried again when it answers 1. With 0 the directory is
      // there or was declined, so the failed open stands and the message below follows.
      LONG checked = IniCheckDirectory(file.c_str());
      if (checked == -1) return -1;
      if (checked == 1) f_ = PlatFopen(temp_.c_str(), "w");
    }
    if (f_ == nullptr) {
      Warn(file + " - cannot be opened as an Output file");
      return 1;
    }
    return 0;
  }
  // 0 written; 1 after a message.
  LONG Commit(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    // Buffered text may reach the disk only at the close, so a full disk can show up in either
    // call. The close comes first in its expression so that it also runs after a short write.
    bool ok = std::fwrite(text.data(), 1, text.size(), f_) == text.size();
    ok = std::fclose(f_) == 0 && ok;
    f_ = nullptr;
    if (ok) {
      // DosMove does not replace an existing file, so the old command file has to go first. The
      // result is not looked at: on a first build there is nothing to delete, and a file that
      // could not be deleted makes the move fail.
      DosDelete(file_.c_str());
      ok = DosMove(temp_.c_str(), file_.c_str()) == NO_ERROR;
    }
    if (!ok) {
      DosDelete(temp_.c_str());
      Warn(file_ + " - cannot be opened as an Output file");
      return 1;
    }
    // The name no longer belongs to this object. Clearing it keeps the destructor from deleting by
    // it.
    temp_.clear();
    return 0;
  }
  // The stream is closed before the delete because an open file cannot be deleted. Both members
  // are cleared, so a second call does nothing.
  void Abandon() {
    if (f_ != nullptr) std::fclose(f_);
    f_ = nullptr;
    if (!temp_.empty()) DosDelete(temp_.c_str());
    temp_.clear();
  }

 private:
  std::string file_, temp_;
  std::FILE* f_ = nullptr;
};

// Reads one value of a profile whole; false when missing or unreadable.
bool ReadValue(HINI hini, PCSZ app, PCSZ key, std::vector<BYTE>& out) {
  // The size is asked for first, then the data is read into a buffer of that size and cut to the
  // length really delivered. A value of length 0 counts as read and gives an empty vector, so
  // callers that need content test for that as well.
  ULONG size = 0;
  out.clear();
  if (!PrfQueryProfileSize(hini, app, key, &size)) return false;
  out.resize(size);
  if (size == 0) return true;
  if (!PrfQueryProfileData(hini, app, key, out.data(), &size)) return false;
  out.resize(size);
  return true;
}

// The file-handle table of the system profile, decoded; false when it is
// damaged (an empty table is no failure).
bool ReadHandleTable(wps::HandleTable& table) {
  // Before 2.10 the table has one fixed place. From 2.10 on the profile itself names the
  // application that holds the current table, and "PM_Workplace:Handles0" is used when that name
  // is missing or empty.
  std::string active = "PM_Workplace:Handles";
  if (ulOS2Version >= 210) {
    std::vector<BYTE> name;
    active = "PM_Workplace:Handles0";
    if (ReadValue(hiniSystem, "PM_Workplace:ActiveHandles", "HandlesAppName", name) && !name.empty()) {
      std::string n(name.begin(), name.end());
      // The stored name may carry its terminating zero. Left in the std::string it would be part
      // of the name, so the text is cut there; without a zero, find gives npos and the whole value
      // is kept.
      n = n.substr(0, n.find('\0'));
      if (!n.empty()) active = n;
    }
  }
  wps::Bytes stream;
  // The table is spread over the keys BLOCK1, BLOCK2 and so on, which are joined in number order
  // before decoding. The first missing or empty block ends the table, so a block after a gap is
  // not read.
  for (int i = 1; i <= INI_DESK_MAX_BLOCKS; ++i) {
    std::vector<BYTE> block;
    std::string key = "BLOCK" + std::to_string(i);
    if (!ReadValue(hiniSystem, active.c_str(), key.c_str(), block) || block.empty()) break;
    stream.insert(stream.end(), block.begin(), block.end());
  }
  table = wps::HandleTable{};
  return stream.empty() || wps::DecodeHandles(stream, table);
}

// Shows the wait pointer for the lifetime of a writer; the restore's
// failure turns the result into a failure.
class WaitPointer {
 public:
  WaitPointer() { IniUtilSetWaitPointer(); }
  ~WaitPointer() {
    if (!ended_) IniUtilResetPointer();
  }
  // Called as Finish(pointer.End(out.Commit(lines))): the argument is worked out first, so the
  // wait pointer stays up during the write and is reset before the error exit. Setting ended_
  // first keeps the destructor from resetting a second time.
  LONG End(LONG result) {
    ended_ = true;
    return IniUtilResetPointer() != 0 ? -1 : result;
  }

 private:
  bool ended_ = false;
};

// The common way out of the two backup builders. 0 (done) and 1 (the user was told or cancelled)
// go back unchanged with a clean error exit; any other result is passed to IniErrorExit, -1 as
// code 1, and comes back as -1. A path that has already called IniErrorExit must return directly
// instead.
LONG Finish(LONG result) {
  if (result != 0 && result != 1) {
    IniErrorExit(static_cast<ULONG>(result == -1 ? 1 : result), 127);
    return -1;
  }
  IniErrorExit(0, 127);
  return result;
}

}  // namespace

// The byte is tested as unsigned, because a character above 0x7F could be negative as a plain char
// and would then be refused as a control character. Blanks are allowed, so rows must put the names
// in quotes. After FALSE, written holds just the part before the refused character and is not to
// be used.
BOOL IniDeskCmdName(const std::string& name, std::string& written) {
  written.clear();
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '"' || c == '&' || c == '<' || c == '>' || c == '|' || c == '^') return FALSE;
    written += c;
    if (c == '%') written += '%';
  }
  return TRUE;
}

// Makes room for a new archive 01. With three generations the rows erase SYSBCK03, rename 02 to 03
// and then 01 to 02. With one generation archive 01 itself is erased, and with 0 no rows are made.
// The directory must already have its percent signs doubled and end in a backslash.
void IniDeskRotationLines(std::vector<std::string>& lines, const std::string& dir, PCSZ pszBase,
                          LONG lGenerations) {
  std::string base = pszBase;
  // The highest number comes first so that the target of each rename is already free. Counting
  // upwards, 01 could not become 02 while the old 02 is still there.
  for (LONG g = lGenerations; g >= 1; --g) {
    lines.push_back("IF NOT EXIST \"" + dir + base + Two(g) + ".ZIP\" GOTO NO" + Two(g));
    // The test before this row jumps to the :NOnn label when the generation does not exist yet, so
    // the first runs pass without errors. RENAME takes its new name without a directory, which is
    // why dir stands in front of the first name alone.
    if (g == lGenerations) lines.push_back("ERASE \"" + dir + base + Two(g) + ".ZIP\"");
    else lines.push_back("RENAME \"" + dir + base + Two(g) + ".ZIP\" " + base + Two(g + 1) + ".ZIP");
    lines.push_back(":NO" + Two(g));
  }
}

// Lays out the backup in the order it must run: rotate the archives, uncover the profiles, pack
// them into SYSBIN01 and the desktop tree into SYSBDR01, join both in SYSBCK01, then clean up. The
// restore unpacks in the reverse order and relies on these three names. All names must have been
// through CmdNames.
std::vector<std::string> IniDeskBackLines(const DESKBACKNAMES& n, LONG lGenerations, BOOL fSetSystem) {
  std::vector<std::string> lines;
  IniDeskRotationLines(lines, n.dir, "SYSBCK", lGenerations);
  lines.push_back(Format("\"%s\" -S -H \"%s\"", {n.attrib, n.user}));
  lines.push_back(Format("\"%s\" -S -H \"%s\"", {n.attrib, n.sys}));
  // ZIP adds to an archive that exists. One left by an interrupted run would carry its old files
  // into the new backup, so both intermediate archives are erased first.
  lines.push_back(Format("IF EXIST \"%sSYSBIN01.ZIP\" ERASE \"%sSYSBIN01.ZIP\"", {n.dir, n.dir}));
  lines.push_back(Format("IF EXIST \"%sSYSBDR01.ZIP\" ERASE \"%sSYSBDR01.ZIP\"", {n.dir, n.dir}));
  lines.push_back(Format("\"%s\" \"%sSYSBIN01\" \"%s\"", {n.zip, n.dir, n.user}));
  lines.push_back(Format("\"%s\" \"%sSYSBIN01\" \"%s\"", {n.zip, n.dir, n.sys}));
  lines.push_back(Format("\"%s\" -r -S \"%sSYSBDR01\" \"%s\"", {n.zip, n.dir, n.desk}));
  lines.push_back(Format("\"%s\" \"%sSYSBCK01\" \"%sSYSBIN01.ZIP\"", {n.zip, n.dir, n.dir}));
  lines.push_back(Format("\"%s\" \"%sSYSBCK01\" \"%sSYSBDR01.ZIP\"", {n.zip, n.dir, n.dir}));
  lines.push_back(Format("ERASE \"%sSYSBIN01.ZIP\"", {n.dir}));
  lines.push_back(Format("ERASE \"%sSYSBDR01.ZIP\"", {n.dir}));
  if (fSetSystem) {
    lines.push_back(Format("\"%s\" +S \"%s\"", {n.attrib, n.user}));
    lines.push_back(Format("\"%s\" +S \"%s\"", {n.attrib, n.sys}));
  }
  // The file is tested again when the backup runs, as it may be gone by then. CALL is needed
  // because a command file started without it would not return to the rows that follow.
  if (!n.sup.empty()) lines.push_back(Format("IF EXIST \"%s\" CALL \"%s\"", {n.sup, n.sup}));
  if (!n.usr.empty()) lines.push_back(Format("IF EXIST \"%s\" CALL \"%s\"", {n.usr, n.usr}));
  return lines;
}

// The profile holds the desktop as an object handle, which is turned into a path through the
// file-handle table. The caller owns the returned text and releases it with IniFree. An empty text
// means that no desktop folder could be named, while null means a failure that has been passed to
// IniErrorExit.
PSZ IniDeskGetDeskDir() {
  ULONG handle = 0;
  ULONG size = sizeof handle;
  PSZ result = nullptr;
  ULONG code = 0;
  if (!PrfQueryProfileData(hiniUser, "PM_Workplace:Location", "<WP_DESKTOP>", &handle, &size)) {
    if (IniCheckPMERR()) result = IniStrDup("", 1404);
    else code = 1403;
  } else if (size != sizeof handle || handle < 0x30000 || handle > 0x3FFFF) {
    // Only a file handle can name the desktop folder.
    result = IniStrDup("", 1404);
  } else {
    wps::HandleTable table;
    if (!ReadHandleTable(table)) {
      code = 1;
    } else {
      // The table knows a node by the low 16 bits of the handle: 0x3A1B2 is looked up as 0xA1B2.
      // The range test above ensures that nothing is lost in the cast. A handle without a node
      // gives an empty path, not a failure.
      long i = wps::FindNode(table, static_cast<USHORT>(handle - 0x30000));
      std::string path = i < 0 ? std::string() : wps::HandlePath(table, static_cast<size_t>(i));
      if (path.size() == 2) path += '\\';  // a drive's root node
      result = IniStrDup(path.c_str(), 1404);
    }
  }
  if (result == nullptr && code == 0) code = 1404;
  IniErrorExit(code, 126);
  return result;
}

// 1409 comes back unreported when the progress box cannot be shown, and the caller has to report
// it under its own routine number. -1 has been reported already. 0 does not promise a path: it may
// be empty, and DeskFileNames tests for that.
LONG IniDeskLocate(std::string& path) {
  path.clear();
  PSZ desk = nullptr;
  {
    // The inner block ends the box's life as soon as the lookup is over, before the result is
    // looked at and before a caller can show a message.
    IniDeskProgressBox box;
    if (!box.Show("Locating Desktop")) return 1409;
    desk = IniDeskGetDeskDir();
  }
  if (desk == nullptr) return -1;
  path = desk;
  IniFree(desk);
  return 0;
}

LONG IniDeskBuildSupBackCmd() {
  char key[INI_OPTN_TEXT] = "";
  if (IniLoadString(INI_STR_SUPLIST, key, sizeof key) == 0) {
    IniErrorExit(1445, 127);
    return -1;
  }
  // The list's entries are settings: "<text 95>001", "<text 95>002", ...
  auto entry = [&](int k, std::string& value) -> bool {
    // One buffer serves both ways: it goes in holding the key, such as the list text followed by
    // "001", and comes back holding the entry. The bytes beyond INI_OPTN_TEXT leave room for the
    // three digits and the terminator.
    char name[INI_OPTN_TEXT + 8];
    std::snprintf(name, sizeof name, "%s%03d", key, k);
    if (IniOptnGet(0, name, sizeof name) != 0) return false;
    value = name;
    return true;
  };
  std::string first;
  if (!entry(1, first) || first.empty()) {
    Warn("The Supplemental Backup CMD File could not be built.\n\nThere are no Supplemental Files Defined.\n\n"
         "Use the Select Supplemental Files entry and then try again.");
    return Finish(1);
  }
  std::string zip;
  LONG found = IniSearchPathName("ZIP.EXE", zip);
  if (found == -1) return Finish(-1);
  if (found == 1) {
    Warn(kZipMissing);
    return Finish(1);
  }
  WaitPointer pointer;
  std::string dir = BackupDir();
  std::string file = pchDeskDefBackSup ? pchDeskDefBackSup : "";
  if (dir.empty() || file.empty()) {
    Warn(kNamesMissing);
    return Finish(pointer.End(1));
  }
  // The directory and the program name are doubled for use in rows. The command file's own name is
  // left out, as it goes to file calls and is not written into a row.
  std::string dirText = dir;
  if (!CmdNames({&dirText, &zip})) return Finish(pointer.End(1));
  CmdFile out;
  if (LONG created = out.Create(file); created != 0) return Finish(pointer.End(created));
  std::vector<std::string> lines;
  IniDeskRotationLines(lines, dirText, "SUPBCK", sDeskMaxGen < 0 ? 0 : (sDeskMaxGen > 100 ? 100 : sDeskMaxGen));

  // One intermediate archive per drive, in the order of the list.
  std::vector<char> drives;
  // The list ends at the first empty entry. An entry that matches no file now, or has no drive
  // letter, is passed over and the following ones are still taken; a failed read of the settings
  // ends the build.
  for (int k = 1; k <= 999; ++k) {
    std::string spec;
    if (!entry(k, spec)) return Finish(pointer.End(-1));
    if (spec.empty()) break;
    HDIR hdir = HDIR_CREATE;
    FILEFINDBUF3 buf;
    ULONG count = 1;
    if (DosFindFirst(spec.c_str(), &hdir, FILE_READONLY | FILE_ARCHIVED, &buf, &count) != NO_ERROR) continue;
    DosFindClose(hdir);
    std::string full;
    if (DosQueryPathFullName(spec.c_str(), full) != NO_ERROR || full.size() < 2 || full[1] != ':') continue;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(full[0])));
    if (drives.empty() || drives.back() != letter) drives.push_back(letter);
    // The search and the full-name call above need the entry as the user typed it. The doubled
    // form is for the command row alone.
    std::string specText = spec;
    if (!CmdNames({&specText})) return Finish(pointer.End(1));
    // An entry on drive D goes into SUPBACKD. The letter in the archive name tells the restore
    // which root to unpack to, because ZIP stores paths without their drive.
    lines.push_back(Format("\"%s\" \"%s%s\" \"%s\"", {zip, dirText, std::string("SUPBACK") + letter, specText}));
  }
  // Each drive's archive is packed into SUPBCK01 and then erased, so a generation is one file
  // however many drives the list covers.
  for (char letter : drives) {
    std::string archive = std::string("SUPBACK") + letter;
    lines.push_back(Format("\"%s\" \"%sSUPBCK01\" \"%s%s.ZIP\"", {zip, dirText, dirText, archive}));
    lines.push_back(Format("ERASE \"%s%s.ZIP\"", {dirText, archive}));
  }
  return Finish(pointer.End(out.Commit(lines)));
}

namespace {

// What DeskFileNames answers once the error exit has ended the routine.
constexpr LONG kDeskExited = -2;

// The names the backup and the restore write into their command files: the
// backup directory, the desktop's directory and the live pair. 0 when all
// are there; 1 when the user was told what is missing; -1 when the desktop
// could not be looked for; kDeskExited when the look failed for memory
// and the error exit with `ulRoutine` ended the routine.
LONG DeskFileNames(bool fHaveFile, ULONG ulRoutine, std::string& dir, std::string& desk, std::string& user,
                   std::string& sys) {
  // The names come back as the file system knows them, with no percent signs doubled yet. The
  // restore builder still has to find their drives before it calls CmdNames.
  dir = BackupDir();
  if (dir.empty() || !fHaveFile) {
    Warn(kNamesMissing);
    return 1;
  }
  LONG located = IniDeskLocate(desk);
  if (located == 1409) {
    // The error exit runs here, under the calling builder's routine number. kDeskExited tells that
    // builder to skip its own finish, which would call IniErrorExit a second time.
    IniErrorExit(1409, ulRoutine);
    return kDeskExited;
  }
  if (located != 0) return -1;
  if (desk.empty()) {
    Warn("The Desktop information could not be found in the INI File");
    return 1;
  }
  user = prfproMain.pszUserName ? prfproMain.pszUserName : "";
  sys = prfproMain.pszSysName ? prfproMain.pszSysName : "";
  return 0;
}

}  // namespace

LONG IniDeskBuildBackCmd() {
  // Asked once, the first time a backup file is built on 2.10 or later. The mark is stored before
  // the question appears, so Cancel also counts as asked: the next build goes straight on with the
  // attribute setting as it was.
  if (ulOS2Version >= 210 && fDeskSysAsk == 0) {
    LONG asked = 1;
    if (IniOptnPut(INI_OPTN_DESK_SYSASK, &asked) != 0) return Finish(-1);
    fDeskSysAsk = 1;
    ULONG answer = Ask(
        "This is the first time you have created a Backup CMD File under OS/2 2.1 or Higher.\n\n"
        "The System Attribute will be removed from your current OS2.INI and OS2SYS.INI Files.\n\n"
        "Leaving this Attribute off does not appear to cause any problems, however, code can be generated to "
        "reset it.\n\nDo you want it Reset?",
        MB_YESNOCANCEL);
    if (answer == MBID_CANCEL) return Finish(1);
    LONG set = answer == MBID_YES ? 1 : 0;
    if (IniOptnPut(INI_OPTN_DESK_SYSATTR, &set) != 0) return Finish(-1);
    fDeskSysAttr = set;
  }
  WaitPointer pointer;
  DESKBACKNAMES names;
  LONG found = IniSearchPathName("ZIP.EXE", names.zip);
  if (found == 1) Warn(kZipMissing);
  // found carries the outcome of both searches. ATTRIB.EXE is looked for only after ZIP.EXE was
  // found, so the user gets one message at a time, and any value but 0 ends the build below.
  if (found == 0) {
    found = IniSearchPathName("ATTRIB.EXE", names.attrib);
    if (found == 1) Warn(kAttribMissing);
  }
  if (found != 0) return Finish(pointer.End(found));
  std::string file = pchDeskDefBack ? pchDeskDefBack : "";
  LONG named = DeskFileNames(!file.empty(), 127, names.dir, names.desk, names.user, names.sys);
  if (named == kDeskExited) {
    pointer.End(-1);
    return -1;
  }
  if (named != 0) return Finish(pointer.End(named));
  if (!CmdNames({&names.dir, &names.zip, &names.attrib, &names.user, &names.sys, &names.desk}))
    return Finish(pointer.End(1));
  // The temporary file is opened before the questions about the extra command files, so an
  // unusable target is reported before the user has answered them. The destructor removes it if
  // one of the later steps stops the build.
  CmdFile out;
  if (LONG created = out.Create(file); created != 0) return Finish(pointer.End(created));

  if (fDeskAutoSup == 1) {
    std::string sup = pchDeskDefBackSup ? pchDeskDefBackSup : "";
    if (Exists(sup)) {
      names.sup = sup;
    } else if (Ask("You have selected to have the Supplemental Backup done at the same time as the normal Backup.\n\n"
                   "However, the Supplemental Backup CMD File has not been built or cannot be found.\n\n"
                   "Do you want to create it now?",
                   MB_YESNO) == MBID_YES) {
      // The nested build has its own wait pointer and error exit. Its 1 means the user has already
      // been told why there is no file; the desktop backup is then built without the CALL row.
      LONG built = IniDeskBuildSupBackCmd();
      if (built == -1) return Finish(pointer.End(-1));
      if (built == 0) names.sup = sup;
    }
  }
  std::string usr = pchDeskDefBackUsr ? pchDeskDefBackUsr : "";
  if (!usr.empty()) {
    if (Exists(usr)) {
      names.usr = usr;
    } else {
      Warn("You have selected a User Backup CMD File.\n\nHowever, the User Backup CMD File cannot be found so it "
           "will not be CALLed during the Desktop Backup.");
    }
  }
  // These two names are settled late and so are checked apart from the others. Putting the earlier
  // names through again would double their percent signs twice.
  if (!CmdNames({&names.sup, &names.usr})) return Finish(pointer.End(1));
  LONG generations = sDeskMaxGen < 0 ? 0 : (sDeskMaxGen > 100 ? 100 : sDeskMaxGen);
  std::vector<std::string> lines = IniDeskBackLines(names, generations, ulOS2Version >= 210 && fDeskSysAttr == 1);
  return Finish(pointer.End(out.Commit(lines)));
}

// ---- Restore command files -------------------------------------------------------

namespace {

// The order counts: IniDeskSupRestoreLines takes entry 0 and entries 9 to 14 by index, so a row
// added or removed here has to be matched there. The dots in the parameter test keep both sides
// from being empty when no generation was typed.
const char* const kRestoreFirst[] = {
    "@ECHO OFF",
    "ECHO    This CMD File MUST NOT be run while PM and WPS are active.",
    "ECHO       If you have not booted from a floppy or are running",
    "ECHO       Shiftrun and have interrupted the Boot before PM is",
    "ECHO       started, then you MUST terminate this run of the CMD file",
    "ECHO       and Boot from a floppy or Reboot and use Shiftrun.",
    "ECHO    Hit CTRL-BREAK to terminate and try again.",
    "ECHO    Hit any other key to continue...",
    "PAUSE",
    "IF NOT .%1 == . GOTO HAVEPARM",
    "ECHO    You have not entered a generation number, therefore the default",
    "ECHO        generation, 01, will be used.",
    "ECHO    Hit CTRL-BREAK to terminate and try again.",
    "ECHO    Hit any other key to continue with generation 01...",
    "PAUSE",
};
// Reached when no generation was typed and archive 01 is missing. GOTO NOTFNDN repeats the message
// after each key, so the run can be left by Ctrl-Break alone and cannot fall through to the rows
// that erase the profiles. The last label is where a run with a parameter goes on.
const char* const kRestoreSecond[] = {
    "ECHO    Generation 01 cannot be found, you must try again with a",
    "ECHO       different generation.",
    "PAUSE",
    "GOTO NOTFNDN",
    ":HAVEPARM",
};
const char* const kRestoreThird[] = {
    "ECHO    Generation %1 cannot be found, you must try again with a",
    "ECHO       different generation.",
    "ECHO    The generation number must be 2 characters, so generation 1",
    "ECHO       must be entered as 01.",
    "PAUSE",
    "GOTO NOTFNDY",
    ":PASTPARM",
};
// The cleaner's exit code 0 skips the failure lines.
const char* const kRestoreFourth[] = {
    "IF NOT ERRORLEVEL 1 GOTO CLNGOOD",
    "ECHO    The Quendril run was not successful, therefore the restore",
    "ECHO       cannot continue.",
    "ECHO    Check the error message, fix the problem and retry the",
    "ECHO       Restore unless you are sure everything is okay.",
    "ECHO    If you want to continue, hit Enter, if you want to terminate",
    "ECHO       Hit Ctrl-Break",
    "PAUSE",
    ":CLNGOOD",
};
// These names have no directory. The archives were unpacked into the current directory, which the
// restore has set to the root of the desktop's drive.
const char* const kRestoreEnd[] = {"ERASE SYSBIN01.ZIP", "ERASE SYSBDR01.ZIP"};

template <size_t N>
void Put(std::vector<std::string>& lines, const char* const (&group)[N]) {
  for (const char* l : group) lines.push_back(l);
}

// The found unzip program: UNZIP32.EXE before UNZIP.EXE. 0, 1 after the
// message, -1 after a reported failure.
LONG FindUnzip(std::string& unzip) {
  // The second name is tried only when the first was not found. After a failed search, -1 goes
  // straight back and no message is shown here.
  LONG found = IniSearchPathName("UNZIP32.EXE", unzip);
  if (found == 1) found = IniSearchPathName("UNZIP.EXE", unzip);
  if (found == 1)
    Warn("The UNZIP.EXE File could not be found, the Restore cannot proceed without it.\n\n"
         "This file must be in a Directory that is included in the PATH= Environment Variable");
  return found;
}

// The "%1" rows of both restore files: the generation's archive, or 01.
void GenerationRows(std::vector<std::string>& lines, const std::string& unzip, const std::string& dir,
                    const char* base) {
  // The -j switch drops the stored directories, so the inner archives land in the current
  // directory, where the later rows name them without a path. The part with %1 is appended after
  // Format and must stay a single percent sign to work as the parameter.
  lines.push_back("IF .%1 == . GOTO NOPARM");
  lines.push_back(Format("\"%s\" -j \"%s", {unzip, dir}) + base + "%1\"");
  lines.push_back("GOTO AFTER");
  lines.push_back(":NOPARM");
  lines.push_back(Format("\"%s\" -j \"%s", {unzip, dir}) + base + "01\"");
  lines.push_back(":AFTER");
}

// The rows that find the generation's archive or say it is missing.
void FindRows(std::vector<std::string>& lines, const std::string& dir, const char* base) {
  // Must follow the parameter test of kRestoreFirst. Without a parameter the run falls into the
  // test for archive 01; with one it jumps to HAVEPARM, the end of kRestoreSecond. Both ways meet
  // at PASTPARM once the archive exists, so nothing has been erased when it does not.
  std::string b = base;
  lines.push_back("IF EXIST \"" + dir + b + "01.ZIP\" GOTO PASTPARM");
  lines.push_back(":NOTFNDN");
  lines.push_back("ECHO    " + dir + b + "01.ZIP - File Not Found");
  Put(lines, kRestoreSecond);
  lines.push_back("IF EXIST \"" + dir + b + "%1.ZIP\" GOTO PASTPARM");
  lines.push_back(":NOTFNDY");
  lines.push_back("ECHO    " + dir + b + "%1.ZIP - File Not Found");
  Put(lines, kRestoreThird);
}

// Passes the chosen generation on to another command file, or 01 when none was typed, so that all
// parts are restored from the same generation. The labels must be unique in the whole command
// file, hence a separate pair for each call.
void CallBlock(std::vector<std::string>& lines, const std::string& file, const char* have, const char* past) {
  lines.push_back(std::string("IF NOT .%1 == . GOTO ") + have);
  lines.push_back(Format("IF EXIST \"%s\" CALL \"%s\" 01", {file, file}));
  lines.push_back(std::string("GOTO ") + past);
  lines.push_back(std::string(":") + have);
  lines.push_back(Format("IF EXIST \"%s\" CALL \"%s\" %1", {file, file}));
  lines.push_back(std::string(":") + past);
}

// The full name is asked for so that a relative path counts on the current drive. The letter is
// upper case, so "c:" and "C:" compare equal; 0 means there is no drive letter, as with a network
// name.
char DriveOf(const std::string& path) {
  std::string full;
  if (DosQueryPathFullName(path.c_str(), full) != NO_ERROR || full.size() < 2 || full[1] != ':') return 0;
  return static_cast<char>(std::toupper(static_cast<unsigned char>(full[0])));
}

}  // namespace

// "C:\OS2\OS2.INI" gives "C:\OS2\OS2.PRV". In "C:\A.B\OS2" the last dot belongs to the directory,
// so the extension is appended instead: "C:\A.B\OS2.PRV".
std::string IniDeskPrvName(const std::string& profile) {
  size_t name = profile.find_last_of("\\/:");
  size_t dot = profile.find_last_of('.');
  if (dot == std::string::npos || (name != std::string::npos && dot < name)) return profile + ".PRV";
  return profile.substr(0, dot + 1) + "PRV";
}

// Puts the rows in the one order that works: find the archive, clear the desktop, keep copies if
// wanted, erase the profiles, unpack, then call the extra files. The erase comes after the archive
// has been found. The names must have been through CmdNames, and the desktop's must begin with a
// drive and root such as "C:\".
std::vector<std::string> IniDeskRestoreLines(const DESKRESTNAMES& n, BOOL fMakeCopy) {
  std::vector<std::string> lines;
  Put(lines, kRestoreFirst);
  FindRows(lines, n.dir, "SYSBCK");
  // CD with a drive changes that drive's directory but not the current drive, so the next row
  // switches to it. For "C:\DESKTOP" the rows are "CD C:\" and "C:", and everything unpacked later
  // without a path lands in that root.
  lines.push_back("CD " + n.desk.substr(0, 3));
  lines.push_back(n.desk.substr(0, 2));
  lines.push_back(Format("\"%s\" -i\"%s\"", {n.clean, n.desk}));
  Put(lines, kRestoreFourth);
  lines.push_back(Format("\"%s\" -R -S -H \"%s\"", {n.attrib, n.user}));
  lines.push_back(Format("\"%s\" -R -S -H \"%s\"", {n.attrib, n.sys}));
  if (fMakeCopy) {
    // An older copy may be read-only, which would stop COPY from replacing it, so its attributes
    // are cleared first. The label lets a first run, with no copy yet, skip that row.
    for (const auto& [profile, label] : {std::pair<std::string, const char*>{n.user, "NOPOS2"},
                                         std::pair<std::string, const char*>{n.sys, "NOPSYS"}}) {
      std::string prv = IniDeskPrvName(profile);
      lines.push_back(Format("IF NOT EXIST \"%s\" GOTO ", {prv}) + label);
      lines.push_back(Format("\"%s\" -R -S -H \"%s\"", {n.attrib, prv}));
      lines.push_back(std::string(":") + label);
      lines.push_back(Format("COPY \"%s\" \"%s\"", {profile, prv}));
    }
  }
  lines.push_back(Format("ERASE \"%s\"", {n.user}));
  lines.push_back(Format("ERASE \"%s\"", {n.sys}));
  GenerationRows(lines, n.unzip, n.dir, "SYSBCK");
  // The stored paths have no drive, so unpacking to the root of the desktop's drive puts the files
  // back where they were. The -o switch replaces existing files without asking, since nobody may
  // be there to answer.
  lines.push_back(Format("\"%s\" -o SYSBIN01 -d ", {n.unzip}) + n.desk.substr(0, 3));
  lines.push_back(Format("\"%s\" -o SYSBDR01 -d ", {n.unzip}) + n.desk.substr(0, 3));
  Put(lines, kRestoreEnd);
  lines.push_back(Format("\"%s\" -R -S -H \"%s\"", {n.attrib, n.user}));
  lines.push_back(Format("\"%s\" -R -S -H \"%s\"", {n.attrib, n.sys}));
  if (!n.sup.empty()) CallBlock(lines, n.sup, "HAVEGEN", "PASTSUP");
  if (!n.usr.empty()) CallBlock(lines, n.usr, "HAVEGENA", "PASTUSR");
  return lines;
}

std::vector<std::string> IniDeskSupRestoreLines(const std::string& dir, const std::string& unzip,
                                                const std::vector<std::string>& roots) {
  std::vector<std::string> lines;
  // Takes "@ECHO OFF" and the generation question but leaves out the warning about a running PM
  // and its pause, entries 1 to 8.
  lines.push_back(kRestoreFirst[0]);
  for (size_t i = 9; i < 15; ++i) lines.push_back(kRestoreFirst[i]);
  FindRows(lines, dir, "SUPBCK");
  GenerationRows(lines, unzip, dir, "SUPBCK");
  for (const std::string& root : roots) {
    // Each root must be a text such as "D:\": its first letter picks the archive SUPBACKD and the
    // whole text is the target of the unpacking.
    std::string archive = std::string("SUPBACK") + root[0];
    lines.push_back(Format("\"%s\" -o %s -d ", {unzip, archive}) + root);
    lines.push_back("ERASE \"" + archive + ".ZIP\"");
  }
  return lines;
}

LONG IniDeskBuildSupRestoreCmd() {
  // Does the work of Finish under this routine's own number, so an error is reported for the
  // restore and not for the backup.
  auto finish = [](LONG result) -> LONG {
    if (result != 0 && result != 1) {
      IniErrorExit(1, 191);
      return -1;
    }
    IniErrorExit(0, 191);
    return result;
  };
  char key[INI_OPTN_TEXT] = "";
  if (IniLoadString(INI_STR_SUPLIST, key, sizeof key) == 0) {
    IniErrorExit(1445, 191);
    return -1;
  }
  auto entry = [&](int k, std::string& value) -> bool {
    char name[INI_OPTN_TEXT + 8];
    std::snprintf(name, sizeof name, "%s%03d", key, k);
    if (IniOptnGet(0, name, sizeof name) != 0) return false;
    value = name;
    return true;
  };
  std::string first;
  if (!entry(1, first) || first.empty()) {
    Warn("The Supplemental Restore CMD File could not be built.\n\nThere are no Supplemental Files Defined.\n\n"
         "Use the Select Supplemental Files entry and then try again.");
    return finish(1);
  }
  WaitPointer pointer;
  std::string unzip;
  if (LONG found = FindUnzip(unzip); found != 0) return finish(pointer.End(found));
  std::string dir = BackupDir();
  std::string file = pchDeskDefRestoreSup ? pchDeskDefRestoreSup : "";
  if (dir.empty() || file.empty()) {
    Warn(kNamesMissing);
    return finish(pointer.End(1));
  }
  // Every entry's drive gets its unpack rows, whether its files are there
  // now or not: a restore is wanted most when they are gone.
  std::vector<std::string> roots;
  for (int k = 1; k <= 999; ++k) {
    std::string spec;
    if (!entry(k, spec)) return finish(pointer.End(-1));
    if (spec.empty()) break;
    // Unlike the backup, this loop needs just the drive and does not search for the files. An
    // entry without a drive letter is skipped, as there is no root to unpack it to.
    char letter = DriveOf(spec);
    if (letter == 0) continue;
    if (roots.empty() || roots.back()[0] != letter) roots.push_back(std::string(1, letter) + ":\\");
  }
  if (!CmdNames({&dir, &unzip})) return finish(pointer.End(1));
  CmdFile out;
  if (LONG created = out.Create(file); created != 0) return finish(pointer.End(created));
  IniDeskProgressBox box;
  if (!box.Show("Building CMD File")) {
    // The box failure is reported here with its own code. The pointer is still reset, but finish
    // is bypassed because it would report again with code 1.
    IniErrorExit(1409, 191);
    pointer.End(-1);
    return -1;
  }
  return finish(pointer.End(out.Commit(IniDeskSupRestoreLines(dir, unzip, roots))));
}

LONG IniDeskBuildRestoreCmd(ULONG ulQuiet) {
  auto finish = [](LONG result) -> LONG {
    if (result != 0 && result != 1) {
      IniErrorExit(1, 190);
      return -1;
    }
    IniErrorExit(0, 190);
    return result;
  };
  // The note is shown when its setting is on and the caller did not ask for quiet. Declining gives
  // 0, the same as a finished build, so 0 alone does not prove that a file was written.
  if (fBuildResAsk == 1 && ulQuiet == 0 &&
      Ask("Note Note Note\n\nOnce the Restore CMD file has been created, it will fail if the Desktop directory is "
          "changed, or if the unzip, attrib, or Quendril EXE files are moved.         The reason for this is that "
          "the generated CMD file contains the fully qualified name of all these items.\n\nDo you want to continue?",
          MB_YESNO) != MBID_YES)
    return finish(0);
  WaitPointer pointer;
  DESKRESTNAMES names;
  LONG found = FindUnzip(names.unzip);
  if (found == 0) {
    found = IniSearchPathName("QUENDRIL.EXE", names.clean);
    if (found == 1)
      Warn("The QUENDRIL.EXE File could not be found, the Restore cannot proceed without it.\n\n"
           "This file must be in a Directory that is included in the PATH= Environment Variable");
  }
  if (found == 0) {
    found = IniSearchPathName("ATTRIB.EXE", names.attrib);
    if (found == 1) Warn(kAttribMissing);
  }
  if (found != 0) return finish(pointer.End(found));
  std::string file = pchDeskDefRestore ? pchDeskDefRestore : "";
  LONG named = DeskFileNames(!file.empty(), 190, names.dir, names.desk, names.user, names.sys);
  if (named == kDeskExited) {
    pointer.End(-1);
    return -1;
  }
  if (named != 0) return finish(pointer.End(named));
  // The archive gives the profiles back on the desktop's drive: a profile
  // elsewhere would be erased and never come back.
  char deskDrive = DriveOf(names.desk);
  // With the desktop on C: and OS2.INI on D:, the rows would erase the one on D: and unpack it to
  // C:. The test uses the names before CmdNames, because a doubled percent sign would make them
  // different paths.
  for (const std::string* profile : {&names.user, &names.sys}) {
    if (DriveOf(*profile) != deskDrive) {
      Warn("The INI File " + *profile + " is not on the drive of the Desktop, " + names.desk.substr(0, 2) +
           ".\n\nThe Restore puts the INI Files back on the Desktop's drive, so no Restore CMD File can be built "
           "for it.");
      return finish(pointer.End(1));
    }
  }
  if (!CmdNames({&names.dir, &names.unzip, &names.clean, &names.attrib, &names.user, &names.sys, &names.desk}))
    return finish(pointer.End(1));
  CmdFile out;
  if (LONG created = out.Create(file); created != 0) return finish(pointer.End(created));
  IniDeskProgressBox box;
  if (!box.Show("Building CMD File")) {
    IniErrorExit(1409, 190);
    pointer.End(-1);
    return -1;
  }
  if (fDeskAutoSup == 1) {
    std::string sup = pchDeskDefRestoreSup ? pchDeskDefRestoreSup : "";
    if (Exists(sup)) {
      names.sup = sup;
    } else if (Ask("You have selected to have the Supplemental Restore done at the same time as the normal "
                   "Restore.\n\nHowever, the Supplemental Restore CMD File has not been built or cannot be found.\n\n"
                   "Do you want to create it now?",
                   MB_YESNO) == MBID_YES) {
      // As in the backup, 1 drops the CALL block and the main restore is still built, while -1
      // ends the whole build and the temporary file is removed.
      LONG built = IniDeskBuildSupRestoreCmd();
      if (built == -1) return finish(pointer.End(-1));
      if (built == 0) names.sup = sup;
    }
  }
  std::string usr = pchDeskDefRestoreUsr ? pchDeskDefRestoreUsr : "";
  if (!usr.empty()) {
    if (Exists(usr)) {
      names.usr = usr;
    } else {
      Warn("You have selected a User Restore CMD File.\n\nHowever, the User Restore CMD File cannot be found so it "
           "will not be CALLed during the Desktop Restore.");
    }
  }
  if (!CmdNames({&names.sup, &names.usr})) return finish(pointer.End(1));
  // The rows are built first, then written and moved into place, and only after that is the
  // pointer reset and the result reported. A failed write therefore still ends with its message
  // and 1.
  return finish(pointer.End(out.Commit(IniDeskRestoreLines(names, fDeskMakeBackup == 1))));
}
