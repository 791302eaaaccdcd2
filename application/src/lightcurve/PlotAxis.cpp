#include "PlotAxis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

// Never more ticks than this, whatever the range.
constexpr int kMaxTicks = 64;
// Enough for steps down to 1e-15; finer ones do not arise from measured signals.
constexpr int kMaxDecimals = 15;

PlotAxis::Ticks TicksAt(double low, double high, double step) {
  if (!(step > 0) || !std::isfinite(step)) return {};
  PlotAxis::Ticks ticks;
  ticks.step = step;
  const double first = std::ceil(low / step - 1e-9);
  for (int i = 0; i < kMaxTicks; ++i) {
    const double value = (first + i) * step;
    if (value > high + step * 1e-9) break;
    ticks.values.push_back(std::fabs(value) < step * 1e-9 ? 0.0 : value);
  }
  return ticks;
}

// The decimals that write `step` exactly: the first at which it is a whole
// number of units (at least one), relative to its own size, so that tiny
// steps get all the decimals they need and neighbouring ticks differ.
int DecimalsFor(double step) {
  int decimals = 0;
  for (; decimals < kMaxDecimals; ++decimals) {
    const double scaled = std::fabs(step) * std::pow(10.0, decimals);
    if (scaled >= 0.5 && std::fabs(scaled - std::round(scaled)) <= 1e-6 * scaled) break;
  }
  return decimals;
}

// Puts the bounds in order and widens a flat range; false when no ticks can
// be placed (a bound that is not a number, or a span beyond a double).
bool PrepareRange(double& low, double& high) {
  if (!std::isfinite(low) || !std::isfinite(high)) return false;
  if (low > high) std::swap(low, high);
  if (!(high > low)) PlotAxis::Pad(low, high, 0.0);
  return std::isfinite(high - low);
}

}  // namespace

void PlotAxis::Pad(double& low, double& high, double fraction) {
  if (!(high > low)) {
    // One unit, unless the value is so large that one unit is lost in it.
    const double half = std::max(1.0, std::fabs(low) * 1e-9);
    low -= half;
    high += half;
    return;
  }
  const double margin = (high - low) * fraction;
  low -= margin;
  high += margin;
}

PlotAxis::Ticks PlotAxis::Round(double low, double high, int wanted) {
  if (!PrepareRange(low, high)) return {};
  const double rough = (high - low) / std::max(1, wanted);
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = 10.0 * power;
  for (const double factor : {1.0, 2.0, 5.0}) {
    // Rounding in the span must not push a round step to the next one.
    if (factor * power >= rough * (1.0 - 1e-9)) {
      step = factor * power;
      break;
    }
  }
  return TicksAt(low, high, step);
}

PlotAxis::Ticks PlotAxis::Clock(double low, double high, int wanted) {
  if (!PrepareRange(low, high)) return {};
  const double rough = (high - low) / std::max(1, wanted);
  // Below a second the decimal steps read well; above it the clock's own.
  if (rough < 1.0) return Round(low, high, wanted);
  static constexpr std::array<double, 12> kSteps = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800};
  for (const double step : kSteps) {
    if (step >= rough * (1.0 - 1e-9)) return TicksAt(low, high, step);
  }
  return TicksAt(low, high, 3600.0 * std::ceil(rough / 3600.0));
}

QString PlotAxis::ValueText(double value, double step) {
  if (std::fabs(value) >= 10000.0 && step >= 1000.0) {
    return QString::number(value / 1000.0, 'f', DecimalsFor(step / 1000.0)) + QLatin1Char('k');
  }
  return QString::number(value, 'f', DecimalsFor(step));
}

QString PlotAxis::ClockText(double secondsOfDay, double step) {
  const int decimals = std::min(3, DecimalsFor(step));
  const double scale = std::pow(10.0, decimals);
  // Rounded once, so that 59.99 never reads as 60.
  const auto units = static_cast<long long>(std::llround(secondsOfDay * scale));
  const long long perDay = 86400LL * static_cast<long long>(scale);
  const long long ofDay = ((units % perDay) + perDay) % perDay;
  const long long whole = ofDay / static_cast<long long>(scale);
  QString text = QString::asprintf("%02lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  if (decimals > 0) {
    text += QLatin1Char('.') + QString::number(ofDay % static_cast<long long>(scale)).rightJustified(decimals, QLatin1Char('0'));
  }
  return text;
}
