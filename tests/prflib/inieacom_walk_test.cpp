// The directory walker over the eleven scopes, the target mapping, and
// EAs of files read into hold lists, saved to an EA file and restored.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/inieacom.h"
#include "core/inihost.h"
#include "platform/dos/dosea.h"
#include "platform/dos/dosfault.h"
#include "platform/dos/dosfile.h"
#include "platform/prf/prf.h"
#include "tests/support/eabuilder.h"
#include "tests/support/testhost.h"

namespace fs = std::filesystem;
using fixture::Bytes;

namespace {

// Makes a name the request can own: a host block with its terminator, to be released with IniFree.
PSZ Copy(const std::string& s) {
  PSZ p = static_cast<PSZ>(IniMalloc(s.size() + 1, 0));
  std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// Replaces a name in the request and frees the old one, so the field must be null or hold a host
// block, never a literal.
void SetName(PSZ* field, const std::string& s) {
  IniFree(*field);
  *field = Copy(s);
}

// Writes a few bytes, so the file exists and is not empty.
void Touch(const std::string& path) { fixture::WriteFileBytes(path, fixture::Text("data")); }

// One request, eat, is shared by the helpers and the library calls, while the walker keeps its
// position in the global tree at pdtRoot. Only one walk can therefore be under way at a time.
class EAWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    testhost::Reset();
    base = fixture::MakeTempDir("eawalk");
    fEAFileHid = 0;
    fEAFileSys = 0;
  }
  void TearDown() override {
    // Some tests stop a walk early or let it fail, so the directory tree may still be there.
    IniEAFreeDirTree();
    IniEAFreeHoldEA(&eat);
    for (PSZ* p : {&eat.Source, &eat.Target, &eat.Current, &eat.Matched, &eat.EAFile1}) {
      IniFree(*p);
      *p = nullptr;
    }
    fEAFileHid = 0;
    PlatFaultClear(nullptr);
  }

  // R{f1, f2, .hidden, WP ROOT. SF, EA DATA. SF, A{fa, B{fb}}, C{}, .cfg{fx}}
  std::string Tree() {
    const std::string r = base + "/R";
    // The empty name creates R itself; directories have to exist before the files are put into
    // them.
    for (const char* d : {"", "/A", "/A/B", "/C", "/.cfg"}) fs::create_directories(r + d);
    // The two names ending in " SF" are ordinary files here, yet no walk may return them, even
    // with hidden files wanted.
    for (const char* f : {"/f1", "/f2", "/.hidden", "/WP ROOT. SF", "/EA DATA. SF", "/A/fa", "/A/B/fb", "/.cfg/fx"})
      Touch(r + f);
    return r;
  }

  // Runs a whole walk. The first argument is 1 to start and 0 to go on; the second, 1, takes the
  // root from Source. A result of 1 means a name is in Current, 0 the end, and anything else an
  // error code.
  std::vector<std::string> Walk(ULONG scope, const std::string& source) {
    eat.Scope = scope;
    SetName(&eat.Source, source);
    std::vector<std::string> names;
    LONG rc = IniEAGetNextName(1, 1, &eat);
    while (rc == 1) {
      // Copied at once, since Current belongs to the walker and is null after the last call.
      names.push_back(eat.Current);
      rc = IniEAGetNextName(0, 1, &eat);
    }
    EXPECT_EQ(rc, 0) << scope;
    // A walk that reaches its end must free its own tree and name.
    EXPECT_EQ(pdtRoot, nullptr) << scope;
    EXPECT_EQ(eat.Current, nullptr) << scope;
    return names;
  }

  void SaveAndRestore(const std::string& root);

  std::string base;
  // Zeroed, because SetName and TearDown free these fields whether or not a test filled them.
  EAT eat{};
};

}  // namespace

