/*
 * Draws one row of the marker list: three labels holding the marker's name, its type, size and
 * colour, and its frame range, on a background that turns white while the marker is the service's
 * selected one. The owning list sets the marker with SetMarker and fills the labels with
 * FillTexts. The entry follows selection changes from the bus itself, and a left press followed by
 * a release toggles the selection through the service.
 */
#include "CDlgFrameMarkerListEntry.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <QLabel>
#include <QMouseEvent>
#include <QPalette>

#include "DialogUnits.h"
#include "FrameMarker.h"
#include "FrameMarkerService.h"
#include "IMarkedVideo.h"
#include "NotificationService.h"
#include "NotificationTopics.h"

using libtavrinfile::FrameMarker;

namespace {

// Entry size and label column, in dialog units.
constexpr int kEntryWidth = 167;
constexpr int kEntryHeight = 44;
constexpr int kLabelLeft = 7;
constexpr int kLabelHeight = 8;

// Unknown sizes and colours show as "?".
const char* SizeName(int32_t size) {
  switch (size) {
    case FrameMarker::kSmall:
      return "Small";
    case FrameMarker::kMedium:
      return "Medium";
    case FrameMarker::kLarge:
      return "Large";
    default:
      return "?";
  }
}

const char* ColorName(int32_t color) {
  switch (color) {
    case FrameMarker::kWhite:
      return "White";
    case FrameMarker::kYellow:
      return "Yellow";
    case FrameMarker::kRed:
      return "Red";
    case FrameMarker::kGreen:
      return "Green";
    default:
      return "?";
  }
}

}  // namespace

CDlgFrameMarkerListEntry::CDlgFrameMarkerListEntry(libtavrinfile::FrameMarkerService& service, QWidget* parent)
    : QWidget(parent), service_(service) {
  setAutoFillBackground(true);
  const QFont& dialogFont = font();
  // Width and height come from dialog units of the entry's font; DefaultHeight is static so that
  // the list can know an entry's height before any entry exists.
  resize(DialogUnits::ToPixelsX(kEntryWidth, dialogFont), DefaultHeight(dialogFont));

  auto makeLabel = [this](const char* objectName, const char* text) {
    auto* label = new QLabel(QString::fromLatin1(text), this);
    label->setObjectName(QString::fromLatin1(objectName));
    // Clicks on the texts select the entry as clicks on its background do.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
  };
  nameLabel_ = makeLabel("markerName", "Marker XY");
  infoLabel_ = makeLabel("markerInfo", "Marker Info");
  framesLabel_ = makeLabel("markerFrames", "Marker Info2");

  // Labels are placed here once and again on every resize, since their width follows the entry's
  // width.
  LayOutLabels();

  service_.Bus().Subscribe(this, libtavrinbase::kTopicSelectedFrameMarkerChanged);
}

CDlgFrameMarkerListEntry::~CDlgFrameMarkerListEntry() { service_.Bus().Unsubscribe(this); }

int CDlgFrameMarkerListEntry::DefaultHeight(const QFont& font) { return DialogUnits::ToPixelsY(kEntryHeight, font); }

void CDlgFrameMarkerListEntry::SetMarker(FrameMarker* marker) {
  marker_ = marker;
  // The highlight is set at once because the subscription reports only later selection changes; a
  // nullptr marker clears it.
  SetHighlighted(marker_ != nullptr && marker_ == service_.Selected());
}

void CDlgFrameMarkerListEntry::FillTexts() {
  if (marker_ == nullptr) {
    nameLabel_->clear();
    infoLabel_->clear();
    framesLabel_->clear();
    return;
  }
  nameLabel_->setText(QString::fromUtf8(marker_->Name()));
  const std::string_view typeName = FrameMarker::TypeName(marker_->Type());
  // TypeName returns a string_view, so its length is passed rather than relying on a terminator.
  infoLabel_->setText(QStringLiteral("%1 %2 %3")
                          .arg(QString::fromLatin1(typeName.data(), qsizetype(typeName.size())),
                               QString::fromLatin1(SizeName(marker_->Size())),
                               QString::fromLatin1(ColorName(marker_->Color()))));
  // A first or last frame of 0 or less leaves that end of the range open.
  const int32_t first = marker_->FirstFrame() > 0 ? marker_->FirstFrame() : 1;
  // An open end falls back to the file's frame count, or 0 without a file: LastFrame -1 with 500
  // frames shows "Frames 1 - 500", and without a file "Frames 1 - 0".
  int32_t last = marker_->LastFrame();
  if (last <= 0) {
    const libtavrinfile::IMarkedVideo* video = service_.File();
    last = video != nullptr ? video->MarkedFrameCount() : 0;
  }
  framesLabel_->setText(QStringLiteral("Frames %1 - %2").arg(first).arg(last));
}

void CDlgFrameMarkerListEntry::OnNotification(std::string topic, const void*) {
  if (topic == libtavrinbase::kTopicSelectedFrameMarkerChanged) {
    SetHighlighted(marker_ != nullptr && marker_ == service_.Selected());
  }
}

void CDlgFrameMarkerListEntry::SetHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  // A palette with no role set inherits every colour from the list.
  QPalette colours;
  if (highlighted_) {
    colours.setColor(QPalette::Window, Qt::white);
    // Dark text on the white background also under a dark desktop theme.
    colours.setColor(QPalette::WindowText, Qt::black);
  }
  setPalette(colours);
  update();
}

void CDlgFrameMarkerListEntry::ToggleSelection() {
  if (marker_ == nullptr) return;
  // Clicking the entry of the selected marker deselects it; clicking any other entry selects that
  // entry's marker.
  service_.SelectMarker(marker_ == service_.Selected() ? nullptr : marker_);
}

void CDlgFrameMarkerListEntry::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  // The pointer stays with this entry until the button is released, even
  // outside it, as a captured pointer does.
  pressed_ = true;
  event->accept();
}

void CDlgFrameMarkerListEntry::mouseReleaseEvent(QMouseEvent* event) {
  // A release without a matching left press on this entry goes to the base class and selects
  // nothing; where the pointer is at release is not checked.
  if (event->button() != Qt::LeftButton || !pressed_) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  pressed_ = false;
  event->accept();
  ToggleSelection();
}

void CDlgFrameMarkerListEntry::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOutLabels();
}

void CDlgFrameMarkerListEntry::LayOutLabels() {
  // The labels span the entry with the same margin on both sides.
  const QFont& dialogFont = font();
  const int left = DialogUnits::ToPixelsX(kLabelLeft, dialogFont);
  const int labelWidth = std::max(0, width() - 2 * left);
  // Rows start 7 units down and 11 apart, at 7, 18 and 29 of the entry's 44 units, and each row is
  // at least one font line tall.
  int top = DialogUnits::ToPixelsY(7, dialogFont);
  const int step = DialogUnits::ToPixelsY(11, dialogFont);
  const int labelHeight = std::max(DialogUnits::ToPixelsY(kLabelHeight, dialogFont), fontMetrics().height());
  for (QLabel* label : {nameLabel_, infoLabel_, framesLabel_}) {
    label->setGeometry(left, top, labelWidth, labelHeight);
    top += step;
  }
}
