#pragma once

#include <QPointF>
#include <QSize>

class QPainter;

// A tool that takes stars from Shift-clicks on the picture and draws its
// own marks over it (the light curve window). While the player has one, a
// Shift-click goes to it instead of to the frame markers and the tracker.
class IStarPicker {
 public:
  virtual ~IStarPicker() = default;
  // A Shift-click at `position`, in frame pixels (pixel (i, j) centred at
  // (i, j)).
  virtual void OnStarClicked(const QPointF& position) = 0;
  // Draws over the picture: `painter` works on a device of size `device`
  // showing a frame of size `frame`.
  virtual void DrawStarOverlay(QPainter& painter, const QSize& device, const QSize& frame) = 0;
};
