#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "FramePipeline.h"
#include "IFrameSource.h"

class AdvFile;
class FileAccess;

namespace libtavrinfile {

// Frames of a range read ahead by a FramePipeline. Frames asked for in
// order come from the pipeline (one asked for further on skips the frames
// before it); a frame asked for again, or an earlier one, is read directly
// on the calling thread by a reader of the source's own.
class PipelineFrameSource : public IFrameSource {
 public:
  // Null (with `error` set) when the pipeline cannot be opened. `source`
  // must outlive this object and keep its header and index.
  static std::unique_ptr<PipelineFrameSource> Open(const AdvFile& source, const std::string& path,
                                                   uint32_t firstIndex, uint32_t lastIndex, uint32_t workerCount,
                                                   std::string& error);
  ~PipelineFrameSource() override;

  AdvResult ReadFrame(uint32_t frameIndex, const AdvFrame*& frame) override;

 private:
  PipelineFrameSource(const AdvFile& source, std::unique_ptr<FileAccess> directAccess, uint32_t firstIndex,
                      std::unique_ptr<FramePipeline> pipeline);
  AdvResult ReadDirectly(uint32_t frameIndex, const AdvFrame*& frame);

  const AdvFile& source_;  // not owned
  std::unique_ptr<FramePipeline> pipeline_;
  uint32_t nextIndex_;  // what the pipeline hands out next
  // Opened with the pipeline; the reader is set up on first use.
  std::unique_ptr<FileAccess> directAccess_;
  std::unique_ptr<AdvFile> directReader_;
};

}  // namespace libtavrinfile
