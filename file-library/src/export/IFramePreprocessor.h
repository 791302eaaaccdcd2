#pragma once

#include <cstdint>

namespace libtavrinfile {

// Renders a frame into display pixels exactly as the player shows it.
class IFramePreprocessor {
 public:
  virtual ~IFramePreprocessor() = default;

  // `pixels` holds width x height 16-bit values, first row first; `output`
  // receives width x height display pixels 0x00RRGGBB, the frame's last row
  // first when bottomUp.
  virtual void Preprocess(const uint16_t* pixels, uint32_t* output, int32_t width, int32_t height,
                          bool bottomUp) = 0;
};

}  // namespace libtavrinfile
