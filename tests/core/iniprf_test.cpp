// Profile access: the open that maps the live pair, the close, the live
// pair's names, the write path with its fix offer, logs and retries, and
// the write-back of an edited value.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "core/inicommn.h"
#include "tests/core/coretest.h"

namespace {

using coretest::IniCoreTest;

// Every test starts with the names of the live profile pair in prfproMain, because SetUp asks
// IniGetUserSystem for them once the base fixture is ready. A failure there ends the test before
// its body, which would otherwise compare against null names.
class IniPrfTest : public IniCoreTest {
 protected:
  void SetUp() override {
    IniCoreTest::SetUp();
    ASSERT_EQ(IniGetUserSystem(), 0u);
  }
  void TearDown() override {
    // Both names are released with IniFree and the structure is zeroed, so the next SetUp doesn't
    // start from freed pointers.
    IniFree(prfproMain.pszUserName);
    IniFree(prfproMain.pszSysName);
    prfproMain = PRFPROFILE{0, nullptr, 0, nullptr};
    IniCoreTest::TearDown();
  }

  // Runs fn with a log file open as the repair log and returns its lines
  // without their date and time.
  template <typename Fn>
  std::vector<std::string> WithRepairLog(Fn fn) {
    std::string path = dir_ + "/repair.log";
    // The write path logs to the global pfRepLog. It is closed before the file is read, so
    // buffered output has reached the disk, and then set to null so that a later failing write
    // can't log to a closed stream.
    pfRepLog = std::fopen(path.c_str(), "w");
    fn();
    std::fclose(pfRepLog);
    pfRepLog = nullptr;
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      // "MM/DD/YY HH:MM:SS " starts every log line; continuation lines of a
      // multi-line entry do not.
      if (line.size() >= 18 && line[2] == '/' && line[5] == '/' && line[11] == ':') line = line.substr(18);
      // The stamp is 8 + 1 + 8 + 1 = 18 characters, with its first colon at index 11. A line such
      // as "App=A Key=K" has only 11 characters, fails the size test first and is kept whole.
      lines.push_back(line);
    }
    return lines;
  }
};

TEST_F(IniPrfTest, LivePairNamesMapToTheirHandlesInAnyCase) {
  ASSERT_NE(prfproMain.pszUserName, nullptr);
  std::string user = prfproMain.pszUserName;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF.
  for (char& c : user) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(IniOpenPrf(user.c_str()), HINI_USERPROFILE);
  EXPECT_EQ(IniOpenPrf(prfproMain.pszSysName), HINI_SYSTEMPROFILE);
  EXPECT_EQ(IniOpenPrf(nullptr), 0);
  // A live handle and a zero handle are both accepted by the close, so callers may close whatever
  // the open gave them.
  EXPECT_EQ(IniClosePrf(HINI_USERPROFILE), 0u);
  EXPECT_EQ(IniClosePrf(0), 0u);
}

TEST_F(IniPrfTest, OpenCreatesAMissingFileAndRefusesGarbage) {
  std::string fresh = dir_ + "/NEW.INI";
  HINI hini = IniOpenPrf(fresh.c_str());
  ASSERT_NE(hini, 0);
  EXPECT_NE(hini, HINI_USERPROFILE);
  EXPECT_EQ(IniClosePrf(hini), 0u);

  std::string garbage = dir_ + "/GARBAGE.INI";
  // The temporary stream is destroyed at the end of this statement, so the text is in the file
  // before the open looks at it.
  std::ofstream(garbage) << "this is no profile at all, only some text";
  EXPECT_EQ(IniOpenPrf(garbage.c_str()), 0);
  EXPECT_EQ(fSysLogErr, 0u);  // the open reports nothing
}

