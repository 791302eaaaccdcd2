#include "UtcTime.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace libtavrinbase {
namespace {

constexpr int64_t kNanosecondsPerDay = 86'400 * UtcTime::kNanosecondsPerSecond;
// 2010-01-01 counted from 1970-01-01, and 1970-01-01 from 0000-03-01, the
// start of the 400-year era the day arithmetic below works in.
constexpr int64_t kDaysFrom1970To2010 = 14'610;
constexpr int64_t kDaysFromEraStartTo1970 = 719'468;
constexpr int64_t kDaysPerEra = 146'097;

constexpr int64_t PowerOfTen(int32_t exponent) {
  int64_t value = 1;
  for (int32_t i = 0; i < exponent; ++i) value *= 10;
  return value;
}

}  // namespace

UtcTime::UtcTime(int64_t nanosecondsSince2010)
    : day_(nanosecondsSince2010 / kNanosecondsPerDay), nanosecondOfDay_(nanosecondsSince2010 % kNanosecondsPerDay) {
  // Floored, so that times before 2010 fall in their own day; done on the
  // remainder because day times a day's length overflows at the low end.
  if (nanosecondOfDay_ < 0) {
    --day_;
    nanosecondOfDay_ += kNanosecondsPerDay;
  }
}

std::optional<UtcTime> UtcTime::Sum(int64_t timestamp, int64_t nanoseconds) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  if ((nanoseconds > 0 && timestamp > kMax - nanoseconds) || (nanoseconds < 0 && timestamp < kMin - nanoseconds)) {
    return std::nullopt;
  }
  return UtcTime(timestamp + nanoseconds);
}

std::optional<UtcTime> UtcTime::FromSeconds(int64_t secondsSince2010, int64_t nanoseconds) {
  constexpr int64_t kMaxSeconds = std::numeric_limits<int64_t>::max() / kNanosecondsPerSecond;
  constexpr int64_t kMinSeconds = std::numeric_limits<int64_t>::min() / kNanosecondsPerSecond;
  // Whole seconds of the nanoseconds move over first; no sum of the two
  // lies in range when the seconds alone are this far out.
  if (secondsSince2010 > 2 * kMaxSeconds + 2 || secondsSince2010 < 2 * kMinSeconds - 2) return std::nullopt;
  int64_t seconds = secondsSince2010 + nanoseconds / kNanosecondsPerSecond;
  int64_t fraction = nanoseconds % kNanosecondsPerSecond;
  if (fraction < 0) {
    fraction += kNanosecondsPerSecond;
    --seconds;
  }
  if (seconds >= 0) {
    if (seconds > kMaxSeconds) return std::nullopt;
    return Sum(seconds * kNanosecondsPerSecond, fraction);
  }
  // The last second before the least timestamp's second only fits counted
  // from its end.
  if (seconds + 1 < kMinSeconds) return std::nullopt;
  return Sum((seconds + 1) * kNanosecondsPerSecond, fraction - kNanosecondsPerSecond);
}

UtcTime::Civil UtcTime::Split(int32_t digits, Fraction fraction) const {
  const int64_t unit = PowerOfTen(kMaxFractionDigits - std::clamp(digits, 0, kMaxFractionDigits));
  int64_t day = day_;
  int64_t units = nanosecondOfDay_ / unit;
  if (fraction == Fraction::kRounded && (nanosecondOfDay_ % unit) * 2 >= unit) ++units;
  if (units * unit >= kNanosecondsPerDay) {
    ++day;
    units = 0;
  }
  const int64_t unitsPerSecond = kNanosecondsPerSecond / unit;
  const int64_t second = units / unitsPerSecond;

  // Civil date from a day count (H. Hinnant's civil_from_days): eras of 400
  // years repeat exactly, and a year counted from March puts the leap day
  // at its end.
  const int64_t z = day + kDaysFrom1970To2010 + kDaysFromEraStartTo1970;
  const int64_t era = (z >= 0 ? z : z - (kDaysPerEra - 1)) / kDaysPerEra;
  const int64_t dayOfEra = z - era * kDaysPerEra;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;

  Civil civil;
  civil.day = static_cast<int32_t>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  civil.month = static_cast<int32_t>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  civil.year = yearOfEra + era * 400 + (civil.month <= 2 ? 1 : 0);
  civil.hour = static_cast<int32_t>(second / 3600);
  civil.minute = static_cast<int32_t>(second / 60 % 60);
  civil.second = static_cast<int32_t>(second % 60);
  civil.fraction = units % unitsPerSecond;
  return civil;
}

std::string UtcTime::TimeOfDay(int32_t digits, Fraction fraction) const {
  return TimeText(Split(digits, fraction), digits);
}

std::string UtcTime::TimeText(const Civil& civil, int32_t digits) {
  char text[48];
  int length = std::snprintf(text, sizeof text, "%02d:%02d:%02d", civil.hour, civil.minute, civil.second);
  if (digits > 0) {
    std::snprintf(text + length, sizeof text - static_cast<size_t>(length), ".%0*lld",
                  std::min(digits, kMaxFractionDigits), static_cast<long long>(civil.fraction));
  }
  return text;
}

std::string UtcTime::Iso(int32_t digits, Fraction fraction, char separator) const {
  const Civil civil = Split(digits, fraction);
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d%c", static_cast<long long>(civil.year), civil.month,
                civil.day, separator);
  return text + TimeText(civil, digits);
}

}  // namespace libtavrinbase
