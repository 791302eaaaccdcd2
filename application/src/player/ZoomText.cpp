#include "ZoomText.h"

std::optional<ZoomText::Result> ZoomText::Parse(const QString& text) {
  if (!text.endsWith(QLatin1Char('%'))) return std::nullopt;
  // The leading digits only, as a C conversion would read them; a long run of
  // digits is out of range whatever it says, so stop counting early.
  qsizetype i = 0;
  while (i < text.size() && text[i].isSpace()) ++i;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
    if (value <= kMaxPercent) value = value * 10 + (text[i].unicode() - '0');
  }
  if (value < kMinPercent || value > kMaxPercent) return Result{kDefaultPercent, true};
  return Result{static_cast<int>(value), false};
}
