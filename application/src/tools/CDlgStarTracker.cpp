#include "CDlgStarTracker.h"

#include <algorithm>

#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>

#include "DialogUnits.h"
#include "NotificationService.h"
#include "NotificationTopics.h"
#include "ShiftClickNote.h"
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

const QString kPicksTheStar = QStringLiteral("Shift-click in the picture sets the star to track.");
const QString kTrackingOff = QStringLiteral("Enable tracking, then Shift-click the star to track in the picture.");

}  // namespace

CDlgStarTracker::CDlgStarTracker(libtavrinfile::TrackerService& tracker, libtavrinbase::NotificationService& bus,
                                 QWidget* parent)
    : QDialog(parent),
      tracker_(tracker),
      bus_(bus),
      trackingSwitch_(new QCheckBox(QStringLiteral("Enable tracking"), this)),
      resultLine_(new QLabel(QStringLiteral("Center = (x, y), Offset = (x, y)"), this)),
      pixelCountLine_(new QLabel(QStringLiteral("nofpixels"), this)),
      shiftClickNote_(new ShiftClickNote(kTrackingOff, this)) {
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
  layout->addWidget(shiftClickNote_, 2, 0, 1, 2);
  layout->setRowStretch(3, 1);
  layout->setColumnStretch(1, 1);
  // The window has one size: the designed one, or more when the font and the
  // Shift-click line need it.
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
  shiftClickNote_->SetTakenText(tracker_.Enabled() ? kPicksTheStar : kTrackingOff);
}

void CDlgStarTracker::OnStarClicked(const PictureClick& click) {
  if (tracker_.Enabled()) tracker_.SetCentre(click.pixel.x(), click.pixel.y());
}

void CDlgStarTracker::SetTakesShiftClicks(bool takes) { shiftClickNote_->SetTaken(takes); }
