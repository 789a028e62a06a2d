// The error exit: the first failure, the routine trace, the 704 question,
// tools-mode ends, the worker's hand-over to the window thread, the PM
// error capture and the message ring.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/inidump.h"
#include "tests/core/coretest.h"

namespace {

using coretest::IniCoreTest;
using coretest::Inbox;

// The dialog handler runs inside IniErrorExit, so the flag it sets shows that the dump came up
// before the call returned, with no message or second report needed.
TEST_F(IniCoreTest, FirstErrorWithNoFileShownRunsTheDumpAtOnce) {
  bool shown = false;
  PlatDriverExpectDialog(101, [&](HWND dlg) {
    shown = true;
    EXPECT_EQ(PlatDriverItemText(dlg, DID_DUMP_LOGIC), "620");
    EXPECT_EQ(PlatDriverItemText(dlg, DID_DUMP_AREA), "Drive or Directory Manipulation Error");
    PlatDriverPressButton(dlg, DID_CANCEL);
  });
  // Must be set before the call: the exit copies aprDosErr into aprSysDosErr, which is checked
  // below as 32.
  aprDosErr = 32;
  IniErrorExit(620, 103);
  EXPECT_TRUE(shown);
  EXPECT_EQ(fSysLogErr, 620u);
  EXPECT_EQ(usSysErrorRoutine, 103u);
  EXPECT_EQ(aprSysDosErr, 32u);
}

// The first error opens the trace but is not entered in it: 103 goes to usSysErrorRoutine, while
// the later reports of 1 fill slots 0 to 29 with ids 1 to 30. Ids 31 and 32 find the trace full
// and are dropped.
TEST_F(IniCoreTest, TraceKeepsThirtyRoutineIds) {
  CancelDumps();
  IniErrorExit(620, 103);
  for (ULONG id = 1; id <= 32; ++id) IniErrorExit(1, id);
  EXPECT_EQ(sErrTraceNext, 30);
  for (ULONG i = 0; i < 30; ++i) EXPECT_EQ(aprErrTrace[i], i + 1);

  char buffer[64] = "untouched";
  // The index counts from zero, so entry 4 holds routine id 5.
  IniDumpErrRtn(buffer, 4);
  EXPECT_STREQ(buffer, "Error Routine seq=4/4 Routine=5");
  std::snprintf(buffer, sizeof buffer, "untouched");
  // 30 is one past the last slot; such an index leaves the caller's buffer as it was.
  IniDumpErrRtn(buffer, 30);
  EXPECT_STREQ(buffer, "untouched");
}

TEST_F(IniCoreTest, SecondErrorAfterContinueRestartsTheTraceOverTheOldEntries) {
  CancelDumps(2);
  IniErrorExit(620, 103);
  for (ULONG id = 1; id <= 5; ++id) IniErrorExit(1, id);
  // The dump's Continue.
  fSysLogErr = 0;
  fContinueError = TRUE;
  IniErrorExit(0, 200);  // a success ends the continue state
  IniErrorExit(625, 96);
  IniErrorExit(1, 77);
  EXPECT_EQ(fSysLogErr, 625u);
  // 625 set the index back to 0 and 77 took slot 0. Slots are not cleared, so only entries below
  // sErrTraceNext belong to the current error.
  EXPECT_EQ(sErrTraceNext, 1);
  EXPECT_EQ(aprErrTrace[0], 77u);
  EXPECT_EQ(aprErrTrace[1], 2u);  // left from the first error
}

// A report of 1 adds to the trace while an error is pending; with none pending it counts as a
// first error itself.
TEST_F(IniCoreTest, ReportOfOneWithNothingPendingOpensTheDump) {
  CancelDumps();
  IniErrorExit(1, 50);
  EXPECT_EQ(fSysLogErr, 1u);
  EXPECT_EQ(PlatDriverUnanswered(), 0u);
}

TEST_F(IniCoreTest, WriteFailureQuestionYesContinuesUntilAnotherReport) {
  PlatDriverExpectMessageBox("An Attempt to Write to an INI File has Failed.", MBID_YES);
  IniErrorExit(704, 54);
  EXPECT_EQ(fSysLogErr, 0u);
  EXPECT_TRUE(fContinueError);
  auto boxes = PlatDriverMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "An Attempt to Write to an INI File has Failed.\n\nIf you know what caused the error and would "
            "like to continue, Reply YES. Otherwise the Error Dump Dialog will be displayed with a Logic "
            "Error of 704.\n\nThere are conditions where continuing will cause a subsequent error.");
  EXPECT_EQ(boxes[0].caption, "Veltrane");
  EXPECT_EQ(boxes[0].style & 0x0F, MB_YESNO);
  EXPECT_TRUE(boxes[0].style & MB_WARNING);

