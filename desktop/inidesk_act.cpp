// The desktop menu's actions: the backups that run their command files,
// the three restores that run inside the program, the choice of a backup
// generation, and the description a generation carries in its ".COMMENTS"
// extended attribute.
//
// A description goes only onto an archive that the session just ended
// wrote: the command processor gives no exit code back, so the archive's
// write time is the only sign that the backup really ran.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "browser/inimenu.h"
#include "core/inicommn.h"
#include "core/inicond.h"
#include "core/inieacom.h"
#include "core/inigfile.h"
#include "core/iniglob.h"
#include "core/inihost.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "core/iniutil_prog.h"
#include "desktop/inidesk.h"
#include "desktop/inidesk_box.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosmisc.h"
#include "platform/dos/dospath.h"
#include "platform/pm/pmwin.h"
#include "platform/prf/prf.h"
#include "platform/wps/wps.h"

namespace {

// These numbers are the second argument of IniErrorExit and name the action in whose name a code
// is reported. Nested routines pass their own, so one failure can go through Report once for
// IniDeskGetGen and again for the action that called it.
constexpr ULONG INI_ID_DOBACKUP = 130;
constexpr ULONG INI_ID_DOSUPBACKUP = 192;
constexpr ULONG INI_ID_DOSUPRESTORE = 193;
constexpr ULONG INI_ID_RESTOREID = 125;
constexpr ULONG INI_ID_RESETATTR = 128;
constexpr ULONG INI_ID_RESETINI = 129;
constexpr ULONG INI_ID_GETGEN = 194;
constexpr ULONG INI_ID_ADDNAME = 232;
constexpr ULONG INI_ID_BACKDESC = 233;

constexpr USHORT EAT_ASCII_TYPE = 0xFFFD;
// Bounds the typed text at 359 characters. With the zero and the four header bytes a stored value
// is at most 364 bytes, well inside the 16-bit length fields that PutComments fills.
constexpr ULONG INI_DESC_MAX = 360;  // the string dialog's room, zero included

const char* const kNoDesktopInfo = "The Desktop information could not be found in the INI File";
const char* const kNoDesktop = "The Desktop, <WP_DESKTOP>, Could not be found.\n\nThe Restore cannot be done without it.";

// The owner matters only for messages raised from inside a dialog: FillDescriptions passes its own
// window, while the actions use the desktop default.
void Warn(const std::string& text, HWND owner = HWND_DESKTOP) {
  WinMessageBox(HWND_DESKTOP, owner, text.c_str(), pchIniClass, 0, MB_OK | MB_WARNING | MB_MOVEABLE);
}

bool AskYes(const std::string& text, ULONG icon = MB_QUERY) {
  return WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text.c_str(), pchIniClass, 0, MB_YESNO | icon | MB_MOVEABLE) ==
         MBID_YES;
}

// Pads to at least two digits, as the archive names need: 3 gives "03", and 100 gives "100" with
// three.
std::string Two(LONG g) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02ld", static_cast<long>(g));
  return buf;
}

// The upper bound of 100 keeps the loop in FillDescriptions within the 101 entries of
// alGeneration; a negative setting becomes 0, which the dialog refuses.
LONG Clamp(LONG g) { return g < 0 ? 0 : (g > 100 ? 100 : g); }

