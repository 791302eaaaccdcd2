#pragma once

#include <cstdint>

namespace libtavrinbase {

// A UTC instant broken down into calendar fields, as written in log lines.
struct UtcBreakdown {
  int32_t year = 0;
  int32_t month = 0;  // 1..12
  int32_t day = 0;    // 1..31
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  int32_t millisecond = 0;  // truncated, never rounded
};

// Last instant the calendar tables cover: 2058-12-31 22:59:59 UTC.
inline constexpr int64_t kLastBreakDownSecond = 1'546'297'199;

// Breaks down `secondsSince2010` (seconds since 2010-01-01 00:00:00 UTC) and
// `nanoseconds` (0..999,999,999 within that second).
//
// The millisecond is always nanoseconds / 1,000,000. The other fields are
// defined for 0 <= secondsSince2010 <= kLastBreakDownSecond; outside that
// range they are all 0, so a log line shows "0000-00-00 00:00:00" instead of
// a made-up date.
UtcBreakdown BreakDownUtc(int64_t secondsSince2010, int64_t nanoseconds);

}  // namespace libtavrinbase
