#pragma once

#include <cstdint>
#include <memory>

#include "Semaphore.h"

namespace libtavrinbase {

// Hands fixed-size blocks from one writer thread to one reader thread.
//
// Writer: GetWriteBuffer(), fill the block, Swap().
// Reader: Fetch(); when it returns 1, read the block through GetReadBuffer().
// Each side touches only its own buffer outside the lock, so a block is never
// seen half-written. Nothing is allocated after construction.
class ThreadSafeDoubleBuffer {
 public:
  static constexpr int32_t kBufferSize = 8192;

  ThreadSafeDoubleBuffer();
  ThreadSafeDoubleBuffer(const ThreadSafeDoubleBuffer&) = delete;
  ThreadSafeDoubleBuffer& operator=(const ThreadSafeDoubleBuffer&) = delete;
  virtual ~ThreadSafeDoubleBuffer();

  // The block the writer fills next (kBufferSize bytes). Writer side only.
  virtual uint8_t* GetWriteBuffer();

  // Publishes the block just filled; the writer continues in the other one.
  virtual void Swap();

  // Copies the most recently published block into the read buffer if one was
  // published since the last fetch. Returns 1 when it did, else 0.
  virtual int32_t Fetch();

  // The reader's copy of the last fetched block (kBufferSize bytes).
  virtual const uint8_t* GetReadBuffer();

  int32_t BufferSize() const { return bufferSize_; }

 private:
  std::unique_ptr<Semaphore> lock_;
  std::unique_ptr<uint8_t[]> writeBuffers_[2];
  std::unique_ptr<uint8_t[]> readBuffer_;
  int32_t bufferSize_ = kBufferSize;
  // Changed only by the writer (in Swap, under the lock), so the writer may
  // read it without the lock.
  int32_t writeIndex_ = 0;
  int32_t hasNewData_ = 0;
};

}  // namespace libtavrinbase
