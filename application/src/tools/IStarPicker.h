#pragma once

#include <cstdint>

#include <QPoint>
#include <QPointF>
#include <QSize>

class QPainter;

// A Shift-click on the picture, as the tool that takes it sees it.
struct PictureClick {
  // In frame pixels, pixel (i, j) centred at (i, j): where a star is.
  QPointF position;
  // The frame pixel a marker or the tracker is put on.
  QPoint pixel;
  // The frame shown (counted from 1) and the recording's frame count.
  int32_t frameNumber = 0;
  int32_t frameCount = 0;
};

// A tool window that takes points from Shift-clicks on the picture (the
// frame markers, the star tracker, the light curve) and may draw its own
// marks over the picture while it is visible. Of the visible ones, only the
// window the user turned to last takes the clicks (ShiftClickRouter).
class IStarPicker {
 public:
  virtual ~IStarPicker() = default;
  virtual void OnStarClicked(const PictureClick& click) = 0;
  // Whether this window takes the Shift-clicks now, so that it can say so.
  virtual void SetTakesShiftClicks(bool takes) = 0;
  // Draws over the picture: `painter` works on a device of size `device`
  // showing a frame of size `frame`. Nothing by default.
  virtual void DrawStarOverlay(QPainter& /*painter*/, const QSize& /*device*/, const QSize& /*frame*/) {}
};
