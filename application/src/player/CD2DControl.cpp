#include "CD2DControl.h"

#include <algorithm>
#include <new>

#include <QMouseEvent>
#include <QPainter>

#include "AdvFile.h"
#include "CrosshairCursor.h"
#include "ID2DControlDndCallback.h"
#include "ID2dCallback.h"

namespace {

// The crosshair leaves 5 % of the picture's size free on each side of the
// centre, and its lower arm stops 32/4096 of the height short of the bottom
// so it never hides the bottom rows' time stamps.
constexpr double kCrosshairGap = 0.05;
constexpr double kLowerArmShortfall = 32.0 / 4096.0;
constexpr double kCrosshairThickness = 2.0;

uint32_t KeyStateFlags(const QMouseEvent& event) {
  uint32_t flags = 0;
  const Qt::MouseButtons buttons = event.buttons();
  if (buttons & Qt::LeftButton) flags |= ID2dCallback::kLeftButtonFlag;
  if (buttons & Qt::RightButton) flags |= ID2dCallback::kRightButtonFlag;
  if (buttons & Qt::MiddleButton) flags |= ID2dCallback::kMiddleButtonFlag;
  if (event.modifiers() & Qt::ShiftModifier) flags |= ID2dCallback::kShiftFlag;
  if (event.modifiers() & Qt::ControlModifier) flags |= ID2dCallback::kControlFlag;
  return flags;
}

}  // namespace

CD2DControl::CD2DControl(QWidget* parent)
    : QWidget(parent), crosshairCursor_(CrosshairCursor::Make()), panCursor_(Qt::SizeAllCursor) {
  // Every paint covers the whole exposed area, so Qt need not erase first,
  // and moving the control (scrolling) can reuse what is already on screen.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(crosshairCursor_);
  // The drawing surface of a Qt widget exists as soon as the widget does.
  ready_ = true;
}

CD2DControl::~CD2DControl() = default;

QRect CD2DControl::WindowRect() const { return QRect(mapToGlobal(QPoint(0, 0)), size()); }

void CD2DControl::ClearImage() {
  imageWidth_ = 0;
  imageHeight_ = 0;
  image_ = QImage();
}

bool CD2DControl::SetImageSize(int32_t width, int32_t height) {
  ClearImage();
  if (width <= 0 || height <= 0) return false;
  const int64_t count = int64_t{width} * height;
  if (count > AdvFile::kMaxPixels) return false;
  const auto needed = static_cast<size_t>(count);
  if (needed > bufferCapacity_) {
    pixelBuffer_.reset();
    bufferCapacity_ = 0;
    pixelBuffer_.reset(new (std::nothrow) uint32_t[needed]);
    if (!pixelBuffer_) return false;
    bufferCapacity_ = needed;
  }
  std::fill_n(pixelBuffer_.get(), needed, uint32_t{0});
  imageWidth_ = width;
  imageHeight_ = height;
  image_ = QImage(reinterpret_cast<const uchar*>(pixelBuffer_.get()), width, height,
                  static_cast<qsizetype>(width) * 4, QImage::Format_RGB32);
  return !image_.isNull();
}

void CD2DControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = rect();
  if (!ready_ || image_.isNull()) {
    painter.fillRect(area, kNotReadyColour);
    return;
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The paint is clipped to the exposed part, so a zoomed picture that is
  // mostly scrolled out of view costs only its visible pixels.
  painter.drawImage(QRectF(area), image_, QRectF(image_.rect()));
  if (crosshair_ == 1) DrawCrosshair(painter);
  if (displayCallback_ != nullptr) {
    painter.save();
    displayCallback_->OnDisplayPaint(painter, WindowRect(), ImageRect());
    painter.restore();
  }
}

void CD2DControl::DrawCrosshair(QPainter& painter) const {
  const double w = width();
  const double h = height();
  const double cx = w * 0.5;
  const double cy = h * 0.5;
  const double gx = w * kCrosshairGap;
  const double gy = h * kCrosshairGap;
  const double half = kCrosshairThickness / 2;
  painter.fillRect(QRectF(0, cy - half, cx - gx, kCrosshairThickness), kCrosshairColour);
  painter.fillRect(QRectF(cx + gx, cy - half, w - (cx + gx), kCrosshairThickness), kCrosshairColour);
  painter.fillRect(QRectF(cx - half, 0, kCrosshairThickness, cy - gy), kCrosshairColour);
  const double lowerEnd = h * (1.0 - kLowerArmShortfall);
  painter.fillRect(QRectF(cx - half, cy + gy, kCrosshairThickness, lowerEnd - (cy + gy)), kCrosshairColour);
}

void CD2DControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  const QPoint point = event->position().toPoint();
  if (displayCallback_ != nullptr) displayCallback_->OnDisplayClick(KeyStateFlags(*event), point, WindowRect(), ImageRect());
  // Shift-presses belong to the view (placing markers and the tracker box).
  if (event->modifiers() & Qt::ShiftModifier) return;
  panning_ = true;
  setCursor(panCursor_);
  if (dragCallback_ != nullptr) dragCallback_->OnDisplayDrag(true, point);
}

void CD2DControl::mouseMoveEvent(QMouseEvent* event) {
  if (panning_ && dragCallback_ != nullptr) dragCallback_->OnDisplayDrag(false, event->position().toPoint());
}

void CD2DControl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  if (panning_ && dragCallback_ != nullptr) dragCallback_->OnDisplayDrag(false, event->position().toPoint());
  panning_ = false;
  setCursor(crosshairCursor_);
}
