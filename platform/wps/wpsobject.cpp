// Encoder and decoder of the Workplace Shell's stored layouts. Decoding
// never reads outside the bytes it was given; encoding writes exactly the
// layout that decoding (and the repair, Explain and the desktop dialogs)
// reads back, with the fields this layer does not understand carried
// unchanged from the bytes they came from.
#include "platform/wps/wpsobject.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace wps {

// Low byte first: 0x1718 is appended as 0x18, 0x17. Get16 reads the same order back.
void Put16(Bytes& b, USHORT v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(Bytes& b, ULONG v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Reads two bytes without a bounds check, as Get32 reads four, so the caller must first establish
// that they lie inside its buffer. The decoders do this by comparing the bytes left with the
// smallest record size.
USHORT Get16(const uint8_t* p) { return static_cast<USHORT>(p[0] | (p[1] << 8)); }

ULONG Get32(const uint8_t* p) {
  // Each byte is widened to ULONG before its shift. Left as an int, a top byte of 0x80 or more
  // shifted by 24 would run into the sign bit.
  return static_cast<ULONG>(p[0]) | (static_cast<ULONG>(p[1]) << 8) | (static_cast<ULONG>(p[2]) << 16) |
         (static_cast<ULONG>(p[3]) << 24);
}

namespace {

void PutText(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}

// The NUL-terminated string at [pos, end): false when no NUL ends it there.
bool TextAt(const uint8_t* data, size_t pos, size_t end, std::string& out, size_t& next) {
  // Must come before the memchr: with pos past end, end - pos would wrap to a huge unsigned count
  // and the search would leave the buffer.
  if (pos >= end) return false;
  const void* nul = std::memchr(data + pos, 0, end - pos);
  if (nul == nullptr) return false;
  size_t n = static_cast<const uint8_t*>(nul) - (data + pos);
  out.assign(reinterpret_cast<const char*>(data + pos), n);
  // The offset just past the NUL, which equals end when the string fills the range. On a false
  // return neither out nor next is written.
  next = pos + n + 1;
  return true;
}

// The sizes are compared first because strncasecmp looks at only a.size() characters; without that
// test "C:\OS2" would equal "C:\OS2\DLL".
bool NamesEqual(const std::string& a, const std::string& b) {
  return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

}  // namespace

// ---- Object data -------------------------------------------------------

Bytes EncodeObject(const ObjectData& object) {
  // Built from the inside out, because every length precedes the bytes it counts: records first,
  // then the block header with their size, then the total of all blocks. Lengths are cast down to
  // 16 bits here without a check, so ObjectFits has to be asked beforehand or an oversized record
  // would be written with a wrapped length.
  Bytes blocks;
  for (const Block& block : object.blocks) {
    Bytes records;
    for (const Record& r : block.records) {
      Put16(records, r.lead);
      Put16(records, r.kind);
      Put16(records, static_cast<USHORT>(r.data.size()));
      records.insert(records.end(), r.data.begin(), r.data.end());
    }
    Put16(blocks, block.lead);
    // Counts the detail records only, not the block's name. DecodeObject accordingly measures it
    // from the byte after the name's NUL.
    Put16(blocks, static_cast<USHORT>(records.size()));
    PutText(blocks, block.name);
    blocks.insert(blocks.end(), records.begin(), records.end());
  }
  Bytes out;
  Put32(out, static_cast<ULONG>(object.cls.size() + 1));
  PutText(out, object.cls);
  Bytes reserved = object.reserved;
  // Forces exactly 12 bytes whatever the caller left in the field, since DecodeObject looks for
  // the block total at a fixed distance after the class name.
  reserved.resize(12, 0);
  out.insert(out.end(), reserved.begin(), reserved.end());
  Put32(out, static_cast<ULONG>(blocks.size()));
  out.insert(out.end(), blocks.begin(), blocks.end());
  out.insert(out.end(), object.tail.begin(), object.tail.end());
  return out;
}

// Mirrors the sizes EncodeObject produces, so a change to the layout there has to be repeated
// here. Example: class "WPProgram" with title "Tools" and no setup takes 4 + 10 + 16 = 30 bytes,
// then blocks of 27 (WPAbstract with a 12-byte title record), 13 (empty WPObject) and 14 (empty
// WPProgram), 84 in all.
bool ObjectFits(const ObjectData& object) {
  size_t total = 4 + object.cls.size() + 1 + 16 + object.tail.size();
  for (const Block& block : object.blocks) {
    size_t records = 0;
    for (const Record& r : block.records) {
      if (r.data.size() > 0xFFFF) return false;
      // A record's header is three 16-bit words, hence 6 bytes. Many small records can overflow
      // the block's own length even when each one fits, which the check after the loop catches.
      records += 6 + r.data.size();
    }
    if (records > 0xFFFF) return false;
    total += 4 + block.name.size() + 1 + records;
  }
  return total <= 0xFFFF;
}

// Walks the nested lengths from the outside in, checking each against the bytes left in its
// enclosing range before using it. The checks subtract from what is left instead of adding to pos,
// so a huge stored length cannot wrap around. On false, object may hold the part decoded so far
// and must not be used.
bool DecodeObject(const uint8_t* data, size_t size, ObjectData& object) {
  object = ObjectData{};
  if (data == nullptr || size < 4) return false;
  size_t nameLen = Get32(data);
  if (nameLen == 0 || nameLen > size - 4) return false;
  size_t next = 0;
  // The length counts the class name and its NUL exactly.
  if (!TextAt(data, 4, 4 + nameLen, object.cls, next) || next != 4 + nameLen) return false;
  size_t pos = 4 + nameLen;
  if (size - pos < 16) return false;
  object.reserved.assign(data + pos, data + pos + 12);
  size_t total = Get32(data + pos + 12);
  pos += 16;
  if (total > size - pos) return false;
  // Blocks may not reach past this point even if more bytes follow; whatever lies beyond goes into
  // tail and is written back after the blocks.
  const size_t end = pos + total;
  while (pos < end) {
    if (end - pos < 4) return false;
    size_t length = Get16(data + pos + 2);
    Block block;
    block.lead = Get16(data + pos);
    if (!TextAt(data, pos + 4, end, block.name, next)) return false;
    if (length > end - next) return false;
    size_t at = next;
    const size_t stop = next + length;
    while (at < stop) {
      // A leftover of 1 to 5 bytes cannot hold a record header, so the whole object is refused
      // instead of dropping those bytes.
      if (stop - at < 6) return false;
      Record r;
      r.lead = Get16(data + at);
      r.kind = Get16(data + at + 2);
      size_t m = Get16(data + at + 4);
      at += 6;
      if (m > stop - at) return false;
      r.data.assign(data + at, data + at + m);
      at += m;
      block.records.push_back(std::move(r));
    }
    object.blocks.push_back(std::move(block));
    // The records loop can only finish exactly at stop, so the next block starts there. An empty
    // block has stop equal to next and still moves pos forward by its header and name.
    pos = stop;
  }
  object.tail.assign(data + end, data + size);
  return true;
}

Record TextRecord(USHORT kind, const std::string& text) {
  Record r;
  r.kind = kind;
  r.data.assign(text.begin(), text.end());
  r.data.push_back(0);
  return r;
}

std::string RecordText(const Record& record) {
  auto nul = std::find(record.data.begin(), record.data.end(), 0);
  return std::string(record.data.begin(), nul);
}

Block* FindBlock(ObjectData& object, const std::string& name) {
  for (Block& b : object.blocks)
    if (b.name == name) return &b;
  return nullptr;
}

const Block* FindBlock(const ObjectData& object, const std::string& name) {
  for (const Block& b : object.blocks)
    if (b.name == name) return &b;
  return nullptr;
}

const Record* FindRecord(const Block& block, USHORT kind) {
  for (const Record& r : block.records)
    if (r.kind == kind) return &r;
  return nullptr;
}

// The whole record is exchanged, including its leading word, but it keeps its place in the block.
// That matters for the title, which readers expect as the first record of "WPAbstract".
void PutRecord(Block& block, Record record) {
  for (Record& r : block.records) {
    if (r.kind == record.kind) {
      r = std::move(record);
      return;
    }
  }
  block.records.push_back(std::move(record));
}

// An empty string stands both for an empty title and for a missing block or record; a caller that
// must tell them apart has to look the record up itself. ObjectId behaves the same way.
std::string ObjectTitle(const ObjectData& object) {
  const Block* b = FindBlock(object, "WPAbstract");
  const Record* r = b != nullptr ? FindRecord(*b, kRecTitle) : nullptr;
  return r != nullptr ? RecordText(*r) : std::string();
}

std::string ObjectId(const ObjectData& object) {
  const Block* b = FindBlock(object, "WPObject");
  const Record* r = b != nullptr ? FindRecord(*b, kRecObjectId) : nullptr;
  return r != nullptr ? RecordText(*r) : std::string();
}

// ---- Setup strings -----------------------------------------------------

bool SameKey(const std::string& a, const char* b) { return ::strcasecmp(a.c_str(), b) == 0; }

// A ';' ends an item wherever it stands, so a value cannot contain one, while further '=' signs
// stay in the value. " EXENAME =A.EXE;;OBJECTID=<X>" gives two items: key "EXENAME" with value
// "A.EXE", and key "OBJECTID" with value "<X>". A null string is valid and gives no items. On
// false, the items before the bad one are still in the list.
bool ParseSetup(const char* setup, std::vector<SetupItem>& items) {
  items.clear();
  if (setup == nullptr) return true;
  std::string text(setup);
  size_t pos = 0;
  // With pos equal to the size, one last empty item is read and skipped, as after a trailing ';'.
  // The step to semi + 1 then passes the size and ends the loop.
  while (pos <= text.size()) {
    size_t semi = text.find(';', pos);
    if (semi == std::string::npos) semi = text.size();
    std::string item = text.substr(pos, semi - pos);
    pos = semi + 1;
    size_t first = item.find_first_not_of(' ');
    if (first == std::string::npos) continue;  // empty item
    size_t eq = item.find('=');
    if (eq == std::string::npos) return false;
    SetupItem it;
    // Spaces around the key are dropped, but the value is taken exactly as written, spaces
    // included. The first non-blank character can be the '=' itself, which leaves an empty key and
    // fails below.
    it.key = item.substr(first, eq - first);
    while (!it.key.empty() && it.key.back() == ' ') it.key.pop_back();
    if (it.key.empty()) return false;
    it.value = item.substr(eq + 1);
    items.push_back(std::move(it));
  }
  return true;
}

namespace {

struct ProgramKey {
  const char* key;
  USHORT kind;
};
constexpr ProgramKey kProgramKeys[] = {
    {"EXENAME", kRecExeName},
    {"PARAMETERS", kRecParameters},
    {"STARTUPDIR", kRecStartupDir},
    {"PROGTYPE", kRecProgType},
};

// Returns a reference into object.blocks, good only until the next block is added; ApplySetup
// therefore fetches it anew for each item.
Block& ClassBlock(ObjectData& object) {
  if (Block* b = FindBlock(object, object.cls)) return *b;
  object.blocks.push_back(Block{object.cls, {}});
  return object.blocks.back();
}

Block& NamedBlock(ObjectData& object, const char* name, size_t at) {
  if (Block* b = FindBlock(object, name)) return *b;
  // A damaged or sparse object can have fewer blocks than the wanted position, so at is limited to
  // the end; "WPObject" at 1 in an object without blocks lands at 0.
  at = std::min(at, object.blocks.size());
  object.blocks.insert(object.blocks.begin() + static_cast<long>(at), Block{name, {}});
  return object.blocks[at];
}

// Replaces the record whose text starts with prefix (compared without
// regard to case), or appends one.
void PutPrefixed(Block& block, USHORT kind, const std::string& prefix, Bytes data) {
  for (Record& r : block.records) {
    if (r.kind == kind && r.data.size() >= prefix.size() &&
        ::strncasecmp(reinterpret_cast<const char*>(r.data.data()), prefix.c_str(), prefix.size()) == 0) {
      // Only the bytes change here: the record keeps its leading word, unlike in PutRecord, which
      // exchanges it.
      r.data = std::move(data);
      return;
    }
  }
  block.records.push_back(Record{kind, std::move(data)});
}

}  // namespace

// Items are applied in order, so a key given twice ends with its later value. Keys that are absent
// from the setup leave their records untouched, which lets the same routine serve both a new
// object and an update.
void ApplySetup(ObjectData& object, const std::vector<SetupItem>& setup) {
  const bool program = object.cls == "WPProgram";
  for (const SetupItem& item : setup) {
    if (SameKey(item.key, "TITLE")) {
      PutRecord(NamedBlock(object, "WPAbstract", 0), TextRecord(kRecTitle, item.value));
      continue;
    }
    if (SameKey(item.key, "OBJECTID")) {
      PutRecord(NamedBlock(object, "WPObject", 1), TextRecord(kRecObjectId, item.value));
      continue;
    }
    if (SameKey(item.key, "ICONFILE")) continue;  // needs the file: the caller's
    Block& block = ClassBlock(object);
    // Outside WPProgram, keys such as EXENAME have no record kind of their own and fall through to
    // the "KEY=VALUE" text form.
    if (program) {
      bool known = false;
      for (const ProgramKey& k : kProgramKeys) {
        if (SameKey(item.key, k.key)) {
          PutRecord(block, TextRecord(k.kind, item.value));
          known = true;
          break;
        }
      }
      if (known) continue;
      if (item.key.size() > 4 && ::strncasecmp(item.key.c_str(), "SET ", 4) == 0) {
        std::string name = item.key.substr(4);
        // Cannot empty the name: ParseSetup has trimmed trailing spaces, so a key longer than "SET
        // " has a non-blank character after it.
        name.erase(0, name.find_first_not_of(' '));
        Bytes data(name.begin(), name.end());
        data.push_back(0);
        data.insert(data.end(), item.value.begin(), item.value.end());
        data.push_back(0);
        // The NUL is part of the prefix so that only the complete variable name matches: setting
        // PATH must not overwrite the record of PATHEXT. "SET PATH=C:\" is stored as PATH, NUL,
        // C:\, NUL, 9 bytes.
        PutPrefixed(block, kRecSet, name + std::string(1, '\0'), std::move(data));
        continue;
      }
    }
    std::string text = item.key + "=" + item.value;
    Bytes data(text.begin(), text.end());
    data.push_back(0);
    // The '=' in the prefix does the same job for plain keys: "MIN=" does not match a stored
    // "MINWIN=YES". The replaced text takes the key's new spelling.
    PutPrefixed(block, kRecOther, item.key + "=", std::move(data));
  }
}

// The title goes in first and the setup afterwards, so a TITLE key overrides the title argument.
// The class's own block is made even when no key fills it, and is left out for the two base
// classes, whose block is already there.
ObjectData MakeObject(const std::string& cls, const std::string& title, const std::vector<SetupItem>& setup) {
  ObjectData object;
  object.cls = cls;
  object.blocks.push_back(Block{"WPAbstract", {TextRecord(kRecTitle, title)}});
  object.blocks.push_back(Block{"WPObject", {}});
  if (cls != "WPAbstract" && cls != "WPObject") object.blocks.push_back(Block{cls, {}});
  ApplySetup(object, setup);
  return object;
}

void SetIconRecord(ObjectData& object, const std::string& iconFile) {
  PutRecord(NamedBlock(object, "WPObject", 1), TextRecord(kRecIconFile, iconFile));
}

// ---- File-handle sets --------------------------------------------------

bool DecodeHandles(const Bytes& stream, HandleTable& table) {
  table = HandleTable{};
  if (stream.size() < 4) return false;
  table.head.assign(stream.begin(), stream.begin() + 4);
  const uint8_t* data = stream.data();
  const size_t size = stream.size();
  size_t pos = 4;
  bool haveDrive = false;
  while (pos < size) {
    if (size - pos < 4) return false;
    HandleRecord r;
    size_t next = 0;
    if (std::memcmp(data + pos, "NODE", 4) == 0) {
      if (size - pos < 33) return false;
      size_t n = Get16(data + pos + 30);
      // The fixed part is 32 bytes and the name needs its NUL as well. For "DIR" the stored length
      // is 3 and the record 36 bytes, so next becomes pos + 36.
      if (n + 1 > size - pos - 32) return false;
      if (data[pos + 32 + n] != 0) return false;
      r.number = Get16(data + pos + 6);
      r.parent = Get32(data + pos + 8);
      r.name.assign(reinterpret_cast<const char*>(data + pos + 32), n);
      next = pos + 33 + n;
      if (r.parent == 0 && !haveDrive) return false;  // a root node needs its drive
    } else if (std::memcmp(data + pos, "DRIV", 4) == 0) {
      if (!TextAt(data, pos + 20, size, r.name, next)) return false;
      r.drive = true;
      haveDrive = true;
    } else {
      return false;
    }
    // Keeps the full record, since EncodeHandleBlocks writes raw and not the parsed fields.
    // Changing number, parent or name alone would not reach the stored data.
    r.raw.assign(data + pos, data + next);
    table.records.push_back(std::move(r));
    pos = next;
  }
  // A chain of parents that comes back to itself would make every path
  // walk endless: refuse the table.
  std::unordered_map<ULONG, size_t> byNumber;
  // emplace keeps the first node of a repeated number, the same choice FindNode makes.
  for (size_t i = 0; i < table.records.size(); ++i)
    if (!table.records[i].drive) byNumber.emplace(table.records[i].number, i);
  std::vector<uint8_t> state(table.records.size(), 0);  // 0 new, 1 on the walk, 2 done
  for (size_t i = 0; i < table.records.size(); ++i) {
    std::vector<size_t> walk;
    size_t at = i;
    while (!table.records[at].drive && state[at] == 0) {
      state[at] = 1;
      walk.push_back(at);
      ULONG parent = table.records[at].parent;
      if (parent == 0) break;
      auto it = byNumber.find(parent);
      if (it == byNumber.end()) break;
      at = it->second;
      // State 1 belongs to the current walk only, because finished walks are marked 2. Meeting it
      // means the chain has come back to itself; a node naming itself as parent is caught on its
      // first step. Meeting 2 just ends the walk, so each node is followed once.
      if (state[at] == 1) return false;
    }
    for (size_t w : walk) state[w] = 2;
  }
  return true;
}

std::vector<Bytes> EncodeHandleBlocks(const HandleTable& table) {
  std::vector<Bytes> blocks(1);
  blocks[0] = table.head;
  blocks[0].resize(4, 0);
  for (const HandleRecord& r : table.records) {
    // Starts a new block before the record that would pass the limit, so records stay whole and a
    // block may end up short. Joining the blocks in order gives back the stream DecodeHandles
    // reads.
    if (blocks.back().size() + r.raw.size() > kHandleBlockMax) blocks.emplace_back();
    blocks.back().insert(blocks.back().end(), r.raw.begin(), r.raw.end());
  }
  return blocks;
}

HandleRecord DriveRecord(const std::string& name) {
  HandleRecord r;
  r.drive = true;
  r.name = name;
  r.raw = {'D', 'R', 'I', 'V'};
  r.raw.resize(20, 0);
  PutText(r.raw, name);
  return r;
}

// Field offsets as DecodeHandles expects them: number at 6, parent at 8, subtree mark at 12, name
// length at 30, name from 32. The resize to 30 fills the bytes between the mark and the length
// with zeros.
HandleRecord NodeRecord(USHORT number, ULONG parent, const std::string& name) {
  HandleRecord r;
  r.number = number;
  r.parent = parent;
  r.name = name;
  r.raw = {'N', 'O', 'D', 'E', 0, 0};
  Put16(r.raw, number);
  Put32(r.raw, parent);
  Put32(r.raw, 0);
  r.raw.resize(30, 0);
  Put16(r.raw, static_cast<USHORT>(name.size()));
  PutText(r.raw, name);
  return r;
}

// Keeps the first 30 bytes and rebuilds only length and name. The number stays, so handles made
// from it still fit, and children follow along because they refer to the number and their paths
// are composed from names on demand.
void RenameNode(HandleRecord& node, const std::string& name) {
  Bytes raw(node.raw.begin(), node.raw.begin() + static_cast<long>(std::min<size_t>(30, node.raw.size())));
  raw.resize(30, 0);
  Put16(raw, static_cast<USHORT>(name.size()));
  PutText(raw, name);
  node.raw = std::move(raw);
  node.name = name;
}

// One forward pass suffices because a parent must come before its child. DRIV "C:", node 1 "C:"
// with parent 0 and node 2 "OS2" with parent 1 give "", "C:" and "C:\OS2". A child stored before
// its parent finds no entry and becomes an orphan, and so do all nodes below it.
std::vector<std::string> HandlePaths(const HandleTable& table) {
  std::vector<std::string> paths(table.records.size());
  std::vector<bool> orphan(table.records.size(), false);
  std::unordered_map<ULONG, size_t> firstByNumber;  // earlier nodes only, as the repair looks
  long drive = -1;
  for (size_t i = 0; i < table.records.size(); ++i) {
    const HandleRecord& r = table.records[i];
    if (r.drive) {
      drive = static_cast<long>(i);
      continue;
    }
    if (r.parent == 0) {
      paths[i] = r.name;
      orphan[i] = drive < 0;
    } else {
      auto it = firstByNumber.find(r.parent);
      if (it == firstByNumber.end() || orphan[it->second]) {
        orphan[i] = true;
      } else {
        paths[i] = paths[it->second] + "\\" + r.name;
      }
    }
    // Entered only after the node's own parent lookup, so a node cannot find itself. Orphans are
    // entered too: they hold their number against later duplicates and pass their state on to
    // children.
    firstByNumber.emplace(r.number, i);
  }
  for (size_t i = 0; i < paths.size(); ++i)
    if (orphan[i]) paths[i].clear();
  return paths;
}

// Computes the paths of the whole table for one answer; a loop over many records should call
// HandlePaths once instead.
std::string HandlePath(const HandleTable& table, size_t i) {
  if (i >= table.records.size()) return std::string();
  return HandlePaths(table)[i];
}

long FindNode(const HandleTable& table, USHORT number) {
  for (size_t i = 0; i < table.records.size(); ++i)
    if (!table.records[i].drive && table.records[i].number == number) return static_cast<long>(i);
  return -1;
}

long FindPathNode(const HandleTable& table, const std::string& path) {
  std::vector<std::string> paths = HandlePaths(table);
  for (size_t i = 0; i < paths.size(); ++i)
    if (!table.records[i].drive && !paths[i].empty() && NamesEqual(paths[i], path)) return static_cast<long>(i);
  return -1;
}

// Walks down from the drive, reusing nodes that match without regard to case and inserting the
// rest. From an empty table, "C:", "OS2", "DLL" get numbers 1, 2, 3 and the call returns 3; adding
// "C:", "TEMP" then puts number 4 directly after the root, ahead of "OS2". When it returns 0 after
// some levels were added, those nodes remain in the table.
USHORT AddPath(HandleTable& table, const std::vector<std::string>& components) {
  if (components.empty()) return 0;
  ULONG highest = 0;
  for (const HandleRecord& r : table.records)
    if (!r.drive) highest = std::max<ULONG>(highest, r.number);
  // Continues above the highest number in use and does not fill gaps, so the number of a removed
  // node below it is not handed out again. The first number is 1, which keeps 0 free to mean
  // failure and "no parent".
  auto nextNumber = [&]() -> USHORT {
    if (highest >= 0xFFFF) return 0;
    return static_cast<USHORT>(++highest);
  };

  // The drive and its root node.
  long driveAt = -1;
  for (size_t i = 0; i < table.records.size(); ++i)
    if (table.records[i].drive && NamesEqual(table.records[i].name, components[0])) driveAt = static_cast<long>(i);
  long at = -1;
  if (driveAt < 0) {
    // The number is drawn before anything is appended, so running out leaves no DRIV record
    // without its root node.
    USHORT number = nextNumber();
    if (number == 0) return 0;
    table.records.push_back(DriveRecord(components[0]));
    table.records.push_back(NodeRecord(number, 0, components[0]));
    at = static_cast<long>(table.records.size()) - 1;
  } else {
    // The search stops at the next DRIV record, because a root node belongs to the last drive
    // before it.
    for (size_t i = static_cast<size_t>(driveAt) + 1; i < table.records.size() && !table.records[i].drive; ++i) {
      if (table.records[i].parent == 0) {
        at = static_cast<long>(i);
        break;
      }
    }
    if (at < 0) {
      USHORT number = nextNumber();
      if (number == 0) return 0;
      at = driveAt + 1;
      table.records.insert(table.records.begin() + at, NodeRecord(number, 0, components[0]));
    }
  }

  for (size_t c = 1; c < components.size(); ++c) {
    // Copied out of the record, since the insert below may move the vector's storage. The index at
    // stays valid because new nodes go in after it.
    const USHORT parent = table.records[static_cast<size_t>(at)].number;
    long child = -1;
    for (size_t i = static_cast<size_t>(at) + 1; i < table.records.size(); ++i) {
      const HandleRecord& r = table.records[i];
      if (r.drive) break;
      if (r.parent == parent && NamesEqual(r.name, components[c])) {
        child = static_cast<long>(i);
        break;
      }
    }
    if (child < 0) {
      USHORT number = nextNumber();
      if (number == 0) return 0;
      child = at + 1;
      table.records.insert(table.records.begin() + child, NodeRecord(number, parent, components[c]));
    }
    at = child;
  }
  return table.records[static_cast<size_t>(at)].number;
}

// ---- Class table -------------------------------------------------------

bool DecodeClassTable(const uint8_t* data, size_t size, ClassTable& table) {
  table = ClassTable{};
  if (data == nullptr || size < 8) return false;
  table.header.assign(data, data + 8);
  size_t pos = 8;
  while (pos < size) {
    if (size - pos < 4) return false;
    // Counts from the record's own start, so the shortest is 4 + 4 + 1 = 9. The lower bound also
    // keeps the loop moving: a length of 0 would leave pos where it is.
    size_t length = Get32(data + pos);
    // The shortest record holds its length, its word and an empty name.
    if (length < 9 || length > size - pos) return false;
    ClassRecord r;
    size_t next = 0;
    if (!TextAt(data, pos + 8, pos + length, r.name, next)) return false;
    r.raw.assign(data + pos, data + pos + length);
    table.records.push_back(std::move(r));
    pos += length;
  }
  return true;
}

// Writes raw and ignores name. A class is removed by erasing its record from the list, and the
// other records keep their bytes and order.
Bytes EncodeClassTable(const ClassTable& table) {
  Bytes out = table.header;
  out.resize(8, 0);
  for (const ClassRecord& r : table.records) out.insert(out.end(), r.raw.begin(), r.raw.end());
  return out;
}

ClassRecord MakeClassRecord(const std::string& name) {
  ClassRecord r;
  r.name = name;
  // The length includes its own four bytes, the word and the name's NUL: "WPFolder" gives 8 + 8 +
  // 1 = 17.
  Put32(r.raw, static_cast<ULONG>(8 + name.size() + 1));
  Put32(r.raw, 0);
  PutText(r.raw, name);
  return r;
}

// Compares with regard to case, unlike setup keys and file names.
bool HasClass(const ClassTable& table, const std::string& name) {
  for (const ClassRecord& r : table.records)
    if (r.name == name) return true;
  return false;
}

}  // namespace wps
