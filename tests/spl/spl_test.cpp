// Print jobs on the recording printer: the document cycle, the metrics the
// job reads, text positions and the faults a printing thread must survive.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/pm/winerror.h"
#include "platform/spl/spl.h"
#include "platform/spl/splbackend.h"

namespace {

// Drives the printing calls against a backend that keeps jobs in memory, then compares the
// recorded jobs with what was drawn. The usual path is a queued device context, a presentation
// space associated with it, a started document, text and page breaks, then the end of the document
// and the release of both handles. The backend is shared by the process, so each test installs its
// own before opening anything. Refused calls are checked by their return value and often by the
// last error, which is read straight after the call.
struct Job {
  HDC hdc = 0;
  HPS hps = 0;
};

// The count 4 covers the structure's fields up to pszDataType. With 3 the open is refused, as
// OpenRefusesWhatIsNotAQueuedJob shows.
HDC OpenQueued(PCSZ queue, PCSZ driver, const DRIVDATA* driv) {
  DEVOPENSTRUC dop;
  dop.pszLogAddress = queue;
  dop.pszDriverName = driver;
  dop.pdriv = driv;
  dop.pszDataType = "PM_Q_STD";
  return DevOpenDC(1, OD_QUEUED, "*", 4, &dop, 0);
}

// If the context cannot be opened, both handles stay 0 and no presentation space is attempted. The
// size passed names no page of its own, so the page is the device's, 800 by 1200 in the first
// test.
Job OpenJob() {
  Job job;
  job.hdc = OpenQueued("LPT1Q", "IBMNULL", nullptr);
  if (job.hdc) {
    SIZEL size;
    job.hps = GpiCreatePS(1, job.hdc, &size, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
  }
  return job;
}

// Results are ignored because some tests arrive here with the document already aborted. The
// presentation space is detached and destroyed before its context is closed.
void CloseJob(const Job& job) {
  DevEscape(job.hdc, DEVESC_ENDDOC, 0, nullptr, nullptr, nullptr);
  GpiAssociate(job.hps, 0);
  GpiDestroyPS(job.hps);
  DevCloseDC(job.hdc);
}

// The length is passed explicitly, so an empty text is a real call with count 0.
LONG Draw(HPS hps, LONG x, LONG y, const std::string& text) {
  POINTL at{x, y};
  return GpiCharStringAt(hps, &at, static_cast<LONG>(text.size()), text.c_str());
}

}  // namespace

TEST(Spl, DocumentWithPagesIsRecordedAsDrawn) {
  PlatSplUseRecorder();
  Job job = OpenJob();
  ASSERT_NE(job.hdc, 0u);
  ASSERT_NE(job.hps, 0u);

  SIZEL page;
  EXPECT_NE(GpiQueryPS(job.hps, &page), static_cast<ULONG>(GPI_ERROR));
  EXPECT_EQ(page.cx, 800);
  EXPECT_EQ(page.cy, 1200);
  SIZEF box;
  ASSERT_TRUE(GpiQueryCharBox(job.hps, &box));
  // The box is in fixed-point numbers; FIXEDINT takes the whole part. The later positions follow
  // from this 10 by 20 cell.
  EXPECT_EQ(FIXEDINT(box.cx), 10);
  EXPECT_EQ(FIXEDINT(box.cy), 20);
  LONG caps[4] = {};
  ASSERT_TRUE(DevQueryCaps(job.hdc, CAPS_WIDTH, 4, caps));
  EXPECT_EQ(caps[0], 800);
  EXPECT_EQ(caps[3], 20);

  const char name[] = "Veltrane";
  // The length leaves out the terminating zero: 8 for this name, and the recorded docName has to
  // match without an extra character.
  ASSERT_EQ(DevEscape(job.hdc, DEVESC_STARTDOC, sizeof(name) - 1, reinterpret_cast<const BYTE*>(name), nullptr,
                      nullptr),
            DEV_OK);
  // 1180 is the page height 1200 less one 20-pel line, the baseline of the top line.
  EXPECT_EQ(Draw(job.hps, 0, 1180, "first"), GPI_OK);
  POINTL current;
  ASSERT_TRUE(GpiQueryCurrentPosition(job.hps, &current));
  // Drawing moves the current position by the width of the text: 5 characters of 10 pels from x 0
  // give 50, with y unchanged.
  EXPECT_EQ(current.x, 50);
  EXPECT_EQ(current.y, 1180);
  EXPECT_EQ(DevEscape(job.hdc, DEVESC_NEWFRAME, 0, nullptr, nullptr, nullptr), DEV_OK);
  // GpiCharString takes no point and draws at the current position, so the move places the first
  // line of the new page.
  POINTL top{0, 1180};
  ASSERT_TRUE(GpiMove(job.hps, &top));
  EXPECT_EQ(GpiCharString(job.hps, 6, "second"), GPI_OK);
  CloseJob(job);

  std::vector<PlatRecordedJob> jobs = PlatSplRecordedJobs();
  ASSERT_EQ(jobs.size(), 1u);
  const PlatRecordedJob& rec = jobs[0];
  EXPECT_EQ(rec.target.queue, "LPT1Q");
  EXPECT_EQ(rec.target.driver, "IBMNULL");
  EXPECT_EQ(rec.target.device, "");
  EXPECT_EQ(rec.target.dataType, "PM_Q_STD");
  EXPECT_EQ(rec.docName, "Veltrane");
  EXPECT_TRUE(rec.started && rec.ended && rec.closed);
  EXPECT_FALSE(rec.aborted);
  // One page break makes two pages: text drawn before it stays on page 0, and text after it goes
  // to page 1.
  ASSERT_EQ(rec.pages.size(), 2u);
  ASSERT_EQ(rec.pages[0].lines.size(), 1u);
  EXPECT_EQ(rec.pages[0].lines[0].text, "first");
  EXPECT_EQ(rec.pages[0].lines[0].y, 1180);
  ASSERT_EQ(rec.pages[1].lines.size(), 1u);
  EXPECT_EQ(rec.pages[1].lines[0].text, "second");
  EXPECT_EQ(PlatSplJobTexts(rec), (std::vector<std::string>{"first", "second"}));
}

TEST(Spl, DriverDataNamesTheDevice) {
  PlatSplUseRecorder();
  DRIVDATA driv;
  std::strcpy(driv.szDeviceName, "HP LaserJet 4");
  HDC hdc = OpenQueued("PRINTQ", "LASERJET", &driv);
  ASSERT_NE(hdc, 0u);
  EXPECT_EQ(DevCloseDC(hdc), DEV_OK);
  // A device name filling all 32 characters has no terminating zero.
  std::memset(driv.szDeviceName, 'D', sizeof(driv.szDeviceName));
  // The name now fills the array to its last byte, so reading must stop at 32 characters instead
  // of looking for a zero.
  hdc = OpenQueued("PRINTQ", "LASERJET", &driv);
  ASSERT_NE(hdc, 0u);
  DevCloseDC(hdc);
  std::vector<PlatRecordedJob> jobs = PlatSplRecordedJobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].target.device, "HP LaserJet 4");
  EXPECT_EQ(jobs[0].target.driver, "LASERJET");
  EXPECT_EQ(jobs[1].target.device, std::string(32, 'D'));
  // A context opened and closed without a document still counts as a job, but one that never
  // started.
  EXPECT_FALSE(jobs[0].started);
}

