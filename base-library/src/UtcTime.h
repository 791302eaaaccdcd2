#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace libtavrinbase {

// A UTC instant as recordings give it, nanoseconds since 2010-01-01
// 00:00:00 UTC, written out as a date and time. Every instant the program
// writes as text (log lines, FITS dates, the tool's JSON, light curves, the
// status bar) comes from here, so they all agree on the calendar and on the
// range of dates.
//
// The calendar is the proleptic Gregorian one (no leap seconds: the
// timestamps count none), worked out by arithmetic on days, so no year has
// a cut-off: every int64 timestamp has its date, from
// 1717-09-22T00:12:43.145224192 to 2302-04-12T23:47:16.854775807. An
// instant outside those (a clock beyond them, a sum that overflows) has no
// UtcTime at all; each user then says the time is unknown in its own form
// (kUnknown, an absent key, a JSON null) rather than showing a made-up date.
class UtcTime {
 public:
  // How a time is cut to the digits shown.
  enum class Fraction {
    kTruncated,  // towards the past: the digit of the second it falls in
    kRounded,    // to the nearest, halves upwards; a carry goes on into the seconds, the day and the year
  };

  static constexpr const char* kUnknown = "unknown";
  static constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;
  static constexpr int32_t kMaxFractionDigits = 9;

  explicit UtcTime(int64_t nanosecondsSince2010);

  // `secondsSince2010` plus `nanoseconds` (any sign); none when the sum
  // lies outside the timestamps' range.
  static std::optional<UtcTime> FromSeconds(int64_t secondsSince2010, int64_t nanoseconds);
  // `timestamp` plus `nanoseconds`; none when the sum overflows.
  static std::optional<UtcTime> Sum(int64_t timestamp, int64_t nanoseconds);

  // "yyyy-mm-ddThh:mm:ss.fff": `digits` (0..9, clamped) fraction digits, no
  // point with 0; `separator` between the date and the time.
  std::string Iso(int32_t digits, Fraction fraction, char separator = 'T') const;
  // "hh:mm:ss.fff", the time of day alone, cut like Iso.
  std::string TimeOfDay(int32_t digits, Fraction fraction) const;

 private:
  struct Civil {
    int64_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int64_t fraction = 0;  // in units of the digits asked for
  };

  UtcTime(int64_t day, int64_t nanosecondOfDay) : day_(day), nanosecondOfDay_(nanosecondOfDay) {}
  Civil Split(int32_t digits, Fraction fraction) const;
  static std::string TimeText(const Civil& civil, int32_t digits);

  int64_t day_;              // since 2010-01-01
  int64_t nanosecondOfDay_;  // 0 .. one day less one nanosecond
};

}  // namespace libtavrinbase
