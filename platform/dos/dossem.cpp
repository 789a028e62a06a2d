// Event and mutex semaphores with OS/2's return codes.
#include "platform/dos/dossem.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "platform/dos/dosthread.h"

namespace {

// Events and mutexes are kept in two handle tables guarded by g_semLock, and each semaphore
// carries its own lock, condition variable and waiter count. A call looks the handle up, lets go
// of the table lock, and then works under the semaphore's lock, so a long wait does not hold up
// calls on other semaphores. Only the two close calls hold both locks, the table's first. Mutex
// ownership goes by the ordinal from PlatQueryThreadOrdinal, not by the host's thread id.
constexpr ULONG kMaxPosts = 65535;

// posted is true exactly when posts is above 0; both change under m.
struct EventSem {
  std::mutex m;
  std::condition_variable cv;
  bool posted = false;
  ULONG posts = 0;
  int waiters = 0;
};

// An owner of 0 means free, which works because thread ordinals start at 1. depth counts the
// owner's nested requests.
struct MutexSem {
  std::mutex m;
  std::condition_variable cv;
  TID owner = 0;
  ULONG depth = 0;
  int waiters = 0;
};

// A worker may still close its semaphores while the process ends, as an
// OS/2 thread may until the system stops it: the tables are never destroyed.
std::mutex g_semLock;
auto& g_events = *new std::map<uintptr_t, std::shared_ptr<EventSem>>;
auto& g_mutexes = *new std::map<uintptr_t, std::shared_ptr<MutexSem>>;
// Both tables draw from this one counter under g_semLock, so a mutex handle is not found among the
// events: an event may get 0x10000 and the next mutex 0x10001.
uintptr_t g_nextSem = 0x10000;

// The shared pointer keeps the semaphore alive for a caller that has looked it up, even if another
// thread closes the handle meanwhile.
std::shared_ptr<EventSem> FindEvent(HEV hev) {
  std::lock_guard<std::mutex> lock(g_semLock);
  auto it = g_events.find(hev);
  return it == g_events.end() ? nullptr : it->second;
}

std::shared_ptr<MutexSem> FindMutex(HMTX hmtx) {
  std::lock_guard<std::mutex> lock(g_semLock);
  auto it = g_mutexes.find(hmtx);
  return it == g_mutexes.end() ? nullptr : it->second;
}

// Waits on cv under lock until ready() or the timeout; false on timeout.
template <typename Ready>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, ULONG ulTimeout, Ready ready) {
  if (ulTimeout == SEM_INDEFINITE_WAIT) {
    cv.wait(lock, ready);
    return true;
  }
  // A timeout of 0 tests ready() once and returns its answer without blocking.
  return cv.wait_for(lock, std::chrono::milliseconds(ulTimeout), ready);
}

}  // namespace

APIRET DosCreateEventSem(PCSZ, HEV* phev, ULONG, BOOL fState) {
  if (phev == nullptr) return ERROR_INVALID_PARAMETER;
  auto sem = std::make_shared<EventSem>();
  sem->posted = fState != FALSE;
  sem->posts = sem->posted ? 1 : 0;
  std::lock_guard<std::mutex> lock(g_semLock);
  uintptr_t h = g_nextSem++;
  g_events[h] = sem;
  *phev = h;
  return NO_ERROR;
}

// Created posted, the count is 1; a further post makes it 2 and answers ERROR_ALREADY_POSTED. At
// 65535 the count stays put.
APIRET DosPostEventSem(HEV hev) {
  auto sem = FindEvent(hev);
  if (!sem) return ERROR_INVALID_HANDLE;
  std::lock_guard<std::mutex> lock(sem->m);
  if (sem->posts >= kMaxPosts) return ERROR_TOO_MANY_POSTS;
  ++sem->posts;
  if (sem->posted) return ERROR_ALREADY_POSTED;
  sem->posted = true;
  sem->cv.notify_all();
  return NO_ERROR;
}

APIRET DosResetEventSem(HEV hev, ULONG* pulPostCt) {
  auto sem = FindEvent(hev);
  if (!sem) return ERROR_INVALID_HANDLE;
  std::lock_guard<std::mutex> lock(sem->m);
  // Stored before the test, so the caller gets a count of 0 along with ERROR_ALREADY_RESET.
  if (pulPostCt) *pulPostCt = sem->posts;
  if (!sem->posted) return ERROR_ALREADY_RESET;
  sem->posted = false;
  sem->posts = 0;
  return NO_ERROR;
}

