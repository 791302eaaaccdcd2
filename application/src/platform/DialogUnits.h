#pragma once

class QFont;
class QRect;

// Dialog layouts are given in dialog units, which scale with the dialog
// font: a horizontal unit is a quarter of the font's average character width,
// a vertical unit an eighth of its height.
class DialogUnits {
 public:
  static int ToPixelsX(int dialogUnits, const QFont& font);
  static int ToPixelsY(int dialogUnits, const QFont& font);
  // A rectangle given as x, y, width, height in dialog units.
  static QRect ToPixels(int x, int y, int width, int height, const QFont& font);
};
