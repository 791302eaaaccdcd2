#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include <QCursor>
#include <QImage>
#include <QWidget>

class ID2dCallback;
class ID2DControlDndCallback;

// The picture of the frame display: the image in the pixel buffer (display
// pixels 0x00RRGGBB, first row first) drawn with bilinear filtering over the
// whole control, so the control's size alone sets the scale. The hosting
// CDlgD2d sizes and scrolls it. Draws an optional red crosshair, pans the
// picture with the left button and reports paints and presses to the view.
class CD2DControl : public QWidget {
  Q_OBJECT

 public:
  // The background until the display is ready or has an image.
  static inline const QColor kNotReadyColour{128, 128, 128};
  static inline const QColor kCrosshairColour{255, 0, 0};

  explicit CD2DControl(QWidget* parent = nullptr);
  ~CD2DControl() override;

  void SetDragCallback(ID2DControlDndCallback* callback) { dragCallback_ = callback; }
  void SetDisplayCallback(ID2dCallback* callback) { displayCallback_ = callback; }

  bool ready() const { return ready_; }
  void SetReady(bool ready) { ready_ = ready; }
  int32_t crosshair() const { return crosshair_; }
  void SetCrosshair(int32_t crosshair) { crosshair_ = crosshair; }
  bool panning() const { return panning_; }

  // Sizes the pixel buffer for a width x height image and clears it. The
  // buffer only grows, so returning to a smaller size costs nothing. An empty
  // size, or one beyond what a frame may hold, or one that cannot be
  // allocated, leaves no image (and returns false); nothing is drawn then.
  bool SetImageSize(int32_t width, int32_t height);
  int32_t imageWidth() const { return imageWidth_; }
  int32_t imageHeight() const { return imageHeight_; }
  // The image's pixels, exactly width x height of them; empty without an image.
  std::span<uint32_t> pixels() { return {pixelBuffer_.get(), pixelCount()}; }
  std::span<const uint32_t> pixels() const { return {pixelBuffer_.get(), pixelCount()}; }
  size_t bufferCapacity() const { return bufferCapacity_; }

  // The rectangles handed to the callback.
  QRect WindowRect() const;
  QRect ImageRect() const { return QRect(0, 0, imageWidth_, imageHeight_); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  size_t pixelCount() const { return static_cast<size_t>(imageWidth_) * static_cast<size_t>(imageHeight_); }
  void ClearImage();
  void DrawCrosshair(QPainter& painter) const;

  ID2DControlDndCallback* dragCallback_ = nullptr;  // not owned
  ID2dCallback* displayCallback_ = nullptr;          // not owned
  bool ready_ = false;
  int32_t crosshair_ = 0;
  int32_t imageWidth_ = 0;
  int32_t imageHeight_ = 0;
  std::unique_ptr<uint32_t[]> pixelBuffer_;
  size_t bufferCapacity_ = 0;
  // Shares pixelBuffer_ without copying; only ever used read-only, since any
  // write access through it would detach it into a private copy.
  QImage image_;
  QCursor crosshairCursor_;
  QCursor panCursor_;
  bool panning_ = false;
};