// Strips trailing slashes and puts one backslash back, so that a file name can be appended
// directly: "C:\BK" and "C:\BK\\" both give "C:\BK\". An unset directory stays empty, and callers
// test for that before they build a path.
std::string BackupDir() {
  std::string dir = pchDeskDefDirectory ? pchDeskDefDirectory : "";
  while (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  if (!dir.empty()) dir += '\\';
  return dir;
}

// An empty path, a failed query and a directory of that name all count as not there.
bool Exists(const std::string& path) {
  FILESTATUS3 st;
  return !path.empty() && DosQueryPathInfo(path.c_str(), &st) == NO_ERROR && !(st.attrFile & FILE_DIRECTORY);
}

// A local time as one comparable number, at the two seconds a file's
// write time keeps.
ULONG TimeKey(ULONG year, ULONG month, ULONG day, ULONG hours, ULONG minutes, ULONG twosecs) {
  // Each multiplier is larger than the greatest value of the field added after it (month 12 under
  // 13, day 31 under 32, two-second units 29 under 30), so keys sort exactly as the times do. The
  // largest file date, year 127 after 1980, gives about 2.3 billion, which still fits 32 unsigned
  // bits.
  return ((((year * 13 + month) * 32 + day) * 24 + hours) * 60 + minutes) * 30 + twosecs;
}

// Counts years from 1980, as file dates do, and halves the seconds downward. A start at 10:00:05
// gives unit 2, the same unit as a file written in that second, so a very quick backup still
// passes WrittenSince.
ULONG Now() {
  DATETIME dt;
  DosGetDateTime(&dt);
  ULONG year = dt.year >= 1980 ? dt.year - 1980u : 0u;
  return TimeKey(year, dt.month, dt.day, dt.hours, dt.minutes, dt.seconds / 2u);
}

// Whether the file was last written at or after the key.
bool WrittenSince(const std::string& path, ULONG since) {
  FILESTATUS3 st;
  // A key of 0 means that no session was waited for, so no file can qualify, however new it is.
  if (since == 0 || DosQueryPathInfo(path.c_str(), &st) != NO_ERROR) return false;
  ULONG written = TimeKey(st.fdateLastWrite.year, st.fdateLastWrite.month, st.fdateLastWrite.day,
                          st.ftimeLastWrite.hours, st.ftimeLastWrite.minutes, st.ftimeLastWrite.twosecs);
  return written >= since;
}

// The start of the last backup session this run waited for; 0 none.
ULONG ulSessionStart = 0;

// Ties the wait pointer to a scope, so that each early return of an action puts the normal pointer
// back.
class WaitPointer {
 public:
  WaitPointer() { IniUtilSetWaitPointer(); }
  ~WaitPointer() { IniUtilResetPointer(); }
};

// Actions also leave through here with code 0, so IniErrorExit is called on success and on cancel
// too. The code comes back unchanged, which lets callers write it as a return expression.
ULONG Report(ULONG code, ULONG routine) {
  IniErrorExit(code, routine);
  return code;
}

// Runs a command file through the command processor, visible.
ULONG RunCmd(const std::string& file, const std::string& parameter, ULONG wait) {
  // The outer pair of quotes is for the command processor, which strips one pair after /C; the
  // inner pair then keeps a path with blanks together. With file C:\A B.CMD and parameter 01 the
  // text is /C ""C:\A B.CMD" 01".
  std::string args = parameter.empty() ? "/C \"\"" + file + "\"\"" : "/C \"\"" + file + "\" " + parameter + "\"";
  return IniRunProgram(nullptr, args.c_str(), 1, wait);
}

// Result 0 means found, 1 not found and already told to the user, and -1 a failed search.
// UNZIP.EXE is tried only after a plain "not found", so a failed search is passed on at once.
LONG FindUnzip(std::string& unzip) {
  LONG found = IniSearchPathName("UNZIP32.EXE", unzip);
  if (found == 1) found = IniSearchPathName("UNZIP.EXE", unzip);
  if (found == 1)
    Warn("The UNZIP.EXE File could not be found, the Restore cannot proceed without it.\n\n"
         "This file must be in a Directory that is included in the PATH= Environment Variable");
  return found;
}

// Gives the same results as FindUnzip, so callers can chain the two and map the last one: -1
// becomes error 1, while 1 ends the action quietly because the message has been shown.
LONG FindProgram(PCSZ name, std::string& path) {
  LONG found = IniSearchPathName(name, path);
  if (found == 1)
    Warn(std::string("The ") + name +
         " File could not be found, the Restore cannot proceed without it.\n\n"
         "This file must be in a Directory that is included in the PATH= Environment Variable");
  return found;
}

// The shown file, closed for a restore and opened again at its end.
class ShownFile {
 public:
  // false after a failure (reported by the called routine).
  bool Close() {
    // Pending changes are written before anything is closed. If that fails, or no file is shown,
    // closed_ stays false and Reopen has nothing to do.
    if (IniUpdatePrf(1) != 0) return false;
    if (hiniCurrent == 0) return true;
    fEA_ = fEACurrentFile;
    fEANewFile = fEACurrentFile;
    ULONG rc = IniEAClosePrf(hiniCurrent, pchCurrentWindow);
    // The handle is dropped and the file marked closed even when the close reports an error. The
    // caller then skips the restore, but its Reopen still brings the shown file back.
    hiniCurrent = 0;
    closed_ = true;
    return rc == 0;
  }
  // false when the open failed.
  bool Reopen() {
    if (!closed_ || pchCurrentWindow == nullptr) return true;
    // Cleared before the open, so a second call does not open the file twice.
    closed_ = false;
    hiniCurrent = IniEAOpenPrf(pchCurrentWindow, fEA_);
    if (hiniCurrent == 0) return false;
    // fEACurrentFile is taken over only after a successful open; a failed one leaves it as it was.
    fEACurrentFile = fEANewFile;
    return true;
  }

 private:
  bool closed_ = false;
  BOOL fEA_ = FALSE;
};

// Names as they go into a temporary command file; false after telling the
// user which one a command line would act on.
bool CmdNames(std::vector<std::string*> names) {
  // Works in place and stops at the first bad name, so after false some names may already have
  // doubled percent signs and the whole set must be given up. After true the strings fit only a
  // command file: "C:\50%" has become "C:\50%%". A caller that still needs the real path passes a
  // copy, as ResetIni does.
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

// Writes the lines to a new temporary command file. 0 written (name set),
// 1 after a message, 620/605 after the name's own report.
ULONG WriteTempCmd(const std::vector<std::string>& lines, std::string& name) {
  PSZ temp = IniCreateFileName("CMD");
  if (temp == nullptr) return 1;
  // The name is copied so that the allocated string can be freed here; the caller owns the file
  // itself and deletes it after the run.
  name = temp;
  IniFree(temp);
  std::FILE* f = PlatFopen(name.c_str(), "w");
  if (f == nullptr) {
    char text[CCHMAXPATH + 40];
    std::snprintf(text, sizeof text, "Could not Open - %s", name.c_str());
    Warn(text);
    return 1;
  }
  std::string body;
  for (const std::string& l : lines) body += l + "\n";
  bool ok = std::fwrite(body.data(), 1, body.size(), f) == body.size();
  // The close is evaluated first, so the file is closed even after a short write, and its result
  // counts because buffered text may reach the disk only then. A partly written file is deleted
  // rather than left to be run.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    DosDelete(name.c_str());
    Warn("Could not Open - " + name);
    return 1;
  }
  return 0;
}

// The ".COMMENTS" text of a held list, bounded by the value's own length
// and by its text length field; false when there is none of type text.
bool CommentsText(const HoldFEA* list, std::string& text) {
  for (const HoldFEA* h = list; h != nullptr; h = h->Next) {
    // The name is compared with regard to case, and the first match decides: if it is too short or
    // of another type, no later entry is looked at.
    if (h->Name == nullptr || std::strcmp(h->Name, ".COMMENTS") != 0) continue;
    if (h->Value == nullptr || h->ValueLen < 4) return false;
    USHORT type = static_cast<USHORT>(h->Value[0] | (h->Value[1] << 8));
    if (type != EAT_ASCII_TYPE) return false;
    // The value starts with two 16-bit numbers, low byte first: the type, then the text length.
    // The bytes FD FF 03 00 'a' 'b' 00 give length 3, and the cut at the zero leaves "ab".
    size_t len = static_cast<size_t>(h->Value[2] | (h->Value[3] << 8));
    size_t room = h->ValueLen - 4u;
    // The length field comes from the file and may claim more than is held, so the bytes really
    // present after the header set the limit.
    if (len > room) len = room;
    text.assign(reinterpret_cast<const char*>(h->Value + 4), len);
    size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return true;
  }
  return false;
}

// Releases both halves of a request, the held list and the duplicated path, and is called after
// failures as well as after success.
void FreeRequest(EAT& eat) {
  IniEAFreeHoldEA(&eat);
  IniFree(eat.Current);
  eat.Current = nullptr;
}

// Puts the text as the only ".COMMENTS" of the list. 0 or 1 (memory).
ULONG PutComments(EAT& eat, const std::string& text) {
  // The stored length counts the zero: "Old" has n = 4, a value of 8 bytes and the length bytes 04
  // 00. CommentsText cuts that zero off again when reading.
  size_t n = text.size() + 1;  // with its zero
  ULONG valueLen = static_cast<ULONG>(n + 4);
  BYTE* value = static_cast<BYTE*>(IniMalloc(valueLen, 1));
  if (value == nullptr) return 1;
  value[0] = 0xFD;
  value[1] = 0xFF;
  value[2] = static_cast<BYTE>(n & 0xFF);
  value[3] = static_cast<BYTE>(n >> 8);
  std::memcpy(value + 4, text.c_str(), n);
  HoldFEA* found = nullptr;
  HoldFEA* last = nullptr;
  // One pass finds both the entry to replace and the end of the list to append to, so the other
  // attributes keep their place and content.
  for (HoldFEA* h = eat.Holds; h != nullptr; h = h->Next) {
    if (found == nullptr && h->Name != nullptr && std::strcmp(h->Name, ".COMMENTS") == 0) found = h;
    last = h;
  }
  if (found == nullptr) {
    found = static_cast<HoldFEA*>(IniCalloc(1, sizeof(HoldFEA), 1));
    if (found == nullptr) {
      // The value does not belong to the list yet, so it must be freed here. Once it is linked in,
      // FreeRequest releases it with the rest.
      IniFree(value);
      return 1;
    }
    found->Flag = 0;
    if (last != nullptr) last->Next = found;
    else eat.Holds = found;
  } else {
    // An existing entry is reused in place: its old contents are released first and its links
    // stay, so the rest of the list is not touched.
    IniEAFreeEDC(found);
    IniFree(found->Name);
    IniFree(found->Value);
  }
  found->Name = IniStrDup(".COMMENTS", 1);
  // The name length does not count the zero, unlike the text length in the value.
  found->NameLen = 9;
  found->Value = value;
  found->ValueLen = static_cast<USHORT>(valueLen);
  found->EAType = EAT_ASCII_TYPE;
  found->ValidVal = 1;
  return found->Name == nullptr ? 1 : 0;
}

// One description write, with the text that a first pass asked for. 0,
// 1 (a failure reported by the called routine) or the EA library's code.
ULONG AddName(ULONG kind, std::string& text, bool& asked) {
  std::string archive, word;
  if (kind == 3402 || kind == 3412) {
    // A kind whose naming option is off, or whose directory is not set, is no error: the function
    // returns 0 and writes nothing.
    std::string dir = BackupDir();
    if (fDeskNameBackup != 1 || dir.empty()) return 0;
    archive = dir + (kind == 3402 ? "SYSBCK01.ZIP" : "SUPBCK01.ZIP");
    word = kind == 3402 ? "Desktop" : "Supplemental";
  } else if (kind == 3408) {
    if (fPortNameBackup != 1 || pchPortDefDirectory == nullptr || pchPortDefDirectory[0] == 0) return 0;
    // The portable directory is joined exactly as stored, without the backslash handling of
    // BackupDir.
    archive = std::string(pchPortDefDirectory) + (pchPortDefBack ? pchPortDefBack : "") + "01.WPS";
    word = "Portable";
  } else {
    return 0;
  }
  if (!Exists(archive)) return 0;
  // Only an archive that the session just ended wrote gets the text: an
  // older generation 01 keeps its own.
  if (!WrittenSince(archive, ulSessionStart)) return 0;
  // The text and the asked flag belong to the caller, so one answer serves a desktop archive and
  // its supplemental one. If the first archive was skipped, asked is still false and the second
  // call shows the dialog under its own title.
  if (!asked) {
    char buffer[INI_DESC_MAX] = "";
    std::string title = word + " Backup Generation Description";
    LONG got = IniDlgGetString(hwndMain, 0, buffer, sizeof buffer, title.c_str());
    if (got == 1) return 2;  // cancelled: nothing written anywhere
    if (got != 0) return 1;
    asked = true;
    text = buffer;
    // OK on an empty field gives a dated text instead: on 5 March 2024 at 9:07 it is "Backup
    // Created on 03/05/24 at 09:07".
    if (text.empty()) {
      DATETIME now{};
      DosGetDateTime(&now);
      char dated[64];
      std::snprintf(dated, sizeof dated, "Backup Created on %02u/%02u/%02u at %02u:%02u", unsigned{now.month},
                    unsigned{now.day}, now.year % 100u, unsigned{now.hours}, unsigned{now.minutes});
      text = dated;
    }
  }
  EAT eat{};
  eat.Current = IniStrDup(archive.c_str(), 1404);
  if (eat.Current == nullptr) return 1;
  // The attributes on the file are read first, the comment is changed in that list and the list is
  // handed back to be written. Each step runs only if the one before it gave 0, and the request is
  // freed in every case.
  ULONG rc = IniEAGetEA(&eat);
  if (rc == 0) rc = PutComments(eat, text);
  if (rc == 0) rc = IniEAAddToFile(&eat, 3);
  FreeRequest(eat);
  return rc;
}

}  // namespace

