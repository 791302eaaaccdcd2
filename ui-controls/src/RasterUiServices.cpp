#include "RasterUiServices.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using libtavrinbase::Rect;

namespace {

// a / b rounded to the nearest integer, halves away from zero; b > 0.
int64_t RoundedDivide(int64_t a, int64_t b) { return a >= 0 ? (2 * a + b) / (2 * b) : -((-2 * a + b) / (2 * b)); }

}  // namespace

// Sizes are clamped before they are multiplied, and the product is taken in size_t, so the
// vector's length is never negative.
RasterUiServices::RasterUiServices(int32_t width, int32_t height, uint32_t background)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), background) {}

uint32_t RasterUiServices::Pixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

// The coordinates are 64-bit, so values computed from int32 sums and differences reach the bounds
// check without wrapping.
void RasterUiServices::Plot(int64_t x, int64_t y, uint32_t argb) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = argb;
}

// Right and bottom are exclusive, and clamping first keeps the loops to the visible part.
void RasterUiServices::FillBox(uint32_t argb, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  left = std::max<int64_t>(left, 0);
  top = std::max<int64_t>(top, 0);
  right = std::min<int64_t>(right, width_);
  bottom = std::min<int64_t>(bottom, height_);
  for (int64_t y = top; y < bottom; ++y) {
    for (int64_t x = left; x < right; ++x) Plot(x, y, argb);
  }
}

// The box is centred on x and always sits at row 0. For "0 - 65535" at x = 150, it is 9 * 6 = 54
// wide and starts at column 123; no box is wider than kTextBoxWidth.
void RasterUiServices::DrawText(const UiColor& color, const char* /*fontName*/, double /*fontSize*/,
                                const char* text, int32_t x, int32_t /*y*/) {
  const std::string line = text != nullptr ? text : "";
  const int64_t estimated = std::min<int64_t>(static_cast<int64_t>(line.size()) * kGlyphWidth, kTextBoxWidth);
  const int64_t left = int64_t{x} - estimated / 2;
  const Rect box(static_cast<int32_t>(left), 0, static_cast<int32_t>(estimated), kTextHeight);
  FillBox(color.Argb(), left, 0, left + estimated, kTextHeight);
  texts_.push_back(TextRun{line, x, color, box});
}

void RasterUiServices::ThinLine(uint32_t argb, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const int64_t dx = int64_t{x2} - x1;
  const int64_t dy = int64_t{y2} - y1;
  // A line plots steps + 1 pixels, one per unit of the longer axis.
  const int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
  if (steps == 0) {
    Plot(x1, y1, argb);
    return;
  }
  // Step along the major axis, but only over the part that can be visible,
  // so that a line reaching far outside costs no more than its visible part.
  const bool xMajor = std::llabs(dx) >= std::llabs(dy);
  const int64_t start = xMajor ? x1 : y1;
  const int64_t delta = xMajor ? dx : dy;
  const int64_t limit = xMajor ? width_ : height_;
  const int64_t direction = delta > 0 ? 1 : -1;
  // Steps i at which the major coordinate start + direction * i lies in 0 .. limit - 1.
  int64_t first = 0;
  // For x1 = -5 and x2 = 20 on a 10-wide array: steps = 25, first = 5, last = min(25, 9 + 5) = 14,
  // so only x = 0 to 9 are visited. When first > last, the line is wholly off the array and
  // nothing is plotted.
  int64_t last = steps;
  if (direction > 0) {
    first = std::max<int64_t>(first, -start);
    last = std::min<int64_t>(last, limit - 1 - start);
  } else {
    first = std::max<int64_t>(first, start - (limit - 1));
    last = std::min<int64_t>(last, start);
  }
  const int64_t minorStart = xMajor ? y1 : x1;
  const int64_t minorDelta = xMajor ? dy : dx;
  for (int64_t i = first; i <= last; ++i) {
    const int64_t major = start + direction * i;
    // For (0, 0) to (4, 1) at i = 2, RoundedDivide(2, 4) = 1, so the pixel lands at (2, 1).
    const int64_t minor = minorStart + RoundedDivide(minorDelta * i, steps);
    if (xMajor) {
      Plot(major, minor, argb);
    } else {
      Plot(minor, major, argb);
    }
  }
}