TEST_F(EAWalk, EveryScopeOnAFixtureTree) {
  const std::string r = Tree();
  const std::string d = r + "\\";
  const std::vector<std::string> files = {d + "f1", d + "f2"};
  const std::vector<std::string> filesAll = {d + "f1", d + "f2", d + "A\\fa", d + "A\\B\\fb"};
  const std::vector<std::string> dirsAll = {d, d + "A\\", d + "A\\B\\", d + "C\\"};
  const std::vector<std::string> both = {d, d + "f1", d + "f2", d + "A\\", d + "A\\fa", d + "A\\B\\", d + "A\\B\\fb",
                                         d + "C\\"};
  // Scope 1 returns the source as given and 2 the directory with a backslash. Scopes 3 to 5 give
  // files, directories or both from the first level, 6 to 8 the same from the whole tree, and 9 to
  // 11 match 6 to 8 on this tree. A directory comes before its files, and those before its
  // subdirectories, so order is tested too.
  const std::map<ULONG, std::vector<std::string>> expected = {
      {1, {r}},
      {2, {d}},
      {3, files},
      {4, {d, d + "A\\", d + "C\\"}},
      {5, {d, d + "f1", d + "f2", d + "A\\", d + "C\\"}},
      {6, filesAll},
      {7, dirsAll},
      {8, both},
      {9, filesAll},
      {10, dirsAll},
      {11, both},
  };
  for (const auto& [scope, names] : expected) EXPECT_EQ(Walk(scope, r), names) << "scope " << scope;
}

TEST_F(EAWalk, HiddenFilesOnlyWithTheSetting) {
  const std::string r = Tree();
  const std::string d = r + "\\";
  fEAFileHid = 1;
  // The setting adds .hidden but not the two " SF" files.
  EXPECT_EQ(Walk(3, r), (std::vector<std::string>{d + ".hidden", d + "f1", d + "f2"}));
  // Hidden directories stay out whatever the setting.
  for (const std::string& n : Walk(8, r)) EXPECT_EQ(n.find(".cfg"), std::string::npos) << n;
}

// The same settings applied to DOS attributes instead of a leading dot. Each setting lets in its
// own kind of file, a read-only file is always listed, and the hidden directory with its inner
// file stays out in all four rows.
TEST_F(EAWalk, HiddenAndSystemAttributesBySettings) {
  const std::string r = base + "/H";
  fs::create_directories(r + "/hdir");
  for (const char* f : {"/plain", "/hid", "/sys", "/ro", "/hdir/inner"}) Touch(r + f);
  auto mark = [](const std::string& path, ULONG attr) {
    FILESTATUS3 fs3;
    ASSERT_EQ(DosQueryPathInfo(path.c_str(), &fs3), NO_ERROR) << path;
    // Keeps the directory bit as it was read and replaces the other attributes, so one helper
    // serves files and directories.
    fs3.attrFile = (fs3.attrFile & FILE_DIRECTORY) | attr;
    ASSERT_EQ(DosSetPathInfo(path.c_str(), &fs3, 0), NO_ERROR) << path;
  };
  mark(r + "/hid", FILE_HIDDEN);
  mark(r + "/sys", FILE_SYSTEM);
  mark(r + "/ro", FILE_READONLY);
  mark(r + "/hdir", FILE_HIDDEN);
  const std::string d = r + "\\";
  struct Row {
    LONG hidden, system;
    std::vector<std::string> names;
  };
  const Row rows[] = {
      {0, 0, {d, d + "plain", d + "ro"}},
      {1, 0, {d, d + "hid", d + "plain", d + "ro"}},
      {0, 1, {d, d + "plain", d + "ro", d + "sys"}},
      {1, 1, {d, d + "hid", d + "plain", d + "ro", d + "sys"}},
  };
  for (const Row& row : rows) {
    fEAFileHid = row.hidden;
    fEAFileSys = row.system;
    EXPECT_EQ(Walk(11, r), row.names) << row.hidden << row.system;
  }
  fEAFileSys = 0;
}

TEST_F(EAWalk, RootWithATrailingBackslashKeepsIt) {
  const std::string r = Tree();
  // The backslash must not be doubled, neither on the root nor in the names below it.
  EXPECT_EQ(Walk(4, r + "\\"), (std::vector<std::string>{r + "\\", r + "\\A\\", r + "\\C\\"}));
}

