// The star tracker dialog: what it shows of the tracker, the switch that
// turns tracking on and off, its refresh on the tracker's announcements, and
// the Tools command that shows it.

#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include "AdvFixtures.h"
#include "CDlgStarTracker.h"
#include "COrbicastApp.h"
#include "CommandIds.h"
#include "NotificationService.h"
#include "NotificationTopics.h"
#include "ScriptedPrompt.h"
#include "TestSettings.h"
#include "TrackerService.h"

namespace {

using libtavrinbase::NotificationService;
using libtavrinfile::TrackerService;

constexpr int32_t kFrameWidth = 160;
constexpr int32_t kFrameHeight = 240;

// A flat frame of 1000 with one star pixel of 60000 at (x, y).
std::vector<uint16_t> OneStarFrame(int32_t x, int32_t y) {
  std::vector<uint16_t> pixels(static_cast<size_t>(kFrameWidth * kFrameHeight), 1000);
  pixels[static_cast<size_t>(y * kFrameWidth + x)] = 60000;
  return pixels;
}

// A tracker on a bus of its own, so that no test sees another's state.
struct Rig {
  NotificationService bus;
  TrackerService tracker{bus};
  CDlgStarTracker dialog{tracker, bus};

  QString result() const { return dialog.resultLine()->text(); }
  QString pixelCount() const { return dialog.pixelCountLine()->text(); }
};

}  // namespace

class StarTrackerDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void showsTheUntouchedTracker();
  void switchTurnsTrackingOnAndOff();
  void textsFollowTheTrackerAnnouncement();
  void windowHasOneSizeThatFitsItsTexts();
  void commandShowsTheSameWindowTwice();

 private:
  QTemporaryDir folder_;
  std::unique_ptr<TestSettings> settings_;
};

void StarTrackerDialogTest::initTestCase() {
  QVERIFY(folder_.isValid());
  settings_ = std::make_unique<TestSettings>();
}

void StarTrackerDialogTest::showsTheUntouchedTracker() {
  Rig rig;
  QCOMPARE(rig.dialog.windowTitle(), QStringLiteral("Star Tracker"));
  QCOMPARE(rig.dialog.trackingSwitch()->text(), QStringLiteral("Enable tracking"));
  QVERIFY(!rig.dialog.trackingSwitch()->isChecked());
  QCOMPARE(rig.result(), QStringLiteral("Center (167, 318), Offset (-1.0, -1.0)"));
  QCOMPARE(rig.pixelCount(), QStringLiteral("Number of star pixels: 0"));
  QCOMPARE(rig.bus.SubscriberCount(libtavrinbase::kTopicTrackerServiceDataChanged), size_t{1});
}

void StarTrackerDialogTest::switchTurnsTrackingOnAndOff() {
  Rig rig;
  rig.dialog.show();
  const std::vector<uint16_t> frame = OneStarFrame(100, 200);
  rig.tracker.SetFrame(frame.data(), kFrameWidth, kFrameHeight);
  rig.tracker.SetCentre(102, 197);

  // Ticking the box with a pending result measures at once.
  QTest::mouseClick(rig.dialog.trackingSwitch(), Qt::LeftButton);
  QVERIFY(rig.tracker.Enabled());
  QVERIFY(!rig.tracker.Pending());
  QVERIFY(rig.dialog.trackingSwitch()->isChecked());
  QCOMPARE(rig.result(), QStringLiteral("Center (102, 197), Offset (-2.0, 3.0)"));
  QCOMPARE(rig.pixelCount(), QStringLiteral("Number of star pixels: 1"));

  // Clearing it stops tracking and leaves the last result on display.
  QTest::mouseClick(rig.dialog.trackingSwitch(), Qt::LeftButton);
  QVERIFY(!rig.tracker.Enabled());
  QVERIFY(!rig.dialog.trackingSwitch()->isChecked());
  QCOMPARE(rig.result(), QStringLiteral("Center (102, 197), Offset (-2.0, 3.0)"));
  QCOMPARE(rig.pixelCount(), QStringLiteral("Number of star pixels: 1"));

  // The keyboard works the switch too.
  rig.dialog.trackingSwitch()->setFocus();
  QTest::keyClick(rig.dialog.trackingSwitch(), Qt::Key_Space);
  QVERIFY(rig.tracker.Enabled());
}

