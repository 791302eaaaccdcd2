/*
 * Turns FITS date, time and duration texts into int64 nanoseconds, using floating point only where
 * it must. Dates become days since 1970 through a civil-calendar formula and are then rebased to
 * 2010. Times of day and decimal seconds are accumulated digit by digit to nine fractional places,
 * with the tenth digit rounding. ParseDateTime splits one text and passes its halves to
 * ParseDateAndTime, which trims and checks each part. ParseSeconds falls back to strtod only for
 * exponent notation.
 */
#include "FitsTime.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace libtavrinfile {

namespace {

constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr int64_t kSecondsPerDay = 86'400;

// Days from 1970-01-01 to a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  // Counts years from March, so a leap day is the last day of its year. For 2010-01-01: year 2009,
  // era 5, yearOfEra 9, dayOfYear 306, dayOfEra 3593, and 5 × 146097 + 3593 − 719468 = 14610,
  // which is kDaysAt2010.
  year -= month <= 2 ? 1 : 0;
  // Rounds toward minus infinity for negative years, so each era is a whole block of 400 years
  // (146097 days).
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

constexpr int64_t kDaysAt2010 = 14610;  // 2010-01-01 after 1970-01-01

std::string Trimmed(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])) != 0) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])) != 0) --end;
  return text.substr(begin, end - begin);
}

// `count` digits at `at` as a number; false when any is not a digit.
bool Digits(const std::string& text, size_t at, size_t count, int64_t& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool ParseDate(const std::string& text, int64_t& days) {
  int64_t year = 0, month = 0, day = 0;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  if (!Digits(text, 0, 4, year) || !Digits(text, 5, 2, month) || !Digits(text, 8, 2, day)) return false;
  if (year < 1900 || year > 2200 || month < 1 || month > 12 || day < 1) return false;
  // The day is checked against the first of the next month: 2023-02-29 gets the same day count as
  // 2023-03-01 and is refused, while 2024-02-29 passes.
  const int64_t nextMonth = month == 12 ? DaysFromCivil(year + 1, 1, 1) : DaysFromCivil(year, month + 1, 1);
  days = DaysFromCivil(year, month, day);
  return days < nextMonth;
}

// "hh:mm:ss[.fff...]" to nanoseconds of the day, rounded to the nanosecond.
bool ParseTime(const std::string& text, int64_t& nanoseconds) {
  int64_t hours = 0, minutes = 0, seconds = 0;
  if (text.size() < 8 || text[2] != ':' || text[5] != ':') return false;
  if (!Digits(text, 0, 2, hours) || !Digits(text, 3, 2, minutes) || !Digits(text, 6, 2, seconds)) return false;
  // 60 seconds is a leap second; it is kept as the next second's start.
  if (hours > 23 || minutes > 59 || seconds > 60) return false;
  int64_t fraction = 0;
  if (text.size() > 8) {
    if (text[8] != '.') return false;
    int64_t scale = kNanosecondsPerSecond;
    bool roundUp = false;
    // Nine digits fill the nanoseconds, and the tenth (index 18) decides rounding; later digits
    // are only checked to be digits. So 12:00:00.1234567895 gives the fraction 123456790.
    for (size_t i = 9; i < text.size(); ++i) {
      if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) return false;
      const int digit = text[i] - '0';
      if (scale > 1) {
        scale /= 10;
        fraction += digit * scale;
      } else if (i == 18) {
        roundUp = digit >= 5;
      }
    }
    // Rounding .9999999995 gives a full 1e9, which the sum below carries into the next second.
    if (roundUp) ++fraction;
  }
  // Second 60 simply adds on, so 23:59:60 equals the next day's midnight.
  nanoseconds = ((hours * 60 + minutes) * 60 + seconds) * kNanosecondsPerSecond + fraction;
  return true;
}

}  // namespace

bool FitsTime::ParseDateAndTime(const std::string& date, const std::string& time, int64_t& timestamp) {
  int64_t days = 0;
  int64_t ofDay = 0;
  if (!ParseDate(Trimmed(date), days) || !ParseTime(Trimmed(time), ofDay)) return false;
  // With years limited to 1900..2200, this product stays within int64 (about −3.5e18 to 6.0e18);
  // dates before 2010 give negative timestamps.
  timestamp = (days - kDaysAt2010) * kSecondsPerDay * kNanosecondsPerSecond + ofDay;
  return true;
}

bool FitsTime::ParseDateTime(const std::string& text, int64_t& timestamp) {
  std::string trimmed = Trimmed(text);
  // A trailing Z is dropped; any other zone suffix fails later as a malformed time.
  if (!trimmed.empty() && trimmed.back() == 'Z') trimmed.pop_back();
  // Index 10 separates the 10-character date from a time of at least 8 characters, hence the
  // minimum of 19.
  if (trimmed.size() < 19 || (trimmed[10] != 'T' && trimmed[10] != ' ')) return false;
  return ParseDateAndTime(trimmed.substr(0, 10), trimmed.substr(11), timestamp);
}

bool FitsTime::ParseSeconds(const std::string& text, int64_t& nanoseconds) {
  const std::string trimmed = Trimmed(text);
  if (trimmed.empty()) return false;
  // A plain decimal is taken exactly; one with an exponent through a double,
  // which is exact enough at the nanosecond for exposures up to a day.
  size_t i = 0;
  int64_t whole = 0;
  bool digits = false;
  while (i < trimmed.size() && std::isdigit(static_cast<unsigned char>(trimmed[i])) != 0) {
    whole = whole * 10 + (trimmed[i] - '0');
    digits = true;
    // Checked after each digit, so a long run fails before the product can overflow.
    if (whole > kSecondsPerDay) return false;
    ++i;
  }
  int64_t fraction = 0;
  if (i < trimmed.size() && trimmed[i] == '.') {
    ++i;
    int64_t scale = kNanosecondsPerSecond;
    bool roundUp = false;
    bool first = true;
    while (i < trimmed.size() && std::isdigit(static_cast<unsigned char>(trimmed[i])) != 0) {
      const int digit = trimmed[i] - '0';
      digits = true;
      if (scale > 1) {
        scale /= 10;
        fraction += digit * scale;
      } else if (first) {
        roundUp = digit >= 5;
        first = false;
      }
      ++i;
    }
    if (roundUp) ++fraction;
  }
  // A lone '.' has no digits and fails here. So does a leading sign, so negative values are
  // refused.
  if (!digits) return false;
  if (i == trimmed.size()) {
    nanoseconds = whole * kNanosecondsPerSecond + fraction;
    // The whole part alone may already be 86400, so the fraction is checked together with it: 0.04
    // gives exactly 40,000,000 ns.
    return nanoseconds <= kSecondsPerDay * kNanosecondsPerSecond;
  }
  if (trimmed[i] != 'E' && trimmed[i] != 'e' && trimmed[i] != 'D' && trimmed[i] != 'd') return false;
  std::string number = trimmed;
  // FITS allows D as the exponent letter; strtod only reads E, so the letter is replaced in a
  // copy.
  number[i] = 'E';
  char* end = nullptr;
  const double seconds = std::strtod(number.c_str(), &end);
  // strtod rereads the whole text, mantissa included, and !(seconds >= 0.0) also rejects NaN. For
  // example, 2.5E-3 becomes 0.0025 s, which llround turns into 2,500,000 ns.
  if (end != number.c_str() + number.size() || !(seconds >= 0.0) || seconds > double(kSecondsPerDay)) return false;
  nanoseconds = std::llround(seconds * 1e9);
  return true;
}

}  // namespace libtavrinfile
