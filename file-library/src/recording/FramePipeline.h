#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AdvFrame.h"
#include "AdvResult.h"

namespace libtavrinfile {

class IRecording;

// Reads and decodes a range of frames ahead on a small pool of worker
// threads and hands them out strictly in order. A compressed frame decodes
// on one core only (the range coder is serial), but frames are independent,
// so several frames in flight use every core; and each worker reads two
// consecutive frames at a time, whose range coders share its core (see
// IRecording::ReadFramePair); the last frame of the range is read alone. A
// pair takes a third longer than one frame, so a player on a clock reads
// one at a time until it is ahead (see Pace).
//
// Each worker has its own reader of the recording (IRecording::Reopen: its
// own file handle and decoder state; an ADV index rebuilt in memory comes
// along); the source recording is only read while the pipeline is opened. Workers touch nothing else: no notifications, no
// shared reader, no user interface.
//
// Memory: at most Capacity() = workers x kFramesPerWorker decoded frames
// exist at once, the one handed out included; their buffers are recycled.
// A worker waits for two free slots, so with three per worker it reads the
// next pair while the consumer still holds a frame of the last one.
// A consumer that falls behind passes over frames with NextFrom instead of
// starting again, and takes a frame without copying it with ExchangeFrame.
//
// A frame that cannot be read arrives in its place with its code; it does
// not stop the workers, the consumer decides whether to go on. Cancel() (or
// destruction) stops the workers after the frame each is decoding and joins
// them.
//
// Not thread-safe itself: one consumer thread calls Next, NextFrom,
// ExchangeFrame, FramesRead, Cancel and the destructor.
class FramePipeline {
 public:
  static constexpr uint32_t kFramesPerWorker = 3;
  // Frames a worker reads at a time.
  static constexpr uint32_t kFramesPerRead = 2;

  // How the workers take frames.
  enum class Pace {
    // Two at a time from the start: a consumer that waits on every frame
    // (an export) gets the most frames per second.
    kThroughput,
    // One at a time until the workers are ahead, that is until they once
    // find every slot taken; two at a time from then on, and one at a time
    // again after a pass-over. A player on a clock gets its first frames
    // sooner, and the headroom of pairs once it is ahead.
    kPlayback,
  };

  struct Delivery {
    int32_t frameIndex = 0;  // counted from 0
    AdvResult result;
    // Why the frame could not be read, in plain words; empty on success.
    std::string reason;
    // The frame, valid until the next Next() call or destruction; null when
    // the read failed (a partly read frame is never handed out).
    const AdvFrame* frame = nullptr;
  };

  // One worker per core, at least one.
  static uint32_t DefaultWorkerCount();

  // Reads `count` frames from `firstIndex` (0-based) of `source`, which
  // every worker opens again; workerCount 0 means DefaultWorkerCount(). Null
  // (with `error` set) when the recording cannot be opened again or memory
  // is short. A count of 0 starts no thread.
  static std::unique_ptr<FramePipeline> Open(const IRecording& source, uint32_t firstIndex, uint32_t count,
                                             uint32_t workerCount, std::string& error,
                                             Pace pace = Pace::kThroughput);

  FramePipeline(const FramePipeline&) = delete;
  FramePipeline& operator=(const FramePipeline&) = delete;
  virtual ~FramePipeline();

  // The next frame of the range, waiting for it if needed; false at the end
  // of the range or after Cancel(). Releases the frame handed out before.
  bool Next(Delivery& delivery);
  // Frame `frameIndex`, passing over the frames before it (a player that
  // fell behind): those no worker has begun are never decoded, those
  // decoded or being decoded are dropped, and the workers go on from there
  // at once. An index at or before the next frame is Next(). False when it
  // lies beyond the range, at the end or after Cancel().
  bool NextFrom(int32_t frameIndex, Delivery& delivery);
  // Swaps the frame handed out by the last Next with `frame`, so the caller
  // keeps the decoded frame without a copy; what it puts in its place (a
  // frame it no longer needs, whose buffer the workers then reuse, or null)
  // goes back with the slot. A slot holds one frame, so the pipeline's
  // memory stays bounded. Does nothing when no frame is handed out (none
  // yet, or its read failed). `delivery.frame` still points to the frame,
  // which now lives as long as the caller keeps it.
  void ExchangeFrame(std::unique_ptr<AdvFrame>& frame);
  // Stops the workers and joins them; Next() returns false from then on.
  void Cancel();

  uint32_t WorkerCount() const { return static_cast<uint32_t>(workers_.size()); }
  uint32_t Capacity() const { return capacity_; }
  // Frames the workers have read so far (passed-over frames they never began
  // are not counted): what a player that skips frames costs in decoding.
  uint32_t FramesRead();

 private:
  struct Worker {
    std::unique_ptr<IRecording> reader;
    std::thread thread;
  };
  struct Slot;
  // The slots a worker took, with the spare frames whose buffers it reuses.
  struct Claim {
    uint32_t count = 0;
    std::array<Slot*, kFramesPerRead> taken{};
    std::array<std::unique_ptr<AdvFrame>, kFramesPerRead> frames;
  };
  struct Slot {
    enum class State { kFree, kReading, kReady, kHandedOut };
    State state = State::kFree;
    uint32_t position = 0;
    AdvResult result;
    std::string reason;
    std::unique_ptr<AdvFrame> frame;
  };

  FramePipeline(uint32_t firstIndex, uint32_t count, uint32_t capacity, Pace pace);
  void Run(Worker& worker);
  static AdvResult ReadOne(IRecording& reader, uint32_t index, std::unique_ptr<AdvFrame>& frame, std::string& reason);
  // The following take mutex_ held.
  // Takes the next positions into free slots: two, or one (see above), or
  // none (false) while too few slots are free.
  bool ClaimFreeSlots(Claim& claim);
  Slot* SlotAt(uint32_t position);
  void FreeSlotAndNotify(Slot& slot);
  void ReleaseHandedOut();
  void PassOverTo(uint32_t position);

  const uint32_t firstIndex_;
  const uint32_t count_;
  const uint32_t capacity_;
  const Pace pace_;
  std::vector<Worker> workers_;

  std::mutex mutex_;
  std::condition_variable workAvailable_;  // a slot was freed, or cancel
  std::condition_variable frameReady_;     // a slot was filled, or cancel
  // Guarded by mutex_. Positions count from 0 within the range: delivered_
  // is the next to hand out, claimed_ the next a worker takes. A worker
  // takes a position only into a free slot, so at most capacity_ frames
  // exist (a slot holds one, as reading, ready, handed out or spare).
  std::vector<Slot> slots_;
  std::vector<std::unique_ptr<AdvFrame>> spares_;
  uint32_t claimed_ = 0;
  uint32_t delivered_ = 0;
  uint32_t framesRead_ = 0;
  // Whether workers take two frames at a time now.
  bool pairing_;
  bool cancelled_ = false;
};

}  // namespace libtavrinfile
