// The live pair on handles -1 and -2: where it comes from, opening it by
// name, its names in OS/2 form, and switching it.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dos/dospath.h"
#include "tests/prf/prfcommon.h"

using fixture::BuildProfile;
using fixture::Text;

namespace {

int gHookCalls = 0;
void CountHook() { ++gHookCalls; }

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

TEST_F(PrfTest, PairComesFromTheEnvironment) {
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "U", "K", "user"));
  ASSERT_TRUE(PrfWriteProfileString(HINI_SYSTEMPROFILE, "S", "K", "system"));
  EXPECT_EQ(Walked(userIni)[0].name, "U");
  EXPECT_EQ(Walked(systemIni)[0].name, "S");
  EXPECT_TRUE(PrfCloseProfile(HINI_USERPROFILE));  // the live pair is never closed
  EXPECT_EQ(Value(HINI_USERPROFILE, "U", "K"), std::string("user\0", 5));
}

TEST_F(PrfTest, PairDefaultsToTheDataDirectory) {
  ::unsetenv("USER_INI");
  ::unsetenv("SYSTEM_INI");
  ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
  PrfTestForgetPair();
  PRFPROFILE lengths{};
  ASSERT_TRUE(PrfQueryProfile(0, &lengths));
  EXPECT_TRUE(std::filesystem::exists(dir + "/veltrane/OS2.INI"));  // made on first use
  ULONG size = 0;
  EXPECT_TRUE(PrfQueryProfileSize(HINI_SYSTEMPROFILE, nullptr, nullptr, &size));
  EXPECT_TRUE(std::filesystem::exists(dir + "/veltrane/OS2SYS.INI"));
  EXPECT_EQ(std::filesystem::file_size(dir + "/veltrane/OS2SYS.INI"), 0u);
  PRFPROFILE names{};
  ASSERT_TRUE(PrfQueryProfile(0, &names));
  std::string user(names.cchUserName, '\0');
  names.pszUserName = user.data();
  std::string system(names.cchSysName, '\0');
  names.pszSysName = system.data();
  ASSERT_TRUE(PrfQueryProfile(0, &names));
  EXPECT_EQ(user.c_str(), PlatHostToDrivePath(dir + "/veltrane/OS2.INI"));
  EXPECT_EQ(system.c_str(), PlatHostToDrivePath(dir + "/veltrane/OS2SYS.INI"));
}

TEST_F(PrfTest, OpeningALiveFileByNameGivesItsHandle) {
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "U", "K", "user"));
  struct Case {
    std::string name;
    HINI handle;
  } cases[] = {
      {userIni, HINI_USERPROFILE},
      {Upper(userIni), HINI_USERPROFILE},  // names compare without regard to case
      {systemIni, HINI_SYSTEMPROFILE},
      {dir + "/./OS2SYS.INI", HINI_SYSTEMPROFILE},
      {PlatHostToDrivePath(systemIni), HINI_SYSTEMPROFILE},
  };
  for (const Case& c : cases) EXPECT_EQ(PrfOpenProfile(0, c.name.c_str()), c.handle) << c.name;
  WinGetLastError(0);
  EXPECT_EQ(PrfOpenProfile(0, nullptr), 0);
  EXPECT_EQ(LastError(), PMERR_INI_OPEN_FAILED);
  EXPECT_EQ(PrfOpenProfile(0, (dir + "/no/such/dir/X.INI").c_str()), 0);
  EXPECT_EQ(LastError(), PMERR_INI_OPEN_FAILED);
}

TEST_F(PrfTest, QueryProfileNamesAndBufferSizes) {
  PRFPROFILE names{};
  ASSERT_TRUE(PrfQueryProfile(0, &names));
  std::string expected = PlatHostToDrivePath(userIni);
  EXPECT_EQ(names.cchUserName, expected.size() + 1);
  char small[4];
  names.pszUserName = small;
  names.cchUserName = sizeof small;
  WinGetLastError(0);
  EXPECT_FALSE(PrfQueryProfile(0, &names));
  EXPECT_EQ(LastError(), PMERR_INI_BUFFER_TOO_SMALL);
  EXPECT_EQ(names.cchUserName, expected.size() + 1);
}

