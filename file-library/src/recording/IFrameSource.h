#pragma once

#include <cstdint>
#include <string>

#include "AdvResult.h"

class AdvFrame;

namespace libtavrinfile {

// Where an export takes its source frames from. Frames are asked for in
// rising order as a rule; a source must also answer a repeated or earlier
// index (a failed frame is retried by asking again).
class IFrameSource {
 public:
  virtual ~IFrameSource() = default;
  // Reads frame `frameIndex` (counted from 0). On success `frame` points at
  // it until the next call; on failure it is null and `reason` says why in
  // plain words.
  virtual AdvResult ReadFrame(uint32_t frameIndex, const AdvFrame*& frame, std::string& reason) = 0;
};

}  // namespace libtavrinfile
