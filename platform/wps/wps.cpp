// The Workplace Shell stand-in: object calls over the live profile pair
// and the disk. Guarantee kept: nothing is cached between calls, each call
// runs under one process mutex, and its writes go in the order handles,
// object data, folder contents, then locations, so that at no moment does
// an object id name an object that is not there. A call that finds
// damaged data writes nothing.
#include "platform/wps/wps.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dos/dosea.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosfind.h"
#include "platform/dos/dosmisc.h"
#include "platform/dos/dospath.h"
#include "platform/prf/prf.h"
#include "platform/wps/wpsobject.h"
#include "platform/wps/wpstest.h"

using wps::Bytes;

namespace {

// Answers object calls by reading and rewriting profile keys and directories. An object call takes
// gWpsMutex, runs a worker that returns an error code, and hands that code to Finish, which sets
// the last error. Ids lead through the location table to a handle, whose range tells abstract
// objects of the user profile from files and directories, which are reached through the node table
// of the system profile. Workers that add a node change a HandleSet in memory, and SaveHandles
// must write it before other code loads the table again. The mutex is not recursive, so workers
// must not call the public functions.
std::mutex gWpsMutex;
std::vector<WPSRESETEVENT> gEvents;
// Numbers the resets from 1 for the life of the process. PlatWpsClearEvents empties gEvents but
// leaves this count running.
ULONG gResetSeq = 0;

constexpr const char* kLocation = "PM_Workplace:Location";
constexpr const char* kObjects = "PM_Abstract:Objects";
constexpr const char* kFldrContent = "PM_Abstract:FldrContent";
constexpr const char* kIcons = "PM_Abstract:Icons";
constexpr const char* kActiveHandles = "PM_Workplace:ActiveHandles";
constexpr const char* kHandlesAppName = "HandlesAppName";
constexpr const char* kClassApp = "PM_Objects";
constexpr const char* kClassKey = "ClassTable";

constexpr USHORT kEatAscii = 0xFFFD;
constexpr USHORT kEatIcon = 0xFFF9;

// The low 16 bits of a handle are the object or node number and the part above them gives the
// kind: 0x20005 is abstract object 5, 0x30005 is node 5.
bool IsAbstract(ULONG h) { return h >= 0x10000 && h <= 0x2FFFF; }
bool IsFileSystem(ULONG h) { return h >= 0x30000 && h <= 0x3FFFF; }
// 0x1xxxx and 0x2xxxx name the same abstract object.
bool SameObject(ULONG a, ULONG b) {
  // 0x10005 and 0x20005 are equal here, while 0x30005 equals neither, since other handles need an
  // exact match.
  if (IsAbstract(a) && IsAbstract(b)) return (a & 0xFFFF) == (b & 0xFFFF);
  return a == b;
}

std::string Hex(ULONG v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(v));
  return buf;
}

// "%X" read from the start of a key: the leading hexadecimal digits.
ULONG ParseHex(const std::string& key) {
  // "1A2" gives 1 * 256 + 10 * 16 + 2 = 418. A key that does not start with a hexadecimal digit
  // gives 0.
  ULONG v = 0;
  for (char c : key) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) break;
    v = v * 16 + static_cast<ULONG>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                                : std::toupper(c) - 'A' + 10);
  }
  return v;
}

// ---- Profile access ----------------------------------------------------

ULONG TakeError() {
  ULONG code = ERRORIDERROR(WinGetLastError(0));
  // A failed call that left no code must still be reported as a failure, because callers compare
  // the result with NO_ERROR.
  return code != 0 ? code : PMERR_INI_READ_FAILED;
}

// The value of a key; found is false for a missing application or key.
ULONG ReadValue(HINI hini, PCSZ app, PCSZ key, Bytes& out, bool& found) {
  // A missing entry is a normal answer, NO_ERROR with found false; a key without data gives found
  // true and an empty value. Callers therefore check both the code and found. With a null key the
  // value is the application's list of key names, which KeyNames takes apart.
  out.clear();
  found = false;
  ULONG size = 0;
  if (!PrfQueryProfileSize(hini, app, key, &size)) {
    ULONG code = TakeError();
    return code == PMERR_NOT_IN_IDX ? NO_ERROR : code;
  }
  found = true;
  if (size == 0) return NO_ERROR;
  out.resize(size);
  ULONG got = size;
  if (!PrfQueryProfileData(hini, app, key, out.data(), &got)) {
    ULONG code = TakeError();
    // The key may disappear between the size query and the read. That counts as missing, not as an
    // error.
    if (code == PMERR_NOT_IN_IDX) {
      found = false;
      out.clear();
      return NO_ERROR;
    }
    return code;
  }
  out.resize(got);
  return NO_ERROR;
}

ULONG KeyNames(HINI hini, PCSZ app, std::vector<std::string>& keys) {
  keys.clear();
  Bytes list;
  bool found = false;
  ULONG rc = ReadValue(hini, app, nullptr, list, found);
  if (rc != NO_ERROR || !found) return rc;
  // The names follow each other, each ended by a zero byte, and an empty name ends the list:
  // "A\0BC\0\0" gives "A" and "BC". If the last zero is missing, the name runs to the end of the
  // data and the loop stops.
  size_t pos = 0;
  while (pos < list.size() && list[pos] != 0) {
    auto nul = std::find(list.begin() + static_cast<long>(pos), list.end(), 0);
    keys.emplace_back(list.begin() + static_cast<long>(pos), nul);
    pos = static_cast<size_t>(nul - list.begin()) + 1;
  }
  return NO_ERROR;
}

// An empty value needs a pointer that is not null, because a null one deletes the key, as Delete
// does.
ULONG Write(HINI hini, PCSZ app, PCSZ key, const Bytes& value) {
  static const uint8_t empty = 0;
  if (!PrfWriteProfileData(hini, app, key, value.empty() ? &empty : value.data(), static_cast<ULONG>(value.size())))
    return TakeError();
  return NO_ERROR;
}

// A key that is already gone counts as deleted, so callers can repeat a removal that stopped
// halfway.
ULONG Delete(HINI hini, PCSZ app, PCSZ key) {
  if (!PrfWriteProfileData(hini, app, key, nullptr, 0)) {
    ULONG code = TakeError();
    return code == PMERR_NOT_IN_IDX ? NO_ERROR : code;
  }
  return NO_ERROR;
}

Bytes Le32(ULONG v) {
  Bytes b;
  wps::Put32(b, v);
  return b;
}

// ---- Handle sets -------------------------------------------------------

struct HandleSet {
  std::string active;
  bool activeMissing = false;  // "HandlesAppName" is to be written
  bool present = false;        // the active set had data
  bool dirty = false;          // nodes were added or changed
  wps::HandleTable table;
  std::vector<std::string> paths;  // HandlePaths(table), kept current
};

