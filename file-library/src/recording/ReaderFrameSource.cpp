/*
 * Adapts an IRecording to IFrameSource and hands out frame_ only when the read succeeds.
 */
#include "ReaderFrameSource.h"

#include "IRecording.h"

namespace libtavrinfile {

AdvResult ReaderFrameSource::ReadFrame(uint32_t frameIndex, const AdvFrame*& frame, std::string& reason) {
  const AdvResult result = reader_.ReadFrame(frameIndex, frame_, reason);
  frame = result.ok() ? &frame_ : nullptr;
  return result;
}

}  // namespace libtavrinfile
