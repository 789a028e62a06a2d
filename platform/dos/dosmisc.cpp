// System information, time, drives, environment, program and module
// search, and the command line in drive form.
#include "platform/dos/dosmisc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/dosfile.h"
#include "platform/dos/dosint.h"

namespace {

// Answers OS/2 system calls with host facilities: sysconf, clocks, the drive map, environment
// variables and file lookups, translating paths and lists between host and drive form on the way.
// The current drive and directory come from the host working directory, while g_driveDirs
// remembers directories for drives that are not current. Searches run through SplitList and
// FindIn, fed by DosScanEnv for OS/2 callers and by the host PATH in PlatFindProgram. Module
// handles are entries in g_modules, which hold a path and no loaded code. g_dirLock and
// g_moduleLock guard those two maps; the working directory itself belongs to the whole process.
std::atomic<ULONG> g_hardErrors{FERR_ENABLEHARDERR};

std::mutex g_dirLock;
std::map<char, std::string> g_driveDirs;  // remembered current directory per drive (drive form)

std::mutex g_moduleLock;
// Maps a module handle to the host path DosLoadModule found for it.
std::map<HMODULE, std::string> g_modules;
// Counts up under g_moduleLock; a freed handle's number is not given back.
HMODULE g_nextModule = 0x30000;

std::string Upper(std::string s) {
  // toupper is undefined for negative values, hence the cast to unsigned char. Bytes are folded
  // one at a time, so this suits ASCII names and suffixes, not UTF-8 text.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// tail must be given in upper case, since s alone is folded.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && Upper(s.substr(s.size() - tail.size())) == tail;
}

std::string HostCwd() {
  std::vector<char> buf(4096);
  // ERANGE means the path is longer than the buffer, which doubles until it fits. Other errors,
  // such as a deleted working directory, give an empty string.
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

// The drive form of the current directory ("C:\DIR"), or empty.
std::string CurrentDrivePath() {
  std::string cwd = HostCwd();
  if (cwd.empty()) return {};
  std::string drive = PlatHostToDrivePath(cwd);
  // A directory that has no drive form counts as having no current drive, and callers test for the
  // empty result.
  return drive.size() >= 3 && drive[1] == ':' ? drive : std::string();
}

void ParseVersion(ULONG& major, ULONG& minor) {
  // 20.45 stays in force whenever OS2_VERSION is unset, empty or malformed.
  major = 20;
  minor = 45;
  const char* env = std::getenv("OS2_VERSION");
  if (env == nullptr || *env == '\0') return;
  unsigned a = 0, b = 0;
  char extra = 0;
  // The %c catches trailing text: "4.50" converts two fields and is taken, "4.50x" converts three
  // and is refused. "4" gives 4.0, but "4." is refused by the search for a dot.
  int n = std::sscanf(env, "%u.%u%c", &a, &b, &extra);
  if (n == 2 && a > 0 && a < 100 && b < 100) {
    major = a;
    minor = b;
  } else if (n == 1 && a > 0 && a < 100 && std::strchr(env, '.') == nullptr) {
    major = a;
    minor = 0;
  }
}

// Whether an environment value is already in OS/2 form.
bool IsOs2Form(const std::string& v) {
  // A semicolon separates entries in OS/2 lists alone, so one is enough to tell; a single entry is
  // known by its drive letter and colon.
  if (v.find(';') != std::string::npos) return true;
  return v.size() >= 2 && std::isalpha(static_cast<unsigned char>(v[0])) && v[1] == ':';
}

// Turns a colon-separated host list into a semicolon-separated one. "/bin::tools" drops the empty
// entry, puts "/bin" in drive form and keeps "tools" as it is. Values already in OS/2 form come
// back unchanged, which keeps the colon in "C:\BIN" from being taken for a separator.
std::string ToOs2List(const std::string& v) {
  if (IsOs2Form(v)) return v;
  std::string out;
  size_t pos = 0;
  while (pos <= v.size()) {
    size_t end = v.find(':', pos);
    if (end == std::string::npos) end = v.size();
    std::string entry = v.substr(pos, end - pos);
    pos = end + 1;
    if (entry.empty()) continue;
    if (!out.empty()) out += ';';
    out += entry[0] == '/' ? PlatHostToDrivePath(entry) : entry;
  }
  return out;
}

// Entries lose their outer spaces and empty ones are dropped, so "C:\A; ;D:\B" yields two. Callers
// may therefore look at the first character of an entry without a length check.
std::vector<std::string> SplitList(const std::string& v, char sep) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos <= v.size()) {
    size_t end = v.find(sep, pos);
    if (end == std::string::npos) end = v.size();
    std::string entry = v.substr(pos, end - pos);
    while (!entry.empty() && entry.back() == ' ') entry.pop_back();
    while (!entry.empty() && entry.front() == ' ') entry.erase(0, 1);
    if (!entry.empty()) out.push_back(entry);
    pos = end + 1;
  }
  return out;
}

