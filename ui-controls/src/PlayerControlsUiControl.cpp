/*
 * Paints the player strip and turns pointer events into requests to the callback. Paint lays out
 * the three buttons and the slider from the strip's size and stores their rectangles, and the
 * mouse handlers hit-test against what the last paint stored. The handlers never move the position
 * themselves: they ask the callback to seek, and the owner answers through SetPosition and
 * RefreshSlider. A slider drag starts with a press on the thumb, captures the mouse and lasts
 * until OnMouseUp.
 */
#include "PlayerControlsUiControl.h"

using libtavrinbase::Rect;

namespace {

const UiColor kBackground(0, 0, 0);
const UiColor kTrack(255, 255, 255);
const UiColor kThumb(255, 255, 255);
const UiColor kHoverThumb(255, 255, 0);
constexpr int32_t kTrackHeight = 4;

}  // namespace

PlayerControlsUiControl::PlayerControlsUiControl(IPlayerControlsControlCallback* callback) : callback_(callback) {}

// Runs at every paint, so a button's owner, rectangle and icon always follow the latest strip
// size.
void PlayerControlsUiControl::Place(PlayerButton& button, int32_t x, int32_t y, int32_t size, int32_t icon) {
  button.owner = callback_;
  button.rect = Rect(x, y, size, size);
  button.icon = icon;
}

void PlayerControlsUiControl::Paint(IUiServices& services, int32_t width, int32_t height) {
  const int32_t c = height / 2;
  const int32_t q = height / 4;
  // The play button's icon starts as the stop square; the first paint shows
  // the play triangle, as nothing plays yet.
  const bool resetPlayIcon = resetPlayIcon_;
  resetPlayIcon_ = false;

  services.FillRectangle(kBackground, Rect(0, 0, width, height));
  Place(backButton_, 20, q, c, PlayerButton::kBack);
  backButton_.Draw(services);
  Place(playButton_, c + 36, q, c, resetPlayIcon ? PlayerButton::kPlay : playButton_.icon);
  playButton_.Draw(services);
  Place(forwardButton_, 2 * c + 52, q, c, PlayerButton::kForward);
  forwardButton_.Draw(services);

  const int32_t trackX = 3 * c + 100;
  const int32_t trackWidth = width - trackX - 32;
  // A hidden slider keeps the thumb and area rectangles of the last paint that drew it; InThumb
  // checks this flag, so those stale rectangles cannot be hit.
  sliderShown_ = trackWidth >= kMinTrackWidth;
  if (!sliderShown_) return;

  services.FillRectangle(kTrack, Rect(trackX, c - kTrackHeight / 2, trackWidth, kTrackHeight));
  // 64-bit: the product of the track width and the position exceeds 32 bits
  // for long recordings.
  const int32_t p =
      frameCount_ == 0 ? 0 : static_cast<int32_t>(int64_t{trackWidth} * position_ / frameCount_);
  // For 411 x 55 with 1000 frames at position 500: trackX = 181, trackWidth = 198, p = 99, and the
  // thumb's left edge is 181 + 99 - 6 = 274.
  thumbRect_ = Rect(trackX + p - thumbHalfWidth_, c - thumbHalfHeight_, thumbWidth_, thumbHeight_);
  services.FillRectangle(thumbHover_ ? kHoverThumb : kThumb, thumbRect_);
  // Half a thumb wider on each side than the track, so the area covers the thumb at both ends;
  // drags are mapped across this whole width.
  sliderArea_ = Rect(trackX - thumbHalfWidth_, c - thumbHalfHeight_, trackWidth + thumbWidth_, thumbHeight_);
}

void PlayerControlsUiControl::OnMouseDown(int32_t x, int32_t y) {
  // Asks for the neighbouring frame without checking it against the frame count; at position 0
  // this requests -1.
  if (backButton_.Contains(x, y)) callback_->OnSeek(position_ - 1);
  if (playButton_.Contains(x, y)) TogglePlay();
  if (forwardButton_.Contains(x, y)) callback_->OnSeek(position_ + 1);
  if (InThumb(x, y)) {
    sliderDragging_ = true;
    callback_->SetMouseCapture(true);
    callback_->InvalidateArea(sliderArea_);
  }
}

void PlayerControlsUiControl::TogglePlay() {
  // The callback hears the new state before playing_ changes.
  const bool start = !playing_;
  callback_->OnPlayStateChanged(start);
  playing_ = start;
  // The stop square shows while playing. The icon now follows the state, so
  // a first paint still to come must not put the play triangle back.
  playButton_.icon = start ? PlayerButton::kStop : PlayerButton::kPlay;
  resetPlayIcon_ = false;
  callback_->InvalidateArea(playButton_.rect);
}

void PlayerControlsUiControl::UpdateHover(PlayerButton& button, int32_t x, int32_t y) {
  const bool over = button.Contains(x, y);
  if (over == button.hover) return;
  button.hover = over;
  callback_->InvalidateArea(button.rect);
}

void PlayerControlsUiControl::OnMouseMove(int32_t x, int32_t y) {
  UpdateHover(backButton_, x, y);
  UpdateHover(playButton_, x, y);
  UpdateHover(forwardButton_, x, y);
  if (sliderDragging_) {
    // With 1000 frames and an area at x = 175, 210 wide, x = 281 gives d = 106 and frame 504; any
    // d at or past the width gives the last frame, and a frame count of 0 gives frame 0.
    const int64_t d = int64_t{x} - sliderArea_.x;
    int32_t target = 0;
    if (d < 0) {
      target = 0;
    } else if (d >= sliderArea_.width) {
      target = frameCount_ > 0 ? frameCount_ - 1 : 0;
    } else {
      target = static_cast<int32_t>(int64_t{frameCount_} * d / sliderArea_.width);
    }
    // No request repeats the frame already shown, since the owner sets the position after every
    // seek.
    if (target == position_) return;
    callback_->OnSeek(target);
    callback_->InvalidateArea(sliderArea_);
    return;
  }
  const bool over = InThumb(x, y);
  if (over == thumbHover_) return;
  thumbHover_ = over;
  callback_->InvalidateArea(sliderArea_);
}

// Releases the capture even when no drag was in progress.
void PlayerControlsUiControl::OnMouseUp() {
  sliderDragging_ = false;
  callback_->SetMouseCapture(false);
}

void PlayerControlsUiControl::RefreshSlider() { callback_->InvalidateArea(sliderArea_); }
