#include "CDlgD2d.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <QKeyEvent>
#include <QPalette>
#include <QScrollBar>
#include <QStyle>

#include "CD2DControl.h"
#include "ID2dCallback.h"

namespace {

constexpr int kMinimumScrollStep = 5;

void PaintBlack(QWidget& widget) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Window, Qt::black);
  widget.setPalette(palette);
  widget.setAutoFillBackground(true);
}

// A control size from a computed extent, kept within what a widget can be.
int32_t WidgetExtent(double extent) {
  if (!(extent > 0)) return 0;
  return static_cast<int32_t>(std::min(std::floor(extent + 0.5), double{QWIDGETSIZE_MAX}));
}

}  // namespace

CDlgD2d::CDlgD2d(QWidget* parent) : QWidget(parent) {
  PaintBlack(*this);
  viewport_ = new QWidget(this);
  PaintBlack(*viewport_);
  control_ = new CD2DControl(viewport_);
  control_->setGeometry(0, 0, controlWidth_, controlHeight_);
  control_->SetDragCallback(this);

  horizontalBar_ = new QScrollBar(Qt::Horizontal, this);
  verticalBar_ = new QScrollBar(Qt::Vertical, this);
  for (QScrollBar* bar : {horizontalBar_, verticalBar_}) {
    // Like window scroll bars they never take the keyboard focus away from the view.
    bar->setFocusPolicy(Qt::NoFocus);
    bar->setRange(0, 0);
    bar->hide();
    const Qt::Orientation orientation = bar->orientation();
    connect(bar, &QScrollBar::actionTriggered, this, [this, orientation](int action) { OnBarAction(orientation, action); });
    connect(bar, &QScrollBar::valueChanged, this, [this, orientation](int value) { OnBarValue(orientation, value); });
  }
  PlaceChildren();
}

CDlgD2d::~CDlgD2d() = default;

void CDlgD2d::SetCallback(ID2dCallback* callback) {
  keyCallback_ = callback;
  control_->SetDisplayCallback(callback);
}

int32_t CDlgD2d::ScrollBarThickness() const { return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this); }

void CDlgD2d::LayoutDisplay(const QRect& rect) {
  setGeometry(rect);
  // The fit modes fill the area without scroll bars, so they measure the
  // area as it is without them, whatever the previous layout showed.
  int32_t w = std::max(0, rect.width() - 1);
  int32_t h = std::max(0, rect.height() - 1);
  // Without an image there is no aspect to keep: the control fills the area
  // and shows that it has nothing yet.
  const bool hasImage = imageWidth_ > 0 && imageHeight_ > 0;
  if (scaleMode_ == kAspectFit && hasImage && w > 0 && h > 0) {
    const double a = static_cast<double>(imageWidth_) / imageHeight_;
    const double c = static_cast<double>(w) / h;
    if (c >= a) {
      w = WidgetExtent(w / c * a);
    } else {
      h = WidgetExtent(h / a * c);
    }
  } else if (scaleMode_ == kAspectScale && hasImage) {
    w = WidgetExtent(imageWidth_ * zoom_);
    h = WidgetExtent(imageHeight_ * zoom_);
  }
  UpdateScrollArea(rect.width(), rect.height(), w, h);
  update();
  Redraw();
}

void CDlgD2d::UpdateScrollArea(int32_t viewWidth, int32_t viewHeight, int32_t controlWidth, int32_t controlHeight) {
  // Where the view looks into the picture, relative to how far it can scroll,
  // so that a zoom keeps the same part in sight; a picture that did not
  // need scrolling before (or had no area yet) starts at its centre.
  const bool scrolledX = viewWidth_ > 0 && controlWidth_ > viewWidth_;
  const bool scrolledY = viewHeight_ > 0 && controlHeight_ > viewHeight_;
  const double rx = scrolledX ? static_cast<double>(scrollX_) / (controlWidth_ - viewWidth_) : 0.5;
  const double ry = scrolledY ? static_cast<double>(scrollY_) / (controlHeight_ - viewHeight_) : 0.5;

  viewWidth_ = viewWidth;
  viewHeight_ = viewHeight;
  controlWidth_ = controlWidth;
  controlHeight_ = controlHeight;
  scrollX_ = 0;
  scrollY_ = 0;
  const int32_t ex = std::max(0, controlWidth - viewWidth);
  const int32_t ey = std::max(0, controlHeight - viewHeight);

  // A bar is needed when the picture exceeds the area left beside the other
  // bar; one bar can make the other necessary.
  const int32_t b = ScrollBarThickness();
  bool showH = controlWidth > viewWidth;
  bool showV = controlHeight > viewHeight;
  for (int pass = 0; pass < 2; ++pass) {
    showV = showV || (showH && controlHeight > viewHeight - b);
    showH = showH || (showV && controlWidth > viewWidth - b);
  }
  const int32_t clientWidth = viewWidth - (showV ? b : 0);
  const int32_t clientHeight = viewHeight - (showH ? b : 0);
  const int32_t maxX = showH ? std::max(0, controlWidth - clientWidth) : 0;
  const int32_t maxY = showV ? std::max(0, controlHeight - clientHeight) : 0;

  scrollX_ = std::clamp(static_cast<int32_t>(std::floor(ex * rx)), 0, maxX);
  scrollY_ = std::clamp(static_cast<int32_t>(std::floor(ey * ry)), 0, maxY);
  for (auto [bar, show, maximum, page, value] : {std::tuple{horizontalBar_, showH, maxX, clientWidth, scrollX_},
                                                 std::tuple{verticalBar_, showV, maxY, clientHeight, scrollY_}}) {
    const QSignalBlocker blocker(bar);
    bar->setRange(0, maximum);
    bar->setPageStep(std::max(1, page));
    bar->setValue(value);
    bar->setVisible(show);
  }
  control_->resize(controlWidth, controlHeight);
  PlaceChildren();
  Redraw();
}

