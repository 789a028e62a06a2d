// Printing on the recording printer: the default printer of the profiles,
// what a job opens, word wrap, continuation indents, page breaks, the
// failures a printing thread reports, and progress on a narrow page.
#include <string>
#include <thread>
#include <vector>

#include "core/iniprnt.h"
#include "platform/spl/splbackend.h"
#include "tests/core/coretest.h"
#include "tests/support/printerbuilder.h"
#include "tests/support/sampledesk.h"

namespace {

using coretest::IniCoreTest;

// Printing goes to a recorder instead of a real spooler, so tests can inspect the finished jobs:
// target, pages, and each line's text and position. TearDown removes the recorder before the base
// fixture cleans up.
class IniPrintTest : public IniCoreTest {
 protected:
  void SetUp() override {
    IniCoreTest::SetUp();
    PlatSplUseRecorder();
  }
  void TearDown() override {
    PlatSplSetBackend(nullptr);
    IniCoreTest::TearDown();
  }

  // Prints the lines as one job; the code of the first that failed.
  static ULONG PrintLines(const std::vector<std::string>& lines) {
    PRINTJOB job;
    ULONG code = IniPrntOpen(&job);
    // A failed open returns without IniPrntClose. The printer failure test still expects such a
    // job to be closed, so IniPrntOpen has to clean up after itself.
    if (code != 0) return code;
    for (const std::string& line : lines) {
      // The text goes through the job's own line buffer, and snprintf cuts whatever would not fit.
      std::snprintf(job.line, sizeof job.line, "%s", line.c_str());
      code = IniPrntLine(&job);
      if (code != 0) break;
    }
    // Runs after a failed line too, so a job that was opened is always closed.
    IniPrntClose(&job);
    return code;
  }

  // Expects one dump and keeps the error text it shows.
  std::string* ExpectDump() {
    // The callback runs while the dump dialog is up, copies the error text and presses Cancel so
    // that the failing call can return. The returned pointer is therefore worth reading only after
    // that call.
    PlatDriverExpectDialog(101, [this](HWND dlg) {
      dumpText_ = pchErrorText ? pchErrorText : "(none)";
      PlatDriverPressButton(dlg, DID_CANCEL);
    });
    return &dumpText_;
  }

