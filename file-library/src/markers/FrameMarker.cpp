/*
 * Holds one frame marker's settings and picture geometry, and publishes each change on the
 * service's bus. Most setters return early on an unchanged value, so nothing is published then.
 * Type and size changes recompute geometry and drop the picture, while name and colour only mark
 * it for redrawing. Frame bounds are clamped against the marked video's frame count when a video
 * is open.
 */
#include "FrameMarker.h"

#include <algorithm>
#include <limits>
#include <new>

#include "FrameMarkerService.h"
#include "IMarkedVideo.h"
#include "NotificationService.h"
#include "NotificationTopics.h"

namespace libtavrinfile {

namespace {

// Side of the square picture, and height of the Text picture, by size.
int32_t PictureSide(int32_t size) {
  // Any size other than kMedium or kLarge, unknown values included, gets the 32-pixel side.
  switch (size) {
    case FrameMarker::kMedium:
      return 48;
    case FrameMarker::kLarge:
      return 64;
    default:
      return 32;
  }
}

// A Text picture is wide enough for a label of several words.
constexpr int32_t kTextPictureWidth = 1024;

}  // namespace

// Binds to the shared service instance; the other constructor takes an explicit one, whose bus and
// file every setter then uses.
FrameMarker::FrameMarker() : FrameMarker(FrameMarkerService::Instance()) {}

FrameMarker::FrameMarker(FrameMarkerService& service) : service_(&service) {}

FrameMarker::~FrameMarker() = default;

std::string_view FrameMarker::TypeName(int32_t type) {
  switch (type) {
    case kCircle:
      return "Circle";
    case kArrow:
      return "Arrow";
    case kCrosshairs:
      return "Crosshairs";
    case kText:
      return "Text";
    default:
      return "?";
  }
}

void FrameMarker::SetName(const std::string& name) {
  if (name == name_) return;
  name_ = name;
  pictureDirty_ = true;
  Announce();
}

void FrameMarker::SetType(int32_t type) {
  if (type == type_) return;
  type_ = type;
  ApplyGeometry();
  DiscardPicture();
  Announce();
}

void FrameMarker::SetSize(int32_t size) {
  if (size == size_) return;
  size_ = size;
  ApplyGeometry();
  DiscardPicture();
  Announce();
}

void FrameMarker::SetColor(int32_t color) {
  if (color == color_) return;
  color_ = color;
  // Same size, so the picture is redrawn in place.
  pictureDirty_ = true;
  Announce();
}

void FrameMarker::SetOpacity(int32_t percent) {
  if (percent == opacity_) return;
  // Opacity is applied when blending; the picture stays as drawn.
  opacity_ = percent;
  Announce();
}

void FrameMarker::SetFirstFrame(int32_t frameNumber) {
  // Numbers below 2 become 0, which ShownInRange treats as no lower bound: 1 gives 0, and with 500
  // frames 900 gives 500.
  int32_t first = frameNumber < 2 ? 0 : frameNumber;
  if (const std::optional<int32_t> count = FrameCount(); count && first > *count) first = *count;
  if (first == firstFrame_) return;
  firstFrame_ = first;
  Announce();
}

void FrameMarker::SetLastFrame(int32_t frameNumber) {
  int32_t last = frameNumber;
  // A last frame at or past the count becomes 0, meaning shown to the end: with 500 frames, 500
  // gives 0 while 499 stays.
  if (const std::optional<int32_t> count = FrameCount(); count && last >= *count) last = 0;
  if (last == lastFrame_) return;
  lastFrame_ = last;
  Announce();
}

void FrameMarker::StartAtFrame(int32_t frameNumber) {
  // Unlike SetFirstFrame, no clamping is applied here.
  if (frameNumber == firstFrame_) return;
  firstFrame_ = frameNumber;
  Announce();
}

void FrameMarker::SetPosition(int32_t fromFrame, int32_t toFrame, int32_t x, int32_t y) {
  positions_.Set(fromFrame, toFrame, FramePosition{x, y});
  Announce();
}

void FrameMarker::SetLinkedToTracker(bool linked) {
  // No equality check: every call publishes, as SetPosition does.
  linkedToTracker_ = linked;
  Announce();
}

FramePosition FrameMarker::PositionAt(int32_t frameNumber) const { return positions_.At(frameNumber); }

bool FrameMarker::ShownInFrame(int32_t frameNumber) const { return ShownInRange(firstFrame_, lastFrame_, frameNumber); }

bool FrameMarker::ShownInRange(int32_t firstFrame, int32_t lastFrame, int32_t frameNumber) {
  // Bounds of zero or less leave that end open: first 0 and last 10 shows frames up to 10, first 5
  // and last 0 shows from 5 on.
  return (firstFrame <= 0 || frameNumber >= firstFrame) && (lastFrame <= 0 || frameNumber <= lastFrame);
}

bool FrameMarker::CreatePicture() {
  const size_t pixels = static_cast<size_t>(pictureWidth_) * static_cast<size_t>(pictureHeight_);
  // Pixels start zeroed; nothrow turns a failed allocation into a false return instead of an
  // exception.
  picture_.reset(new (std::nothrow) uint32_t[pixels]());
  pictureDirty_ = true;
  return picture_ != nullptr;
}

void FrameMarker::ApplyGeometry() {
  const int32_t side = PictureSide(size_);
  pictureHeight_ = side;
  if (type_ == kText) {
    // Anchored at the left edge, half height: the text starts at the
    // position and fills the lower half.
    pictureWidth_ = kTextPictureWidth;
    anchorX_ = 0;
    anchorY_ = side / 2;
  } else if (type_ == kArrow) {
    // Anchored at the top centre: the tip points at the position.
    pictureWidth_ = side;
    anchorX_ = side / 2;
    anchorY_ = 0;
  } else {
    pictureWidth_ = side;
    anchorX_ = side / 2;
    anchorY_ = side / 2;
  }
}

void FrameMarker::DiscardPicture() {
  picture_.reset();
  pictureDirty_ = true;
}

std::optional<int32_t> FrameMarker::FrameCount() const {
  const IMarkedVideo* video = service_->File();
  // Without an open video there is no count, so the frame setters skip clamping.
  if (video == nullptr) return std::nullopt;
  return video->MarkedFrameCount();
}

void FrameMarker::Announce() {
  service_->Bus().Publish(libtavrinbase::kTopicFrameMarkerDataChanged, this);
}

}  // namespace libtavrinfile
