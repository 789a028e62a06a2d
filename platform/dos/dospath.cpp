// The drive map and the resolution of OS/2 paths to host paths.
#include "platform/dos/dospath.h"

#include <dirent.h>
#include <limits.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dos/dosint.h"

namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

PlatDriveKind KindFromName(const std::string& word) {
  std::string w = Upper(word);
  if (w == "FAT") return PlatDriveKind::FAT;
  if (w == "HPFS") return PlatDriveKind::HPFS;
  if (w == "JFS") return PlatDriveKind::JFS;
  if (w == "CDFS" || w == "CDROM") return PlatDriveKind::CDFS;
  if (w == "LAN" || w == "NET" || w == "NETWORK") return PlatDriveKind::LAN;
  if (w == "REMOVABLE") return PlatDriveKind::Removable;
  return PlatDriveKind::None;
}

// The kind a host directory's file system suggests.
PlatDriveKind KindFromHost(const std::string& root) {
  struct statfs fs {};
  if (root.empty() || ::statfs(root.c_str(), &fs) != 0) return PlatDriveKind::HPFS;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x4d44UL: return PlatDriveKind::FAT;           // vfat / msdos
    case 0x6969UL:                                      // nfs
    case 0xFF534D42UL:                                  // cifs
    case 0xFE534D42UL:                                  // smb2
    case 0x517BUL: return PlatDriveKind::LAN;           // smb
    case 0x9660UL: return PlatDriveKind::CDFS;          // iso9660
    case 0x15013346UL: return PlatDriveKind::CDFS;      // udf
    case 0x3153464aUL: return PlatDriveKind::JFS;       // jfs
    default: return PlatDriveKind::HPFS;
  }
}

// The folding locale, made once.
locale_t FoldLocale() {
  static locale_t loc = [] {
    locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return l;
  }();
  return loc;
}

// Code page 850 upper half in Unicode.
const char32_t kCp850[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xF8, 0xA3, 0xD8, 0xD7, 0x192,
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0xAE, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0xC1, 0xC2, 0xC0, 0xA9, 0x2563, 0x2551, 0x2557, 0x255D,
    0xA2, 0xA5, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0xE3, 0xC3, 0x255A, 0x2554,
    0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0xA4, 0xF0, 0xD0, 0xCA, 0xCB, 0xC8, 0x131, 0xCD, 0xCE,
    0xCF, 0x2518, 0x250C, 0x2588, 0x2584, 0xA6, 0xCC, 0x2580, 0xD3, 0xDF, 0xD4, 0xD2, 0xF5, 0xD5,
    0xB5, 0xFE, 0xDE, 0xDA, 0xDB, 0xD9, 0xFD, 0xDD, 0xAF, 0xB4, 0xAD, 0xB1, 0x2017, 0xBE, 0xB6,
    0xA7, 0xF7, 0xB8, 0xB0, 0xA8, 0xB7, 0xB9, 0xB3, 0xB2, 0x25A0, 0xA0};

void PutUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes UTF-8; false when the text is not valid UTF-8.
bool DecodeUtf8(const std::string& s, std::u32string& out) {
  out.clear();
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += c;
      ++i;
      continue;
    }
    int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) return false;
    char32_t cp = c & (extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07);
    for (int k = 1; k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    out += cp;
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

std::u32string ToCodePoints(const std::string& s) {
  std::u32string cps;
  if (DecodeUtf8(s, cps)) return cps;
  cps.clear();
  for (unsigned char c : s) cps += c < 0x80 ? static_cast<char32_t>(c) : kCp850[c - 0x80];
  return cps;
}

// Splits on "\" and "/", dropping empty components.
std::vector<std::string> SplitComponents(const std::string& s) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : s) {
    if (c == '\\' || c == '/') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// Folds "." and ".." into comps; ".." at the root stays at the root.
void AppendComponents(std::vector<std::string>& comps, const std::vector<std::string>& add) {
  for (const std::string& c : add) {
    if (c == ".") continue;
    if (c == "..") {
      if (!comps.empty()) comps.pop_back();
      continue;
    }
    // OS/2 drops trailing dots and blanks of a component ("NAME." is NAME);
    // a component of dots only is kept as "." or ".." handled above.
    std::string name = c;
    while (name.size() > 1 && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    comps.push_back(name);
  }
}

std::string JoinHost(const std::string& root, const std::vector<std::string>& comps, size_t n) {
  std::string out = root == "/" ? std::string() : root;
  for (size_t i = 0; i < n; ++i) out += "/" + comps[i];
  return out.empty() ? std::string("/") : out;
}

std::string JoinDrive(char letter, const std::vector<std::string>& comps) {
  std::string out(1, letter);
  out += ":\\";
  for (size_t i = 0; i < comps.size(); ++i) {
    if (i) out += '\\';
    out += comps[i];
  }
  return out;
}

bool IsUnder(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

// The process's view of where it stands: drive letter (0 when the host
// current directory lies on no drive) and components below the root.
struct PlatCwd {
  char letter = 0;
  std::vector<std::string> comps;
  std::string host;
};

PlatCwd CurrentDir() {
  PlatCwd cwd;
  std::vector<char> buf(PATH_MAX + 1);
  if (::getcwd(buf.data(), buf.size()) == nullptr) return cwd;
  cwd.host = buf.data();
  std::string drive = PlatHostToDrivePath(cwd.host);
  if (drive.size() >= 3 && drive[1] == ':') {
    cwd.letter = drive[0];
    cwd.comps = SplitComponents(drive.substr(3));
  }
  return cwd;
}

// Looks name up in dir: exact first, then without regard to case (the
// smallest of several matches in listing order). Returns the spelling on
// the host, or empty.
// `exactStat` gets the lstat of the name as given when that is what was
// found (and is left alone otherwise).
std::string LookupEntry(const std::string& dir, const std::string& name, int* err, struct stat* exactStat = nullptr,
                        bool* exactFound = nullptr) {
  *err = 0;
  std::string exact = (dir == "/" ? "" : dir) + "/" + name;
  struct stat st {};
  if (::lstat(exact.c_str(), &st) == 0) {
    if (exactStat != nullptr) *exactStat = st;
    if (exactFound != nullptr) *exactFound = true;
    return name;
  }
  if (errno != ENOENT) {
    // A lookup that could not be made is no proof of absence.
    *err = errno;
    return {};
  }
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    if (errno != ENOENT) *err = errno;
    return {};
  }
  std::string folded = PlatFoldName(name);
  std::string best;
  while (dirent* e = ::readdir(d)) {
    std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    if (PlatFoldName(entry) == folded && (best.empty() || entry < best)) best = entry;
  }
  ::closedir(d);
  return best;
}

std::string RealPath(const std::string& p) {
  char* r = ::realpath(p.c_str(), nullptr);
  if (r == nullptr) return {};
  std::string out(r);
  std::free(r);
  return out;
}

}  // namespace

namespace {

// The map parsed from one OS2_DRIVES text.
std::vector<PlatDriveEntry> ParseDriveMap(const std::string& spec) {
  std::vector<PlatDriveEntry> drives(26);
  for (int i = 0; i < 26; ++i) drives[static_cast<size_t>(i)].letter = static_cast<char>('A' + i);
  drives[25].root = "/";
  drives[25].kind = PlatDriveKind::HPFS;
  size_t pos = 0;
  while (pos < spec.size()) {
    size_t end = spec.find(';', pos);
    if (end == std::string::npos) end = spec.size();
    std::string entry = spec.substr(pos, end - pos);
    pos = end + 1;
    size_t eq = entry.find('=');
    if (eq != 1 || !std::isalpha(static_cast<unsigned char>(entry[0]))) continue;
    PlatDriveEntry& d = drives[static_cast<size_t>(std::toupper(static_cast<unsigned char>(entry[0])) - 'A')];
    std::string dir = entry.substr(2);
    std::string kind;
    size_t comma = dir.find(',');
    if (comma != std::string::npos) {
      kind = dir.substr(comma + 1);
      dir.resize(comma);
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    d.root = dir;
    d.kindGiven = false;
    d.removable = false;
    d.kind = PlatDriveKind::None;
    if (!kind.empty()) {
      PlatDriveKind k = KindFromName(kind);
      if (k == PlatDriveKind::Removable) {
        d.removable = true;
        d.kind = PlatDriveKind::Removable;
        d.kindGiven = true;
      } else if (k != PlatDriveKind::None) {
        d.kind = k;
        d.kindGiven = true;
      }
    }
    // An entry with neither directory nor kind unmaps the letter.
    if (d.root.empty() && !d.kindGiven) d.kind = PlatDriveKind::None;
    else if (!d.kindGiven) d.kind = KindFromHost(d.root);
  }
  return drives;
}

std::mutex g_mapLock;
std::string g_mapSpec;
std::vector<PlatDriveEntry> g_map;
bool g_mapValid = false;

}  // namespace

// Every path call asks for the map; it is parsed again only when the
// variable changed (a pair reset hands a new map to children, not to us).
std::vector<PlatDriveEntry> PlatDriveMap() {
  const char* env = std::getenv("OS2_DRIVES");
  std::string spec = env ? env : "";
  std::lock_guard<std::mutex> lock(g_mapLock);
  if (!g_mapValid || spec != g_mapSpec) {
    g_map = ParseDriveMap(spec);
    g_mapSpec = spec;
    g_mapValid = true;
  }
  return g_map;
}

bool PlatFindDrive(char c, PlatDriveEntry& entry) {
  if (!std::isalpha(static_cast<unsigned char>(c))) return false;
  auto drives = PlatDriveMap();
  const PlatDriveEntry& d = drives[static_cast<size_t>(std::toupper(static_cast<unsigned char>(c)) - 'A')];
  if (d.kind == PlatDriveKind::None) return false;
  entry = d;
  return true;
}

PlatDriveKind PlatQueryDriveKind(char c, std::string* hostRoot) {
  PlatDriveEntry d;
  if (!PlatFindDrive(c, d)) return PlatDriveKind::None;
  if (hostRoot) *hostRoot = d.root;
  return d.kind;
}

std::string PlatToHostName(const std::string& name) {
  // Plain ASCII is the same in both.
  if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return name;
  std::u32string cps;
  if (DecodeUtf8(name, cps)) return name;
  std::string out;
  for (char32_t cp : ToCodePoints(name)) PutUtf8(out, cp);
  return out;
}

std::string PlatFoldName(const std::string& name) {
  std::string out;
  locale_t loc = FoldLocale();
  for (char32_t cp : ToCodePoints(name)) {
    char32_t low = cp;
    if (cp < 0x80) {
      low = static_cast<char32_t>(std::tolower(static_cast<int>(cp)));
    } else if (loc != static_cast<locale_t>(nullptr)) {
      low = static_cast<char32_t>(::towlower_l(static_cast<wint_t>(cp), loc));
    }
    PutUtf8(out, low);
  }
  return out;
}

bool PlatNameLess(const std::string& a, const std::string& b) {
  std::string fa = PlatFoldName(a), fb = PlatFoldName(b);
  if (fa != fb) return fa < fb;
  return a < b;
}

bool PlatWildMatch(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*" || pattern == "*") return true;
  std::u32string p = ToCodePoints(PlatFoldName(pattern));
  std::u32string n = ToCodePoints(PlatFoldName(name));
  // "NAME.*" also matches "NAME" (a name without extension has an empty one).
  if (p.size() >= 2 && p.substr(p.size() - 2) == U".*" && n.find(U'.') == std::u32string::npos &&
      PlatWildMatch(pattern.substr(0, pattern.size() - 2), name))
    return true;
  // A trailing "." in the pattern asks for a name without extension.
  if (p.size() >= 2 && p.back() == U'.' && p[p.size() - 2] != U'.') {
    if (n.find(U'.') != std::u32string::npos) return false;
    return PlatWildMatch(pattern.substr(0, pattern.size() - 1), name);
  }
  size_t pi = 0, ni = 0, starP = std::u32string::npos, starN = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == U'?' || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == U'*') {
      starP = pi++;
      starN = ni;
    } else if (starP != std::u32string::npos) {
      pi = starP + 1;
      ni = ++starN;
    } else {
      return false;
    }
  }
  while (pi < p.size() && (p[pi] == U'*' || p[pi] == U'?')) ++pi;
  return pi == p.size();
}

