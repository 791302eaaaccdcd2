#include "FramePipeline.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "IRecording.h"

namespace libtavrinfile {

uint32_t FramePipeline::DefaultWorkerCount() { return std::max(1u, std::thread::hardware_concurrency()); }

FramePipeline::FramePipeline(uint32_t firstIndex, uint32_t count, uint32_t capacity, Pace pace)
    : firstIndex_(firstIndex),
      count_(count),
      capacity_(capacity),
      pace_(pace),
      slots_(capacity),
      pairing_(pace == Pace::kThroughput) {
  // Releasing a frame must not allocate: there are never more spares than slots.
  spares_.reserve(capacity);
}

std::unique_ptr<FramePipeline> FramePipeline::Open(const IRecording& source, uint32_t firstIndex, uint32_t count, uint32_t workerCount,
                                                   std::string& error, Pace pace) {
  if (workerCount == 0) workerCount = DefaultWorkerCount();
  // No more workers than frames: an idle worker would only hold a file open.
  workerCount = std::max(1u, std::min(workerCount, count));
  try {
    std::unique_ptr<FramePipeline> pipeline(
        new FramePipeline(firstIndex, count, workerCount * kFramesPerWorker, pace));
    if (count == 0) return pipeline;
    pipeline->workers_.resize(workerCount);
    // Every file is opened and every reader set up before the first thread
    // starts: a failure leaves nothing running.
    for (Worker& worker : pipeline->workers_) {
      worker.reader = source.Reopen(error);
      if (!worker.reader) return nullptr;
    }
    for (size_t i = 0; i < pipeline->workers_.size(); ++i) {
      try {
        Worker& worker = pipeline->workers_[i];
        worker.thread = std::thread([raw = pipeline.get(), &worker] { raw->Run(worker); });
      } catch (const std::system_error&) {
        // Fewer threads than asked for still read every frame; none at all
        // cannot.
        if (i == 0) {
          error = "Cannot start a reading thread";
          return nullptr;
        }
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

FramePipeline::Slot* FramePipeline::SlotAt(uint32_t position) {
  for (Slot& slot : slots_) {
    if (slot.state != Slot::State::kFree && slot.position == position) return &slot;
  }
  return nullptr;
}

void FramePipeline::FreeSlotAndNotify(Slot& slot) {
  // Never more spares than slots, and room for them was made up front.
  if (slot.frame) spares_.push_back(std::move(slot.frame));
  slot.state = Slot::State::kFree;
  workAvailable_.notify_one();
}

bool FramePipeline::ClaimFreeSlots(Claim& claim) {
  // Two frames at a time, which decode side by side, unless a player is not
  // ahead yet (see Pace); the last frame comes alone.
  const uint32_t wanted = pairing_ ? std::min(kFramesPerRead, count_ - claimed_) : 1;
  uint32_t found = 0;
  for (Slot& slot : slots_) {
    if (slot.state != Slot::State::kFree) continue;
    claim.taken[found++] = &slot;
    if (found == wanted) break;
  }
  if (found < wanted) {
    // Every slot taken while frames remain: the workers are ahead of the
    // consumer, and a pair's later first frame no longer keeps it waiting.
    if (found == 0) pairing_ = true;
    return false;
  }
  claim.count = wanted;
  for (uint32_t i = 0; i < wanted; ++i) {
    Slot& slot = *claim.taken[i];
    slot.state = Slot::State::kReading;
    slot.position = claimed_++;
    if (!spares_.empty()) {
      claim.frames[i] = std::move(spares_.back());
      spares_.pop_back();
    }
  }
  framesRead_ += wanted;
  return true;
}

AdvResult FramePipeline::ReadOne(IRecording& reader, uint32_t index, std::unique_ptr<AdvFrame>& frame,
                                 std::string& reason) {
  try {
    if (!frame) frame = std::make_unique<AdvFrame>();
  } catch (const std::bad_alloc&) {
    reason = AdvResult(AdvResult::kOutOfMemory).Message();
    return AdvResult::kOutOfMemory;
  }
  return reader.ReadFrame(index, *frame, reason);
}

void FramePipeline::Run(Worker& worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Claim claim;
    workAvailable_.wait(lock, [this, &claim] { return cancelled_ || claimed_ >= count_ || ClaimFreeSlots(claim); });
    if (claim.count == 0) return;
    std::array<AdvResult, kFramesPerRead> results;
    std::array<std::string, kFramesPerRead> reasons;
    lock.unlock();

    if (claim.count == kFramesPerRead) {
      results = worker.reader->ReadFramePair(
          {firstIndex_ + claim.taken[0]->position, firstIndex_ + claim.taken[1]->position}, claim.frames, reasons);
    } else {
      results[0] = ReadOne(*worker.reader, firstIndex_ + claim.taken[0]->position, claim.frames[0], reasons[0]);
    }

    lock.lock();
    for (uint32_t i = 0; i < claim.count; ++i) {
      // The slot stays this worker's while it reads: only a ready or handed
      // out slot is freed by the consumer.
      Slot& slot = *claim.taken[i];
      slot.result = results[i];
      slot.reason = std::move(reasons[i]);
      slot.frame = std::move(claim.frames[i]);
      if (slot.position < delivered_) {
        // Passed over while it was being read.
        FreeSlotAndNotify(slot);
        continue;
      }
      slot.state = Slot::State::kReady;
      if (slot.position == delivered_) frameReady_.notify_one();
    }
  }
}

void FramePipeline::ReleaseHandedOut() {
  for (Slot& slot : slots_) {
    if (slot.state == Slot::State::kHandedOut) FreeSlotAndNotify(slot);
  }
}

void FramePipeline::PassOverTo(uint32_t position) {
  if (position <= delivered_) return;
  delivered_ = std::min(position, count_);
  // Frames decoded but no longer wanted make room at once; those still being
  // read are dropped by their worker when it finishes.
  for (Slot& slot : slots_) {
    if (slot.state == Slot::State::kReady && slot.position < delivered_) FreeSlotAndNotify(slot);
  }
  // Frames no worker has begun are never read.
  if (claimed_ < delivered_) {
    claimed_ = delivered_;
    // A player that passed over frames has fallen behind.
    pairing_ = pace_ == Pace::kThroughput;
  }
}

bool FramePipeline::Next(Delivery& delivery) { return NextFrom(static_cast<int32_t>(firstIndex_), delivery); }

bool FramePipeline::NextFrom(int32_t frameIndex, Delivery& delivery) {
  std::unique_lock<std::mutex> lock(mutex_);
  ReleaseHandedOut();
  if (frameIndex > static_cast<int32_t>(firstIndex_)) {
    PassOverTo(static_cast<uint32_t>(std::min<int64_t>(int64_t{frameIndex} - firstIndex_, count_)));
  }
  if (cancelled_ || delivered_ >= count_) return false;
  Slot* slot = nullptr;
  frameReady_.wait(lock, [this, &slot] {
    if (cancelled_) return true;
    slot = SlotAt(delivered_);
    return slot != nullptr && slot->state == Slot::State::kReady;
  });
  if (cancelled_) return false;
  delivery.frameIndex = static_cast<int32_t>(firstIndex_ + delivered_);
  delivery.result = slot->result;
  delivery.reason = slot->reason;
  delivery.frame = slot->result.ok() ? slot->frame.get() : nullptr;
  slot->state = Slot::State::kHandedOut;
  ++delivered_;
  return true;
}

void FramePipeline::ExchangeFrame(std::unique_ptr<AdvFrame>& frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Slot& slot : slots_) {
    if (slot.state == Slot::State::kHandedOut && slot.result.ok() && slot.frame) {
      slot.frame.swap(frame);
      return;
    }
  }
}

uint32_t FramePipeline::FramesRead() {
  std::lock_guard<std::mutex> lock(mutex_);
  return framesRead_;
}

}  // namespace libtavrinfile
