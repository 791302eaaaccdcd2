/*
 * Draws a light curve as a widget. SetCurve stores the points and the star count, and UpdateRange
 * derives the time and signal ranges that XOf and YOf map into plotArea, whose margins come from
 * the font. paintEvent draws the axes (a frame-number axis when the first point has no time, else
 * a UTC clock axis), the legend, one path per star with flagged points ringed, and then the dashed
 * cursor. A left press, or a drag with the left button held, maps x back to a time and emits
 * frameClicked with the index of the nearest point's frame. The range has to be recomputed
 * whenever the points change, because every coordinate goes through range_.
 */
#include "CLightCurvePlot.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "LightCurveWriter.h"
#include "PlotAxis.h"

namespace {

// Nanoseconds in one day, used to find the start of the day that holds the first timestamp.
constexpr int64_t kNanosecondsPerDay = 86'400'000'000'000;
const QColor kBackground(20, 20, 20);
const QColor kGrid(58, 58, 58);
const QColor kAxis(150, 150, 150);
const QColor kText(215, 215, 215);
const QColor kCursor(255, 255, 255);
// Radius of the ring drawn around flagged points; the clip rectangle in paintEvent is grown by
// this amount so rings on the border stay whole.
constexpr double kFlagRadius = 3.5;

}  // namespace

CLightCurvePlot::CLightCurvePlot(QWidget* parent) : QWidget(parent) {
  // paintEvent fills the whole rectangle itself, so Qt need not erase the widget first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::CrossCursor);
}

// Any index past 2 gets the fourth colour.
QColor CLightCurvePlot::StarColour(int star) {
  // Bright enough on the black picture and on the plot's dark ground, and
  // told apart by most colour-blind eyes (red/blue first).
  switch (star) {
    case 0: return QColor(255, 96, 80);
    case 1: return QColor(80, 170, 255);
    case 2: return QColor(120, 220, 110);
    default: return QColor(240, 200, 60);
  }
}

QSize CLightCurvePlot::minimumSizeHint() const { return {320, 160}; }

QSize CLightCurvePlot::sizeHint() const { return {640, 300}; }

void CLightCurvePlot::SetCurve(std::vector<libtavrinfile::LightCurvePoint> points, int starCount) {
  points_ = std::move(points);
  // Clamped so the loops in the range and paint code index at most kMaxStars entries of each
  // point's stars.
  starCount_ = std::clamp(starCount, 0, libtavrinfile::Photometry::kMaxStars);
  // The ranges are set before the repaint is queued, so the next paint uses the new scales.
  UpdateRange();
  update();
}

void CLightCurvePlot::ClearCurve() {
  points_.clear();
  starCount_ = 0;
  update();
}

void CLightCurvePlot::SetCursorFrame(std::optional<int32_t> frameIndex) {
  // An unchanged frame queues no repaint.
  if (cursorFrame_ == frameIndex) return;
  cursorFrame_ = frameIndex;
  update();
}

void CLightCurvePlot::SetEmptyText(const QString& text) {
  emptyText_ = text;
  update();
}

bool CLightCurvePlot::ByFrameNumber() const {
  // Only the first point decides which axis is used.
  return !points_.empty() && points_.front().midTimestamp == libtavrinfile::kUnknownLightCurveTime;
}

double CLightCurvePlot::TimeOf(const libtavrinfile::LightCurvePoint& point) const {
  // Without frame times the axis counts frames (numbers from 1).
  if (ByFrameNumber()) return static_cast<double>(point.frameIndex) + 1.0;
  // Nanoseconds after the first point, as seconds: a point 2.5e9 ns later gives 2.5.
  return static_cast<double>(point.midTimestamp - points_.front().midTimestamp) / 1e9;
}

