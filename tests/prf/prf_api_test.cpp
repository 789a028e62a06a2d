// The profile calls over ordinary files: queries, writes, deletes, lists,
// limits and the bytes the engine leaves on disk.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/dos/dosfile.h"
#include "tests/prf/prfcommon.h"

using fixture::AppSpec;
using fixture::Bytes;
using fixture::BuildProfile;
using fixture::Text;

namespace {

// Runs the profile calls against real files and checks three things together: the return value,
// the last error and the bytes on disk, which are compared with what BuildProfile makes from the
// same spec. Most tests start from this sample, either written call by call or opened as a
// ready-built file. Its names and values are counted into the literal lengths below, so an edit
// here changes those too. Text values carry their closing zero: "128 128 128" is 11 characters but
// has size 12, while {} is a value of no bytes.
const std::vector<AppSpec> kSample = {
    {"PM_Colors", {{"Background", Text("128 128 128")}, {"Empty", {}}}},
    {"Numbers", {{"Plain", Text("42")}, {"Negative", Text("  -17x")}, {"Word", Text("abc")}}},
};

}  // namespace

TEST_F(PrfTest, MissingFileIsCreatedEmptyUntilTheFirstWrite) {
  std::string path = Path("new.ini");
  HINI h = Open(path);
  ASSERT_NE(h, 0);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  // Preset to a value that cannot be the answer, so the call has to store the size itself.
  ULONG size = 99;
  EXPECT_TRUE(PrfQueryProfileSize(h, nullptr, nullptr, &size));
  EXPECT_EQ(size, 1u);  // an empty list is its closing zero
  ASSERT_TRUE(PrfWriteProfileString(h, "App", "Key", "Value"));
  Close(h);
  // PrfWriteProfileString stores the terminator with the text, so the expected value is the six
  // bytes of Text("Value").
  Bytes expected = BuildProfile({{"App", {{"Key", Text("Value")}}}});
  EXPECT_EQ(fixture::ReadFileBytes(path), expected);
}

TEST_F(PrfTest, WritesInOrderGiveThePackedFile) {
  std::string path = Path("packed.ini");
  HINI h = Open(path);
  ASSERT_NE(h, 0);
  // An empty vector may hand out a null data pointer, and null data means delete to
  // PrfWriteProfileData. The empty key therefore passes "" with length 0, which stores an empty
  // value.
  for (const AppSpec& app : kSample)
    for (const auto& key : app.keys)
      ASSERT_TRUE(PrfWriteProfileData(h, app.name.c_str(), key.name.c_str(),
                                      key.value.empty() ? static_cast<const void*>("") : key.value.data(),
                                      static_cast<ULONG>(key.value.size())));
  // Before the close as well as after it: every write leaves a whole file.
  EXPECT_EQ(fixture::ReadFileBytes(path), BuildProfile(kSample));
  // Keys added in order leave no waste, so the close has nothing to pack and the bytes must stay
  // as they were.
  Close(h);
  EXPECT_EQ(fixture::ReadFileBytes(path), BuildProfile(kSample));
}

