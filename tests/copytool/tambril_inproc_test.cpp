// The copy tool's functions called directly: renaming, and a refused delete
// injected into the profile interface.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "copytool/tambril.h"
#include "core/inihost.h"
#include "platform/prf/prftest.h"
#include "tests/copytool/tambrilrun.h"
#include "tests/support/profilebuilder.h"

namespace {

// The drive form of a host path: Z: is the host root.
std::string DrivePath(const std::string& host) {
  std::string path = "Z:" + host;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

int RunInProcess(std::vector<std::string> args, std::string* output) {
  args.insert(args.begin(), "tambril");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  int code = TambrilMain(static_cast<int>(args.size()), argv.data());
  *output = testing::internal::GetCapturedStdout();
  return code;
}

TEST(TambrilNameModify, FirstOccurrenceOfTheFirstMatchingPair) {
  char old1[] = "PM_", new1[] = "XX_", old2[] = "Col", new2[] = "Kol";
  ppchModifyOld[0] = old1;
  ppchModifyNew[0] = new1;
  ppchModifyOld[1] = old2;
  ppchModifyNew[1] = new2;
  sModifyCount = 2;
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"PM_Colors", "XX_Colors"}, {"MyColors", "MyKolors"}, {"PM_PM_", "XX_PM_"},
      {"Plain", "Plain"},         {"", ""},                 {nullptr, nullptr},
  };
  for (const auto& c : cases) {
    PSZ out = reinterpret_cast<PSZ>(1);
    EXPECT_EQ(IniNameModify(c.name, &out), 0u);
    if (c.expected == nullptr) {
      EXPECT_EQ(out, nullptr);
    } else {
      ASSERT_NE(out, nullptr);
      EXPECT_STREQ(out, c.expected);
    }
    IniFree(out);
  }
  sModifyCount = 0;
  ppchModifyOld[0] = ppchModifyNew[0] = ppchModifyOld[1] = ppchModifyNew[1] = nullptr;
}

TEST(TambrilRefusedDelete, IsToldAndEndsWithTheErrorId) {
  std::string dir = fixture::MakeTempDir("tambril-refused");
  std::string in = dir + "/in.ini";
  tambriltest::Write(in, {{"Spool", {{"Empty", {}}}}});
  // The copy's write of the zero-length value fails and is passed over; the
  // move's delete is refused as a protected entry.
  PrfTestFailWrites(2, 0x402D);
  std::string output;
  int code = RunInProcess({"-I" + DrivePath(in), "-O" + DrivePath(dir + "/out.ini"), "-FM", "-SSpool"}, &output);
  PrfTestFailWrites(0);
  EXPECT_EQ(code, 245);
  EXPECT_EQ(output, "You have attempted a Delete that is not allowed because - Unknown Reason, Not Allowed Returned\n");
  EXPECT_EQ(tambriltest::Read(in), (tambriltest::Profile{{"Spool", {{"Empty", {}}}}}));
}

TEST(TambrilWriteFailure, StopsTheCopyWithAccessError9) {
  std::string dir = fixture::MakeTempDir("tambril-writefail");
  std::string in = dir + "/in.ini";
  tambriltest::Write(in, {{"App", {{"a", fixture::Text("1")}, {"b", fixture::Text("2")}}}});
  PrfTestFailWrites(1);
  std::string output;
  int code = RunInProcess({"-I" + DrivePath(in), "-O" + DrivePath(dir + "/out.ini"), "-FM"}, &output);
  PrfTestFailWrites(0);
  EXPECT_EQ(code, 109);
  EXPECT_EQ(output, "emsg100 - INI File Access Error = 9\nerror - SysError = 9 Routine =4\n");
  // Nothing was deleted from the input of the failed move.
  EXPECT_EQ(tambriltest::Read(in).at("App").size(), 2u);
}

}  // namespace