TEST_F(IniPrfTest, WriteAndDeleteGoThroughTheOneWritePath) {
  // The length 4 counts the terminating zero of "abc".
  EXPECT_TRUE(IniWriteProfileData(HINI_USERPROFILE, "App", "Key", "abc", 4));
  // A write that succeeds sets this flag too, and once it is set a later failure brings no fix
  // offer.
  EXPECT_TRUE(fAlreadyDone);
  char buffer[8] = "";
  PrfQueryProfileString(HINI_USERPROFILE, "App", "Key", "none", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "abc");
  // Null data deletes the key, so the query after it falls back to its default, "none".
  EXPECT_TRUE(IniWriteProfileData(HINI_USERPROFILE, "App", "Key", nullptr, 0));
  PrfQueryProfileString(HINI_USERPROFILE, "App", "Key", "none", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "none");
}

TEST_F(IniPrfTest, FailedWriteIsLoggedWithTheValueDump) {
  fAlreadyDone = TRUE;  // no fix offer
  std::vector<std::string> lines = WithRepairLog([] {
    // Arms one failure with an explicit error code. Outside diagnostic mode there is a single try,
    // hence one error entry, numbered 0.
    PrfTestFailWrites(1, PMERR_INI_WRITE_FAILED);
    EXPECT_FALSE(IniWriteProfileData(HINI_USERPROFILE, "A", "K", "VALUE", 5));
  });
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "Name - Key Value for Below Original Len=5 Print Len=5");
  EXPECT_EQ(lines[1], "0    5   10    5   20    5   30    5   40    5   50");
  EXPECT_EQ(lines[2], "VALUE");
  // The digits read downwards under their characters: V is 0x56, giving 5 above 6, and L is 0x4C,
  // giving 4 above C.
  EXPECT_EQ(lines[3], "54454");
  EXPECT_EQ(lines[4], "61C55");
  EXPECT_EQ(lines[5], "INI File Write Error Number 0 PMError=1303/8 Length=5");
  EXPECT_EQ(lines[6], "App=A Key=K");
  EXPECT_EQ(fSysLogErr, 0u);  // the caller reports
}

TEST_F(IniPrfTest, FailedDeleteWithNoNamesSaysSo) {
  fAlreadyDone = TRUE;
  std::vector<std::string> lines = WithRepairLog([] {
    PrfTestFailWrites(1);
    EXPECT_FALSE(IniWriteProfileData(HINI_USERPROFILE, nullptr, nullptr, nullptr, 0));
  });
  // With no value there is nothing to dump, so just the error line and the names remain.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "INI File Write Error Number 0 PMError=1303/8 Length=0");
  EXPECT_EQ(lines[1], "App is NULL Key is NULL Value is NULL");
}

TEST_F(IniPrfTest, LongValueIsDumpedWithItsFirstFiftyBytes) {
  fAlreadyDone = TRUE;
  std::string value(200, 'x');
  std::vector<std::string> lines = WithRepairLog([&] {
    PrfTestFailWrites(1);
    EXPECT_FALSE(IniWriteProfileData(HINI_USERPROFILE, "A", "K", value.data(), 200));
  });
  ASSERT_GE(lines.size(), 3u);
  // The value is cut to 50 bytes before it reaches the dump, so even the original length reads 50
  // and not 200.
  EXPECT_EQ(lines[0], "Name - Key Value for Below Original Len=50 Print Len=50");
  EXPECT_EQ(lines[2], std::string(50, 'x'));
}

TEST_F(IniPrfTest, DiagnosticModeTriesFourTimesAndDetailsOnlyTheFirstTwo) {
  fAlreadyDone = TRUE;
  fIniDiagnosticMode = TRUE;
  std::vector<std::string> lines = WithRepairLog([] {
    // Ten failures outlast the four tries, so no try can succeed.
    PrfTestFailWrites(10);
    EXPECT_FALSE(IniWriteProfileData(HINI_USERPROFILE, "A", "K", nullptr, 0));
  });
  // Tries 0 and 1 write two lines each, tries 2 and 3 one each: six in all.
  std::vector<std::string> expected = {
      "INI File Write Error Number 0 PMError=1303/8 Length=0", "App=A Key=K Value is NULL",
      "INI File Write Error Number 1 PMError=1303/8 Length=0", "App=A Key=K Value is NULL",
      "INI File Write Error Number 2 PMError=1303/8 Length=0",
      "INI File Write Error Number 3 PMError=1303/8 Length=0",
  };
  EXPECT_EQ(lines, expected);
  // Clears the failures the four tries did not use, which would otherwise hit later writes.
  PrfTestFailWrites(0);
}

