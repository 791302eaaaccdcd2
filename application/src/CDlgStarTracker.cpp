#include "CDlgStarTracker.h"

#include <algorithm>

#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>

#include "DialogUnits.h"
#include "NotificationService.h"
#include "NotificationTopics.h"
#include "TrackerService.h"

namespace {

// The designed layout, in dialog units: the switch on the left, the two
// result lines beside it.
constexpr int kMargin = 7;
constexpr int kSwitchWidth = 81;
constexpr int kColumnGap = 6;
constexpr int kLineWidth = 210;
constexpr int kLineHeight = 10;
constexpr int kLineGap = 5;
constexpr int kDialogHeight = 48;

// The widest result line a large frame gives (an offset never exceeds half
// the search window); the lines are at least this wide so that no result is
// cut off.
const QString kWidestResult = QStringLiteral("Center (99999, 99999), Offset (-99.9, -99.9)");

}  // namespace

CDlgStarTracker::CDlgStarTracker(libtavrinfile::TrackerService& tracker, libtavrinbase::NotificationService& bus,
                                 QWidget* parent)
    : QDialog(parent),
      tracker_(tracker),
      bus_(bus),
      trackingSwitch_(new QCheckBox(QStringLiteral("Enable tracking"), this)),
      resultLine_(new QLabel(QStringLiteral("Center = (x, y), Offset = (x, y)"), this)),
      pixelCountLine_(new QLabel(QStringLiteral("nofpixels"), this)) {
  setWindowTitle(QStringLiteral("Star Tracker"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  const QFont& dialogFont = font();
  auto dluX = [&](int units) { return DialogUnits::ToPixelsX(units, dialogFont); };
  auto dluY = [&](int units) { return DialogUnits::ToPixelsY(units, dialogFont); };
  const int lineWidth = std::max(dluX(kLineWidth), QFontMetrics(dialogFont).horizontalAdvance(kWidestResult) + 4);
  for (QLabel* line : {resultLine_, pixelCountLine_}) {
    line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    line->setMinimumWidth(lineWidth);
    line->setMinimumHeight(dluY(kLineHeight));
  }
  trackingSwitch_->setMinimumWidth(dluX(kSwitchWidth));

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(dluX(kMargin), dluY(kMargin), dluX(kMargin), dluY(kMargin));
  layout->setHorizontalSpacing(dluX(kColumnGap));
  layout->setVerticalSpacing(dluY(kLineGap));
  layout->addWidget(trackingSwitch_, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
  layout->addWidget(resultLine_, 0, 1);
  layout->addWidget(pixelCountLine_, 1, 1);
  layout->setRowStretch(2, 1);
  layout->setColumnStretch(1, 1);
  // The window has one size: the designed one, or more when the font needs it.
  const QSize designed(dluX(2 * kMargin + kSwitchWidth + kColumnGap) + lineWidth, dluY(kDialogHeight));
  setFixedSize(designed.expandedTo(layout->totalMinimumSize()));

  connect(trackingSwitch_, &QCheckBox::clicked, this, &CDlgStarTracker::OnTrackingSwitchClicked);
  bus_.Subscribe(this, libtavrinbase::kTopicTrackerServiceDataChanged);
  Refresh();
}

CDlgStarTracker::~CDlgStarTracker() { bus_.Unsubscribe(this); }

void CDlgStarTracker::OnNotification(std::string topic, const void*) {
  if (topic == libtavrinbase::kTopicTrackerServiceDataChanged) Refresh();
}

void CDlgStarTracker::OnTrackingSwitchClicked(bool ticked) {
  // The tracker announces the switch, and that announcement refreshes the
  // dialog, so the box always shows the tracker's own state.
  tracker_.SetEnabled(ticked);
}

void CDlgStarTracker::Refresh() {
  trackingSwitch_->setChecked(tracker_.Enabled());
  resultLine_->setText(QString::asprintf("Center (%d, %d), Offset (%.1f, %.1f)", tracker_.CentreX(),
                                         tracker_.CentreY(), tracker_.OffsetX(), tracker_.OffsetY()));
  pixelCountLine_->setText(QString::asprintf("Number of star pixels: %d", tracker_.StarPixelCount()));
}