  std::string dumpText_;
};

TEST(IniPrintEntry, FieldsOfAPrinterEntry) {
  // An entry splits at semicolons into port, driver and queue. Just the first item before a comma
  // counts, and a dot parts driver from device: "LPT1;DRVX.Laser Model,DRV2;QUEUE1,Q2;" gives
  // DRVX, Laser Model and QUEUE1. A part that is empty or absent leaves its flag FALSE and its
  // text empty. The last case has a 40-character device name, which is cut to 32.
  struct Case {
    PCSZ entry;
    BOOL driver, logAddr, device;
    PCSZ driverName, deviceName, queue;
  } cases[] = {
      {"LPT1;DRVX.Laser Model,DRV2;QUEUE1,Q2;", TRUE, TRUE, TRUE, "DRVX", "Laser Model", "QUEUE1"},
      {"LPT1;DRVX;QUEUE1;", TRUE, TRUE, FALSE, "DRVX", "", "QUEUE1"},
      {"LPT1;IBMNULL;LPT1Q;;", TRUE, TRUE, FALSE, "IBMNULL", "", "LPT1Q"},
      {"LPT1;DRV;", TRUE, FALSE, FALSE, "DRV", "", ""},
      {"LPT1;DRV", TRUE, FALSE, FALSE, "DRV", "", ""},
      {"LPT1", FALSE, FALSE, FALSE, "", "", ""},
      {";;;;", FALSE, FALSE, FALSE, "", "", ""},
      {"LPT1;;Q;", FALSE, TRUE, FALSE, "", "", "Q"},
      {"LPT1;D.0123456789012345678901234567890123456789;Q;", TRUE, TRUE, TRUE, "D",
       "01234567890123456789012345678901", "Q"},
  };
  for (const Case& c : cases) {
    INIPRINTERENTRY entry;
    IniPrntParseEntry(c.entry, &entry);
    EXPECT_EQ(entry.fDriver, c.driver) << c.entry;
    EXPECT_EQ(entry.fLogAddr, c.logAddr) << c.entry;
    EXPECT_EQ(entry.fDevice, c.device) << c.entry;
    EXPECT_EQ(entry.driver, c.driverName) << c.entry;
    EXPECT_EQ(entry.device, c.deviceName) << c.entry;
    EXPECT_EQ(entry.logAddr, c.queue) << c.entry;
  }
}

TEST_F(IniPrintTest, TheSamplePrinterOpensItsQueueUnderTheProgramTitle) {
  PrfTestForgetPair();
  std::string error;
  ASSERT_TRUE(fixture::BuildSampleDesktop(dir_, &error, 0)) << error;
  setenv("USER_INI", (dir_ + "/OS2/OS2.INI").c_str(), 1);
  setenv("SYSTEM_INI", (dir_ + "/OS2/OS2SYS.INI").c_str(), 1);
  // The pair is forgotten again once the variables name the sample files, so that printing looks
  // up its printer there and not in the pair used before.
  PrfTestForgetPair();
  EXPECT_EQ(PrintLines({"one"}), 0u);

  // A driver with a device opens that device.
  ASSERT_TRUE(fixture::SetPrinter("LASER", "LPT2", "DRV", "DEV", "Q2"));
  EXPECT_EQ(PrintLines({"two"}), 0u);

  auto jobs = PlatSplRecordedJobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].target.queue, "LPT1Q");
  EXPECT_EQ(jobs[0].target.driver, "IBMNULL");
  // The sample driver has no device part, so the device stays empty instead of borrowing the
  // driver's name.
  EXPECT_EQ(jobs[0].target.device, "");
  EXPECT_EQ(jobs[0].target.dataType, "PM_Q_STD");
  EXPECT_EQ(jobs[0].docName, "Veltrane");
  EXPECT_TRUE(jobs[0].ended && jobs[0].closed);
  EXPECT_EQ(PlatSplJobTexts(jobs[0]), std::vector<std::string>{"one"});
  EXPECT_EQ(jobs[1].target.queue, "Q2");
  EXPECT_EQ(jobs[1].target.driver, "DRV");
  EXPECT_EQ(jobs[1].target.device, "DEV");
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniPrintTest, WithoutADefaultPrinterTheUserIsToldAndNothingIsReported) {
  // Two ways to have no default printer: the empty string leaves the profile entry unwritten, and
  // ";" writes one with no name before the semicolon.
  for (PCSZ printer : {"", ";"}) {
    PlatDriverExpectMessageBox("The Default Printer could not be found.", MBID_OK);
    if (*printer) {
      ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "PM_SPOOLER", "PRINTER", printer));
    }
    PRINTJOB job;
    // The code 1 means the user has already been told; unlike the 6xx codes it leaves fSysLogErr
    // at 0.
    EXPECT_EQ(IniPrntOpen(&job), 1u) << printer;
    EXPECT_EQ(job.hdc, 0u);
    // Closing a job that never opened must be harmless, as callers may close without looking at
    // the result.
    IniPrntClose(&job);
  }
  auto boxes = PlatDriverMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Veltrane");
  EXPECT_EQ(fSysLogErr, 0u);
  EXPECT_EQ(PlatDriverUnanswered(), 0u);
  EXPECT_TRUE(PlatSplRecordedJobs().empty());
}

TEST_F(IniPrintTest, AnUnusablePrinterEntryIsReportedWithItsDetails) {
  // The error number tells how far the open got: 2 without a driver, whether the entry is short or
  // absent, 3 with a driver but no queue, and 4 when the entry is complete but the printer can't
  // be opened.
  struct Case {
    std::string entry;  // "" leaves the entry out
    bool noPrinter;
    std::string text;
  } cases[] = {
      {"LPT1", false, "Error=2 PrinterName=P1 LogAddr=NULL DriverName=NULL DevName=NULL"},
      {"", false, "Error=2 PrinterName=P1 LogAddr=NULL DriverName=NULL DevName=NULL"},
      {"LPT1;DRV.DEV;", false, "Error=3 PrinterName=P1 LogAddr=NULL DriverName=DRV DevName=DEV"},
      {"LPT1;DRV;Q1;;", true, "Error=4 PrinterName=P1 LogAddr=Q1 DriverName=DRV DevName=NULL"},
  };
  for (const Case& c : cases) {
    // Each round starts from clean state, so the codes checked below can't be left over from the
    // round before. The printer is set up after the reset.
    ResetState();
    PlatSplUseRecorder(PlatRecorderOptions{.noPrinter = c.noPrinter});
    ASSERT_TRUE(fixture::SetDefaultPrinter("P1"));
    ASSERT_TRUE(fixture::SetPrinterEntry("P1", c.entry));
    std::string* text = ExpectDump();
    PRINTJOB job;
    EXPECT_EQ(IniPrntOpen(&job), 617u) << c.entry;
    EXPECT_EQ(*text, c.text);
    // The caller gets 617 while the log keeps 636, so the two must not be compared with each other
    // here.
    EXPECT_EQ(fSysLogErr, 636u);
    EXPECT_EQ(usSysErrorRoutine, 187u);
    // Makes sure the trace holds an entry before its first one is read.
    ASSERT_GE(sErrTraceNext, 1);
    EXPECT_EQ(aprErrTrace[0], 97u);
    EXPECT_EQ(job.hdc, 0u);
    EXPECT_TRUE(PlatSplRecordedJobs().empty());
  }
}

