#pragma once

#include <cstdint>

#include "IPlayerControlsControlCallback.h"
#include "IUiServices.h"
#include "Rect.h"

// One button of the player strip: a dark red square with a light icon, both
// brighter while the pointer is over it.
class PlayerButton {
 public:
  enum Icon : int32_t { kStop = 0, kPlay = 1, kBack = 2, kForward = 3 };

  void Draw(IUiServices& services) const;
  bool Contains(int32_t x, int32_t y) const { return rect.Contains(x, y); }

  // Not owned; repaints the button.
  IPlayerControlsControlCallback* owner = nullptr;
  libtavrinbase::Rect rect{0, 0, 0, 0};
  // The pointer is over the button.
  bool hover = false;
  int32_t icon = kStop;
};
