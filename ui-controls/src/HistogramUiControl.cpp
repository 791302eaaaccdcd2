/*
 * Draws a histogram control with the host's drawing services and passes pointer input to a
 * Histogram, which holds the counts, the level handles and the transfer curve. The pointer
 * handlers track whether a drag is active and call Changed, which marks the outline dirty, asks
 * the host to repaint and publishes a transform change. Paint draws the axes, the range text and a
 * saturation marker, rebuilds the filled outline only when it is dirty, then draws the three
 * handles and the curve on top. The outline is kept between paints, so a clean repaint reuses it.
 */
#include "HistogramUiControl.h"

#include <algorithm>
#include <cmath>
#include <limits>

using libtavrinbase::Histogram;
using libtavrinbase::HistogramDragger;
using libtavrinbase::Rect;

namespace {

const UiColor kWhite(255, 255, 255);
const UiColor kBlack(0, 0, 0);
const UiColor kRed(255, 0, 0);
const UiColor kBlue(0, 0, 255);
const UiColor kTextGrey(128, 128, 128);
const UiColor kOutlineGrey(180, 180, 180);
const UiColor kCurveBlue(128, 128, 255);

// More pixels than this in the top bin mark the frame as saturated.
constexpr uint64_t kSaturatedPixels = 100;
constexpr int32_t kMargin = 12;
constexpr int32_t kTopMargin = 2;
constexpr int32_t kBottomMargin = 12;
// The highest of bins 1..1022 reaches this far below the area's top.
constexpr double kOutlineHeadroom = 15.0;

// NaN becomes 0 and values beyond the int32 range are clamped to its limits before the cast
// truncates toward zero: 3.9 gives 3, -3.9 gives -3 and 1e12 gives 2147483647.
int32_t ToInt(double v) {
  if (std::isnan(v)) return 0;
  constexpr double kLow = std::numeric_limits<int32_t>::min();
  constexpr double kHigh = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::clamp(v, kLow, kHigh));
}

}  // namespace

HistogramUiControl::HistogramUiControl(IHistogramControlCallback* callback)
    : callback_(callback),
      histogram_(std::make_unique<Histogram>()),
      outline_(std::make_unique<std::array<UiPoint, kOutlinePoints>>()) {}

HistogramUiControl::~HistogramUiControl() = default;

void HistogramUiControl::Changed() {
  dirty_ = true;
  callback_->InvalidateControl(0);
  callback_->PublishTransformChanged();
}

void HistogramUiControl::OnMouseDown(int32_t x, int32_t y, bool shift) {
  // A nonzero result means the press caught a handle; capture is requested only then, and is set
  // to false otherwise.
  const bool started = histogram_->OnMouseDown(x, y, shift) != 0;
  dragging_ = started;
  callback_->SetMouseCapture(started);
  Changed();
}

void HistogramUiControl::OnMouseMove(double x, double y) {
  if (!dragging_) return;
  // Adding 0.5 before truncating rounds non-negative coordinates to the nearest integer (10.6
  // gives 11); a small negative one such as -0.7 gives 0.
  histogram_->OnMouseMove(ToInt(x + 0.5), ToInt(y + 0.5));
  Changed();
}

void HistogramUiControl::OnMouseUp() {
  if (!dragging_) return;
  dragging_ = false;
  callback_->SetMouseCapture(false);
  // Releases capture and lets the Histogram finish the drag before the change is announced.
  histogram_->EndDrag();
  Changed();
}

void HistogramUiControl::OnRightMouseDown(int32_t x, int32_t y) {
  // Sent with shift set, so the press moves the white level; its result is ignored, so no drag or
  // capture starts.
  histogram_->OnMouseDown(x, y, true);
  Changed();
}

bool HistogramUiControl::Paint(IUiServices& services, int32_t width, int32_t height) {
  const int32_t bottom = height - kBottomMargin;
  // The Histogram's area leaves out both 12-pixel side margins and the 2 + 12 pixels above and
  // below: a 300 x 150 control gives 276 x 136.
  histogram_->SetArea(width - 2 * kMargin, height - kTopMargin - kBottomMargin);

  services.FillRectangle(kWhite, Rect(0, 0, width, height));
  services.DrawText(kTextGrey, "Helvetica", 15.0, histogram_->RangeText().c_str(), width / 2, 18);
  services.DrawLine(kBlack, 1.0f, kMargin - 1, 1, kMargin - 1, bottom);
  // More than 100 pixels in the top bin colours the right axis red.
  const bool saturated = histogram_->Bins()[Histogram::kBinCount - 1] > kSaturatedPixels;
  services.DrawLine(saturated ? kRed : kBlack, 1.0f, width - (kMargin - 1), kMargin, width - (kMargin - 1),
                    height - (kMargin - 1));
  services.DrawLine(kBlack, 1.0f, kMargin, bottom, width - kMargin, bottom);

  // The outline is rebuilt with the width and bottom of this paint only after a change, so a
  // resize alone does not rebuild it.
  if (dirty_) {
    dirty_ = false;
    RecomputeOutline(width, bottom);
  }
  services.FillPolygon(kOutlineGrey, outline_->data(), kOutlinePoints);

  DrawHandle(services, histogram_->BlackDragger());
  DrawHandle(services, histogram_->WhiteDragger());
  DrawHandle(services, histogram_->MidtoneDragger());
  DrawCurve(services, width, height);
  return false;
}