TEST_F(IniPrfTest, DiagnosticRetrySucceedsWhenTheFailurePasses) {
  fAlreadyDone = TRUE;
  fIniDiagnosticMode = TRUE;
  // Tries 0 and 1 fail and the third goes through, so the caller sees plain success.
  PrfTestFailWrites(2);
  EXPECT_TRUE(IniWriteProfileData(HINI_USERPROFILE, "A", "K", "v", 2));
}

TEST_F(IniPrfTest, NoLogOpenWritesNothingAndFails) {
  fAlreadyDone = TRUE;
  PrfTestFailWrites(1);
  // pfRepLog is still null here, so the failure path has to cope without a stream.
  EXPECT_FALSE(IniWriteProfileData(HINI_USERPROFILE, "A", "K", "v", 2));
}

TEST_F(IniPrfTest, FixOfferIsMadeOnceOnTheWindowThread) {
  PlatDriverExpectMessageBox("It appears that your OS2.INI and OS2SYS.INI files cannot be written to.", MBID_NO);
  // One failure for each of the two writes below. fAlreadyDone is left unset, so the first of them
  // may ask.
  PrfTestFailWrites(2);
  EXPECT_FALSE(IniWriteProfileData(HINI_SYSTEMPROFILE, "A", "K", "v", 2));
  auto boxes = PlatDriverMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "An attempt to write to an INI file has failed.\n\nIt appears that your OS2.INI and OS2SYS.INI files "
            "cannot be written to.\n\nWould you like it fixed?\n\nThe fix will reset the WPS and take a minute or "
            "so.\n\n");
  EXPECT_EQ(boxes[0].caption, "Veltrane");
  // Never again in this run.
  EXPECT_FALSE(IniWriteProfileData(HINI_SYSTEMPROFILE, "A", "K", "v", 2));
  // The count is still one: the answer No used up the offer for the second write as well.
  EXPECT_EQ(PlatDriverMessageBoxes().size(), 1u);
}

TEST_F(IniPrfTest, FixOfferAcceptedRunsTheResetAndStopsWhenItFails) {
  // The core tests have no copy tool: the reset fails and the write gives
  // up at once.
  PlatDriverExpectMessageBox("cannot be written to", MBID_YES);
  PrfTestFailWrites(1);
  EXPECT_FALSE(IniWriteProfileData(HINI_USERPROFILE, "A", "K", "v", 2));
  EXPECT_EQ(PlatDriverMessageBoxes().size(), 1u);
}

TEST_F(IniPrfTest, FixOfferIsNeverMadeOnAWorkerOrInsideASettingsWrite) {
  PrfTestFailWrites(1);
  std::thread worker([] { EXPECT_FALSE(IniWriteProfileData(HINI_SYSTEMPROFILE, "A", "K", "v", 2)); });
  // The join keeps the two cases apart, so the worker has used its failure before the next is
  // armed.
  worker.join();
  // This is a counter, not a flag, so each increment needs its decrement or the offer stays
  // blocked.
  ++sIniNoFixOffer;
  PrfTestFailWrites(1);
  EXPECT_FALSE(IniWriteProfileData(HINI_USERPROFILE, "A", "K", "v", 2));
  --sIniNoFixOffer;
  EXPECT_TRUE(PlatDriverMessageBoxes().empty());
  // A suppressed offer does not count as made; a later failure on the window thread can still ask.
  EXPECT_FALSE(fAlreadyDone);
}