bool IsExecutableFile(const std::string& host) {
  struct stat st {};
  // One execute bit, for owner, group or others, is enough; whether this process may run the file
  // is not tested.
  return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

bool IsRegularFile(const std::string& host) {
  struct stat st {};
  return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Looks for file in dir (drive or host form): the name itself, and for a
// program NAME.EXE / NAME.COM the host program "name". Returns the
// resolution or false.
bool FindIn(const std::string& dir, const std::string& file, PlatResolved& found) {
  std::string base = dir;
  // The separator follows the form of dir: "/usr/bin" gets a slash, "C:\BIN" and "." get a
  // backslash. An empty dir leaves file to resolve by itself.
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += base[0] == '/' ? '/' : '\\';
  PlatResolved r;
  if (PlatResolve((base + file).c_str(), r) == NO_ERROR && r.exists && IsRegularFile(r.host)) {
    found = r;
    return true;
  }
  // "ZIP.EXE" is tried again as "ZIP", four characters shorter. Without the suffix nothing marks
  // the file as a program, so this second try demands an execute bit.
  if (EndsWith(file, ".EXE") || EndsWith(file, ".COM")) {
    std::string trimmed = file.substr(0, file.size() - 4);
    if (PlatResolve((base + trimmed).c_str(), r) == NO_ERROR && r.exists && IsExecutableFile(r.host)) {
      found = r;
      return true;
    }
  }
  return false;
}

}  // namespace

APIRET DosSleep(ULONG ulMs) {
  // A zero wait gives up the rest of the time slice instead of sleeping.
  if (ulMs == 0) std::this_thread::yield();
  else std::this_thread::sleep_for(std::chrono::milliseconds(ulMs));
  return NO_ERROR;
}

APIRET DosError(ULONG fl) {
  g_hardErrors = fl;
  return NO_ERROR;
}

APIRET DosMemAvail(ULONG* pcbFree) {
  if (pcbFree) {
    long pages = ::sysconf(_SC_AVPHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
    // sysconf answers -1 for a value it cannot give, which reads as 0 bytes free. The widening
    // comes before the multiplication, and a total past 32 bits is capped below.
    unsigned long long bytes = pages > 0 && size > 0 ? static_cast<unsigned long long>(pages) * size : 0;
    *pcbFree = bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<ULONG>(bytes);
  }
  return NO_ERROR;
}

int PlatHeapMin() { return 0; }

APIRET DosQuerySysInfo(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf) {
  // Indexes start at 1 and both ends are included: iStart 5 with iLast 7 needs room for three
  // ULONGs.
  if (iStart == 0 || iLast < iStart || iLast > QSV_MAX || pBuf == nullptr) return ERROR_INVALID_PARAMETER;
  ULONG count = iLast - iStart + 1;
  if (cbBuf < count * sizeof(ULONG)) return ERROR_BUFFER_OVERFLOW;
  ULONG major, minor;
  ParseVersion(major, minor);
  PlatDriveEntry c;
  // Drives are numbered from A = 1, so the boot drive is C (3) when it is mapped and Z (26)
  // otherwise.
  ULONG boot = PlatFindDrive('C', c) ? 3 : 26;
  auto now = std::chrono::system_clock::now().time_since_epoch();
  unsigned long long secs = static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
  // The steady clock keeps this count from jumping when the wall clock is set. The cast keeps the
  // low part, so the count wraps and intervals should be taken as unsigned differences.
  ULONG ms = static_cast<ULONG>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
  ULONG* out = static_cast<ULONG*>(pBuf);
  for (ULONG i = iStart; i <= iLast; ++i) {
    ULONG v = 0;
    switch (i) {
      case QSV_MAX_PATH_LENGTH: v = CCHMAXPATH; break;
      case QSV_MAX_TEXT_SESSIONS: v = 16; break;
      case 3: v = 16; break;   // PM sessions
      case 4: v = 48; break;   // DOS sessions
      case QSV_BOOT_DRIVE: v = boot; break;
      case 6: v = 1; break;    // dynamic priority
      case 7: v = 3; break;    // maximum wait
      case 8: v = 32; break;   // minimum time slice
      case 9: v = 248; break;  // maximum time slice
      case 10: v = 4096; break;  // page size
      case QSV_VERSION_MAJOR: v = major; break;
      case QSV_VERSION_MINOR: v = minor; break;
      case QSV_VERSION_REVISION: v = 0; break;
      case QSV_MS_COUNT: v = ms; break;
      case QSV_TIME_LOW: v = static_cast<ULONG>(secs); break;
      case QSV_TIME_HIGH: v = static_cast<ULONG>(secs >> 32); break;
      default: v = 0; break;
    }
    // Results start at slot 0 whatever iStart is: for a query from 5, index 5 lands in out[0].
    out[i - iStart] = v;
  }
  return NO_ERROR;
}

ULONG PlatQueryOS2Version() {
  ULONG major, minor;
  ParseVersion(major, minor);
  // Version 20.45 becomes 20 * 10 + 45 = 245.
  return major * 10 + minor;
}

APIRET DosGetDateTime(DATETIME* pdt) {
  if (pdt == nullptr) return ERROR_INVALID_PARAMETER;
  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  struct tm lt {};
  time_t t = ts.tv_sec;
  ::localtime_r(&t, &lt);
  pdt->hours = static_cast<UCHAR>(lt.tm_hour);
  pdt->minutes = static_cast<UCHAR>(lt.tm_min);
  pdt->seconds = static_cast<UCHAR>(lt.tm_sec);
  // There are 10,000,000 nanoseconds in a hundredth, so 999,999,999 gives 99 and the field stays
  // within 0-99.
  pdt->hundredths = static_cast<UCHAR>(ts.tv_nsec / 10000000);
  pdt->day = static_cast<UCHAR>(lt.tm_mday);
  pdt->month = static_cast<UCHAR>(lt.tm_mon + 1);
  pdt->year = static_cast<USHORT>(lt.tm_year + 1900);
  // tm_gmtoff counts seconds east of UTC while this field counts minutes west: one hour east is
  // 3600 and becomes -60.
  pdt->timezone = static_cast<SHORT>(-lt.tm_gmtoff / 60);
  pdt->weekday = static_cast<UCHAR>(lt.tm_wday);
  return NO_ERROR;
}

std::string PlatStrDate() {
  time_t t = std::time(nullptr);
  struct tm lt {};
  ::localtime_r(&t, &lt);
  char buf[48];
  // tm_year counts from 1900, so 2024 is 124 and prints as 24; 5 March 2024 reads "03/05/24".
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", lt.tm_mon + 1, lt.tm_mday, lt.tm_year % 100);
  return buf;
}

std::string PlatStrTime() {
  time_t t = std::time(nullptr);
  struct tm lt {};
  ::localtime_r(&t, &lt);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", lt.tm_hour, lt.tm_min, lt.tm_sec);
  return buf;
}

std::string PlatCTime() { return PlatCTimeOf(std::time(nullptr)); }

std::string PlatCTimeOf(time_t t) {
  struct tm lt {};
  ::localtime_r(&t, &lt);
  char buf[32];
  // Close to ctime, but without the trailing newline and with a zero, not a space, before a
  // one-digit day.
  std::strftime(buf, sizeof buf, "%a %b %d %H:%M:%S %Y", &lt);
  return buf;
}

APIRET DosQueryCurrentDisk(ULONG* pulDrive, ULONG* pulLogical) {
  auto drives = PlatDriveMap();
  // Bit 0 stands for A and bit 25 for Z.
  ULONG map = 0;
  for (const auto& d : drives)
    if (d.kind != PlatDriveKind::None) map |= 1u << (d.letter - 'A');
  std::string cur = CurrentDrivePath();
  ULONG drive = 0;
  // Numbers run from A = 1, so "C:\DIR" gives 3. When the working directory has no drive form, Z
  // is reported if mapped; failing that, the call ends with both outputs untouched.
  if (!cur.empty()) drive = static_cast<ULONG>(cur[0] - 'A' + 1);
  else if (map & (1u << 25)) drive = 26;
  if (drive == 0) return ERROR_INVALID_DRIVE;
  if (pulDrive) *pulDrive = drive;
  if (pulLogical) *pulLogical = map;
  return NO_ERROR;
}

APIRET DosSetDefaultDisk(ULONG ulDrive) {
  if (ulDrive < 1 || ulDrive > 26) return ERROR_INVALID_DRIVE;
  char letter = static_cast<char>('A' + ulDrive - 1);
  PlatDriveEntry d;
  if (!PlatFindDrive(letter, d)) return ERROR_INVALID_DRIVE;
  if (d.root.empty()) return ERROR_NOT_READY;
  std::string target;
  {
    // The lock covers just the lookup, so it is not held during the file system work that follows.
    std::lock_guard<std::mutex> lock(g_dirLock);
    auto it = g_driveDirs.find(letter);
    target = it != g_driveDirs.end() ? it->second : std::string(1, letter) + ":\\";
  }
  PlatResolved r;
  // The remembered directory may have been removed since it was stored; the drive's root is then
  // used, so that the drive can still be selected.
  if (PlatResolve(target.c_str(), r) != NO_ERROR || !r.exists) {
    target = std::string(1, letter) + ":\\";
    if (PlatResolve(target.c_str(), r) != NO_ERROR) return ERROR_NOT_READY;
  }
  if (::chdir(r.host.c_str()) != 0) return PlatMapErrno(errno);
  return NO_ERROR;
}

APIRET DosQueryCurrentDir(ULONG ulDrive, std::string& dir) {
  std::string cur = CurrentDrivePath();
  char letter = 0;
  if (ulDrive == 0) {
    if (cur.empty()) return ERROR_INVALID_DRIVE;
    letter = cur[0];
  } else {
    if (ulDrive > 26) return ERROR_INVALID_DRIVE;
    letter = static_cast<char>('A' + ulDrive - 1);
    PlatDriveEntry d;
    if (!PlatFindDrive(letter, d)) return ERROR_INVALID_DRIVE;
    if (d.root.empty()) return ERROR_NOT_READY;
  }
  std::string full;
  // For the current drive the real working directory wins over the remembered one, which can be
  // stale after a chdir made elsewhere in the process.
  if (!cur.empty() && cur[0] == letter) {
    full = cur;
  } else {
    std::lock_guard<std::mutex> lock(g_dirLock);
    auto it = g_driveDirs.find(letter);
    full = it != g_driveDirs.end() ? it->second : std::string(1, letter) + ":\\";
  }
  // The result leaves out the drive and the leading backslash: "C:\DIR" gives "DIR", and the root
  // "C:\" gives an empty string.
  dir = full.size() > 3 ? full.substr(3) : std::string();
  return NO_ERROR;
}

APIRET DosSetCurrentDir(PCSZ pszDir) {
  PlatResolved r;
  APIRET rc = PlatResolve(pszDir, r);
  if (rc != NO_ERROR) return rc;
  struct stat st {};
  // stat follows links, so a link to a directory is accepted, while a file or a missing name gives
  // ERROR_PATH_NOT_FOUND.
  if (!r.exists || ::stat(r.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  if (::chdir(r.host.c_str()) != 0) return PlatMapErrno(errno);
  // Stored after chdir has succeeded, so a failed change leaves the old memory intact. Host paths
  // outside the drives have no letter to file them under.
  if (r.full.size() >= 3 && r.full[1] == ':') {
    std::lock_guard<std::mutex> lock(g_dirLock);
    g_driveDirs[r.full[0]] = r.full;
  }
  return NO_ERROR;
}

APIRET DosQueryFSAttach(PCSZ pszDeviceName, ULONG, ULONG ulFSAInfoLevel, FSQBUFFER2* pfsqb) {
  if (pszDeviceName == nullptr || pfsqb == nullptr) return ERROR_INVALID_PARAMETER;
  if (ulFSAInfoLevel != FSAIL_QUERYNAME) return 124;  // ERROR_INVALID_LEVEL
  std::string name(pszDeviceName);
  // Accepts "C:", "C:\" and "C:/" in either case; anything longer is refused, as this call is
  // about drives and not paths.
  if (name.size() < 2 || name[1] != ':' || !std::isalpha(static_cast<unsigned char>(name[0])) ||
      (name.size() > 2 && !(name.size() == 3 && (name[2] == '\\' || name[2] == '/'))))
    return ERROR_INVALID_DRIVE;
  PlatDriveEntry d;
  // An unmapped letter, like a drive without media, is not ready.
  if (!PlatFindDrive(name[0], d) || d.root.empty()) return ERROR_NOT_READY;
  *pfsqb = FSQBUFFER2();
  pfsqb->szName = std::string(1, d.letter) + ":";
  pfsqb->iType = d.kind == PlatDriveKind::LAN ? FSAT_REMOTEDRV : FSAT_LOCALDRV;
  switch (d.kind) {
    case PlatDriveKind::FAT: pfsqb->szFSDName = "FAT"; break;
    // A name outside the known file systems sends the caller to the drive
    // test, whose parameter block then tells a floppy from a fixed disk.
    case PlatDriveKind::Removable: pfsqb->szFSDName = "removable"; break;
    case PlatDriveKind::JFS: pfsqb->szFSDName = "JFS"; break;
    case PlatDriveKind::CDFS: pfsqb->szFSDName = "CDFS"; break;
    case PlatDriveKind::LAN: pfsqb->szFSDName = "LAN"; break;
    default: pfsqb->szFSDName = "HPFS"; break;
  }
  return NO_ERROR;
}

APIRET DosDevIOCtl(HFILE hDevice, ULONG ulCategory, ULONG ulFunction, PVOID, ULONG, ULONG* pcbParams, PVOID pData,
                   ULONG cbData, ULONG* pcbData) {
  // The handle serves to find its drive letter; the answers below come from the drive map and
  // fixed figures, and no device is asked.
  char letter = PlatHandleDrive(hDevice);
  if (letter == 0) return ERROR_INVALID_HANDLE;
  PlatDriveEntry d;
  if (!PlatFindDrive(letter, d) || d.root.empty()) return ERROR_NOT_READY;
  if (ulCategory != IOCTL_DISK) return 22;  // ERROR_BAD_COMMAND
  if (pcbParams) *pcbParams = 2;
  // The data byte is 0 for removable media and 1 for fixed.
  if (ulFunction == DSK_BLOCKREMOVABLE) {
    if (pData == nullptr || cbData < 1) return ERROR_INSUFFICIENT_BUFFER;
    *static_cast<BYTE*>(pData) = d.removable ? 0 : 1;
    if (pcbData) *pcbData = 1;
    return NO_ERROR;
  }
  if (ulFunction != DSK_GETDEVICEPARAMS) return 22;
  BIOSPARAMETERBLOCK bpb;
  bpb.usBytesPerSector = 512;
  // Figures of a 1.44 MB floppy: 80 cylinders * 2 heads * 18 sectors = 2880 sectors of 512 bytes.
  if (d.removable) {
    bpb.bSectorsPerCluster = 1;
    bpb.usReservedSectors = 1;
    bpb.cFATs = 2;
    bpb.cRootEntries = 224;
    bpb.cSectors = 2880;
    bpb.bMedia = 0xF0;
    bpb.usSectorsPerFAT = 9;
    bpb.usSectorsPerTrack = 18;
    bpb.cHeads = 2;
    bpb.cCylinders = 80;
    bpb.bDeviceType = 2;
    bpb.fsDeviceAttr = 0x0002;
  } else if (d.kind == PlatDriveKind::CDFS) {
    // CD sectors hold 2048 bytes, so 332800 of them make 650 MiB.
    bpb.usBytesPerSector = 2048;
    bpb.bSectorsPerCluster = 1;
    bpb.cLargeSectors = 332800;
    bpb.cCylinders = 1;
    bpb.bDeviceType = 7;
    bpb.fsDeviceAttr = 0x0002;
  } else {
    // Nominal fixed-disk figures, the same for every such drive and not its real size; a cluster
    // is 8 * 512 = 4096 bytes.
    bpb.bSectorsPerCluster = 8;
    bpb.usReservedSectors = 1;
    bpb.cFATs = d.kind == PlatDriveKind::FAT ? 2 : 0;
    bpb.bMedia = 0xF8;
    bpb.usSectorsPerTrack = 63;
    bpb.cHeads = 255;
    bpb.cHiddenSectors = 63;
    bpb.cLargeSectors = 0x00FFFFFF;
    bpb.cCylinders = 1023;
    bpb.bDeviceType = 5;
    bpb.fsDeviceAttr = 0x0001;
  }
  if (pData == nullptr) return ERROR_INSUFFICIENT_BUFFER;
  // A short buffer still receives the leading part of the block, with *pcbData telling how much,
  // along with ERROR_INSUFFICIENT_BUFFER.
  ULONG n = cbData < sizeof bpb ? cbData : static_cast<ULONG>(sizeof bpb);
  std::memcpy(pData, &bpb, n);
  if (pcbData) *pcbData = n;
  return n < sizeof bpb ? ERROR_INSUFFICIENT_BUFFER : NO_ERROR;
}

APIRET DosScanEnv(PCSZ pszName, std::string& value) {
  if (pszName == nullptr) return ERROR_INVALID_PARAMETER;
  std::string name = Upper(pszName);
  // The caller's spelling is tried before upper case, because host variable names are
  // case-sensitive and OS/2 names are not.
  const char* env = std::getenv(pszName);
  if (env == nullptr) env = std::getenv(name.c_str());
  if (name == "PATH") {
    // The stand-ins come first, so a command file finds our ZIP.EXE and
    // CMD.EXE before any host program; OS2_PATH replaces the whole view,
    // so that tests decide what is there and what is absent.
    if (const char* os2 = std::getenv("OS2_PATH")) {
      value = os2;
      return NO_ERROR;
    }
    std::string standIns = PlatStandInDirectory();
    std::string host = env ? ToOs2List(env) : std::string();
    if (standIns.empty() && env == nullptr) return ERROR_ENVVAR_NOT_FOUND;
    value = standIns.empty() ? host : PlatHostToDrivePath(standIns) + (host.empty() ? "" : ";" + host);
    return NO_ERROR;
  }
  if (name == "COMSPEC" && env == nullptr) {
    std::string standIns = PlatStandInDirectory();
    if (standIns.empty() || !IsRegularFile(standIns + "/CMD.EXE")) return ERROR_ENVVAR_NOT_FOUND;
    value = PlatHostToDrivePath(standIns + "/CMD.EXE");
    return NO_ERROR;
  }
  if (env == nullptr) return ERROR_ENVVAR_NOT_FOUND;
  std::string v = env;
  // These variables hold lists of directories; COMSPEC below holds one path, and other values pass
  // through unconverted.
  if (name == "PATH" || name == "DPATH" || name == "HELP" || name == "VELTRANE") {
    value = ToOs2List(v);
  } else if (name == "COMSPEC") {
    value = !v.empty() && v[0] == '/' ? PlatHostToDrivePath(v) : v;
  } else {
    value = v;
  }
  return NO_ERROR;
}

APIRET DosSearchPath(ULONG flSearch, PCSZ pszPathOrName, PCSZ pszFile, std::string& result) {
  if (pszFile == nullptr || *pszFile == '\0' || pszPathOrName == nullptr) return ERROR_INVALID_PARAMETER;
  std::string file(pszFile);
  std::vector<std::string> dirs;
  // The current directory goes in first and so wins over the listed ones.
  if (flSearch & SEARCH_CUR_DIRECTORY) dirs.push_back(".");
  std::string list;
  if (flSearch & SEARCH_ENVIRONMENT) {
    // An unset variable is not an error here: the list stays empty and the current directory, if
    // asked for, is still searched.
    if (DosScanEnv(pszPathOrName, list) != NO_ERROR) list.clear();
  } else {
    list = pszPathOrName;
  }
  for (const std::string& d : SplitList(list, ';')) dirs.push_back(d);
  // A name with a directory part is looked up as it is.
  if (file.find_first_of("\\/:") != std::string::npos) {
    PlatResolved r;
    if (PlatResolve(file.c_str(), r) == NO_ERROR && r.exists) {
      result = r.full;
      return NO_ERROR;
    }
    return ERROR_FILE_NOT_FOUND;
  }
  for (const std::string& d : dirs) {
    PlatResolved r;
    if (FindIn(d, file, r)) {
      result = r.full;
      return NO_ERROR;
    }
  }
  return ERROR_FILE_NOT_FOUND;
}

APIRET DosLoadModule(std::string* failName, PCSZ pszModName, HMODULE* phmod) {
  if (pszModName == nullptr || phmod == nullptr) return ERROR_INVALID_PARAMETER;
  std::string name(pszModName);
  std::string host;
  if (name.find_first_of("\\/:") != std::string::npos) {
    PlatResolved r;
    // A module named with a path is tried at that place alone, with no ".DLL" added and no search.
    if (PlatResolve(name.c_str(), r) == NO_ERROR && r.exists && IsRegularFile(r.host)) host = r.host;
  } else {
    std::vector<std::string> dirs;
    // The program's own directory comes before PATH, so a module shipped beside it is preferred.
    std::string own = PlatProgramDirectory();
    if (!own.empty()) dirs.push_back(own);
    std::string path;
    if (DosScanEnv("PATH", path) == NO_ERROR)
      for (const std::string& d : SplitList(path, ';')) dirs.push_back(d);
    std::vector<std::string> names{name};
    // "FOO" is tried as "FOO" and then "FOO.DLL" in one directory before the next directory is
    // looked at.
    if (!EndsWith(name, ".DLL")) names.push_back(name + ".DLL");
    for (const std::string& d : dirs) {
      for (const std::string& n : names) {
        PlatResolved r;
        if (FindIn(d, n, r)) {
          host = r.host;
          break;
        }
      }
      if (!host.empty()) break;
    }
  }
  if (host.empty()) {
    // failName receives the name as the caller gave it, and *phmod stays untouched.
    if (failName) *failName = name;
    return ERROR_FILE_NOT_FOUND;
  }
  std::lock_guard<std::mutex> lock(g_moduleLock);
  // Loading the same module twice gives two handles, and each must be freed by itself.
  HMODULE h = g_nextModule++;
  g_modules[h] = host;
  *phmod = h;
  return NO_ERROR;
}

APIRET DosFreeModule(HMODULE hmod) {
  std::lock_guard<std::mutex> lock(g_moduleLock);
  if (g_modules.erase(hmod) == 0) return ERROR_INVALID_HANDLE;
  return NO_ERROR;
}

std::string PlatProgramDirectory() {
  std::vector<char> buf(4096);
  // readlink adds no terminating zero, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  std::string exe(buf.data(), static_cast<size_t>(n));
  size_t slash = exe.find_last_of('/');
  // A program directly under the root keeps the slash: "/prog" gives "/", not an empty string,
  // which callers read as failure.
  return slash == std::string::npos ? std::string() : exe.substr(0, slash == 0 ? 1 : slash);
}

std::string PlatStandInDirectory() {
  std::string own = PlatProgramDirectory();
  if (own.empty()) return {};
  struct stat st {};
  std::string beside = own + "/os2";
  if (::stat(beside.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return beside;
  // A stand-in itself runs from that directory.
  size_t slash = own.find_last_of('/');
  // For a program in "/opt/x/os2" the last component matches and its own directory is the answer.
  if (own.substr(slash + 1) == "os2") return own;
  return {};
}

std::string PlatFindProgram(const std::string& name) {
  if (name.empty()) return {};
  std::vector<std::string> dirs;
  std::string own = PlatProgramDirectory();
  if (!own.empty()) dirs.push_back(own);
  // Reads the host PATH directly, so OS2_PATH has no effect here. Relative entries are left out,
  // which keeps the result independent of the working directory.
  if (const char* path = std::getenv("PATH"))
    for (const std::string& d : SplitList(path, ':'))
      if (d[0] == '/') dirs.push_back(d);
  bool script = EndsWith(name, ".CMD");
  for (const std::string& d : dirs) {
    PlatResolved r;
    if (!FindIn(d, name, r)) continue;
    // Command files need no execute bit. For other names a file without one is passed over and the
    // search goes on with the next directory.
    if (script || IsExecutableFile(r.host)) return r.host;
  }
  return {};
}

std::vector<std::string> PlatDriveFormArgs(int argc, char** argv) {
  std::vector<std::string> out;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i] ? argv[i] : "";
    // The program name in argv[0] and a lone "/" stay as they are.
    if (i > 0 && arg.size() > 1 && arg[0] == '/') {
      // A host path is told from a switch by what it names: an existing
      // file, or a new name in an existing directory other than the root
      // (a switch holds no second slash).
      struct stat st {};
      size_t slash = arg.find_last_of('/');
      bool path = ::stat(arg.c_str(), &st) == 0;
      // "/tmp/new.zip" need not exist: its last slash is at 4, and "/tmp" being a directory makes
      // it a path. "/S" has its slash at 0, so it stays a switch unless something of that name
      // exists in the host root.
      if (!path && slash != 0 && slash + 1 < arg.size()) {
        std::string parent = arg.substr(0, slash);
        path = ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      }
      if (path) {
        std::string full;
        // If no full form can be made, the argument is passed on in its host spelling.
        if (PlatFullName(arg.c_str(), full) == NO_ERROR) arg = full;
      }
    }
    out.push_back(arg);
  }
  return out;
}
