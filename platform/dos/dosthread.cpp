// Threads with a requested stack size and OS/2 thread ordinals.
#include "platform/dos/dosthread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <limits.h>
#include <map>
#include <mutex>

namespace {

// Runs detached host threads and keeps a table of the ones that can be waited for. DosCreateThread
// enters a record and starts ThreadMain, which runs the function, marks the record done and
// signals; DosWaitThread then removes it, so an ended thread can be collected only once. The table
// and the ordinal counter are shared under g_threadLock.
struct ThreadRecord {
  bool done = false;
};

// Threads may still end while the process ends (their end is recorded
// here): the table is never destroyed.
std::mutex g_threadLock;
auto& g_threadEnded = *new std::condition_variable;
auto& g_threads = *new std::map<TID, ThreadRecord>;
// Ordinal 1 is kept for the main thread.
TID g_nextTid = 2;
thread_local TID t_tid = 0;

// Lives on the heap because DosCreateThread may return before the new thread reads it; ThreadMain
// copies and frees it.
struct StartBlock {
  PFNTHREAD fn;
  ULONG param;
  TID tid;
};

void* ThreadMain(void* arg) {
  StartBlock start = *static_cast<StartBlock*>(arg);
  delete static_cast<StartBlock*>(arg);
  // Set before the function runs, so that its mutex calls see the same ordinal the creator
  // receives.
  t_tid = start.tid;
  start.fn(start.param);
  std::lock_guard<std::mutex> lock(g_threadLock);
  g_threads[start.tid].done = true;
  g_threadEnded.notify_all();
  return nullptr;
}

}  // namespace

TID PlatQueryThreadOrdinal() {
  if (t_tid != 0) return t_tid;
  // On Linux only the main thread's id equals the process id. Any other thread without an ordinal
  // draws a new one but gets no record, so DosWaitThread does not know it.
  if (::syscall(SYS_gettid) == ::getpid()) {
    t_tid = 1;
  } else {
    std::lock_guard<std::mutex> lock(g_threadLock);
    t_tid = g_nextTid++;
  }
  return t_tid;
}

APIRET DosCreateThread(TID* ptid, PFNTHREAD pfn, ULONG ulParam, ULONG, ULONG cbStack) {
  if (ptid == nullptr || pfn == nullptr) return ERROR_INVALID_PARAMETER;
  size_t stack = cbStack < CBMINTHREADSTACK ? CBMINTHREADSTACK : cbStack;
  long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) page = 4096;
  // Rounds up to whole pages: a request for 100000 bytes is raised to 180000, and with 4096-byte
  // pages becomes 44 pages, 180224 bytes.
  stack = (stack + static_cast<size_t>(page) - 1) / static_cast<size_t>(page) * static_cast<size_t>(page);
  if (stack < static_cast<size_t>(PTHREAD_STACK_MIN)) stack = PTHREAD_STACK_MIN;
  pthread_attr_t attr;
  if (::pthread_attr_init(&attr) != 0) return ERROR_NOT_ENOUGH_MEMORY;
  ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (::pthread_attr_setstacksize(&attr, stack) != 0) {
    ::pthread_attr_destroy(&attr);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  TID tid;
  {
    std::lock_guard<std::mutex> lock(g_threadLock);
    tid = g_nextTid++;
    // Entered before the thread starts; added later, it could overwrite the done mark of a thread
    // that ended at once.
    g_threads[tid] = ThreadRecord();
  }
  auto* start = new StartBlock{pfn, ulParam, tid};
  pthread_t thread;
  int err = ::pthread_create(&thread, &attr, ThreadMain, start);
  ::pthread_attr_destroy(&attr);
  if (err != 0) {
    // ThreadMain never ran, so the block is still ours to free. The record must go too, or a wait
    // for any thread would count on one that never ends.
    delete start;
    std::lock_guard<std::mutex> lock(g_threadLock);
    g_threads.erase(tid);
    return err == EAGAIN ? ERROR_MAX_THRDS_REACHED : ERROR_NOT_ENOUGH_MEMORY;
  }
  *ptid = tid;
  return NO_ERROR;
}

APIRET DosWaitThread(TID* ptid, ULONG ulWait) {
  if (ptid == nullptr) return ERROR_INVALID_PARAMETER;
  std::unique_lock<std::mutex> lock(g_threadLock);
  TID want = *ptid;
  if (want != 0 && g_threads.find(want) == g_threads.end()) return ERROR_INVALID_THREADID;
  for (;;) {
    // The map is ordered, so with 3 and 5 both ended, a wait for any thread returns 3 first.
    for (auto it = g_threads.begin(); it != g_threads.end(); ++it) {
      if ((want == 0 || it->first == want) && it->second.done) {
        *ptid = it->first;
        g_threads.erase(it);
        return NO_ERROR;
      }
    }
    if (want == 0 && g_threads.empty()) return ERROR_INVALID_THREADID;
    if (ulWait == DCWW_NOWAIT) return ERROR_THREAD_NOT_TERMINATED;
    // Waiting releases g_threadLock, which ThreadMain needs to mark its end. Each wake-up searches
    // again, since the signal may be for another thread.
    g_threadEnded.wait(lock);
  }
}