void CLightCurvePlot::UpdateRange() {
  range_ = Range{};
  if (points_.empty()) return;
  // Signals that are not finite are skipped. If none is finite, low stays above high and the check
  // below sets both bounds to 0.
  double low = INFINITY;
  double high = -INFINITY;
  for (const auto& point : points_) {
    for (int s = 0; s < starCount_; ++s) {
      const double signal = point.measured.stars[static_cast<size_t>(s)].signal;
      if (!std::isfinite(signal)) continue;
      low = std::min(low, signal);
      high = std::max(high, signal);
    }
  }
  // With every signal NaN, low and high become 0, and Pad then widens the range to -1..1.
  if (!(low <= high)) low = high = 0.0;
  // The sky level (0) stays in view, so that a drop reads against it.
  low = std::min(low, 0.0);
  PlotAxis::Pad(low, high, 0.05);
  range_.signalLow = low;
  range_.signalHigh = high;
  double first = INFINITY;
  double last = -INFINITY;
  for (const auto& point : points_) {
    first = std::min(first, TimeOf(point));
    last = std::max(last, TimeOf(point));
  }
  // A single time, or all times equal, is widened by one unit on each side (0 gives -1..1), so XOf
  // never divides by zero.
  if (!(last > first)) PlotAxis::Pad(first, last, 0.0);
  range_.timeLow = first;
  range_.timeHigh = last;
}

int CLightCurvePlot::LeftMargin() const {
  const QFontMetrics metrics(font());
  // At least the width of "-0000", then the widest signal label, plus a 12-pixel gap.
  int widest = metrics.horizontalAdvance(QStringLiteral("-0000"));
  const PlotAxis::Ticks ticks = PlotAxis::Round(range_.signalLow, range_.signalHigh, 6);
  for (const double value : ticks.values) {
    widest = std::max(widest, metrics.horizontalAdvance(PlotAxis::ValueText(value, ticks.step)));
  }
  return widest + 12;
}

QRectF CLightCurvePlot::plotArea() const {
  const QFontMetrics metrics(font());
  // The top leaves a text line for the legend; the bottom leaves one for the time labels.
  const double top = metrics.height() + 12;
  const double bottom = metrics.height() + 10;
  const double left = LeftMargin();
  // Room on the right for half of the last time label.
  const double right = metrics.horizontalAdvance(QStringLiteral("00:00:00.0")) / 2.0 + 6;
  // Width and height are at least 1, so on a tiny widget the mapping keeps a positive extent.
  return QRectF(left, top, std::max(1.0, width() - left - right), std::max(1.0, height() - top - bottom));
}

double CLightCurvePlot::XOf(double seconds) const {
  const QRectF area = plotArea();
  // A linear map: timeLow lands on the left edge and timeHigh on the right edge.
  return area.left() + (seconds - range_.timeLow) / (range_.timeHigh - range_.timeLow) * area.width();
}

double CLightCurvePlot::YOf(double signal) const {
  const QRectF area = plotArea();
  // Screen y grows downward, so signalLow maps to the bottom and signalHigh to the top.
  return area.bottom() - (signal - range_.signalLow) / (range_.signalHigh - range_.signalLow) * area.height();
}

std::optional<double> CLightCurvePlot::XOfFrame(int32_t frameIndex) const {
  if (points_.empty()) return std::nullopt;
  // Frames are in order: the point's place follows from the first's index.
  const int64_t at = int64_t{frameIndex} - points_.front().frameIndex;
  if (at < 0 || at >= static_cast<int64_t>(points_.size())) return std::nullopt;
  return XOf(TimeOf(points_[static_cast<size_t>(at)]));
}

void CLightCurvePlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kBackground);
  painter.setPen(kText);
  // With no points or no stars, only the empty text is shown, wrapped and centred.
  if (points_.empty() || starCount_ == 0) {
    painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, emptyText_);
    return;
  }
  const QRectF area = plotArea();
  DrawAxes(painter, area);
  DrawLegend(painter, area);

  painter.save();
  // Lines that leave the range are cut at the area (grown by a ring radius plus 1), so rings on
  // the edge stay whole.
  painter.setClipRect(area.adjusted(-kFlagRadius - 1, -kFlagRadius - 1, kFlagRadius + 1, kFlagRadius + 1));
  painter.setRenderHint(QPainter::Antialiasing, true);
  // Painting runs from the last star down to star 0, which is the target.
  for (int s = starCount_ - 1; s >= 0; --s) {  // the target drawn last, on top
    const QColor colour = StarColour(s);
    QPainterPath path;
    for (size_t i = 0; i < points_.size(); ++i) {
      const QPointF at(XOf(TimeOf(points_[i])), YOf(points_[i].measured.stars[static_cast<size_t>(s)].signal));
      if (i == 0) path.moveTo(at); else path.lineTo(at);
    }
    painter.setPen(QPen(colour, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.setPen(QPen(colour, 1.2));
    for (const auto& point : points_) {
      const auto& star = point.measured.stars[static_cast<size_t>(s)];
      // A zero flags word means the point is not ringed; any nonzero value rings it.
      if (star.flags == 0) continue;
      painter.drawEllipse(QPointF(XOf(TimeOf(point)), YOf(star.signal)), kFlagRadius, kFlagRadius);
    }
  }
  painter.restore();

  // The cursor line is drawn only when the frame lies within the curve.
  if (cursorFrame_) {
    if (const std::optional<double> x = XOfFrame(*cursorFrame_)) {
      painter.setPen(QPen(kCursor, 1, Qt::DashLine));
      painter.drawLine(QPointF(*x, area.top()), QPointF(*x, area.bottom()));
    }
  }
}

void CLightCurvePlot::DrawAxes(QPainter& painter, const QRectF& area) const {
  const QFontMetrics metrics(font());
  // Signal axis.
  const PlotAxis::Ticks signalTicks =
      PlotAxis::Round(range_.signalLow, range_.signalHigh, std::max(2, int(area.height() / (3 * metrics.height()))));
  for (const double value : signalTicks.values) {
    const double y = YOf(value);
    // The zero line, which is the sky level, gets the brighter axis colour.
    painter.setPen(value == 0.0 ? kAxis : kGrid);
    painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    painter.setPen(kText);
    const QRectF label(0, y - metrics.height() / 2.0, area.left() - 6, metrics.height());
    painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, PlotAxis::ValueText(value, signalTicks.step));
  }
  if (ByFrameNumber()) {
    DrawFrameAxis(painter, area);
  } else {
    DrawClockAxis(painter, area);
  }
  painter.setPen(kAxis);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(area);
}

void CLightCurvePlot::DrawTick(QPainter& painter, const QRectF& area, double x, const QString& text) const {
  const QFontMetrics metrics(font());
  painter.setPen(kGrid);
  painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
  painter.setPen(kAxis);
  painter.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + 4));
  painter.setPen(kText);
  const double half = metrics.horizontalAdvance(text) / 2.0;
  // The label is centred under x, with 2 pixels of slack on each side, just below the 4-pixel tick
  // mark.
  painter.drawText(QRectF(x - half - 2, area.bottom() + 5, 2 * half + 4, metrics.height()), Qt::AlignCenter, text);
}

void CLightCurvePlot::DrawFrameAxis(QPainter& painter, const QRectF& area) const {
  const QFontMetrics metrics(font());
  // Room for a six-digit frame number plus a 24-pixel gap.
  const int labelWidth = metrics.horizontalAdvance(QStringLiteral("000000")) + 24;
  const PlotAxis::Ticks ticks =
      PlotAxis::Round(range_.timeLow, range_.timeHigh, std::max(2, int(area.width() / labelWidth)));
  for (const double value : ticks.values) DrawTick(painter, area, XOf(value), PlotAxis::ValueText(value, ticks.step));
}

