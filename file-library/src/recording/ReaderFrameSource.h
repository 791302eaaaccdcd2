#pragma once

#include <memory>

#include "AdvFrame.h"
#include "IFrameSource.h"

namespace libtavrinfile {

class IRecording;

// Frames read one at a time through a recording on the calling thread, into
// one frame whose buffer every read reuses.
class ReaderFrameSource : public IFrameSource {
 public:
  explicit ReaderFrameSource(IRecording& reader) : reader_(reader) {}

  AdvResult ReadFrame(uint32_t frameIndex, const AdvFrame*& frame, std::string& reason) override;

 private:
  IRecording& reader_;  // not owned
  AdvFrame frame_;
};

}  // namespace libtavrinfile
