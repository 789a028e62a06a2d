// Extended attributes on the repository's ext4 disk and on a tmpfs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dosea.h"
#include "platform/dos/dosfault.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosshare.h"
#include "tests/dos/dostest.h"

namespace {

using dostest::WriteText;

// The two bytes after the type hold the text length, low byte first, and the length does not count
// the four header bytes. "value 7" has 7 characters and becomes FD FF 07 00 followed by the text,
// 11 bytes in all.
std::vector<BYTE> AsciiValue(const std::string& text) {
  // EAT_ASCII, length, text: a value as OS/2 holds it.
  std::vector<BYTE> v(4 + text.size());
  v[0] = 0xFD;
  v[1] = 0xFF;
  v[2] = static_cast<BYTE>(text.size() & 0xFF);
  v[3] = static_cast<BYTE>(text.size() >> 8);
  for (size_t i = 0; i < text.size(); ++i) v[4 + i] = static_cast<BYTE>(text[i]);
  return v;
}

// The bytes depend only on size and seed, so a test can build the expected value again instead of
// keeping a copy. After the two type bytes comes a pattern cut to eight bits: seed 3 gives 3 + 2 *
// 7 = 17 at index 2. The size must be at least 2, because both type bytes are written
// unconditionally.
std::vector<BYTE> BigValue(size_t size, BYTE seed) {
  std::vector<BYTE> v(size);
  v[0] = 0xFE;
  v[1] = 0xFF;
  for (size_t i = 2; i < size; ++i) v[i] = static_cast<BYTE>(seed + i * 7);
  return v;
}

// An empty value turns the entry into a delete request when it is passed to a set call. Leaving
// out the flag means flag 0, which replaces a flag the EA already had.
FEA Make(const std::string& name, std::vector<BYTE> value, BYTE flag = 0) {
  FEA f;
  f.szName = name;
  f.value = std::move(value);
  f.fEA = flag;
  return f;
}

// The match is exact, including case. The pointer refers into the list, so it goes stale once the
// list is filled again; callers look the EA up anew after each query.
const FEA* FindEa(const FEALIST& list, const std::string& name) {
  for (const FEA& f : list)
    if (f.szName == name) return &f;
  return nullptr;
}

// Files the layer keeps in its data directory for particular files (the
// one lock file shared by every file is not one of them).
size_t CountFiles(const std::string& dir) {
  // With an error code the iterator does not throw when the directory cannot be opened; the loop
  // then ends at once and the count is 0.
  std::error_code ec;
  size_t n = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); !ec && it != std::filesystem::end(it);
       it.increment(ec))
    if (it->is_regular_file() && it->path().filename() != "eafiles.lock") ++n;
  return n;
}

// Runs on a directory of the given file system, mapped as C:.
class EaTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string kind = GetParam();
    // Only "tmpfs" picks the shared memory directory; the other parameter uses the ordinary
    // temporary directory.
    root_ = kind == std::string("tmpfs") ? dostest::MakeShmDir("ea") : fixture::MakeTempDir("ea");
    ASSERT_FALSE(root_.empty());
    std::string probe = root_ + "/probe";
    // A throwaway file finds out whether user attributes work here at all, so that a host without
    // them skips the tests instead of failing them.
    WriteText(probe, "");
    if (::setxattr(probe.c_str(), "user.probe", "x", 1, 0) != 0)
      GTEST_SKIP() << kind << " here keeps no user extended attributes";
    ::unlink(probe.c_str());
    // The data directory lies outside the mapped drive, so CountFiles on it sees what the layer
    // stores and not the test's own files.
    data_ = fixture::MakeTempDir("eadata");
    ::setenv("OS2_DRIVES", ("C=" + root_).c_str(), 1);
    ::setenv("XDG_DATA_HOME", data_.c_str(), 1);
    // The host name is lower case while the tests mostly say FILE.INI, so nearly every call also
    // depends on the lookup ignoring case.
    WriteText(root_ + "/file.ini", "data");
  }
  void TearDown() override {
    // Clearing here as well covers a test that stopped at a failed ASSERT with its fault still
    // set.
    PlatFaultClear(nullptr);
    ::unsetenv("OS2_DRIVES");
    ::unsetenv("XDG_DATA_HOME");
    dostest::RemoveTree(root_);
    dostest::RemoveTree(data_);
  }
  std::string root_, data_;
};