TEST(Spl, CharacterPositionsIncludeTheEnd) {
  PlatSplUseRecorder();
  Job job = OpenJob();
  POINTL start{30, 100};
  POINTL pos[6];
  // Five characters give six positions, the last being where the text ends: 30 + 10 * 5 = 80. The
  // array must therefore hold one more element than the count.
  ASSERT_TRUE(GpiQueryCharStringPosAt(job.hps, &start, 0, 5, "a b c", nullptr, pos));
  for (int i = 0; i <= 5; ++i) {
    EXPECT_EQ(pos[i].x, 30 + 10 * i);
    EXPECT_EQ(pos[i].y, 100);
  }
  // Positions need no document.
  EXPECT_FALSE(PlatSplRecordedJobs()[0].started);
  CloseJob(job);
}

TEST(Spl, NoPrinterFailsTheOpen) {
  // No backend at all and a recorder told to have no printer must look alike to the caller: handle
  // 0 and the same error.
  PlatSplSetBackend(nullptr);
  EXPECT_EQ(OpenQueued("LPT1Q", "IBMNULL", nullptr), 0u);
  EXPECT_EQ(ERRORIDERROR(WinGetLastError(1)), PMERR_SPL_NO_PRINTER);

  PlatRecorderOptions options;
  options.noPrinter = true;
  PlatSplUseRecorder(options);
  EXPECT_EQ(OpenQueued("LPT1Q", "IBMNULL", nullptr), 0u);
  EXPECT_EQ(ERRORIDERROR(WinGetLastError(1)), PMERR_SPL_NO_PRINTER);
  EXPECT_TRUE(PlatSplRecordedJobs().empty());
}

