/*
 * Lays marker pictures over a frame buffer. Each Draw picks the markers shown in the frame and
 * gets a picture for each: a live marker's cached picture, drawn on demand by EnsurePicture, or a
 * snapshot's stored one. PictureOrigin gives the top-left corner from the frame's stored position,
 * the tracker offset and the anchor. Blit clips the picture to the output, flips rows for
 * bottom-up buffers and blends each non-zero pixel, with the caller's blender or with BlendPixel.
 */
#include "MarkerCompositor.h"

#include <algorithm>
#include <cmath>

#include "FrameMarker.h"
#include "FrameMarkerService.h"
#include "IFrameMarkerDrawingProvider.h"
#include "MarkerSnapshot.h"
#include "TrackerService.h"

namespace libtavrinfile {

uint32_t MarkerCompositor::BlendPixel(uint32_t markerPixel, uint32_t framePixel, int32_t opacity) {
  // Clamping keeps both weights non-negative, so every byte stays within 0..255: at most (255 *
  // 100 + 50) / 100 = 255.
  const uint32_t c = static_cast<uint32_t>(std::clamp(opacity, 0, 100));
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t p = (framePixel >> shift) & 0xFFu;
    const uint32_t m = (markerPixel >> shift) & 0xFFu;
    // The +50 rounds to the nearest value. Example at 50 % opacity with frame byte 200 and marker
    // byte 100: (200 * 50 + 100 * 50 + 50) / 100 = 150.
    result |= ((p * (100 - c) + m * c + 50) / 100) << shift;
  }
  return result;
}

MarkerCompositor::Origin MarkerCompositor::Moved(int64_t x, int64_t y, bool linked, int32_t anchorX, int32_t anchorY,
                                                 const TrackerService& tracker) {
  Origin origin{x, y};
  if (linked) {
    // The offsets are a star's drift inside a 64-pixel window, or -1.0; the
    // truncation rounds the half-pixel up for positive drifts only, as the
    // markers have always moved.
    origin.x += static_cast<int64_t>(std::trunc(tracker.OffsetX() + 0.5));
    origin.y += static_cast<int64_t>(std::trunc(tracker.OffsetY() + 0.5));
  }
  // Subtracting the anchor puts the anchor pixel on the position. Example: position (100, 50) with
  // anchor (24, 24) gives origin (76, 26).
  origin.x -= anchorX;
  origin.y -= anchorY;
  return origin;
}

MarkerCompositor::Origin MarkerCompositor::PictureOrigin(const FrameMarker& marker, int32_t frameNumber,
                                                         const TrackerService& tracker) {
  const FramePosition position = marker.PositionAt(frameNumber);
  return Moved(position.x, position.y, marker.LinkedToTracker(), marker.AnchorX(), marker.AnchorY(), tracker);
}

MarkerCompositor::Origin MarkerCompositor::PictureOrigin(const MarkerSnapshot& marker, int32_t frameNumber,
                                                         const TrackerService& tracker) {
  const FramePosition position = marker.PositionAt(frameNumber);
  return Moved(position.x, position.y, marker.LinkedToTracker(), marker.AnchorX(), marker.AnchorY(), tracker);
}

bool MarkerCompositor::EnsurePicture(FrameMarkerService& service, FrameMarker& marker) {
  // A picture with no pixels is skipped rather than allocated.
  if (marker.PictureWidth() <= 0 || marker.PictureHeight() <= 0) return false;
  if (marker.Picture() == nullptr && !marker.CreatePicture()) return false;
  // A dirty picture is drawn at most once. Without a provider it stays as CreatePicture left it,
  // yet is still marked drawn, so it is not retried every frame.
  if (marker.PictureDirty()) {
    if (IFrameMarkerDrawingProvider* provider = service.DrawingProvider()) {
      provider->DrawMarker(marker, marker.Picture(), marker.PictureWidth(), marker.PictureHeight());
    }
    marker.MarkPictureDrawn();
  }
  return true;
}

void MarkerCompositor::Blit(const Picture& picture, Origin origin, uint32_t* output, int32_t width, int32_t height,
                            bool bottomUp, IBlender* blender) {
  // The picture columns that land inside the output.
  const int64_t firstColumn = std::max<int64_t>(0, -origin.x);
  // Example: a 640-wide output with a 48-wide picture at origin.x 620 blends columns 0..19. At
  // origin.x -10 it starts from column 10.
  const int64_t endColumn = std::min<int64_t>(picture.width, int64_t{width} - origin.x);
  if (firstColumn >= endColumn) return;
  for (int64_t j = 0; j < picture.height; ++j) {
    // In a bottom-up buffer the picture's first row lands at height - origin.y - 1. Example:
    // height 480, origin.y 0, j 0 gives row 479.
    const int64_t row = bottomUp ? int64_t{height} - origin.y - 1 - j : origin.y + j;
    if (row < 0 || row >= height) continue;
    const uint32_t* source = picture.pixels + j * picture.width;
    // Only indices k from firstColumn to endColumn are read, and they map to output columns
    // origin.x + k, all within 0..width-1.
    uint32_t* target = output + row * width + origin.x;
    for (int64_t k = firstColumn; k < endColumn; ++k) {
      const uint32_t m = source[k];
      // Zero is transparent, so the frame pixel is left as it is.
      if (m == 0) continue;
      target[k] = blender != nullptr ? blender->Blend(m, target[k], picture.opacity)
                                     : BlendPixel(m, target[k], picture.opacity);
    }
  }
}

void MarkerCompositor::Draw(FrameMarkerService& service, const TrackerService& tracker, int32_t frameNumber,
                            uint32_t* output, int32_t width, int32_t height, bool bottomUp, IBlender* blender) {
  if (output == nullptr || width <= 0 || height <= 0) return;
  for (FrameMarker* marker : service.Markers()) {
    // Markers are blended in list order, so a later marker covers an earlier one where they
    // overlap.
    if (marker == nullptr || !marker->ShownInFrame(frameNumber)) continue;
    if (!EnsurePicture(service, *marker)) continue;
    const Picture picture{marker->Picture(), marker->PictureWidth(), marker->PictureHeight(), marker->Opacity()};
    Blit(picture, PictureOrigin(*marker, frameNumber, tracker), output, width, height, bottomUp, blender);
  }
}

void MarkerCompositor::Draw(const std::vector<MarkerSnapshot>& markers, const TrackerService& tracker,
                            int32_t frameNumber, uint32_t* output, int32_t width, int32_t height, bool bottomUp) {
  if (output == nullptr || width <= 0 || height <= 0) return;
  for (const MarkerSnapshot& marker : markers) {
    // A snapshot whose marker had no picture has an empty vector and is skipped. Snapshots are
    // always blended with BlendPixel.
    if (marker.Picture().empty() || !marker.ShownInFrame(frameNumber)) continue;
    const Picture picture{marker.Picture().data(), marker.PictureWidth(), marker.PictureHeight(), marker.Opacity()};
    Blit(picture, PictureOrigin(marker, frameNumber, tracker), output, width, height, bottomUp, nullptr);
  }
}

}  // namespace libtavrinfile