TEST_P(EaTest, EveryFlagAndA60000ByteValueComeBack) {
  FEALIST set;
  // All 256 values of the flag byte are tried, each under its own name from FLAG.000 to FLAG.255.
  // With .BIG the set has 257 entries.
  for (int flag = 0; flag < 256; ++flag) {
    char name[16];
    std::snprintf(name, sizeof name, "FLAG.%03d", flag);
    set.push_back(Make(name, AsciiValue("value " + std::to_string(flag)), static_cast<BYTE>(flag)));
  }
  set.push_back(Make(".BIG", BigValue(60000, 3), FEA_NEEDEA));
  ASSERT_EQ(DosSetPathEAs("C:\\FILE.INI", set, TRUE), NO_ERROR);

  FEALIST back;
  ASSERT_EQ(DosQueryAllEAs("c:\\file.ini", back), NO_ERROR);
  ASSERT_EQ(back.size(), set.size());
  for (const FEA& want : set) {
    const FEA* got = FindEa(back, want.szName);
    ASSERT_NE(got, nullptr) << want.szName;
    EXPECT_EQ(got->fEA, want.fEA) << want.szName;
    EXPECT_EQ(got->value, want.value) << want.szName;  // none lost, none cut
  }

  // Enumeration by ordinal, a few at a time, sees each once with its size.
  std::vector<DENA> page;
  size_t seen = 0;
  // Ordinals start at 1. With 257 entries the pages start at 1, 11 and so on up to 251, which
  // yields the last 7; the call at 261 succeeds with count 0 and ends the loop.
  for (ULONG entry = 1;; entry += 10) {
    // The count goes in as the page limit and comes out as the number found, so it has to be set
    // again for each page.
    ULONG count = 10;
    ASSERT_EQ(DosEnumAttribute("C:\\FILE.INI", entry, &count, page), NO_ERROR);
    if (count == 0) break;
    for (const DENA& d : page) {
      const FEA* want = FindEa(set, d.szName);
      ASSERT_NE(want, nullptr) << d.szName;
      EXPECT_EQ(d.cbValue, want->value.size());
      EXPECT_EQ(d.cbName, d.szName.size());
      EXPECT_EQ(d.fEA, want->fEA);
      ++seen;
    }
  }
  EXPECT_EQ(seen, set.size());

  // The list query answers a missing name with an empty value.
  FEALIST some;
  ASSERT_EQ(DosQueryPathEAs("C:\\FILE.INI", {".BIG", "NOPE"}, some), NO_ERROR);
  ASSERT_EQ(some.size(), 2u);
  // Answers come in the order of the names asked for, which is why they can be checked by index.
  EXPECT_EQ(some[0].value.size(), 60000u);
  EXPECT_EQ(some[0].fEA, FEA_NEEDEA);
  EXPECT_TRUE(some[1].value.empty());

  // A small EA is the host attribute itself, byte for byte.
  std::vector<BYTE> raw(64);
  ssize_t n = ::getxattr((root_ + "/file.ini").c_str(), "user.FLAG.007", raw.data(), raw.size());
  ASSERT_GT(n, 0);
  raw.resize(static_cast<size_t>(n));
  // The bytes equal the value alone, so flag 7 is not part of this attribute and must be kept
  // elsewhere.
  EXPECT_EQ(raw, AsciiValue("value 7"));
}

TEST_P(EaTest, ZeroLengthDeletesAndValuesMoveBetweenStores) {
  ASSERT_EQ(DosSetPathEA("C:\\FILE.INI", Make("A", AsciiValue("small")), TRUE), NO_ERROR);
  // The same name grows from a few bytes to 50000, beyond what ext4 keeps with the file. The count
  // of 2 below shows that the small form was replaced and not left beside the big one.
  ASSERT_EQ(DosSetPathEA("C:\\FILE.INI", Make("A", BigValue(50000, 1), 0x80), TRUE), NO_ERROR);
  ASSERT_EQ(DosSetPathEA("C:\\FILE.INI", Make("B", BigValue(40000, 2)), TRUE), NO_ERROR);
  FEALIST back;
  ASSERT_EQ(DosQueryAllEAs("C:\\FILE.INI", back), NO_ERROR);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(FindEa(back, "A")->value, BigValue(50000, 1));
  EXPECT_EQ(FindEa(back, "A")->fEA, 0x80);

  // Shrinking the value must bring back the small form, and the default flag 0 must overwrite
  // 0x80.
  ASSERT_EQ(DosSetPathEA("C:\\FILE.INI", Make("A", AsciiValue("small again")), TRUE), NO_ERROR);
  ASSERT_EQ(DosQueryAllEAs("C:\\FILE.INI", back), NO_ERROR);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(FindEa(back, "A")->value, AsciiValue("small again"));
  EXPECT_EQ(FindEa(back, "A")->fEA, 0);

  // Deleting a name that was never set counts as success, and one list may delete several EAs at
  // once.
  ASSERT_EQ(DosSetPathEAs("C:\\FILE.INI", {Make("A", {}), Make("B", {}), Make("NEVER", {})}, TRUE), NO_ERROR);
  ASSERT_EQ(DosQueryAllEAs("C:\\FILE.INI", back), NO_ERROR);
  EXPECT_TRUE(back.empty());
}

