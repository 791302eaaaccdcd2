#pragma once

#include <cstdint>
#include <optional>

namespace libtavrinfile {

// What markers need of the video they are drawn on, whatever its format:
// how many frames it has and which one is shown.
class IMarkedVideo {
 public:
  virtual ~IMarkedVideo() = default;
  // Frames of the video, 0 when none is open.
  virtual int32_t MarkedFrameCount() const = 0;
  // Index (from 0) of the frame shown; none while no frame has been read.
  virtual std::optional<int32_t> ShownFrameIndex() const = 0;
};

}  // namespace libtavrinfile
