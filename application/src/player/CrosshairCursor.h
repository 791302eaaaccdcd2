#pragma once

#include <QCursor>
#include <QPixmap>

// The pointer over the frame display: a 48 x 48 orange crosshair whose arms
// are three pixels wide at the edges and one pixel wide nearer the middle,
// with nine empty pixels on each side of a single centre pixel, so the star
// under the hot spot stays visible. Everything else is transparent.
class CrosshairCursor {
 public:
  static constexpr int kSize = 48;
  static constexpr int kHotSpot = kSize / 2 - 1;  // 23: the centre pixel
  static constexpr int kGap = 9;                  // empty pixels between the centre and each arm
  static constexpr int kNarrowLength = 6;         // one-pixel-wide part of each arm
  static inline const QColor kColour{255, 153, 0};

  static QPixmap Picture();
  static QCursor Make();
};
