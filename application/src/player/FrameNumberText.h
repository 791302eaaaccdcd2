#pragma once

#include <optional>

#include <QString>

// The frame number box: a decimal number, blanks before it allowed and
// anything after it ignored.
class FrameNumberText {
 public:
  // The number, or nothing when the text does not start with one (or it
  // does not fit 32 bits).
  static std::optional<int> Parse(const QString& text);
};
