// The waits of the per-file lock (see FileLock in prffile.h).
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

#include "platform/prf/prffile.h"

namespace prf {

namespace {

static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free);

// How long a sleeper waits before it looks again by itself.
constexpr long kRecheckNs = 1000000;

}  // namespace

void FileLock::LockSlow(int c) noexcept {
  if (c != 2) c = state_.exchange(2, std::memory_order_acquire);
  while (c != 0) {
    struct timespec wait {0, kRecheckNs};
    ::syscall(SYS_futex, reinterpret_cast<int*>(&state_), FUTEX_WAIT_PRIVATE, 2, &wait, nullptr, 0);
    c = state_.exchange(2, std::memory_order_acquire);
  }
}

void FileLock::Wake() noexcept {
  ::syscall(SYS_futex, reinterpret_cast<int*>(&state_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace prf