// Reads the active set into a fresh HandleSet, so nodes added earlier but not saved are not in it.
// A profile without a table is no error: hs then has no records, and PathHandle can add the first
// ones.
ULONG LoadHandles(HandleSet& hs) {
  hs = HandleSet{};
  const bool twoSets = PlatQueryOS2Version() >= 210;
  if (!twoSets) {
    hs.active = "PM_Workplace:Handles";
  } else {
    Bytes name;
    bool found = false;
    ULONG rc = ReadValue(HINI_SYSTEMPROFILE, kActiveHandles, kHandlesAppName, name, found);
    if (rc != NO_ERROR) return rc;
    // The stored name may end with a zero byte, which must not become part of the application
    // name.
    auto nul = std::find(name.begin(), name.end(), 0);
    hs.active.assign(name.begin(), nul);
    if (!found || hs.active.empty()) {
      hs.active = "PM_Workplace:Handles0";
      hs.activeMissing = true;
    }
  }
  Bytes stream;
  for (int i = 1;; ++i) {
    Bytes block;
    bool found = false;
    std::string key = "BLOCK" + std::to_string(i);
    ULONG rc = ReadValue(HINI_SYSTEMPROFILE, hs.active.c_str(), key.c_str(), block, found);
    if (rc != NO_ERROR) return rc;
    // The first missing or empty block ends the table. With BLOCK1, BLOCK2 and BLOCK4 in the
    // profile, BLOCK4 is not read, so blocks have to be numbered without gaps.
    if (!found || block.empty()) break;
    stream.insert(stream.end(), block.begin(), block.end());
  }
  if (!stream.empty()) {
    hs.present = true;
    if (!wps::DecodeHandles(stream, hs.table)) return PMERR_INI_FILE_CORRUPT;
  }
  hs.paths = wps::HandlePaths(hs.table);
  return NO_ERROR;
}

// Writes the table into the active set and, from version 2.1 on, into
// both Handles0 and Handles1, as the file-handle repair writes them; the
// blocks of a former, longer table are deleted.
ULONG SaveHandles(HandleSet& hs) {
  // An unchanged table causes no writes at all, so a missing "HandlesAppName" is filled in only
  // together with changed nodes.
  if (!hs.dirty) return NO_ERROR;
  std::vector<std::string> sets = {hs.active};
  if (PlatQueryOS2Version() >= 210) {
    for (const char* s : {"PM_Workplace:Handles0", "PM_Workplace:Handles1"})
      if (std::find(sets.begin(), sets.end(), s) == sets.end()) sets.emplace_back(s);
  }
  std::vector<Bytes> blocks = wps::EncodeHandleBlocks(hs.table);
  for (const std::string& set : sets) {
    for (size_t i = 0; i < blocks.size(); ++i) {
      std::string key = "BLOCK" + std::to_string(i + 1);
      ULONG rc = Write(HINI_SYSTEMPROFILE, set.c_str(), key.c_str(), blocks[i]);
      if (rc != NO_ERROR) return rc;
    }
    // When the table shrinks from four blocks to two, BLOCK3 and BLOCK4 are deleted. LoadHandles
    // joins blocks until one is missing, so old ones left behind would be read as part of the new
    // table.
    for (size_t i = blocks.size() + 1;; ++i) {
      std::string key = "BLOCK" + std::to_string(i);
      Bytes old;
      bool found = false;
      ULONG rc = ReadValue(HINI_SYSTEMPROFILE, set.c_str(), key.c_str(), old, found);
      if (rc != NO_ERROR) return rc;
      if (!found) break;
      rc = Delete(HINI_SYSTEMPROFILE, set.c_str(), key.c_str());
      if (rc != NO_ERROR) return rc;
    }
  }
  // The name is written after the blocks, so it does not point to a set whose data is still
  // incomplete.
  if (hs.activeMissing) {
    std::string value = hs.active;
    Bytes b(value.begin(), value.end());
    b.push_back(0);
    ULONG rc = Write(HINI_SYSTEMPROFILE, kActiveHandles, kHandlesAppName, b);
    if (rc != NO_ERROR) return rc;
    hs.activeMissing = false;
  }
  // Reached only when every write succeeded; after a failure the set stays dirty and another save
  // writes it again in full.
  hs.dirty = false;
  return NO_ERROR;
}

// The query form of a node's path: a root node "C:" is the directory "C:\".
std::string QueryForm(const std::string& path) { return path.size() == 2 ? path + "\\" : path; }

// Any error from the query counts as not there, not just a missing file. isDir is set only when
// the result is true.
bool PathInfo(const std::string& path, bool& isDir) {
  FILESTATUS3 fs;
  if (DosQueryPathInfo(QueryForm(path).c_str(), &fs) != NO_ERROR) return false;
  isDir = (fs.attrFile & FILE_DIRECTORY) != 0;
  return true;
}

// The path of node h while it exists on disk; empty otherwise.
std::string NodePath(const HandleSet& hs, USHORT h, bool* isDir = nullptr) {
  long i = wps::FindNode(hs.table, h);
  // hs.paths runs parallel to the table's records, so the index of a node is also the index of its
  // path. An unknown node, a node without a path and a path gone from disk all give an empty
  // string.
  if (i < 0 || hs.paths[static_cast<size_t>(i)].empty()) return std::string();
  bool dir = false;
  if (!PathInfo(hs.paths[static_cast<size_t>(i)], dir)) return std::string();
  if (isDir != nullptr) *isDir = dir;
  return hs.paths[static_cast<size_t>(i)];
}

