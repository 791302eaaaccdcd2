#pragma once

class QPoint;

// How the picture control reports a left-button drag to the window that
// scrolls it: once at the press (start true) and then for every move and the
// release (start false), with the pointer in control coordinates.
class ID2DControlDndCallback {
 public:
  virtual ~ID2DControlDndCallback() = default;
  virtual void OnDisplayDrag(bool start, const QPoint& point) = 0;
};