TEST_F(EAWalk, EmptyDirectoryGivesNothing) {
  fs::create_directories(base + "/E");
  eat.Scope = 3;
  SetName(&eat.Source, base + "/E");
  // Nothing to return is the normal end, 0 on the very first call, with the tree already freed.
  EXPECT_EQ(IniEAGetNextName(1, 1, &eat), 0);
  EXPECT_EQ(pdtRoot, nullptr);
  EXPECT_EQ(Walk(6, base + "/E"), std::vector<std::string>{});
}

TEST_F(EAWalk, MissingRootFailsTheSearch) {
  eat.Scope = 7;
  SetName(&eat.Source, base + "/none");
  // A root that cannot be searched gives an error code, so it differs from an empty directory,
  // which gives 0.
  EXPECT_EQ(IniEAGetNextName(1, 1, &eat), 1313);
  IniEAFreeDirTree();
  EXPECT_EQ(pdtRoot, nullptr);
}

TEST_F(EAWalk, WalkBelowTheTarget) {
  const std::string r = Tree();
  eat.Scope = 4;
  SetName(&eat.Target, r);
  // The second argument 2 takes the root from Target; Source is still null here. The walk is left
  // after one name, and TearDown frees it.
  ASSERT_EQ(IniEAGetNextName(1, 2, &eat), 1);
  EXPECT_EQ(std::string(eat.Current), r + "\\");
}

TEST_F(EAWalk, MatchOntoTheTarget) {
  struct Row {
    ULONG scope;
    const char* source;
    const char* current;
    const char* target;
    const char* matched;
  };
  const Row rows[] = {
      {1, "C:\\DATA\\F.TXT", "C:\\DATA\\F.TXT", "D:\\SAVE\\G.TXT", "D:\\SAVE\\G.TXT"},
      {2, "C:\\DATA", "C:\\DATA\\", "D:\\SAVE\\", "D:\\SAVE\\DATA\\"},
      {2, "C:\\DATA\\", "C:\\DATA\\", "D:\\SAVE\\", "D:\\SAVE\\"},
      {8, "C:\\DATA\\", "C:\\DATA\\SUB\\F", "D:\\SAVE\\", "D:\\SAVE\\SUB\\F"},
      {11, "C:\\", "C:\\OS2\\", "D:\\", "D:\\OS2\\"},
  };
  for (const Row& r : rows) {
    eat.Scope = r.scope;
    SetName(&eat.Source, r.source);
    SetName(&eat.Current, r.current);
    SetName(&eat.Target, r.target);
    // With 0 as second argument the match is made from the text alone, so these drives need not
    // exist.
    ASSERT_EQ(IniEAFindMatch(&eat, 0), 0u) << r.current;
    ASSERT_NE(eat.Matched, nullptr);
    EXPECT_STREQ(eat.Matched, r.matched);
  }
  IniFree(eat.Current);
  eat.Current = nullptr;
  // Without a current name there is nothing to map, and the call says so with a code.
  EXPECT_EQ(IniEAFindMatch(&eat, 0), 1336u);
}

TEST_F(EAWalk, MatchWithCheck) {
  const std::string r = Tree();
  eat.Scope = 8;
  SetName(&eat.Source, "C:\\SRC\\");
  SetName(&eat.Target, r + "\\");
  struct Row {
    const char* current;
    bool exists;
  };
  const Row rows[] = {{"C:\\SRC\\f1", true},  {"C:\\SRC\\A\\", true},  {"C:\\SRC\\A\\B\\fb", true},
                      {"C:\\SRC\\nope", false}, {"C:\\SRC\\X\\", false}, {"C:\\SRC\\X\\y", false}};
  for (const Row& row : rows) {
    SetName(&eat.Current, row.current);
    // With the check on, a name that does not exist is no error: the call still returns 0 and
    // leaves Matched null. The rows that exist come first, so a match from an earlier row must not
    // survive into a later one.
    ASSERT_EQ(IniEAFindMatch(&eat, 1), 0u) << row.current;
    EXPECT_EQ(eat.Matched != nullptr, row.exists) << row.current;
  }
}

