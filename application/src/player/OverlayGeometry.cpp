/*
 * Converts between frame pixel coordinates and the display's device coordinates, each axis scaled
 * by device size over frame size, and moves a marker position one pixel within the frame. Every
 * conversion returns nothing for an empty device or frame size, which keeps its divisions away
 * from zero.
 */
#include "OverlayGeometry.h"

#include <algorithm>
#include <cmath>

#include "TrackerService.h"

namespace {

// v * s + 0.5 truncated, kept within what a device coordinate can hold.
int32_t ToDevice(double v, double scale) {
  // Adding 0.5 before truncating rounds positive values to the nearest integer. The clamp keeps
  // the cast to int32_t in range.
  const double scaled = std::trunc(v * scale + 0.5);
  return static_cast<int32_t>(std::clamp(scaled, -1.0e9, 1.0e9));
}

}  // namespace

std::optional<OverlayGeometry::TrackerBox> OverlayGeometry::TrackerBoxOn(
    const QSize& device, const QSize& frame, const libtavrinfile::TrackerService& tracker) {
  if (device.isEmpty() || frame.isEmpty()) return std::nullopt;
  const double sx = double(device.width()) / frame.width();
  const double sy = double(device.height()) / frame.height();
  // The box is the tracker window around its centre, cut at the frame's edges: centre 10 with
  // window width 40 gives left max(0, 10 - 20) = 0 and right 30. The 64-bit sums keep centre plus
  // half-window from overflowing.
  const int64_t hw = tracker.WindowWidth() / 2;
  const int64_t hh = tracker.WindowHeight() / 2;
  const int64_t left = std::max<int64_t>(0, int64_t{tracker.CentreX()} - hw);
  const int64_t top = std::max<int64_t>(0, int64_t{tracker.CentreY()} - hh);
  const int64_t right = std::min<int64_t>(frame.width(), int64_t{tracker.CentreX()} + hw);
  const int64_t bottom = std::min<int64_t>(frame.height(), int64_t{tracker.CentreY()} + hh);
  // The found centre, or -1 while none is known for this frame.
  const double fx = tracker.Pending() ? -1.0 : tracker.CentroidX();
  const double fy = tracker.Pending() ? -1.0 : tracker.CentroidY();
  TrackerBox box;
  box.left = ToDevice(double(left), sx);
  box.top = ToDevice(double(top), sy);
  box.right = ToDevice(double(right), sx);
  box.bottom = ToDevice(double(bottom), sy);
  box.centreX = ToDevice(fx, sx);
  box.centreY = ToDevice(fy, sy);
  return box;
}

std::optional<QPoint> OverlayGeometry::FramePointAt(const QPoint& point, const QSize& device, const QSize& frame) {
  if (device.isEmpty() || frame.isEmpty()) return std::nullopt;
  const double sx = double(device.width()) / frame.width();
  const double sy = double(device.height()) / frame.height();
  // Divides by the scale, rounds to the nearest pixel, then clamps into the frame: at scale 2, x 5
  // gives trunc(2.5 + 0.5) = 3.
  const double x = std::trunc(point.x() / sx + 0.5);
  const double y = std::trunc(point.y() / sy + 0.5);
  return QPoint(static_cast<int>(std::clamp(x, 0.0, double(frame.width() - 1))),
                static_cast<int>(std::clamp(y, 0.0, double(frame.height() - 1))));
}

std::optional<QPointF> OverlayGeometry::FramePositionAt(const QPointF& point, const QSize& device,
                                                       const QSize& frame) {
  if (device.isEmpty() || frame.isEmpty()) return std::nullopt;
  // Keeps fractions and takes integer positions as pixel centres: at scale 2, x 5 gives 5 / 2 -
  // 0.5 = 2.0.
  const double x = point.x() * frame.width() / device.width() - 0.5;
  const double y = point.y() * frame.height() / device.height() - 0.5;
  return QPointF(std::clamp(x, 0.0, double(frame.width() - 1)), std::clamp(y, 0.0, double(frame.height() - 1)));
}

std::optional<QPointF> OverlayGeometry::DevicePointOf(const QPointF& position, const QSize& device,
                                                     const QSize& frame) {
  if (device.isEmpty() || frame.isEmpty()) return std::nullopt;
  // Undoes FramePositionAt before its clamp: position 2.0 at scale 2 maps back to 2.5 * 2 = 5.
  return QPointF((position.x() + 0.5) * device.width() / frame.width(),
                 (position.y() + 0.5) * device.height() / frame.height());
}

QPoint OverlayGeometry::Nudged(const QPoint& position, Nudge direction, int32_t width, int32_t height) {
  QPoint moved = position;
  switch (direction) {
    case Nudge::kLeft:
      // Each direction stops at the frame's edge, so a nudge past 0 or past width - 1 or height -
      // 1 leaves the position as it was.
      if (moved.x() > 0) moved.rx() -= 1;
      break;
    case Nudge::kUp:
      if (moved.y() > 0) moved.ry() -= 1;
      break;
    case Nudge::kRight:
      if (moved.x() < width - 1) moved.rx() += 1;
      break;
    case Nudge::kDown:
      if (moved.y() < height - 1) moved.ry() += 1;
      break;
  }
  return moved;
}
