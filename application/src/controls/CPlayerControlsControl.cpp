#include "CPlayerControlsControl.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

CPlayerControlsControl::CPlayerControlsControl(QWidget* parent) : QWidget(parent), control_(this) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
  setCursor(Qt::ArrowCursor);
  // Hover highlights need the moves without a button held.
  setMouseTracking(true);
}

CPlayerControlsControl::~CPlayerControlsControl() = default;

void CPlayerControlsControl::OnPlayStateChanged(bool playing) {
  if (viewCallback_ != nullptr) viewCallback_->OnPlayStateChanged(playing);
}

void CPlayerControlsControl::OnSeek(int32_t frameIndex) {
  if (viewCallback_ != nullptr) viewCallback_->OnSeek(frameIndex);
}

void CPlayerControlsControl::InvalidateArea(const libtavrinbase::Rect& area) {
  update(QRect(area.x, area.y, area.width, area.height));
}

void CPlayerControlsControl::SetMouseCapture(bool capture) {
  if (capture) {
    if (isVisible()) grabMouse();
  } else if (QWidget::mouseGrabber() == this) {
    releaseMouse();
  }
}

void CPlayerControlsControl::paintEvent(QPaintEvent* /*event*/) {
  QImage image(size(), QImage::Format_ARGB32_Premultiplied);
  {
    QPainter imagePainter(&image);
    services_.SetPainter(&imagePainter);
    control_.Paint(services_, width(), height());
    services_.SetPainter(nullptr);
  }
  QPainter painter(this);
  painter.drawImage(0, 0, image);
}

void CPlayerControlsControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint point = event->position().toPoint();
  control_.OnMouseDown(point.x(), point.y());
}

void CPlayerControlsControl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  control_.OnMouseMove(point.x(), point.y());
}

void CPlayerControlsControl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  control_.OnMouseUp();
}

void CPlayerControlsControl::leaveEvent(QEvent* /*event*/) {
  // The pointer left the strip without a last move over it, so a button or
  // the thumb would stay lit; a move to a point off the strip clears them.
  // Not during a thumb drag, where that point would seek to frame 0.
  if (!control_.sliderDragging()) control_.OnMouseMove(-1, -1);
}
