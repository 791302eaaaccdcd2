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
  // The number (counted from 1) of the frame the next Preprocess call
  // renders: an export's renderer places the markers and measures the star
  // of that frame, which need not be the frame the player shows.
  virtual void SetFrameNumber(int32_t /*frameNumber*/) {}
};

}  // namespace libtavrinfile
