#pragma once

#include <cstddef>
#include <cstdint>

namespace libtavrinfile {

// The 256 colours of the 8-bit AVI files and how a display pixel of the
// player's rendering (0x00RRGGBB) becomes one of them.
//
// The player shows grey levels with colours on top: yellow and red for
// near-saturated pixels (the overflow marking) and the frame markers in
// yellow, red, green or white. Three entries hold those colours at full
// strength; the other 253 are the grey ramp, entry g being grey g as before:
//
//   0 .. 251   grey 0 .. 251
//   252        yellow  (255, 255, 0)
//   253        red     (255, 0, 0)
//   254        green   (0, 255, 0)
//   255        grey 255 (white, also white markers)
//
// Grey 252 is written as 251, greys 253 and 254 as 255: steps of at most two
// levels at the top of the ramp, where only the brightest stars lie.
//
// A coloured pixel takes the colour whose channels stand out in it: red and
// green above blue is yellow, red alone red, green alone green. That holds
// for the overflow colours at any brightness and for markers blended with
// the frame or anti-aliased at their edges. A pixel whose colour is faint
// (its channels less than kMinimumChroma apart, such as a marker of low
// opacity) or of another hue is shown as the grey of its mean.
class AviPalette {
 public:
  static constexpr int kEntries = 256;
  static constexpr uint8_t kYellowIndex = 252;
  static constexpr uint8_t kRedIndex = 253;
  static constexpr uint8_t kGreenIndex = 254;
  static constexpr uint32_t kYellow = 0x00FFFF00u;
  static constexpr uint32_t kRed = 0x00FF0000u;
  static constexpr uint32_t kGreen = 0x0000FF00u;
  static constexpr int kMinimumChroma = 64;

  // Entry `index` as 0x00RRGGBB.
  static uint32_t Entry(uint8_t index);
  // The entry that shows grey level `grey`.
  static uint8_t GreyIndex(uint8_t grey);
  // The entry that shows the display pixel 0x00RRGGBB; the top byte is not
  // looked at.
  static uint8_t IndexOf(uint32_t pixel);
  // IndexOf for `count` pixels.
  static void ToIndexes(const uint32_t* pixels, uint8_t* indexes, size_t count);
};

}  // namespace libtavrinfile
