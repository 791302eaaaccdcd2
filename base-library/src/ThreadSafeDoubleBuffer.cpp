/*
 * Passes blocks between threads through two write buffers and one read buffer: writeIndex_ names
 * the writer's buffer, Swap flips it and raises hasNewData_, and Fetch copies the other,
 * just-published buffer out under the same lock.
 */
#include "ThreadSafeDoubleBuffer.h"

#include <cstring>

namespace libtavrinbase {

ThreadSafeDoubleBuffer::ThreadSafeDoubleBuffer()
    : lock_(std::make_unique<Semaphore>()),
      writeBuffers_{std::make_unique<uint8_t[]>(kBufferSize), std::make_unique<uint8_t[]>(kBufferSize)},
      readBuffer_(std::make_unique<uint8_t[]>(kBufferSize)) {}

ThreadSafeDoubleBuffer::~ThreadSafeDoubleBuffer() = default;

uint8_t* ThreadSafeDoubleBuffer::GetWriteBuffer() { return writeBuffers_[writeIndex_].get(); }

void ThreadSafeDoubleBuffer::Swap() {
  lock_->Lock();
  hasNewData_ = 1;
  writeIndex_ = 1 - writeIndex_;
  lock_->Unlock();
}

int32_t ThreadSafeDoubleBuffer::Fetch() {
  lock_->Lock();
  const int32_t hadNewData = hasNewData_;
  if (hadNewData) {
    // This is the buffer the last Swap published; after two swaps without a Fetch, only the newest
    // block is copied, and the earlier one is rewritten unread.
    const uint8_t* published = writeBuffers_[1 - writeIndex_].get();
    std::memcpy(readBuffer_.get(), published, static_cast<size_t>(bufferSize_));
    hasNewData_ = 0;
  }
  lock_->Unlock();
  return hadNewData;
}

const uint8_t* ThreadSafeDoubleBuffer::GetReadBuffer() { return readBuffer_.get(); }

}  // namespace libtavrinbase