void IniDeskSetSessionStart(ULONG ulKey) { ulSessionStart = ulKey; }
ULONG IniDeskSessionNow() { return Now(); }

ULONG IniAddBackupName(ULONG ulKind) {
  std::string text;
  bool asked = false;
  ULONG rc = AddName(ulKind, text, asked);
  // The supplemental archive follows only after a result of 0, so Cancel in the first dialog also
  // ends the second write. Skipping the desktop archive gives 0 as well and does not stop it.
  if (rc == 0 && ulKind == 3402 && fDeskAutoSup == 1) rc = AddName(3412, text, asked);
  // Cancel is a normal end for the caller and not an error to report.
  if (rc == 2) rc = 0;
  return Report(rc, INI_ID_ADDNAME);
}

BOOL IniDeskCommentsText(const HoldFEA* list, std::string& text) { return CommentsText(list, text) ? TRUE : FALSE; }

// Repeats until an existing archive is chosen or the user gives up. A return of 0 does not mean
// that there is a choice: callers check the code first and then *ppszOut for null, and they free
// the string.
ULONG IniDeskGetGen(LONG lDefault, PSZ* ppszOut, ULONG ulType) {
  *ppszOut = nullptr;
  char answer[16];
  std::snprintf(answer, sizeof answer, "%02ld", static_cast<long>(lDefault));
  ULONG kind = ulType == 3 ? 3412 : 3402;
  for (;;) {
    LONG generation = 0;
    if (fDeskNameBackup == 1) {
      // One variable carries the kind into the dialog and the generation out of it, so it is set
      // again on each pass; otherwise a retry would hand the last generation over as a kind.
      ULONG chosen = kind;
      ULONG result = WinDlgBox(HWND_DESKTOP, hwndMain, IniBackDescDlgProc, 0, INI_DLG_BACKDESC, &chosen);
      if (result == 0xFFFF) return Report(1419, INI_ID_GETGEN);
      if (result != 1) return Report(0, INI_ID_GETGEN);
      generation = static_cast<LONG>(chosen);
    } else {
      for (;;) {
        // The limit of 3 leaves room for two digits and the zero.
        LONG got = IniDlgGetString(hwndMain, 0, answer, 3, "Backup Generation to Use");
        if (got == 1) return Report(0, INI_ID_GETGEN);
        if (got != 0) return Report(1, INI_ID_GETGEN);
        // A digit in front is enough, because atol stops at the first character that is not one:
        // "7x" is taken as 7.
        if (answer[0] >= '0' && answer[0] <= '9') break;
        char text[80];
        std::snprintf(text, sizeof text, "%s - is an invalid response.\n\nDo you want to try again?", answer);
        if (!AskYes(text, MB_WARNING)) return Report(0, INI_ID_GETGEN);
      }
      generation = std::atol(answer);
    }
    char path[CCHMAXPATH + 16];
    // With the directory C:\BK and generation 3, type 1 checks C:\BK\SYSBCK03.ZIP and returns that
    // path. Type 3 checks C:\BK\SUPBCK03.ZIP but returns just "03".
    std::snprintf(path, sizeof path, "%sS%sBCK%02ld.ZIP", BackupDir().c_str(), ulType == 3 ? "UP" : "YS",
                  static_cast<long>(generation));
    if (!Exists(path)) {
      if (!AskYes(std::string(path) + " - Does not exist.\n\nDo you want to try again?", MB_WARNING))
        return Report(0, INI_ID_GETGEN);
      continue;
    }
    std::string result = ulType == 3 ? Two(generation) : std::string(path);
    *ppszOut = IniStrDup(result.c_str(), 1404);
    return Report(*ppszOut == nullptr ? 1404 : 0, INI_ID_GETGEN);
  }
}

