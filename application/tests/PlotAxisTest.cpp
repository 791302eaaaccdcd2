// The light curve's axes: round tick steps for the signal, clock-time steps
// for UTC, and the texts written at the ticks.

#include <cmath>
#include <limits>
#include <vector>

#include <QtTest>

#include "PlotAxis.h"

using Values = std::vector<double>;
// Registers Values with Qt's meta-type system so addColumn<Values> and QFETCH can carry a whole
// tick list through a data row.
Q_DECLARE_METATYPE(Values)

namespace {

// A tick must be a whole multiple of the step, up to rounding.
bool IsMultipleOf(double value, double step) {
  // Divides and checks that the quotient is within 1e-6 of a whole number. For example, 0.0014 /
  // 0.0002 gives about 7.0000000000000009, which passes, while 0.0015 / 0.0002 gives 7.5, which
  // fails.
  const double multiple = value / step;
  return std::fabs(multiple - std::round(multiple)) < 1e-6;
}

// Prints the step and every tick with 17 significant digits, enough to tell any two distinct
// doubles apart, so a failing check shows exactly what Round or Clock returned.
QString Describe(const PlotAxis::Ticks& ticks) {
  QStringList values;
  for (const double value : ticks.values) values << QString::number(value, 'g', 17);
  return QStringLiteral("step %1: %2").arg(ticks.step, 0, 'g', 17).arg(values.join(QLatin1Char(' ')));
}

// What every set of ticks promises: a finite positive step, ascending
// multiples of it inside the (possibly widened) range, a bounded count.
void CheckWellFormed(const PlotAxis::Ticks& ticks, double low, double high) {
  QVERIFY2(std::isfinite(ticks.step) && ticks.step > 0, qPrintable(Describe(ticks)));
  // The cap of 64 catches a step that came out far too fine for the range, such as in the row that
  // asks for 1000 ticks between 0 and 1.
  QVERIFY2(!ticks.values.empty() && ticks.values.size() <= 64, qPrintable(Describe(ticks)));
  for (size_t i = 0; i < ticks.values.size(); ++i) {
    const double value = ticks.values[i];
    QVERIFY2(std::isfinite(value) && IsMultipleOf(value, ticks.step), qPrintable(Describe(ticks)));
    if (i > 0) QVERIFY2(value > ticks.values[i - 1], qPrintable(Describe(ticks)));
  }
  // A flat range is widened around its value; any other range holds its ticks.
  if (high > low) {
    // The slack is a millionth of the step, so a first tick computed as 0.00119999999 against a
    // low of 0.0012 still counts as inside.
    const double slack = ticks.step * 1e-6;
    QVERIFY2(ticks.values.front() >= low - slack && ticks.values.back() <= high + slack, qPrintable(Describe(ticks)));
  }
}

void CompareValues(const Values& actual, const Values& expected) {
  QCOMPARE(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    // The tolerance is relative above magnitude one and absolute below it: an expected 4e7 allows
    // a difference of 0.04, and an expected 0.0012 allows 1e-9.
    const double tolerance = 1e-9 * std::max(1.0, std::fabs(expected[i]));
    QVERIFY2(std::fabs(actual[i] - expected[i]) <= tolerance,
             qPrintable(QStringLiteral("tick %1: %2, not %3").arg(i).arg(actual[i], 0, 'g', 17).arg(expected[i], 0, 'g', 17)));
  }
}

}  // namespace

class PlotAxisTest : public QObject {
  Q_OBJECT

 private slots:
  void roundSteps_data();
  void roundSteps();
  void roundTicksOfAnyRangeAreWellFormed_data();
  void roundTicksOfAnyRangeAreWellFormed();
  void nonFiniteRangesHaveNoTicks();
  void clockSteps_data();
  void clockSteps();
  void valueTexts_data();
  void valueTexts();
  void clockTexts_data();
  void clockTexts();
};