namespace {

// Whether a name is a host path already in the form the walk gives one:
// absolute, plain ASCII with no character the walk refuses or folds, no
// empty, "." or ".." component, none ending in a dot or a blank, no
// wildcard, and not the root itself.
bool IsPlainHostPath(const char* p) {
  if (p[0] != '/' || p[1] == '\0') return false;
  const char* start = p + 1;
  for (const char* c = start;; ++c) {
    if (*c == '/' || *c == '\0') {
      size_t n = static_cast<size_t>(c - start);
      if (n == 0 || start[n - 1] == '.' || start[n - 1] == ' ') return false;
      if (*c == '\0') return true;
      start = c + 1;
      continue;
    }
    unsigned char u = static_cast<unsigned char>(*c);
    if (u < 0x20 || u >= 0x80 || std::strchr("<>|\"\\*?", *c) != nullptr) return false;
  }
}

}  // namespace

APIRET PlatResolve(PCSZ pszPath, PlatResolved& out, bool fAllowWild, bool fFull) {
  out = PlatResolved();
  if (pszPath == nullptr || *pszPath == '\0') return ERROR_PATH_NOT_FOUND;
  // A plain host path that is there is what the walk would answer, found
  // by one lstat; anything else takes the walk.
  if (!fFull && IsPlainHostPath(pszPath)) {
    struct stat lst {};
    if (::lstat(pszPath, &lst) == 0) {
      out.host = pszPath;
      out.exists = true;
      if (!S_ISLNK(lst.st_mode)) {
        out.lastStat = lst;
        out.lastStatKnown = true;
      }
      return NO_ERROR;
    }
  }
  std::string path = PlatToHostName(pszPath);
  for (char c : path) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == '<' || c == '>' || c == '|' || c == '"') return ERROR_INVALID_NAME;
  }
  // UNC names: no network redirector is reachable from this layer; they
  // answer like a drive that is not ready, never like a missing file.
  if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/'))
    return ERROR_NOT_READY;

  char letter = 0;
  std::string root;
  std::vector<std::string> comps;
  bool hostForm = false;
  if (path.size() >= 2 && path[1] == ':') {
    if (!std::isalpha(static_cast<unsigned char>(path[0]))) return ERROR_INVALID_DRIVE;
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    PlatDriveEntry d;
    if (!PlatFindDrive(letter, d) || d.root.empty()) return ERROR_NOT_READY;
    root = d.root;
    std::string rest = path.substr(2);
    if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) {
      // Drive-relative: below the current directory when it is on this drive.
      PlatCwd cwd = CurrentDir();
      if (cwd.letter == letter) comps = cwd.comps;
    }
    AppendComponents(comps, SplitComponents(rest));
  } else if (path[0] == '/') {
    // A host path, as the host hands it to us.
    hostForm = true;
    root = "/";
    AppendComponents(comps, SplitComponents(path));
  } else {
    PlatCwd cwd = CurrentDir();
    if (cwd.letter == 0) {
      if (cwd.host.empty()) return ERROR_PATH_NOT_FOUND;
      hostForm = true;
      root = "/";
      comps = SplitComponents(cwd.host);
    } else {
      letter = cwd.letter;
      PlatDriveEntry d;
      if (!PlatFindDrive(letter, d) || d.root.empty()) return ERROR_NOT_READY;
      root = d.root;
      if (path[0] != '\\') comps = cwd.comps;
    }
    AppendComponents(comps, SplitComponents(path));
  }
  for (size_t i = 0; i < comps.size(); ++i) {
    bool last = i + 1 == comps.size();
    if ((!last || !fAllowWild) && comps[i].find_first_of("*?") != std::string::npos) {
      return last ? ERROR_INVALID_NAME : ERROR_PATH_NOT_FOUND;
    }
  }

  // The host's root is always there; a drive's root need not be.
  struct stat st {};
  if (root != "/" && (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) return ERROR_NOT_READY;
  // The drive's directory as the host resolves it, asked for only when a
  // link is met: a name without links never needs it.
  std::string realRoot = root == "/" ? std::string("/") : std::string();

  // Walk the components, each found without regard to case. A symbolic
  // link may be passed only while it stays inside the drive.
  std::string cur = root;
  out.exists = true;
  // Under the host's root, where a link may lead anywhere, a name whose
  // components are all there as spelled is found by one lstat of the
  // whole: the walk would find each as spelled, each but the last leading
  // to a directory, and end on that same lstat.
  size_t from = 0;
  if (realRoot == "/" && !comps.empty() && comps.back().find_first_of("*?") == std::string::npos) {
    std::string whole = JoinHost(root, comps, comps.size());
    struct stat lst {};
    if (::lstat(whole.c_str(), &lst) == 0) {
      cur = whole;
      from = comps.size();
      if (!S_ISLNK(lst.st_mode)) {
        out.lastStat = lst;
        out.lastStatKnown = true;
      }
    }
  }
  for (size_t i = from; i < comps.size(); ++i) {
    bool last = i + 1 == comps.size();
    bool wild = last && comps[i].find_first_of("*?") != std::string::npos;
    int lookupErr = 0;
    struct stat lst {};
    bool exact = false;
    std::string found = wild ? std::string() : LookupEntry(cur, comps[i], &lookupErr, &lst, &exact);
    if (found.empty() && lookupErr != 0 && lookupErr != ENOTDIR) return PlatMapPathErrno(lookupErr, last);
    if (found.empty()) {
      if (!last) return ERROR_PATH_NOT_FOUND;
      out.exists = false;
      cur = JoinHost(cur, {comps[i]}, 1);
      break;
    }
    comps[i] = found;
    std::string next = JoinHost(cur, {found}, 1);
    if (!exact && ::lstat(next.c_str(), &lst) != 0) return PlatMapPathErrno(errno, last);
    if (S_ISLNK(lst.st_mode) && realRoot.empty()) {
      realRoot = RealPath(root);
      if (realRoot.empty()) return ERROR_NOT_READY;
    }
    if (S_ISLNK(lst.st_mode) && realRoot != "/") {
      std::string target = RealPath(next);
      if (target.empty()) {
        if (!last) return ERROR_PATH_NOT_FOUND;  // dangling or looping link
      } else if (!IsUnder(target, realRoot)) {
        return last ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND;
      }
    }
    if (last && !S_ISLNK(lst.st_mode)) {
      out.lastStat = lst;
      out.lastStatKnown = true;
    }
    if (!last && !S_ISDIR(lst.st_mode)) {
      // Only a link needs following to know; a directory is one already.
      struct stat dst {};
      if (!S_ISLNK(lst.st_mode) || ::stat(next.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode))
        return ERROR_PATH_NOT_FOUND;
    }
    cur = next;
  }
  out.host = cur;
  out.isRoot = comps.empty();
  if (!fFull) {
  } else if (hostForm) {
    out.full = PlatHostToDrivePath(out.host);
  } else {
    out.full = JoinDrive(letter, comps);
  }
  return NO_ERROR;
}