void RasterUiServices::WideLine(uint32_t argb, double width, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const double half = width / 2.0;
  const double dx = static_cast<double>(x2) - x1;
  const double dy = static_cast<double>(y2) - y1;
  const double length = std::hypot(dx, dy);
  // The scan box grows by the rounded-up half width plus one on each side and is clamped to the
  // array; each pixel in it is then tested by its integer position.
  const int64_t reach = static_cast<int64_t>(std::ceil(half)) + 1;
  const int64_t left = std::max<int64_t>(std::min(x1, x2) - reach, 0);
  const int64_t right = std::min<int64_t>(int64_t{std::max(x1, x2)} + reach, int64_t{width_} - 1);
  const int64_t top = std::max<int64_t>(std::min(y1, y2) - reach, 0);
  const int64_t bottom = std::min<int64_t>(int64_t{std::max(y1, y2)} + reach, int64_t{height_} - 1);
  for (int64_t y = top; y <= bottom; ++y) {
    for (int64_t x = left; x <= right; ++x) {
      const double px = static_cast<double>(x) - x1;
      const double py = static_cast<double>(y) - y1;
      // A zero-length segment lights a square of side `width` around the point.
      if (length == 0.0) {
        if (px >= -half && px < half && py >= -half && py < half) Plot(x, y, argb);
        continue;
      }
      // Distance along the segment and across it; the band across is half
      // open so that a line of width n covers exactly n pixels across.
      const double along = (px * dx + py * dy) / length;
      const double across = (px * dy - py * dx) / length;
      if (along >= 0.0 && along <= length && across >= -half && across < half) Plot(x, y, argb);
    }
  }
}

void RasterUiServices::DrawLine(const UiColor& color, float width, int32_t x1, int32_t y1, int32_t x2,
                                int32_t y2) {
  // A width of 1 or less, including 0 or a negative width, draws a one-pixel line.
  if (width > 1.0f) {
    WideLine(color.Argb(), width, x1, y1, x2, y2);
  } else {
    ThinLine(color.Argb(), x1, y1, x2, y2);
  }
}

void RasterUiServices::DrawRectangle(const UiColor& color, float width, const Rect& rect) {
  const int32_t right = static_cast<int32_t>(rect.Right());
  const int32_t bottom = static_cast<int32_t>(rect.Bottom());
  const UiPoint corners[4] = {{rect.x, rect.y}, {right, rect.y}, {right, bottom}, {rect.x, bottom}};
  DrawPolygon(color, width, corners, 4);
}

void RasterUiServices::DrawPolygon(const UiColor& color, float width, const UiPoint* points, int32_t count) {
  if (points == nullptr || count <= 0) return;
  for (int32_t i = 0; i < count; ++i) {
    const UiPoint& from = points[i];
    // The index wraps so that the last vertex joins the first. With a single vertex, the line runs
    // from the point to itself and lights only that point.
    const UiPoint& to = points[(i + 1) % count];
    DrawLine(color, width, from.x, from.y, to.x, to.y);
  }
}

void RasterUiServices::FillRectangle(const UiColor& color, const Rect& rect) {
  // FillBox treats right and bottom as exclusive, so a w x h rectangle covers exactly w x h
  // pixels.
  if (rect.width <= 0 || rect.height <= 0) return;
  FillBox(color.Argb(), rect.x, rect.y, rect.Right(), rect.Bottom());
}

void RasterUiServices::FillPolygon(const UiColor& color, const UiPoint* points, int32_t count) {
  if (points == nullptr || count < 3) return;
  const uint32_t argb = color.Argb();
  std::vector<double> crossings;
  // Every row of the array is scanned and sampled at its centre, whatever the polygon's extent.
  for (int32_t row = 0; row < height_; ++row) {
    const double scanY = row + 0.5;
    crossings.clear();
    for (int32_t i = 0; i < count; ++i) {
      const UiPoint& a = points[i];
      const UiPoint& b = points[(i + 1) % count];
      // Half-open in y, so that a vertex shared by two edges counts once.
      const bool crosses = (a.y <= scanY && scanY < b.y) || (b.y <= scanY && scanY < a.y);
      if (!crosses) continue;
      // Horizontal edges fail both tests in crosses, so b.y - a.y is never zero here.
      const double t = (scanY - a.y) / (static_cast<double>(b.y) - a.y);
      crossings.push_back(a.x + t * (static_cast<double>(b.x) - a.x));
    }
    std::sort(crossings.begin(), crossings.end());
    // Even-odd: inside between the first and second crossing, the third and
    // fourth, and so on.
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
      // Column x is lit when its centre x + 0.5 lies in [c0, c1). Crossings at 2.0 and 5.0 give
      // first = ceil(1.5) = 2 and end = ceil(4.5) = 5, so columns 2 to 4 are lit. The clamps keep
      // far-off crossings within int64 range before the cast. An unpaired last crossing is
      // ignored.
      const int64_t first = static_cast<int64_t>(std::ceil(std::max(crossings[i] - 0.5, -1.0)));
      const int64_t end = static_cast<int64_t>(std::ceil(std::min(crossings[i + 1] - 0.5, static_cast<double>(width_) + 1.0)));
      for (int64_t x = std::max<int64_t>(first, 0); x < std::min<int64_t>(end, width_); ++x) Plot(x, row, argb);
    }
  }
}
