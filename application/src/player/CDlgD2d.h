#pragma once

#include <cstdint>

#include <QRect>
#include <QWidget>

#include "ID2DControlDndCallback.h"

class CD2DControl;
class ID2dCallback;
class QScrollBar;

// The frame display as the player view sees it: a borderless child window
// that the view places over its picture area. It sizes the picture control
// by the scale mode ("Scale to fit", "Aspect fit", "Aspect scale" with a
// zoom), scrolls it with two scroll bars or by dragging when it is larger
// than the area, and passes key presses to the view first.
class CDlgD2d : public QWidget, public ID2DControlDndCallback {
  Q_OBJECT

 public:
  enum ScaleMode : int32_t { kScaleToFit = 0, kAspectFit = 1, kAspectScale = 2 };

  explicit CDlgD2d(QWidget* parent = nullptr);
  ~CDlgD2d() override;

  // The view takes both the paint/click calls and the key presses.
  void SetCallback(ID2dCallback* callback);

  // Moves the display to rect (parent coordinates) and sizes the picture by the scale mode.
  virtual void LayoutDisplay(const QRect& rect);
  virtual QRect GetDisplayClientRect() const;
  // The caller lays out again after changing the mode or the zoom.
  virtual void SetScaleMode(int32_t mode);
  virtual int32_t GetScaleMode() const { return scaleMode_; }
  virtual void SetZoom(double zoom) { zoom_ = zoom; }
  virtual double GetZoom() const { return zoom_; }
  virtual bool IsDisplayReady() const;
  virtual void Redraw();
  // Same size: nothing happens, the pixels stay. New size: the buffer is
  // cleared and redrawn. False when the size cannot be shown (see CD2DControl).
  virtual bool SetImageSize(int32_t width, int32_t height);
  virtual void SetCrosshair(int32_t crosshair);
  virtual void UpdateScrollArea(int32_t viewWidth, int32_t viewHeight, int32_t controlWidth, int32_t controlHeight);
  virtual void SetDisplayReady();
  virtual void ClearDisplayReady();

  void OnDisplayDrag(bool start, const QPoint& point) override;

  CD2DControl& control() { return *control_; }
  QScrollBar& horizontalBar() { return *horizontalBar_; }
  QScrollBar& verticalBar() { return *verticalBar_; }
  int32_t scrollX() const { return scrollX_; }
  int32_t scrollY() const { return scrollY_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void OnBarAction(Qt::Orientation orientation, int action);
  void OnBarValue(Qt::Orientation orientation, int value);
  void PlaceControl();
  void PlaceChildren();
  int32_t ScrollBarThickness() const;

  CD2DControl* control_ = nullptr;   // owned by Qt's parent chain, inside viewport_
  QWidget* viewport_ = nullptr;      // the client area: the dialog less its visible bars
  QScrollBar* horizontalBar_ = nullptr;
  QScrollBar* verticalBar_ = nullptr;
  ID2dCallback* keyCallback_ = nullptr;  // not owned
  int32_t scaleMode_ = kScaleToFit;
  double zoom_ = 1.0;
  int32_t imageHeight_ = 0;
  int32_t imageWidth_ = 0;
  int32_t viewHeight_ = 0;
  int32_t viewWidth_ = 0;
  int32_t controlWidth_ = 100;
  int32_t controlHeight_ = 100;
  int32_t scrollX_ = 0;
  int32_t scrollY_ = 0;
  QPoint dragStart_;
  int32_t dragScrollX_ = 0;
  int32_t dragScrollY_ = 0;
};
