#include "Semaphore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace libtavrinbase {
namespace {

// Several threads do a read-modify-write of a plain counter, each under the
// lock. Were the lock not exclusive, increments would be lost.
TEST(SemaphoreTest, AdmitsOneHolderAtATime) {
  constexpr int kThreads = 4;
  constexpr int kIncrements = 50000;
  Semaphore lock;
  int64_t counter = 0;

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kIncrements; ++i) {
        lock.Lock();
        const int64_t seen = counter;
        std::this_thread::yield();  // widen the window in which a second holder would interfere
        counter = seen + 1;
        lock.Unlock();
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }

  EXPECT_EQ(counter, int64_t{kThreads} * kIncrements);
}

TEST(SemaphoreTest, CanBeTakenAgainAfterRelease) {
  Semaphore lock;
  for (int i = 0; i < 3; ++i) {
    lock.Lock();
    lock.Unlock();
  }
  // Another thread must also get it once it is released.
  bool taken = false;
  std::thread other([&] {
    lock.Lock();
    taken = true;
    lock.Unlock();
  });
  other.join();
  EXPECT_TRUE(taken);
}

}  // namespace
}  // namespace libtavrinbase