namespace {

// Every kind of value, one of them larger than an ext4 inode holds.
std::vector<FEA> Attributes() {
  using namespace fixture;
  // Used inside a list below, where it makes the whole list opaque.
  const Bytes asn1 = EASimple(0xFFDD, Bytes{0x30, 0x00});
  std::vector<FEA> list;
  auto add = [&](BYTE flag, const std::string& name, Bytes value) { list.push_back({flag, name, std::move(value)}); };
  add(0, ".LONGNAME", EAAscii("Long Name"));
  add(0, ".TYPE", EAMvmt(0, {EAAscii("Plain Text"), EAAscii("Data")}));
  // 9000 bytes and the two words in front make the 9004 that are counted after the restore.
  add(FEA_NEEDEA, ".ICON", EASimple(0xFFF9, Bytes(9000, 0x5A)));
  add(0, ".HISTORY", EAMvst(0, 0xFFFD, {EABody(Text("a", false)), EABody(Text("b", false))}));
  add(0, ".KEYS", EAMvmt(0, {EAAscii("k"), EAMvmt(0, {EAAscii("x"), EASimple(0xFFFE, Bytes{1})})}));
  add(0, ".OPAQUE", EAMvmt(0, {EAAscii("a"), asn1}));
  add(0, ".ODD", EASimple(0xFFFC, Bytes{1, 2}));
  // No text, but still a type and a length word, so it is a stored attribute and not a deletion,
  // which has a value length of 0.
  add(0, ".EMPTY", EAAscii(""));
  // Says nine bytes and has one, so it cannot come back unchanged.
  add(0, ".BROKEN", Bytes{0xFD, 0xFF, 0x09, 0x00, 'x'});
  return list;
}

// Keyed by name, so two files compare equal whatever order their attributes are listed in.
std::map<std::string, std::pair<BYTE, Bytes>> ReadAll(const std::string& path) {
  FEALIST all;
  EXPECT_EQ(DosQueryAllEAs(path.c_str(), all), NO_ERROR) << path;
  std::map<std::string, std::pair<BYTE, Bytes>> out;
  for (const FEA& f : all) out[f.szName] = {f.fEA, f.value};
  return out;
}

}  // namespace