// A full path split into the drive and the names below its root, each as
// spelled on disk. 0x1709 when the path is not there.
ULONG SplitExisting(PCSZ path, std::string& full, std::vector<std::string>& parts, bool& isDir) {
  parts.clear();
  if (path == nullptr || *path == '\0') return WPERR_INVALID_OBJECT;
  // The shortest full path is a root such as "C:\", three characters long. The drive is cut from
  // the first two and the names start at position 3, so anything shorter is refused.
  if (DosQueryPathFullName(path, full) != NO_ERROR || full.size() < 3) return WPERR_INVALID_OBJECT;
  while (full.size() > 3 && full.back() == '\\') full.pop_back();
  if (!PathInfo(full, isDir)) return WPERR_INVALID_OBJECT;
  std::string drive = full.substr(0, 2);
  drive[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
  parts.push_back(drive);
  std::string prefix = drive;
  size_t pos = 3;
  while (pos < full.size()) {
    size_t slash = full.find('\\', pos);
    if (slash == std::string::npos) slash = full.size();
    std::string name = full.substr(pos, slash - pos);
    pos = slash + 1;
    if (name.empty()) continue;
    std::string spec = prefix + "\\" + name;
    HDIR hdir = HDIR_CREATE;
    FILEFINDBUF3 found;
    ULONG count = 1;
    // Each name is looked up in its directory to get the spelling on disk. A name with wildcards
    // is left out, as the search could return a different entry; a name that is not found keeps
    // the caller's spelling.
    if (name.find_first_of("*?") == std::string::npos &&
        DosFindFirst(spec.c_str(), &hdir, FILE_DIRECTORY | FILE_HIDDEN | FILE_SYSTEM | FILE_READONLY | FILE_ARCHIVED,
                     &found, &count) == NO_ERROR) {
      DosFindClose(hdir);
      if (!found.achName.empty()) name = found.achName;
    }
    parts.push_back(name);
    prefix += "\\" + name;
  }
  full = prefix.size() == 2 ? prefix + "\\" : prefix;
  return NO_ERROR;
}

// The node of an existing path, added when missing. 0x1709 for a missing
// path, 0x1008 when node numbers are used up.
ULONG PathHandle(HandleSet& hs, PCSZ path, USHORT& h, std::string* fullOut = nullptr, bool* isDirOut = nullptr) {
  std::string full;
  std::vector<std::string> parts;
  bool isDir = false;
  ULONG rc = SplitExisting(path, full, parts, isDir);
  if (rc != NO_ERROR) return rc;
  // Node paths have no trailing backslash, so a root is looked up as "C:" and not as the "C:\"
  // that SplitExisting returns in full.
  std::string nodePath = parts[0];
  for (size_t i = 1; i < parts.size(); ++i) nodePath += "\\" + parts[i];
  long at = wps::FindPathNode(hs.table, nodePath);
  if (at >= 0) {
    h = hs.table.records[static_cast<size_t>(at)].number;
  } else {
    h = wps::AddPath(hs.table, parts);
    if (h == 0) return PMERR_INVALID_PARAMETER;
    // The new node exists only in memory until the caller runs SaveHandles. A handle given out
    // before that would name a node the profile does not hold.
    hs.dirty = true;
    // NodePath indexes hs.paths by record, so the list has to be rebuilt as soon as records are
    // added.
    hs.paths = wps::HandlePaths(hs.table);
  }
  if (fullOut != nullptr) *fullOut = nodePath;
  if (isDirOut != nullptr) *isDirOut = isDir;
  return NO_ERROR;
}

// ---- Abstract objects --------------------------------------------------

// The "PM_Abstract:Objects" key of object n: the key whose hexadecimal
// value has n as its low 16 bits, as the repair reads keys.
ULONG ObjectKey(USHORT n, std::string& key, bool& found) {
  found = false;
  std::vector<std::string> keys;
  ULONG rc = KeyNames(HINI_USERPROFILE, kObjects, keys);
  if (rc != NO_ERROR) return rc;
  for (const std::string& k : keys) {
    // Keys "5" and "10005" both stand for object 5. The first match in the profile's order is
    // taken, and later writes go to that same key rather than to a second one.
    if ((ParseHex(k) & 0xFFFF) == n) {
      key = k;
      found = true;
      return NO_ERROR;
    }
  }
  return NO_ERROR;
}

ULONG NextObjectNumber(USHORT& n) {
  std::vector<std::string> keys;
  ULONG rc = KeyNames(HINI_USERPROFILE, kObjects, keys);
  if (rc != NO_ERROR) return rc;
  // The new number is one above the highest in use, so gaps are not filled: objects 1, 2 and 7
  // lead to 8, and an empty list to 1. Once 0xFFFF is in use, no more objects can be created, even
  // if lower numbers are free.
  ULONG highest = 0;
  for (const std::string& k : keys) highest = std::max<ULONG>(highest, ParseHex(k) & 0xFFFF);
  if (highest >= 0xFFFF) return PMERR_INVALID_PARAMETER;
  n = static_cast<USHORT>(highest + 1);
  return NO_ERROR;
}

ULONG ReadObject(const std::string& key, wps::ObjectData& data) {
  Bytes value;
  bool found = false;
  ULONG rc = ReadValue(HINI_USERPROFILE, kObjects, key.c_str(), value, found);
  if (rc != NO_ERROR) return rc;
  // A missing object and one whose data cannot be decoded get different codes, so that callers can
  // tell a stale handle from a damaged profile.
  if (!found) return WPERR_INVALID_OBJECT;
  if (!wps::DecodeObject(value.data(), value.size(), data)) return PMERR_INI_FILE_CORRUPT;
  return NO_ERROR;
}

// ---- Locations ---------------------------------------------------------

ULONG ReadLocation(const std::string& id, ULONG& handle, bool& found) {
  Bytes value;
  handle = 0;
  ULONG rc = ReadValue(HINI_USERPROFILE, kLocation, id.c_str(), value, found);
  if (rc != NO_ERROR || !found) return rc;
  // A value too short to hold a handle is treated as if the id had no location, not as damage.
  if (value.size() < 4) {
    found = false;
    return NO_ERROR;
  }
  handle = wps::Get32(value.data());
  return NO_ERROR;
}

// Ids whose location names the object.
ULONG IdsHolding(ULONG handle, std::vector<std::string>& ids) {
  ids.clear();
  std::vector<std::string> keys;
  ULONG rc = KeyNames(HINI_USERPROFILE, kLocation, keys);
  if (rc != NO_ERROR) return rc;
  for (const std::string& k : keys) {
    ULONG v = 0;
    bool found = false;
    rc = ReadLocation(k, v, found);
    if (rc != NO_ERROR) return rc;
    if (found && SameObject(v, handle)) ids.push_back(k);
  }
  return NO_ERROR;
}

// Makes id name the object, and no other id.
ULONG SetLocation(const std::string& id, ULONG handle) {
  // The new id is written before the others are removed. If a delete fails, the object has an id
  // too many rather than none.
  ULONG rc = Write(HINI_USERPROFILE, kLocation, id.c_str(), Le32(handle));
  if (rc != NO_ERROR) return rc;
  std::vector<std::string> ids;
  rc = IdsHolding(handle, ids);
  if (rc != NO_ERROR) return rc;
  for (const std::string& other : ids) {
    if (other == id) continue;
    rc = Delete(HINI_USERPROFILE, kLocation, other.c_str());
    if (rc != NO_ERROR) return rc;
  }
  return NO_ERROR;
}

// Whether an id resolves: the handle its location holds while that names
// an object that is there.
ULONG ResolveId(const std::string& id, HandleSet* hs, HOBJECT& handle) {
  // A result of NO_ERROR with handle 0 means that the id does not resolve; other codes are
  // reserved for profile errors. CreateObject relies on this to tell a free id from a failed read.
  handle = 0;
  ULONG v = 0;
  bool found = false;
  ULONG rc = ReadLocation(id, v, found);
  if (rc != NO_ERROR || !found) return rc;
  if (IsAbstract(v)) {
    std::string key;
    rc = ObjectKey(static_cast<USHORT>(v & 0xFFFF), key, found);
    if (rc != NO_ERROR) return rc;
    // The handle is returned as stored, so an abstract object can come back in its 0x1xxxx form as
    // well as in the 0x2xxxx form.
    if (found) handle = v;
    return NO_ERROR;
  }
  if (IsFileSystem(v)) {
    // CreateObject passes the set it has already loaded; without one, the table is read here just
    // for this check.
    HandleSet local;
    if (hs == nullptr) {
      rc = LoadHandles(local);
      if (rc != NO_ERROR) return rc;
      hs = &local;
    }
    if (!NodePath(*hs, static_cast<USHORT>(v & 0xFFFF)).empty()) handle = v;
  }
  return NO_ERROR;
}

// ---- Folder contents ---------------------------------------------------

ULONG AddToFolder(USHORT folder, USHORT n) {
  // The key is the folder's node number alone: node 0x1A has the key "1A", without the 0x30000 of
  // its handle.
  std::string key = Hex(folder);
  Bytes value;
  bool found = false;
  ULONG rc = ReadValue(HINI_USERPROFILE, kFldrContent, key.c_str(), value, found);
  if (rc != NO_ERROR) return rc;
  // The value is a row of 4-byte entries. A broken tail is cut off so that the new entry starts on
  // a boundary: 10 bytes become 8, and the result has 12.
  value.resize(value.size() / 4 * 4);
  const ULONG item = 0x10000u + n;
  for (size_t i = 0; i + 4 <= value.size(); i += 4)
    if (wps::Get32(value.data() + i) == item) return NO_ERROR;
  wps::Put32(value, item);
  return Write(HINI_USERPROFILE, kFldrContent, key.c_str(), value);
}

// Removes the object from every folder's contents; a folder left empty
// loses its key.
ULONG RemoveFromFolders(USHORT n) {
  std::vector<std::string> keys;
  ULONG rc = KeyNames(HINI_USERPROFILE, kFldrContent, keys);
  if (rc != NO_ERROR) return rc;
  for (const std::string& k : keys) {
    Bytes value;
    bool found = false;
    rc = ReadValue(HINI_USERPROFILE, kFldrContent, k.c_str(), value, found);
    if (rc != NO_ERROR) return rc;
    Bytes kept;
    bool changed = false;
    for (size_t i = 0; i + 4 <= value.size(); i += 4) {
      ULONG item = wps::Get32(value.data() + i);
      // Adding 0x10000 lets an entry stored as plain 5 match object 5 as well as one stored as
      // 0x10005: they become 0x10005 and 0x20005, which SameObject treats as equal.
      if (SameObject(item + 0x10000u, 0x20000u + n)) {
        changed = true;
        continue;
      }
      kept.insert(kept.end(), value.begin() + static_cast<long>(i), value.begin() + static_cast<long>(i) + 4);
    }
    // Folders that do not list the object are not rewritten.
    if (!changed) continue;
    rc = kept.empty() ? Delete(HINI_USERPROFILE, kFldrContent, k.c_str())
                      : Write(HINI_USERPROFILE, kFldrContent, k.c_str(), kept);
    if (rc != NO_ERROR) return rc;
  }
  return NO_ERROR;
}

// The folder node that lists object n, 0 when none does.
ULONG FolderOf(USHORT n, ULONG& folder) {
  folder = 0;
  std::vector<std::string> keys;
  ULONG rc = KeyNames(HINI_USERPROFILE, kFldrContent, keys);
  if (rc != NO_ERROR) return rc;
  for (const std::string& k : keys) {
    Bytes value;
    bool found = false;
    rc = ReadValue(HINI_USERPROFILE, kFldrContent, k.c_str(), value, found);
    if (rc != NO_ERROR) return rc;
    for (size_t i = 0; i + 4 <= value.size(); i += 4) {
      if (SameObject(wps::Get32(value.data() + i) + 0x10000u, 0x20000u + n)) {
        // Keys hold the node number without its range, so 0x10000 is added until the handle range
        // is reached: "1A" becomes 0x1001A, 0x2001A and then 0x3001A. The first folder that lists
        // the object is the answer.
        ULONG h = ParseHex(k);
        while (h < 0x30000) h += 0x10000;
        folder = h;
        return NO_ERROR;
      }
    }
  }
  return NO_ERROR;
}

// ---- Files -------------------------------------------------------------

// The bytes of a file; false when it cannot be read or is too large for a
// profile value or an EA.
bool ReadFileBytes(const std::string& path, Bytes& out, size_t limit) {
  out.clear();
  std::FILE* f = PlatFopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t buf[8192];
  size_t n = 0;
  bool ok = true;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    out.insert(out.end(), buf, buf + n);
    // The size is checked while reading, so a huge file is dropped soon after it passes the limit.
    // On false, out may hold part of the file and must not be used.
    if (out.size() > limit) {
      ok = false;
      break;
    }
  }
  if (std::ferror(f)) ok = false;
  std::fclose(f);
  return ok;
}