TEST_F(IniPrintTest, LinesWrapWithIndentedContinuationsAndBreakIntoPages) {
  ASSERT_TRUE(fixture::SetPrinter("P1", "LPT1", "DRV", "", "Q1"));
  // 80 columns, 60 lines.
  std::string words;
  while (words.size() < 200) words += "abcdefghi ";
  // Blanks now stand at 9, 19 and so on up to 199, which fixes where the breaks fall.
  words.resize(200);
  std::string word(85, 'w');
  std::vector<std::string> lines = {words, "", word};
  for (int i = 4; i <= 61; ++i) lines.push_back("line " + std::to_string(i));
  ASSERT_EQ(PrintLines(lines), 0u);

  auto jobs = PlatSplRecordedJobs();
  ASSERT_EQ(jobs.size(), 1u);
  const PlatRecordedJob& job = jobs[0];
  ASSERT_EQ(job.pages.size(), 2u);
  const auto& first = job.pages[0].lines;
  ASSERT_EQ(first.size(), 60u);
  // The 200 characters break at blanks: 79 then the rest behind four
  // blanks and the blank at which they broke.
  EXPECT_EQ(first[0].text, words.substr(0, 79));
  // The blank at 79 moves down to this line. With the indent it takes 4 + 70 = 74 columns; the
  // next word would make it 84, so it breaks again at 149.
  EXPECT_EQ(first[1].text, "    " + words.substr(79, 70));
  EXPECT_EQ(first[2].text, "    " + words.substr(149));
  // An empty line is one blank; a word longer than the line is cut at the edge.
  EXPECT_EQ(first[3].text, " ");
  EXPECT_EQ(first[4].text, word.substr(0, 80));
  // The word has no blank to break at: 80 characters fill the line and the other 5 follow behind
  // the indent.
  EXPECT_EQ(first[5].text, "    " + word.substr(80));
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].x, 0);
    EXPECT_EQ(first[i].y, 1180 - 20 * static_cast<LONG>(i));
  }
  // Line 61 opens page 2 at the top; no empty page follows the last line.
  ASSERT_EQ(job.pages[1].lines.size(), 4u);
  EXPECT_EQ(job.pages[1].lines[0].y, 1180);
  EXPECT_EQ(job.pages[1].lines[0].text, "line 58");
  EXPECT_EQ(job.pages[1].lines.back().text, "line 61");
  EXPECT_TRUE(job.ended && job.closed);

  // A page filled exactly puts out no empty page behind it.
  PlatSplUseRecorder();
  // The page break waits for a further line to print, so 60 lines stay on one page.
  ASSERT_EQ(PrintLines(std::vector<std::string>(60, "x")), 0u);
  EXPECT_EQ(PlatSplRecordedJobs()[0].pages.size(), 1u);
}

