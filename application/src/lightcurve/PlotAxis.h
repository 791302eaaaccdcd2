#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// Where to put the ticks of a plot axis and what to write at them, kept
// apart from the widget so that it can be checked on its own.
class PlotAxis {
 public:
  struct Ticks {
    double step = 1.0;
    std::vector<double> values;  // multiples of step within [low, high]
  };

  // About `wanted` ticks at round values (1, 2 or 5 times a power of ten)
  // within [low, high] (bounds in either order); a degenerate range is
  // widened around its value. No ticks when a bound is not finite or the
  // span does not fit a double.
  static Ticks Round(double low, double high, int wanted);
  // The same for seconds of the day, with steps that read well as clock
  // times (…, 0.5 s, 1 s, 2 s, 5 s, 10 s, 15 s, 30 s, 1 min, …).
  static Ticks Clock(double low, double high, int wanted);

  // A signal value: as few decimals as `step` needs, thousands as "12k".
  static QString ValueText(double value, double step);
  // Seconds of the day as hh:mm:ss, with as many decimals as `step` needs.
  static QString ClockText(double secondsOfDay, double step);

  // The range widened by `fraction` of itself on both sides (a flat range by
  // one unit, or by a billionth of its value where one unit would be lost in
  // it), so that the curve does not touch the frame.
  static void Pad(double& low, double& high, double fraction);
};
