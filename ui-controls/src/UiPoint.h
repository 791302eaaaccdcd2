#pragma once

#include <cstdint>

// A vertex of a polygon, in pixels of the control's client area.
struct UiPoint {
  int32_t x = 0;
  int32_t y = 0;

  bool operator==(const UiPoint& other) const = default;
};