APIRET PlatResolvePath(PCSZ pszPath, std::string& hostPath) {
  PlatResolved r;
  APIRET rc = PlatResolve(pszPath, r, false, false);
  if (rc != NO_ERROR) return rc;
  hostPath = r.host;
  return NO_ERROR;
}

APIRET PlatResolvePath(PCSZ pszPath, std::string& hostPath, struct stat* pStat, bool* pfStatKnown) {
  PlatResolved r;
  *pfStatKnown = false;
  APIRET rc = PlatResolve(pszPath, r, false, false);
  if (rc != NO_ERROR) return rc;
  hostPath = std::move(r.host);
  if (r.exists && r.lastStatKnown) {
    *pStat = r.lastStat;
    *pfStatKnown = true;
  }
  return NO_ERROR;
}

APIRET PlatFullName(PCSZ pszPath, std::string& full) {
  if (pszPath == nullptr || *pszPath == '\0') return ERROR_PATH_NOT_FOUND;
  std::string path = PlatToHostName(pszPath);
  if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/')) {
    // A UNC name stays a UNC name, with its parts folded.
    std::vector<std::string> comps;
    AppendComponents(comps, SplitComponents(path));
    std::string out = "\\";
    for (const auto& c : comps) out += "\\" + c;
    full = out;
    return NO_ERROR;
  }
  std::vector<std::string> comps;
  char letter = 0;
  if (path.size() >= 2 && path[1] == ':') {
    if (!std::isalpha(static_cast<unsigned char>(path[0]))) return ERROR_INVALID_DRIVE;
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    PlatDriveEntry d;
    if (!PlatFindDrive(letter, d)) return ERROR_NOT_READY;
    std::string rest = path.substr(2);
    if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) {
      PlatCwd cwd = CurrentDir();
      if (cwd.letter == letter) comps = cwd.comps;
    }
    AppendComponents(comps, SplitComponents(rest));
  } else if (path[0] == '/') {
    AppendComponents(comps, SplitComponents(path));
    full = PlatHostToDrivePath(JoinHost("/", comps, comps.size()));
    return NO_ERROR;
  } else {
    PlatCwd cwd = CurrentDir();
    if (cwd.letter == 0) {
      comps = SplitComponents(cwd.host);
      AppendComponents(comps, SplitComponents(path));
      full = PlatHostToDrivePath(JoinHost("/", comps, comps.size()));
      return NO_ERROR;
    }
    letter = cwd.letter;
    if (path[0] != '\\') comps = cwd.comps;
    AppendComponents(comps, SplitComponents(path));
  }
  full = JoinDrive(letter, comps);
  return NO_ERROR;
}