TEST_F(PrfTest, QueriesOfEveryKind) {
  HINI h = OpenBytes("q.ini", BuildProfile(kSample));
  ASSERT_NE(h, 0);
  // A null key asks for the key names of an application, and a null application asks for the
  // application names, whatever the key is. List sizes count a zero after each name and one more
  // at the end: Background and Empty give 11 + 6 + 1 = 18, PM_Colors and Numbers give 10 + 8 + 1 =
  // 19. A failed query must set the size to 0.
  struct Case {
    const char* app;
    const char* key;
    bool ok;
    ULONG size;
    ULONG error;
  } cases[] = {
      {"PM_Colors", "Background", true, 12, 0},
      {"PM_Colors", "Empty", true, 0, 0},
      {"PM_Colors", "Missing", false, 0, PMERR_NOT_IN_IDX},
      {"pm_colors", "Background", false, 0, PMERR_NOT_IN_IDX},  // names are case-sensitive
      {"Missing", "Background", false, 0, PMERR_NOT_IN_IDX},
      {"Missing", nullptr, false, 0, PMERR_NOT_IN_IDX},
      {"PM_Colors", nullptr, true, sizeof("Background") + sizeof("Empty") + 1, 0},
      {nullptr, nullptr, true, sizeof("PM_Colors") + sizeof("Numbers") + 1, 0},
      {nullptr, "ignored", true, sizeof("PM_Colors") + sizeof("Numbers") + 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.app ? c.app : "(null)") + "/" + (c.key ? c.key : "(null)"));
    // Clears the error left by the row before; otherwise a successful row after a failed one could
    // not expect 0.
    WinGetLastError(0);
    ULONG size = 77;
    EXPECT_EQ(PrfQueryProfileSize(h, c.app, c.key, &size), c.ok ? TRUE : FALSE);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(LastError(), c.error);
  }
  char buf[64];
  // len goes in as the room in the buffer and comes back as the number of bytes copied.
  ULONG len = sizeof buf;
  ASSERT_TRUE(PrfQueryProfileData(h, nullptr, nullptr, buf, &len));
  // The length is given explicitly because a std::string built from the bare literal would stop at
  // the first embedded zero.
  EXPECT_EQ(std::string(buf, len), std::string("PM_Colors\0Numbers\0\0", 19));
  len = sizeof buf;
  ASSERT_TRUE(PrfQueryProfileData(h, "Numbers", nullptr, buf, &len));
  EXPECT_EQ(std::string(buf, len), std::string("Plain\0Negative\0Word\0\0", 21));
  // A short buffer gets the list's first bytes, at every length, with no
  // byte written past it.
  const struct {
    const char* app;
    std::string list;
  } lists[] = {{nullptr, std::string("PM_Colors\0Numbers\0\0", 19)},
               {"Numbers", std::string("Plain\0Negative\0Word\0\0", 21)}};
  for (const auto& l : lists) {
    // Runs from no room at all to one byte more than needed. For the 19-byte list, room 20 must
    // still return 19, and room 0 must succeed with nothing copied.
    for (ULONG room = 0; room <= l.list.size() + 1; ++room) {
      SCOPED_TRACE(room);
      std::memset(buf, 'x', sizeof buf);
      len = room;
      ASSERT_TRUE(PrfQueryProfileData(h, l.app, nullptr, buf, &len));
      ULONG want = std::min<ULONG>(room, static_cast<ULONG>(l.list.size()));
      EXPECT_EQ(std::string(buf, len), l.list.substr(0, want));
      // len is at most 21 here, so this index stays inside the 64-byte buffer; the fill byte right
      // after the copied part must be untouched.
      EXPECT_EQ(buf[len], 'x');
    }
  }
  // Unlike the string query, the data query spends no byte on a terminator: room 4 yields four
  // characters of the value.
  len = 4;  // a short buffer cuts the value
  ASSERT_TRUE(PrfQueryProfileData(h, "PM_Colors", "Background", buf, &len));
  EXPECT_EQ(std::string(buf, len), "128 ");
  len = sizeof buf;
  EXPECT_FALSE(PrfQueryProfileData(h, "Numbers", "None", buf, &len));
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(LastError(), PMERR_NOT_IN_IDX);
}

