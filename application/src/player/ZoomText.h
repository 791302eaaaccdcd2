#pragma once

#include <optional>

#include <QString>

// The zoom selector's text: a whole percentage followed by "%". Text that
// does not end in "%" is still being typed and means nothing yet.
class ZoomText {
 public:
  static constexpr int kMinPercent = 25;
  static constexpr int kMaxPercent = 400;
  static constexpr int kDefaultPercent = 100;

  struct Result {
    int percent = kDefaultPercent;
    // The text was out of range and must read "100%" now.
    bool replaced = false;
  };

  // Nothing while the text lacks its "%"; otherwise the number at its start
  // (0 when there is none), with anything outside 25..400 taken as 100.
  static std::optional<Result> Parse(const QString& text);
  static QString Format(int percent) { return QStringLiteral("%1%").arg(percent); }
};
