// Pane output: the reports of the three panes written to a file and
// printed on the recording printer, the messages of the write, a second
// output refused while a print runs, and output that waits for a fill or
// races a refill.
#include <fstream>
#include <regex>
#include <sstream>

#include "browser/inibox_print.h"
#include "platform/dos/dosfile.h"
#include "platform/dos/dosmisc.h"
#include "platform/pm/winctl_filedlg.h"
#include "platform/spl/splbackend.h"
#include "tests/browser/browsertest.h"
#include "tests/support/printerbuilder.h"

namespace {

// Drives the write and print commands of the panes and compares what reaches the file or the
// recorded print jobs. SetUp shows a file with applications Alpha and Beta and puts the recorder
// in place of a real printer. Most tests use Command, which waits for the output to end; those
// about overlapping work send WM_COMMAND themselves, so that the output is still running when the
// next step comes. The semaphore hevDoingOutput links the cases: it is reset while an output runs
// and has to be posted again afterwards, whatever the outcome.
class IniBoxPrintTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    PlatSplUseRecorder();
    ASSERT_TRUE(fixture::SetPrinter("P1", "LPT1", "DRV", "", "Q1"));
    // The name of the file written last is offered by the next file dialog, so it must not pass
    // from one test to another.
    IniFree(pchWriteWindow);
    pchWriteWindow = nullptr;
    // The key name K%s%n holds printf directives: if a report used a name as its format, the text
    // would come out changed.
    Show({{"Alpha", {{"K1", fixture::Text("v1")}, {"K%s%n", fixture::Text("0123456789")}}},
          {"Beta", {{"B1", fixture::Text("b")}, {"B2", {}}}}});
  }
  void TearDown() override {
    // The base class goes first because it waits for the workers; a print still running needs the
    // recorder until then.
    BrowserTest::TearDown();
    PlatSplSetBackend(nullptr);
    IniFree(pchWriteWindow);
    pchWriteWindow = nullptr;
  }

  // Queues the answer, so it has to come before the command that opens the dialog. The name is the
  // program's, such as C:\OUT.TXT.
  static void AnswerFile(const std::string& name) {
    PlatDriverExpectDialog(DID_FILE_DIALOG, [=](HWND dlg) {
      WinSetDlgItemText(dlg, DID_FILENAME_ED, name.c_str());
      PlatDriverPressButton(dlg, DID_OK);
    });
  }

  // Reads the file by its host path, so C:\OUT.TXT is asked for as OUT.TXT. Line ends are
  // stripped, and a missing file gives no lines.
  std::vector<std::string> FileLines(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // A job that was not recorded gives an empty list, so the caller's size check fails instead of
  // an index running out of range.
  static std::vector<std::string> PrintedLines(size_t job = 0) {
    auto jobs = PlatSplRecordedJobs();
    return job < jobs.size() ? PlatSplJobTexts(jobs[job]) : std::vector<std::string>();
  }

  // A wait with no timeout just tests the semaphore: posted means no output runs. The test leaves
  // it posted.
  static bool OutputFree() { return DosWaitEventSem(hevDoingOutput, SEM_IMMEDIATE_RETURN) == NO_ERROR; }

  static void ExpectHeader(const std::string& line, const std::string& word) {
    // The whole line has to match, and the word goes into the pattern unescaped.
    EXPECT_TRUE(std::regex_match(line, std::regex(word + " Window Contents on \\d\\d/\\d\\d/\\d\\d at \\d\\d:\\d\\d")))
        << line;
  }
};

TEST(IniBoxReport, HeaderNamesThePaneAndTheTime) {
  // Month, day, year, hour and minute are padded to two digits, so 1, 2, 7, 9, 5 becomes 01/02/07
  // at 09:05. The pane is chosen from the command, and both write ids (3301) and print ids (3312,
  // 3322) are accepted.
  EXPECT_EQ(IniBoxReportHeader(3301, 1, 2, 7, 9, 5), "Application Window Contents on 01/02/07 at 09:05");
  EXPECT_EQ(IniBoxReportHeader(3312, 12, 31, 99, 23, 59), "Key Name Window Contents on 12/31/99 at 23:59");
  EXPECT_EQ(IniBoxReportHeader(3322, 6, 15, 26, 0, 0), "Key Value Window Contents on 06/15/26 at 00:00");
}