namespace {

// The two backups: build the file, run it, describe what it wrote.
ULONG DoBackup(bool desktop) {
  ULONG routine = desktop ? INI_ID_DOBACKUP : INI_ID_DOSUPBACKUP;
  LONG built = desktop ? IniDeskBuildBackCmd() : IniDeskBuildSupBackCmd();
  // A builder's 1 means that the user was told or cancelled, so the action ends with 0; only -1
  // becomes an error. The same mapping is used for each command file built here.
  if (built != 0) return Report(built == -1 ? 1 : 0, routine);
  // The matching restore command file is written before the backup runs, and the backup does not
  // start unless that worked. The argument 1 keeps the builder from showing its note first.
  if (desktop && fDeskAutoRest == 1) {
    built = IniDeskBuildRestoreCmd(1);
    if (built != 0) return Report(built == -1 ? 1 : 0, routine);
  }
  WaitPointer pointer;
  IniDeskProgressBox box;
  if (!box.Show(desktop ? "Doing Desktop Backup" : "Doing Supplemental Backup")) return Report(1409, routine);
  // A description can go only onto a finished archive, so naming backups forces the wait. Without
  // it the action returns while the command file may still be running.
  const bool wait = fDeskNameBackup == 1 || fToolsSpecial;
  std::string file = desktop ? (pchDeskDefBack ? pchDeskDefBack : "") : (pchDeskDefBackSup ? pchDeskDefBackSup : "");
  ulSessionStart = 0;
  // Taken before the start, so that an archive written at any moment of the run compares as new.
  // The key is published only after a waited run and is cleared after the description; a run not
  // waited for therefore leaves 0 and gets no text.
  ULONG start = Now();
  ULONG rc = RunCmd(file, "", wait ? 1 : 0);
  // Closed before IniAddBackupName, which may open a dialog of its own.
  box.Close();
  if (rc != 0) return Report(1, routine);  // reported by the start; no description
  if (wait) ulSessionStart = start;
  rc = IniAddBackupName(desktop ? 3402 : 3412);
  ulSessionStart = 0;
  return Report(rc == 0 ? 0 : 1, routine);
}

}  // namespace

