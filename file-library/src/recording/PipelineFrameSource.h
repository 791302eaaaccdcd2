#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "AdvFrame.h"
#include "FramePipeline.h"
#include "IFrameSource.h"

namespace libtavrinfile {

class IRecording;

// Frames of a range read ahead by a FramePipeline. Frames asked for in
// order come from the pipeline (one asked for further on skips the frames
// before it); a frame asked for again, or an earlier one, is read directly
// on the calling thread by a reader of the source's own.
class PipelineFrameSource : public IFrameSource {
 public:
  // Null (with `error` set) when the pipeline cannot be opened.
  static std::unique_ptr<PipelineFrameSource> Open(const IRecording& source, uint32_t firstIndex,
                                                   uint32_t lastIndex, uint32_t workerCount, std::string& error);
  ~PipelineFrameSource() override;

  AdvResult ReadFrame(uint32_t frameIndex, const AdvFrame*& frame, std::string& reason) override;

 private:
  PipelineFrameSource(std::unique_ptr<IRecording> directReader, uint32_t firstIndex,
                      std::unique_ptr<FramePipeline> pipeline);
  AdvResult ReadDirectly(uint32_t frameIndex, const AdvFrame*& frame, std::string& reason);

  std::unique_ptr<FramePipeline> pipeline_;
  uint32_t nextIndex_;  // what the pipeline hands out next
  // Opened with the pipeline, for frames asked for again.
  std::unique_ptr<IRecording> directReader_;
  AdvFrame directFrame_;
};

}  // namespace libtavrinfile
