#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "FramePositionMap.h"

namespace libtavrinfile {

class FrameMarkerService;

// A small figure (circle, arrow, crosshairs or a text label) drawn into the
// frames of a frame range, at a position that may differ per frame.
//
// Frame numbers count from 1. Every change that affects what is shown is
// announced on the service's bus as "frame marker data changed" with the
// marker as data; setters that change nothing stay silent unless said
// otherwise. The frame count used for clamping comes from the file set on the
// service; without a file no upper clamp applies.
class FrameMarker {
 public:
  enum MarkerType : int32_t { kCircle = 0, kArrow = 1, kCrosshairs = 2, kText = 3 };
  enum MarkerSize : int32_t { kSmall = 0, kMedium = 1, kLarge = 2 };
  enum MarkerColor : int32_t { kWhite = 0, kYellow = 1, kRed = 2, kGreen = 3 };

  // A Medium Yellow Circle at full opacity shown on every frame, belonging to
  // the process-wide service (or the one given).
  FrameMarker();
  explicit FrameMarker(FrameMarkerService& service);
  FrameMarker(const FrameMarker&) = delete;
  FrameMarker& operator=(const FrameMarker&) = delete;
  virtual ~FrameMarker();

  // "Circle", "Arrow", "Crosshairs", "Text", or "?" for any other value.
  static std::string_view TypeName(int32_t type);

  // The label, UTF-8; the text of a Text marker.
  void SetName(const std::string& name);
  // Type and size set the picture's size and anchor; a type outside the four
  // takes the Circle geometry and a size outside the three the Small one.
  void SetType(int32_t type);
  void SetSize(int32_t size);
  void SetColor(int32_t color);
  void SetOpacity(int32_t percent);
  // Below 2 becomes 0 (from the first frame); above the frame count becomes
  // the frame count.
  void SetFirstFrame(int32_t frameNumber);
  // At or above the frame count becomes 0 (to the last frame).
  void SetLastFrame(int32_t frameNumber);
  // Stores the first frame as given, without clamping: a new marker starts
  // at the current frame, even when that is frame 1.
  void StartAtFrame(int32_t frameNumber);
  // Places the anchor at (x, y) in every frame from `fromFrame` to `toFrame`
  // inclusive. Always announces, also when the range is empty.
  void SetPosition(int32_t fromFrame, int32_t toFrame, int32_t x, int32_t y);
  // Always announces.
  void SetLinkedToTracker(bool linked);

  // The anchor position in frame `frameNumber`; (0, 0) where none was set.
  FramePosition PositionAt(int32_t frameNumber) const;
  // Whether the marker shows in frame `frameNumber`: a first or last frame of
  // 0 or less leaves that end open.
  bool ShownInFrame(int32_t frameNumber) const;
  // The same rule for a range given as first and last frame.
  static bool ShownInRange(int32_t firstFrame, int32_t lastFrame, int32_t frameNumber);
  const FramePositionMap& Positions() const { return positions_; }

  const std::string& Name() const { return name_; }
  int32_t Type() const { return type_; }
  int32_t Size() const { return size_; }
  int32_t Color() const { return color_; }
  int32_t Opacity() const { return opacity_; }
  int32_t FirstFrame() const { return firstFrame_; }
  int32_t LastFrame() const { return lastFrame_; }
  bool LinkedToTracker() const { return linkedToTracker_; }
  int32_t PictureWidth() const { return pictureWidth_; }
  int32_t PictureHeight() const { return pictureHeight_; }
  int32_t AnchorX() const { return anchorX_; }
  int32_t AnchorY() const { return anchorY_; }

  // The cached picture (PictureWidth() x PictureHeight() display pixels), or
  // null until CreatePicture. PictureDirty() says it must be drawn again.
  uint32_t* Picture() const { return picture_.get(); }
  bool PictureDirty() const { return pictureDirty_; }
  // Allocates a blank picture of the current size and marks it for drawing;
  // false when the memory is not available.
  bool CreatePicture();
  void MarkPictureDrawn() { pictureDirty_ = false; }

 private:
  void ApplyGeometry();
  void DiscardPicture();
  std::optional<int32_t> FrameCount() const;
  void Announce();

  FrameMarkerService* service_;  // not owned
  std::string name_;
  int32_t type_ = kCircle;
  int32_t size_ = kMedium;
  int32_t color_ = kYellow;
  int32_t opacity_ = 100;
  int32_t firstFrame_ = 0;
  int32_t lastFrame_ = 0;
  FramePositionMap positions_;
  std::unique_ptr<uint32_t[]> picture_;
  bool pictureDirty_ = false;
  bool linkedToTracker_ = false;
  int32_t pictureWidth_ = 48;
  int32_t pictureHeight_ = 48;
  int32_t anchorX_ = 24;
  int32_t anchorY_ = 24;
};

}  // namespace libtavrinfile
