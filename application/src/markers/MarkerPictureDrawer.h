#pragma once

#include <cstdint>

#include <QColor>
#include <QFont>

namespace libtavrinfile {
class FrameMarker;
}

// Draws a frame marker's picture: a circle, an arrow pointing up, crosshairs
// or the marker's name, in the marker's colour on 0 (transparent).
//
// The figures are laid out on the marker's picture size (its w x h), with the
// line width growing with the marker size. Coordinates name pixels: a line at
// x = 24 runs through the middle of pixel column 24, so a figure centred on
// the anchor pixel is centred on the marker's position in the frame.
//
// Lines and the circle are drawn without anti-aliasing, so every drawn pixel
// is exactly the marker colour. Text is anti-aliased: its edge pixels are the
// marker colour scaled down by their coverage (never another hue), and any
// that would come out black are simply transparent.
//
// Opacity is not part of the picture; it is applied when the picture is
// blended into a frame.
class MarkerPictureDrawer {
 public:
  // Draws `marker` into `pixels`, `width` x `height` display pixels
  // 0x00RRGGBB, first row first, every pixel it does not draw set to 0.
  // Leaves `pixels` as it was when it is null, the size is not positive or
  // the picture cannot be allocated.
  void Draw(const libtavrinfile::FrameMarker& marker, uint32_t* pixels, int32_t width, int32_t height) const;

  // The colour of a marker colour value: White for 0 and any unknown value.
  static QColor MarkerColor(int32_t color);
  // The pen width in pixels of a marker size: 2, 3 or 4; 2 for unknown sizes.
  static int LineWidth(int32_t size);
  // The font of the Text marker for a picture `pictureHeight` high, sized for
  // a 72-dpi picture (one point per pixel): an Arial-metric sans serif whose
  // cell (ascent plus descent) fills half the picture. Needs the application
  // object, which holds the font database.
  static QFont TextFont(int32_t pictureHeight);
};
