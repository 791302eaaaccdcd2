#include "CDlgFrameMarkers.h"

#include <algorithm>

#include <QLabel>
#include <QPushButton>

#include "AdvFrame.h"
#include "CDlgFrameMarkerDetails.h"
#include "CDlgFrameMarkerList.h"
#include "DialogUnits.h"
#include "FrameMarker.h"
#include "FrameMarkerService.h"
#include "IMarkedVideo.h"
#include "NotificationService.h"
#include "NotificationTopics.h"
#include "ShiftClickNote.h"

using libtavrinfile::FrameMarker;

namespace {

// Free space right of the visible panel, in pixels: the window manager adds
// its own frame around the client area.
constexpr int kRightMargin = 12;
// Space between the list and the details, in pixels.
constexpr int kPanelGap = 8;
// The smallest height that still shows the list's first entry.
constexpr int kMinimumListHeight = 60;

}  // namespace

CDlgFrameMarkers::CDlgFrameMarkers(libtavrinfile::FrameMarkerService& service, QWidget* parent)
    : QDialog(parent), service_(service) {
  setWindowTitle(QStringLiteral("Frame Markers"));
  setSizeGripEnabled(false);
  const QFont& dialogFont = font();
  resize(DialogUnits::ToPixelsX(385, dialogFont), DialogUnits::ToPixelsY(284, dialogFont));

  markersLabel_ = new QLabel(QStringLiteral("Markers"), this);
  QRect labelArea = DialogUnits::ToPixels(7, 10, 60, 8, dialogFont);
  labelArea.setHeight(std::max(labelArea.height(), markersLabel_->fontMetrics().height()));
  markersLabel_->setGeometry(labelArea);

  addButton_ = new QPushButton(QStringLiteral("+"), this);
  addButton_->setObjectName(QStringLiteral("addMarkerButton"));
  addButton_->setToolTip(QStringLiteral("Add a frame marker"));
  // Return in the details' edits must not add markers.
  addButton_->setAutoDefault(false);
  addButton_->setGeometry(DialogUnits::ToPixels(124, 7, 22, 14, dialogFont));
  connect(addButton_, &QPushButton::clicked, this, &CDlgFrameMarkers::AddMarker);

  listArea_ = DialogUnits::ToPixels(7, 27, 139, 250, dialogFont);
  detailsArea_ = DialogUnits::ToPixels(151, 7, 227, 270, dialogFont);
  detailsArea_.setLeft(listArea_.x() + listArea_.width() + kPanelGap);
  // Whether Shift-clicks come here, above the list, which moves down by as much.
  shiftClickNote_ = new ShiftClickNote(QStringLiteral("Shift-click in the picture places the selected marker."), this);
  const int noteHeight = shiftClickNote_->minimumHeight();
  shiftClickNote_->setGeometry(listArea_.x(), listArea_.y(), listArea_.width(), noteHeight);
  listArea_.setTop(listArea_.y() + noteHeight + kPanelGap / 2);
  // The list reaches down to the window's bottom edge less this margin.
  listBottomMargin_ = DialogUnits::ToPixelsY(4, dialogFont);

  service_.Bus().Subscribe(this, libtavrinbase::kTopicSelectedFrameMarkerChanged);
  list_ = new CDlgFrameMarkerList(service_, this);
  details_ = new CDlgFrameMarkerDetails(service_, this);
  selected_ = service_.Selected();
  setMinimumHeight(listArea_.y() + kMinimumListHeight + listBottomMargin_);
  PlacePanels();
  UpdateWidth();
}

CDlgFrameMarkers::~CDlgFrameMarkers() {
  service_.Bus().Unsubscribe(this);
  // The panels go first, so that taking the markers out of the service
  // below reaches no window of this one.
  delete list_;
  delete details_;
  for (const std::unique_ptr<FrameMarker>& marker : markers_) {
    const std::vector<FrameMarker*>& listed = service_.Markers();
    if (std::find(listed.begin(), listed.end(), marker.get()) != listed.end() || service_.Selected() == marker.get()) {
      service_.RemoveMarker(marker.get());
    }
  }
}

int CDlgFrameMarkers::WidthWithSelection() const { return detailsArea_.x() + detailsArea_.width() + kRightMargin; }

int CDlgFrameMarkers::WidthWithoutSelection() const { return listArea_.x() + listArea_.width() + kRightMargin; }

void CDlgFrameMarkers::UpdateWidth() {
  // Minimum and maximum width alike, so that only the height can be changed.
  setFixedWidth(selected_ != nullptr ? WidthWithSelection() : WidthWithoutSelection());
  // Hidden as well as cut off, so that the Tab key does not reach controls
  // beyond the window's edge.
  details_->setVisible(selected_ != nullptr);
}

void CDlgFrameMarkers::PlacePanels() {
  list_->setGeometry(listArea_.x(), listArea_.y(), listArea_.width(),
                     std::max(0, height() - listArea_.y() - listBottomMargin_));
  details_->setGeometry(detailsArea_);
}

void CDlgFrameMarkers::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  PlacePanels();
}

void CDlgFrameMarkers::OnNotification(std::string topic, const void*) {
  if (topic != libtavrinbase::kTopicSelectedFrameMarkerChanged) return;
  FrameMarker* now = service_.Selected();
  const bool layoutChanges = (now == nullptr) != (selected_ == nullptr);
  selected_ = now;
  if (layoutChanges) UpdateWidth();
}

void CDlgFrameMarkers::OnStarClicked(const PictureClick& click) {
  FrameMarker* marker = service_.Selected();
  if (marker == nullptr || click.frameNumber < 1) return;
  marker->SetPosition(click.frameNumber, click.frameCount, click.pixel.x(), click.pixel.y());
}

void CDlgFrameMarkers::SetTakesShiftClicks(bool takes) { shiftClickNote_->SetTaken(takes); }

void CDlgFrameMarkers::AddMarker() {
  const QString name = QStringLiteral("New Frame Marker %1").arg(nextMarkerNumber_++);
  markers_.push_back(std::make_unique<FrameMarker>(service_));
  FrameMarker* marker = markers_.back().get();
  marker->SetName(name.toUtf8().toStdString());
  const libtavrinfile::IMarkedVideo* video = service_.File();
  const std::optional<int32_t> shown = video != nullptr ? video->ShownFrameIndex() : std::nullopt;
  marker->StartAtFrame(shown ? *shown + 1 : 1);
  service_.AddMarker(marker);
  service_.SelectMarker(marker);
}