TEST_F(IniBoxPrintTest, WritingAPaneTwiceAppendsTwoReports) {
  AnswerFile("C:\\OUT.TXT");
  Command(3301, CMDSRC_OTHER);
  AnswerFile("C:\\OUT.TXT");
  Command(3301, CMDSRC_OTHER);
  EXPECT_STREQ(pchWriteWindow, "C:\\OUT.TXT");
  auto lines = FileLines("OUT.TXT");
  // Two reports of a header and two applications make 6 lines, and the second report starts at
  // index 3.
  ASSERT_EQ(lines.size(), 6u);
  for (size_t report : {0u, 3u}) {
    ExpectHeader(lines[report], "Application");
    EXPECT_EQ(lines[report + 1], "Alpha");
    EXPECT_EQ(lines[report + 2], "Beta");
  }
  EXPECT_TRUE(OutputFree());
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniBoxPrintTest, KeysAndValueReportsCarryTheirSelectionsAndNamesUnchanged) {
  SelectKey("Alpha", "K%s%n");
  AnswerFile("C:\\KEYS.TXT");
  Command(3311, CMDSRC_OTHER);
  auto keys = FileLines("KEYS.TXT");
  ASSERT_EQ(keys.size(), 4u);
  ExpectHeader(keys[0], "Key Name");
  EXPECT_EQ(keys[1], "Current Application is Alpha");
  EXPECT_EQ(keys[2], "K1");
  EXPECT_EQ(keys[3], "K%s%n");

  // The file dialog starts at the file written last.
  std::string offered;
  PlatDriverExpectDialog(DID_FILE_DIALOG, [&](HWND dlg) {
    // The offered name is read before the next line overwrites it.
    offered = PlatDriverItemText(dlg, DID_FILENAME_ED);
    WinSetDlgItemText(dlg, DID_FILENAME_ED, "C:\\VALUE.TXT");
    PlatDriverPressButton(dlg, DID_OK);
  });
  Command(3321, CMDSRC_OTHER);
  EXPECT_NE(offered.find("KEYS.TXT"), std::string::npos) << offered;
  auto value = FileLines("VALUE.TXT");
  ASSERT_EQ(value.size(), 5u);
  ExpectHeader(value[0], "Key Value");
  EXPECT_EQ(value[1], "Current Application is Alpha");
  EXPECT_EQ(value[2], "Current Key is K%s%n");
  EXPECT_EQ(value[3], "0000: 3031 3233 3435 3637 \"01234567\"");
  // The value is ten digits and a zero byte, 11 in all, so the second line holds three. Their hex
  // text ends at column 13, and 13 blanks bring the quote to column 26, where it stands on a full
  // line.
  EXPECT_EQ(value[4], "0008: 3839 00" + std::string(13, ' ') + "\"89.\"");
}