TEST_P(EaTest, DirectoriesDevicesAndBadNames) {
  ::mkdir((root_ + "/dir").c_str(), 0755);
  // The path is set with a trailing backslash and queried without one; both must reach the same
  // directory.
  ASSERT_EQ(DosSetPathEA("C:\\DIR\\", Make(".LONGNAME", AsciiValue("Long Name")), TRUE), NO_ERROR);
  FEALIST back;
  ASSERT_EQ(DosQueryAllEAs("C:\\DIR", back), NO_ERROR);
  ASSERT_EQ(back.size(), 1u);
  ASSERT_EQ(::mkfifo((root_ + "/pipe").c_str(), 0644), 0);
  std::vector<DENA> entries;
  ULONG count = 5;
  // A pipe can be enumerated and simply has no EAs, but setting one on it is refused.
  EXPECT_EQ(DosEnumAttribute("C:\\PIPE", 1, &count, entries), NO_ERROR);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(DosSetPathEA("C:\\PIPE", Make("X", AsciiValue("x")), TRUE), ERROR_EAS_NOT_SUPPORTED);
  // Three names are refused: an empty one, one of 256 characters, and one that is short enough but
  // not open to callers.
  EXPECT_EQ(DosSetPathEA("C:\\FILE.INI", Make("", AsciiValue("x")), TRUE), ERROR_INVALID_EA_NAME);
  EXPECT_EQ(DosSetPathEA("C:\\FILE.INI", Make(std::string(256, 'N'), AsciiValue("x")), TRUE), ERROR_INVALID_EA_NAME);
  EXPECT_EQ(DosSetPathEA("C:\\FILE.INI", Make("veltrane.attr", AsciiValue("x")), TRUE), ERROR_INVALID_EA_NAME);
  // The error tells a missing last component from a missing directory on the way to it.
  EXPECT_EQ(DosQueryAllEAs("C:\\NOFILE", back), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(DosQueryAllEAs("C:\\NODIR\\X", back), ERROR_PATH_NOT_FOUND);
  // The layer's own attributes never show as EAs.
  FILESTATUS3 fs;
  // The status is read first so that setting it back changes only the attribute bits.
  ASSERT_EQ(DosQueryPathInfo("C:\\FILE.INI", &fs), NO_ERROR);
  fs.attrFile = FILE_HIDDEN | FILE_ARCHIVED;
  ASSERT_EQ(DosSetPathInfo("C:\\FILE.INI", &fs, 0), NO_ERROR);
  ASSERT_EQ(DosQueryAllEAs("C:\\FILE.INI", back), NO_ERROR);
  // The empty list also shows that the refused names above left nothing on the file, and that a
  // query drops what the list held before.
  EXPECT_TRUE(back.empty());
}

TEST_P(EaTest, SharingErrorsFromHookAndHolders) {
  ASSERT_EQ(DosSetPathEA("C:\\FILE.INI", Make("A", AsciiValue("a")), TRUE), NO_ERROR);
  // The hook makes both the read and the write fail although nobody has the file open.
  PlatFaultSet("C:\\FILE.INI", PlatFault::SharingViolation);
  std::vector<DENA> entries;
  ULONG count = 1;
  EXPECT_EQ(DosEnumAttribute("C:\\FILE.INI", 1, &count, entries), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(DosSetPathEA("C:\\FILE.INI", Make("A", {}), TRUE), ERROR_SHARING_VIOLATION);
  // The fault must be gone before the open below, or the later results would not come from a real
  // holder.
  PlatFaultClear(nullptr);

  HFILE hf;
  ULONG action;
  ASSERT_EQ(DosOpen("C:\\FILE.INI", &hf, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                    OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE, nullptr),
            NO_ERROR);
  count = 1;
  // A holder that denies writing blocks only the set call; enumeration still works. Once the
  // handle is closed, the same delete succeeds.
  EXPECT_EQ(DosEnumAttribute("C:\\FILE.INI", 1, &count, entries), NO_ERROR);
  EXPECT_EQ(DosSetPathEA("C:\\FILE.INI", Make("A", {}), TRUE), ERROR_SHARING_VIOLATION);
  DosClose(hf);
  EXPECT_EQ(DosSetPathEA("C:\\FILE.INI", Make("A", {}), TRUE), NO_ERROR);
}

TEST_P(EaTest, SidecarFollowsCopiesAndGoesWithTheFile) {
  ASSERT_EQ(DosSetPathEA("C:\\FILE.INI", Make(".BIG", BigValue(60000, 9), 0x80), TRUE), NO_ERROR);
  ASSERT_EQ(DosCopy("C:\\FILE.INI", "C:\\COPY.INI", 0), NO_ERROR);
  FEALIST back;
  ASSERT_EQ(DosQueryAllEAs("C:\\COPY.INI", back), NO_ERROR);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].value, BigValue(60000, 9));
  EXPECT_EQ(back[0].fEA, 0x80);

  // A host copy that took every attribute along reads the same EAs, and
  // its first change leaves the original alone.
  std::string orig = root_ + "/file.ini", twin = root_ + "/twin.ini";
  WriteText(twin, "data");
  std::vector<char> names(4096);
  ssize_t len = ::listxattr(orig.c_str(), names.data(), names.size());
  ASSERT_GT(len, 0);
  // The host returns the names one after another, each ended by a zero byte, so the step is the
  // name's length plus one. The 70000 byte buffer leaves room for the 60000 byte value should the
  // host hold it whole.
  for (ssize_t pos = 0; pos < len; pos += static_cast<ssize_t>(std::strlen(names.data() + pos)) + 1) {
    std::vector<char> value(70000);
    ssize_t n = ::getxattr(orig.c_str(), names.data() + pos, value.data(), value.size());
    ASSERT_GE(n, 0);
    ASSERT_EQ(::setxattr(twin.c_str(), names.data() + pos, value.data(), static_cast<size_t>(n), 0), 0);
  }
  ASSERT_EQ(DosQueryAllEAs("C:\\TWIN.INI", back), NO_ERROR);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].value, BigValue(60000, 9));
  ASSERT_EQ(DosSetPathEA("C:\\TWIN.INI", Make(".BIG", BigValue(61000, 4)), TRUE), NO_ERROR);
  ASSERT_EQ(DosQueryAllEAs("C:\\FILE.INI", back), NO_ERROR);
  EXPECT_EQ(back[0].value, BigValue(60000, 9));

  // Counted before the deletes, while three files still have big EAs; afterwards the count says
  // nothing about whether the store was used.
  size_t before = CountFiles(data_);
  ASSERT_EQ(DosDelete("C:\\TWIN.INI"), NO_ERROR);
  ASSERT_EQ(DosDelete("C:\\COPY.INI"), NO_ERROR);
  ASSERT_EQ(DosDelete("C:\\FILE.INI"), NO_ERROR);
  // ext4 keeps only about 4 KB per file: the value went to the store there.
  if (std::string(GetParam()) == "ext4") {
    EXPECT_GT(before, 0u);
  }
  // Nothing may remain once the last of the three files is gone, on either file system.
  EXPECT_EQ(CountFiles(data_), 0u);
}

