#include "CrosshairCursor.h"

#include <QImage>

namespace {

// Marks the pixels of one arm: `along` runs from the centre outwards by `step`
// until the picture's edge; `across` is the arm's axis coordinate.
void DrawArm(QImage& image, int step, bool horizontal) {
  const QRgb colour = CrosshairCursor::kColour.rgba();
  constexpr int c = CrosshairCursor::kHotSpot;
  for (int distance = CrosshairCursor::kGap + 1;; ++distance) {
    const int along = c + step * distance;
    if (along < 0 || along >= CrosshairCursor::kSize) break;
    const int halfWidth = distance > CrosshairCursor::kGap + CrosshairCursor::kNarrowLength ? 1 : 0;
    for (int offset = -halfWidth; offset <= halfWidth; ++offset) {
      if (horizontal) {
        image.setPixel(along, c + offset, colour);
      } else {
        image.setPixel(c + offset, along, colour);
      }
    }
  }
}

}  // namespace

QPixmap CrosshairCursor::Picture() {
  QImage image(kSize, kSize, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  image.setPixel(kHotSpot, kHotSpot, kColour.rgba());
  DrawArm(image, -1, true);
  DrawArm(image, +1, true);
  DrawArm(image, -1, false);
  DrawArm(image, +1, false);
  return QPixmap::fromImage(image);
}

QCursor CrosshairCursor::Make() { return QCursor(Picture(), kHotSpot, kHotSpot); }