void HistogramUiControl::RecomputeOutline(int32_t width, int32_t bottom) {
  std::array<UiPoint, kOutlinePoints>& outline = *outline_;
  const auto bins = histogram_->Bins();
  const uint64_t maxCount = histogram_->MaxCount();
  // Bin k lands at x = 12 + k * sx, which puts the first bin on the left margin and the last on
  // width - 12.
  const double sx = ((width - kMargin) - static_cast<double>(kMargin)) / (Histogram::kBinCount - 1.0);
  // Without counts in bins 1..1022 there is nothing to scale by: the outline
  // then lies flat on the bottom axis, bins 0 and 1023 included.
  const double sy = maxCount == 0 ? 0.0 : -((bottom - 2.0) - kOutlineHeadroom) / static_cast<double>(maxCount);
  for (size_t k = 0; k < Histogram::kBinCount; ++k) {
    const int32_t x = ToInt(static_cast<double>(k) * sx + kMargin);
    const int32_t y = ToInt(static_cast<double>(bins[k]) * sy + bottom);
    outline[k] = UiPoint{x, std::max(y, kOutlineTopLimit)};
  }
  // The two closing points run back along the bottom axis, so the filled polygon lies between the
  // bins and the axis.
  outline[Histogram::kBinCount] = UiPoint{width - kMargin, bottom};
  outline[Histogram::kBinCount + 1] = UiPoint{kMargin, bottom};
}

void HistogramUiControl::DrawHandle(IUiServices& services, const HistogramDragger& dragger) {
  // A handle being dragged is drawn red; the others are blue.
  const UiColor& color = dragger.dragging ? kRed : kBlue;
  const Rect& area = dragger.area;
  // A horizontal dragger draws a vertical line at its level from the top down to its area's
  // bottom; a vertical one draws a horizontal line across its area; any other draws only its box.
  if (dragger.IsHorizontal()) {
    const int32_t levelX = dragger.LevelX();
    services.DrawLine(color, 1.0f, levelX, 0, levelX, static_cast<int32_t>(area.Bottom()));
  } else if (dragger.IsVertical()) {
    const int32_t levelY = dragger.LevelY();
    services.DrawLine(color, 1.0f, area.x, levelY, static_cast<int32_t>(area.Right()), levelY);
  }
  services.DrawRectangle(color, 1.0f, dragger.HandleBox());
}

void HistogramUiControl::DrawCurve(IUiServices& services, int32_t width, int32_t height) {
  const auto& curve = histogram_->Curve();
  const double bottom = height - kBottomMargin;
  // 0.015625 is 1/64, so sx is one sixty-fourth of the area's width, the step between neighbouring
  // curve points.
  const double sx = (width - 2 * kMargin) * 0.015625;
  // Maps curve values 0..255 onto the area's height, with 255 at the top.
  const double sy = (height - kTopMargin - kBottomMargin) / 255.0;
  // The first point sits on the black level, then one per segment of the
  // curve that is not flat at 0 or 255; the last lands on the white level.
  std::array<UiPoint, Histogram::kCurveSize> points;
  size_t count = 0;
  for (size_t k = 0; k + 1 < Histogram::kCurveSize; ++k) {
    const int32_t a = curve[k];
    const int32_t b = curve[k + 1];
    if ((a == 0 && b == 0) || (a == 255 && b == 255)) continue;
    if (count == 0) points[count++] = UiPoint{histogram_->BlackDragger().LevelX(), ToInt(bottom - a * sy)};
    // Each kept segment adds its end point at x = 12 + (k + 1) * sx.
    points[count++] = UiPoint{ToInt((static_cast<double>(k) * sx + kMargin) + sx), ToInt(bottom - b * sy)};
  }
  // A curve that is flat everywhere draws nothing.
  if (count == 0) return;
  points[count - 1].x = histogram_->WhiteDragger().LevelX();
  // DrawPolygon joins the last point to the first, so a straight line closes the curve back to its
  // start.
  services.DrawPolygon(kCurveBlue, 1.0f, points.data(), static_cast<int32_t>(count));
}