// Each row gives a range, how many ticks are asked for, and the exact step and ticks Round must
// return. Every expected step in the table is 1, 2 or 5 times a power of ten.
void PlotAxisTest::roundSteps_data() {
  QTest::addColumn<double>("low");
  QTest::addColumn<double>("high");
  QTest::addColumn<int>("wanted");
  QTest::addColumn<double>("step");
  QTest::addColumn<Values>("values");

  QTest::newRow("0 to 10") << 0.0 << 10.0 << 5 << 2.0 << Values{0, 2, 4, 6, 8, 10};
  // Asking for 4 ticks over 3 to 21 yields step 5. The ticks start at 5, the first multiple at or
  // above 3, and stop at 20, the last at or below 21.
  QTest::newRow("1 2 5: five") << 3.0 << 21.0 << 4 << 5.0 << Values{5, 10, 15, 20};
  QTest::newRow("1 2 5: next power") << 0.0 << 83.0 << 10 << 10.0 << Values{0, 10, 20, 30, 40, 50, 60, 70, 80};
  QTest::newRow("tiny") << 0.0012 << 0.0019 << 4 << 0.0002 << Values{0.0012, 0.0014, 0.0016, 0.0018};
  QTest::newRow("tiny far from zero") << 1000.001 << 1000.004 << 3 << 0.001
                                      << Values{1000.001, 1000.002, 1000.003, 1000.004};
  // A flat range is widened around its value: 5 to 5 becomes 4 to 6 with step 0.5, and 0 to 0
  // becomes -1 to 1.
  QTest::newRow("zero width") << 5.0 << 5.0 << 4 << 0.5 << Values{4, 4.5, 5, 5.5, 6};
  QTest::newRow("zero width at zero") << 0.0 << 0.0 << 4 << 0.5 << Values{-1, -0.5, 0, 0.5, 1};
  // Ticks stay inside the range. So -7.3 to -2.1 gets only -6 and -4, and -4200 to 9800 gets only
  // 0 and 5000, because -5000 and 10000 fall outside.
  QTest::newRow("negative") << -7.3 << -2.1 << 5 << 2.0 << Values{-6, -4};
  QTest::newRow("across zero") << -4200.0 << 9800.0 << 6 << 5000.0 << Values{0, 5000};
  QTest::newRow("huge") << 0.0 << 4.2e7 << 5 << 1e7 << Values{0, 1e7, 2e7, 3e7, 4e7};
  // Asking for no ticks still gives a step of 5 and the single tick 0.
  QTest::newRow("no wish") << 0.0 << 3.0 << 0 << 5.0 << Values{0};
  // Bounds given high first must give the same ticks as the same bounds given in order.
  QTest::newRow("reversed bounds") << 10.0 << 0.0 << 5 << 2.0 << Values{0, 2, 4, 6, 8, 10};
}

void PlotAxisTest::roundSteps() {
  QFETCH(double, low);
  QFETCH(double, high);
  QFETCH(int, wanted);
  QFETCH(double, step);
  QFETCH(Values, values);
  const PlotAxis::Ticks ticks = PlotAxis::Round(low, high, wanted);
  // The step is compared with a relative tolerance of 1e-12, and the ticks through CompareValues.
  QVERIFY2(std::fabs(ticks.step - step) <= 1e-12 * step, qPrintable(Describe(ticks)));
  CompareValues(ticks.values, values);
}

// Ranges at the ends of what a double holds: never a tick that is not a
// number, never two ticks at one place, never two ticks with one label.
void PlotAxisTest::roundTicksOfAnyRangeAreWellFormed_data() {
  QTest::addColumn<double>("low");
  QTest::addColumn<double>("high");
  QTest::addColumn<int>("wanted");

  // At 1e17 neighbouring doubles are 16 apart, so ticks placed finer than that would land on the
  // same value.
  QTest::newRow("flat at 1e17") << 1e17 << 1e17 << 5;
  QTest::newRow("flat at -3e250") << -3e250 << -3e250 << 5;
  QTest::newRow("flat at 1e-300") << 1e-300 << 1e-300 << 5;
  // At 1e15 neighbouring doubles are 0.125 apart, so a range ten units wide still has room for
  // distinct ticks.
  QTest::newRow("narrow at 1e15") << 1e15 << 1e15 + 10 << 5;
  QTest::newRow("floating residue") << 0.0 << 3e-12 << 5;
  QTest::newRow("a ten-millionth wide") << 1.0 << 1.0000001 << 5;
  QTest::newRow("a whole light curve") << -1520.5 << 183000.25 << 6;
  QTest::newRow("many wanted") << 0.0 << 1.0 << 1000;
  QTest::newRow("reversed and wide") << 100.0 << -100.0 << 5;
}

