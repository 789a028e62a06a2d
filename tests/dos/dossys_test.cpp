// Semaphores, threads, sleep, system information, time and environment.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "platform/dos/dosmisc.h"
#include "platform/dos/dossem.h"
#include "platform/dos/dosthread.h"

namespace {

// Checks the return codes of event and mutex semaphores, threads, sleep, system information, time
// texts and environment values. The semaphore tests walk one handle through its states in order,
// so each expected code depends on the calls before it. Where a second thread takes part, its
// result passes through an atomic that is read after the thread has ended. The environment tests
// change variables of the whole process and clear or restore them at the end.
TEST(EventSem, ReturnCodes) {
  HEV hev = 0;
  ASSERT_EQ(DosCreateEventSem(nullptr, &hev, 0, TRUE), NO_ERROR);  // created posted
  EXPECT_EQ(DosWaitEventSem(hev, SEM_IMMEDIATE_RETURN), NO_ERROR);
  EXPECT_EQ(DosPostEventSem(hev), ERROR_ALREADY_POSTED);
  ULONG posts = 0;
  EXPECT_EQ(DosResetEventSem(hev, &posts), NO_ERROR);
  // Being created posted counts as one post, and the post refused with ERROR_ALREADY_POSTED is
  // counted too, which makes two.
  EXPECT_EQ(posts, 2u);
  EXPECT_EQ(DosResetEventSem(hev, &posts), ERROR_ALREADY_RESET);
  // A refused reset still writes the count, so the 2 from the call before does not linger.
  EXPECT_EQ(posts, 0u);
  EXPECT_EQ(DosWaitEventSem(hev, SEM_IMMEDIATE_RETURN), ERROR_TIMEOUT);
  EXPECT_EQ(DosWaitEventSem(hev, 20), ERROR_TIMEOUT);
  EXPECT_EQ(DosQueryEventSem(hev, &posts), NO_ERROR);
  EXPECT_EQ(posts, 0u);
  EXPECT_EQ(DosPostEventSem(hev), NO_ERROR);
  EXPECT_EQ(DosCloseEventSem(hev), NO_ERROR);
  EXPECT_EQ(DosPostEventSem(hev), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosCloseEventSem(hev), ERROR_INVALID_HANDLE);
}

TEST(EventSem, PostFromAnotherThreadWakesAnIndefiniteWait) {
  HEV hev = 0;
  ASSERT_EQ(DosCreateEventSem(nullptr, &hev, 0, FALSE), NO_ERROR);
  // Starts at 1 so that NO_ERROR below can come only from the wait itself.
  std::atomic<APIRET> waited{1};
  std::thread waiter([&] { waited = DosWaitEventSem(hev, SEM_INDEFINITE_WAIT); });
  while (PlatEventSemWaiters(hev) == 0) DosSleep(1);
  // Closing while a thread waits is refused.
  EXPECT_EQ(DosCloseEventSem(hev), ERROR_SEM_BUSY);
  // The loop above has made sure that the thread is waiting, so this post really wakes it and is
  // not merely found already made.
  EXPECT_EQ(DosPostEventSem(hev), NO_ERROR);
  waiter.join();
  EXPECT_EQ(waited.load(), NO_ERROR);
  EXPECT_EQ(DosCloseEventSem(hev), NO_ERROR);
}

TEST(MutexSem, RecursiveForOwnerAndExclusiveForOthers) {
  HMTX mtx = 0;
  ASSERT_EQ(DosCreateMutexSem(nullptr, &mtx, 0, FALSE), NO_ERROR);
  ASSERT_EQ(DosRequestMutexSem(mtx, SEM_INDEFINITE_WAIT), NO_ERROR);
  // The owner may request again without blocking, but each request needs its own release; that is
  // why two releases succeed below and the third reports ERROR_NOT_OWNER.
  ASSERT_EQ(DosRequestMutexSem(mtx, SEM_INDEFINITE_WAIT), NO_ERROR);
  std::atomic<APIRET> other{NO_ERROR};
  std::thread t([&] {
    // The main thread still holds the mutex, so this runs into its 20 ms limit, and the release
    // that follows comes from a thread that owns nothing.
    other = DosRequestMutexSem(mtx, 20);
    EXPECT_EQ(DosReleaseMutexSem(mtx), ERROR_NOT_OWNER);
  });
  t.join();
  EXPECT_EQ(other.load(), ERROR_TIMEOUT);
  EXPECT_EQ(DosCloseMutexSem(mtx), ERROR_SEM_BUSY);
  EXPECT_EQ(DosReleaseMutexSem(mtx), NO_ERROR);
  EXPECT_EQ(DosReleaseMutexSem(mtx), NO_ERROR);
  EXPECT_EQ(DosReleaseMutexSem(mtx), ERROR_NOT_OWNER);
  std::thread u([&] {
    other = DosRequestMutexSem(mtx, SEM_INDEFINITE_WAIT);
    // The thread gives the mutex back before it ends; a mutex still owned could not be closed, as
    // the ERROR_SEM_BUSY above shows.
    DosReleaseMutexSem(mtx);
  });
  u.join();
  EXPECT_EQ(other.load(), NO_ERROR);
  EXPECT_EQ(DosCloseMutexSem(mtx), NO_ERROR);
}

// Written by Worker and read only after DosWaitThread has reported its end, so the test sees the
// final values.
std::atomic<TID> g_seenTid{0};
std::atomic<size_t> g_stackRoom{0};

void Worker(ULONG param) {
  g_seenTid = PlatQueryThreadOrdinal();
  // A large local array shows the stack is at least what was asked for.
  volatile char big[120000];
  // Touching both ends makes the thread really use the whole array, and volatile keeps the writes
  // from being optimised away.
  big[0] = static_cast<char>(param);
  big[sizeof big - 1] = big[0];
  g_stackRoom = sizeof big;
}

TEST(Threads, StackOrdinalAndWait) {
  EXPECT_EQ(PlatQueryThreadOrdinal(), 1u);  // gtest runs tests on the main thread
  TID tid = 0;
  // The 8192 bytes asked for are far fewer than the 120000 that Worker uses, so the thread
  // survives only if the layer enlarges the stack.
  ASSERT_EQ(DosCreateThread(&tid, Worker, 7, CREATE_READY, 8192), NO_ERROR);  // raised to the minimum
  EXPECT_GT(tid, 1u);
  ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
  EXPECT_EQ(g_seenTid.load(), tid);
  EXPECT_EQ(g_stackRoom.load(), 120000u);
  TID gone = tid;
  // The first wait has used up the thread's id, so asking again, even without waiting, finds no
  // such thread.
  EXPECT_EQ(DosWaitThread(&gone, DCWW_NOWAIT), ERROR_INVALID_THREADID);
}

TEST(Sleep, OneMillisecondSleeps) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(DosSleep(1), NO_ERROR);
  // The steady clock is used because a change of the system time cannot disturb it.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1));
  EXPECT_EQ(DosSleep(0), NO_ERROR);
}