FEA TypedEA(const char* name, USHORT type, const Bytes& data) {
  FEA fea;
  fea.szName = name;
  // The value starts with a 16-bit type and a 16-bit length, followed by the data, so "Ab" takes 6
  // bytes. The length field limits data to 0xFFFF bytes, which callers have to respect.
  wps::Put16(fea.value, type);
  wps::Put16(fea.value, static_cast<USHORT>(data.size()));
  fea.value.insert(fea.value.end(), data.begin(), data.end());
  return fea;
}

bool OnFat(const std::string& path) {
  return !path.empty() && PlatQueryDriveKind(path[0], nullptr) == PlatDriveKind::FAT;
}

// A directory name from a title: characters no file system takes become
// '_', and the title's line break '^' a blank.
std::string FolderName(const std::string& title) {
  // "Work^Files: A" becomes "Work Files_ A". An empty title gives an empty name, which the callers
  // refuse.
  std::string name = title;
  for (char& c : name) {
    if (std::strchr("\\/:*?\"<>|", c) != nullptr) c = '_';
    if (c == '^') c = ' ';
  }
  return name;
}

// An 8.3 name on FAT for a title, unique in the directory.
std::string FatName(const std::string& dir, const std::string& title) {
  std::string base;
  for (char c : FolderName(title)) {
    unsigned char u = static_cast<unsigned char>(c);
    // Blanks, dots and other characters outside the set are dropped and the rest is put in
    // capitals, up to 8: "My Reports" gives "MYREPORT".
    if (std::isalnum(u) || std::strchr("_-!#$%&'()@^`{}~", c) != nullptr) base += static_cast<char>(std::toupper(u));
    if (base.size() == 8) break;
  }
  if (base.empty()) base = "FOLDER";
  std::string name = base;
  for (int k = 1; k < 100000; ++k) {
    bool isDir = false;
    if (!PathInfo(dir + "\\" + name, isDir)) return name;
    std::string suffix = std::to_string(k);
    // The number replaces the end of the base so that the name stays within 8 characters: after
    // "MYREPORT" come "MYREPOR1" and, at the tenth try, "MYREPO10". Files count as taken names
    // just like directories.
    name = base.substr(0, 8 - std::min<size_t>(suffix.size(), 8)) + suffix;
  }
  return name;
}