void CLightCurvePlot::DrawClockAxis(QPainter& painter, const QRectF& area) const {
  const QFontMetrics metrics(font());
  // Labelled with the UTC time of day.
  const int64_t firstNs = points_.front().midTimestamp;
  // A floored modulo, so a negative timestamp still finds the start of its day. A first point one
  // hour into its day gives an offset of 3600 s, and the labels start near 01:00:00.
  const int64_t dayStart = firstNs - ((firstNs % kNanosecondsPerDay) + kNanosecondsPerDay) % kNanosecondsPerDay;
  const double offset = static_cast<double>(firstNs - dayStart) / 1e9;  // first point's seconds of day
  const int labelWidth = metrics.horizontalAdvance(QStringLiteral("00:00:00.00")) + 24;
  // Ticks are chosen in seconds of the day, so they fall on round clock times. They are shifted
  // back by the offset before XOf.
  const PlotAxis::Ticks timeTicks = PlotAxis::Clock(range_.timeLow + offset, range_.timeHigh + offset,
                                                    std::max(2, int(area.width() / labelWidth)));
  for (const double value : timeTicks.values) {
    DrawTick(painter, area, XOf(value - offset), PlotAxis::ClockText(value, timeTicks.step));
  }
}

void CLightCurvePlot::DrawLegend(QPainter& painter, const QRectF& area) const {
  const QFontMetrics metrics(font());
  // The vertical middle of the legend line, where the colour samples are drawn.
  const double y = 4 + metrics.height() / 2.0;
  double x = area.left();
  painter.setPen(kText);
  const QString title = ByFrameNumber() ? QStringLiteral("Signal (ADU) against frame number (no frame times):")
                                        : QStringLiteral("Signal (ADU) against UTC:");
  painter.drawText(QPointF(x, 4 + metrics.ascent()), title);
  x += metrics.horizontalAdvance(title) + 12;
  for (int s = 0; s < starCount_; ++s) {
    painter.setPen(QPen(StarColour(s), 2));
    painter.drawLine(QPointF(x, y), QPointF(x + 16, y));
    x += 20;
    painter.setPen(kText);
    const QString name = QString::fromStdString(libtavrinfile::LightCurveWriter::StarName(s));
    painter.drawText(QPointF(x, 4 + metrics.ascent()), name);
    x += metrics.horizontalAdvance(name) + 14;
  }
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(kText, 1.2));
  // A sample ring after the star names, explaining the flagged markers.
  painter.drawEllipse(QPointF(x + kFlagRadius, y), kFlagRadius, kFlagRadius);
  painter.drawText(QPointF(x + 2 * kFlagRadius + 5, 4 + metrics.ascent()), QStringLiteral("flagged"));
  painter.setRenderHint(QPainter::Antialiasing, false);
}

void CLightCurvePlot::AskForFrameAt(double x) {
  if (points_.empty()) return;
  const QRectF area = plotArea();
  // Inverse of XOf: turns a pixel x into seconds, or into a frame number on the frame axis.
  const double seconds = range_.timeLow + (x - area.left()) / area.width() * (range_.timeHigh - range_.timeLow);
  // The points are in time order: the nearest is beside the first later one.
  const auto later = std::lower_bound(points_.begin(), points_.end(), seconds,
                                      [this](const auto& point, double t) { return TimeOf(point) < t; });
  // A click past the last point selects the last point. A click before the first point keeps later
  // at begin, which is the first point.
  auto nearest = later == points_.end() ? points_.end() - 1 : later;
  if (later != points_.begin() && later != points_.end() &&
      seconds - TimeOf(*(later - 1)) <= TimeOf(*later) - seconds) {
    nearest = later - 1;
  }
  emit frameClicked(nearest->frameIndex);
}

void CLightCurvePlot::mousePressEvent(QMouseEvent* event) {
  // Other buttons go to QWidget's handling.
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  AskForFrameAt(event->position().x());
}

void CLightCurvePlot::mouseMoveEvent(QMouseEvent* event) {
  // Only drags with the left button held move the frame; other moves go to QWidget.
  if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  AskForFrameAt(event->position().x());
}
