#pragma once

#include <cstdint>

#include "IPlayerControlsControlCallback.h"
#include "IUiServices.h"
#include "PlayerButton.h"
#include "Rect.h"

// The player strip: step back, play/stop and step forward buttons and a
// position slider, laid out from the strip's size at every paint.
//
// For a W x H strip with c = H / 2: the buttons are c x c squares at x = 20,
// c + 36 and 2c + 52, a quarter of the height down; the slider's track runs
// from x = 3c + 100 to 32 pixels short of the right edge and is drawn only
// when it is more than 100 pixels long. The control never moves the position
// itself: it asks the callback to seek and the owner answers by setting the
// position.
class PlayerControlsUiControl {
 public:
  static constexpr int32_t kMinTrackWidth = 101;

  // `callback` (not owned) receives every request.
  explicit PlayerControlsUiControl(IPlayerControlsControlCallback* callback);
  PlayerControlsUiControl(const PlayerControlsUiControl&) = delete;
  PlayerControlsUiControl& operator=(const PlayerControlsUiControl&) = delete;
  virtual ~PlayerControlsUiControl() = default;

  void Paint(IUiServices& services, int32_t width, int32_t height);
  void OnMouseDown(int32_t x, int32_t y);
  // What a press on the play button does, wherever the button is laid out
  // (or before the strip was ever painted): tells the callback that play
  // starts or stops and swaps the button's icon with the state.
  void TogglePlay();
  void OnMouseMove(int32_t x, int32_t y);
  void OnMouseUp();
  // Repaints the slider after the owner changed the frame count or position.
  void RefreshSlider();

  void SetFrameCount(int32_t frameCount) { frameCount_ = frameCount; }
  void SetPosition(int32_t position) { position_ = position; }
  int32_t frameCount() const { return frameCount_; }
  int32_t position() const { return position_; }
  bool playing() const { return playing_; }

  const PlayerButton& backButton() const { return backButton_; }
  const PlayerButton& playButton() const { return playButton_; }
  const PlayerButton& forwardButton() const { return forwardButton_; }
  bool sliderDragging() const { return sliderDragging_; }
  bool thumbHover() const { return thumbHover_; }
  // Kept from the last paint that drew the slider.
  const libtavrinbase::Rect& thumbRect() const { return thumbRect_; }
  const libtavrinbase::Rect& sliderArea() const { return sliderArea_; }
  // The last paint drew the slider.
  bool sliderShown() const { return sliderShown_; }

 private:
  void Place(PlayerButton& button, int32_t x, int32_t y, int32_t size, int32_t icon);
  void UpdateHover(PlayerButton& button, int32_t x, int32_t y);
  bool InThumb(int32_t x, int32_t y) const { return sliderShown_ && thumbRect_.Contains(x, y); }

  IPlayerControlsControlCallback* callback_;
  bool resetPlayIcon_ = true;
  bool playing_ = false;
  PlayerButton backButton_;
  PlayerButton forwardButton_;
  PlayerButton playButton_;
  bool sliderDragging_ = false;
  bool thumbHover_ = false;
  int32_t thumbWidth_ = 12;
  int32_t thumbHeight_ = 16;
  int32_t thumbHalfWidth_ = 6;
  int32_t thumbHalfHeight_ = 8;
  libtavrinbase::Rect thumbRect_{0, 0, 12, 16};
  libtavrinbase::Rect sliderArea_{0, 0, 0, 0};
  bool sliderShown_ = false;
  int32_t frameCount_ = 0;
  int32_t position_ = 0;
};