ULONG IniDeskDoBackup() { return DoBackup(true); }
ULONG IniDeskDoSupBackup() { return DoBackup(false); }

ULONG IniDeskDoSupRestore() {
  PSZ generation = nullptr;
  // The generation is settled before the command file is built, so a cancel here leaves the
  // existing file alone.
  if (IniDeskGetGen(1, &generation, 3) != 0) return Report(1, INI_ID_DOSUPRESTORE);
  if (generation == nullptr) return Report(0, INI_ID_DOSUPRESTORE);
  std::string gen = generation;
  IniFree(generation);
  LONG built = IniDeskBuildSupRestoreCmd();
  if (built != 0) return Report(built == -1 ? 1 : 0, INI_ID_DOSUPRESTORE);
  WaitPointer pointer;
  IniDeskProgressBox box;
  if (!box.Show("Doing Supplemental Restore")) return Report(1409, INI_ID_DOSUPRESTORE);
  // The two-digit generation goes to the command file as its parameter. The run is not waited for,
  // so 0 here says only that it was started.
  ULONG rc = RunCmd(pchDeskDefRestoreSup ? pchDeskDefRestoreSup : "", gen, 0);
  return Report(rc == 0 ? 0 : 1, INI_ID_DOSUPRESTORE);
}

ULONG IniDeskRestoreID() {
  if (fResIDAsk == 1 && !AskYes("You are about to reset the ID of your Desktop.\n\nDo you want to continue?"))
    return Report(0, INI_ID_RESTOREID);
  WaitPointer pointer;
  std::string path;
  LONG located = IniDeskLocate(path);
  if (located == 1409) return Report(1409, INI_ID_RESTOREID);
  if (located != 0) return Report(1, INI_ID_RESTOREID);
  if (path.empty()) {
    Warn(kNoDesktopInfo);
    return Report(0, INI_ID_RESTOREID);
  }
  {
    // The inner block takes the progress box down before the success message appears.
    IniDeskProgressBox box;
    if (!box.Show("Doing Restore")) return Report(1409, INI_ID_RESTOREID);
    // The folder is found by its path, since its object ID is the very thing being restored. The
    // setup string then gives the object at that path the ID <WP_DESKTOP>.
    HOBJECT object = WinQueryObject(path.c_str());
    if (object == 0) return Report(1410, INI_ID_RESTOREID);
    if (!WinSetObjectData(object, "objectid=<WP_DESKTOP>")) return Report(1411, INI_ID_RESTOREID);
  }
  Warn("The Desktop ID Restore was Successful");
  return Report(0, INI_ID_RESTOREID);
}

