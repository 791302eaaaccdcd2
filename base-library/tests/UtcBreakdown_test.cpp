/*
 * Checks BreakDownUtc, which splits seconds and nanoseconds since 2010-01-01 into calendar fields,
 * against an era-based civil-date conversion written here. A table of named instants covers leap
 * days, year ends, the last valid second and millisecond truncation. A sweep tests three times of
 * day on every day of the valid range. A last test shows that instants outside the range leave
 * every field but the millisecond at zero.
 */
#include "UtcBreakdown.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace libtavrinbase {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

struct CivilDate {
  int32_t year;
  int32_t month;
  int32_t day;
};

// Proleptic Gregorian conversions by era arithmetic (H. Hinnant's
// days_from_civil / civil_from_days), with day 0 = 2010-01-01. They share
// nothing with the table search under test.
constexpr int64_t kUnixDaysAt2010 = 14610;

// The year is counted from March, so 29 February is the last day of its year and leap days never
// shift the month offsets; 146097 is the day count of a 400-year era. For 2012-02-29: y = 2011,
// era 5, yearOfEra 11, dayOfYear 365, dayOfEra 4382, giving 789, as 365 + 365 + 31 + 28 = 789.
int64_t DaysFromCivil(int32_t year, int32_t month, int32_t day) {
  const int64_t y = year - (month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yearOfEra = y - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468 - kUnixDaysAt2010;
}

// The inverse of DaysFromCivil: it finds the era, the year within it, then the March-based month
// mp. For day 789 dayOfYear is 365 and mp = 1827 / 153 = 11, so month 2 and day 365 - 337 + 1 =
// 29, and the year 2011 gains one because the month is February.
CivilDate CivilFromDays(int64_t daysSince2010) {
  const int64_t z = daysSince2010 + kUnixDaysAt2010 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t dayOfEra = z - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  const auto day = static_cast<int32_t>(dayOfYear - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
  const auto year = static_cast<int32_t>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
  return {year, month, day};
}

int64_t SecondsAt(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
  return DaysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

struct KnownInstant {
  const char* name;
  int64_t seconds;
  int64_t nanoseconds;
  UtcBreakdown expected;
};

class UtcBreakdownKnownInstantTest : public ::testing::TestWithParam<KnownInstant> {};

TEST_P(UtcBreakdownKnownInstantTest, BreaksDownToTheCalendarFields) {
  const KnownInstant& instant = GetParam();
  const UtcBreakdown actual = BreakDownUtc(instant.seconds, instant.nanoseconds);
  const UtcBreakdown& expected = instant.expected;
  EXPECT_EQ(actual.year, expected.year);
  EXPECT_EQ(actual.month, expected.month);
  EXPECT_EQ(actual.day, expected.day);
  EXPECT_EQ(actual.hour, expected.hour);
  EXPECT_EQ(actual.minute, expected.minute);
  EXPECT_EQ(actual.second, expected.second);
  EXPECT_EQ(actual.millisecond, expected.millisecond);
}

// LastDayOfLeapYear is day 1095 because 2010 and 2011 take 730 days and 2012 has 366;
// LastValidInstant lies one hour before the end of 2058; 999999999 ns gives 999 ms and 999999 ns
// gives 0, so milliseconds are truncated, not rounded.
INSTANTIATE_TEST_SUITE_P(
    Calendar, UtcBreakdownKnownInstantTest,
    ::testing::Values(
        KnownInstant{"Epoch", 0, 0, {2010, 1, 1, 0, 0, 0, 0}},
        KnownInstant{"LastSecondOf2010", 365 * kSecondsPerDay - 1, 0, {2010, 12, 31, 23, 59, 59, 0}},
        KnownInstant{"LeapDay2012", SecondsAt(2012, 2, 29, 12, 34, 56), 789'000'000, {2012, 2, 29, 12, 34, 56, 789}},
        KnownInstant{"DayAfterLeapDay", SecondsAt(2012, 3, 1, 0, 0, 0), 0, {2012, 3, 1, 0, 0, 0, 0}},
        KnownInstant{"LastDayOfLeapYear", 1095 * kSecondsPerDay, 0, {2012, 12, 31, 0, 0, 0, 0}},
        KnownInstant{"NewYear2013", 1096 * kSecondsPerDay, 0, {2013, 1, 1, 0, 0, 0, 0}},
        KnownInstant{"CommonYearMarchFirst", SecondsAt(2013, 3, 1, 0, 0, 0), 0, {2013, 3, 1, 0, 0, 0, 0}},
        KnownInstant{"LeapDay2056", SecondsAt(2056, 2, 29, 23, 59, 59), 0, {2056, 2, 29, 23, 59, 59, 0}},
        KnownInstant{"LastValidInstant", 1'546'297'199, 0, {2058, 12, 31, 22, 59, 59, 0}},
        KnownInstant{"MillisecondsTruncated", 0, 999'999'999, {2010, 1, 1, 0, 0, 0, 999}},
        KnownInstant{"JustUnderOneMillisecond", 0, 999'999, {2010, 1, 1, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<KnownInstant>& info) { return std::string(info.param.name); });

TEST(UtcBreakdownTest, LastValidInstantIsTheDocumentedOne) {
  EXPECT_EQ(kLastBreakDownSecond, SecondsAt(2058, 12, 31, 22, 59, 59));
}

// Every day of the valid range, at its first second, its last second and a
// time in between, against the independent conversion. This also proves that
// no 29 February appears in a common year (2013-02-29 would be reported
// where the reference has 2013-03-01).
TEST(UtcBreakdownTest, EveryDayFrom2010Through2058MatchesTheCivilCalendar) {
  // 1546297199 / 86400 = 17896 whole days, leaving 82799 seconds, so the last day ends at
  // 22:59:59.
  const int64_t lastDay = kLastBreakDownSecond / kSecondsPerDay;
  int leapDaysSeen = 0;
  for (int64_t day = 0; day <= lastDay; ++day) {
    const int64_t lastSecondOfDay = day == lastDay ? kLastBreakDownSecond % kSecondsPerDay : kSecondsPerDay - 1;
    // The middle offset moves with the day: on day 1 it is 7919 s, 02:11:59. lastSecondOfDay is
    // never zero, so the modulo is defined.
    const int64_t offsets[] = {0, (day * 7919) % lastSecondOfDay, lastSecondOfDay};
    const CivilDate expected = CivilFromDays(day);
    for (const int64_t offset : offsets) {
      const UtcBreakdown actual = BreakDownUtc(day * kSecondsPerDay + offset, 0);
      const bool matches = actual.year == expected.year && actual.month == expected.month &&
                           actual.day == expected.day && actual.hour == offset / 3600 &&
                           actual.minute == offset % 3600 / 60 && actual.second == offset % 60;
      if (!matches) {
        ADD_FAILURE() << "day " << day << " offset " << offset << ": got " << actual.year << "-" << actual.month
                      << "-" << actual.day << " " << actual.hour << ":" << actual.minute << ":" << actual.second
                      << ", expected " << expected.year << "-" << expected.month << "-" << expected.day;
        // Returns at the first mismatch so a broken conversion reports one day, not thousands.
        return;
      }
    }
    if (expected.month == 2 && expected.day == 29) {
      ++leapDaysSeen;
    }
  }
  EXPECT_EQ(lastDay, 17896);
  EXPECT_EQ(leapDaysSeen, 12);  // 2012, 2016, ..., 2056
}

TEST(UtcBreakdownTest, OutsideTheValidRangeOnlyMillisecondsAreFilledIn) {
  // Just past each side of the range, far past it, and both ends of int64, where the seconds leave
  // no room for any arithmetic.
  const int64_t outside[] = {-1, -kSecondsPerDay * 400, kLastBreakDownSecond + 1, kLastBreakDownSecond + 400 * kSecondsPerDay,
                             std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
  for (const int64_t seconds : outside) {
    const UtcBreakdown actual = BreakDownUtc(seconds, 123'456'789);
    // 123456789 ns truncates to 123 ms, filled in even though the date is not.
    EXPECT_EQ(actual.millisecond, 123) << seconds;
    EXPECT_EQ(actual.year, 0) << seconds;
    EXPECT_EQ(actual.month, 0) << seconds;
    EXPECT_EQ(actual.day, 0) << seconds;
    EXPECT_EQ(actual.hour + actual.minute + actual.second, 0) << seconds;
  }
}

}  // namespace
}  // namespace libtavrinbase
