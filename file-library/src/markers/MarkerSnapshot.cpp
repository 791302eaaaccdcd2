/*
 * Copies what places a marker in a frame, including its whole position map, and draws its picture
 * once into a private buffer. Afterwards, the shown-frame test and the positions read only this
 * copy.
 */
#include "MarkerSnapshot.h"

#include "FrameMarker.h"
#include "IFrameMarkerDrawingProvider.h"

namespace libtavrinfile {

MarkerSnapshot MarkerSnapshot::Take(const FrameMarker& marker, IFrameMarkerDrawingProvider* provider) {
  MarkerSnapshot snapshot;
  snapshot.positions_ = marker.Positions();
  snapshot.anchorX_ = marker.AnchorX();
  snapshot.anchorY_ = marker.AnchorY();
  snapshot.opacity_ = marker.Opacity();
  snapshot.firstFrame_ = marker.FirstFrame();
  snapshot.lastFrame_ = marker.LastFrame();
  snapshot.linkedToTracker_ = marker.LinkedToTracker();
  // Without a positive size, the picture stays empty and the size stays 0 x 0.
  if (marker.PictureWidth() > 0 && marker.PictureHeight() > 0) {
    snapshot.pictureWidth_ = marker.PictureWidth();
    snapshot.pictureHeight_ = marker.PictureHeight();
    // The size_t product cannot overflow 32-bit arithmetic. Filling with 0 leaves the picture
    // fully transparent when there is no provider.
    snapshot.picture_.assign(static_cast<size_t>(snapshot.pictureWidth_) * static_cast<size_t>(snapshot.pictureHeight_),
                             0u);
    if (provider != nullptr) {
      provider->DrawMarker(marker, snapshot.picture_.data(), snapshot.pictureWidth_, snapshot.pictureHeight_);
    }
  }
  return snapshot;
}

bool MarkerSnapshot::ShownInFrame(int32_t frameNumber) const {
  // Uses the same open-ended rule as the live marker, so an export shows a marker in the same
  // frames as the player.
  return FrameMarker::ShownInRange(firstFrame_, lastFrame_, frameNumber);
}

}  // namespace libtavrinfile