TEST(Spl, OpenRefusesWhatIsNotAQueuedJob) {
  PlatSplUseRecorder();
  DEVOPENSTRUC dop;
  dop.pszLogAddress = "LPT1Q";
  dop.pszDriverName = "IBMNULL";
  dop.pszDataType = "PM_Q_STD";
  struct Case {
    const char* what;
    LONG type;
    PCSZ token;
    LONG count;
    const DEVOPENSTRUC* data;
  } cases[] = {
      {"direct", OD_DIRECT, "*", 4, &dop},
      {"too few fields", OD_QUEUED, "*", 3, &dop},
      {"no fields", OD_QUEUED, "*", 4, nullptr},
      {"other token", OD_QUEUED, "PRINTER", 4, &dop},
  };
  // Each row departs from an accepted open in one argument, so a failure points at that check; the
  // row's text names it in the output.
  for (const Case& c : cases) {
    EXPECT_EQ(DevOpenDC(1, c.type, c.token, c.count, c.data, 0), 0u) << c.what;
    EXPECT_EQ(ERRORIDERROR(WinGetLastError(1)), PMERR_INVALID_PARAMETER) << c.what;
  }
  // An empty queue name and a missing driver name are refused as well. The last check makes sure
  // that no refused open left a job behind.
  EXPECT_EQ(OpenQueued("", "IBMNULL", nullptr), 0u);
  EXPECT_EQ(OpenQueued("LPT1Q", nullptr, nullptr), 0u);
  EXPECT_TRUE(PlatSplRecordedJobs().empty());
}

TEST(Spl, DrawingAndPagesNeedADocument) {
  PlatSplUseRecorder();
  Job job = OpenJob();
  // A context and an associated presentation space are not enough: drawing, a page break and
  // ending all fail until STARTDOC succeeds.
  EXPECT_EQ(Draw(job.hps, 0, 0, "x"), GPI_ERROR);
  EXPECT_EQ(ERRORIDERROR(WinGetLastError(1)), PMERR_NOT_IN_DOC);
  EXPECT_EQ(DevEscape(job.hdc, DEVESC_NEWFRAME, 0, nullptr, nullptr, nullptr), DEVESC_ERROR);
  EXPECT_EQ(DevEscape(job.hdc, DEVESC_ENDDOC, 0, nullptr, nullptr, nullptr), DEVESC_ERROR);
  // An unknown escape code has its own result, distinct from the error for a known code used at
  // the wrong time.
  EXPECT_EQ(DevEscape(job.hdc, 999, 0, nullptr, nullptr, nullptr), DEVESC_NOTIMPLEMENTED);
  ASSERT_EQ(DevEscape(job.hdc, DEVESC_STARTDOC, 0, nullptr, nullptr, nullptr), DEV_OK);
  // Documents do not nest; a second start fails and leaves the first one open, as the drawing
  // after it shows.
  EXPECT_EQ(DevEscape(job.hdc, DEVESC_STARTDOC, 0, nullptr, nullptr, nullptr), DEVESC_ERROR);
  EXPECT_EQ(Draw(job.hps, 0, 0, ""), GPI_OK);
  CloseJob(job);
  EXPECT_EQ(PlatSplRecordedJobs()[0].docName, "");
}