std::string LongName(const std::string& path) {
  FEALIST eas;
  if (DosQueryPathEAs(path.c_str(), {".LONGNAME"}, eas) != NO_ERROR || eas.empty()) return std::string();
  const std::vector<BYTE>& v = eas[0].value;
  if (v.size() < 4 || wps::Get16(v.data()) != kEatAscii) return std::string();
  // The length stored in the attribute is not relied on beyond the data that is there: a 10-byte
  // value claiming 20 characters gives 6.
  size_t n = std::min<size_t>(wps::Get16(v.data() + 2), v.size() - 4);
  return std::string(v.begin() + 4, v.begin() + 4 + static_cast<long>(n));
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// The directory inside dir that a folder of this title is: its name, or on
// FAT the directory whose long name is the title. Empty when none.
std::string FolderDirectory(const std::string& dir, const std::string& title) {
  std::string name = FolderName(title);
  bool isDir = false;
  std::string direct = QueryForm(dir);
  if (direct.back() != '\\') direct += "\\";
  direct += name;
  if (PathInfo(direct, isDir) && isDir) return direct;
  // On FAT the directory may have a shortened name, so "My Reports" is found as "MYREPORT" through
  // its .LONGNAME attribute. Elsewhere the name made from the title is the one on disk, and no
  // search is needed.
  if (!OnFat(dir)) return std::string();
  std::string spec = QueryForm(dir);
  if (spec.back() != '\\') spec += "\\";
  HDIR hdir = HDIR_CREATE;
  FILEFINDBUF3 found;
  ULONG count = 1;
  if (DosFindFirst((spec + "*").c_str(), &hdir, MUST_HAVE_DIRECTORY | FILE_DIRECTORY | FILE_HIDDEN | FILE_SYSTEM,
                   &found, &count) != NO_ERROR)
    return std::string();
  std::string result;
  do {
    if (found.achName == "." || found.achName == "..") continue;
    if (EqualNoCase(LongName(spec + found.achName), title)) {
      result = spec + found.achName;
      break;
    }
  } while (DosFindNext(hdir, &found, &count) == NO_ERROR);
  DosFindClose(hdir);
  return result;
}

const wps::SetupItem* FindItem(const std::vector<wps::SetupItem>& items, const char* key) {
  // When a key is given more than once, the last one counts. The result points into items and is
  // valid only while that vector is not changed.
  const wps::SetupItem* last = nullptr;
  for (const wps::SetupItem& it : items)
    if (wps::SameKey(it.key, key)) last = &it;
  return last;
}

// ---- Setting data ------------------------------------------------------

ULONG SetAbstract(HOBJECT handle, const std::vector<wps::SetupItem>& items) {
  const USHORT n = static_cast<USHORT>(handle & 0xFFFF);
  std::string key;
  bool found = false;
  ULONG rc = ObjectKey(n, key, found);
  if (rc != NO_ERROR) return rc;
  if (!found) return WPERR_INVALID_OBJECT;
  wps::ObjectData data;
  rc = ReadObject(key, data);
  if (rc != NO_ERROR) return rc;
  wps::ApplySetup(data, items);
  Bytes icon;
  const wps::SetupItem* iconFile = FindItem(items, "ICONFILE");
  // An icon file that cannot be read or exceeds the limit is ignored: the other settings are
  // applied and the present icon stays.
  bool haveIcon = iconFile != nullptr && ReadFileBytes(iconFile->value, icon, 0xFFFF);
  if (haveIcon) wps::SetIconRecord(data, iconFile->value);
  // The size is checked before the first write, so settings that do not fit leave the stored
  // object as it was.
  if (!wps::ObjectFits(data)) return PMERR_INVALID_PARAMETER;
  rc = Write(HINI_USERPROFILE, kObjects, key.c_str(), wps::EncodeObject(data));
  if (rc == NO_ERROR && haveIcon) rc = Write(HINI_USERPROFILE, kIcons, Hex(n).c_str(), icon);
  if (rc != NO_ERROR) return rc;
  if (const wps::SetupItem* id = FindItem(items, "OBJECTID")) rc = SetLocation(id->value, 0x20000u + n);
  return rc;
}

// Applies TITLE, ICONFILE and OBJECTID to a file or directory; other keys have no effect here. The
// steps run in that order, and a later one that fails does not undo a rename already made.
ULONG SetFileSystem(HOBJECT handle, const std::vector<wps::SetupItem>& items) {
  HandleSet hs;
  ULONG rc = LoadHandles(hs);
  if (rc != NO_ERROR) return rc;
  const USHORT h = static_cast<USHORT>(handle & 0xFFFF);
  std::string path = NodePath(hs, h);
  if (path.empty()) return WPERR_INVALID_OBJECT;
  if (const wps::SetupItem* title = FindItem(items, "TITLE")) {
    long at = wps::FindNode(hs.table, h);
    wps::HandleRecord& node = hs.table.records[static_cast<size_t>(at)];
    if (node.parent == 0) return PMERR_INVALID_PARAMETER;  // a drive's root keeps the drive's name
    // On FAT the title goes into the .LONGNAME attribute and the short name on disk stays. On
    // other file systems the title is the name, so the entry itself is renamed.
    if (OnFat(path)) {
      rc = DosSetPathEA(path.c_str(), TypedEA(".LONGNAME", kEatAscii, Bytes(title->value.begin(), title->value.end())),
                        TRUE);
      if (rc != NO_ERROR) return PMERR_INVALID_PARAMETER;
    } else {
      std::string name = FolderName(title->value);
      if (name.empty()) return PMERR_INVALID_PARAMETER;
      // A title that differs from the present name only in case is accepted without a rename.
      // PathInfo would otherwise find the object itself at the target and report it as already
      // existing.
      if (!EqualNoCase(name, node.name)) {
        std::string parent = path.substr(0, path.rfind('\\'));
        std::string target = QueryForm(parent);
        if (target.back() != '\\') target += "\\";
        target += name;
        bool isDir = false;
        if (PathInfo(target, isDir)) return WPERR_ALREADY_EXISTS;
        if (DosMove(path.c_str(), target.c_str()) != NO_ERROR) return PMERR_INVALID_PARAMETER;
        // The node keeps its number and changes only its name, so handles and locations that refer
        // to it stay valid. The table is saved right after the move because the old path is gone
        // from the disk.
        wps::RenameNode(node, name);
        hs.paths = wps::HandlePaths(hs.table);
        hs.dirty = true;
        rc = SaveHandles(hs);
        if (rc != NO_ERROR) return rc;
        // The icon step below has to work on the new path.
        path = target;
      }
    }
  }
  if (const wps::SetupItem* iconFile = FindItem(items, "ICONFILE")) {
    Bytes icon;
    // The attribute's type and length take 4 bytes, so an icon may have at most 0xFFFF - 4 =
    // 65531. A file that cannot be read is passed over, but a failed attribute write is an error.
    if (ReadFileBytes(iconFile->value, icon, 0xFFFF - 4) &&
        DosSetPathEA(QueryForm(path).c_str(), TypedEA(".ICON", kEatIcon, icon), TRUE) != NO_ERROR)
      return PMERR_INVALID_PARAMETER;
  }
  if (const wps::SetupItem* id = FindItem(items, "OBJECTID")) return SetLocation(id->value, 0x30000u + h);
  return NO_ERROR;
}

ULONG SetData(HOBJECT handle, const std::vector<wps::SetupItem>& items) {
  if (IsAbstract(handle)) return SetAbstract(handle, items);
  if (IsFileSystem(handle)) return SetFileSystem(handle, items);
  return WPERR_INVALID_OBJECT;
}

// Removes an abstract object: its locations first, so that no id is left
// naming it, then its folder entries, icon and data.
ULONG DestroyAbstract(HOBJECT handle) {
  const USHORT n = static_cast<USHORT>(handle & 0xFFFF);
  std::vector<std::string> ids;
  // Each later step runs only while rc is NO_ERROR, so the first failure ends the removal. Parts
  // that do not exist, such as an object without an icon, are no failure.
  ULONG rc = IdsHolding(handle, ids);
  for (size_t i = 0; rc == NO_ERROR && i < ids.size(); ++i) rc = Delete(HINI_USERPROFILE, kLocation, ids[i].c_str());
  if (rc == NO_ERROR) rc = RemoveFromFolders(n);
  std::vector<std::string> keys;
  if (rc == NO_ERROR) rc = KeyNames(HINI_USERPROFILE, kIcons, keys);
  for (size_t i = 0; rc == NO_ERROR && i < keys.size(); ++i)
    if ((ParseHex(keys[i]) & 0xFFFF) == n) rc = Delete(HINI_USERPROFILE, kIcons, keys[i].c_str());
  std::string key;
  bool found = false;
  if (rc == NO_ERROR) rc = ObjectKey(n, key, found);
  if (rc == NO_ERROR && found) rc = Delete(HINI_USERPROFILE, kObjects, key.c_str());
  return rc;
}

// ---- Class table -------------------------------------------------------

ULONG ReadClassTable(wps::ClassTable& table, bool& present) {
  Bytes value;
  bool found = false;
  ULONG rc = ReadValue(HINI_SYSTEMPROFILE, kClassApp, kClassKey, value, found);
  if (rc != NO_ERROR) return rc;
  // A missing or empty table is reported through present and not as an error; callers decide what
  // that means. CreateObject then falls back to two known classes, while Deregister refuses.
  present = found && !value.empty();
  if (!present) return NO_ERROR;
  if (!wps::DecodeClassTable(value.data(), value.size(), table)) return PMERR_INI_FILE_CORRUPT;
  return NO_ERROR;
}

// ---- Journal -----------------------------------------------------------

void Journal(const std::string& line) {
  const char* file = std::getenv("OS2_WPS_JOURNAL");
  // Without the variable no journal is kept. Failures to open or write are ignored too, so
  // journaling does not change the outcome of a call.
  if (file == nullptr || *file == '\0') return;
  int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  std::string text = line + "\n";
  // One write per line, so lines of several processes never interleave.
  ssize_t done = ::write(fd, text.data(), text.size());
  (void)done;
  ::close(fd);
}

std::string Field(const char* name, const std::string& value) { return std::string("\t") + name + "=" + value; }
std::string Field(const char* name, PCSZ value) { return Field(name, std::string(value != nullptr ? value : "")); }

// Passes rc through after setting or clearing the last error, so a public function can test and
// return it in one expression.
ULONG Finish(ULONG rc) {
  if (rc != NO_ERROR)
    PlatSetPMError(rc);
  else
    PlatClearPMError();
  return rc;
}

ULONG QueryObject(PCSZ psz, HOBJECT& handle) {
  handle = 0;
  if (psz == nullptr || *psz == '\0') return PMERR_INVALID_PARAMETER;
  if (psz[0] == '<') {
    ULONG rc = ResolveId(psz, nullptr, handle);
    if (rc != NO_ERROR) return rc;
    return handle != 0 ? NO_ERROR : WPERR_INVALID_OBJECT;
  }
  HandleSet hs;
  ULONG rc = LoadHandles(hs);
  if (rc != NO_ERROR) return rc;
  USHORT h = 0;
  // Asking for a path may write to the profile: an existing file or directory without a node gets
  // one. The handle is filled in only after the save, so the caller does not receive one that was
  // not stored.
  rc = PathHandle(hs, psz, h);
  if (rc == NO_ERROR) rc = SaveHandles(hs);
  if (rc == NO_ERROR) handle = 0x30000u + h;
  return rc;
}

ULONG CreateObject(PCSZ cls, PCSZ titleArg, PCSZ setup, PCSZ location, ULONG flags, HOBJECT& handle) {
  handle = 0;
  if (cls == nullptr || *cls == '\0' || location == nullptr || *location == '\0' || flags > CO_UPDATEIFEXISTS)
    return PMERR_INVALID_PARAMETER;
  std::vector<wps::SetupItem> items;
  if (!wps::ParseSetup(setup, items)) return PMERR_INVALID_PARAMETER;
  const std::string className = cls;
  std::string title = titleArg != nullptr ? titleArg : "";
  // A TITLE in the setup string takes precedence over the title argument.
  if (const wps::SetupItem* t = FindItem(items, "TITLE")) title = t->value;
  const bool folder = className == "WPFolder";

  // The class must be registered; without a class table only the two
  // classes every desktop has are known.
  wps::ClassTable classes;
  bool present = false;
  ULONG rc = ReadClassTable(classes, present);
  if (rc != NO_ERROR) return rc;
  if (present ? !wps::HasClass(classes, className) : (className != "WPFolder" && className != "WPProgram"))
    return WPERR_INVALID_CLASS;

  // The location: a folder that is a directory.
  HandleSet hs;
  rc = LoadHandles(hs);
  if (rc != NO_ERROR) return rc;
  USHORT folderNode = 0;
  std::string folderPath;
  if (location[0] == '<') {
    ULONG v = 0;
    bool found = false;
    rc = ReadLocation(location, v, found);
    if (rc != NO_ERROR) return rc;
    bool isDir = false;
    if (found && IsFileSystem(v)) folderPath = NodePath(hs, static_cast<USHORT>(v & 0xFFFF), &isDir);
    if (folderPath.empty() || !isDir) return WPERR_INVALID_FOLDER;
    folderNode = static_cast<USHORT>(v & 0xFFFF);
  } else {
    bool isDir = false;
    rc = PathHandle(hs, location, folderNode, &folderPath, &isDir);
    // A path that is missing and one that is a file both count as a bad folder. Other errors, such
    // as used-up node numbers, are passed on unchanged.
    if (rc == WPERR_INVALID_OBJECT || (rc == NO_ERROR && !isDir)) return WPERR_INVALID_FOLDER;
    if (rc != NO_ERROR) return rc;
  }
  if (folder && FolderName(title).empty()) return PMERR_INVALID_PARAMETER;

  // Does it exist already?
  HOBJECT existing = 0;
  const wps::SetupItem* id = FindItem(items, "OBJECTID");
  if (id != nullptr) {
    rc = ResolveId(id->value, &hs, existing);
    if (rc != NO_ERROR) return rc;
  }
  // Only folders are also matched by title, because two of them cannot share a directory name.
  // Other objects count as existing only through their id, so two programs may have the same
  // title.
  if (existing == 0 && folder) {
    std::string dir = FolderDirectory(folderPath, title);
    if (!dir.empty()) {
      USHORT h = 0;
      rc = PathHandle(hs, dir.c_str(), h);
      if (rc != NO_ERROR) return rc;
      existing = 0x30000u + h;
    }
  }
  if (existing != 0) {
    if (flags == CO_FAILIFEXISTS) return WPERR_ALREADY_EXISTS;
    // Files and directories are updated even when the flags ask for a replacement, so an existing
    // directory is not deleted with its contents. Only abstract objects are destroyed and made
    // anew.
    if (flags == CO_UPDATEIFEXISTS || !IsAbstract(existing)) {
      // SetFileSystem loads the handle table from the profile itself, so a node added above must
      // be stored first or it would not be found.
      rc = SaveHandles(hs);
      if (rc != NO_ERROR) return rc;
      std::vector<wps::SetupItem> update = items;
      // A title argument is turned into a TITLE setting so that the existing object takes it. With
      // a null argument and no TITLE in the setup string, the old title stays.
      if (titleArg != nullptr && FindItem(items, "TITLE") == nullptr) update.insert(update.begin(), {"TITLE", title});
      rc = SetData(existing, update);
      if (rc == NO_ERROR) handle = existing;
      return rc;
    }
    rc = DestroyAbstract(existing);
    if (rc != NO_ERROR) return rc;
  }

  if (folder) {
    std::string parent = QueryForm(folderPath);
    if (parent.back() != '\\') parent += "\\";
    const bool fat = OnFat(folderPath);
    std::string name = fat ? FatName(folderPath, title) : FolderName(title);
    std::string dir = parent + name;
    if (DosCreateDir(dir.c_str(), nullptr) != NO_ERROR) return PMERR_INVALID_PARAMETER;
    if (fat && DosSetPathEA(dir.c_str(), TypedEA(".LONGNAME", kEatAscii, Bytes(title.begin(), title.end())), TRUE) !=
                   NO_ERROR)
      return PMERR_INVALID_PARAMETER;
    USHORT h = 0;
    rc = PathHandle(hs, dir.c_str(), h);
    if (rc == NO_ERROR) rc = SaveHandles(hs);
    if (rc != NO_ERROR) return rc;
    std::vector<wps::SetupItem> rest;
    // The new directory already bears its title, so TITLE is left out; SetFileSystem would
    // otherwise treat it as a request to rename.
    for (const wps::SetupItem& it : items)
      if (!wps::SameKey(it.key, "TITLE")) rest.push_back(it);
    rc = SetFileSystem(0x30000u + h, rest);
    if (rc == NO_ERROR) handle = 0x30000u + h;
    return rc;
  }

  USHORT n = 0;
  rc = NextObjectNumber(n);
  if (rc != NO_ERROR) return rc;
  wps::ObjectData data = wps::MakeObject(className, title, items);
  Bytes icon;
  const wps::SetupItem* iconFile = FindItem(items, "ICONFILE");
  const bool haveIcon = iconFile != nullptr && ReadFileBytes(iconFile->value, icon, 0xFFFF);
  if (haveIcon) wps::SetIconRecord(data, iconFile->value);
  if (!wps::ObjectFits(data)) return PMERR_INVALID_PARAMETER;
  // The chain stops at the first failure. The folder's node is stored before its contents refer to
  // it, and the id comes last, so an interrupted creation can leave an object without an id but
  // not an id without its object.
  rc = SaveHandles(hs);
  if (rc == NO_ERROR) rc = Write(HINI_USERPROFILE, kObjects, Hex(n).c_str(), wps::EncodeObject(data));
  if (rc == NO_ERROR && haveIcon) rc = Write(HINI_USERPROFILE, kIcons, Hex(n).c_str(), icon);
  if (rc == NO_ERROR) rc = AddToFolder(folderNode, n);
  if (rc == NO_ERROR && id != nullptr) rc = SetLocation(id->value, 0x20000u + n);
  if (rc == NO_ERROR) handle = 0x20000u + n;
  return rc;
}

ULONG Deregister(PCSZ name) {
  if (name == nullptr || *name == '\0') return WPERR_INVALID_CLASS;
  wps::ClassTable table;
  bool present = false;
  ULONG rc = ReadClassTable(table, present);
  if (rc != NO_ERROR) return rc;
  if (!present) return WPERR_INVALID_CLASS;
  for (size_t i = 0; i < table.records.size(); ++i) {
    // Class names are compared exactly, including case, and one record is removed for each call. A
    // name that is not in the table gives the same error as a missing table.
    if (table.records[i].name == name) {
      table.records.erase(table.records.begin() + static_cast<long>(i));
      return Write(HINI_SYSTEMPROFILE, kClassApp, kClassKey, wps::EncodeClassTable(table));
    }
  }
  return WPERR_INVALID_CLASS;
}

std::string PairName(bool user) {
  PRFPROFILE names{0, nullptr, 0, nullptr};
  // The first call, with sizes of 0, gets the lengths of both names; the second fills buffers of
  // that size. The result is then cut at the terminating zero.
  if (!PrfQueryProfile(0, &names)) return std::string();
  std::string u(names.cchUserName, '\0');
  std::string s(names.cchSysName, '\0');
  names.pszUserName = u.data();
  names.pszSysName = s.data();
  if (!PrfQueryProfile(0, &names)) return std::string();
  std::string& out = user ? u : s;
  out.resize(std::strlen(out.c_str()));
  return out;
}

}  // namespace

