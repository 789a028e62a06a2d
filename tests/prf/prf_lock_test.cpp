// The per-file lock: threads that take it in turn never overlap, and none
// is left asleep when the lock is free.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "platform/prf/prffile.h"

TEST(FileLockTest, ThreadsTakeItInTurn) {
  prf::FileLock lock;
  long counter = 0;  // not atomic: only the lock keeps it whole
  int inside = 0;
  bool overlapped = false;
  constexpr int kThreads = 6;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        std::lock_guard<prf::FileLock> guard(lock);
        if (++inside != 1) overlapped = true;
        ++counter;
        --inside;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(counter, long{kThreads} * kRounds);
  EXPECT_TRUE(lock.try_lock());
  lock.unlock();
}
