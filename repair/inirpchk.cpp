// Path and drive classification: whether a text names something that
// exists and can be reached (a drive, a path on a usable drive, a network
// path, a program, library or help file found along its search path), and
// if not, why. The drive tests do not trust the letter alone: they ask the
// file system attached to the drive and its device parameters, so that
// removable, CD, virtual, network and not-ready drives are told apart and
// their entries follow their own option class instead of being taken for
// missing.
//
// Every finding is a reason code of the repair model; only an answer of
// the system that none of the tables expects is a failure.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/iniglob.h"
#include "core/inicommn.h"
#include "core/inilog.h"
#include "core/iniprf.h"
#include "core/iniutil.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosmisc.h"
#include "platform/prf/prf.h"
#include "repair/inirep.h"

namespace {

// The number handed to IniThreadErrorExit with each error this module reports.
constexpr ULONG ROUTINE = 76;
// Two inner states that share the variable with the reason codes. Run turns both into 0, so a
// caller of IniRepCheckName cannot tell a text that was found from one that was not judged.
constexpr LONG NOT_JUDGED = 2;
constexpr LONG VALID = 3;

// The drive whose parameter block was logged last, so that each drive's
// block is logged once in a row.
char chLastLogged = 0;

// Judges one profile entry: the name first and, when an application is given, the entry's value
// after it. The stages pass their verdict through result_ and use their BOOL return only for
// failures, so a bad path is still a TRUE return. After Run has given -1, the public members tell
// the caller which error to report and for which path.
class IniRepChecker {
 public:
  IniRepChecker(PCSZ pszApp) : app_(pszApp) {}

  // 0, a reason, or -1 after a failure (reported by the caller).
  LONG Run(PCSZ pszName);
  ULONG failure = 0;
  std::string failedPath;

 private:
  // Without an application there is no entry whose value could be read, so the text must itself be
  // a path: a malformed one then gets reason 38, where otherwise it would be left not judged.
  BOOL Strict() const { return app_ == nullptr; }
  // The reason code of the stage: the first of a pair for the name, the
  // second for the value.
  LONG Reason(LONG first) const { return value_ ? first + 1 : first; }
  BOOL Log(const std::string& line);
  // Returns FALSE so that a stage can record the failure and leave in one statement.
  BOOL Fail(ULONG code, const std::string& path) {
    failure = code;
    failedPath = path;
    return FALSE;
  }
  // Each returns FALSE after a failure; the stage's result is in result_.
  BOOL Stage(const std::string& text);
  BOOL DrivePath(std::string path);
  BOOL DriveTest(const std::string& path, char drive, BOOL fRoot);
  BOOL BareName(const std::string& path);
  BOOL PathTest(std::string path);