namespace {

// The steps of the directory restore between closing and reopening the
// shown file.
ULONG ResetAttr() {
  PSZ found = IniDeskGetDeskDir();
  // Null is a failure already reported by the lookup; an empty string means that no desktop is
  // recorded, which needs a message here but is not an error.
  if (found == nullptr) return 1;
  std::string desk = found;
  IniFree(found);
  if (desk.empty()) {
    Warn(kNoDesktop);
    return 0;
  }
  PSZ chosen = nullptr;
  if (IniDeskGetGen(1, &chosen, 1) != 0) return 1;
  if (chosen == nullptr) return 0;
  std::string archive = chosen;
  IniFree(chosen);
  std::string unzip, clean;
  LONG got = FindUnzip(unzip);
  if (got == 0) got = FindProgram("QUENDRIL.EXE", clean);
  if (got != 0) return got == -1 ? 1 : 0;
  // This is the last check before anything is changed: the folder, archive and both programs are
  // known by now, and a refused name ends the action with its own message.
  if (!CmdNames({&desk, &unzip, &clean, &archive})) return 0;
  std::vector<std::string> lines = {
      "CD " + desk.substr(0, 3),
      desk.substr(0, 2),
      "\"" + clean + "\" -i\"" + desk + "\"",
      "\"" + unzip + "\" -j \"" + archive + "\"",
      ":AFTER",
      "\"" + unzip + "\" -o SYSBDR01",
      "ERASE SYSBIN01.ZIP",
      "ERASE SYSBDR01.ZIP",
  };
  std::string temp;
  if (WriteTempCmd(lines, temp) != 0) return 0;
  ULONG rc = 0;
  {
    IniDeskProgressBox box;
    if (!box.Show("Restoring Desktop Directory")) {
      DosDelete(temp.c_str());
      return 1409;
    }
    // The wait is needed twice: the command file is deleted right after, and the desktop reset
    // must come after the unpacking.
    rc = RunCmd(temp, "", 1);
    // Deleted before the run's own result is looked at, so a failed start leaves no file behind. A
    // failed delete takes precedence over that result.
    if (DosDelete(temp.c_str()) != NO_ERROR) return 1413;
  }
  if (rc != 0) return 1;
  IniDeskProgressBox box;
  if (!box.Show("Resetting WPS")) return 1409;
  return IniResetDesk() == 0 ? 0 : 1;
}

// Whether a restored profile can be switched onto: present, not empty,
// and opening as a profile.
bool UsableProfile(const std::string& name) {
  FILESTATUS3 st;
  // Existence and size are tested before the open, so a missing or empty file never reaches
  // PrfOpenProfile.
  if (DosQueryPathInfo(name.c_str(), &st) != NO_ERROR || st.cbFile == 0) return false;
  HINI hini = PrfOpenProfile(habMain, name.c_str());
  if (hini == 0) return false;
  PrfCloseProfile(hini);
  return true;
}

// Completes a relative path first and returns the letter in upper case, so "c:\os2" and
// "C:\Desktop" compare equal. A path without a drive letter gives 0.
char DriveOf(const std::string& path) {
  std::string full;
  if (DosQueryPathFullName(path.c_str(), full) != NO_ERROR || full.size() < 2 || full[1] != ':') return 0;
  return static_cast<char>(std::toupper(static_cast<unsigned char>(full[0])));
}

// The unpack between the two halves of the switch; false when the restore
// did not run to its end.
bool RunIniRestore(const std::string& desk, const std::string& archive, const std::string& unzip,
                   const std::string& attrib, const std::string& user, const std::string& sys, ULONG& code) {
  // The work again happens in the root of the desktop's drive, and SYSBIN01 is unpacked over
  // existing files. The attribute lines come last, so that the restored profiles are left without
  // read-only, system and hidden flags.
  std::vector<std::string> lines = {
      "CD " + desk.substr(0, 3),
      desk.substr(0, 2),
      "\"" + unzip + "\" -j \"" + archive + "\"",
      "\"" + unzip + "\" -o SYSBIN01",
      "ERASE SYSBIN01.ZIP",
      "ERASE SYSBDR01.ZIP",
      "\"" + attrib + "\" -R -S -H \"" + user + "\"",
      "\"" + attrib + "\" -R -S -H \"" + sys + "\"",
  };
  std::string temp;
  // The user has seen the message, so code keeps the caller's 0. It is set only for a box that
  // cannot be shown and for a failed delete.
  if (WriteTempCmd(lines, temp) != 0) return false;
  IniDeskProgressBox box;
  if (!box.Show("Restoring Desktop INI Files")) {
    DosDelete(temp.c_str());
    code = 1409;
    return false;
  }
  ULONG rc = RunCmd(temp, "", 1);
  if (DosDelete(temp.c_str()) != NO_ERROR) {
    code = 1413;
    return false;
  }
  return rc == 0;
}

ULONG ResetIni() {
  std::string unzip, attrib;
  LONG got = FindUnzip(unzip);
  if (got == 0) got = FindProgram("ATTRIB.EXE", attrib);
  if (got != 0) return got == -1 ? 1 : 0;
  PSZ found = IniDeskGetDeskDir();
  if (found == nullptr) return 1;
  std::string desk = found;
  IniFree(found);
  if (desk.empty()) {
    Warn(kNoDesktop);
    return 0;
  }
  // Copied now because the switch to temporary copies changes what prfproMain names; these
  // originals are the targets of the restore and of the fallback.
  std::string user = prfproMain.pszUserName ? prfproMain.pszUserName : "";
  std::string sys = prfproMain.pszSysName ? prfproMain.pszSysName : "";
  // The archive gives the profiles back on the desktop's drive only.
  char deskDrive = DriveOf(desk);
  for (const std::string* p : {&user, &sys}) {
    if (DriveOf(*p) != deskDrive) {
      Warn(*p + " is not on the drive of the Desktop, so the Restore of the INI Files cannot put it back.");
      return 0;
    }
  }
  PSZ chosen = nullptr;
  if (IniDeskGetGen(1, &chosen, 1) != 0) return 1;
  if (chosen == nullptr) return 0;
  std::string archive = chosen;
  IniFree(chosen);
  // The command file gets the versions with doubled percent signs, while the drive checks,
  // UsableProfile and the file calls keep using the real paths.
  std::string deskText = desk, unzipText = unzip, attribText = attrib, userText = user, sysText = sys;
  if (!CmdNames({&deskText, &unzipText, &attribText, &userText, &sysText, &archive})) return 0;

  // Onto temporary copies; the restore goes on only when the pair really
  // moved onto them.
  ULONG rc = IniCondenseFile(48, 0, 3, 1);
  std::string tempUser = prfproMain.pszUserName ? prfproMain.pszUserName : "";
  std::string tempSys = prfproMain.pszSysName ? prfproMain.pszSysName : "";
  if (rc != 0) return 1;
  // If either profile is still the original, the function stops before the unpacking, which would
  // otherwise overwrite a profile in use.
  if (PlatPathsEqual(tempUser.c_str(), user.c_str()) || PlatPathsEqual(tempSys.c_str(), sys.c_str())) return 0;

  ULONG code = 0;
  bool ran = RunIniRestore(deskText, archive, unzipText, attribText, userText, sysText, code);
  // A pair that did not come back whole is not switched onto: both
  // profiles get their copies back, so that the pair stays one of a kind.
  bool complete = ran && UsableProfile(user) && UsableProfile(sys);
  if (!complete) {
    for (const auto& [name, temp] : {std::pair<const std::string&, const std::string&>{user, tempUser},
                                     std::pair<const std::string&, const std::string&>{sys, tempSys}}) {
      // The read-only flag is removed first, because it would block the delete and the copy.
      IniUtilFixRO(name.c_str());
      DosDelete(name.c_str());
      // A failed copy sets code only if it is still 0, so an earlier 1409 or 1413 remains the one
      // reported.
      if (DosCopy(temp.c_str(), name.c_str(), DCPY_EXISTING) != NO_ERROR && code == 0) code = 1;
    }
    Warn("The Restore of the Desktop INI Files did not take place.\n\n"
         "The INI Files in use before the Restore will be used again.");
  }
  // Runs after a failed unpack as well, since the pair is on the temporary copies by now and has
  // to come back. It must follow the copying above, which puts the files in place that it switches
  // onto.
  rc = IniCondenseFile(48, 0, 3, 2);
  if (code != 0) return code;
  return rc == 0 ? 0 : 1;
}

}  // namespace

