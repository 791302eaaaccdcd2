#include "CDlgFrameMarkerList.h"

#include <algorithm>

#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include "CDlgFrameMarkerListEntry.h"
#include "FrameMarker.h"
#include "FrameMarkerService.h"
#include "NotificationService.h"
#include "NotificationTopics.h"

namespace {

// A step never moves less than this many pixels, however short the list.
constexpr int kMinimumStep = 5;
// One notch of a common mouse wheel.
constexpr int kWheelNotch = 120;

}  // namespace

CDlgFrameMarkerList::CDlgFrameMarkerList(libtavrinfile::FrameMarkerService& service, QWidget* parent)
    : QWidget(parent), service_(service), scrollBar_(new QScrollBar(Qt::Vertical, this)) {
  scrollBar_->setObjectName(QStringLiteral("markerListScrollBar"));
  // Scrolling is driven from here, so each click moves by this panel's steps.
  connect(scrollBar_, &QScrollBar::actionTriggered, this, &CDlgFrameMarkerList::OnScrollAction);
  connect(scrollBar_, &QScrollBar::valueChanged, this, [this](int value) { ScrollBy(value - scrollPos_); });
  // Entries are as tall as a fresh one, also before the first exists.
  entryHeight_ = CDlgFrameMarkerListEntry::DefaultHeight(font());

  service_.Bus().Subscribe(this, libtavrinbase::kTopicFrameMarkerListChanged);
  service_.Bus().Subscribe(this, libtavrinbase::kTopicFrameMarkerDataChanged);
  Rebuild();
}

CDlgFrameMarkerList::~CDlgFrameMarkerList() { service_.Bus().Unsubscribe(this); }

void CDlgFrameMarkerList::OnNotification(std::string topic, const void* payload) {
  if (topic == libtavrinbase::kTopicFrameMarkerListChanged) {
    Rebuild();
  } else if (topic == libtavrinbase::kTopicFrameMarkerDataChanged) {
    for (CDlgFrameMarkerListEntry* entry : entries_) {
      if (entry->marker() != nullptr && entry->marker() == payload) entry->FillTexts();
    }
  }
}

void CDlgFrameMarkerList::Rebuild() {
  // No dispatch walks the entries here: they hear only of selection changes,
  // and the list changes are announced apart from those.
  for (CDlgFrameMarkerListEntry* entry : entries_) {
    entry->hide();
    delete entry;
  }
  entries_.clear();
  contentHeight_ = 0;
  for (libtavrinfile::FrameMarker* marker : service_.Markers()) {
    auto* entry = new CDlgFrameMarkerListEntry(service_, this);
    entry->SetMarker(marker);
    entry->FillTexts();
    entry->setGeometry(0, contentHeight_ - scrollPos_, EntryWidth(), entry->height());
    contentHeight_ += entry->height();
    entryHeight_ = entry->height();
    entries_.push_back(entry);
  }
  UpdateScrollBar();
  for (CDlgFrameMarkerListEntry* entry : entries_) entry->show();
  scrollBar_->raise();
  update();
}

void CDlgFrameMarkerList::UpdateScrollBar() {
  const int clientHeight = height();
  scrollMax_ = std::max(0, contentHeight_ - clientHeight);
  // A list that became shorter, or a panel that became taller, must not
  // leave empty space below the last entry while entries above are hidden.
  if (scrollPos_ > scrollMax_) {
    const int back = scrollPos_ - scrollMax_;
    for (CDlgFrameMarkerListEntry* entry : entries_) entry->move(entry->x(), entry->y() + back);
    scrollPos_ = scrollMax_;
  }
  const QSignalBlocker quiet(scrollBar_);
  scrollBar_->setRange(0, scrollMax_);
  scrollBar_->setPageStep(std::max(1, entryHeight_));
  scrollBar_->setSingleStep(LineStep());
  scrollBar_->setValue(scrollPos_);
  scrollBar_->setEnabled(scrollMax_ > 0);
}

int CDlgFrameMarkerList::LineStep() const { return std::max(kMinimumStep, scrollMax_ / 20); }

int CDlgFrameMarkerList::PageStep() const { return std::max(kMinimumStep, scrollMax_ / 10); }

void CDlgFrameMarkerList::OnScrollAction(int action) {
  int target = scrollPos_;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
      target = scrollPos_ + LineStep();
      break;
    case QAbstractSlider::SliderSingleStepSub:
      target = scrollPos_ - LineStep();
      break;
    case QAbstractSlider::SliderPageStepAdd:
      target = scrollPos_ + PageStep();
      break;
    case QAbstractSlider::SliderPageStepSub:
      target = scrollPos_ - PageStep();
      break;
    case QAbstractSlider::SliderToMinimum:
      target = 0;
      break;
    case QAbstractSlider::SliderToMaximum:
      target = scrollMax_;
      break;
    default:
      // Dragging the thumb: the bar reports the position itself.
      return;
  }
  scrollBar_->setSliderPosition(std::clamp(target, 0, scrollMax_));
}

void CDlgFrameMarkerList::ScrollBy(int delta) {
  delta = std::clamp(scrollPos_ + delta, 0, scrollMax_) - scrollPos_;
  if (delta == 0) return;
  scrollPos_ += delta;
  for (CDlgFrameMarkerListEntry* entry : entries_) entry->move(entry->x(), entry->y() - delta);
  const QSignalBlocker quiet(scrollBar_);
  scrollBar_->setValue(scrollPos_);
}

void CDlgFrameMarkerList::wheelEvent(QWheelEvent* event) {
  const int turn = event->angleDelta().y();
  if (turn == 0) {
    event->ignore();
    return;
  }
  // One line step per notch, at least one per event; toward the user (a
  // negative turn) scrolls down.
  const int notches = std::max(1, std::abs(turn) / kWheelNotch);
  ScrollBy((turn < 0 ? 1 : -1) * notches * LineStep());
  event->accept();
}

void CDlgFrameMarkerList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int barWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  scrollBar_->setGeometry(width() - barWidth, 0, barWidth, height());
  for (CDlgFrameMarkerListEntry* entry : entries_) entry->resize(EntryWidth(), entry->height());
  UpdateScrollBar();
}

int CDlgFrameMarkerList::EntryWidth() const {
  // Entries leave room for the scroll bar and a small gap before it.
  const int barWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  return std::max(0, width() - barWidth - 3);
}
