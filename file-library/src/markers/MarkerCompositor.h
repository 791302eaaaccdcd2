#pragma once

#include <cstdint>
#include <vector>

namespace libtavrinfile {

class FrameMarker;
class FrameMarkerService;
class MarkerSnapshot;
class TrackerService;

// Blends the frame markers into rendered display pixels: each marker shown
// in the frame is laid over the output at its position for the frame (plus
// the tracker's offset for markers that follow the star), with its opacity.
// The player draws its live markers, each drawn once into its cached picture
// by the service's drawing provider; an export draws the snapshots it took
// when it started. Picture pixels of 0 are transparent; nothing outside the
// output is ever touched.
class MarkerCompositor {
 public:
  // Target of a marker's picture origin in frame pixels. 64 bits, so that
  // no stored position or anchor can overflow on the way.
  struct Origin {
    int64_t x = 0;
    int64_t y = 0;
  };

  // Each byte of p and m mixed as (p * (100 - c) + m * c + 50) / 100; the
  // opacity is taken within 0..100.
  static uint32_t BlendPixel(uint32_t markerPixel, uint32_t framePixel, int32_t opacity);

  // Where the picture's top-left corner lands in frame number frameNumber:
  // the stored position, moved by trunc(offset + 0.5) of the tracker when
  // the marker is linked to it (the offset reads -1.0 while no star position
  // is known, which moves nothing), less the anchor.
  static Origin PictureOrigin(const FrameMarker& marker, int32_t frameNumber, const TrackerService& tracker);
  static Origin PictureOrigin(const MarkerSnapshot& marker, int32_t frameNumber, const TrackerService& tracker);

  // A blend step the caller may replace (the view's own BlendPixel).
  class IBlender {
   public:
    virtual ~IBlender() = default;
    virtual uint32_t Blend(uint32_t markerPixel, uint32_t framePixel, int32_t opacity) = 0;
  };

  // Draws every marker of the service shown in frame number frameNumber into
  // output (width x height, last row first when bottomUp). A marker whose
  // picture cannot be made is skipped. With no blender, BlendPixel is used.
  static void Draw(FrameMarkerService& service, const TrackerService& tracker, int32_t frameNumber, uint32_t* output,
                   int32_t width, int32_t height, bool bottomUp, IBlender* blender = nullptr);
  // The same for markers taken earlier; their pictures are drawn already.
  static void Draw(const std::vector<MarkerSnapshot>& markers, const TrackerService& tracker, int32_t frameNumber,
                   uint32_t* output, int32_t width, int32_t height, bool bottomUp);

 private:
  struct Picture {
    const uint32_t* pixels;
    int64_t width;
    int64_t height;
    int32_t opacity;
  };

  static bool EnsurePicture(FrameMarkerService& service, FrameMarker& marker);
  static Origin Moved(int64_t x, int64_t y, bool linked, int32_t anchorX, int32_t anchorY,
                      const TrackerService& tracker);
  static void Blit(const Picture& picture, Origin origin, uint32_t* output, int32_t width, int32_t height,
                   bool bottomUp, IBlender* blender);
};

}  // namespace libtavrinfile