// Saves the EAs of a tree under root into an EA file and restores them onto
// a second tree; run on the disk and on a memory file system.
void EAWalk::SaveAndRestore(const std::string& root) {
  const std::string src = root + "/S";
  const std::string dst = root + "/T";
  // Inside the loop root names each of the two trees and hides the parameter; after it root is
  // their parent again, where the EA file goes.
  for (const std::string& root : {src, dst}) {
    fs::create_directories(root + "/sub");
    Touch(root + "/one");
    Touch(root + "/sub/two");
  }
  // S itself gets no attributes, so the round trip also covers a name with none.
  for (const std::string& p : {src + "/one", src + "/sub/", src + "/sub/two"})
    ASSERT_EQ(DosSetPathEAs(p.c_str(), Attributes(), TRUE), NO_ERROR) << p;
  // Leftovers on the target that the restore must remove.
  ASSERT_EQ(DosSetPathEA((dst + "/one").c_str(), FEA{0, "STALE", fixture::EAAscii("old")}, TRUE), NO_ERROR);
  // This one has a namesake in the source and must be overwritten, whereas STALE has none and must
  // be removed.
  ASSERT_EQ(DosSetPathEA((dst + "/sub/two").c_str(), FEA{0, ".LONGNAME", fixture::EAAscii("old")}, TRUE),
            NO_ERROR);

  // Save: every name of the source tree into one EA file.
  const std::string eaFile = root + "/save.ea";
  SetName(&eat.EAFile1, eaFile);
  eat.hiniEA1 = IniEAOpenPrf(eaFile.c_str(), 1);
  ASSERT_NE(eat.hiniEA1, 0);
  // Stores the scope and the source root in the EA file, from where IniEAGetControl reads them
  // back before the restore.
  ASSERT_EQ(IniEAAddControl(eat.hiniEA1, 8, src.c_str()), 0u);
  eat.Scope = 8;
  SetName(&eat.Source, src);
  std::vector<std::string> saved;
  for (LONG rc = IniEAGetNextName(1, 1, &eat); rc == 1; rc = IniEAGetNextName(0, 1, &eat)) {
    ASSERT_EQ(IniEAGetEA(&eat), 0u) << eat.Current;
    // Each value is decoded before it is stored, the faulty one included, as the return value is 0
    // for that as well.
    for (HoldFEA* p = eat.Holds; p != nullptr; p = p->Next) ASSERT_EQ(IniEAValidateEA(p), 0u);
    ASSERT_EQ(IniEAAddToIni(&eat, 1), 0u);
    saved.push_back(eat.Current);
    // Emptied after each name, so that no attribute is carried over to the next file.
    IniEAFreeHoldEA(&eat);
  }
  ASSERT_EQ(saved.size(), 4u);  // S\, S\one, S\sub\, S\sub\two
  ASSERT_EQ(IniEAClosePrf(eat.hiniEA1, eaFile.c_str()), 0u);
  // The close marked the file, as it was opened as an EA file and has been written.
  EXPECT_EQ(fixture::ReadFileBytes(eaFile)[0], 0x00);

  // Restore each saved name onto the target tree.
  eat.hiniEA1 = IniEAOpenPrf(eaFile.c_str(), 0);
  ASSERT_NE(eat.hiniEA1, 0);
  // The open asked for 0, but the mark in the file decides.
  ASSERT_EQ(fEANewFile, 1);
  ASSERT_EQ(IniEAGetControl(&eat, 1), 0u);
  EXPECT_EQ(std::string(eat.Source), src);
  SetName(&eat.Target, dst + "\\");
  // With a backslash on both roots the match only swaps them, so S\sub\two becomes T\sub\two.
  SetName(&eat.Source, src + "\\");
  for (const std::string& name : saved) {
    SetName(&eat.Current, name);
    ASSERT_EQ(IniEAGetFromIni(&eat, eat.hiniEA1, 3), 1u) << name;
    ASSERT_EQ(IniEAFindMatch(&eat, 1), 0u);
    ASSERT_NE(eat.Matched, nullptr) << name;
    // Mode 4 writes to Matched, the file on the target tree; mode 3, used further down, writes to
    // Current.
    ASSERT_EQ(IniEAAddToFile(&eat, 4), 0u) << eat.Matched;
    IniEAFreeHoldEA(&eat);
  }
  ASSERT_EQ(IniEAClosePrf(eat.hiniEA1, eaFile.c_str()), 0u);

  for (const char* rel : {"/", "/one", "/sub/", "/sub/two"}) {
    auto a = ReadAll(src + rel);
    auto b = ReadAll(dst + rel);
    // An element longer than its value comes back with its length word
    // set to the bytes it really has.
    if (std::string(rel) != "/") {
      EXPECT_EQ(b[".BROKEN"].second, (Bytes{0xFD, 0xFF, 0x01, 0x00, 'x'})) << rel;
    }
    // Taken out on both sides, since its length word differs by design; everything else must match
    // in name, flag and bytes.
    a.erase(".BROKEN");
    b.erase(".BROKEN");
    EXPECT_EQ(a, b) << rel;
  }
  EXPECT_EQ(ReadAll(dst + "/one").count("STALE"), 0u);
  EXPECT_EQ(ReadAll(dst + "/one").at(".ICON").first, FEA_NEEDEA);
  EXPECT_EQ(ReadAll(dst + "/one").at(".ICON").second.size(), 9004u);
}

TEST_F(EAWalk, SaveToAnEAFileAndRestoreATree) { SaveAndRestore(base); }

TEST_F(EAWalk, SaveAndRestoreOnAMemoryFileSystem) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X's.
  char pattern[] = "/dev/shm/veltrane-eawalk-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  SaveAndRestore(pattern);
  // This directory lies outside base, so it is removed here. A failed ASSERT inside SaveAndRestore
  // leaves only that function, so this line is still reached.
  fs::remove_all(pattern);
}