TEST(Spl, ClosingTheContextEndsAnOpenDocumentAndReleasesThePS) {
  PlatSplUseRecorder();
  Job job = OpenJob();
  ASSERT_EQ(DevEscape(job.hdc, DEVESC_STARTDOC, 0, nullptr, nullptr, nullptr), DEV_OK);
  EXPECT_EQ(Draw(job.hps, 0, 1180, "kept"), GPI_OK);
  EXPECT_EQ(DevCloseDC(job.hdc), DEV_OK);
  // The handle is dead after the first close, so a second close reports an invalid context.
  EXPECT_EQ(DevCloseDC(job.hdc), DEV_ERROR);
  EXPECT_EQ(ERRORIDERROR(WinGetLastError(1)), PMERR_INV_HDC);
  // The presentation space outlives its context but has nothing to draw on. It must still be
  // destroyed by its owner, which works exactly once.
  EXPECT_EQ(Draw(job.hps, 0, 1160, "lost"), GPI_ERROR);
  SIZEL page;
  EXPECT_EQ(GpiQueryPS(job.hps, &page), static_cast<ULONG>(GPI_ERROR));
  EXPECT_TRUE(GpiDestroyPS(job.hps));
  EXPECT_FALSE(GpiDestroyPS(job.hps));
  // Closing without ENDDOC still marks the document as ended, and the text drawn before the close
  // is kept.
  PlatRecordedJob rec = PlatSplRecordedJobs()[0];
  EXPECT_TRUE(rec.ended && rec.closed);
  EXPECT_EQ(PlatSplJobTexts(rec), std::vector<std::string>{"kept"});
}

