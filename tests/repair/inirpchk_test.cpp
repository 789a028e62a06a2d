// Path and drive classification over a drive map with a drive of each
// kind: the reason of every finding, the search along PATH and HELP, the
// known-error retry, and the two stages of a key name and its value.
#include <filesystem>
#include <fstream>

#include "tests/repair/reptest.h"

namespace {

using reptest::IniRepTest;

class IniRepCheckTest : public IniRepTest {
 protected:
  void SetUp() override {
    IniRepTest::SetUp();
    for (const char* d : {"c/OS2", "c/BIN", "c/HELP", "c/PROGRAMS/INI", "d", "n", "j"}) {
      std::filesystem::create_directories(dir_ + "/" + d);
    }
    for (const char* f : {"c/BIN/TOOL.EXE", "c/HELP/VIEW.HLP", "c/PROGRAMS/INI/X.EXE", "j/FILE.TXT"}) {
      std::ofstream(dir_ + "/" + f) << "x";
    }
    setenv("OS2_DRIVES",
           ("C=" + dir_ + "/c;D=" + dir_ + "/d,CDFS;N=" + dir_ + "/n,LAN;J=" + dir_ + "/j,JFS;E=" + dir_ +
            "/gone;R=,removable")
               .c_str(),
           1);
    setenv("OS2_PATH", "C:\\BIN", 1);
    setenv("HELP", "C:\\HELP", 1);
    fRepKnown = 1;
  }
  void TearDown() override {
    unsetenv("OS2_PATH");
    unsetenv("HELP");
    IniRepTest::TearDown();
  }
};

TEST_F(IniRepCheckTest, StrictNamesByDriveKind) {
  struct Case {
    const char* name;
    LONG reason;
  } cases[] = {
      {"A:\\FOO", 13},
      {"b:", 13},
      {"C:", 0},
      {"C:\\", 0},
      {"c:\\os2", 0},
      {"C:\\OS2\\", 0},
      {"C:\\NOSUCH", 11},
      {"C:NAME", 38},
      {"\\OS2", 0},  // on the drive of the user profile
      {"\\NOSUCH", 11},
      {"D:", 30},
      {"D:\\MISSING", 11},
      {"N:", 35},
      {"N:\\", 35},
      {"J:\\FILE.TXT", 0},
      {"J:\\NONE", 11},
      {"R:\\FOO", 28},   // removable without media: not ready
      {"X:\\FOO", 28},   // a letter that is not mapped
      {"E:\\FOO", 21},   // a mapping that cannot be reached: the not-ready class too
      {"TOOL.EXE", 0},
      {"tool.exe", 0},
      {"NOPE.EXE", 11},
      {"VIEW.HLP", 0},
      {"NAME.TXT", 38},
      {"AB", 0},         // too short to judge
      {"C:\\PROGRAMS\\###\\X.EXE", 0},
      {"C:\\PROGRAMS\\###\\Y.EXE", 11},
  };
  for (const Case& c : cases) EXPECT_EQ(IniRepCheckName(nullptr, c.name), c.reason) << c.name;
  EXPECT_EQ(fSysLogErr, 0u);
  fRepKnown = 0;
  EXPECT_EQ(IniRepCheckName(nullptr, "C:\\PROGRAMS\\###\\X.EXE"), 11);
}

TEST_F(IniRepCheckTest, AKeyNameAndItsValue) {
  std::string file = Host("TEST.INI");
  fixture::WriteFileBytes(file, fixture::BuildProfile({{"App",
                                                        {{"word", fixture::Text("C:\\NOSUCH")},
                                                         {"C:\\NOSUCH", fixture::Text("C:\\OS2")},
                                                         {"C:\\NOSUCH2", fixture::Bytes{'1'}},
                                                         {"A,B", fixture::Text("C:\\NOSUCH")},
                                                         {"C:\\NOSUCH3", fixture::Bytes{'C', ':', '\\', 0, 'X', 0}},
                                                         {"C:\\*.EXE", fixture::Text("x")},
                                                         {"C:NAME", fixture::Text("x")},
                                                         {"NAME.TXT", fixture::Text("x")},
                                                         {"plain", fixture::Text("C:\\OS2")}}}}));
  hiniCurrent = PrfOpenProfile(habMain, "C:\\TEST.INI");
  ASSERT_NE(hiniCurrent, 0);
  struct Case {
    const char* key;
    LONG reason;
  } cases[] = {
      {"word", 12},
      {"C:\\NOSUCH", 0},
      {"C:\\NOSUCH2", 11},
      {"A,B", 12},
      {"C:\\NOSUCH3", 11},  // two strings: the value is not judged
      {"C:\\*.EXE", 0},
      {"C:NAME", 0},
      {"NAME.TXT", 0},
      {"plain", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(IniRepCheckName("App", c.key), c.reason) << c.key;
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniRepCheckTest, FindingsAboutDrivesGoToTheRepairLog) {
  std::string log = Host("REP.LOG");
  pfRepLog = std::fopen(log.c_str(), "a");
  ASSERT_NE(pfRepLog, nullptr);
  EXPECT_EQ(IniRepCheckName(nullptr, "X:\\FOO"), 28);
  EXPECT_EQ(IniRepCheckName(nullptr, "C:\\"), 0);
  EXPECT_EQ(IniRepCheckName(nullptr, "J:\\FILE.TXT"), 0);
  EXPECT_EQ(IniRepCheckName(nullptr, "J:\\FILE.TXT"), 0);
  std::fclose(pfRepLog);
  pfRepLog = nullptr;
  std::ifstream in(log);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("Drive X got a Not Ready Return from DosOpen"), std::string::npos) << all;
  EXPECT_NE(all.find("Drive C: FSAttach successful"), std::string::npos) << all;
  EXPECT_NE(all.find("File System is HPFS"), std::string::npos) << all;
  // The parameter block of a drive is logged once in a row.
  size_t first = all.find("Extended BPB for J");
  ASSERT_NE(first, std::string::npos) << all;
  EXPECT_EQ(all.find("Extended BPB for J", first + 1), std::string::npos);
}

}  // namespace
