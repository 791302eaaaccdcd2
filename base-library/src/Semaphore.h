#pragma once

#include <memory>
#include <mutex>

namespace libtavrinbase {

// A lock admitting one holder at a time (a mutex, despite the name).
class Semaphore {
 public:
  Semaphore();
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;
  virtual ~Semaphore();

  // Waits, without time-out, until this thread holds the lock.
  void Lock();
  // Releases the lock; only the holder may call it.
  void Unlock();

 private:
  // Kept in its own allocation so the object's layout does not depend on the
  // size of the platform's mutex.
  std::unique_ptr<std::mutex> mutex_;
};

}  // namespace libtavrinbase