TEST(Spl, AbortedDocumentIsMarked) {
  PlatSplUseRecorder();
  Job job = OpenJob();
  DevEscape(job.hdc, DEVESC_STARTDOC, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(DevEscape(job.hdc, DEVESC_ABORTDOC, 0, nullptr, nullptr, nullptr), DEV_OK);
  // CloseJob sends ENDDOC after the abort, yet the job must stay aborted and not become ended.
  CloseJob(job);
  PlatRecordedJob rec = PlatSplRecordedJobs()[0];
  EXPECT_TRUE(rec.aborted);
  EXPECT_FALSE(rec.ended);
}

TEST(Spl, RecorderFaultsFailTheirCalls) {
  PlatRecorderOptions options;
  options.failMetrics = true;
  options.failCharBox = true;
  // These two count calls from 1 and fail only the call with that number: with 2, the first and
  // third calls succeed.
  options.failPositionsAt = 2;
  options.failDrawAt = 2;
  PlatSplUseRecorder(options);
  Job job = OpenJob();
  SIZEL page;
  EXPECT_EQ(GpiQueryPS(job.hps, &page), static_cast<ULONG>(GPI_ERROR));
  EXPECT_EQ(ERRORIDERROR(WinGetLastError(1)), PMERR_DEVICE_FAILURE);
  SIZEF box;
  EXPECT_FALSE(GpiQueryCharBox(job.hps, &box));
  LONG caps[1];
  EXPECT_FALSE(DevQueryCaps(job.hdc, CAPS_WIDTH, 1, caps));

  POINTL start{0, 0};
  POINTL pos[3];
  EXPECT_TRUE(GpiQueryCharStringPosAt(job.hps, &start, 0, 2, "ab", nullptr, pos));
  EXPECT_FALSE(GpiQueryCharStringPosAt(job.hps, &start, 0, 2, "ab", nullptr, pos));
  EXPECT_TRUE(GpiQueryCharStringPosAt(job.hps, &start, 0, 2, "ab", nullptr, pos));

  DevEscape(job.hdc, DEVESC_STARTDOC, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(Draw(job.hps, 0, 40, "one"), GPI_OK);
  EXPECT_EQ(Draw(job.hps, 0, 20, "two"), GPI_ERROR);
  EXPECT_EQ(ERRORIDERROR(WinGetLastError(1)), PMERR_DEVICE_FAILURE);
  // A failed draw does not end the document. The job goes on, and only the failed text is absent
  // from the recording.
  EXPECT_EQ(Draw(job.hps, 0, 0, "three"), GPI_OK);
  CloseJob(job);
  EXPECT_EQ(PlatSplJobTexts(PlatSplRecordedJobs()[0]), (std::vector<std::string>{"one", "three"}));
}

TEST(Spl, PresentationSpaceAssociation) {
  PlatSplUseRecorder();
  HDC hdc = OpenQueued("LPT1Q", "IBMNULL", nullptr);
  SIZEL size;
  // A presentation space not associated yet has no page to tell.
  HPS hps = GpiCreatePS(1, hdc, &size, PU_PELS | GPIA_NOASSOC);
  ASSERT_NE(hps, 0u);
  SIZEL page;
  EXPECT_EQ(GpiQueryPS(hps, &page), static_cast<ULONG>(GPI_ERROR));
  // Association is what gives the space a page: the same query failed just before and succeeds
  // now, and fails again once the space is detached.
  ASSERT_TRUE(GpiAssociate(hps, hdc));
  EXPECT_NE(GpiQueryPS(hps, &page), static_cast<ULONG>(GPI_ERROR));
  // A second presentation space cannot take the same context.
  EXPECT_EQ(GpiCreatePS(1, hdc, &size, PU_PELS | GPIA_ASSOC), 0u);
  EXPECT_EQ(GpiCreatePS(1, hdc, &size, GPIA_ASSOC), 0u);  // only pels
  // 12345 is not a context this test opened, so the call must fail instead of making an unattached
  // space.
  EXPECT_EQ(GpiCreatePS(1, 12345, &size, PU_PELS | GPIA_ASSOC), 0u);
  EXPECT_TRUE(GpiAssociate(hps, 0));
  EXPECT_EQ(GpiQueryPS(hps, &page), static_cast<ULONG>(GPI_ERROR));
  // A given page size is the presentation page, whatever the device.
  SIZEL own{100, 200};
  // Possible only because hps was detached above; while it held the context, a second space was
  // refused.
  HPS hpsOwn = GpiCreatePS(1, hdc, &own, PU_PELS | GPIA_ASSOC);
  ASSERT_NE(hpsOwn, 0u);
  ASSERT_NE(GpiQueryPS(hpsOwn, &page), static_cast<ULONG>(GPI_ERROR));
  EXPECT_EQ(page.cx, 100);
  EXPECT_EQ(page.cy, 200);
  GpiDestroyPS(hpsOwn);
  GpiDestroyPS(hps);
  DevCloseDC(hdc);
}

TEST(Spl, JobsOnTwoThreadsStayApart) {
  PlatSplUseRecorder();
  auto print = [](std::string tag) {
    Job job = OpenJob();
    DevEscape(job.hdc, DEVESC_STARTDOC, 0, nullptr, nullptr, nullptr);
    // With 50 texts the index stays below 60, so y runs from 1180 down to 200 and never wraps to
    // the top.
    for (int i = 0; i < 50; ++i) Draw(job.hps, 0, 1180 - 20 * (i % 60), tag + std::to_string(i));
    CloseJob(job);
  };
  std::thread a(print, "a");
  std::thread b(print, "b");
  a.join();
  b.join();
  std::vector<PlatRecordedJob> jobs = PlatSplRecordedJobs();
  ASSERT_EQ(jobs.size(), 2u);
  for (const PlatRecordedJob& job : jobs) {
    std::vector<std::string> texts = PlatSplJobTexts(job);
    ASSERT_EQ(texts.size(), 50u);
    // Which thread's job is recorded first depends on timing, so the tag is read from the job
    // itself. Each later text must carry the same tag and the next number, which shows that
    // nothing was mixed in, lost or reordered.
    char tag = texts[0][0];
    for (int i = 0; i < 50; ++i) EXPECT_EQ(texts[i], std::string(1, tag) + std::to_string(i));
  }
}
