#pragma once

#include <cstdint>
#include <span>

#include <QImage>

class AdvFrame;

// A quick grey picture of a frame: the 16-bit samples stretched linearly
// between a dark and a bright percentile, so faint stars show on any camera
// gain. Stands in for the full display transform until the player has it.
class FramePreview {
 public:
  struct Levels {
    uint16_t black = 0;
    uint16_t white = 65535;
  };

  // Black at the 2nd and white at the 99.9th percentile of `pixels`; white
  // stays above black.
  static Levels StretchLevels(std::span<const uint16_t> pixels);

  // The frame as an 8-bit grey image; null when its pixels do not fill
  // width x height.
  static QImage Render(const AdvFrame& frame, uint32_t width, uint32_t height);
};