void PlotAxisTest::roundTicksOfAnyRangeAreWellFormed() {
  QFETCH(double, low);
  QFETCH(double, high);
  QFETCH(int, wanted);
  const PlotAxis::Ticks ticks = PlotAxis::Round(low, high, wanted);
  // Passes the bounds in order so that reversed rows are checked against the real range.
  CheckWellFormed(ticks, std::min(low, high), std::max(low, high));
  QStringList labels;
  // Each label is written at the returned step. Two equal neighbours would mean ValueText dropped
  // digits that the step needs.
  for (const double value : ticks.values) labels << PlotAxis::ValueText(value, ticks.step);
  for (int i = 1; i < labels.size(); ++i) {
    QVERIFY2(labels[i] != labels[i - 1], qPrintable(labels.join(QLatin1Char(' '))));
  }
}

void PlotAxisTest::nonFiniteRangesHaveNoTicks() {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The last pair is finite, but its width of 2e308 is more than a double holds, so it must give
  // no ticks, just like the non-finite pairs.
  for (const auto& [low, high] : {std::pair{nan, 1.0}, std::pair{0.0, inf}, std::pair{-inf, inf},
                                  std::pair{-1e308, 1e308}}) {
    // Both the signal axis and the clock axis must return an empty list.
    QVERIFY2(PlotAxis::Round(low, high, 5).values.empty(), qPrintable(QStringLiteral("%1 %2").arg(low).arg(high)));
    QVERIFY2(PlotAxis::Clock(low, high, 5).values.empty(), qPrintable(QStringLiteral("%1 %2").arg(low).arg(high)));
  }
}

// Rows give a range in seconds, how many ticks are asked for, the expected step, and the
// time-of-day labels ClockText writes at each tick.
void PlotAxisTest::clockSteps_data() {
  QTest::addColumn<double>("low");
  QTest::addColumn<double>("high");
  QTest::addColumn<int>("wanted");
  QTest::addColumn<double>("step");
  QTest::addColumn<QStringList>("labels");

  QTest::newRow("across a minute") << 45.0 << 75.0 << 6 << 5.0
                                   << QStringList{"00:00:45", "00:00:50", "00:00:55", "00:01:00", "00:01:05",
                                                  "00:01:10", "00:01:15"};
  QTest::newRow("across an hour") << 3590.0 << 3630.0 << 4 << 10.0
                                  << QStringList{"00:59:50", "01:00:00", "01:00:10", "01:00:20", "01:00:30"};
  // Labels wrap at 86400 seconds: the tick at 86400 reads 00:00:00 here, and so does the last tick
  // of the whole-day row.
  QTest::newRow("across midnight") << 86390.0 << 86410.0 << 4 << 5.0
                                   << QStringList{"23:59:50", "23:59:55", "00:00:00", "00:00:05", "00:00:10"};
  QTest::newRow("quarter minutes") << 0.0 << 60.0 << 4 << 15.0
                                   << QStringList{"00:00:00", "00:00:15", "00:00:30", "00:00:45", "00:01:00"};
  QTest::newRow("five minutes") << 77700.0 << 78420.0 << 5 << 300.0
                                << QStringList{"21:35:00", "21:40:00", "21:45:00"};
  QTest::newRow("hours") << 0.0 << 86400.0 << 4 << 21600.0
                         << QStringList{"00:00:00", "06:00:00", "12:00:00", "18:00:00", "00:00:00"};
  // A step below one second adds one decimal to every label, including the whole minute
  // 00:01:00.0.
  QTest::newRow("tenths across a minute")
      << 59.7 << 60.3 << 6 << 0.1
      << QStringList{"00:00:59.7", "00:00:59.8", "00:00:59.9", "00:01:00.0", "00:01:00.1", "00:01:00.2",
                     "00:01:00.3"};
  // A flat range at 3600 is widened to 3599 through 3601 with step 0.5.
  QTest::newRow("flat") << 3600.0 << 3600.0 << 4 << 0.5
                        << QStringList{"00:59:59.0", "00:59:59.5", "01:00:00.0", "01:00:00.5", "01:00:01.0"};
}