TEST_P(EaTest, TwoProcessesWritingLoseNothing) {
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  const char* who = pid == 0 ? "CHILD." : "PARENT.";
  bool ok = true;
  // The names differ by process, so neither overwrites the other's EAs, yet both change the set of
  // the same file. Sizes run from 9000 to 9011 bytes. After a first failure, ok stops further
  // writes.
  for (int i = 0; i < 12; ++i)
    ok = ok && DosSetPathEA("C:\\FILE.INI", Make(who + std::to_string(i), BigValue(9000 + i, static_cast<BYTE>(i))), TRUE) ==
                   NO_ERROR;
  // The child must leave here: returning would run the remaining checks and TearDown in it and
  // remove the directory under the parent.
  if (pid == 0) ::_exit(ok ? 0 : 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Checked only after the wait, so the child has finished before a failure here is reported.
  EXPECT_TRUE(ok);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  FEALIST back;
  ASSERT_EQ(DosQueryAllEAs("C:\\FILE.INI", back), NO_ERROR);
  EXPECT_EQ(back.size(), 24u);
  for (const char* prefix : {"CHILD.", "PARENT."}) {
    for (int i = 0; i < 12; ++i) {
      const FEA* f = FindEa(back, prefix + std::to_string(i));
      ASSERT_NE(f, nullptr) << prefix << i;
      EXPECT_EQ(f->value, BigValue(9000 + i, static_cast<BYTE>(i)));
    }
  }
}

// Each process sets the flag of its own EA again and again while the
// other does the same to the same file; a flag set and then read back
// otherwise would come back as the other process's older view of the list.
TEST_P(EaTest, TwoProcessesSettingFlagsLoseNone) {
  int toParent[2], toChild[2];
  // Both pipes must exist before the fork for the two processes to share them.
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toChild), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  bool child = pid == 0;
  // Both loops start only once both processes are there, so they overlap.
  char go = 'g';
  // Each side writes before it reads. The byte waits in the pipe, so neither order of arrival can
  // block both.
  bool met = ::write(child ? toParent[1] : toChild[1], &go, 1) == 1 && ::read(child ? toChild[0] : toParent[0], &go, 1) == 1;
  const std::string name = child ? "CHILD" : "PARENT";
  int lost = 0, failed = met ? 0 : 1;
  BYTE last = 0;
  for (int i = 0; i < 3000; ++i) {
    // Every fourth round sets 0, the others a value from 1 to 255: rounds 0 to 3 give 1, 2, 3, 0,
    // round 254 gives 255 and round 256 gives 2. The flag therefore keeps switching between zero
    // and nonzero.
    BYTE flag = i % 4 == 3 ? 0 : static_cast<BYTE>(1 + i % 255);
    if (DosSetPathEA("C:\\FILE.INI", Make(name, AsciiValue(name), flag), FALSE) != NO_ERROR) {
      ++failed;
      continue;
    }
    // Recorded only after a successful set, so last is the flag the file should hold even if later
    // rounds fail.
    last = flag;
    FEALIST back;
    if (DosQueryPathEAs("C:\\FILE.INI", {name}, back) != NO_ERROR || back.size() != 1) {
      ++failed;
      continue;
    }
    // Only this process writes this name, so any other flag read back is a lost update.
    if (back[0].fEA != flag) ++lost;
  }
  if (child) ::_exit(lost == 0 && failed == 0 ? 0 : 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(failed, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other process lost a flag or failed";
  FEALIST back;
  ASSERT_EQ(DosQueryPathEAs("C:\\FILE.INI", {"PARENT"}, back), NO_ERROR);
  // Read after the child has exited. When every set succeeds this is 0, since round 2999 leaves
  // remainder 3 when divided by 4.
  EXPECT_EQ(back[0].fEA, last);
}

INSTANTIATE_TEST_SUITE_P(Disks, EaTest, ::testing::Values("ext4", "tmpfs"));

// The "os2." namespace exists only on JFS volumes.
TEST(EaNamespace, Os2NamespaceOnJfs) {
  // Each line gives device, directory and type; getline drops the remaining fields. If several
  // volumes match, the last one is used.
  std::ifstream mounts("/proc/mounts");
  std::string dev, dir, type, rest;
  std::string jfs;
  while (mounts >> dev >> dir >> type && std::getline(mounts, rest))
    if (type == "jfs" && ::access(dir.c_str(), W_OK) == 0) jfs = dir;
  if (jfs.empty()) GTEST_SKIP() << "no writable JFS volume is mounted here; only JFS offers the os2. namespace";
  std::string root = jfs + "/veltrane-ea-test";
  ::mkdir(root.c_str(), 0755);
  WriteText(root + "/f", "x");
  ::setenv("OS2_DRIVES", ("J=" + root).c_str(), 1);
  ASSERT_EQ(DosSetPathEA("J:\\F", Make(".TYPE", AsciiValue("Plain Text")), TRUE), NO_ERROR);
  std::vector<BYTE> raw(64);
  // The host name is the prefix "os2." plus the EA name, and since .TYPE starts with a dot, two
  // dots follow each other.
  EXPECT_GT(::getxattr((root + "/f").c_str(), "os2..TYPE", raw.data(), raw.size()), 0);
  ::unsetenv("OS2_DRIVES");
  dostest::RemoveTree(root);
}

}  // namespace