void StarTrackerDialogTest::textsFollowTheTrackerAnnouncement() {
  Rig rig;
  const std::vector<uint16_t> frame = OneStarFrame(100, 200);
  rig.tracker.SetFrame(frame.data(), kFrameWidth, kFrameHeight);
  // Moving the window while tracking is off announces nothing, so the
  // dialog still shows the old centre; other topics do not refresh it.
  rig.tracker.SetCentre(100, 200);
  rig.bus.Publish(libtavrinbase::kTopicFrameChanged);
  QCOMPARE(rig.result(), QStringLiteral("Center (167, 318), Offset (-1.0, -1.0)"));

  rig.bus.Publish(libtavrinbase::kTopicTrackerServiceDataChanged);
  QCOMPARE(rig.result(), QStringLiteral("Center (100, 200), Offset (-1.0, -1.0)"));

  // Switched on elsewhere: the tracker measures and announces, the box and
  // the lines follow.
  rig.tracker.SetEnabled(true);
  QVERIFY(rig.dialog.trackingSwitch()->isChecked());
  QCOMPARE(rig.result(), QStringLiteral("Center (100, 200), Offset (0.0, 0.0)"));
  QCOMPARE(rig.pixelCount(), QStringLiteral("Number of star pixels: 1"));

  // A new frame while tracking measures again.
  const std::vector<uint16_t> drifted = OneStarFrame(110, 195);
  rig.tracker.SetFrame(drifted.data(), kFrameWidth, kFrameHeight);
  QCOMPARE(rig.result(), QStringLiteral("Center (100, 200), Offset (10.0, -5.0)"));

  // A dialog that is gone hears nothing more.
  {
    NotificationService bus;
    TrackerService tracker(bus);
    { CDlgStarTracker gone(tracker, bus); }
    QCOMPARE(bus.SubscriberCount(libtavrinbase::kTopicTrackerServiceDataChanged), size_t{0});
    tracker.SetEnabled(false);
  }
}

void StarTrackerDialogTest::windowHasOneSizeThatFitsItsTexts() {
  Rig rig;
  const QSize size = rig.dialog.size();
  QCOMPARE(rig.dialog.minimumSize(), size);
  QCOMPARE(rig.dialog.maximumSize(), size);

  // A centre far out and a large offset still fit their line in full.
  rig.tracker.SetCentre(99999, -99999);
  rig.tracker.SetEnabled(false);
  rig.dialog.show();
  QLabel& line = *rig.dialog.resultLine();
  QCOMPARE(line.text(), QStringLiteral("Center (99999, -99999), Offset (-1.0, -1.0)"));
  QVERIFY(line.width() >= line.fontMetrics().horizontalAdvance(line.text()));
  QVERIFY(line.geometry().right() < rig.dialog.width());
  QVERIFY(!line.geometry().intersects(rig.dialog.trackingSwitch()->geometry()));
  QVERIFY(!line.geometry().intersects(rig.dialog.pixelCountLine()->geometry()));
  QCOMPARE(rig.dialog.size(), size);
}

void StarTrackerDialogTest::commandShowsTheSameWindowTwice() {
  ScriptedPrompt prompt;
  COrbicastApp app(prompt);
  QVERIFY(app.InitInstance({QStringLiteral("tavrin-video-tools")}));
  prompt.Clear();
  QVERIFY(app.commands().Action(command_id::kStarTracker)->isEnabled());

  QVERIFY(app.commands().Execute(command_id::kStarTracker));
  auto* dialog = qobject_cast<CDlgStarTracker*>(app.toolDialog(command_id::kStarTracker));
  QVERIFY(dialog != nullptr);
  QVERIFY(dialog->isVisible());
  QVERIFY(!dialog->isModal());
  dialog->close();
  QVERIFY(!dialog->isVisible());

  QVERIFY(app.commands().Execute(command_id::kStarTracker));
  QCOMPARE(app.toolDialog(command_id::kStarTracker), dialog);
  QVERIFY(dialog->isVisible());

  // It shows the process-wide tracker, which the player view drives.
  TrackerService& tracker = TrackerService::Instance();
  tracker.SetCentre(120, 130);
  tracker.SetEnabled(false);
  QCOMPARE(dialog->resultLine()->text(), QStringLiteral("Center (120, 130), Offset (-1.0, -1.0)"));
  QVERIFY(prompt.questions().empty());
}

QTEST_MAIN(StarTrackerDialogTest)
#include "StarTrackerDialogTest.moc"
