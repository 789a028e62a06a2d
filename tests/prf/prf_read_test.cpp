// What the reader accepts and what it refuses: signatures, the layouts
// other writers leave (gaps, records out of order, the skip block), damaged
// fields, and the journal an interrupted pack leaves at the end of a file.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/prf/prfimage.h"
#include "tests/prf/prfcommon.h"

using fixture::AppSpec;
using fixture::Bytes;
using fixture::BuildOptions;
using fixture::BuildProfile;
using fixture::Layout;
using fixture::Put16;
using fixture::Put32;
using fixture::Text;

namespace {

const std::vector<AppSpec> kTwoByTwo = {
    {"First", {{"a", Text("1")}, {"b", Text("22")}}},
    {"Second", {{"c", {0, 1, 2}}, {"d", {}}}},
};

}  // namespace

TEST_F(PrfTest, SignaturesAndShortFiles) {
  Bytes good = BuildProfile(kTwoByTwo);
  struct Case {
    std::string what;
    Bytes bytes;
    bool opens;
  } cases[] = {
      {"empty", {}, true},
      {"layout 1", good, true},
      {"header only", BuildProfile({}), true},
      {"EA mark", BuildProfile(kTwoByTwo, {.signature = 0xFFFF0000u}), true},
      {"layout 2", BuildProfile(kTwoByTwo, {.signature = 0xAABBCCDDu}), false},
      {"unknown", BuildProfile(kTwoByTwo, {.signature = 0x12345678u}), false},
      {"one byte", {0xFF}, false},
      {"three bytes", {0xFF, 0xFF, 0xFF}, false},
      {"header cut", Bytes(good.begin(), good.begin() + 12), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WinGetLastError(0);
    HINI h = OpenBytes("sig.ini", c.bytes);
    if (c.opens) {
      EXPECT_NE(h, 0);
      Close(h);
    } else {
      EXPECT_EQ(h, 0);
      EXPECT_EQ(LastError(), PMERR_INI_OPEN_FAILED);
      EXPECT_EQ(fixture::ReadFileBytes(Path("sig.ini")), c.bytes);  // a refused file is left alone
    }
  }
}

TEST_F(PrfTest, EaMarkIsKeptWhenWritten) {
  std::string path = Path("ea.ini");
  HINI h = OpenBytes("ea.ini", BuildProfile(kTwoByTwo, {.signature = 0xFFFF0000u}));
  ASSERT_NE(h, 0);
  ASSERT_TRUE(PrfWriteProfileString(h, "First", "a", "changed"));
  ASSERT_TRUE(PrfWriteProfileData(h, "Second", "c", nullptr, 0));
  EXPECT_EQ(fixture::Get32(fixture::ReadFileBytes(path), 0), 0xFFFF0000u);
  ASSERT_TRUE(PrfTestPack(h));
  EXPECT_EQ(fixture::Get32(fixture::ReadFileBytes(path), 0), 0xFFFF0000u);
  // Another party may patch the mark on disk while the file is open.
  Bytes bytes = fixture::ReadFileBytes(path);
  bytes[0] = bytes[1] = 0xFF;
  fixture::WriteFileBytes(path, bytes);
  ASSERT_TRUE(PrfWriteProfileString(h, "First", "b", "x"));
  Close(h);
  Bytes after = fixture::ReadFileBytes(path);
  EXPECT_EQ(fixture::Get32(after, 0), 0xFFFFFFFFu);
  std::vector<walk::App> apps = Walked(path);
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_EQ(apps[0].keys[0].value, Text("changed"));
  EXPECT_EQ(apps[0].keys[1].value, Text("x"));
  ASSERT_EQ(apps[1].keys.size(), 1u);
}

TEST_F(PrfTest, ReadsWhatOtherWritersLeave) {
  struct Case {
    std::string what;
    BuildOptions options;
  } cases[] = {
      {"gaps", {.gap = 7}},
      {"reverse order", {.reverse = true}},
      {"skip block", {.skipBlock = true}},
      {"gaps and reverse order", {.gap = 3, .reverse = true}},
      {"gaps and skip block", {.gap = 3, .skipBlock = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = Path("odd.ini");
    HINI h = OpenBytes("odd.ini", BuildProfile(kTwoByTwo, c.options));
    ASSERT_NE(h, 0);
    char list[32];
    ULONG len = sizeof list;
    ASSERT_TRUE(PrfQueryProfileData(h, nullptr, nullptr, list, &len));
    EXPECT_EQ(std::string(list, len), std::string("First\0Second\0\0", 14));
    len = sizeof list;
    ASSERT_TRUE(PrfQueryProfileData(h, "Second", nullptr, list, &len));
    EXPECT_EQ(std::string(list, len), std::string("c\0d\0\0", 5));
    EXPECT_EQ(Value(h, "First", "b"), std::string("22\0", 3));
    EXPECT_EQ(Value(h, "Second", "c"), std::string("\0\1\2", 3));
    EXPECT_EQ(Value(h, "Second", "d"), "");
    // Writing such a file leaves a plain one holding all of it.
    ASSERT_TRUE(PrfWriteProfileString(h, "Second", "e", "new"));
    ASSERT_TRUE(PrfWriteProfileString(h, "First", "a", "one"));
    Close(h);
    std::vector<walk::App> apps = Walked(path);
    ASSERT_EQ(apps.size(), 2u);
    ASSERT_EQ(apps[1].keys.size(), 3u);
    EXPECT_EQ(apps[0].keys[0].value, Text("one"));
    EXPECT_EQ(apps[1].keys[0].value, Bytes({0, 1, 2}));
    EXPECT_EQ(apps[1].keys[2].name, "e");
  }
}

TEST_F(PrfTest, FileOnlyReadIsLeftAsItIs) {
  Bytes odd = BuildProfile(kTwoByTwo, {.gap = 5, .skipBlock = true});
  HINI h = OpenBytes("view.ini", odd);
  ASSERT_NE(h, 0);
  EXPECT_EQ(Value(h, "First", "a"), std::string("1\0", 2));
  Close(h);
  EXPECT_EQ(fixture::ReadFileBytes(Path("view.ini")), odd);
}

TEST_F(PrfTest, DamagedFilesAreRefused) {
  Layout at;
  Bytes good = BuildProfile(kTwoByTwo, {}, &at);
  const auto& firstApp = at.apps[0];
  const auto& secondApp = at.apps[1];
  struct Case {
    std::string what;
    uint32_t offset;
    uint32_t value;
    bool wide;
  } cases[] = {
      {"first application past the end", 4, 0x10000, true},
      {"application chain loops", secondApp.record, firstApp.record, true},
      {"application links to itself", firstApp.record, firstApp.record, true},
      {"key chain loops", firstApp.keys[1].record, firstApp.keys[0].record, true},
      {"keys shared between applications", secondApp.record + 4, firstApp.keys[0].record, true},
      {"value longer than the file", firstApp.keys[0].record + 18, 0xFFFF, false},
      {"value offset past the end", firstApp.keys[1].record + 20, 0xFFFFFF00u, true},
      {"name length longer than the name", firstApp.keys[0].record + 10, 5, false},
      {"name length shorter than the name", firstApp.record + 14, 3, false},
      {"name length zero", secondApp.record + 14, 0, false},
      {"name offset past the end", secondApp.keys[0].record + 12, 0xFFFFFFF0u, true},
      {"key record straddles the end", firstApp.record + 4, static_cast<uint32_t>(good.size() - 10), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    if (c.wide) {
      Put32(bad, c.offset, c.value);
    } else {
      Put16(bad, c.offset, static_cast<uint16_t>(c.value));
    }
    WinGetLastError(0);
    EXPECT_EQ(OpenBytes("bad.ini", bad), 0);
    EXPECT_EQ(LastError(), PMERR_INI_OPEN_FAILED);
  }
}

TEST_F(PrfTest, ANameWithAZeroInsideIsDamaged) {
  // Names of every length up to past 16, the last one close to the end of
  // the file: a zero at any place but the end refuses the file.
  std::vector<fixture::KeySpec> keys;
  for (size_t n = 1; n <= 19; ++n) keys.push_back({std::string(n, static_cast<char>('a' + n)), Text("v")});
  keys.push_back({"end", {}});
  Layout at;
  Bytes good = BuildProfile({{"Names", keys}}, {}, &at);
  HINI h = OpenBytes("names.ini", good);
  ASSERT_NE(h, 0);
  Close(h);
  for (size_t k = 0; k < keys.size(); ++k) {
    for (size_t i = 0; i < keys[k].name.size(); ++i) {
      SCOPED_TRACE(keys[k].name + " at " + std::to_string(i));
      Bytes bad = good;
      bad[at.apps[0].keys[k].name + i] = 0;
      EXPECT_EQ(OpenBytes("bad.ini", bad), 0);
    }
  }
}

TEST_F(PrfTest, UnfinishedPackIsCompletedFromTheJournal) {
  // A pack appends the packed image and a trailer, then copies the image
  // to the front. A writer killed anywhere in the copy leaves this.
  Bytes old = BuildProfile({{"App", {{"Key", Text("old value")}, {"Gone", Text("x")}}}}, {.gap = 40});
  Bytes packed = BuildProfile({{"App", {{"Key", Text("old value")}}}});
  Bytes trailer = prf::IniJournalTrailer(packed, static_cast<uint32_t>(old.size()));
  for (size_t copied : {size_t{0}, size_t{10}, packed.size() / 2, packed.size()}) {
    SCOPED_TRACE(copied);
    Bytes file = old;
    std::copy(packed.begin(), packed.begin() + static_cast<long>(copied), file.begin());
    file.insert(file.end(), packed.begin(), packed.end());
    file.insert(file.end(), trailer.begin(), trailer.end());
    std::string path = Path("journal.ini");
    HINI h = OpenBytes("journal.ini", file);
    ASSERT_NE(h, 0);
    EXPECT_EQ(Value(h, "App", "Key"), std::string("old value\0", 10));
    EXPECT_EQ(Value(h, "App", "Gone"), "<missing>");
    // Whoever may write the file finishes the copy.
    EXPECT_EQ(fixture::ReadFileBytes(path), packed);
    ASSERT_TRUE(PrfWriteProfileString(h, "App", "New", "v"));
    EXPECT_EQ(Walked(path).size(), 1u);
    Close(h);
    EXPECT_EQ(fixture::ReadFileBytes(path),
              BuildProfile({{"App", {{"Key", Text("old value")}, {"New", Text("v")}}}}));
  }
  // A trailer that does not match its image is just trailing bytes.
  Bytes file = old;
  file.insert(file.end(), packed.begin(), packed.end());
  trailer[20] ^= 1;
  file.insert(file.end(), trailer.begin(), trailer.end());
  HINI h = OpenBytes("journal2.ini", file);
  ASSERT_NE(h, 0);
  EXPECT_EQ(Value(h, "App", "Gone"), std::string("x\0", 2));
}

TEST_F(PrfTest, WasteIsPackedPastTheThreshold) {
  std::string path = Path("waste.ini");
  HINI h = Open(path);
  ASSERT_NE(h, 0);
  std::string value(1000, 'v');
  for (int i = 0; i < 50; ++i)
    ASSERT_TRUE(PrfWriteProfileString(h, "App", ("Key" + std::to_string(i)).c_str(), value.c_str()));
  uint64_t largest = 0;
  for (int round = 0; round < 20; ++round)
    for (int i = 0; i < 50; ++i) {
      value[0] = static_cast<char>('a' + round);
      ASSERT_TRUE(PrfWriteProfileString(h, "App", ("Key" + std::to_string(i)).c_str(), value.c_str()));
      largest = std::max<uint64_t>(largest, std::filesystem::file_size(path));
    }
  // The file never grows far past its live size plus the threshold.
  EXPECT_LT(largest, 50u * 1100 + 2 * 256 * 1024 + 2000);
  EXPECT_EQ(Value(h, "App", "Key7"), value + '\0');
  Close(h);
  EXPECT_EQ(Walked(path)[0].keys.size(), 50u);
  EXPECT_EQ(std::filesystem::file_size(path), fixture::ReadFileBytes(path).size());
}

TEST_F(PrfTest, EqualNamesFromElsewhereComeToLightOneAfterTheOther) {
  std::vector<fixture::KeySpec> keys;
  for (int i = 0; i < 20; ++i) keys.push_back({"K" + std::to_string(i), Text("first")});
  keys.push_back({"K3", Text("second")});
  HINI h = OpenBytes("dup.ini", BuildProfile({{"App", keys}, {"Twin", {{"k", Text("1")}}}, {"Twin", {{"k", Text("2")}}}}));
  ASSERT_NE(h, 0);
  EXPECT_EQ(Value(h, "App", "K3"), std::string("first\0", 6));
  ASSERT_TRUE(PrfWriteProfileData(h, "App", "K3", nullptr, 0));
  EXPECT_EQ(Value(h, "App", "K3"), std::string("second\0", 7));
  EXPECT_EQ(Value(h, "Twin", "k"), std::string("1\0", 2));
  ASSERT_TRUE(PrfWriteProfileData(h, "Twin", nullptr, nullptr, 0));
  EXPECT_EQ(Value(h, "Twin", "k"), std::string("2\0", 2));
  ASSERT_TRUE(PrfWriteProfileString(h, "Twin", "k", "3"));
  Close(h);
  std::vector<walk::App> apps = Walked(Path("dup.ini"));
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_EQ(apps[1].keys[0].value, Text("3"));
  EXPECT_EQ(apps[0].keys.size(), 20u);
}

namespace {

// Read-only mode for one test: off again whatever the test does.
struct ReadOnlyMode {
  ReadOnlyMode() {
    PlatPrfSetReadOnly(TRUE);
    PrfTestForgetPair();
  }
  ~ReadOnlyMode() {
    PlatPrfSetReadOnly(FALSE);
    PrfTestForgetPair();
  }
};

}  // namespace

// A program that must change nothing reads every profile as it stands: a
// missing live profile is empty and stays missing, a missing file is no
// profile, an unfinished pack is read through its journal without being
// finished, and a write fails without touching the file.
TEST_F(PrfTest, ReadOnlyModeCreatesAndWritesNothing) {
  Bytes old = BuildProfile({{"App", {{"Key", Text("old value")}, {"Gone", Text("x")}}}}, {.gap = 40});
  Bytes packed = BuildProfile({{"App", {{"Key", Text("old value")}}}});
  Bytes trailer = prf::IniJournalTrailer(packed, static_cast<uint32_t>(old.size()));
  Bytes file = old;
  std::copy(packed.begin(), packed.begin() + 10, file.begin());
  file.insert(file.end(), packed.begin(), packed.end());
  file.insert(file.end(), trailer.begin(), trailer.end());
  fixture::WriteFileBytes(Path("journal.ini"), file);

  ReadOnlyMode readOnly;
  ULONG size = 1;
  EXPECT_TRUE(PrfQueryProfileSize(HINI_USERPROFILE, nullptr, nullptr, &size));
  EXPECT_EQ(size, 1u);  // the empty application list: its closing zero
  EXPECT_FALSE(PrfWriteProfileString(HINI_USERPROFILE, "App", "Key", "v"));
  EXPECT_FALSE(std::filesystem::exists(userIni));
  EXPECT_FALSE(std::filesystem::exists(systemIni));

  EXPECT_EQ(Open(Path("missing.ini")), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("missing.ini")));

  HINI h = Open(Path("journal.ini"));
  ASSERT_NE(h, 0);
  EXPECT_EQ(Value(h, "App", "Key"), std::string("old value\0", 10));
  EXPECT_EQ(Value(h, "App", "Gone"), "<missing>");
  EXPECT_FALSE(PrfWriteProfileString(h, "App", "New", "v"));
  EXPECT_EQ(LastError(), PMERR_INI_WRITE_FAILED);
  Close(h);
  EXPECT_EQ(fixture::ReadFileBytes(Path("journal.ini")), file);
}

// A FIFO, a device or a directory named as a profile is refused at once
// (an open of a FIFO would wait for a writer for ever).
TEST_F(PrfTest, ANonRegularFileIsNoProfile) {
  ASSERT_EQ(::mkfifo(Path("fifo.ini").c_str(), 0600), 0);
  std::filesystem::create_directory(Path("dir.ini"));
  for (const std::string& name : {Path("fifo.ini"), Path("dir.ini"), std::string("/dev/null")}) {
    SCOPED_TRACE(name);
    WinGetLastError(0);
    EXPECT_EQ(Open(name), 0);
    EXPECT_EQ(LastError(), PMERR_INI_OPEN_FAILED);
  }
}

// A write undone leaves no trace: a delete that leaves every byte appended
// since the file was read dead cuts the file back, header field included,
// and a value written again unchanged writes nothing. Gaps of the file as
// it was read stay, since the close then has nothing to pack.
TEST_F(PrfTest, AWriteUndoneLeavesTheFileAsItWas) {
  const Bytes start = BuildProfile({{"App", {{"Key", Text("value")}}}, {"Other", {{"k", Text("v")}}}}, {.gap = 9});
  struct Case {
    const char* what;
    const char* app;
    const char* key;  // null: the application is deleted
  };
  for (const Case& c : {Case{"new application", "XXXX", nullptr}, Case{"new key of the last one", "Other", "New"},
                        Case{"new key of the first one", "App", "New"}, Case{"new application, key deleted", "XXXX", "XXXX"}}) {
    SCOPED_TRACE(c.what);
    HINI h = OpenBytes("undo.ini", start);
    ASSERT_NE(h, 0);
    ASSERT_TRUE(PrfWriteProfileString(h, c.app, c.key != nullptr ? c.key : "XXXX", "XXXX"));
    ASSERT_NE(fixture::ReadFileBytes(Path("undo.ini")), start);
    ASSERT_TRUE(PrfWriteProfileData(h, c.app, c.key, nullptr, 0));
    EXPECT_EQ(fixture::ReadFileBytes(Path("undo.ini")), start);
    ASSERT_TRUE(PrfWriteProfileString(h, "App", "Key", "value"));
    EXPECT_EQ(Value(h, "App", "Key"), std::string("value\0", 6));
    ASSERT_TRUE(PrfWriteProfileString(h, "Another", "k", "v"));  // the copy still takes writes
    ASSERT_TRUE(PrfWriteProfileData(h, "Another", nullptr, nullptr, 0));
    Close(h);
    EXPECT_EQ(fixture::ReadFileBytes(Path("undo.ini")), start);
  }

  // A new file written and emptied again is empty again.
  HINI h = Open(Path("fresh.ini"));
  ASSERT_NE(h, 0);
  ASSERT_TRUE(PrfWriteProfileString(h, "A", "B", "C"));
  ASSERT_TRUE(PrfWriteProfileData(h, "A", nullptr, nullptr, 0));
  EXPECT_EQ(fixture::ReadFileBytes(Path("fresh.ini")).size(), 0u);
  Close(h);

  // A change that stays is kept, also when a later write is undone.
  h = OpenBytes("kept.ini", start);
  ASSERT_TRUE(PrfWriteProfileString(h, "App", "Key", "changed"));
  ASSERT_TRUE(PrfWriteProfileString(h, "XXXX", "XXXX", "XXXX"));
  ASSERT_TRUE(PrfWriteProfileData(h, "XXXX", nullptr, nullptr, 0));
  EXPECT_EQ(Value(h, "App", "Key"), std::string("changed\0", 8));
  Close(h);
  h = Open(Path("kept.ini"));
  EXPECT_EQ(Value(h, "App", "Key"), std::string("changed\0", 8));
  EXPECT_EQ(Value(h, "XXXX", "XXXX"), "<missing>");
}

// The shared change counter of a profile has the file's owner and no more
// rights than the file, is found again by the next opener of the file, is
// kept after the last close for the file's next open and goes when the
// process gives it up; one left by a killed process is swept away.
TEST_F(PrfTest, ChangeCountersHaveTheFilesRightsAndDoNotOutliveTheirHolders) {
  if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no shared memory directory";
  PrfTestDropKeptCounters();
  fixture::WriteFileBytes(Path("shared.ini"), BuildProfile({{"App", {{"Key", Text("v")}}}}));
  ASSERT_EQ(::chmod(Path("shared.ini").c_str(), 0640), 0);
  HINI first = Open(Path("shared.ini"));
  ASSERT_NE(first, 0);
  std::string name = PrfTestCounterName(first);
  ASSERT_FALSE(name.empty());
  struct stat st {};
  ASSERT_EQ(::stat(("/dev/shm" + name).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  Close(first);
  EXPECT_EQ(::stat(("/dev/shm" + name).c_str(), &st), 0);  // kept for the next open

  HINI again = Open(Path("shared.ini"));
  ASSERT_NE(again, 0);
  EXPECT_EQ(PrfTestCounterName(again), name);  // named after the file, so found again

  // An object nobody holds any more, as a killed process leaves it.
  const std::string dead = "/dev/shm/veltrane-prf-dead-test-" + std::to_string(::getpid());
  fixture::WriteFileBytes(dead, Bytes(4096, 0));
  EXPECT_TRUE(Gone(dead, true));
  EXPECT_TRUE(std::filesystem::exists("/dev/shm" + name));  // held: stays
  Close(again);
  PrfTestSweepCounters();
  EXPECT_TRUE(std::filesystem::exists("/dev/shm" + name));  // kept, so still held
  PrfTestDropKeptCounters();
  EXPECT_FALSE(std::filesystem::exists("/dev/shm" + name));  // its last holder let it go

  // A kept counter goes to no file with other rights (as a new file under
  // a reused inode number could have): the file gets one with its own.
  Close(Open(Path("shared.ini")));
  ASSERT_EQ(::chmod(Path("shared.ini").c_str(), 0600), 0);
  HINI narrower = Open(Path("shared.ini"));
  ASSERT_NE(narrower, 0);
  ASSERT_EQ(PrfTestCounterName(narrower), name);
  ASSERT_EQ(::stat(("/dev/shm" + name).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  Close(narrower);
}

// Counters kept after the last close are few: closing many files gives the
// oldest kept ones up, while the latest stays for its next open.
TEST_F(PrfTest, FewChangeCountersAreKeptAfterTheirFilesClose) {
  if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no shared memory directory";
  PrfTestDropKeptCounters();
  std::vector<std::string> names;
  for (int i = 0; i < 32; ++i) {
    HINI h = OpenBytes("many" + std::to_string(i) + ".ini", BuildProfile({{"App", {{"Key", Text("v")}}}}));
    ASSERT_NE(h, 0);
    names.push_back("/dev/shm" + PrfTestCounterName(h));
    Close(h);
  }
  size_t kept = 0;
  for (const std::string& name : names) kept += std::filesystem::exists(name) ? 1 : 0;
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, names.size());
  EXPECT_FALSE(std::filesystem::exists(names.front()));
  EXPECT_TRUE(std::filesystem::exists(names.back()));
  PrfTestDropKeptCounters();
  for (const std::string& name : names) EXPECT_FALSE(std::filesystem::exists(name)) << name;
}

// A file made under the inode number of a removed one whose counter this
// process still keeps gets a counter of its own.
TEST_F(PrfTest, AFileUnderAReusedInodeNumberGetsACounterOfItsOwn) {
  if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no shared memory directory";
  const Bytes bytes = BuildProfile({{"App", {{"Key", Text("v")}}}});
  fixture::WriteFileBytes(Path("gone.ini"), bytes);
  int fd = ::open(Path("gone.ini").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  long generation = 0;
  bool told = ::ioctl(fd, FS_IOC_GETVERSION, &generation) == 0;
  ::close(fd);
  if (!told) GTEST_SKIP() << "the file system tells no inode generations";
  struct stat gone {};
  ASSERT_EQ(::stat(Path("gone.ini").c_str(), &gone), 0);
  HINI first = Open(Path("gone.ini"));
  ASSERT_NE(first, 0);
  const std::string goneName = PrfTestCounterName(first);
  Close(first);  // its counter is kept
  ASSERT_EQ(::unlink(Path("gone.ini").c_str()), 0);
  std::string reused;
  for (int i = 0; i < 200 && reused.empty(); ++i) {
    std::string name = Path("new" + std::to_string(i) + ".ini");
    fixture::WriteFileBytes(name, bytes);
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    if (st.st_ino == gone.st_ino && st.st_dev == gone.st_dev) reused = name;
  }
  if (reused.empty()) GTEST_SKIP() << "the inode number was not given out again";
  HINI h = Open(reused);
  ASSERT_NE(h, 0);
  const std::string name = PrfTestCounterName(h);
  Close(h);
  HINI again = Open(reused);
  EXPECT_EQ(PrfTestCounterName(again), name);
  Close(again);
  EXPECT_NE(name, goneName);
  EXPECT_TRUE(std::filesystem::exists("/dev/shm" + goneName));  // still kept, apart
}

// A file opened again after its last close is read as it is now: rewritten
// in place to the same size and time, replaced by another file, or gone.
TEST_F(PrfTest, AFileOpenedAgainIsReadAsItIsNow) {
  const std::string path = Path("again.ini");
  fixture::WriteFileBytes(path, BuildProfile({{"App", {{"Key", Text("one")}}}}));
  HINI h = Open(path);
  ASSERT_NE(h, 0);
  EXPECT_EQ(Value(h, "App", "Key"), std::string("one\0", 4));
  Close(h);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);

  // A plain program rewrites it between the close and the next open.
  fixture::WriteFileBytes(path, BuildProfile({{"App", {{"Key", Text("two")}}}}));
  struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  h = Open(path);
  EXPECT_EQ(Value(h, "App", "Key"), std::string("two\0", 4));
  Close(h);

  // Another file is renamed over it.
  fixture::WriteFileBytes(path + ".new", BuildProfile({{"App", {{"Key", Text("three")}}}}));
  ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
  h = Open(path);
  EXPECT_EQ(Value(h, "App", "Key"), std::string("three\0", 6));
  ASSERT_TRUE(PrfWriteProfileString(h, "App", "Other", "four"));
  Close(h);
  EXPECT_EQ(Walked(path).size(), 1u);

  // It is removed: the open makes an empty profile.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  h = Open(path);
  ASSERT_NE(h, 0);
  EXPECT_EQ(Value(h, "App", "Key"), "<missing>");
  Close(h);
}

// Keys written together leave the bytes that single writes in the same
// order leave, whether they start a file, add an application, add keys to
// one, or (written one by one then) replace keys or repeat a name.
TEST_F(PrfTest, KeysWrittenTogetherLeaveTheBytesOfSingleWrites) {
  const Bytes start = BuildProfile({{"Old", {{"k", Text("v")}}}, {"Last", {{"a", Text("1")}}}});
  struct Case {
    const char* what;
    bool empty;
    const char* app;
    std::vector<std::pair<std::string, std::string>> keys;
  };
  const Case cases[] = {
      {"a new file", true, "First", {{"a", "1"}, {"b", ""}, {"c", std::string(300, 'x')}}},
      {"a new application", false, "New", {{"a", "1"}, {"b", "22"}}},
      {"new keys of the last application", false, "Last", {{"b", "2"}, {"c", "3"}}},
      {"new keys of the first application", false, "Old", {{"z", "26"}}},
      {"a key replaced", false, "Last", {{"b", "2"}, {"a", "again"}}},
      {"a name twice", false, "New", {{"a", "1"}, {"a", "2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string together = Path("together.ini");
    std::string single = Path("single.ini");
    for (const std::string& path : {together, single}) {
      if (c.empty) {
        fixture::WriteFileBytes(path, {});
      } else {
        fixture::WriteFileBytes(path, start);
      }
    }
    HINI h = Open(together);
    std::vector<PRFKEYDATA> batch;
    for (const auto& [key, value] : c.keys) batch.push_back({key.c_str(), value.data(), static_cast<ULONG>(value.size())});
    ULONG written = 0;
    ASSERT_TRUE(PlatPrfWriteKeys(h, c.app, batch.data(), static_cast<ULONG>(batch.size()), &written));
    EXPECT_EQ(written, batch.size());
    Close(h);
    h = Open(single);
    for (const auto& [key, value] : c.keys)
      ASSERT_TRUE(PrfWriteProfileData(h, c.app, key.c_str(), value.data(), static_cast<ULONG>(value.size())));
    Close(h);
    EXPECT_EQ(fixture::ReadFileBytes(together), fixture::ReadFileBytes(single));
  }
}

// A large file filled with whole new applications: the engine may give up
// its copy between the appends, and what it writes must still be what
// single writes leave, whatever comes between them.
TEST_F(PrfTest, ALargeFileFilledByNewApplicationsLeavesTheBytesOfSingleWrites) {
  std::string together = Path("filled-together.ini");
  std::string single = Path("filled-single.ini");
  fixture::WriteFileBytes(together, {});
  fixture::WriteFileBytes(single, {});
  HINI ht = Open(together);
  HINI hs = Open(single);
  auto KeysOf = [](const std::string& app, int count) {
    std::vector<std::pair<std::string, std::string>> keys;
    for (int k = 0; k < count; ++k) keys.emplace_back("Key" + std::to_string(k), std::string(1000, static_cast<char>('a' + k % 26)) + app);
    return keys;
  };
  auto Append = [&](const std::string& app, const std::vector<std::pair<std::string, std::string>>& keys) {
    std::vector<PRFKEYDATA> batch;
    for (const auto& [key, value] : keys) batch.push_back({key.c_str(), value.data(), static_cast<ULONG>(value.size())});
    ULONG written = 0;
    ASSERT_TRUE(PlatPrfWriteKeys(ht, app.c_str(), batch.data(), static_cast<ULONG>(batch.size()), &written)) << app;
    EXPECT_EQ(written, batch.size());
    for (const auto& [key, value] : keys)
      ASSERT_TRUE(PrfWriteProfileData(hs, app.c_str(), key.c_str(), value.data(), static_cast<ULONG>(value.size())));
  };
  for (int a = 0; a < 14; ++a) Append("App" + std::to_string(a), KeysOf("App" + std::to_string(a), 100));
  // A query between the appends reads the file as it stands.
  EXPECT_EQ(Value(ht, "App3", "Key7"), std::string(1000, 'h') + "App3");
  EXPECT_EQ(Value(ht, "App13", "Key99"), std::string(1000, 'v') + "App13");
  for (int a = 14; a < 17; ++a) Append("App" + std::to_string(a), KeysOf("App" + std::to_string(a), 100));
  // New keys of an application already there, then a name already there.
  Append("App5", {{"Extra", "e"}});
  Append("App16", {{"Key3", "replaced"}});
  for (int a = 17; a < 19; ++a) Append("App" + std::to_string(a), KeysOf("App" + std::to_string(a), 100));
  ASSERT_TRUE(PrfWriteProfileData(ht, "App2", nullptr, nullptr, 0));
  ASSERT_TRUE(PrfWriteProfileData(hs, "App2", nullptr, nullptr, 0));
  for (int a = 19; a < 21; ++a) Append("App" + std::to_string(a), KeysOf("App" + std::to_string(a), 100));
  EXPECT_EQ(Value(ht, "App16", "Key3"), "replaced");
  EXPECT_EQ(Value(ht, "App2", nullptr), "<missing>");
  EXPECT_EQ(fixture::ReadFileBytes(together), fixture::ReadFileBytes(single));
  for (int a = 21; a < 23; ++a) Append("App" + std::to_string(a), KeysOf("App" + std::to_string(a), 100));
  Close(ht);
  Close(hs);
  EXPECT_EQ(fixture::ReadFileBytes(together), fixture::ReadFileBytes(single));
  EXPECT_EQ(Walked(together).size(), 22u);
}