  // The callers' reports of the same failure change nothing.
  IniErrorExit(1, 10);
  IniErrorExit(static_cast<ULONG>(-1), 11);
  IniErrorExit(704, 12);
  EXPECT_EQ(fSysLogErr, 0u);
  // Still the routine that reported the 704: ignored reports do not overwrite it with 10, 11 or
  // 12.
  EXPECT_EQ(usErrorRoutine, 54u);
  EXPECT_TRUE(fContinueError);

  // A success ends the state; the next failure opens the dump.
  IniErrorExit(0, 13);
  EXPECT_FALSE(fContinueError);
  CancelDumps();
  IniErrorExit(1, 14);
  EXPECT_EQ(fSysLogErr, 1u);
}

TEST_F(IniCoreTest, WriteFailureQuestionNoMakesTheErrorPending) {
  PlatDriverExpectMessageBox("An Attempt to Write", MBID_NO);
  CancelDumps();
  IniErrorExit(704, 54);
  EXPECT_EQ(fSysLogErr, 704u);
  EXPECT_FALSE(fContinueError);
}

// Both successes are reported before the queue is pumped, so an inbox of exactly one message shows
// that routine 16 posted nothing.
TEST_F(IniCoreTest, ToolsModeEndsOnTheSuccessOfItsRoutineOnly) {
  hwndObject = MakeRecorder();
  fToolsSpecial = TRUE;
  sToolsMode = 2;
  ulToolsRoutine = 15;
  IniErrorExit(0, 16);
  IniErrorExit(0, 15);
  PlatDriverPump();
  ASSERT_EQ(Inbox().size(), 1u);
  EXPECT_EQ(Inbox()[0].msg, WM_USER + 74);
  EXPECT_EQ(LONGFROMMP(Inbox()[0].mp1), 15u);
}

// A first error lowers sToolsMode from 2 to 1 and clears ulToolsRoutine, so a later success of
// routine 15 no longer matches.
TEST_F(IniCoreTest, ToolsModeAfterAFirstErrorNoLongerEndsOnSuccess) {
  hwndObject = MakeRecorder();
  fToolsSpecial = TRUE;
  sToolsMode = 2;
  ulToolsRoutine = 15;
  CancelDumps();
  IniErrorExit(620, 103);
  EXPECT_EQ(sToolsMode, 1);
  EXPECT_EQ(ulToolsRoutine, 0u);
  IniErrorExit(0, 15);
  PlatDriverPump();
  // The dump dialog's own end ends the tool; the routine's success does not.
  for (const auto& received : Inbox()) {
    EXPECT_FALSE(received.msg == WM_USER + 74 && LONGFROMMP(received.mp1) == 15);
  }
}

// YES leaves no error pending, so the mode and the awaited routine survive, unlike after a 620.
TEST_F(IniCoreTest, ToolAnsweredYesToTheWriteQuestionCanStillEnd) {
  hwndObject = MakeRecorder();
  fToolsSpecial = TRUE;
  sToolsMode = 2;
  ulToolsRoutine = 15;
  PlatDriverExpectMessageBox("An Attempt to Write", MBID_YES);
  IniErrorExit(704, 54);
  EXPECT_EQ(sToolsMode, 2);
  EXPECT_EQ(ulToolsRoutine, 15u);
  IniErrorExit(0, 15);
  PlatDriverPump();
  ASSERT_EQ(Inbox().size(), 1u);
  EXPECT_EQ(Inbox()[0].msg, WM_USER + 74);
}

