#pragma once

#include <cstdint>

namespace libtavrinfile {
class IFramePreprocessor;
}

// What the export needs of the player's picture: the rendering that turns a
// 16-bit frame into display pixels exactly as the player shows it (for AVI
// and MP4), and the black and white levels of the display transform (the
// 16-bit mapping of SER and FITS).
class IPlayerRendering {
 public:
  virtual ~IPlayerRendering() = default;

  virtual libtavrinfile::IFramePreprocessor& FramePreprocessor() = 0;
  // Levels within 0..65535, black below white.
  virtual int32_t BlackLevel() = 0;
  virtual int32_t WhiteLevel() = 0;
};
