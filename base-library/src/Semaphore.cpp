/*
 * Wraps a heap-allocated std::mutex; Lock and Unlock forward to it, blocking and releasing.
 */
#include "Semaphore.h"

namespace libtavrinbase {

Semaphore::Semaphore() : mutex_(std::make_unique<std::mutex>()) {}

Semaphore::~Semaphore() = default;

void Semaphore::Lock() { mutex_->lock(); }

void Semaphore::Unlock() { mutex_->unlock(); }

}  // namespace libtavrinbase