void CDlgD2d::resizeEvent(QResizeEvent*) { PlaceChildren(); }

void CDlgD2d::PlaceChildren() {
  const int32_t b = ScrollBarThickness();
  const bool showH = horizontalBar_->isVisibleTo(this);
  const bool showV = verticalBar_->isVisibleTo(this);
  const int32_t clientWidth = std::max(0, width() - (showV ? b : 0));
  const int32_t clientHeight = std::max(0, height() - (showH ? b : 0));
  viewport_->setGeometry(0, 0, clientWidth, clientHeight);
  horizontalBar_->setGeometry(0, clientHeight, clientWidth, b);
  verticalBar_->setGeometry(clientWidth, 0, b, clientHeight);
  PlaceControl();
}

void CDlgD2d::PlaceControl() { control_->move(-scrollX_, -scrollY_); }

void CDlgD2d::OnBarAction(Qt::Orientation orientation, int action) {
  QScrollBar* bar = orientation == Qt::Horizontal ? horizontalBar_ : verticalBar_;
  const int32_t scroll = orientation == Qt::Horizontal ? scrollX_ : scrollY_;
  const int32_t m = bar->maximum();
  int32_t step = 0;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderSingleStepSub: step = std::max(kMinimumScrollStep, m / 20); break;
    case QAbstractSlider::SliderPageStepAdd:
    case QAbstractSlider::SliderPageStepSub: step = std::max(kMinimumScrollStep, m / 10); break;
    default: return;  // thumb moves and jumps to an end go where the bar puts them
  }
  int32_t delta = 0;
  if (action == QAbstractSlider::SliderSingleStepAdd || action == QAbstractSlider::SliderPageStepAdd) {
    if (scroll < m) delta = std::min(step, m - scroll);
  } else if (scroll > 0) {
    delta = -std::min(step, scroll);
  }
  bar->setSliderPosition(scroll + delta);
}

void CDlgD2d::OnBarValue(Qt::Orientation orientation, int value) {
  int32_t& scroll = orientation == Qt::Horizontal ? scrollX_ : scrollY_;
  if (scroll == value) return;
  scroll = value;
  PlaceControl();
}

void CDlgD2d::OnDisplayDrag(bool start, const QPoint& point) {
  // Measured in the dialog, which stays put while the control moves under the pointer.
  const QPoint here = control_->mapTo(this, point);
  if (start) {
    dragStart_ = here;
    dragScrollX_ = scrollX_;
    dragScrollY_ = scrollY_;
    return;
  }
  const QPoint moved = here - dragStart_;
  horizontalBar_->setValue(std::clamp(dragScrollX_ - moved.x(), 0, horizontalBar_->maximum()));
  verticalBar_->setValue(std::clamp(dragScrollY_ - moved.y(), 0, verticalBar_->maximum()));
}

QRect CDlgD2d::GetDisplayClientRect() const { return control_->rect(); }

void CDlgD2d::SetScaleMode(int32_t mode) {
  scaleMode_ = mode;
  control_->SetReady(true);
}

bool CDlgD2d::IsDisplayReady() const { return control_->ready(); }

void CDlgD2d::Redraw() {
  if (control_->ready()) control_->update();
}

bool CDlgD2d::SetImageSize(int32_t width, int32_t height) {
  if (width == imageWidth_ && height == imageHeight_) return control_->imageWidth() > 0;
  const bool shown = control_->SetImageSize(width, height);
  imageWidth_ = control_->imageWidth();
  imageHeight_ = control_->imageHeight();
  control_->update();
  return shown;
}

void CDlgD2d::SetCrosshair(int32_t crosshair) { control_->SetCrosshair(crosshair); }

void CDlgD2d::SetDisplayReady() { control_->SetReady(true); }

void CDlgD2d::ClearDisplayReady() {
  control_->SetReady(false);
  control_->update();
}

void CDlgD2d::keyPressEvent(QKeyEvent* event) {
  if (keyCallback_ != nullptr && keyCallback_->OnDisplayKeyDown(*event)) {
    event->accept();
    return;
  }
  // Not consumed: the key goes on to the view like any other.
  event->ignore();
}