  // Kept as a bare pointer, not copied: the caller's string must outlive the checker.
  PCSZ app_;
  // TRUE while the entry's value is judged. It shifts the paired reasons by one: a missing path
  // gives 11 for a name and 12 for a value.
  BOOL value_ = FALSE;
  LONG result_ = NOT_JUDGED;
};

// With no log open this counts as success, so the tests run the same with or without a log. A
// failed write ends the check with code 1.
BOOL IniRepChecker::Log(const std::string& line) {
  if (pfRepLog == nullptr) return TRUE;
  if (IniLogLine(line.c_str(), pfRepLog) != 0) return Fail(1, line);
  return TRUE;
}

BOOL HasAny(const std::string& s, PCSZ chars) { return s.find_first_of(chars) != std::string::npos; }

// Sorts a text by its form and passes it to the matching test. Returning TRUE with result_
// untouched leaves the text not judged; Run sets result_ to that state before each call.
BOOL IniRepChecker::Stage(const std::string& text) {
  std::string path = text;
  // A path from the root without a drive borrows the first two characters of the user profile's
  // name: with C:\OS2\OS2.INI, \APPS\X.EXE becomes C:\APPS\X.EXE. Two leading backslashes mark a
  // network path and are left alone.
  if (path.size() >= 1 && path[0] == '\\' && (path.size() < 2 || path[1] != '\\')) {
    PCSZ user = prfproMain.pszUserName != nullptr ? prfproMain.pszUserName : "";
    path = std::string(user, std::min<size_t>(2, std::strlen(user))) + path;
  }
  if (path.size() > usMaxPath) return TRUE;
  if (!Strict()) {
    for (char c : path) {
      // The cast matters: isprint is undefined for negative values, which characters above 127
      // have where char is signed.
      if (!std::isprint(static_cast<unsigned char>(c))) return TRUE;
    }
  }
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') return PathTest(path);
  if (path.size() >= 2 && path[1] == ':') return DrivePath(path);
  return BareName(path);
}

BOOL IniRepChecker::DrivePath(std::string path) {
  // Makes a bare drive such as D: a root of three characters, which also guarantees that the index
  // 2 read next exists.
  if (path.size() == 2) path += "\\";
  if (path[2] != '\\') {
    if (Strict()) result_ = 38;
    return TRUE;
  }
  if (!Strict() && HasAny(path, ",;")) return TRUE;
  // A name with wildcards stands for many files: it is not judged.
  if (!Strict() && HasAny(path, "*?")) return TRUE;
  // Letters become unit numbers only in upper case.
  char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
  path[0] = drive;
  // These two letters are answered without any access to the drive, whatever path follows.
  if (drive == 'A' || drive == 'B') {
    result_ = Reason(13);
    return TRUE;
  }
  BOOL fRoot = path.size() == 3;
  char device[3] = {drive, ':', '\0'};
  FSQBUFFER2 attach;
  APIRET rc = DosQueryFSAttach(device, 0, FSAIL_QUERYNAME, &attach);
  // A failed query does not condemn the drive: opening the device gives a finer answer, so the
  // error is cleared and DriveTest decides.
  if (rc != NO_ERROR) {
    char line[120];
    std::snprintf(line, sizeof line, "Drive %s got a %u Error from FSAttach, Return Len is = %u", device,
                  static_cast<unsigned>(rc), 0u);
    if (!Log(line)) return FALSE;
    aprDosErr = 0;
    return DriveTest(path, drive, fRoot);
  }
  if (fRoot) {
    char line[200];
    std::snprintf(line, sizeof line, "Drive %s FSAttach successful, Return Len is = %u, Item is %s, File System is %s",
                  device, static_cast<unsigned>(attach.szName.size() + attach.szFSDName.size() + 8),
                  attach.szName.c_str(), attach.szFSDName.c_str());
    if (!Log(line)) return FALSE;
  }
  const std::string& fs = attach.szFSDName;
  // For these file systems the attachment alone proves the root; a longer path must still be
  // looked up.
  if (fs == "HPFS" || fs == "FAT" || fs == "TVFS" || fs == "CBSIFS") {
    if (fRoot) {
      result_ = VALID;
      return TRUE;
    }
    return PathTest(path);
  }
  // Here a root gets a reason of its own instead of counting as valid, while a longer path that
  // PathTest finds is valid like any other.
  if (fs == "CDFS" || fs == "LAN" || fs == "NETWARE") {
    if (fRoot) {
      result_ = Reason(fs == "CDFS" ? 30 : 35);
      return TRUE;
    }
    return PathTest(path);
  }
  return DriveTest(path, drive, fRoot);
}

// Opens the drive as a whole device and judges it by the error or, when the open succeeds, by its
// parameter block. The drive must come in upper case. Error codes listed in the switches become
// reasons and clear aprDosErr; an unlisted one stays in aprDosErr and ends the check as a failure.
BOOL IniRepChecker::DriveTest(const std::string& path, char drive, BOOL fRoot) {
  char device[3] = {drive, ':', '\0'};
  char line[120];
  HFILE hf = 0;
  ULONG action = 0;
  APIRET rc = DosOpen(device, &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_FLAGS_DASD | OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYNONE | OPEN_ACCESS_READONLY, nullptr);
  switch (rc) {
    case NO_ERROR:
      break;
    case 65:
      // This code does not settle the matter, so the path itself is asked.
      aprDosErr = 0;
      return PathTest(path);
    case 50: case 51: case 53: case 55: case 58: case 59: case 64: case 67: case 70: case 71:
      std::snprintf(line, sizeof line, "Drive %c is a Network Drive because of %u Return from DosOpen", drive,
                    static_cast<unsigned>(rc));
      result_ = Reason(35);
      aprDosErr = 0;
      return Log(line);
    case 15:
      std::snprintf(line, sizeof line, "Drive %c is Invalid because of %u Return from DosOpen", drive,
                    static_cast<unsigned>(rc));
      result_ = Reason(19);
      aprDosErr = 0;
      return Log(line);
    case 21:
      std::snprintf(line, sizeof line, "Drive %c got a Not Ready Return from DosOpen", drive);
      result_ = Reason(28);
      aprDosErr = 0;
      return Log(line);
    case 2: case 3: case 5: case 12: case 26: case 99: case 108:
      std::snprintf(line, sizeof line, "Drive %c is Inaccessable because of %u Return from DosOpen", drive,
                    static_cast<unsigned>(rc));
      result_ = Reason(21);
      aprDosErr = 0;
      return Log(line);
    default:
      aprDosErr = rc;
      return Fail(1111, path);
  }
  // The second byte is the unit number counted from A, so C gives 2.
  BYTE params[2] = {0, static_cast<BYTE>(drive - 'A')};
  BYTE block[72] = {};
  ULONG cbParams = sizeof params;
  ULONG cbData = sizeof block;
  rc = DosDevIOCtl(hf, IOCTL_DISK, DSK_GETDEVICEPARAMS, params, sizeof params, &cbParams, block, sizeof block,
                   &cbData);
  // Closed before the result is looked at, so none of the exits below leaves the handle open.
  DosClose(hf);
  // The device refused the command. Opening it again for writing separates the cases: a refused
  // open marks a CD-ROM, a successful one an invalid drive.
  if (rc == 22) {
    aprDosErr = 0;
    APIRET write = DosOpen(device, &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                           OPEN_FLAGS_DASD | OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE,
                           nullptr);
    if (write != NO_ERROR) {
      std::snprintf(line, sizeof line, "Drive %c is CD-ROM because DosOpen Write Failed", drive);
      result_ = Reason(30);
    } else {
      DosClose(hf);
      std::snprintf(line, sizeof line, "Drive %c is Invalid because DosDevIOCtl Failed", drive);
      result_ = Reason(19);
    }
    aprDosErr = 0;
    return Log(line);
  }
  switch (rc) {
    case NO_ERROR:
      break;
    case 31: case 50: case 51: case 53: case 55: case 58: case 59: case 64: case 65: case 67: case 70: case 71:
      std::snprintf(line, sizeof line, "Drive %c got a General Failure Return from DosDevIOCtl", drive);
      result_ = Reason(21);
      aprDosErr = 0;
      return Log(line);
    default:
      aprDosErr = rc;
      return Fail(1112, path);
  }
  if (pfRepLog != nullptr && chLastLogged != drive) {
    chLastLogged = drive;
    char name[40];
    std::snprintf(name, sizeof name, "Extended BPB for %c", drive);
    if (IniHexDump(name, block, 36, pfRepLog) != 0) return Fail(1, path);
  }
  BYTE fats = block[5];
  ULONG largeSectors = 0;
  // The fields lie at odd offsets in the block, so they are copied out instead of being read
  // through a cast pointer, which could be misaligned.
  std::memcpy(&largeSectors, block + 21, 4);
  USHORT cylinders = 0;
  std::memcpy(&cylinders, block + 31, 2);
  BYTE type = block[33];
  // Device types that may be usable go on to PathTest for a longer path, while a root mostly gets
  // its own reason. Types 5 and 8 send the root there too. For the others the type, at times with
  // the cylinder, FAT or sector count, settles the reason whatever the path.
  switch (type) {
    case 0:
      if (cylinders <= 40) {
        result_ = Reason(17);
        return TRUE;
      }
      if (fRoot) {
        result_ = Reason(32);
        return TRUE;
      }
      return PathTest(path);
    case 1: case 2: case 3: case 4: case 9:
      if (fats == 1) {
        if (fRoot) {
          result_ = Reason(32);
          return TRUE;
        }
        return PathTest(path);
      }
      result_ = Reason(13);
      return TRUE;
    case 5: case 8:
      return PathTest(path);
    case 6:
      result_ = Reason(15);
      return TRUE;
    case 7:
      if (largeSectors != 0) {
        if (fRoot) {
          result_ = Reason(30);
          return TRUE;
        }
        return PathTest(path);
      }
      result_ = Reason(17);
      return TRUE;
    default:
      result_ = Reason(17);
      return TRUE;
  }
}

BOOL IniRepChecker::BareName(const std::string& path) {
  // The shortest name judged is one character and a four-character ending, as in A.EXE; this also
  // keeps the substr below in range.
  if (path.size() < 5) return TRUE;
  if (!Strict() && (HasAny(path, ",;") || (path.size() == 5 && path[0] == '*'))) return TRUE;
  if (!Strict() && HasAny(path, "*?")) return TRUE;
  std::string ending = path.substr(path.size() - 4);
  for (char& c : ending) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  APIRET rc;
  if (ending == ".EXE" || ending == ".CMD" || ending == ".HLP") {
    std::string found;
    // The flag makes the second argument the name of an environment variable, not a list of
    // directories: help files are sought along HELP, programs along PATH.
    rc = DosSearchPath(SEARCH_ENVIRONMENT | SEARCH_IGNORENETERRS, ending == ".HLP" ? "HELP" : "PATH", path.c_str(),
                       found);
  } else if (ending == ".DLL") {
    HMODULE hmod = 0;
    std::string failName;
    // Loading makes the system search for the library by its own rules. Codes 11 and 190 mean that
    // a file was found but is not a loadable module, which is enough here since only its existence
    // is asked.
    rc = DosLoadModule(&failName, path.c_str(), &hmod);
    if (rc == NO_ERROR) DosFreeModule(hmod);
    if (rc == 11 || rc == 190) rc = NO_ERROR;
  } else {
    if (Strict()) result_ = 38;
    return TRUE;
  }
  switch (rc) {
    case NO_ERROR:
      result_ = VALID;
      return TRUE;
    case 21:
      result_ = Reason(21);
      break;
    case 123: case 253:
      result_ = 38;
      break;
    case 2: case 3: case 53: case 64: case 67:
      result_ = Reason(11);
      break;
    default:
      aprDosErr = rc;
      return Fail(1109, path);
  }
  aprDosErr = 0;
  return TRUE;
}

// Asks the system for the path after trimming it: C:\OS2\; is looked up as C:\OS2. The path is
// taken by value because it is changed here.
BOOL IniRepChecker::PathTest(std::string path) {
  result_ = VALID;
  while (!path.empty() && path.back() == ';') path.pop_back();
  // A drive root keeps its backslash, since C: alone would mean the current directory of that
  // drive.
  BOOL fDriveRoot = path.size() == 3 && path[1] == ':' && path[2] == '\\';
  if (!fDriveRoot && !path.empty() && path.back() == '\\') path.pop_back();
  // Runs at most twice; the second round looks up the corrected name, and its result replaces the
  // reason set by the first.
  for (BOOL fRetried = FALSE;; fRetried = TRUE) {
    FILESTATUS3 status;
    APIRET rc = DosQueryPathInfo(path.c_str(), &status);
    switch (rc) {
      case NO_ERROR:
        result_ = VALID;
        return TRUE;
      case 22: case 26: case 27: case 31:
      case 5: case 21: case 32: case 65: case 86:
        result_ = Reason(21);
        aprDosErr = 0;
        return TRUE;
      case 123: case 206: case 253:
        result_ = 38;
        aprDosErr = 0;
        return TRUE;
      case 2: case 3: case 18: case 53: case 64: case 67: {
        result_ = Reason(11);
        aprDosErr = 0;
        size_t mark = path.find("###");
        // A known error of some installations: a directory named "###"
        // that stands for "INI".
        if (fRetried || fRepKnown != 1 || mark == std::string::npos) return TRUE;
        path.replace(mark, 3, "INI");
        // Continues the for loop, not the switch, so fRetried becomes TRUE and a second miss
        // returns.
        continue;
      }
      default:
        aprDosErr = rc;
        return Fail(1131, path);
    }
  }
}

// Returns 0 as soon as the name or the value is valid. The value is read only when the name did
// not pass and an application is given.
LONG IniRepChecker::Run(PCSZ pszName) {
  LONG saved = NOT_JUDGED;
  result_ = NOT_JUDGED;
  value_ = FALSE;
  if (!Stage(pszName != nullptr ? pszName : "")) return -1;
  if (result_ != VALID) {
    saved = result_;
    if (!Strict()) {
      result_ = NOT_JUDGED;
      ULONG size = 0;
      if (!IniQueryProfileSize(hiniCurrent, app_, pszName, &size)) {
        Fail(1110, pszName);
        return -1;
      }
      // The size counts the closing null, so the smallest value accepted is two characters long,
      // such as C: with size 3.
      if (size > 2 && size <= usMaxPath) {
        std::string value(size, '\0');
        ULONG length = size;
        if (!PrfQueryProfileData(hiniCurrent, app_, pszName, value.data(), &length)) {
          Fail(1126, pszName);
          return -1;
        }
        // Only a value that is one string filling it whole is a path.
        if (length == size && std::strlen(value.c_str()) + 1 == size) {
          value_ = TRUE;
          if (!Stage(value.c_str())) return -1;
        }
      }
    }
  }
  if (result_ == VALID) return 0;
  // A value that is no path leaves the name's reason standing: a missing name gives 11 here, but
  // 12 if the value was judged and is missing too.
  if (result_ == NOT_JUDGED) return saved != NOT_JUDGED && saved != VALID ? saved : 0;
  return result_;
}

}  // namespace

// Turns the system's hard-error popups off around the check, so that probing an empty or absent
// drive does not stop for an answer from the user. The result is 0, a reason code, or -1 once the
// error has been reported.
LONG IniRepCheckName(PCSZ pszApp, PCSZ pszName) {
  if (DosError(FERR_DISABLEHARDERR) != NO_ERROR) {
    IniThreadErrorExit(1132, ROUTINE);
    return -1;
  }
  IniRepChecker checker(pszApp);
  LONG result = checker.Run(pszName);
  if (result == -1) {
    // The old text is released before its replacement is stored, and the new one is a copy because
    // the checker's string dies with this call.
    IniFree(pchErrorText);
    pchErrorText = IniStrDup(checker.failedPath.c_str(), 0);
    IniThreadErrorExit(checker.failure, ROUTINE);
  }
  // Reached after a failed check as well, so the popups do not stay off; if this call fails, -1
  // replaces whatever was found.
  if (DosError(FERR_ENABLEHARDERR) != NO_ERROR) {
    IniThreadErrorExit(1132, ROUTINE);
    return -1;
  }
  return result;
}