TEST_F(IniCoreTest, WorkerFailureWithAFileShownHandsTheDumpToTheWindowThread) {
  hwndMain = MakeRecorder();
  static char shown[] = "C:\\TEST.INI";
  pchCurrentWindow = shown;
  std::thread worker([] {
    HAB hab = 0;
    HMQ hmq = 0;
    IniThreadInit(&hab, &hmq);
    // Waits in the thread exit until the window thread posts the semaphore.
    IniThreadErrorExit(1101, 62);
    IniThreadEnd(hab, hmq);
  });
  ASSERT_TRUE(PlatDriverWaitFor([] { return fSysLogErr.load() == 1101; }, 5000));
  // The hand-over is a posted message, so this thread has to pump its own queue on every try.
  ASSERT_TRUE(PlatDriverWaitFor([] {
    PlatDriverPump();
    return !Inbox().empty();
  }, 5000));
  EXPECT_EQ(Inbox()[0].msg, WM_COMMAND);
  EXPECT_EQ(SHORT1FROMMP(Inbox()[0].mp1), INI_CMD_DUMP);
  EXPECT_EQ(SHORT1FROMMP(Inbox()[0].mp2), CMDSRC_OTHER);
  // Starts at a value other than 0, so that the 0 below can only come from the query: nobody has
  // released the worker yet.
  ULONG posts = 99;
  DosQueryEventSem(hevDumpWorking, &posts);
  EXPECT_EQ(posts, 0u);
  // Must come before the join; the worker is blocked on this semaphore, and joining first would
  // never return.
  DosPostEventSem(hevDumpWorking);  // the dump dialog has ended
  worker.join();
  pchCurrentWindow = nullptr;
}

TEST_F(IniCoreTest, PMErrorCaptureSkipsObjectNotFoundUnlessTesting) {
  PlatSetPMError(PMERR_OBJECT_NOT_FOUND);
  IniGetPMError(habMain, FALSE, FALSE, FALSE);
  EXPECT_EQ(idPMError, 0u);
  PlatSetPMError(PMERR_OBJECT_NOT_FOUND);
  IniGetPMError(habMain, FALSE, FALSE, TRUE);
  // An error id also carries a severity in its high word; the macro leaves just the code.
  EXPECT_EQ(ERRORIDERROR(idPMTest), PMERR_OBJECT_NOT_FOUND);
  // Only the first test capture is kept.
  PlatSetPMError(PMERR_INI_OPEN_FAILED);
  IniGetPMError(habMain, FALSE, FALSE, TRUE);
  EXPECT_EQ(ERRORIDERROR(idPMTest), PMERR_OBJECT_NOT_FOUND);

  PlatSetPMError(PMERR_INI_OPEN_FAILED);
  IniGetPMError(habMain, FALSE, FALSE, FALSE);
  EXPECT_EQ(ERRORIDERROR(idPMError), PMERR_INI_OPEN_FAILED);
  ASSERT_NE(pszPMError, nullptr);
  EXPECT_STREQ(pszPMError, "Could Not Open INI File");
  IniGetPMError(habMain, FALSE, TRUE, FALSE);
  EXPECT_EQ(idPMError, 0u);
  EXPECT_EQ(pszPMError, nullptr);
}

TEST_F(IniCoreTest, MessageRingWrapsAndWritesTheRecordFile) {
  std::string path = dir_ + "/record.txt";
  pfMessageRecord = std::fopen(path.c_str(), "w");
  ASSERT_NE(pfMessageRecord, nullptr);
  // The ring may already hold messages, so the first one lands in the slot after sCurMessage,
  // wrapping at the end, or in slot 0 when no ring exists yet.
  LONG start = pmsgMain == nullptr ? 0 : (sCurMessage + 1) % INI_MSG_RING;
  for (ULONG i = 0; i < 101; ++i) {
    ASSERT_EQ(IniRecordMessage(0x1234, WM_USER + i, MPFROMLONG(i), MPFROMLONG(0xAB), i, 2), 0u);
  }
  // Closing flushes the text for the read below, and the pointer is cleared so that nothing is
  // recorded to a closed file.
  std::fclose(pfMessageRecord);
  pfMessageRecord = nullptr;
  // The 101st message took the place of the first.
  EXPECT_EQ(sCurMessage, start);
  EXPECT_EQ(pmsgMain[start].Msg, WM_USER + 100);
  // With start 0, messages 0 to 99 fill slots 0 to 99 and message 100 returns to slot 0; slot 1
  // still holds message 1.
  EXPECT_EQ(pmsgMain[(start + 1) % INI_MSG_RING].Msg, WM_USER + 1);

  std::ifstream in(path);
  std::string first;
  std::getline(in, first);
  std::istringstream words(first);
  std::string loc, time;
  words >> loc;
  EXPECT_EQ(loc.rfind("Msg", 0), 0u);
  size_t at = first.find(" Time=");
  ASSERT_NE(at, std::string::npos);
  // The standard 24-character date text follows.
  std::string rest = first.substr(at + 6 + 24);
  // Values are written in hex: WM_USER is 0x1000, and the first message has i = 0, hence mp1=0 and
  // us1=0.
  EXPECT_EQ(rest, " Window=1234 Msg=1000 mp1=0 mp2=AB us1=0 us2=2");
}

}  // namespace