TEST(SysInfo, VersionFromEnvironmentAndPathLength) {
  struct Case {
    const char* env;
    ULONG major, minor, version;
  } cases[] = {
      {nullptr, 20, 45, 245}, {"20.00", 20, 0, 200}, {"20.10", 20, 10, 210}, {"garbage", 20, 45, 245},
  };
  // The combined version is major times ten plus minor: 20 and 45 give 245, 20 and 10 give 210.
  // Text that is not a version falls back to the same values as an unset variable.
  for (const Case& c : cases) {
    if (c.env) ::setenv("OS2_VERSION", c.env, 1);
    else ::unsetenv("OS2_VERSION");
    ULONG v[2] = {};
    // The two indexes form a range, and the answer fills one array element for each index in it.
    ASSERT_EQ(DosQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_MINOR, v, sizeof v), NO_ERROR);
    EXPECT_EQ(v[0], c.major);
    EXPECT_EQ(v[1], c.minor);
    EXPECT_EQ(PlatQueryOS2Version(), c.version);
  }
  ::unsetenv("OS2_VERSION");
  ULONG maxPath = 0;
  ASSERT_EQ(DosQuerySysInfo(QSV_MAX_PATH_LENGTH, QSV_MAX_PATH_LENGTH, &maxPath, sizeof maxPath), NO_ERROR);
  EXPECT_GE(maxPath, 260u);
  ULONG two[2];
  // Two values are asked for with room for one, which must be refused instead of written past the
  // size given.
  EXPECT_EQ(DosQuerySysInfo(1, 2, two, 4), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(DosQuerySysInfo(0, 1, two, sizeof two), ERROR_INVALID_PARAMETER);
}

TEST(Time, TextForms) {
  EXPECT_TRUE(std::regex_match(PlatStrDate(), std::regex("[01][0-9]/[0-3][0-9]/[0-9][0-9]")));
  EXPECT_TRUE(std::regex_match(PlatStrTime(), std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]")));
  std::string ct = PlatCTime();
  // The classic ctime text has 24 characters before its line feed, so the line feed must be gone.
  EXPECT_EQ(ct.size(), 24u);
  DATETIME dt;
  ASSERT_EQ(DosGetDateTime(&dt), NO_ERROR);
  EXPECT_GE(dt.year, 2020);
  EXPECT_GE(dt.month, 1);
}

TEST(Environment, Os2FormOfPathLists) {
  const char* oldPath = std::getenv("PATH");
  std::string savedPath = oldPath ? oldPath : "";
  ::setenv("PATH", "/usr/bin:/bin", 1);
  ::setenv("HELP", "C:\\OS2\\HELP;C:\\", 1);
  ::setenv("COMSPEC", "/usr/bin/cmdstand", 1);
  ::unsetenv("OS2_DRIVES");
  std::string v;
  ASSERT_EQ(DosScanEnv("PATH", v), NO_ERROR);
  // Without a drive map, host paths appear below Z:, and the colon between entries becomes a
  // semicolon. HELP already has drive form and comes back as it was.
  EXPECT_EQ(v, "Z:\\usr\\bin;Z:\\bin");
  ASSERT_EQ(DosScanEnv("HELP", v), NO_ERROR);
  EXPECT_EQ(v, "C:\\OS2\\HELP;C:\\");
  ASSERT_EQ(DosScanEnv("COMSPEC", v), NO_ERROR);
  EXPECT_EQ(v, "Z:\\usr\\bin\\cmdstand");
  EXPECT_EQ(DosScanEnv("VELTRANE_NO_SUCH_VAR", v), ERROR_ENVVAR_NOT_FOUND);
  EXPECT_EQ(DosError(FERR_DISABLEHARDERR), NO_ERROR);
  EXPECT_EQ(DosError(FERR_ENABLEHARDERR), NO_ERROR);
  ::setenv("PATH", savedPath.c_str(), 1);
  ::unsetenv("HELP");
  ::unsetenv("COMSPEC");
}

}  // namespace
