#pragma once

#include <cstdint>

// An opaque drawing colour. Only the low byte of each component counts, so
// that a component out of 0..255 cannot spill into its neighbour.
class UiColor {
 public:
  UiColor() = default;
  UiColor(int32_t r, int32_t g, int32_t b) : red(r), green(g), blue(b) {}
  UiColor(const UiColor&) = default;
  UiColor& operator=(const UiColor&) = default;
  virtual ~UiColor() = default;

  // 0xFFRRGGBB: every drawing operation is fully opaque.
  uint32_t Argb() const {
    return 0xFF000000u | (static_cast<uint32_t>(red & 0xFF) << 16) | (static_cast<uint32_t>(green & 0xFF) << 8) |
           static_cast<uint32_t>(blue & 0xFF);
  }

  bool operator==(const UiColor& other) const { return Argb() == other.Argb(); }

  int32_t red = 0;
  int32_t green = 0;
  int32_t blue = 0;
};
