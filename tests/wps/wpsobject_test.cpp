// The encoder and decoder of object data, handle sets and the class table:
// the bytes where readers look for them, and damaged input refused
// without reading past it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/wps/wpsobject.h"
#include "tests/support/desktopbuilder.h"

using wps::Bytes;

namespace {

// Builds object data, handle tables and class tables through the fixture helpers, then checks them
// at fixed byte offsets and again through the decoders. Object and class data must encode back to
// the same bytes, while handle tables are compared by their paths after a round trip. Damage is
// made by cutting a good buffer short or by overwriting chosen bytes in a copy, so a refusal can
// be traced to that one change.
std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(WpsObjectData, TitleClassAndIdStandWhereReadersLook) {
  Bytes data = fixture::ObjectBytes(
      "WPProgram", "Backup INI File",
      "PROGTYPE=PM;EXENAME=C:\\V\\VELTRANE.EXE;PARAMETERS=/Backup;OBJECTID=<BT_BACKUP>;"
      "SET DOS_AUTOEXEC=C:\\DOS\\AUTOEXEC.BAT;Minimized=YES");
  std::string s = Str(data);
  ASSERT_GE(data.size(), 14u);
  EXPECT_EQ(fixture::Get32(data, 0), 10u);  // "WPProgram" with its NUL
  EXPECT_STREQ(s.c_str() + 4, "WPProgram");
  // The explicit length 11 keeps the NUL in the search string, so a longer name that merely starts
  // with WPAbstract cannot match.
  size_t w = s.find(std::string("WPAbstract\0", 11));
  ASSERT_NE(w, std::string::npos);
  // The title text starts 17 bytes on: 11 for the name and its NUL, then 6 bytes that stand before
  // the text.
  EXPECT_STREQ(s.c_str() + w + 17, "Backup INI File");
  size_t o = s.find(std::string("WPObject\0", 9));
  ASSERT_NE(o, std::string::npos);
  EXPECT_GT(o, w);
  size_t id = s.find('<', o);
  ASSERT_NE(id, std::string::npos);
  EXPECT_STREQ(s.c_str() + id, "<BT_BACKUP>");
  // A SET item is stored as name, NUL, value, NUL: 12 + 1 + 19 + 1 = 33 bytes. An item such as
  // Minimized=YES keeps its equals sign and is one string.
  EXPECT_NE(s.find(std::string("DOS_AUTOEXEC\0C:\\DOS\\AUTOEXEC.BAT\0", 33)), std::string::npos);
  EXPECT_NE(s.find(std::string("Minimized=YES\0", 14)), std::string::npos);

  wps::ObjectData back;
  ASSERT_TRUE(wps::DecodeObject(data.data(), data.size(), back));
  EXPECT_EQ(back.cls, "WPProgram");
  EXPECT_EQ(wps::ObjectTitle(back), "Backup INI File");
  EXPECT_EQ(wps::ObjectId(back), "<BT_BACKUP>");
  const wps::Block* program = wps::FindBlock(back, "WPProgram");
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(wps::RecordText(*wps::FindRecord(*program, wps::kRecExeName)), "C:\\V\\VELTRANE.EXE");
  EXPECT_EQ(wps::RecordText(*wps::FindRecord(*program, wps::kRecParameters)), "/Backup");
  // Decoding must lose nothing, or saving an untouched object would alter it.
  EXPECT_EQ(wps::EncodeObject(back), data);

  // A later setup replaces records in place.
  std::vector<wps::SetupItem> items;
  ASSERT_TRUE(wps::ParseSetup("parameters=/Copy;set dos_autoexec=D:\\A.BAT;MINIMIZED=NO", items));
  wps::ApplySetup(back, items);
  // The earlier pointer leads into back, which ApplySetup has just changed, so the block is looked
  // up again.
  program = wps::FindBlock(back, "WPProgram");
  EXPECT_EQ(wps::RecordText(*wps::FindRecord(*program, wps::kRecParameters)), "/Copy");
  size_t sets = 0, others = 0;
  for (const wps::Record& r : program->records) {
    sets += r.kind == wps::kRecSet;
    others += r.kind == wps::kRecOther;
  }
  // Still one of each: dos_autoexec and MINIMIZED matched the stored names despite their case,
  // where an exact comparison would have added second records.
  EXPECT_EQ(sets, 1u);
  EXPECT_EQ(others, 1u);
}

TEST(WpsObjectData, SetupStrings) {
  std::vector<wps::SetupItem> items;
  // Only the first equals sign divides key from value, and the empty item between the two
  // semicolons is dropped.
  ASSERT_TRUE(wps::ParseSetup("TITLE=A=B;;ICONFILE=C:\\X.ICO;", items));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].key, "TITLE");
  EXPECT_EQ(items[0].value, "A=B");
  EXPECT_TRUE(wps::ParseSetup("", items));
  // The two items of the earlier call are gone, so ParseSetup replaces the list instead of adding
  // to it.
  EXPECT_TRUE(items.empty());
  EXPECT_FALSE(wps::ParseSetup("TITLE", items));
  EXPECT_FALSE(wps::ParseSetup("=x", items));
}

