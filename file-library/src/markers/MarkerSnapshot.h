#pragma once

#include <cstdint>
#include <vector>

#include "FramePositionMap.h"

namespace libtavrinfile {

class FrameMarker;
class IFrameMarkerDrawingProvider;

// A frame marker as it stood at one moment: its picture, drawn once, and
// everything that places it in a frame. An export renders from snapshots so
// that moving, editing or adding a marker while it runs does not reach the
// video, and so that it never draws into the live marker's cached picture
// from its own pace.
class MarkerSnapshot {
 public:
  // Copies `marker` and draws its picture with `provider` (a blank picture
  // when there is none). Call on the thread that owns the marker.
  static MarkerSnapshot Take(const FrameMarker& marker, IFrameMarkerDrawingProvider* provider);

  bool ShownInFrame(int32_t frameNumber) const;
  FramePosition PositionAt(int32_t frameNumber) const { return positions_.At(frameNumber); }

  // PictureWidth() x PictureHeight() display pixels, first row first, 0
  // where transparent; empty when the marker has no picture.
  const std::vector<uint32_t>& Picture() const { return picture_; }
  int32_t PictureWidth() const { return pictureWidth_; }
  int32_t PictureHeight() const { return pictureHeight_; }
  int32_t AnchorX() const { return anchorX_; }
  int32_t AnchorY() const { return anchorY_; }
  int32_t Opacity() const { return opacity_; }
  bool LinkedToTracker() const { return linkedToTracker_; }

 private:
  std::vector<uint32_t> picture_;
  FramePositionMap positions_;
  int32_t pictureWidth_ = 0;
  int32_t pictureHeight_ = 0;
  int32_t anchorX_ = 0;
  int32_t anchorY_ = 0;
  int32_t opacity_ = 100;
  int32_t firstFrame_ = 0;
  int32_t lastFrame_ = 0;
  bool linkedToTracker_ = false;
};

}  // namespace libtavrinfile