TEST_F(PrfTest, StringAndIntegerQueries) {
  HINI h = OpenBytes("s.ini", BuildProfile(kSample));
  ASSERT_NE(h, 0);
  // The result counts the closing zero and never exceeds max: with max 5 the value becomes "128 "
  // plus zero, and the default "default" with max 4 becomes "def" plus zero. A missing key with a
  // null default gives 0. In the key list row, the 21 characters take in the literal's own
  // implicit zero, which is the list's closing one.
  struct Case {
    const char* app;
    const char* key;
    const char* def;
    ULONG max;
    ULONG result;
    std::string text;
  } cases[] = {
      {"PM_Colors", "Background", nullptr, 64, 12, "128 128 128"},
      {"PM_Colors", "Background", nullptr, 5, 5, "128 "},  // cut, still terminated
      {"PM_Colors", "Background", nullptr, 1, 1, ""},
      {"PM_Colors", "Missing", "dflt", 64, 5, "dflt"},
      {"PM_Colors", "Missing", "default", 4, 4, "def"},
      {"PM_Colors", "Missing", nullptr, 64, 0, ""},
      {"PM_Colors", "Empty", "dflt", 64, 1, ""},  // an empty value is a value
      {"Numbers", nullptr, nullptr, 64, 21, std::string("Plain\0Negative\0Word\0", 21)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key ? c.key : "(null)") + " max " + std::to_string(c.max));
    char buf[64];
    // The fill makes the later terminator check meaningful, since a zero at buf[n - 1] can then
    // only come from the call.
    std::memset(buf, 'x', sizeof buf);
    ULONG n = PrfQueryProfileString(h, c.app, c.key, c.def, buf, c.max);
    EXPECT_EQ(n, c.result);
    if (c.max != 0) {
      EXPECT_EQ(std::string(buf, c.text.size()), c.text);
    }
    if (n != 0) {
      EXPECT_EQ(buf[n - 1], '\0');
    }
  }
  // A value stored without its zero still comes back terminated.
  ASSERT_TRUE(PrfWriteProfileData(h, "Raw", "NoZero", "abc", 3));
  char buf[8];
  EXPECT_EQ(PrfQueryProfileString(h, "Raw", "NoZero", nullptr, buf, sizeof buf), 4u);
  EXPECT_STREQ(buf, "abc");

  // The default is for missing keys only: "abc" exists but has no digits, so it gives 0 and not 5.
  // Parsing skips leading blanks and stops at the first character that is no digit, so "  -17x"
  // gives -17.
  struct IntCase {
    const char* key;
    LONG def;
    LONG result;
  } ints[] = {{"Plain", 5, 42}, {"Negative", 5, -17}, {"Word", 5, 0}, {"Missing", 5, 5}};
  for (const IntCase& c : ints) EXPECT_EQ(PrfQueryProfileInt(h, "Numbers", c.key, c.def), c.result) << c.key;
  // A null key selects no single value, so the default comes back.
  EXPECT_EQ(PrfQueryProfileInt(h, "Numbers", nullptr, 9), 9);
  ASSERT_TRUE(PrfWriteProfileString(h, "Numbers", "Huge", "99999999999"));
  // The number does not fit 32 bits and is clamped to the largest LONG, not wrapped.
  EXPECT_EQ(PrfQueryProfileInt(h, "Numbers", "Huge", 0), INT32_MAX);
}

TEST_F(PrfTest, WritesDeletesAndTheirErrors) {
  std::string path = Path("w.ini");
  HINI h = OpenBytes("w.ini", BuildProfile(kSample));
  ASSERT_NE(h, 0);
  // Overwriting keeps the key's place; new keys and applications go last.
  ASSERT_TRUE(PrfWriteProfileString(h, "Numbers", "Plain", "43"));
  ASSERT_TRUE(PrfWriteProfileString(h, "Numbers", "Added", "1"));
  ASSERT_TRUE(PrfWriteProfileString(h, "Zeta", "K", "v"));
  // A non-null pointer with length 0 stores an empty value; the deletes further down differ only
  // in passing null.
  ASSERT_TRUE(PrfWriteProfileData(h, "Zeta", "Empty", "", 0));
  EXPECT_EQ(Value(h, "Numbers", "Plain"), std::string("43\0", 3));
  ULONG size = 9;
  EXPECT_TRUE(PrfQueryProfileSize(h, "Zeta", "Empty", &size));
  EXPECT_EQ(size, 0u);

  // The rows run in order and build on each other. The second delete of Empty fails because the
  // first removed it, and PM_Colors is gone once Background, its last key, is deleted. Zeta still
  // holds two keys when the null key removes it whole.
  struct Case {
    const char* app;
    const char* key;
    bool ok;
    ULONG error;
  } deletes[] = {
      {"PM_Colors", "Empty", true, 0},
      {"PM_Colors", "Empty", false, PMERR_NOT_IN_IDX},
      {"Missing", "Key", false, PMERR_NOT_IN_IDX},
      {"Missing", nullptr, false, PMERR_NOT_IN_IDX},
      {"PM_Colors", "Background", true, 0},  // its last key: the application goes too
      {"PM_Colors", nullptr, false, PMERR_NOT_IN_IDX},
      {"Zeta", nullptr, true, 0},
  };
  for (const Case& c : deletes) {
    SCOPED_TRACE(std::string(c.app) + "/" + (c.key ? c.key : "(null)"));
    WinGetLastError(0);
    EXPECT_EQ(PrfWriteProfileData(h, c.app, c.key, nullptr, 0), c.ok ? TRUE : FALSE);
    EXPECT_EQ(LastError(), c.error);
  }
  char list[64];
  ULONG len = sizeof list;
  ASSERT_TRUE(PrfQueryProfileData(h, nullptr, nullptr, list, &len));
  EXPECT_EQ(std::string(list, len), std::string("Numbers\0\0", 9));
  len = sizeof list;
  ASSERT_TRUE(PrfQueryProfileData(h, "Numbers", nullptr, list, &len));
  EXPECT_EQ(std::string(list, len), std::string("Plain\0Negative\0Word\0Added\0\0", 27));

  // What is on disk at every moment is a whole file holding exactly this.
  std::vector<walk::App> apps = Walked(path);
  ASSERT_EQ(apps.size(), 1u);
  // Plain, Negative, Word and Added remain. The overwritten Plain must still be at index 0, which
  // shows the new value did not move it to the end.
  ASSERT_EQ(apps[0].keys.size(), 4u);
  EXPECT_EQ(apps[0].keys[0].value, Text("43"));
  Close(h);
  // The close packs the waste away.
  EXPECT_EQ(fixture::ReadFileBytes(path),
            BuildProfile({{"Numbers",
                           {{"Plain", Text("43")},
                            {"Negative", Text("  -17x")},
                            {"Word", Text("abc")},
                            {"Added", Text("1")}}}}));
}

