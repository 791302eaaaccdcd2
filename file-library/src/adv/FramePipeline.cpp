/*
 * Runs the read-ahead. Open sets up one file handle and one reader per worker, then starts a
 * thread for each, running Run. Under mutex_, a worker claims the next range position, decodes it
 * outside the lock with its own reader, and stores the result in slot position % capacity_. Next
 * waits for the slot at delivered_ and hands it out. On the following call it releases that slot,
 * moving its frame to spares_ for reuse so one more position can be claimed. Cancel sets
 * cancelled_, wakes both condition variables and joins.
 */
#include "FramePipeline.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "AdvFile.h"
#include "FileAccess.h"

namespace libtavrinfile {

uint32_t FramePipeline::DefaultWorkerCount() { return std::max(1u, std::thread::hardware_concurrency()); }

FramePipeline::FramePipeline(uint32_t firstIndex, uint32_t count, uint32_t capacity)
    : firstIndex_(firstIndex), count_(count), capacity_(capacity), slots_(capacity) {
  // Releasing a frame must not allocate: there are never more spares than slots.
  spares_.reserve(capacity);
}

std::unique_ptr<FramePipeline> FramePipeline::Open(const AdvFile& source, const std::string& path,
                                                   uint32_t firstIndex, uint32_t count, uint32_t workerCount,
                                                   std::string& error) {
  if (workerCount == 0) workerCount = DefaultWorkerCount();
  // No more workers than frames: an idle worker would only hold a file open.
  workerCount = std::max(1u, std::min(workerCount, count));
  try {
    std::unique_ptr<FramePipeline> pipeline(new FramePipeline(firstIndex, count, workerCount * kFramesPerWorker));
    if (count == 0) return pipeline;
    pipeline->workers_.resize(workerCount);
    // Every file is opened and every reader set up before the first thread
    // starts: a failure leaves nothing running.
    for (Worker& worker : pipeline->workers_) {
      worker.access = std::make_unique<FileAccess>();
      if (!worker.access->OpenForReading(path)) {
        error = "Cannot open " + path;
        return nullptr;
      }
      worker.reader = source.CopyForReading(*worker.access);
    }
    for (size_t i = 0; i < pipeline->workers_.size(); ++i) {
      try {
        Worker& worker = pipeline->workers_[i];
        // Each thread holds a reference into workers_, which is not resized after this point, so
        // the reference stays valid until Cancel joins the thread.
        worker.thread = std::thread([raw = pipeline.get(), &worker] { raw->Run(worker); });
      } catch (const std::system_error&) {
        // Fewer threads than asked for still read every frame; none at all
        // cannot.
        if (i == 0) {
          error = "Cannot start a reading thread";
          return nullptr;
        }
        // Workers left without a thread keep their open handle and reader unused; Cancel skips
        // them because their thread is not joinable.
        break;
      }
    }
    return pipeline;
  } catch (const std::bad_alloc&) {
    error = "Out of memory";
    return nullptr;
  }
}

FramePipeline::~FramePipeline() { Cancel(); }

void FramePipeline::Cancel() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
  }
  workAvailable_.notify_all();
  frameReady_.notify_all();
  for (Worker& worker : workers_) {
    if (worker.thread.joinable()) worker.thread.join();
  }
}

void FramePipeline::Run(Worker& worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // A position may be claimed only while its slot is free. With capacity 8 and released_ 3,
    // positions up to 10 may be claimed, and position 10 reuses slot 2, last held by position 2,
    // which is already released.
    workAvailable_.wait(lock, [this] { return cancelled_ || claimed_ >= count_ || claimed_ < released_ + capacity_; });
    if (cancelled_ || claimed_ >= count_) return;
    const uint32_t position = claimed_++;
    std::unique_ptr<AdvFrame> spare;
    if (!spares_.empty()) {
      spare = std::move(spares_.back());
      spares_.pop_back();
    }
    lock.unlock();

    // A recycled frame lets the reader reuse its buffers instead of allocating new ones.
    if (spare) worker.reader->RecycleFrame(std::move(spare));
    const AdvResult result = worker.reader->ReadFrame(*worker.access, static_cast<int32_t>(firstIndex_ + position));
    std::unique_ptr<AdvFrame> frame = worker.reader->TakeCurrentFrame();

    lock.lock();
    Slot& slot = slots_[position % capacity_];
    slot.result = result;
    slot.frame = std::move(frame);
    slot.ready = true;
    // Only the frame the consumer is waiting for needs a wakeup. Next finds a later frame already
    // marked ready when it gets to it, because the wait checks its predicate before blocking.
    if (position == delivered_) frameReady_.notify_one();
  }
}

void FramePipeline::ReleaseHandedOut() {
  if (!handedOut_) return;
  handedOut_ = false;
  // Next has already advanced delivered_, so the handed-out frame sits one position back.
  Slot& slot = slots_[(delivered_ - 1) % capacity_];
  if (slot.frame) spares_.push_back(std::move(slot.frame));
  slot.ready = false;
  ++released_;
  workAvailable_.notify_one();
}

bool FramePipeline::Next(Delivery& delivery) {
  std::unique_lock<std::mutex> lock(mutex_);
  ReleaseHandedOut();
  if (cancelled_ || delivered_ >= count_) return false;
  Slot& slot = slots_[delivered_ % capacity_];
  frameReady_.wait(lock, [this, &slot] { return slot.ready || cancelled_; });
  if (cancelled_) return false;
  delivery.frameIndex = static_cast<int32_t>(firstIndex_ + delivered_);
  delivery.result = slot.result;
  delivery.frame = slot.result.ok() ? slot.frame.get() : nullptr;
  ++delivered_;
  handedOut_ = true;
  return true;
}

}  // namespace libtavrinfile
