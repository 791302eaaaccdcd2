#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "FramePipeline.h"

namespace libtavrinfile {
class IRecording;
}

// Frames for playback, decoded ahead of the playback clock by a
// FramePipeline on worker threads, so that the timer finds the frame it
// needs ready. The pipeline reads from the frame asked for to the end of
// the recording; a frame further on passes over the ones before it (frames
// the schedule skipped are not decoded, the workers go straight on from
// there), and only a frame behind it starts a new pipeline.
//
// Window-free and single-threaded towards its caller: the workers only
// decode; the caller makes the delivered frame current on its own thread.
class PlaybackReadAhead {
 public:
  // The recording the frames come from (opened again by every worker when
  // a pipeline opens), and the number under which the document holds it.
  struct Recording {
    const libtavrinfile::IRecording* source = nullptr;
    int32_t frameCount = 0;
    uint64_t fileSerial = 0;
  };

  // workerCount 0: one worker per core.
  explicit PlaybackReadAhead(uint32_t workerCount = 0) : workerCount_(workerCount) {}

  // Starts reading ahead from frame `first`; whatever ran before is
  // cancelled. False when no pipeline can be opened on the file (its path
  // gone or now naming another file): Fetch then answers false until Stop.
  bool Start(const Recording& recording, int32_t first);
  // Frame `index` of `recording`, waiting only if it is not decoded yet.
  // False when no pipeline serves this recording: the caller reads the
  // frame directly. `delivery` stays valid until the next Fetch or Stop.
  bool Fetch(const Recording& recording, int32_t index, libtavrinfile::FramePipeline::Delivery& delivery);
  // Swaps the frame just fetched with `frame` (see FramePipeline::
  // ExchangeFrame): the caller takes the decoded frame without a copy and
  // gives back one it no longer needs, for its buffer to be reused.
  void ExchangeFrame(std::unique_ptr<AdvFrame>& frame);
  // Frames the running pipeline has decoded so far, 0 without one.
  uint32_t framesRead() const { return pipeline_ != nullptr ? pipeline_->FramesRead() : 0; }
  // Cancels the workers and joins them; no frame stays held.
  void Stop();

  bool running() const { return pipeline_ != nullptr; }
  // The frame the pipeline hands out next.
  int32_t nextIndex() const { return next_; }
  uint32_t capacity() const { return pipeline_ != nullptr ? pipeline_->Capacity() : 0; }
  // Why the last Start failed.
  const std::string& error() const { return error_; }

 private:
  bool Serves(const Recording& recording, int32_t index) const;

  const uint32_t workerCount_;
  std::unique_ptr<libtavrinfile::FramePipeline> pipeline_;
  uint64_t fileSerial_ = 0;
  int32_t next_ = 0;
  // A failed open is not retried on every tick of the same recording.
  bool openFailed_ = false;
  std::string error_;
};