TEST_F(PrfTest, RefusedWritesChangeNothing) {
  std::string path = Path("r.ini");
  HINI h = OpenBytes("r.ini", BuildProfile(kSample));
  ASSERT_NE(h, 0);
  Bytes before = fixture::ReadFileBytes(path);
  // One byte over the largest value, which is 65535. The name below is also one too long: 65534
  // characters are the limit, or 65535 with the closing zero.
  std::string big(65536, 'x');
  std::string longName(65535, 'n');
  // The row with length 0xFFFFFFFF points at only 65536 bytes, so the length has to be refused
  // before the data is read. A null application is an error when a key and data are given, and
  // empty names are refused like overlong ones.
  struct Case {
    const char* app;
    const char* key;
    const void* data;
    ULONG len;
    ULONG error;
  } cases[] = {
      {"A", "K", big.data(), 65536, PMERR_INVALID_PARAMETER},
      {"A", "K", big.data(), 0xFFFFFFFFu, PMERR_INVALID_PARAMETER},
      {nullptr, "K", "v", 1, PMERR_INVALID_PARAMETER},
      {"", "K", "v", 1, PMERR_INVALID_PARAMETER},
      {"A", "", "v", 1, PMERR_INVALID_PARAMETER},
      {longName.c_str(), "K", "v", 1, PMERR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    WinGetLastError(0);
    EXPECT_FALSE(PrfWriteProfileData(h, c.app, c.key, c.data, c.len));
    EXPECT_EQ(LastError(), c.error);
  }
  // The string form has the same limit, with the terminator on top: 65536 characters make 65537
  // bytes.
  EXPECT_FALSE(PrfWriteProfileString(h, "A", "K", big.c_str()));
  EXPECT_EQ(fixture::ReadFileBytes(path), before);
  // The largest value and the longest name are kept whole.
  ASSERT_TRUE(PrfWriteProfileData(h, "A", "K", big.data(), 65535));
  EXPECT_EQ(Value(h, "A", "K"), big.substr(0, 65535));
  std::string longest(65534, 'k');
  ASSERT_TRUE(PrfWriteProfileString(h, longest.c_str(), longest.c_str(), "v"));
  EXPECT_EQ(Value(h, longest.c_str(), longest.c_str()), std::string("v\0", 2));
  Close(h);
  std::vector<walk::App> apps = Walked(path);
  // PM_Colors and Numbers from the sample, then A, then the longest name, which as the newest
  // application is last at index 3.
  ASSERT_EQ(apps.size(), 4u);
  EXPECT_EQ(apps[3].name, longest);
}

TEST_F(PrfTest, InjectedWriteFailures) {
  HINI h = Open(Path("inj.ini"));
  ASSERT_NE(h, 0);
  // The first argument is how many of the next writes fail, the second the error they report. A
  // delete uses up one of them too, and reports the injected error although A does not exist yet.
  PrfTestFailWrites(2, PMERR_INI_WRITE_FAILED);
  EXPECT_FALSE(PrfWriteProfileString(h, "A", "K", "1"));
  EXPECT_EQ(LastError(), PMERR_INI_WRITE_FAILED);
  EXPECT_FALSE(PrfWriteProfileData(h, "A", nullptr, nullptr, 0));
  EXPECT_EQ(LastError(), PMERR_INI_WRITE_FAILED);
  EXPECT_TRUE(PrfWriteProfileString(h, "A", "K", "1"));
  EXPECT_EQ(Value(h, "A", "K"), std::string("1\0", 2));
  PrfTestFailWrites(1, PMERR_MEMORY_ALLOC_FAILURE);
  EXPECT_FALSE(PrfWriteProfileString(h, "A", "K", "2"));
  EXPECT_EQ(LastError(), PMERR_MEMORY_ALLOC_FAILURE);
  // A failed overwrite must leave the old value readable.
  EXPECT_EQ(Value(h, "A", "K"), std::string("1\0", 2));
}

TEST_F(PrfTest, ReadOnlyFileReadsButRefusesWrites) {
  std::string path = Path("ro.ini");
  fixture::WriteFileBytes(path, BuildProfile(kSample));
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  // With rights that ignore permissions, the file is made immutable instead.
  int flagsFd = -1;
  // Keeps the file's original flags, so that the end of the test can put them back.
  int flags = 0;
  // Write access after the permissions were cut to owner read means the process is not bound by
  // them, as with root.
  if (::access(path.c_str(), W_OK) == 0) {
    flagsFd = ::open(path.c_str(), O_RDONLY);
    int immutable = 0;
    // The order matters: the current flags are read first, then the immutable bit is added to them
    // and set, so other flags survive. A failure at either step skips the test.
    if (flagsFd < 0 || ::ioctl(flagsFd, FS_IOC_GETFLAGS, &flags) != 0 ||
        (immutable = flags | FS_IMMUTABLE_FL, ::ioctl(flagsFd, FS_IOC_SETFLAGS, &immutable)) != 0) {
      // GTEST_SKIP returns from the test, so the descriptor has to be closed before it.
      if (flagsFd >= 0) ::close(flagsFd);
      GTEST_SKIP() << "no way to make a file unwritable here";
    }
  }
  HINI h = Open(path);
  // An EXPECT and not an ASSERT: returning early here would leave the file immutable, and such a
  // file cannot be deleted.
  EXPECT_NE(h, 0);
  EXPECT_EQ(Value(h, "Numbers", "Plain"), std::string("42\0", 3));
  EXPECT_FALSE(PrfWriteProfileString(h, "Numbers", "Plain", "1"));
  EXPECT_EQ(LastError(), PMERR_INI_WRITE_FAILED);
  if (h != 0) Close(h);
  // A descriptor is held only if the immutable flag was set above; restoring the flags makes the
  // file removable again.
  if (flagsFd >= 0) {
    ::ioctl(flagsFd, FS_IOC_SETFLAGS, &flags);
    ::close(flagsFd);
  }
  EXPECT_EQ(fixture::ReadFileBytes(path), BuildProfile(kSample));
}

TEST_F(PrfTest, InvalidHandles) {
  for (HINI h : {HINI{0}, HINI{12345}, HINI{-3}}) {
    ULONG size = 0;
    EXPECT_FALSE(PrfQueryProfileSize(h, nullptr, nullptr, &size));
    EXPECT_EQ(LastError(), PMERR_INVALID_INI_FILE_HANDLE);
    EXPECT_FALSE(PrfWriteProfileString(h, "A", "K", "v"));
    EXPECT_EQ(LastError(), PMERR_INVALID_INI_FILE_HANDLE);
    EXPECT_FALSE(PrfCloseProfile(h));
    char buf[8];
    // The two value queries have no failure result of their own and fall back to the default: "d"
    // with its zero counts 2, and the integer comes back as 7.
    EXPECT_EQ(PrfQueryProfileString(h, "A", "K", "d", buf, sizeof buf), 2u);
    EXPECT_EQ(PrfQueryProfileInt(h, "A", "K", 7), 7);
  }
  HINI h = Open(Path("c.ini"));
  ASSERT_NE(h, 0);
  Close(h);
  EXPECT_FALSE(PrfWriteProfileString(h, "A", "K", "v"));  // closed handles are gone
}

TEST_F(PrfTest, HandlesOnOneFileShareState) {
  std::string path = Path("shared.ini");
  HINI a = Open(path);
  HINI b = Open(path);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  // Each open gets its own handle, even though both reach the same profile.
  EXPECT_NE(a, b);
  ASSERT_TRUE(PrfWriteProfileString(a, "App", "Key", "one"));
  EXPECT_EQ(Value(b, "App", "Key"), std::string("one\0", 4));
  Close(a);
  // Closing one handle must not end the profile for the other.
  ASSERT_TRUE(PrfWriteProfileString(b, "App", "Key", "two"));
  EXPECT_EQ(Value(b, "App", "Key"), std::string("two\0", 4));
  Close(b);
  // Both earlier handles are closed, so this open shows that the last value reached the file.
  HINI c = Open(path);
  EXPECT_EQ(Value(c, "App", "Key"), std::string("two\0", 4));
}

TEST_F(PrfTest, OpenProfileIsHeldDenyWriteAgainstPlainWriters) {
  std::string path = Path("held.ini");
  HINI a = Open(path);
  HINI b = Open(path);
  ASSERT_NE(a, 0);
  // The hold is against outsiders: with two handles open, the profile's own write still goes
  // through.
  ASSERT_TRUE(PrfWriteProfileString(a, "App", "Key", "v"));
  HFILE hf = 0;
  ULONG action = 0;
  // This open itself denies nothing to others, so the violation can only come from the hold on the
  // profile.
  EXPECT_EQ(DosOpen(path.c_str(), &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                    OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, nullptr),
            ERROR_SHARING_VIOLATION);
  EXPECT_EQ(DosDelete(path.c_str()), ERROR_SHARING_VIOLATION);
  ASSERT_EQ(DosOpen(path.c_str(), &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                    OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr),
            NO_ERROR);  // readers are welcome
  DosClose(hf);
  Close(a);
  EXPECT_EQ(DosDelete(path.c_str()), ERROR_SHARING_VIOLATION);  // b still holds it
  Close(b);
  // With the last profile handle closed the write open succeeds, and hf is kept open on purpose
  // for the check that follows.
  ASSERT_EQ(DosOpen(path.c_str(), &hf, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                    OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, nullptr),
            NO_ERROR);
  // A file open for plain writing is not taken as a profile.
  WinGetLastError(0);
  EXPECT_EQ(Open(path), 0);
  EXPECT_EQ(LastError(), PMERR_INI_OPEN_FAILED);
  DosClose(hf);
  // Once the plain writer is closed, the same path opens as a profile again.
  EXPECT_NE(Open(path), 0);
}

TEST_F(PrfTest, WholeFileSize) {
  Bytes bytes = BuildProfile(kSample, {.gap = 9});
  HINI h = OpenBytes("size.ini", bytes);
  ASSERT_NE(h, 0);
  ULONG size = 0;
  ASSERT_TRUE(PlatPrfQueryFileSize(h, &size));
  // The answer is the length of the file as built, gap included, and not a sum over names and
  // values.
  EXPECT_EQ(size, bytes.size());
  EXPECT_TRUE(PlatPrfQueryFileSize(HINI_USERPROFILE, &size));
  // The user profile succeeds with size 0 here; size still held the earlier file's length, so the
  // call must have overwritten it.
  EXPECT_EQ(size, 0u);
  EXPECT_FALSE(PlatPrfQueryFileSize(4711, &size));
  EXPECT_EQ(LastError(), PMERR_INVALID_INI_FILE_HANDLE);
}
