/*
 * Answers frame requests from two readers. The pipeline serves frames at or after nextIndex_.
 * Frames the pipeline has passed, or that lie outside its range, are read on a separate handle by
 * a reader copied from the source, which is made on first use.
 */
#include "PipelineFrameSource.h"

#include <new>

#include "AdvFile.h"
#include "FileAccess.h"

namespace libtavrinfile {

PipelineFrameSource::PipelineFrameSource(const AdvFile& source, std::unique_ptr<FileAccess> directAccess,
                                         uint32_t firstIndex, std::unique_ptr<FramePipeline> pipeline)
    : source_(source),
      pipeline_(std::move(pipeline)),
      nextIndex_(firstIndex),
      directAccess_(std::move(directAccess)) {}

PipelineFrameSource::~PipelineFrameSource() = default;

std::unique_ptr<PipelineFrameSource> PipelineFrameSource::Open(const AdvFile& source, const std::string& path,
                                                               uint32_t firstIndex, uint32_t lastIndex,
                                                               uint32_t workerCount, std::string& error) {
  // lastIndex is inclusive, so 10 to 12 gives 3 frames. A last index below the first gives 0, and
  // then every request is read directly.
  const uint32_t count = lastIndex >= firstIndex ? lastIndex - firstIndex + 1 : 0;
  std::unique_ptr<FramePipeline> pipeline = FramePipeline::Open(source, path, firstIndex, count, workerCount, error);
  if (!pipeline) return nullptr;
  auto access = std::make_unique<FileAccess>();
  if (!access->OpenForReading(path)) {
    error = "Cannot open " + path;
    // Returning here destroys the pipeline, whose destructor cancels and joins its workers.
    return nullptr;
  }
  return std::unique_ptr<PipelineFrameSource>(
      new PipelineFrameSource(source, std::move(access), firstIndex, std::move(pipeline)));
}

AdvResult PipelineFrameSource::ReadFrame(uint32_t frameIndex, const AdvFrame*& frame) {
  frame = nullptr;
  if (frameIndex < nextIndex_) return ReadDirectly(frameIndex, frame);
  FramePipeline::Delivery delivery;
  // Frames before the one asked for are taken and dropped: at nextIndex_ 10, asking for 12
  // consumes 10 and 11.
  while (pipeline_->Next(delivery)) {
    nextIndex_ = static_cast<uint32_t>(delivery.frameIndex) + 1;
    if (static_cast<uint32_t>(delivery.frameIndex) == frameIndex) {
      frame = delivery.frame;
      return delivery.result;
    }
  }
  // Past the pipeline's range.
  return ReadDirectly(frameIndex, frame);
}

AdvResult PipelineFrameSource::ReadDirectly(uint32_t frameIndex, const AdvFrame*& frame) {
  try {
    if (!directReader_) directReader_ = source_.CopyForReading(*directAccess_);
  } catch (const std::bad_alloc&) {
    // The reader stays unset, so the next direct read tries the copy again.
    return AdvResult::kOutOfMemory;
  }
  const AdvResult result = directReader_->ReadFrame(*directAccess_, static_cast<int32_t>(frameIndex));
  frame = result.ok() ? directReader_->currentFrame() : nullptr;
  return result;
}

}  // namespace libtavrinfile
