// Desktop fixtures through the layer's encoder of the shell's layouts.
#include "tests/support/desktopbuilder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/prf/prf.h"

namespace fixture {

// ClassTableBytes keeps this order when it writes the table, so moving a name changes the
// fixture's bytes.
const std::vector<std::string> kDesktopClasses = {
    "WPObject", "WPFileSystem", "WPFolder",  "WPDesktop", "WPDataFile", "WPAbstract",
    "WPProgram", "WPShredder",  "WPPrinter", "WPDrives",  "WPFontPalette"};

// The setup string goes through the layer's own parser, the same one WriteDesktop uses to look for
// OBJECTID.
Bytes ObjectBytes(const std::string& cls, const std::string& title, const std::string& setup) {
  std::vector<wps::SetupItem> items;
  wps::ParseSetup(setup.c_str(), items);
  return wps::EncodeObject(wps::MakeObject(cls, title, items));
}

Bytes ClassTableBytes(const std::vector<std::string>& names) {
  wps::ClassTable table;
  for (const std::string& n : names) table.records.push_back(wps::MakeClassRecord(n));
  return wps::EncodeClassTable(table);
}

// The first two characters are taken as the drive, and scanning starts at index 3, past the
// backslash after it. Empty parts are dropped, so a doubled or trailing backslash adds nothing; a
// path shorter than two characters gives an empty list.
std::vector<std::string> PathParts(const std::string& path) {
  std::vector<std::string> parts;
  if (path.size() < 2) return parts;
  parts.push_back(path.substr(0, 2));
  size_t pos = 3;
  while (pos < path.size()) {
    size_t slash = path.find('\\', pos);
    if (slash == std::string::npos) slash = path.size();
    if (slash > pos) parts.push_back(path.substr(pos, slash - pos));
    pos = slash + 1;
  }
  return parts;
}

// Paths are added in the order given, so the numbers line up with them index by index. The
// caller's vector is appended to, not cleared.
wps::HandleTable HandleTableOf(const std::vector<std::string>& paths, std::vector<USHORT>* numbers) {
  wps::HandleTable table;
  for (const std::string& p : paths) {
    USHORT h = wps::AddPath(table, PathParts(p));
    if (numbers != nullptr) numbers->push_back(h);
  }
  return table;
}

namespace {

// The length is passed explicitly, so zero bytes inside a value are kept. The error pointer must
// not be null here; WriteDesktop sees to that.
bool Put(HINI hini, const std::string& app, const std::string& key, const Bytes& value, std::string* error) {
  if (PrfWriteProfileData(hini, app.c_str(), key.c_str(), value.data(), static_cast<ULONG>(value.size())))
    return true;
  *error = "cannot write " + app + "/" + key;
  return false;
}

std::string Hex(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", v);
  return buf;
}

Bytes Le32(uint32_t v) {
  Bytes b;
  wps::Put32(b, v);
  return b;
}

}  // namespace

// Handle numbers come first because folder contents and folder ids are both stored by them. The
// first failure ends the work, and whatever was written by then stays in the profiles and on disk.
bool WriteDesktop(HINI user, HINI system, const DesktopSpec& spec, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  if (!spec.cRoot.empty()) {
    for (const std::string& f : spec.folders) {
      std::filesystem::path dir(spec.cRoot);
      std::vector<std::string> parts = PathParts(f);
      // Part 0 is the drive, which cRoot stands for, so with cRoot "/r" the path "C:\A\B" becomes
      // "/r/A/B".
      for (size_t i = 1; i < parts.size(); ++i) dir /= parts[i];
      std::error_code ec;
      // A directory that already exists is no error, so the code is tested rather than the return
      // value, which is false in that case too.
      std::filesystem::create_directories(dir, ec);
      if (ec) {
        *error = "cannot create " + dir.string();
        return false;
      }
    }
  }
  wps::HandleTable table = HandleTableOf(spec.folders);
  // Zero means that the path has no node; the loop over ids turns it into an error.
  auto numberOf = [&](const std::string& path) -> unsigned {
    long at = wps::FindPathNode(table, path);
    return at < 0 ? 0 : table.records[static_cast<size_t>(at)].number;
  };
  std::vector<Bytes> blocks = wps::EncodeHandleBlocks(table);
  std::vector<std::string> sets;
  if (spec.twoSets) {
    sets = {"PM_Workplace:Handles0", "PM_Workplace:Handles1"};
    // Text adds the terminating zero, so the stored name is 22 bytes long.
    Bytes name = Text("PM_Workplace:Handles0");
    if (!Put(system, "PM_Workplace:ActiveHandles", "HandlesAppName", name, error)) return false;
  } else {
    sets = {"PM_Workplace:Handles"};
  }
  // With two sets both receive the same blocks. Key names count from 1: BLOCK1, BLOCK2 and so on.
  for (const std::string& set : sets)
    for (size_t i = 0; i < blocks.size(); ++i)
      if (!Put(system, set, "BLOCK" + std::to_string(i + 1), blocks[i], error)) return false;
  if (!spec.classes.empty() && !Put(system, "PM_Objects", "ClassTable", ClassTableBytes(spec.classes), error))
    return false;

  // Numbers the objects from 1 across all folders and ties their entries together: the tenth is
  // stored under key "A", listed in its folder as 0x1000A and, if it has an OBJECTID, located as
  // 0x2000A.
  unsigned n = 0;
  // Items are gathered per folder and written after the loop, so that each folder's key is written
  // once with its full list.
  std::vector<std::pair<std::string, Bytes>> contents;  // folder key, items
  for (const DesktopObject& o : spec.objects) {
    ++n;
    if (!Put(user, "PM_Abstract:Objects", Hex(n), ObjectBytes(o.cls, o.title, o.setup), error)) return false;
    std::string key = Hex(numberOf(o.folder));
    auto it = std::find_if(contents.begin(), contents.end(), [&](const auto& c) { return c.first == key; });
    if (it == contents.end()) {
      contents.emplace_back(key, Bytes());
      // The insertion may have moved the vector's storage, so the iterator is taken afresh.
      it = contents.end() - 1;
    }
    wps::Put32(it->second, 0x10000u + n);
    std::vector<wps::SetupItem> items;
    wps::ParseSetup(o.setup.c_str(), items);
    for (const wps::SetupItem& item : items)
      if (wps::SameKey(item.key, "OBJECTID") && !Put(user, "PM_Workplace:Location", item.value, Le32(0x20000u + n), error))
        return false;
  }
  for (const auto& [key, items] : contents)
    if (!Put(user, "PM_Abstract:FldrContent", key, items, error)) return false;
  for (const auto& [id, path] : spec.ids) {
    unsigned h = numberOf(path);
    // The path must have a node, so a spec whose folders neither include C:\DESKTOP nor lie below
    // it has to replace the default ids too.
    if (h == 0) {
      *error = "no node for " + path;
      return false;
    }
    if (!Put(user, "PM_Workplace:Location", id, Le32(0x30000u + h), error)) return false;
  }
  return true;
}

}  // namespace fixture