TEST_F(EAWalk, WritingAHoldList) {
  const std::string file = base + "/w";
  Touch(file);
  ASSERT_EQ(DosSetPathEAs(file.c_str(),
                          {FEA{0, "A", fixture::EAAscii("a")}, FEA{0, "B", fixture::EAAscii("b")},
                           FEA{0, "C", fixture::EAAscii("c")}},
                          TRUE),
            NO_ERROR);
  SetName(&eat.Current, file);
  ASSERT_EQ(IniEAGetEA(&eat), 0u);
  ASSERT_NE(eat.Holds, nullptr);
  // Drop B from the list, change A: B goes, A changes, C stays.
  HoldFEA* a = eat.Holds;
  ASSERT_STREQ(a->Name, "A");
  HoldFEA* b = a->Next;
  // B is unlinked before it is freed, so the list stays whole for the write and for TearDown.
  a->Next = b->Next;
  b->Next = nullptr;
  IniFree(b->Name);
  IniFree(b->Value);
  IniFree(b);
  const Bytes changed = fixture::EAAscii("new");
  IniFree(a->Value);
  // The new value has to be a host block, since the list frees it later, and ValueLen must change
  // along with it.
  a->Value = static_cast<BYTE*>(IniMalloc(changed.size(), 0));
  std::memcpy(a->Value, changed.data(), changed.size());
  a->ValueLen = static_cast<USHORT>(changed.size());
  // The list is the wanted state of the file, not a set of additions: what the file has and the
  // list lacks is deleted.
  ASSERT_EQ(IniEAAddToFile(&eat, 3), 0u);
  auto now = ReadAll(file);
  EXPECT_EQ(now.size(), 2u);
  EXPECT_EQ(now["A"].second, changed);
  EXPECT_EQ(now["C"].second, fixture::EAAscii("c"));
  // The deletion record stays on the list, after the held ones.
  ASSERT_NE(eat.Holds->Next->Next, nullptr);
  EXPECT_STREQ(eat.Holds->Next->Next->Name, "B");
  EXPECT_EQ(eat.Holds->Next->Next->ValueLen, 0);

  // An empty list removes everything.
  IniEAFreeHoldEA(&eat);
  // An empty list is a valid request and differs from a missing name, which fails.
  ASSERT_EQ(IniEAAddToFile(&eat, 3), 0u);
  EXPECT_TRUE(ReadAll(file).empty());
}

TEST_F(EAWalk, ReadAndWriteFailures) {
  // No name is set yet. The write fails alike in mode 3, which needs Current, and in mode 4, which
  // needs Matched.
  EXPECT_EQ(IniEAGetEA(&eat), 1332u);
  EXPECT_EQ(IniEAAddToFile(&eat, 3), 1335u);
  EXPECT_EQ(IniEAAddToFile(&eat, 4), 1335u);

  SetName(&eat.Current, base + "/missing/file");
  EXPECT_EQ(IniEAAddToFile(&eat, 3), 1346u);

  const std::string file = base + "/held";
  Touch(file);
  PlatFaultSet(file.c_str(), PlatFault::SharingViolation);
  SetName(&eat.Current, file);
  // A value no call would leave by chance, so the zero below shows that IniEAGetEA cleared it.
  aprDosErr = 99;
  // A file held by another program has its own code, and the DOS error is cleared, so the caller
  // has only the returned code to go by.
  EXPECT_EQ(IniEAGetEA(&eat), 1324u);
  EXPECT_EQ(aprDosErr, 0u);
  EXPECT_EQ(IniEAAddToFile(&eat, 3), 1324u);
  EXPECT_EQ(aprDosErr, 0u);
  // Lifted before the directory part, which has to reach the real file system.
  PlatFaultClear(file.c_str());

  // A directory name loses its trailing backslash for the attribute calls.
  fs::create_directories(base + "/dir");
  ASSERT_EQ(DosSetPathEA((base + "/dir").c_str(), FEA{0, "D", fixture::EAAscii("d")}, TRUE), NO_ERROR);
  // The attribute was set on the name without the backslash and must be found through the name
  // with it, the form in which the walker returns directories.
  SetName(&eat.Current, base + "/dir\\");
  ASSERT_EQ(IniEAGetEA(&eat), 0u);
  ASSERT_NE(eat.Holds, nullptr);
  EXPECT_STREQ(eat.Holds->Name, "D");
}
