/*
 * Reads one frame through the reader and returns the reader's current frame, null when the read
 * fails.
 */
#include "ReaderFrameSource.h"

#include "AdvFile.h"

namespace libtavrinfile {

AdvResult ReaderFrameSource::ReadFrame(uint32_t frameIndex, const AdvFrame*& frame) {
  const AdvResult result = reader_.ReadFrame(access_, static_cast<int32_t>(frameIndex));
  frame = result.ok() ? reader_.currentFrame() : nullptr;
  return result;
}

}  // namespace libtavrinfile