TEST(WpsObjectData, DamagedDataIsRefusedAtEveryCut) {
  Bytes data = fixture::ObjectBytes("WPProgram", "T", "EXENAME=X;OBJECTID=<I>");
  wps::ObjectData out;
  for (size_t n = 0; n < data.size(); ++n) {
    // Each prefix is copied into a buffer of its own, so the bytes cut off are not lying just
    // behind it for the decoder to read.
    Bytes cut(data.begin(), data.begin() + static_cast<long>(n));
    EXPECT_FALSE(wps::DecodeObject(cut.data(), cut.size(), out)) << n;
  }
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
  };
  // The class name fills offsets 4 to 12 with its NUL at 13, so the first block starts at 14. The
  // last case sets the high byte of a four-byte length, which then claims about two billion bytes.
  for (const Case& k : {Case{"class length", 0, 0xFF}, Case{"class without NUL", 4 + 9, 'x'},
                        Case{"block length", 4 + 10 + 12, 0xFF}, Case{"first block's data length", 4 + 10 + 16 + 3, 0x7F}}) {
    Bytes bad = data;
    bad[k.offset] = k.value;
    EXPECT_FALSE(wps::DecodeObject(bad.data(), bad.size(), out)) << k.what;
  }
}

TEST(WpsHandleSets, RecordsAndPaths) {
  std::vector<USHORT> numbers;
  wps::HandleTable table =
      fixture::HandleTableOf({"C:\\DESKTOP", "C:\\OS2\\APPS", "D:\\DATA", "C:\\DESKTOP\\Tools"}, &numbers);
  ASSERT_EQ(numbers.size(), 4u);
  std::vector<std::string> paths = wps::HandlePaths(table);
  // Two drives, two root nodes and the five directories DESKTOP, OS2, APPS, DATA and Tools; shared
  // parents are stored once.
  ASSERT_EQ(table.records.size(), 9u);
  EXPECT_TRUE(table.records[0].drive);
  // Indexes into paths and table.records run in parallel, and the path found keeps its stored
  // case.
  EXPECT_EQ(paths[wps::FindPathNode(table, "c:\\desktop")], "C:\\DESKTOP");
  // Tools was added last yet stands right behind its parent, so record order is not the order of
  // adding.
  EXPECT_EQ(wps::FindPathNode(table, "C:\\DESKTOP\\Tools"), wps::FindPathNode(table, "C:\\DESKTOP") + 1);
  EXPECT_EQ(paths[static_cast<size_t>(wps::FindNode(table, numbers[2]))], "D:\\DATA");
  EXPECT_EQ(wps::AddPath(table, {"c:", "desktop"}), numbers[0]);  // found without regard to case

  // The raw records: DRIV is 21 + n bytes, NODE 33 + n.
  EXPECT_EQ(table.records[0].raw.size(), 23u);
  const Bytes& node = table.records[static_cast<size_t>(wps::FindPathNode(table, "C:\\DESKTOP"))].raw;
  // 32 fixed bytes, the 7 letters of DESKTOP and a NUL make 40.
  EXPECT_EQ(node.size(), 33u + 7);
  EXPECT_EQ(std::memcmp(node.data(), "NODE", 4), 0);
  EXPECT_EQ(fixture::Get16(node, 6), numbers[0]);
  EXPECT_EQ(fixture::Get16(node, 30), 7u);
  EXPECT_STREQ(reinterpret_cast<const char*>(node.data() + 32), "DESKTOP");

  std::vector<Bytes> blocks = wps::EncodeHandleBlocks(table);
  ASSERT_EQ(blocks.size(), 1u);
  wps::HandleTable back;
  ASSERT_TRUE(wps::DecodeHandles(blocks[0], back));
  // The paths taken before AddPath still hold, because that call found an existing node and added
  // none.
  EXPECT_EQ(wps::HandlePaths(back), paths);
}