TEST_F(PrfTest, ResetSwitchesThePairAndHandsItOn) {
  std::string newUser = Path("NEWUSER.INI");
  std::string newSystem = Path("NEWSYS.INI");
  fixture::WriteFileBytes(newUser, BuildProfile({{"Fresh", {{"K", Text("u2")}}}}));
  fixture::WriteFileBytes(newSystem, {});
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "Old", "K", "u1"));
  gHookCalls = 0;
  PrfTestSetDesktopResetHook(CountHook);
  ULONG resets = PrfTestDesktopResets();

  std::string userName = PlatHostToDrivePath(newUser);
  PRFPROFILE pair{0, userName.data(), 0, newSystem.data()};
  ASSERT_TRUE(PrfReset(0, &pair));
  EXPECT_EQ(PrfTestDesktopResets(), resets + 1);
  EXPECT_EQ(gHookCalls, 1);
  EXPECT_EQ(Value(HINI_USERPROFILE, "Fresh", "K"), std::string("u2\0", 3));
  EXPECT_EQ(Value(HINI_USERPROFILE, "Old", "K"), "<missing>");
  EXPECT_EQ(std::string(std::getenv("USER_INI")), newUser);
  EXPECT_EQ(std::string(std::getenv("SYSTEM_INI")), newSystem);
  EXPECT_EQ(PrfOpenProfile(0, newSystem.c_str()), HINI_SYSTEMPROFILE);
  HINI old = Open(userIni);  // the old user profile is an ordinary file again
  EXPECT_GT(old, 0);
  EXPECT_EQ(Value(old, "Old", "K"), std::string("u1\0", 3));

  // Re-applying the same pair resets the desktop again.
  ASSERT_TRUE(PrfReset(0, &pair));
  EXPECT_EQ(PrfTestDesktopResets(), resets + 2);

  // Refusals change nothing.
  std::string missing = Path("MISSING.INI");
  std::string damaged = Path("DAMAGED.INI");
  fixture::WriteFileBytes(damaged, {1, 2, 3, 4, 5, 6, 7, 8});
  for (std::string* bad : {&missing, &damaged}) {
    PRFPROFILE refused{0, bad->data(), 0, newSystem.data()};
    WinGetLastError(0);
    EXPECT_FALSE(PrfReset(0, &refused));
    EXPECT_EQ(LastError(), PMERR_INI_OPEN_FAILED);
    EXPECT_FALSE(std::filesystem::exists(missing));
  }
  EXPECT_FALSE(PrfReset(0, nullptr));
  EXPECT_EQ(std::string(std::getenv("USER_INI")), newUser);
  EXPECT_EQ(PrfTestDesktopResets(), resets + 2);
  PrfTestSetDesktopResetHook(nullptr);
}

// A live profile that another program rewrites in place while this one
// holds it (a copy over it, the same length as before) is what is read
// once the pair is taken up again, and the close that packs away this
// process's waste leaves the other program's bytes alone.
TEST_F(PrfTest, ALiveProfileRewrittenInPlaceIsReadAnewAndNotPackedOver) {
  fixture::WriteFileBytes(systemIni, BuildProfile({{"PM_SPOOLER", {{"QUEUE", Text("LPT1Q")}}}}));
  ASSERT_TRUE(PrfWriteProfileString(HINI_SYSTEMPROFILE, "PM_SPOOLER", "QUEUE", "LPT2Q"));  // leaves waste
  // A second key of the same size as the record the write appended: the
  // same length as the file this process knows.
  fixture::Bytes other = BuildProfile({{"PM_SPOOLER", {{"QUEUE", Text("LPT3Q")}, {"QUEUF", Text("LPT3Q")}}}});
  ASSERT_EQ(other.size(), fixture::ReadFileBytes(systemIni).size());
  fixture::WriteFileBytes(systemIni, other);
  PrfTestForgetPair();
  EXPECT_EQ(fixture::ReadFileBytes(systemIni), other);
  EXPECT_EQ(Value(HINI_SYSTEMPROFILE, "PM_SPOOLER", "QUEUE"), std::string("LPT3Q\0", 6));
}

// A live profile replaced by rename while this process holds it: a write
// would land in the file that is gone, so it is refused, the new file is
// left as it came, and taking the pair up again reads the new file.
TEST_F(PrfTest, ALiveProfileReplacedByRenameIsNotWrittenBlindly) {
  ASSERT_TRUE(PrfWriteProfileString(HINI_SYSTEMPROFILE, "APP", "KEY", "old"));
  fixture::Bytes restored = BuildProfile({{"APP", {{"KEY", Text("restored")}}}});
  fixture::WriteFileBytes(Path("restored.new"), restored);
  ASSERT_EQ(std::rename(Path("restored.new").c_str(), systemIni.c_str()), 0);
  EXPECT_FALSE(PrfWriteProfileString(HINI_SYSTEMPROFILE, "APP", "OTHER", "lost?"));
  EXPECT_EQ(LastError(), PMERR_INI_WRITE_FAILED);
  PRFKEYDATA keys[] = {{"NEW1", "a", 2}, {"NEW2", "b", 2}};
  EXPECT_FALSE(PlatPrfWriteKeys(HINI_SYSTEMPROFILE, "APP", keys, 2, nullptr));
  EXPECT_EQ(fixture::ReadFileBytes(systemIni), restored);
  PrfTestForgetPair();
  EXPECT_EQ(Value(HINI_SYSTEMPROFILE, "APP", "KEY"), std::string("restored\0", 9));
  EXPECT_TRUE(PrfWriteProfileString(HINI_SYSTEMPROFILE, "APP", "OTHER", "kept"));
  EXPECT_EQ(Value(HINI_SYSTEMPROFILE, "APP", "OTHER"), std::string("kept\0", 5));
}
