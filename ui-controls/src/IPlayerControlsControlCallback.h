#pragma once

#include <cstdint>

#include "Rect.h"

// The receiver of the player controls' requests. The host window implements
// all four; the player view acts on the play state and seeks only.
class IPlayerControlsControlCallback {
 public:
  virtual ~IPlayerControlsControlCallback() = default;

  virtual void OnPlayStateChanged(bool playing) = 0;
  // A 0-based frame index; it may lie outside the recording (one before the
  // first or one past the last frame), which the receiver ignores.
  virtual void OnSeek(int32_t frameIndex) = 0;
  // Repaint that part of the control.
  virtual void InvalidateArea(const libtavrinbase::Rect& area) = 0;
  // Route all pointer input to the control (true) or stop doing so.
  virtual void SetMouseCapture(bool capture) = 0;
};
