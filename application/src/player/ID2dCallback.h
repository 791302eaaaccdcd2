#pragma once

#include <cstdint>

class QKeyEvent;
class QPainter;
class QPoint;
class QRect;

// What the frame display hands back to its owner (the player view): a chance
// to draw overlays after the picture, left-button presses on the picture, and
// key presses that reach the display.
//
// windowRect is the control's rectangle in screen coordinates (only its size
// matters); imageRect is (0, 0, image width, image height). A point p in the
// control lies over image pixel (p.x / (window width / image width),
// p.y / (window height / image height)).
class ID2dCallback {
 public:
  // Key-state flags of OnDisplayClick, with the values the view compares against.
  static constexpr uint32_t kLeftButtonFlag = 0x0001;
  static constexpr uint32_t kRightButtonFlag = 0x0002;
  static constexpr uint32_t kShiftFlag = 0x0004;
  static constexpr uint32_t kControlFlag = 0x0008;
  static constexpr uint32_t kMiddleButtonFlag = 0x0010;

  virtual ~ID2dCallback() = default;

  // Called at the end of every paint of a ready display; painter works in
  // control coordinates and may be changed freely (the caller restores it).
  virtual void OnDisplayPaint(QPainter& painter, const QRect& windowRect, const QRect& imageRect) = 0;
  // A left-button press at point (control coordinates).
  virtual void OnDisplayClick(uint32_t flags, const QPoint& point, const QRect& windowRect,
                              const QRect& imageRect) = 0;
  // True when the key was consumed; otherwise it goes on to the display's parent.
  virtual bool OnDisplayKeyDown(const QKeyEvent& event) = 0;
};