ULONG IniDeskResetAttr() {
  if (fResetAttrAsk == 1 &&
      !AskYes("You are about to reset your Desktop Directory.\n\nDO NOT DO ANYTHING ELSE DURING THIS PROCESS!\n\n"
              "Do you want to continue?"))
    return Report(0, INI_ID_RESETATTR);
  WaitPointer pointer;
  ShownFile shown;
  // Once Close has been tried, Reopen runs whatever the result, and its failure replaces an
  // earlier code with 1.
  ULONG rc = shown.Close() ? ResetAttr() : 1;
  if (!shown.Reopen()) rc = 1;
  return Report(rc, INI_ID_RESETATTR);
}

ULONG IniDeskResetIni() {
  if (fResetIniAsk == 1 &&
      !AskYes("You are about to restore your Desktop INI Files.\n\nDO NOT DO ANYTHING ELSE DURING THIS PROCESS!\n\n"
              "Your Desktop will get Reset by this process.\n\nDo you want to continue?"))
    return Report(0, INI_ID_RESETINI);
  WaitPointer pointer;
  ShownFile shown;
  // The same frame as in IniDeskResetAttr: the restore runs only if the shown file could be
  // closed, and the reopen is tried either way.
  ULONG rc = shown.Close() ? ResetIni() : 1;
  if (!shown.Reopen()) rc = 1;
  return Report(rc, INI_ID_RESETINI);
}

// ---- Backup Generation Descriptions (dialog 12501) ------------------------------