APIRET DosWaitEventSem(HEV hev, ULONG ulTimeout) {
  auto sem = FindEvent(hev);
  if (!sem) return ERROR_INVALID_HANDLE;
  std::unique_lock<std::mutex> lock(sem->m);
  ++sem->waiters;
  bool ok = WaitFor(sem->cv, lock, ulTimeout, [&] { return sem->posted; });
  --sem->waiters;
  return ok ? NO_ERROR : ERROR_TIMEOUT;
}

APIRET DosQueryEventSem(HEV hev, ULONG* pulPostCt) {
  if (pulPostCt == nullptr) return ERROR_INVALID_PARAMETER;
  auto sem = FindEvent(hev);
  if (!sem) return ERROR_INVALID_HANDLE;
  std::lock_guard<std::mutex> lock(sem->m);
  *pulPostCt = sem->posted ? sem->posts : 0;
  return NO_ERROR;
}

ULONG PlatEventSemWaiters(HEV hev) {
  auto sem = FindEvent(hev);
  if (!sem) return 0;
  std::lock_guard<std::mutex> lock(sem->m);
  return static_cast<ULONG>(sem->waiters);
}

APIRET DosCloseEventSem(HEV hev) {
  std::lock_guard<std::mutex> lock(g_semLock);
  auto it = g_events.find(hev);
  if (it == g_events.end()) return ERROR_INVALID_HANDLE;
  {
    // Taking the semaphore's lock inside the table lock cannot deadlock, since FindEvent releases
    // the table lock before its callers take this one.
    std::lock_guard<std::mutex> semLock(it->second->m);
    if (it->second->waiters > 0) return ERROR_SEM_BUSY;
  }
  g_events.erase(it);
  return NO_ERROR;
}

APIRET DosCreateMutexSem(PCSZ, HMTX* phmtx, ULONG, BOOL fState) {
  if (phmtx == nullptr) return ERROR_INVALID_PARAMETER;
  auto sem = std::make_shared<MutexSem>();
  if (fState) {
    sem->owner = PlatQueryThreadOrdinal();
    sem->depth = 1;
  }
  std::lock_guard<std::mutex> lock(g_semLock);
  uintptr_t h = g_nextSem++;
  g_mutexes[h] = sem;
  *phmtx = h;
  return NO_ERROR;
}

APIRET DosRequestMutexSem(HMTX hmtx, ULONG ulTimeout) {
  auto sem = FindMutex(hmtx);
  if (!sem) return ERROR_INVALID_HANDLE;
  TID me = PlatQueryThreadOrdinal();
  std::unique_lock<std::mutex> lock(sem->m);
  if (sem->owner == me) {
    ++sem->depth;
    return NO_ERROR;
  }
  // Counted even when the mutex is free, in which case the wait returns at once.
  ++sem->waiters;
  bool ok = WaitFor(sem->cv, lock, ulTimeout, [&] { return sem->owner == 0; });
  --sem->waiters;
  if (!ok) return ERROR_TIMEOUT;
  sem->owner = me;
  sem->depth = 1;
  return NO_ERROR;
}

APIRET DosReleaseMutexSem(HMTX hmtx) {
  auto sem = FindMutex(hmtx);
  if (!sem) return ERROR_INVALID_HANDLE;
  std::lock_guard<std::mutex> lock(sem->m);
  if (sem->owner != PlatQueryThreadOrdinal()) return ERROR_NOT_OWNER;
  // After two requests by the owner, the first release leaves depth at 1 and the mutex still
  // owned; the second frees it and wakes one waiter.
  if (--sem->depth == 0) {
    sem->owner = 0;
    sem->cv.notify_one();
  }
  return NO_ERROR;
}

APIRET DosCloseMutexSem(HMTX hmtx) {
  std::lock_guard<std::mutex> lock(g_semLock);
  auto it = g_mutexes.find(hmtx);
  if (it == g_mutexes.end()) return ERROR_INVALID_HANDLE;
  {
    std::lock_guard<std::mutex> semLock(it->second->m);
    // Owner 0 alone is not enough: after a release, a woken waiter may not have taken the mutex
    // yet, but it still counts in waiters.
    if (it->second->owner != 0 || it->second->waiters > 0) return ERROR_SEM_BUSY;
  }
  g_mutexes.erase(it);
  return NO_ERROR;
}