TEST(WpsHandleSets, DamagedTablesAreRefused) {
  wps::HandleTable table = fixture::HandleTableOf({"C:\\A\\B"});
  Bytes good = wps::EncodeHandleBlocks(table)[0];
  wps::HandleTable out;
  ASSERT_TRUE(wps::DecodeHandles(good, out));
  // Record ends, starting after the 4 bytes that precede the first record. For C:\A\B they are 4,
  // 27, 62, 96 and 130.
  std::vector<size_t> ends = {4};
  for (const wps::HandleRecord& r : table.records) ends.push_back(ends.back() + r.raw.size());
  for (size_t n = 5; n < good.size(); ++n) {
    if (std::find(ends.begin(), ends.end(), n) != ends.end()) continue;  // a cut between records is a shorter table
    Bytes cut(good.begin(), good.begin() + static_cast<long>(n));
    EXPECT_FALSE(wps::DecodeHandles(cut, out)) << n;
  }
  Bytes unknown = good;
  std::memcpy(unknown.data() + 4, "DRVX", 4);
  EXPECT_FALSE(wps::DecodeHandles(unknown, out));

  // A root node with no drive before it.
  Bytes rootFirst = {0, 0, 0, 0};
  Bytes root = wps::NodeRecord(1, 0, "C:").raw;
  rootFirst.insert(rootFirst.end(), root.begin(), root.end());
  EXPECT_FALSE(wps::DecodeHandles(rootFirst, out));

  // Two nodes that are each other's parent.
  wps::HandleTable loop;
  // Nodes 2 and 3 name each other as parent, so a walk upwards would never reach a root, whose
  // parent is 0.
  loop.records = {wps::DriveRecord("C:"), wps::NodeRecord(1, 0, "C:"), wps::NodeRecord(2, 3, "A"),
                  wps::NodeRecord(3, 2, "B")};
  EXPECT_FALSE(wps::DecodeHandles(wps::EncodeHandleBlocks(loop)[0], out));
  // A parent that is simply missing is an orphan, not damage.
  loop.records[3] = wps::NodeRecord(3, 9, "B");
  ASSERT_TRUE(wps::DecodeHandles(wps::EncodeHandleBlocks(loop)[0], out));
  // Node 3 now hangs from number 9, which no record has, so its path is empty though the table
  // decodes.
  EXPECT_EQ(wps::HandlePath(out, 3), "");
}

TEST(WpsHandleSets, BlocksNeverSplitARecord) {
  wps::HandleTable table;
  std::vector<std::string> paths;
  // The records come to 71,752 bytes with the leading 4, too much for one block.
  for (int i = 0; i < 1400; ++i) paths.push_back("C:\\DIRECTORY_NAME_" + std::to_string(i));
  table = fixture::HandleTableOf(paths);
  std::vector<Bytes> blocks = wps::EncodeHandleBlocks(table);
  ASSERT_EQ(blocks.size(), 2u);
  Bytes joined;
  for (const Bytes& b : blocks) {
    EXPECT_LE(b.size(), wps::kHandleBlockMax);
    joined.insert(joined.end(), b.begin(), b.end());
  }
  // The second block opens directly with a record; the 4 leading bytes are not repeated, so blocks
  // must be joined before decoding.
  EXPECT_TRUE(std::memcmp(blocks[1].data(), "NODE", 4) == 0);
  wps::HandleTable back;
  ASSERT_TRUE(wps::DecodeHandles(joined, back));
  EXPECT_EQ(back.records.size(), table.records.size());
}

TEST(WpsClassTable, RecordsAndDamage) {
  Bytes table = fixture::ClassTableBytes({"WPObject", "WPFolder"});
  ASSERT_EQ(table.size(), 8u + (8 + 9) + (8 + 9));
  EXPECT_EQ(fixture::Get32(table, 8), 17u);
  EXPECT_STREQ(reinterpret_cast<const char*>(table.data() + 16), "WPObject");
  wps::ClassTable out;
  ASSERT_TRUE(wps::DecodeClassTable(table.data(), table.size(), out));
  ASSERT_EQ(out.records.size(), 2u);
  EXPECT_EQ(out.records[1].name, "WPFolder");
  EXPECT_TRUE(wps::HasClass(out, "WPFolder"));
  // Class names are compared with regard to case, unlike paths.
  EXPECT_FALSE(wps::HasClass(out, "wpfolder"));
  EXPECT_EQ(wps::EncodeClassTable(out), table);
  // A length of 0 would never advance, 8 leaves no room for a name, and 200 runs past the 42 bytes
  // of the table.
  for (ULONG length : {0u, 8u, 200u}) {
    Bytes bad = table;
    fixture::Put32(bad, 8, length);
    EXPECT_FALSE(wps::DecodeClassTable(bad.data(), bad.size(), out)) << length;
  }
  Bytes noNul = table;
  noNul[8 + 16] = 'x';  // the first name's NUL
  EXPECT_FALSE(wps::DecodeClassTable(noNul.data(), noNul.size(), out));
  // Seven bytes cannot hold the 8-byte header.
  EXPECT_FALSE(wps::DecodeClassTable(table.data(), 7, out));
}

}  // namespace
