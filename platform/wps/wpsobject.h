// The Workplace Shell's stored layouts: object data of abstract objects,
// the file-handle sets, the class table and setup strings. The one encoder
// and decoder of these bytes; the stand-in's calls and the test builders
// of desktops both use it, so that what is written is what the repair,
// Explain and the desktop dialogs parse.
//
// Every decoder trusts no byte it reads: each length and offset is checked
// against the bytes given, and a violation answers false (the callers turn
// it into PMERR_INI_FILE_CORRUPT) without reading past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os2def.h"

namespace wps {

using Bytes = std::vector<uint8_t>;

// ---- Object data -------------------------------------------------------
//
// ULONG length of the class name with its NUL, the class name, 12 zero
// bytes, ULONG total length of the class blocks, then the blocks. A block
// is USHORT 0, USHORT data length, the block name with its NUL, then its
// detail records; a record is USHORT 0, USHORT kind, USHORT length, then
// the bytes. The title record leads the "WPAbstract" block, so the title
// starts 17 bytes after the block name's 'W', where readers look for it.

// Record kinds of the "WPAbstract" and "WPObject" blocks.
constexpr USHORT kRecTitle = 1;     // WPAbstract
constexpr USHORT kRecObjectId = 1;  // WPObject: "<id>"
constexpr USHORT kRecIconFile = 2;  // WPObject: ICONFILE
// Record kinds of a "WPProgram" block.
constexpr USHORT kRecExeName = 1;
constexpr USHORT kRecParameters = 2;
constexpr USHORT kRecStartupDir = 3;
constexpr USHORT kRecProgType = 4;
constexpr USHORT kRecSet = 5;    // "name\0value\0" of SET name=value
constexpr USHORT kRecOther = 99;  // "KEY=VALUE\0" of any other setup key

struct Record {
  USHORT kind = 0;
  Bytes data;
  USHORT lead = 0;  // the leading word, 0 when written here, carried unchanged
};
struct Block {
  std::string name;
  std::vector<Record> records;
  USHORT lead = 0;
};
struct ObjectData {
  std::string cls;
  Bytes reserved = Bytes(12, 0);  // the 12 bytes after the class name, carried unchanged
  std::vector<Block> blocks;
  Bytes tail;  // bytes after the blocks, carried unchanged
};

Bytes EncodeObject(const ObjectData& object);
// Whether every record and block fits its 16-bit length and the whole
// value fits a profile value (65535 bytes).
bool ObjectFits(const ObjectData& object);
bool DecodeObject(const uint8_t* data, size_t size, ObjectData& object);

// A text record: the text with its NUL. RecordText gives the text up to
// the first NUL (or the whole record).
Record TextRecord(USHORT kind, const std::string& text);
std::string RecordText(const Record& record);

Block* FindBlock(ObjectData& object, const std::string& name);
const Block* FindBlock(const ObjectData& object, const std::string& name);
// The first record of that kind, or null.
const Record* FindRecord(const Block& block, USHORT kind);
// Replaces the first record of that kind, or appends one.
void PutRecord(Block& block, Record record);

std::string ObjectTitle(const ObjectData& object);
std::string ObjectId(const ObjectData& object);

// ---- Setup strings -----------------------------------------------------

struct SetupItem {
  std::string key;    // as written; compared without regard to case
  std::string value;
};
// "KEY=VALUE;KEY=VALUE;..." (empty items are skipped). false when an item
// has no '=' or an empty key.
bool ParseSetup(const char* setup, std::vector<SetupItem>& items);
bool SameKey(const std::string& a, const char* b);

// Builds an abstract object of a class with its title and setup: the
// blocks "WPAbstract", "WPObject" and the class's own. ICONFILE is left to
// the caller (it names a file that must be there).
ObjectData MakeObject(const std::string& cls, const std::string& title, const std::vector<SetupItem>& setup);
// Applies setup keys to an abstract object: TITLE and OBJECTID to their
// records, WPProgram's keys to theirs, anything else kept as text in the
// class's block. ICONFILE is not handled here.
void ApplySetup(ObjectData& object, const std::vector<SetupItem>& setup);
// Sets the WPObject block's ICONFILE record.
void SetIconRecord(ObjectData& object, const std::string& iconFile);

// ---- File-handle sets --------------------------------------------------
//
// A 4-byte head, then DRIV records ("DRIV", 16 bytes, drive name with its
// NUL) and NODE records ("NODE", 2 bytes, USHORT number, ULONG parent
// number (0: the root node of the drive before it), ULONG subtree mark,
// 14 bytes, USHORT name length, the name with its NUL). A root node
// follows its DRIV record and every other node its parent's record.

struct HandleRecord {
  bool drive = false;
  USHORT number = 0;  // NODE only
  ULONG parent = 0;   // NODE only
  std::string name;
  Bytes raw;  // the whole record as stored (unknown fields travel unchanged)
};
struct HandleTable {
  Bytes head = Bytes(4, 0);
  std::vector<HandleRecord> records;
};

// Largest block of a handle set; a record never straddles two blocks.
constexpr size_t kHandleBlockMax = 65536;

// Decodes the joined stream. false on an overrun, an unknown tag, a root
// node before any drive or a chain of parents that loops.
bool DecodeHandles(const Bytes& stream, HandleTable& table);
// The blocks as stored: BLOCK1 starts with the head.
std::vector<Bytes> EncodeHandleBlocks(const HandleTable& table);

HandleRecord DriveRecord(const std::string& name);
HandleRecord NodeRecord(USHORT number, ULONG parent, const std::string& name);
// Gives a node a new name; its other fields stay as stored.
void RenameNode(HandleRecord& node, const std::string& name);

// The full path of record i ("C:" for a root node, "C:\DIR\NAME" below),
// read as the file-handle repair reads it: a parent is the first earlier
// node of that number, a root node belongs to the last drive before it.
// Empty for a drive record or an orphan.
std::string HandlePath(const HandleTable& table, size_t i);
// HandlePath of every record at once.
std::vector<std::string> HandlePaths(const HandleTable& table);
// Index of the node with that number, or -1.
long FindNode(const HandleTable& table, USHORT number);
// Index of the node of a full path ("C:", "C:\DIR"), compared without
// regard to case, or -1.
long FindPathNode(const HandleTable& table, const std::string& path);
// Adds what is missing of a path: components[0] is the drive ("C:"), the
// rest the names below its root, as spelled on disk. A new drive appends
// a DRIV record and its root node; any other new node goes directly after
// its parent. Returns the node's number, or 0 when the numbers are used up.
USHORT AddPath(HandleTable& table, const std::vector<std::string>& components);

// ---- Class table -------------------------------------------------------
//
// An 8-byte header, then records: ULONG record length (from the record's
// start), ULONG word, the class name with its NUL.

struct ClassRecord {
  std::string name;
  Bytes raw;
};
struct ClassTable {
  Bytes header = Bytes(8, 0);
  std::vector<ClassRecord> records;
};

bool DecodeClassTable(const uint8_t* data, size_t size, ClassTable& table);
Bytes EncodeClassTable(const ClassTable& table);
ClassRecord MakeClassRecord(const std::string& name);
bool HasClass(const ClassTable& table, const std::string& name);

// Little-endian helpers.
void Put16(Bytes& b, USHORT v);
void Put32(Bytes& b, ULONG v);
USHORT Get16(const uint8_t* p);
ULONG Get32(const uint8_t* p);

}  // namespace wps
