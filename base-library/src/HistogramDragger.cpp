/*
 * Maps a level in 0..kMaxLevel to a pixel position in `area` and back: LevelX and LevelY place the
 * level line, HandleBox hangs the handle off that line for HitsHandle, and TakeValueAt inverts the
 * mapping and clamps the result to [minValue, maxValue].
 */
#include "HistogramDragger.h"

namespace libtavrinbase {

namespace {

int32_t Narrow(int64_t v) { return static_cast<int32_t>(v); }

}  // namespace

// Truncating scale: with x 0, width 100 and value 32768, 3276800 / 65535 gives column 50.
int32_t HistogramDragger::LevelX() const { return Narrow(area.x + int64_t{area.width} * value / kMaxLevel); }

int32_t HistogramDragger::LevelY() const {
  return Narrow(area.Bottom() - int64_t{area.height} * value / kMaxLevel);
}

Rect HistogramDragger::HandleBox() const {
  if (IsVertical()) {
    return Rect(Narrow(int64_t{area.x} - handleWidth), LevelY(), handleWidth, handleHeight);
  }
  if (IsHorizontal()) {
    const int64_t left = handleOnLeft ? int64_t{LevelX()} - handleWidth : LevelX();
    return Rect(Narrow(left), Narrow(area.Bottom()), handleWidth, handleHeight);
  }
  return Rect(0, 0, 0, 0);
}

bool HistogramDragger::HitsHandle(int32_t px, int32_t py) const { return HandleBox().Contains(px, py); }

int32_t HistogramDragger::Clamp(int64_t level) const {
  if (level < minValue) return minValue;
  if (level > maxValue) return maxValue;
  return Narrow(level);
}

bool HistogramDragger::TakeValueAt(int32_t px, int32_t py) {
  int64_t level = 0;
  if (IsHorizontal() && area.width != 0) {
    level = (int64_t{px} - area.x) * kMaxLevel / area.width;
  } else if (IsVertical() && area.height != 0) {
    // Rows count up from the bottom edge, so py at Bottom() gives 0 and py at y gives kMaxLevel.
    level = (area.Bottom() - py) * kMaxLevel / area.height;
  } else {
    return false;
  }
  const int32_t previous = value;
  value = Clamp(level);
  return value != previous;
}

}  // namespace libtavrinbase