TEST_F(IniBoxPrintTest, WriteMessagesLeaveTheOutputFreeForTheNextFill) {
  // Cancel writes nothing.
  PlatDriverExpectDialog(DID_FILE_DIALOG, [](HWND dlg) { PlatDriverPressButton(dlg, DID_CANCEL); });
  Command(3301, CMDSRC_OTHER);
  EXPECT_TRUE(OutputFree());

  // A file that cannot be opened for appending.
  std::filesystem::create_directories(dir_ + "/SUB");
  fixture::WriteFileBytes(dir_ + "/SUB/LOCKED.TXT", {});
  HFILE held = 0;
  ULONG action = 0;
  // The handle denies others reading and writing, so the program's own open of the file fails
  // until DosClose.
  ASSERT_EQ(DosOpen("C:\\SUB\\LOCKED.TXT", &held, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                    OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE, nullptr),
            NO_ERROR);
  PlatDriverExpectMessageBox("Cannot open", MBID_OK);
  AnswerFile("C:\\SUB\\LOCKED.TXT");
  Command(3301, CMDSRC_OTHER);
  DosClose(held);
  auto boxes = PlatDriverMessageBoxes();
  // A single box proves that the cancelled dialog before it reported nothing.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(std::regex_match(boxes[0].text, std::regex("Cannot open C:\\\\SUB\\\\LOCKED\\.TXT, Error=\\d+")))
      << boxes[0].text;
  // A fill waits for this semaphore, so an error path that left it reset would hold up the
  // selection below.
  EXPECT_TRUE(OutputFree());

  // The fill after them runs.
  SelectApp("Beta");
  EXPECT_EQ(PlatCtlListItems(hwndKeyListbox), (std::vector<std::string>{"B1", "B2"}));
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniBoxPrintTest, PanesPrintTheirReportsWithoutLineEnds) {
  Command(3302, CMDSRC_OTHER);
  SelectKey("Alpha", "K%s%n");
  Command(3322, CMDSRC_OTHER);
  // An empty value: the header and the two selection lines only.
  SelectKey("Beta", "B2");
  Command(3322, CMDSRC_OTHER);
  EXPECT_EQ(sThreadCount, 0);
  EXPECT_TRUE(OutputFree());

  auto jobs = PlatSplRecordedJobs();
  // The jobs are in the order of the commands: the applications, the value of K%s%n, then the
  // empty value.
  ASSERT_EQ(jobs.size(), 3u);
  auto apps = PlatSplJobTexts(jobs[0]);
  ASSERT_EQ(apps.size(), 3u);
  ExpectHeader(apps[0], "Application");
  EXPECT_EQ(apps[1], "Alpha");
  EXPECT_EQ(apps[2], "Beta");
  auto value = PlatSplJobTexts(jobs[1]);
  ASSERT_EQ(value.size(), 5u);
  EXPECT_EQ(value[2], "Current Key is K%s%n");
  EXPECT_EQ(value[3], "0000: 3031 3233 3435 3637 \"01234567\"");
  EXPECT_EQ(value[4], "0008: 3839 00" + std::string(13, ' ') + "\"89.\"");
  auto empty = PlatSplJobTexts(jobs[2]);
  ASSERT_EQ(empty.size(), 3u);
  ExpectHeader(empty[0], "Key Value");
  EXPECT_EQ(empty[1], "Current Application is Beta");
  EXPECT_EQ(empty[2], "Current Key is B2");
  for (const auto& job : jobs) EXPECT_TRUE(job.ended && job.closed);
  EXPECT_EQ(fSysLogErr, 0u);
}

TEST_F(IniBoxPrintTest, WithoutAPrinterThePrintEndsQuietlyAndGivesEverythingBack) {
  // With an empty default printer name the print stops at its message, before any job is recorded.
  ASSERT_TRUE(fixture::SetDefaultPrinter(""));
  PlatDriverExpectMessageBox("The Default Printer could not be found.", MBID_OK);
  Command(3312, CMDSRC_OTHER);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"The Default Printer could not be found."});
  EXPECT_EQ(sThreadCount, 0);
  EXPECT_TRUE(OutputFree());
  EXPECT_EQ(fSysLogErr, 0u);
  EXPECT_TRUE(PlatSplRecordedJobs().empty());
}

