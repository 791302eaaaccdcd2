#include "DialogUnits.h"

#include <QFont>
#include <QFontMetrics>
#include <QRect>

int DialogUnits::ToPixelsX(int dialogUnits, const QFont& font) {
  // The average over the Latin letters, rounded as the classic definition of
  // the dialog base unit does.
  static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const int baseUnit = (QFontMetrics(font).horizontalAdvance(letters) / 26 + 1) / 2;
  return (dialogUnits * baseUnit + 2) / 4;
}

int DialogUnits::ToPixelsY(int dialogUnits, const QFont& font) {
  return (dialogUnits * QFontMetrics(font).height() + 4) / 8;
}

QRect DialogUnits::ToPixels(int x, int y, int width, int height, const QFont& font) {
  const int left = ToPixelsX(x, font);
  const int top = ToPixelsY(y, font);
  // Converting the far edges keeps neighbouring controls from overlapping
  // through rounding.
  return QRect(left, top, ToPixelsX(x + width, font) - left, ToPixelsY(y + height, font) - top);
}
