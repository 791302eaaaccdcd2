#pragma once

#include <cstdint>
#include <string>

namespace libtavrinfile {

// The FITS header's time texts in the units frames carry: nanoseconds since
// 2010-01-01 00:00:00 UTC, and nanoseconds of exposure. Decimal fractions are
// taken digit by digit, so "0.04" is exactly 40 ms and a microsecond written
// by our export comes back unchanged.
class FitsTime {
 public:
  // "YYYY-MM-DDThh:mm:ss[.fff...]" (a blank instead of T and a trailing Z
  // allowed). False for anything else, a date without a time included, and
  // for years outside 1900..2200.
  static bool ParseDateTime(const std::string& text, int64_t& timestamp);
  // A date "YYYY-MM-DD" and a time "hh:mm:ss[.fff...]" given apart, as older
  // headers keep them (DATE-OBS with TIME-OBS or UT).
  static bool ParseDateAndTime(const std::string& date, const std::string& time, int64_t& timestamp);
  // Non-negative seconds as a decimal ("0.04", "1", "2.5E-3") to
  // nanoseconds, rounded; false for text that is not such a number or for
  // more than a day.
  static bool ParseSeconds(const std::string& text, int64_t& nanoseconds);
};

}  // namespace libtavrinfile