TEST_F(IniBoxPrintTest, ASecondOutputWhileAPrintRunsIsRefusedWithTheErrorBeep) {
  // Earlier beeps are dropped so that the count below covers the two refusals alone.
  PlatDriverClearBeeps();
  // The print fetches its items from this thread, so it waits here until
  // the queue is served.
  WinSendMsg(hwndMain, WM_COMMAND, MPFROMSHORT(3302), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
  // The semaphore is already reset when WinSendMsg returns, which is why the next two commands are
  // refused at once.
  EXPECT_FALSE(OutputFree());
  WinSendMsg(hwndMain, WM_COMMAND, MPFROMSHORT(3312), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
  WinSendMsg(hwndMain, WM_COMMAND, MPFROMSHORT(3301), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
  auto beeps = PlatDriverBeeps();
  EXPECT_EQ(std::count(beeps.begin(), beeps.end(), static_cast<ULONG>(WA_ERROR)), 2);
  Settle();
  EXPECT_TRUE(OutputFree());
  // The refused commands were dropped, not queued: after Settle there is one job, the header and
  // two applications.
  EXPECT_EQ(PlatSplRecordedJobs().size(), 1u);
  EXPECT_EQ(PrintedLines().size(), 3u);
}

TEST_F(IniBoxPrintTest, AnOutputStartedDuringAFillWaitsForItsEnd) {
  SelectApp("Alpha");
  // The user picks Beta; before its Keys list has been filled, the pane
  // key asks for the print of the Keys list.
  LONG beta = IndexOf(hwndAppListbox, "Beta");
  ASSERT_TRUE(PlatCtlUserSelectItem(hwndAppListbox, beta, FALSE));
  // Messages one at a time up to the selection, which starts the fill:
  // its steps then wait for this thread.
  QMSG qmsg;
  // Pump would run the fill to its end, so messages are dispatched singly and the loop stops right
  // after the selection. The count rises only when the queue is empty, which allows about 5000
  // sleeps of 1 ms.
  for (int waited = 0; sOldAppSelect != beta && waited < 5000;) {
    if (WinPeekMsg(habMain, &qmsg, 0, 0, 0, PM_REMOVE)) {
      WinDispatchMsg(habMain, &qmsg);
    } else {
      DosSleep(1);
      ++waited;
    }
  }
  ASSERT_EQ(sOldAppSelect, beta);
  ASSERT_EQ(sFillsRunning, 1);
  WinSendMsg(hwndMain, WM_COMMAND, MPFROMSHORT(3312), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
  Settle();
  auto printed = PrintedLines();
  // The header, the application line and Beta's two keys; Alpha's keys here would mean that the
  // print did not wait.
  ASSERT_EQ(printed.size(), 4u);
  EXPECT_EQ(printed[1], "Current Application is Beta");
  EXPECT_EQ(printed[2], "B1");
  EXPECT_EQ(printed[3], "B2");
}

TEST_F(IniBoxPrintTest, AValuePrintRacingARefillPrintsTheValueItStartedWith) {
  // 4096 bytes at 8 a line give the 512 lines checked below.
  fixture::Bytes big(4096);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<BYTE>(i);
  ASSERT_TRUE(PrfWriteProfileData(hiniCurrent, "Alpha", "Big", big.data(), static_cast<ULONG>(big.size())));
  // The key was written straight into the profile, so the lists have to be read again before it
  // can be selected.
  Command(INI_CMD_REFRESH, CMDSRC_OTHER);
  SelectKey("Alpha", "Big");
  ASSERT_EQ(sMLECount, 512);
  std::vector<std::string> shown;
  // Copies are kept because the refill below frees the lines they come from.
  for (LONG i = 0; i < sMLECount; ++i) shown.emplace_back(pmleLines[i]->FullLine);

  for (int round = 0; round < 3; ++round) {
    // Sent without settling, so the print is still under way when IniResetMLE starts the refill.
    WinSendMsg(hwndMain, WM_COMMAND, MPFROMSHORT(3322), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
    // The refill frees the shown dump at once; its thread waits for the print.
    IniResetMLE(pchKeySelect);
    Settle();
  }
  auto jobs = PlatSplRecordedJobs();
  ASSERT_EQ(jobs.size(), 3u);
  for (const auto& job : jobs) {
    auto printed = PlatSplJobTexts(job);
    ASSERT_EQ(printed.size(), 3u + shown.size());
    // The first three printed lines are the header and the two selections. Dump lines end in a
    // line feed that the printed text lacks, so it is added for the comparison.
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(printed[3 + i] + "\n", shown[i]) << i;
  }
  EXPECT_EQ(sMLECount, 512);
  EXPECT_EQ(fSysLogErr, 0u);
}

}  // namespace
