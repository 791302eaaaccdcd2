#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AdvFrame.h"
#include "AdvResult.h"

class AdvFile;
class FileAccess;

namespace libtavrinfile {

// Reads and decodes a range of frames ahead on a small pool of worker
// threads and hands them out strictly in order. A compressed frame decodes
// on one core only (the range coder is serial), but frames are independent,
// so several frames in flight use every core.
//
// Each worker has its own file handle on the recording and its own reader
// (a copy of the source's parsed header and index, so a rebuilt index works
// too) with its own decoder state; the source AdvFile is only read while the
// pipeline is opened. Workers touch nothing else: no notifications, no
// shared reader, no user interface.
//
// Memory: at most Capacity() = workers x kFramesPerWorker decoded frames
// exist at once, the one handed out included; their buffers are recycled.
//
// A frame that cannot be read arrives in its place with its code; it does
// not stop the workers, the consumer decides whether to go on. Cancel() (or
// destruction) stops the workers after the frame each is decoding and joins
// them.
//
// Not thread-safe itself: one consumer thread calls Next, Cancel and the
// destructor.
class FramePipeline {
 public:
  static constexpr uint32_t kFramesPerWorker = 2;

  struct Delivery {
    int32_t frameIndex = 0;  // counted from 0
    AdvResult result;
    // The frame, valid until the next Next() call or destruction; null when
    // the read failed (a partly read frame is never handed out).
    const AdvFrame* frame = nullptr;
  };

  // One worker per core, at least one.
  static uint32_t DefaultWorkerCount();

  // Reads `count` frames from `firstIndex` (0-based) of `source`, whose file
  // is opened again at `path` by every worker; workerCount 0 means
  // DefaultWorkerCount(). Null (with `error` set) when the file cannot be
  // opened or memory is short. A count of 0 starts no thread.
  static std::unique_ptr<FramePipeline> Open(const AdvFile& source, const std::string& path, uint32_t firstIndex,
                                             uint32_t count, uint32_t workerCount, std::string& error);

  FramePipeline(const FramePipeline&) = delete;
  FramePipeline& operator=(const FramePipeline&) = delete;
  virtual ~FramePipeline();

  // The next frame of the range, waiting for it if needed; false at the end
  // of the range or after Cancel(). Releases the frame handed out before.
  bool Next(Delivery& delivery);
  // Stops the workers and joins them; Next() returns false from then on.
  void Cancel();

  uint32_t WorkerCount() const { return static_cast<uint32_t>(workers_.size()); }
  uint32_t Capacity() const { return capacity_; }

 private:
  struct Worker {
    std::unique_ptr<FileAccess> access;
    std::unique_ptr<AdvFile> reader;
    std::thread thread;
  };
  struct Slot {
    bool ready = false;
    AdvResult result;
    std::unique_ptr<AdvFrame> frame;
  };

  FramePipeline(uint32_t firstIndex, uint32_t count, uint32_t capacity);
  void Run(Worker& worker);
  void ReleaseHandedOut();

  const uint32_t firstIndex_;
  const uint32_t count_;
  const uint32_t capacity_;
  std::vector<Worker> workers_;

  std::mutex mutex_;
  std::condition_variable workAvailable_;  // a slot was freed, or cancel
  std::condition_variable frameReady_;     // a slot was filled, or cancel
  // Guarded by mutex_. Positions count from 0 within the range: frames
  // before released_ are gone, delivered_ is the next to hand out, claimed_
  // the next a worker takes; claimed_ < released_ + capacity_ bounds memory.
  std::vector<Slot> slots_;
  std::vector<std::unique_ptr<AdvFrame>> spares_;
  uint32_t claimed_ = 0;
  uint32_t delivered_ = 0;
  uint32_t released_ = 0;
  bool handedOut_ = false;
  bool cancelled_ = false;
};

}  // namespace libtavrinfile
