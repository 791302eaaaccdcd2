#pragma once

#include <cstdint>
#include <optional>

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

namespace libtavrinfile {
class TrackerService;
}

// The arithmetic between the picture on the screen and the frame's pixels,
// kept apart from the widgets so it can be checked on its own.
class OverlayGeometry {
 public:
  // The tracker's search box and the cross at its found centre, in the
  // coordinates of a device of size `device` showing a frame of size `frame`.
  struct TrackerBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t centreX = 0;  // the vertical line, from top to bottom
    int32_t centreY = 0;  // the horizontal line, from left to right
  };
  // Nothing for an empty device or frame.
  static std::optional<TrackerBox> TrackerBoxOn(const QSize& device, const QSize& frame,
                                                const libtavrinfile::TrackerService& tracker);

  // The frame pixel under a point of a device showing the frame: v / scale +
  // 0.5, truncated, kept within the frame. Nothing for an empty device or
  // frame.
  static std::optional<QPoint> FramePointAt(const QPoint& point, const QSize& device, const QSize& frame);

  // Sub-pixel positions for the light curve's stars, pixel (i, j) centred at
  // (i, j) and covering (i - 0.5 .. i + 0.5) * scale on the device, as the
  // picture is drawn. FramePositionAt keeps the result within the frame;
  // both give nothing for an empty device or frame.
  static std::optional<QPointF> FramePositionAt(const QPointF& point, const QSize& device, const QSize& frame);
  static std::optional<QPointF> DevicePointOf(const QPointF& position, const QSize& device, const QSize& frame);

  enum class Nudge { kLeft, kUp, kRight, kDown };
  // One pixel in the direction, never leaving 0..width-1, 0..height-1.
  static QPoint Nudged(const QPoint& position, Nudge direction, int32_t width, int32_t height);
};
