/*
 * Reads an optionally signed decimal number from the start of the frame box text, skipping blanks
 * before it and stopping at the first non-digit.
 */
#include "FrameNumberText.h"

#include <cstdint>
#include <limits>

std::optional<int> FrameNumberText::Parse(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text[i].isSpace()) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
    negative = text[i] == QLatin1Char('-');
    ++i;
  }
  const qsizetype firstDigit = i;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
    value = value * 10 + (text[i].unicode() - '0');
    // Checked after every digit, so a long number returns nothing before the 64-bit value can
    // overflow.
    if (value > std::numeric_limits<int>::max()) return std::nullopt;
  }
  // A bare sign or blank text gives nothing.
  if (i == firstDigit) return std::nullopt;
  return static_cast<int>(negative ? -value : value);
}