HOBJECT WinQueryObject(PCSZ pszObjectID) {
  std::lock_guard<std::mutex> guard(gWpsMutex);
  HOBJECT handle = 0;
  // Queries are not written to the journal, unlike the calls that set, create and deregister.
  Finish(QueryObject(pszObjectID, handle));
  return handle;
}

BOOL WinSetObjectData(HOBJECT hObject, PCSZ pszSetupString) {
  std::lock_guard<std::mutex> guard(gWpsMutex);
  std::vector<wps::SetupItem> items;
  ULONG rc = wps::ParseSetup(pszSetupString, items) ? SetData(hObject, items) : PMERR_INVALID_PARAMETER;
  // Failed calls are journaled as well, with result 0 and the error code in hexadecimal; a setup
  // string that does not parse is recorded as it was given.
  Journal("set" + Field("handle", Hex(hObject)) + Field("setup", pszSetupString) +
          Field("result", rc == NO_ERROR ? "1" : "0") + Field("error", Hex(rc)));
  return Finish(rc) == NO_ERROR;
}

HOBJECT WinCreateObject(PCSZ pszClassName, PCSZ pszTitle, PCSZ pszSetupString, PCSZ pszLocation, ULONG ulFlags) {
  std::lock_guard<std::mutex> guard(gWpsMutex);
  HOBJECT handle = 0;
  ULONG rc = CreateObject(pszClassName, pszTitle, pszSetupString, pszLocation, ulFlags, handle);
  if (rc != NO_ERROR) handle = 0;
  Journal("create" + Field("class", pszClassName) + Field("title", pszTitle) + Field("setup", pszSetupString) +
          Field("location", pszLocation) + Field("flags", std::to_string(ulFlags)) + Field("result", Hex(handle)) +
          Field("error", Hex(rc)));
  Finish(rc);
  return handle;
}

