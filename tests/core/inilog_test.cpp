// The log line and the hex dump that the repair, EA and Workplace Shell
// logs are written with.
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "core/inilog.h"
#include "tests/core/coretest.h"

namespace {

using coretest::IniCoreTest;

class IniLogTest : public IniCoreTest {
 protected:
  void SetUp() override {
    IniCoreTest::SetUp();
    path_ = dir_ + "/test.log";
    log_ = std::fopen(path_.c_str(), "w");
    ASSERT_NE(log_, nullptr);
  }
  void TearDown() override {
    if (log_ != nullptr) std::fclose(log_);
    IniCoreTest::TearDown();
  }

  // The lines written so far, without their date and time.
  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    std::ifstream in(path_);
    std::string line;
    static const std::regex stamp(R"(^\d\d/\d\d/\d\d \d\d:\d\d:\d\d )");
    while (std::getline(in, line)) {
      std::smatch m;
      EXPECT_TRUE(std::regex_search(line, m, stamp)) << line;
      out.push_back(line.substr(m.length()));
    }
    return out;
  }

  std::string path_;
  FILE* log_ = nullptr;
};

constexpr const char* kRuler = "0    5   10    5   20    5   30    5   40    5   50";

TEST_F(IniLogTest, LineCarriesDateTimeAndAtMost630Characters) {
  std::string longText;
  for (int i = 0; i < 700; ++i) longText += static_cast<char>('a' + i % 26);
  EXPECT_EQ(IniLogLine("first line", log_), 0u);
  EXPECT_EQ(IniLogLine(longText.c_str(), log_), 0u);
  EXPECT_EQ(IniLogLine("", log_), 0u);
  // Flushed line by line: the file holds them before the stream closes.
  auto texts = Texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "first line");
  EXPECT_EQ(texts[1], longText.substr(0, 630));
  EXPECT_EQ(texts[2], "");
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniLogTest, HexDumpOfAOneCharacterValue) {
  const BYTE value[] = {0x41, 0x00, 0x00};
  EXPECT_EQ(IniHexDump("X", value, sizeof value, log_), 0u);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Name - X Original Len=3 Print Len=1", kRuler, "A", "4", "1"}));
}

TEST_F(IniLogTest, HexDumpWritesNothingForNoDataOrOnlyZeros) {
  const BYTE zeros[] = {0x00, 0x00, 0x00};
  EXPECT_EQ(IniHexDump("Z", zeros, sizeof zeros, log_), 0u);
  EXPECT_EQ(IniHexDump("N", nullptr, 5, log_), 0u);
  EXPECT_EQ(IniHexDump("E", zeros, 0, log_), 0u);
  EXPECT_TRUE(Texts().empty());
}

TEST_F(IniLogTest, HexDumpGroupsOf50WithDigitsUnderTheirCharacter) {
  // 60 bytes: a full group and one of 10; unprintable bytes show as periods
  // and zeros inside the value are kept.
  std::vector<BYTE> value;
  for (int i = 0; i < 50; ++i) value.push_back(static_cast<BYTE>('0' + i % 10));
  const BYTE tail[] = {'A', 0x00, 'B', 0x07, 0xFF, ' ', '~', 0x7F, 0x1F, 'z'};
  value.insert(value.end(), std::begin(tail), std::end(tail));
  value.push_back(0x00);  // the terminator is not printed
  EXPECT_EQ(IniHexDump("Key", value.data(), static_cast<ULONG>(value.size()), log_), 0u);
  auto texts = Texts();
  ASSERT_EQ(texts.size(), 9u);
  EXPECT_EQ(texts[0], "Name - Key Original Len=61 Print Len=60");
  EXPECT_EQ(texts[1], kRuler);
  EXPECT_EQ(texts[2], "01234567890123456789012345678901234567890123456789");
  EXPECT_EQ(texts[3], std::string(50, '3'));
  EXPECT_EQ(texts[4], "01234567890123456789012345678901234567890123456789");
  EXPECT_EQ(texts[5], kRuler);
  EXPECT_EQ(texts[6], "A.B.. ~..z");
  EXPECT_EQ(texts[7], "4040F27717");
  EXPECT_EQ(texts[8], "1027F0EFFA");
}

TEST_F(IniLogTest, WriteFailureIs624AndEndsTheDump) {
  FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  CancelDumps(1);
  EXPECT_EQ(IniLogLine("lost", full), 624u);
  EXPECT_EQ(fSysLogErr, 624u);
  EXPECT_EQ(usSysErrorRoutine, 105u);
  // The dump stops at its first failing line and says so.
  const BYTE value[] = {'A', 'B'};
  EXPECT_EQ(IniHexDump("X", value, sizeof value, full), 1u);
  std::fclose(full);
}

}  // namespace
