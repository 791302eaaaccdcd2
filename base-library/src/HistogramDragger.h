#pragma once

#include <cstdint>

#include "Rect.h"

namespace libtavrinbase {

// One display level (black, white or midtone) together with the handle box by
// which the user drags it along the histogram area.
//
// A horizontal level runs along the area's width (left edge 0, right edge
// 65535); a vertical one along its height (bottom edge 0, top edge 65535).
// All geometry is integer arithmetic truncating toward zero, done in 64 bits
// so that no coordinate can overflow; the results are those of 32-bit
// arithmetic wherever that does not overflow.
class HistogramDragger {
 public:
  enum class Axis { kNone, kHorizontal, kVertical };

  static constexpr int32_t kMaxLevel = 65535;

  HistogramDragger() = default;
  HistogramDragger(Axis dragAxis, bool onLeft, int32_t startValue)
      : handleOnLeft(onLeft), axis(dragAxis), value(startValue) {}
  HistogramDragger(const HistogramDragger&) = default;
  HistogramDragger& operator=(const HistogramDragger&) = default;
  virtual ~HistogramDragger() = default;

  bool IsHorizontal() const { return axis == Axis::kHorizontal; }
  bool IsVertical() const { return axis == Axis::kVertical; }

  // Column of a horizontal level and row of a vertical one, in control
  // coordinates.
  int32_t LevelX() const;
  int32_t LevelY() const;

  // The handle box: below the area at the level line for a horizontal level
  // (left of the line when handleOnLeft), left of the area hanging from the
  // line for a vertical one. A dragger without an axis has an empty box.
  Rect HandleBox() const;
  bool HitsHandle(int32_t px, int32_t py) const;

  // Sets `value` from a point, clamped to [minValue, maxValue]. A dragger
  // without an axis, or whose area has no extent along its axis, keeps its
  // value. Returns true when the value changed.
  bool TakeValueAt(int32_t px, int32_t py);

  // `level` below minValue becomes minValue, else above maxValue becomes
  // maxValue.
  int32_t Clamp(int64_t level) const;

  Rect area{0, 0, 100, 100};
  bool dragging = false;
  bool handleOnLeft = false;
  int32_t handleWidth = 10;
  int32_t handleHeight = 10;
  int32_t minValue = 0;
  int32_t maxValue = kMaxLevel;
  Axis axis = Axis::kNone;
  int32_t value = 0;
};

}  // namespace libtavrinbase