BOOL WinDeregisterObjectClass(PCSZ pszClassName) {
  std::lock_guard<std::mutex> guard(gWpsMutex);
  ULONG rc = Deregister(pszClassName);
  Journal("deregister" + Field("class", pszClassName) + Field("result", rc == NO_ERROR ? "1" : "0") +
          Field("error", Hex(rc)));
  return Finish(rc) == NO_ERROR;
}

void PlatWpsDesktopReset(BOOL fSamePair) {
  std::lock_guard<std::mutex> guard(gWpsMutex);
  WPSRESETEVENT event;
  event.seq = ++gResetSeq;
  event.user = PairName(true);
  event.system = PairName(false);
  event.samePair = fSamePair != FALSE;
  ULONG v = 0;
  bool found = false;
  HandleSet hs;
  // The state names the first step that fails on the way from id to directory: no location, then
  // no handle, then no directory. A read error counts as the step it happened in, and nothing is
  // written to the profiles.
  if (ReadLocation("<WP_DESKTOP>", v, found) != NO_ERROR || !found) {
    event.state = "no location";
  } else if (!IsFileSystem(v) || LoadHandles(hs) != NO_ERROR || wps::FindNode(hs.table, v & 0xFFFF) < 0 ||
             hs.paths[static_cast<size_t>(wps::FindNode(hs.table, v & 0xFFFF))].empty()) {
    event.state = "no handle";
  } else {
    bool isDir = false;
    // When the desktop's node leads to a file, the path is still reported, but the state is "no
    // directory".
    event.desktop = NodePath(hs, static_cast<USHORT>(v & 0xFFFF), &isDir);
    event.state = !event.desktop.empty() && isDir ? "ok" : "no directory";
  }
  wps::ClassTable table;
  bool present = false;
  ULONG rc = ReadClassTable(table, present);
  // Without a class table no class is listed as missing, as CreateObject can work without one. If
  // the table cannot be read or decoded, all four are listed.
  if (rc != NO_ERROR || present) {
    for (const char* cls : {"WPObject", "WPFileSystem", "WPFolder", "WPDesktop"})
      if (rc != NO_ERROR || !wps::HasClass(table, cls)) event.missingClasses.emplace_back(cls);
  }
  std::string missing;
  for (const std::string& m : event.missingClasses) missing += (missing.empty() ? "" : ",") + m;
  Journal("reset" + Field("seq", std::to_string(event.seq)) + Field("samePair", event.samePair ? "1" : "0") +
          Field("user", event.user) + Field("system", event.system) + Field("desktop", event.desktop) +
          Field("state", event.state) + Field("missingClasses", missing));
  gEvents.push_back(std::move(event));
  // The checks above may have left a last error behind; a reset reports its findings through the
  // event instead.
  PlatClearPMError();
}