std::string PlatHostToDrivePath(const std::string& hostPath) {
  auto drives = PlatDriveMap();
  char best = 0;
  size_t bestLen = 0;
  for (const auto& d : drives) {
    if (d.kind == PlatDriveKind::None || d.root.empty()) continue;
    if (!IsUnder(hostPath, d.root)) continue;
    size_t len = d.root == "/" ? 0 : d.root.size();
    if (best == 0 || len > bestLen) {
      best = d.letter;
      bestLen = len;
    }
  }
  if (best == 0) return hostPath;  // on no drive: the host path as it is
  std::string rest = hostPath.substr(bestLen);
  for (char& c : rest)
    if (c == '/') c = '\\';
  while (rest.size() > 1 && rest.back() == '\\') rest.pop_back();
  if (rest.empty() || rest[0] != '\\') rest = "\\" + rest;
  return std::string(1, best) + ":" + rest;
}

bool PlatPathsEqual(PCSZ pszA, PCSZ pszB) {
  if (pszA == nullptr || pszB == nullptr) return false;
  std::string a, b;
  PlatResolved ra, rb;
  // Resolved names see through the case and through the drive or host
  // form; names that cannot be resolved compare by their full names.
  if (PlatResolve(pszA, ra) == NO_ERROR) a = ra.host;
  else if (PlatFullName(pszA, a) != NO_ERROR) a = pszA;
  if (PlatResolve(pszB, rb) == NO_ERROR) b = rb.host;
  else if (PlatFullName(pszB, b) != NO_ERROR) b = pszB;
  if (PlatFoldName(a) == PlatFoldName(b)) return true;
  // Two names of one file (a hard or a symbolic link) are the same file:
  // what they resolve to decides, not how they are spelt.
  struct stat sa {}, sb {};
  return ra.exists && rb.exists && ::stat(ra.host.c_str(), &sa) == 0 && ::stat(rb.host.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void PlatSplitPath(const std::string& path, std::string& drive, std::string& dir, std::string& name,
                   std::string& ext) {
  drive.clear();
  dir.clear();
  name.clear();
  ext.clear();
  size_t pos = 0;
  if (path.size() >= 2 && path[1] == ':') {
    drive = path.substr(0, 2);
    pos = 2;
  }
  size_t slash = path.find_last_of("\\/");
  std::string base;
  if (slash != std::string::npos && slash >= pos) {
    dir = path.substr(pos, slash - pos + 1);
    base = path.substr(slash + 1);
  } else {
    base = path.substr(pos);
  }
  size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot != 0 && base != "..") {
    name = base.substr(0, dot);
    ext = base.substr(dot);
  } else {
    name = base;
  }
}
