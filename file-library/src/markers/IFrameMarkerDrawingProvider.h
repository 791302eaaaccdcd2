#pragma once

#include <cstdint>

namespace libtavrinfile {

class FrameMarker;

// Draws a marker's picture. The marker model has no drawing code of its own;
// the program that shows frames supplies one of these to the marker service.
class IFrameMarkerDrawingProvider {
 public:
  // Draws `marker` into `pixels`: width x height display pixels 0x00RRGGBB,
  // first row first, with 0 wherever nothing is drawn (0 is transparent when
  // the picture is blended into a frame). Callers pass the marker's picture
  // size.
  virtual void DrawMarker(const FrameMarker& marker, uint32_t* pixels, int32_t width, int32_t height) = 0;

 protected:
  // Never deleted through this interface: the service does not own it.
  ~IFrameMarkerDrawingProvider() = default;
};

}  // namespace libtavrinfile
