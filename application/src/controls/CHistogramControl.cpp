#include "CHistogramControl.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "NotificationService.h"
#include "NotificationTopics.h"
#include "QtUiServices.h"

CHistogramControl::CHistogramControl(QWidget* parent, libtavrinbase::NotificationService* bus)
    : QWidget(parent), bus_(bus != nullptr ? *bus : libtavrinbase::NotificationService::Instance()), control_(this) {
  // The paint covers every pixel, so the background is never erased first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
  // The hint shows even while the window is not the active one.
  setAttribute(Qt::WA_AlwaysShowToolTips);
  setCursor(Qt::ArrowCursor);
  setMouseTracking(true);
}

CHistogramControl::~CHistogramControl() = default;

void CHistogramControl::InvalidateControl(int32_t /*unused*/) { update(); }

void CHistogramControl::PublishTransformChanged() { bus_.Publish(libtavrinbase::kTopicHistogramTransformChanged); }

void CHistogramControl::SetMouseCapture(bool capture) {
  // A press already grabs the pointer until its release; the explicit grab
  // keeps it through a drag that outlives the button (a visible window only).
  if (capture) {
    if (isVisible()) grabMouse();
  } else if (QWidget::mouseGrabber() == this) {
    releaseMouse();
  }
}

void CHistogramControl::SetUpHint() {
  hintPending_ = false;
  setToolTip(kHintText);
  hintActive_ = true;
}

void CHistogramControl::TakeDownHint() {
  if (!hintActive_) return;
  hintActive_ = false;
  setToolTip(QString());
  QToolTip::hideText();
}

void CHistogramControl::paintEvent(QPaintEvent* /*event*/) {
  if (hintPending_) SetUpHint();
  QImage image(size(), QImage::Format_ARGB32_Premultiplied);
  {
    QPainter imagePainter(&image);
    QtUiServices services;
    services.SetPainter(&imagePainter);
    control_.Paint(services, width(), height());
  }
  QPainter painter(this);
  painter.drawImage(0, 0, image);
}

void CHistogramControl::mousePressEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    control_.OnMouseDown(point.x(), point.y(), event->modifiers().testFlag(Qt::ShiftModifier));
  } else if (event->button() == Qt::RightButton) {
    control_.OnRightMouseDown(point.x(), point.y());
  }
}

void CHistogramControl::mouseMoveEvent(QMouseEvent* event) {
  control_.OnMouseMove(event->position().x(), event->position().y());
}

void CHistogramControl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    control_.OnMouseUp();
    SetMouseCapture(false);
    TakeDownHint();
  } else if (event->button() == Qt::RightButton) {
    TakeDownHint();
  }
}
