#include "PlaybackReadAhead.h"

#include "IRecording.h"

bool PlaybackReadAhead::Start(const Recording& recording, int32_t first) {
  Stop();
  fileSerial_ = recording.fileSerial;
  if (recording.source == nullptr || first < 0 || first >= recording.frameCount) {
    error_ = "No frame to read ahead";
    openFailed_ = true;
    return false;
  }
  // The workers open the recording again by its path, which the recording
  // refuses once the path names another file.
  pipeline_ = libtavrinfile::FramePipeline::Open(*recording.source, static_cast<uint32_t>(first),
                                                 static_cast<uint32_t>(recording.frameCount - first), workerCount_,
                                                 error_, libtavrinfile::FramePipeline::Pace::kPlayback);
  openFailed_ = pipeline_ == nullptr;
  next_ = first;
  return !openFailed_;
}

bool PlaybackReadAhead::Serves(const Recording& recording, int32_t index) const {
  // Any frame from the next one on: a pipeline passes over frames without
  // decoding them, which costs less than joining its workers and opening
  // the file again.
  return pipeline_ != nullptr && recording.fileSerial == fileSerial_ && index >= next_;
}

bool PlaybackReadAhead::Fetch(const Recording& recording, int32_t index,
                              libtavrinfile::FramePipeline::Delivery& delivery) {
  if (index < 0 || index >= recording.frameCount) return false;
  if (openFailed_ && recording.fileSerial == fileSerial_) return false;
  if (!Serves(recording, index) && !Start(recording, index)) return false;
  if (pipeline_->NextFrom(index, delivery)) {
    next_ = delivery.frameIndex + 1;
    return true;
  }
  // Cancelled or past the end: nothing more comes from this pipeline.
  pipeline_.reset();
  return false;
}

void PlaybackReadAhead::ExchangeFrame(std::unique_ptr<AdvFrame>& frame) {
  if (pipeline_ != nullptr) pipeline_->ExchangeFrame(frame);
}

void PlaybackReadAhead::Stop() {
  pipeline_.reset();  // cancels and joins
  openFailed_ = false;
  error_.clear();
}