void PlotAxisTest::clockSteps() {
  QFETCH(double, low);
  QFETCH(double, high);
  QFETCH(int, wanted);
  QFETCH(double, step);
  QFETCH(QStringList, labels);
  const PlotAxis::Ticks ticks = PlotAxis::Clock(low, high, wanted);
  // Clock ticks must keep the same rules as round ticks. These rows all give low before high, so
  // no reordering is needed.
  CheckWellFormed(ticks, low, high);
  QVERIFY2(std::fabs(ticks.step - step) <= 1e-12 * step, qPrintable(Describe(ticks)));
  QStringList texts;
  for (const double value : ticks.values) texts << PlotAxis::ClockText(value, ticks.step);
  QCOMPARE(texts, labels);
}

// Rows give a tick, the step it was placed at, and the exact label ValueText must write.
void PlotAxisTest::valueTexts_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<double>("step");
  QTest::addColumn<QString>("text");

  QTest::newRow("whole") << 40.0 << 2.0 << "40";
  QTest::newRow("zero") << 0.0 << 5.0 << "0";
  QTest::newRow("negative") << -6.0 << 2.0 << "-6";
  QTest::newRow("one decimal") << 2.5 << 0.5 << "2.5";
  QTest::newRow("decimals of the step") << 0.0014 << 0.0002 << "0.0014";
  // Decimals follow the step, not the value: 3.0 on a 0.2 step keeps one decimal.
  QTest::newRow("a whole value on a decimal step") << 3.0 << 0.2 << "3.0";
  QTest::newRow("far from zero") << 1000.002 << 0.001 << "1000.002";
  // 5000 is written in full and 12000 becomes 12k. With a 500 step, 12500 keeps every digit, while
  // 17500 on a 2500 step becomes 17.5k.
  QTest::newRow("below ten thousand") << 5000.0 << 5000.0 << "5000";
  QTest::newRow("thousands") << 12000.0 << 2000.0 << "12k";
  QTest::newRow("negative thousands") << -20000.0 << 10000.0 << "-20k";
  QTest::newRow("half thousands") << 17500.0 << 2500.0 << "17.5k";
  QTest::newRow("fine step keeps digits") << 12500.0 << 500.0 << "12500";
  // A step of 2e-8 calls for eight decimals.
  QTest::newRow("a step of 2e-8") << 1.00000002 << 2e-8 << "1.00000002";
}

void PlotAxisTest::valueTexts() {
  QFETCH(double, value);
  QFETCH(double, step);
  QFETCH(QString, text);
  QCOMPARE(PlotAxis::ValueText(value, step), text);
}

// Rows give seconds since midnight, a step, and the exact text ClockText must write.
void PlotAxisTest::clockTexts_data() {
  QTest::addColumn<double>("seconds");
  QTest::addColumn<double>("step");
  QTest::addColumn<QString>("text");

  QTest::newRow("noon") << 43200.0 << 1.0 << "12:00:00";
  // 45296.789 seconds is 12 h 34 min 56.789 s. A step of 0.01 keeps two decimals, which rounds the
  // fraction to .79.
  QTest::newRow("hundredths") << 45296.789 << 0.01 << "12:34:56.79";
  // 59.9996 rounded to milliseconds is 60.000, so the carry reaches the minutes and the text reads
  // 00:01:00.000.
  QTest::newRow("rounds up into the next minute") << 59.9996 << 0.001 << "00:01:00.000";
  // A step of 0.0001 still yields no more than three decimals.
  QTest::newRow("at most milliseconds") << 45296.5 << 0.0001 << "12:34:56.500";
  // Negative seconds wrap back into the previous day, so -1 reads 23:59:59. In the next row,
  // 172799.5 drops a whole day and reads 23:59:59.5.
  QTest::newRow("before midnight") << -1.0 << 1.0 << "23:59:59";
  QTest::newRow("next day") << 86399.5 + 86400.0 << 0.5 << "23:59:59.5";
}

void PlotAxisTest::clockTexts() {
  QFETCH(double, seconds);
  QFETCH(double, step);
  QFETCH(QString, text);
  QCOMPARE(PlotAxis::ClockText(seconds, step), text);
}

// Runs without an application object, since every slot here only calls PlotAxis functions and uses
// no widgets.
QTEST_APPLESS_MAIN(PlotAxisTest)
#include "PlotAxisTest.moc"
