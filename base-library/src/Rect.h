#pragma once

#include <cstdint>

namespace libtavrinbase {

// An axis-aligned rectangle in pixel coordinates, y downward. It covers the
// columns x .. x + width - 1 and the rows y .. y + height - 1.
class Rect {
 public:
  Rect() = default;
  Rect(int32_t left, int32_t top, int32_t w, int32_t h) : x(left), y(top), width(w), height(h) {}
  Rect(const Rect&) = default;
  Rect& operator=(const Rect&) = default;
  virtual ~Rect() = default;

  // Exclusive right and bottom edges; 64-bit so that no extent overflows.
  int64_t Right() const { return int64_t{x} + width; }
  int64_t Bottom() const { return int64_t{y} + height; }

  // True when x <= px < x + width and y <= py < y + height; an empty or
  // negative extent contains nothing.
  bool Contains(int32_t px, int32_t py) const { return px >= x && px < Right() && py >= y && py < Bottom(); }

  bool operator==(const Rect& other) const {
    return x == other.x && y == other.y && width == other.width && height == other.height;
  }

  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

}  // namespace libtavrinbase
