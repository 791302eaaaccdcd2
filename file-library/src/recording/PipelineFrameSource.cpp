/*
 * Serves a range of frames that a FramePipeline reads ahead, and falls back on a second reader of
 * the same recording for frames the pipeline has already passed or that lie past its range. Open
 * builds both of them up front. ReadFrame compares each request with nextIndex_ to choose between
 * them.
 */
#include "PipelineFrameSource.h"

#include "IRecording.h"

namespace libtavrinfile {

PipelineFrameSource::PipelineFrameSource(std::unique_ptr<IRecording> directReader, uint32_t firstIndex,
                                         std::unique_ptr<FramePipeline> pipeline)
    : pipeline_(std::move(pipeline)), nextIndex_(firstIndex), directReader_(std::move(directReader)) {}

PipelineFrameSource::~PipelineFrameSource() = default;

std::unique_ptr<PipelineFrameSource> PipelineFrameSource::Open(const IRecording& source, uint32_t firstIndex,
                                                               uint32_t lastIndex, uint32_t workerCount,
                                                               std::string& error) {
  // A range whose last frame comes before its first gives a count of 0, not a wrapped unsigned
  // value; for example, first 5 and last 4 give 0.
  const uint32_t count = lastIndex >= firstIndex ? lastIndex - firstIndex + 1 : 0;
  std::unique_ptr<FramePipeline> pipeline = FramePipeline::Open(source, firstIndex, count, workerCount, error);
  if (!pipeline) return nullptr;
  std::unique_ptr<IRecording> direct = source.Reopen(error);
  if (!direct) return nullptr;
  return std::unique_ptr<PipelineFrameSource>(
      new PipelineFrameSource(std::move(direct), firstIndex, std::move(pipeline)));
}

AdvResult PipelineFrameSource::ReadFrame(uint32_t frameIndex, const AdvFrame*& frame, std::string& reason) {
  frame = nullptr;
  if (frameIndex < nextIndex_) return ReadDirectly(frameIndex, frame, reason);
  FramePipeline::Delivery delivery;
  while (pipeline_->Next(delivery)) {
    // Deliveries before the wanted index are dropped. Asking for frame 10 while 7 is next uses up
    // 7, 8 and 9, and nextIndex_ keeps pace, so a later request for 8 goes to the direct reader.
    nextIndex_ = static_cast<uint32_t>(delivery.frameIndex) + 1;
    if (static_cast<uint32_t>(delivery.frameIndex) == frameIndex) {
      frame = delivery.frame;
      reason = delivery.reason;
      return delivery.result;
    }
  }
  // Past the pipeline's range.
  return ReadDirectly(frameIndex, frame, reason);
}

AdvResult PipelineFrameSource::ReadDirectly(uint32_t frameIndex, const AdvFrame*& frame, std::string& reason) {
  const AdvResult result = directReader_->ReadFrame(frameIndex, directFrame_, reason);
  frame = result.ok() ? &directFrame_ : nullptr;
  return result;
}

}  // namespace libtavrinfile
