#include "DialogUnits.h"

#include <QFont>
#include <QFontMetrics>

int DialogUnits::ToPixelsX(int dialogUnits, const QFont& font) {
  // The average over the Latin letters, rounded as the classic definition of
  // the dialog base unit does.
  static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const int baseUnit = (QFontMetrics(font).horizontalAdvance(letters) / 26 + 1) / 2;
  return (dialogUnits * baseUnit + 2) / 4;
}

int DialogUnits::ToPixelsY(int dialogUnits, const QFont& font) {
  const int baseUnit = QFontMetrics(font).height();
  return (dialogUnits * baseUnit + 4) / 8;
}
