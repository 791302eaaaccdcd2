#include "UtcBreakdown.h"

#include <array>
#include <cstddef>

namespace libtavrinbase {
namespace {

constexpr int32_t kFirstYear = 2010;
constexpr int32_t kYearCount = 50;  // 2010 .. 2059
constexpr int64_t kSecondsPerDay = 86400;

// Inside 2010..2059 every fourth year from 2012 is a leap year; 2100, the
// first year where the century rule would matter, is out of range.
constexpr bool IsLeapYear(int32_t year) { return (year - 2012) % 4 == 0; }

// Day number (days since 2010-01-01) of 1 January of each year 2010..2059.
constexpr std::array<int32_t, kYearCount> MakeYearStarts() {
  std::array<int32_t, kYearCount> starts{};
  for (size_t i = 1; i < starts.size(); ++i) {
    starts[i] = starts[i - 1] + (IsLeapYear(kFirstYear + static_cast<int32_t>(i) - 1) ? 366 : 365);
  }
  return starts;
}

constexpr std::array<int32_t, kYearCount> kYearStarts = MakeYearStarts();
static_assert(kYearStarts[3] == 1096 && kYearStarts[kYearCount - 1] == 17897);

// Day of the year at which each month starts; the 13th entry is the year's length.
constexpr std::array<int32_t, 13> kMonthStartsCommon = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr std::array<int32_t, 13> kMonthStartsLeap = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

// Index of the last year start not greater than `dayNumber`. No year is longer
// than 366 days, so the answer is at least dayNumber / 366.
size_t FindYearIndex(int32_t dayNumber) {
  auto index = static_cast<size_t>(dayNumber / 366);
  while (index + 1 < kYearStarts.size() && kYearStarts[index + 1] <= dayNumber) {
    ++index;
  }
  return index;
}

// Index (0 = January) of the last month start not greater than `dayOfYear`.
// No month is longer than 31 days, so the answer is at least dayOfYear / 31.
size_t FindMonthIndex(const std::array<int32_t, 13>& monthStarts, int32_t dayOfYear) {
  auto index = static_cast<size_t>(dayOfYear / 31);
  while (index + 1 < 12 && monthStarts[index + 1] <= dayOfYear) {
    ++index;
  }
  return index;
}

}  // namespace

UtcBreakdown BreakDownUtc(int64_t secondsSince2010, int64_t nanoseconds) {
  UtcBreakdown result;
  result.millisecond = static_cast<int32_t>(nanoseconds / 1'000'000);
  if (secondsSince2010 < 0 || secondsSince2010 > kLastBreakDownSecond) {
    return result;
  }

  const auto dayNumber = static_cast<int32_t>(secondsSince2010 / kSecondsPerDay);
  const size_t yearIndex = FindYearIndex(dayNumber);
  result.year = kFirstYear + static_cast<int32_t>(yearIndex);

  const int32_t dayOfYear = dayNumber - kYearStarts[yearIndex];
  const auto& monthStarts = IsLeapYear(result.year) ? kMonthStartsLeap : kMonthStartsCommon;
  const size_t monthIndex = FindMonthIndex(monthStarts, dayOfYear);
  result.month = static_cast<int32_t>(monthIndex) + 1;
  result.day = dayOfYear - monthStarts[monthIndex] + 1;

  const auto secondOfDay = static_cast<int32_t>(secondsSince2010 % kSecondsPerDay);
  result.hour = secondOfDay / 3600;
  result.minute = secondOfDay % 3600 / 60;
  result.second = secondOfDay % 60;
  return result;
}

}  // namespace libtavrinbase
