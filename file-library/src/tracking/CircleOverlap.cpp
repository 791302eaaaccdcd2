#include "CircleOverlap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

namespace libtavrinfile {

namespace {

// Antiderivative of sqrt(r^2 - x^2) for |x| <= r.
double HalfChord(double x, double radius) {
  const double clamped = std::clamp(x / radius, -1.0, 1.0);
  return 0.5 * (x * std::sqrt(std::max(0.0, radius * radius - x * x)) + radius * radius * std::asin(clamped));
}

}  // namespace

double CircleOverlap::Area(double x0, double x1, double y0, double y1, double radius) {
  if (!(radius > 0.0) || x1 <= x0 || y1 <= y0) return 0.0;
  const double a = std::max(x0, -radius);
  const double b = std::min(x1, radius);
  if (a >= b) return 0.0;

  // Between these abscissas the circle's upper and lower arcs each stay on
  // one side of the rectangle's top and bottom edges, so the covered height
  // is either an arc or an edge throughout and integrates in closed form.
  std::array<double, 6> cuts{};
  size_t count = 0;
  cuts[count++] = a;
  cuts[count++] = b;
  for (const double edge : {y0, y1}) {
    if (std::fabs(edge) >= radius) continue;
    const double half = std::sqrt(radius * radius - edge * edge);
    for (const double cut : {-half, half}) {
      if (cut > a && cut < b) cuts[count++] = cut;
    }
  }
  // At most six values: an insertion sort.
  for (size_t i = 1; i < count; ++i) {
    for (size_t j = i; j > 0 && cuts[j] < cuts[j - 1]; --j) std::swap(cuts[j], cuts[j - 1]);
  }

  double area = 0.0;
  for (size_t i = 0; i + 1 < count; ++i) {
    const double p = cuts[i];
    const double q = cuts[i + 1];
    if (q <= p) continue;
    const double middle = 0.5 * (p + q);
    const double arc = std::sqrt(std::max(0.0, radius * radius - middle * middle));
    const double top = std::min(arc, y1);
    const double bottom = std::max(-arc, y0);
    if (top <= bottom) continue;
    const double arcIntegral = HalfChord(q, radius) - HalfChord(p, radius);
    const double upper = arc < y1 ? arcIntegral : y1 * (q - p);
    const double lower = -arc > y0 ? -arcIntegral : y0 * (q - p);
    area += upper - lower;
  }
  return area;
}

}  // namespace libtavrinfile