TEST_F(IniPrintTest, ANarrowPagePrintsACharacterOfTheTextOnEveryLine) {
  ASSERT_TRUE(fixture::SetPrinter("P1", "LPT1", "DRV", "", "Q1"));
  // On such widths the indent alone can fill the line. Each continuation must still take at least
  // one character of the text, or the wrap would never finish, even at width 0.
  for (LONG width : {50L, 30L, 5L, 0L}) {
    PlatRecorderOptions options;
    options.metrics.cxPage = width;
    PlatSplUseRecorder(options);
    ASSERT_EQ(PrintLines({"ab cd  efgh ij"}), 0u) << width;
    std::vector<std::string> texts = PlatSplJobTexts(PlatSplRecordedJobs()[0]);
    ASSERT_FALSE(texts.empty());
    std::string printed = texts[0];
    for (size_t i = 1; i < texts.size(); ++i) {
      ASSERT_EQ(texts[i].substr(0, 4), "    ") << width;
      ASSERT_GT(texts[i].find_first_not_of(' '), 3u);
      // The indent is taken off before joining, leaving the pieces of the original text.
      printed += texts[i].substr(4);
    }
    // Every character comes out once, in order, apart from the blanks the
    // breaks repeat.
    std::string squeezed;
    // Blanks are left out of the comparison because a break may repeat one; the ten letters must
    // come out complete and in order.
    for (char ch : printed)
      if (ch != ' ') squeezed += ch;
    EXPECT_EQ(squeezed, "abcdefghij") << width;
  }
}

TEST_F(IniPrintTest, FailuresOfThePrinterAreReportedAndTheJobStillCloses) {
  ASSERT_TRUE(fixture::SetPrinter("P1", "LPT1", "DRV", "", "Q1"));
  struct Case {
    PlatRecorderOptions options;
    ULONG code;
    bool opened;
  } cases[] = {
      {{.failPositionsAt = 3}, 622, true},
      {{.failDrawAt = 2}, 623, true},
      {{.failStartDocAt = 1}, 617, false},
      {{.failMetrics = true}, 619, false},
      {{.failCharBox = true}, 621, false},
  };
  for (const Case& c : cases) {
    ResetState();
    PlatSplUseRecorder(c.options);
    std::string* text = ExpectDump();
    // The first two cases fail on the second line, the others inside the open. Here the returned
    // code and the logged one are the same.
    EXPECT_EQ(PrintLines({"first", "second"}), c.code);
    EXPECT_EQ(fSysLogErr, c.code);
    // A failing line is shown in the dump, so its text must be the line being printed.
    if (c.opened) {
      EXPECT_EQ(*text, "second");
    }
    auto jobs = PlatSplRecordedJobs();
    // The printer itself was reached in all these cases, so even a failed open leaves one recorded
    // job.
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs[0].closed) << c.code;
    // The document is ended just where the open succeeded, while closing is required in every
    // case.
    EXPECT_EQ(jobs[0].ended, c.opened) << c.code;
  }
}

}  // namespace

namespace {

TEST_F(IniPrintTest, TwoThreadsPrintTheirOwnJobsAtOnce) {
  ASSERT_TRUE(fixture::SetPrinter("P1", "LPT1", "DRV", "", "Q1"));
  // Starts at a value no success gives, so a thread that never stores its result fails the test.
  ULONG codes[2] = {99, 99};
  auto print = [&codes](int which) {
    HAB hab = 0;
    HMQ hmq = 0;
    // Each thread sets up its own environment before opening and ends it only after the close. It
    // also has its own PRINTJOB, so line buffers and page positions are not shared.
    IniThreadInit(&hab, &hmq);
    PRINTJOB job;
    job.hab = hab;
    codes[which] = IniPrntOpen(&job);
    for (int i = 0; i < 100 && codes[which] == 0; ++i) {
      std::snprintf(job.line, sizeof job.line, "%c%03d", 'A' + which, i);
      codes[which] = IniPrntLine(&job);
    }
    IniPrntClose(&job);
    IniThreadEnd(hab, hmq);
  };
  std::thread a(print, 0), b(print, 1);
  // Both threads must be finished before their codes and the recorded jobs are read.
  a.join();
  b.join();
  EXPECT_EQ(codes[0], 0u);
  EXPECT_EQ(codes[1], 0u);
  auto jobs = PlatSplRecordedJobs();
  ASSERT_EQ(jobs.size(), 2u);
  // Either thread may open first, so no job is tied to a letter; it is enough that all lines in a
  // job begin with the same one.
  for (const PlatRecordedJob& job : jobs) {
    std::vector<std::string> texts = PlatSplJobTexts(job);
    ASSERT_EQ(texts.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(texts[i].substr(1), (i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i));
    for (const std::string& text : texts) EXPECT_EQ(text[0], texts[0][0]);
    // 100 lines at 60 to a page make one full page and one of 40.
    EXPECT_EQ(job.pages.size(), 2u);
  }
}

}  // namespace