std::vector<WPSRESETEVENT> PlatWpsEvents() {
  std::lock_guard<std::mutex> guard(gWpsMutex);
  // The caller gets a copy, so resets that follow do not change it.
  return gEvents;
}

void PlatWpsClearEvents() {
  std::lock_guard<std::mutex> guard(gWpsMutex);
  gEvents.clear();
}

BOOL PlatWpsQueryObject(HOBJECT hObject, WPSOBJECTINFO& info) {
  std::lock_guard<std::mutex> guard(gWpsMutex);
  info = WPSOBJECTINFO{};
  info.handle = hObject;
  std::vector<std::string> ids;
  ULONG rc = NO_ERROR;
  if (IsAbstract(hObject)) {
    const USHORT n = static_cast<USHORT>(hObject & 0xFFFF);
    bool found = false;
    rc = ObjectKey(n, info.key, found);
    if (rc == NO_ERROR && !found) rc = WPERR_INVALID_OBJECT;
    if (rc == NO_ERROR) rc = ReadObject(info.key, info.data);
    ULONG folder = 0;
    if (rc == NO_ERROR) rc = FolderOf(n, folder);
    HandleSet hs;
    // The folder's path is an extra: if the handle table cannot be read or lacks the node, the
    // folder stays empty and the object is still reported.
    if (rc == NO_ERROR && folder != 0 && LoadHandles(hs) == NO_ERROR) {
      long at = wps::FindNode(hs.table, static_cast<USHORT>(folder & 0xFFFF));
      if (at >= 0) info.folder = hs.paths[static_cast<size_t>(at)];
    }
    info.abstract = true;
    info.cls = info.data.cls;
    info.title = wps::ObjectTitle(info.data);
  } else if (IsFileSystem(hObject)) {
    HandleSet hs;
    rc = LoadHandles(hs);
    bool isDir = false;
    if (rc == NO_ERROR) info.path = NodePath(hs, static_cast<USHORT>(hObject & 0xFFFF), &isDir);
    if (rc == NO_ERROR && info.path.empty()) rc = WPERR_INVALID_OBJECT;
    if (rc == NO_ERROR) {
      info.cls = isDir ? "WPFolder" : "WPFileSystem";
      size_t slash = info.path.rfind('\\');
      // "C:\OS2\System" splits into folder "C:\OS2" and title "System". A root is stored as "C:",
      // without a backslash, so it has no folder and is its own title.
      info.folder = slash == std::string::npos ? std::string() : info.path.substr(0, slash);
      info.title = slash == std::string::npos ? info.path : info.path.substr(slash + 1);
      if (OnFat(info.path)) {
        std::string longName = LongName(info.path);
        if (!longName.empty()) info.title = longName;
      }
    }
  } else {
    rc = WPERR_INVALID_OBJECT;
  }
  if (rc == NO_ERROR) rc = IdsHolding(hObject, ids);
  // An object without an id is still a success with info.id empty. If several ids name it, the
  // first in the profile's key order is reported.
  if (rc == NO_ERROR && !ids.empty()) info.id = ids.front();
  return Finish(rc) == NO_ERROR;
}