namespace {

struct DESCDATA {
  // Points at the caller's variable, which holds the kind on entry and receives the generation on
  // OK. ulKind keeps the kind, so it stays known after that.
  ULONG* pulKind;
  ULONG ulKind;
  LONG lGenerations;
  // Maps a list row to its generation, since missing archives get no row: with only 01 and 03
  // present it holds 1, 3, and row 1 stands for generation 3.
  LONG alGeneration[101];
};

// 0 listed; 1 after the dialog's own message; 0xFFFF after a report.
ULONG FillDescriptions(HWND hwnd, DESCDATA* pd) {
  std::string format;
  LONG generations = 0;
  if (pd->ulKind == 3402 || pd->ulKind == 3412) {
    std::string dir = BackupDir();
    if (dir.empty()) {
      Warn("One of the Required Direcories or Filenames are Missing", hwnd);
      return 1;
    }
    format = dir + (pd->ulKind == 3402 ? "SYSBCK" : "SUPBCK");
    generations = sDeskMaxGen;
  } else if (pd->ulKind == 3408) {
    if (pchPortDefDirectory == nullptr || pchPortDefDirectory[0] == 0 || pchPortDefBack == nullptr ||
        pchPortDefBack[0] == 0) {
      Warn("One of the Required Direcories or Filenames are Missing", hwnd);
      return 1;
    }
    format = std::string(pchPortDefDirectory) + pchPortDefBack;
    generations = sPortMaxGen;
  } else {
    Warn("Invalid Backup Type Passed to Dialog", hwnd);
    return 1;
  }
  generations = Clamp(generations);
  if (generations == 0) {
    Warn("Maximum Generations is Zero", hwnd);
    return 1;
  }
  pd->lGenerations = generations;
  LONG line = 0;
  for (LONG g = 1; g <= generations; ++g) {
    std::string archive = format + Two(g) + (pd->ulKind == 3408 ? ".WPS" : ".ZIP");
    if (!Exists(archive)) continue;
    EAT eat{};
    eat.Current = IniStrDup(archive.c_str(), 1404);
    if (eat.Current == nullptr) {
      IniErrorExit(1404, INI_ID_BACKDESC);
      return 0xFFFF;
    }
    ULONG rc = IniEAGetEA(&eat);
    std::string text;
    bool has = rc == 0 && CommentsText(eat.Holds, text);
    // CommentsText has copied the text, so the request can be freed before the result is examined,
    // and the error path below leaks nothing.
    FreeRequest(eat);
    if (rc != 0) {
      IniErrorExit(rc, INI_ID_BACKDESC);
      return 0xFFFF;
    }
    std::string shown = "Generation " + std::to_string(g) + " - " + (has ? text : "has no Description information");
    if (shown.size() > 359) shown.resize(359);
    LONG at = LONGFROMMR(WinSendDlgItemMsg(hwnd, INI_DESC_LIST, LM_INSERTITEM, MPFROMSHORT(LIT_END),
                                           MPFROMP(shown.c_str())));
    // Checked before the row is counted, so that rows and alGeneration entries stay in step.
    if (at < 0) {
      IniErrorExit(212, INI_ID_BACKDESC);
      return 0xFFFF;
    }
    pd->alGeneration[line++] = g;
  }
  // When no archive exists the list stays empty and nothing is selected, but the dialog still
  // opens.
  if (line > 0) WinSendDlgItemMsg(hwnd, INI_DESC_LIST, LM_SELECTITEM, MPFROMSHORT(0), MPFROMSHORT(TRUE));
  return 0;
}

}  // namespace

MRESULT IniBackDescDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto* pd = static_cast<DESCDATA*>(WinQueryWindowPtr(hwnd, QWL_USER));
  switch (msg) {
    case WM_INITDLG: {
      IniDlgInit(hwnd);
      pd = static_cast<DESCDATA*>(IniCalloc(1, sizeof(DESCDATA), 203));
      if (pd == nullptr) {
        IniErrorExit(203, INI_ID_BACKDESC);
        WinDismissDlg(hwnd, 0xFFFF);
        return MRFROMLONG(FALSE);
      }
      // Stored before the list is filled, so that WM_DESTROY can free the data even when the
      // dialog is dismissed from here.
      WinSetWindowPtr(hwnd, QWL_USER, pd);
      pd->pulKind = static_cast<ULONG*>(PVOIDFROMMP(mp2));
      pd->ulKind = pd->pulKind != nullptr ? *pd->pulKind : 0;
      ULONG filled = FillDescriptions(hwnd, pd);
      // Two outcomes end the dialog at once: 0 after its own message, which IniDeskGetGen takes as
      // a cancel, and 0xFFFF after a reported failure, which it turns into 1419.
      if (filled == 1) IniUtilDismissDlg(hwnd, 0, INI_ID_BACKDESC);
      else if (filled == 0xFFFF) IniUtilDismissDlg(hwnd, 0xFFFF, INI_ID_BACKDESC);
      return MRFROMLONG(FALSE);
    }
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == DID_OK) {
        LONG sel = LONGFROMMR(
            WinSendDlgItemMsg(hwnd, INI_DESC_LIST, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID));
        // With no selection the query gives a negative number and generation 1 is used;
        // IniDeskGetGen then finds that the archive is missing and offers another try.
        ULONG g = sel >= 0 && sel < 101 ? static_cast<ULONG>(pd->alGeneration[sel]) : 1u;
        if (pd != nullptr && pd->pulKind != nullptr) *pd->pulKind = g;
        IniUtilDismissDlg(hwnd, 1, INI_ID_BACKDESC);
        return 0;
      }
      if (SHORT1FROMMP(mp1) == DID_CANCEL) {
        // The caller's variable is left alone on Cancel, so only result 1 makes its value a
        // generation.
        IniUtilDismissDlg(hwnd, 2, INI_ID_BACKDESC);
        return 0;
      }
      break;
    case WM_CONTROLPOINTER:
      // While the wait pointer is set, it is returned here for the controls and set again on mouse
      // moves; the default handling would show the normal pointer over the dialog.
      if (hptrWait != 0 && hptrCurr == hptrWait) return reinterpret_cast<MRESULT>(hptrWait.load());
      break;
    case WM_MOUSEMOVE:
      if (hptrWait != 0 && hptrCurr == hptrWait) {
        WinSetPointer(HWND_DESKTOP, hptrWait);
        return MRFROMLONG(TRUE);
      }
      break;
    case WM_DESTROY:
      IniFree(pd);
      // Cleared so that a message arriving after the free finds no stale pointer.
      WinSetWindowPtr(hwnd, QWL_USER, nullptr);
      break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