// Sets up an edit waiting to be written: the globals that IniUpdatePrf reads point into this
// fixture's own buffers, with the user profile as the target.
class IniUpdateTest : public IniPrfTest {
 protected:
  void SetUp() override {
    IniPrfTest::SetUp();
    hiniCurrent = HINI_USERPROFILE;
    fIniUpdate = TRUE;
    pchMLEAppSelect = app_;
    pchMLEKeySelect = key_;
    pchMLEBuffer = value_;
    ulMLEBufferLength = 4;
    fOptionAskChg = 1;
  }
  void TearDown() override {
    // The buffers die with the fixture, so the globals must let go of them first.
    pchMLEAppSelect = pchMLEKeySelect = pchMLEBuffer = nullptr;
    IniPrfTest::TearDown();
  }
  std::string Stored() {
    // Returns "missing" when the key is absent, which tells a dropped edit from a stored one.
    char buffer[16] = "";
    PrfQueryProfileString(HINI_USERPROFILE, "EditApp", "EditKey", "missing", buffer, sizeof buffer);
    return buffer;
  }
  char app_[8] = "EditApp";
  char key_[8] = "EditKey";
  char value_[4] = {'n', 'e', 'w', 0};
};

TEST_F(IniUpdateTest, AsksBeforeWritingTheEdit) {
  PlatDriverExpectMessageBox("The following Application pair have been changed", MBID_OK);
  EXPECT_EQ(IniUpdatePrf(1), 0u);
  auto boxes = PlatDriverMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "The following Application pair have been changed, do you want the INI file updated?\nEditApp\nEditKey");
  EXPECT_EQ(Stored(), "new");
  // The write clears the pending flag, so the same edit isn't written twice.
  EXPECT_FALSE(fIniUpdate);
}

TEST_F(IniUpdateTest, CancelDropsTheEdit) {
  PlatDriverExpectMessageBox("have been changed", MBID_CANCEL);
  EXPECT_EQ(IniUpdatePrf(1), 0u);
  EXPECT_EQ(Stored(), "missing");
  EXPECT_EQ(IniUpdatePrf(1), 0u);  // nothing pending any more
  EXPECT_EQ(PlatDriverMessageBoxes().size(), 1u);
}

TEST_F(IniUpdateTest, AskZeroWritesWithoutAQuestionAndSafeModeWritesNothing) {
  // The argument 0 suppresses the question even though SetUp turned fOptionAskChg on.
  EXPECT_EQ(IniUpdatePrf(0), 0u);
  EXPECT_EQ(Stored(), "new");
  EXPECT_TRUE(PlatDriverMessageBoxes().empty());

  // Removes the value just stored; otherwise "new" would still be found and safe mode would prove
  // nothing. The pending flag is set again because the first update cleared it.
  IniWriteProfileData(HINI_USERPROFILE, "EditApp", "EditKey", nullptr, 0);
  fSafe = TRUE;
  fIniUpdate = TRUE;
  EXPECT_EQ(IniUpdatePrf(0), 0u);
  EXPECT_EQ(Stored(), "missing");
}

TEST_F(IniUpdateTest, FailedWriteIsReportedAs704) {
  // Rules out the fix offer, leaving the 704 report as the one box to answer. Its Yes is what sets
  // fContinueError.
  fAlreadyDone = TRUE;
  PrfTestFailWrites(1);
  PlatDriverExpectMessageBox("An Attempt to Write", MBID_YES);
  EXPECT_EQ(IniUpdatePrf(0), 704u);
  EXPECT_TRUE(fContinueError);
}

TEST(IniErrorTextTest, KnownAndUnknownNumbers) {
  char* text = IniErrorText(0x1301, 0);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "Could Not Open INI File");
  // A known number returns text that the caller must free with IniFree; an unknown one returns
  // null.
  IniFree(text);
  EXPECT_EQ(IniErrorText(0x1304, 0), nullptr);
}

}  // namespace
