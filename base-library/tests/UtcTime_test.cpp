/*
 * Checks UtcTime, which formats signed nanosecond counts since 2010-01-01 as ISO 8601 text,
 * against Python's datetime run through ShellCommand, so the tests need python3. Named instants
 * are printed at every precision from 0 to 9 digits, truncated and rounded, and compared as one
 * space-joined line per instant. Further tests cover carries into the next day and year, and every
 * day that an int64 timestamp reaches. A last test covers the Sum and FromSeconds factories, which
 * give no value when the result leaves the int64 range.
 */
#include "UtcTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ShellCommand.h"

namespace libtavrinbase {
namespace {

using tavrintest::ShellCommand;
using Fraction = UtcTime::Fraction;

// 86400 s times 10^9, about 8.64e13, so an int64 reaches roughly 106752 days on either side of
// 2010.
constexpr int64_t kNanosecondsPerDay = 86'400'000'000'000;

struct Instant {
  const char* name;
  int64_t timestamp;
  const char* iso;  // to the nanosecond, as a reminder of what the number is
};

// Leap days and the century rule on both sides of 2010, the old cut-off of
// 2058, nanoseconds that carry into the next second, day and year at every
// precision, halves, and the ends of the timestamps' range.
const Instant kInstants[] = {
    {"Epoch", 0, "2010-01-01T00:00:00.000000000"},
    {"LeapDay2012", 68'214'896'789'012'345, "2012-02-29T12:34:56.789012345"},
    {"DayAfterLeapDay2012", 68'256'000'000'000'000, "2012-03-01T00:00:00.000000000"},
    {"OldLastDatedSecond", 1'546'297'199'000'000'000, "2058-12-31T22:59:59.000000000"},
    {"FirstSecondPastTheOldCutOff", 1'546'297'200'000'000'000, "2058-12-31T23:00:00.000000000"},
    {"LastNanosecondOf2058", 1'546'300'799'999'999'999, "2058-12-31T23:59:59.999999999"},
    {"CenturyNotLeap2100", 2'845'238'399'999'999'999, "2100-02-28T23:59:59.999999999"},
    {"MarchFirst2100", 2'845'238'400'000'000'001, "2100-03-01T00:00:00.000000001"},
    {"CenturyNotLeap2300", 9'156'585'599'999'999'999, "2300-02-28T23:59:59.999999999"},
    {"HalfMicrosecond", 511'220'225'120'000'500, "2026-03-14T21:37:05.120000500"},
    {"HalfTenthMillisecond", 511'220'225'120'050'000, "2026-03-14T21:37:05.120050000"},
    {"JustBelowHalf", 511'220'225'120'049'999, "2026-03-14T21:37:05.120049999"},
    {"LastNanosecondBefore2010", -1, "2009-12-31T23:59:59.999999999"},
    {"LastNanosecondOf1999", -315'619'200'000'000'001, "1999-12-31T23:59:59.999999999"},
    {"NoLeapDay1900", -3'466'195'200'000'000'000, "1900-03-01T00:00:00.000000000"},
    {"LeapDay2000", -310'500'000'000'000'000, "2000-02-29T06:00:00.000000000"},
    {"Int64Min", std::numeric_limits<int64_t>::min(), "1717-09-22T00:12:43.145224192"},
    {"Int64Max", std::numeric_limits<int64_t>::max(), "2302-04-12T23:47:16.854775807"},
};

// Python's datetime, which shares nothing with the day arithmetic under
// test, cuts the nanoseconds itself and prints every form: one line per
// instant, digits 0..9 truncated then rounded.
std::vector<std::string> PythonForms(const std::vector<int64_t>& timestamps) {
  std::string list;
  for (const int64_t timestamp : timestamps) list += std::to_string(timestamp) + ",";
  // For each precision, unit is 10^(9 - digits) ns; Python's // floors, so -1 ns truncates to
  // 23:59:59 of the day before, and rounding adds a unit when twice the remainder reaches it. At 6
  // digits .120000500 leaves 500 of 1000 and rounds to .120001; at 4 digits .120050000 rounds to
  // .1201 and .120049999 to .1200.
  const std::string script =
      "from datetime import datetime, timedelta\n"
      "epoch = datetime(2010, 1, 1)\n"
      "for ns in [" + list + "]:\n"
      "  forms = []\n"
      "  for rounded in (False, True):\n"
      "    for digits in range(10):\n"
      "      unit = 10 ** (9 - digits)\n"
      "      units = ns // unit\n"
      "      if rounded and (ns - units * unit) * 2 >= unit: units += 1\n"
      "      seconds, fraction = divmod(units * unit, 10 ** 9)\n"
      "      t = epoch + timedelta(seconds=seconds)\n"
      "      text = '%04d-%02d-%02dT%02d:%02d:%02d' % (t.year, t.month, t.day, t.hour, t.minute, t.second)\n"
      "      if digits: text += '.' + str(fraction // unit).zfill(digits)\n"
      "      forms.append(text)\n"
      "  print(' '.join(forms))\n";
  // EXPECT rather than ASSERT, since this helper returns a value; a failed run yields fewer lines,
  // and the size check in the caller then stops the test.
  const ShellCommand::Output run = ShellCommand::Run("python3 -c " + ShellCommand::Quoted(script));
  EXPECT_EQ(run.status, 0) << run.text;
  std::vector<std::string> lines;
  std::istringstream stream(run.text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

TEST(UtcTimeTest, EveryPrecisionOfEveryInstantIsPythonsDatetime) {
  std::vector<int64_t> timestamps;
  for (const Instant& instant : kInstants) timestamps.push_back(instant.timestamp);
  const std::vector<std::string> expected = PythonForms(timestamps);
  ASSERT_EQ(expected.size(), std::size(kInstants));
  for (size_t i = 0; i < expected.size(); ++i) {
    const Instant& instant = kInstants[i];
    SCOPED_TRACE(instant.name);
    const UtcTime time(instant.timestamp);
    EXPECT_EQ(time.Iso(9, Fraction::kTruncated), instant.iso);
    std::string ours;
    for (const Fraction fraction : {Fraction::kTruncated, Fraction::kRounded}) {
      for (int32_t digits = 0; digits <= 9; ++digits) {
        const std::string iso = time.Iso(digits, fraction);
        // Years in this range have four digits, so the date always takes the first 10 characters
        // and the time starts at index 11.
        EXPECT_EQ(time.TimeOfDay(digits, fraction), iso.substr(11));
        EXPECT_EQ(time.Iso(digits, fraction, ' '), iso.substr(0, 10) + " " + iso.substr(11));
        // Built in Python's order, truncated 0 to 9 then rounded 0 to 9, twenty forms joined by
        // single spaces.
        ours += (ours.empty() ? "" : " ") + iso;
      }
    }
    EXPECT_EQ(ours, expected[i]);
  }
}

// At 3 digits 23:59:59.999999999 leaves 999999 ns, at least half of 1000000, so it rounds up
// across midnight and the year; -1 ns rounds up to 2010 at 6 digits but truncates to 2009. The
// greatest int64 rounds to :17 although its value plus that carry lies past int64.
TEST(UtcTimeTest, RoundingCarriesIntoTheNextDayAndYear) {
  const UtcTime last2058(1'546'300'799'999'999'999);
  EXPECT_EQ(last2058.Iso(3, Fraction::kRounded), "2059-01-01T00:00:00.000");
  EXPECT_EQ(last2058.Iso(3, Fraction::kTruncated), "2058-12-31T23:59:59.999");
  EXPECT_EQ(last2058.TimeOfDay(4, Fraction::kRounded), "00:00:00.0000");
  EXPECT_EQ(UtcTime(-1).Iso(6, Fraction::kRounded), "2010-01-01T00:00:00.000000");
  EXPECT_EQ(UtcTime(-1).Iso(0, Fraction::kTruncated), "2009-12-31T23:59:59");
  // The last timestamp still has a date after its carry.
  EXPECT_EQ(UtcTime(std::numeric_limits<int64_t>::max()).Iso(0, Fraction::kRounded), "2302-04-12T23:47:17");
  // Digits beyond the nanosecond are not invented.
  EXPECT_EQ(UtcTime(0).Iso(12, Fraction::kRounded), "2010-01-01T00:00:00.000000000");
  // Digit counts below 0 behave as 0 and above 9 as 9.
  EXPECT_EQ(UtcTime(0).Iso(-2, Fraction::kRounded), "2010-01-01T00:00:00");
}

// Every day a timestamp can reach, against Python's calendar: no year ends
// early, no 29 February where there is none.
TEST(UtcTimeTest, EveryDayOfTheRangeIsPythonsDate) {
  // int64 min is about -106751.99 days, which falls in day -106752; int64 max is about 106751.99
  // days.
  constexpr int64_t kFirstDay = -106'752;  // holds the least timestamp
  constexpr int64_t kLastDay = 106'751;    // holds the greatest
  const std::string script =
      "from datetime import date, timedelta\n"
      "start = date(2010, 1, 1)\n"
      "print('\\n'.join((start + timedelta(days=d)).isoformat() for d in range(" +
      std::to_string(kFirstDay) + ", " + std::to_string(kLastDay + 1) + ")))\n";
  const ShellCommand::Output run = ShellCommand::Run("python3 -c " + ShellCommand::Quoted(script));
  ASSERT_EQ(run.status, 0) << run.text.substr(0, 200);
  std::istringstream stream(run.text);
  std::string expected;
  int64_t day = kFirstDay;
  for (; std::getline(stream, expected); ++day) {
    // Noon as (2 day + 1) half days: the first day's midnight lies before the
    // least timestamp, so day * kNanosecondsPerDay would overflow.
    const int64_t noon = (2 * day + 1) * (kNanosecondsPerDay / 2);
    const std::string ours = UtcTime(noon).Iso(0, Fraction::kTruncated);
    if (ours.substr(0, 10) != expected) {
      // FAIL returns from the test, so only the first wrong day is reported.
      FAIL() << "day " << day << ": " << ours << ", Python " << expected;
    }
    EXPECT_EQ(ours.substr(10), "T12:00:00");
  }
  // Python's range excludes its end, so every line was read only when day ends one past kLastDay.
  EXPECT_EQ(day, kLastDay + 1);
}

// Sums that leave the timestamps' range have no time rather than a wrapped one.
TEST(UtcTimeTest, InstantsBeyondTheRangeHaveNoTime) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    const char* name;
    std::optional<UtcTime> time;
    const char* iso;  // null: none
  };
  // kMax / 10^9 is 9223372036 s, and that many seconds plus 854775807 ns is exactly kMax, so one
  // more nanosecond has no time. kMin / 10^9 truncates toward zero to -9223372036, so one second
  // less with 999999999 ns is -9223372036000000001, still in range, while with 0 ns it is not; -3
  // s plus 2500000000 ns carries to -0.5 s.
  const Case cases[] = {
      {"max plus one", UtcTime::Sum(kMax, 1), nullptr},
      {"min minus one", UtcTime::Sum(kMin, -1), nullptr},
      {"max exactly", UtcTime::Sum(kMax - 5, 5), "2302-04-12T23:47:16.854775807"},
      {"min exactly", UtcTime::Sum(kMin + 5, -5), "1717-09-22T00:12:43.145224192"},
      {"exposure after a start", UtcTime::Sum(0, 40'000'000), "2010-01-01T00:00:00.040000000"},
      {"clock seconds", UtcTime::FromSeconds(68'217'255, 678'999'999), "2012-02-29T13:14:15.678999999"},
      {"clock before 2010", UtcTime::FromSeconds(-1, 500'000'000), "2009-12-31T23:59:59.500000000"},
      {"clock at the last second", UtcTime::FromSeconds(kMax / 1'000'000'000, 854'775'807),
       "2302-04-12T23:47:16.854775807"},
      {"clock past the range", UtcTime::FromSeconds(kMax / 1'000'000'000, 854'775'808), nullptr},
      {"clock seconds far beyond", UtcTime::FromSeconds(kMax / 1'000'000'000 + 1, 0), nullptr},
      {"clock second before the least", UtcTime::FromSeconds(kMin / 1'000'000'000 - 1, 999'999'999),
       "1717-09-22T00:12:43.999999999"},
      {"clock before the least", UtcTime::FromSeconds(kMin / 1'000'000'000 - 1, 0), nullptr},
      {"nanoseconds carry into seconds", UtcTime::FromSeconds(-3, 2'500'000'000), "2009-12-31T23:59:59.500000000"},
      {"clock seconds at extremes", UtcTime::FromSeconds(kMin, 0), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null iso means the factory must give no value at all.
    if (c.iso == nullptr) {
      EXPECT_FALSE(c.time.has_value());
    } else {
      ASSERT_TRUE(c.time.has_value());
      EXPECT_EQ(c.time->Iso(9, Fraction::kTruncated), c.iso);
    }
  }
}

}  // namespace
}  // namespace libtavrinbase
