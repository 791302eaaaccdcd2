// Which tool window a Shift-click on the picture goes to: the one shown or
// clicked last that is still visible, none when all are closed; and the
// line in each window that says whether it takes the clicks.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include "AdvFixtures.h"
#include "CDlgFrameMarkers.h"
#include "CDlgLightCurve.h"
#include "CDlgStarTracker.h"
#include "COrbicastApp.h"
#include "COrbicastDoc.h"
#include "COrbicastView.h"
#include "CommandIds.h"
#include "FrameMarker.h"
#include "FrameMarkerService.h"
#include "ID2dCallback.h"
#include "ScriptedPrompt.h"
#include "ShiftClickNote.h"
#include "TestSettings.h"
#include "TrackerService.h"

namespace {

using libtavrinfile::FrameMarkerService;
using libtavrinfile::FramePosition;
using libtavrinfile::TrackerService;

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;
// The frame shown at twice its size: device point (2x, 2y) is pixel (x, y).
const QRect kDevice(0, 0, 2 * kWidth, 2 * kHeight);
const QRect kImage(0, 0, kWidth, kHeight);

uint16_t Sky(int frame, uint32_t x, uint32_t y) { return static_cast<uint16_t>(1000 + x + y + frame); }

}  // namespace

class ShiftClickTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void clickGoesToTheWindowUsedLast();
  void onlyTheReceivingWindowSaysItTakesTheClicks();
  void trackerWindowTakesNoStarWhileTrackingIsOff();

 private:
  template <typename Dialog>
  Dialog& Show(int command);
  // Waits until the window system has made `window` the active window, as
  // a click into it does.
  static bool Active(QWidget& window) {
    return QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; });
  }
  static bool Activate(QWidget& window) {
    window.activateWindow();
    return Active(window);
  }
  void ShiftClick(int x, int y) {
    app_->view()->OnDisplayClick(ID2dCallback::kShiftFlag, QPoint(2 * x, 2 * y), kDevice, kImage);
  }
  FramePosition MarkerAt() const { return FrameMarkerService::Instance().Selected()->PositionAt(3); }
  QPoint TrackerCentre() const {
    return QPoint(TrackerService::Instance().CentreX(), TrackerService::Instance().CentreY());
  }

  QTemporaryDir folder_;
  std::unique_ptr<TestSettings> settings_;
  QString recording_;
  std::unique_ptr<ScriptedPrompt> prompt_;
  std::unique_ptr<COrbicastApp> app_;
};

void ShiftClickTest::initTestCase() {
  QVERIFY(folder_.isValid());
  settings_ = std::make_unique<TestSettings>();
  recording_ = folder_.filePath(QStringLiteral("sky.adv"));
  QVERIFY(AdvFixtures::WriteCustom(recording_, 5, kWidth, kHeight, 40'000'000, Sky));
}

void ShiftClickTest::init() {
  prompt_ = std::make_unique<ScriptedPrompt>();
  app_ = std::make_unique<COrbicastApp>(*prompt_);
  QVERIFY(app_->InitInstance({QStringLiteral("tavrin-video-tools"), recording_}));
  prompt_->Clear();
  QVERIFY(app_->document()->ReadFrame(2));  // frame number 3
  TrackerService::Instance().SetEnabled(true);
}

void ShiftClickTest::cleanup() {
  TrackerService::Instance().SetEnabled(false);
  app_.reset();
  prompt_.reset();
}

template <typename Dialog>
Dialog& ShiftClickTest::Show(int command) {
  app_->commands().Execute(command);
  auto* dialog = qobject_cast<Dialog*>(app_->toolDialog(command));
  Q_ASSERT(dialog != nullptr && dialog->isVisible());
  // The window system's answers to the showing (activation) arrive before
  // the user does anything else.
  QCoreApplication::processEvents();
  return *dialog;
}

void ShiftClickTest::clickGoesToTheWindowUsedLast() {
  auto& markers = Show<CDlgFrameMarkers>(command_id::kFrameMarkers);
  markers.AddMarker();
  ShiftClick(10, 11);
  QCOMPARE(MarkerAt(), (FramePosition{10, 11}));

  // A marker exists and the Star Tracker was opened after it: the star goes
  // to the tracker, and the marker stays.
  auto& tracker = Show<CDlgStarTracker>(command_id::kStarTracker);
  ShiftClick(30, 20);
  QCOMPARE(TrackerCentre(), QPoint(30, 20));
  QCOMPARE(MarkerAt(), (FramePosition{10, 11}));

  // The light curve, opened last, takes the stars.
  auto& curve = Show<CDlgLightCurve>(command_id::kLightCurve);
  ShiftClick(40, 25);
  QCOMPARE(curve.stars().size(), size_t{1});
  QCOMPARE(TrackerCentre(), QPoint(30, 20));

  // Closing it gives the clicks back to the window used before it.
  curve.close();
  ShiftClick(31, 21);
  QCOMPARE(TrackerCentre(), QPoint(31, 21));
  QCOMPARE(curve.stars().size(), size_t{1});

  // Clicking into the markers window makes it the one used last.
  QVERIFY(Activate(markers));
  ShiftClick(12, 13);
  QCOMPARE(MarkerAt(), (FramePosition{12, 13}));
  QCOMPARE(TrackerCentre(), QPoint(31, 21));
  QVERIFY(Activate(tracker));
  ShiftClick(32, 22);
  QCOMPARE(TrackerCentre(), QPoint(32, 22));
  QCOMPARE(MarkerAt(), (FramePosition{12, 13}));

  // A Tools command brings a window back as the one used last.
  tracker.close();
  markers.close();
  QVERIFY(app_->view()->starPicker() == nullptr);
  ShiftClick(5, 6);
  QCOMPARE(MarkerAt(), (FramePosition{12, 13}));
  QCOMPARE(TrackerCentre(), QPoint(32, 22));
  QCOMPARE(curve.stars().size(), size_t{1});
  Show<CDlgStarTracker>(command_id::kStarTracker);
  ShiftClick(33, 23);
  QCOMPARE(TrackerCentre(), QPoint(33, 23));
  QVERIFY(prompt_->questions().empty());
}

void ShiftClickTest::onlyTheReceivingWindowSaysItTakesTheClicks() {
  auto& markers = Show<CDlgFrameMarkers>(command_id::kFrameMarkers);
  QVERIFY(markers.shiftClickNote()->taken());
  QVERIFY(markers.shiftClickNote()->isEnabled());
  QCOMPARE(markers.shiftClickNote()->text(), QStringLiteral("Shift-click in the picture places the selected marker."));

  auto& tracker = Show<CDlgStarTracker>(command_id::kStarTracker);
  auto& curve = Show<CDlgLightCurve>(command_id::kLightCurve);
  const std::vector<ShiftClickNote*> notes = {markers.shiftClickNote(), tracker.shiftClickNote(),
                                              curve.shiftClickNote()};
  // The windows whose line says they take the clicks: their own text, not
  // greyed; every other line greyed and pointing elsewhere (-1 if a line
  // says one thing and shows another).
  const auto takers = [&] {
    QList<int> taking;
    for (size_t i = 0; i < notes.size(); ++i) {
      const bool looksTaken = notes[i]->isEnabled() && notes[i]->text() != ShiftClickNote::kElsewhereText;
      const bool looksElsewhere = !notes[i]->isEnabled() && notes[i]->text() == ShiftClickNote::kElsewhereText;
      if (looksTaken == looksElsewhere || looksTaken != notes[i]->taken()) return QList<int>{-1};
      if (looksTaken) taking << int(i);
    }
    return taking;
  };
  QCOMPARE(takers(), QList<int>{2});
  QCOMPARE(curve.shiftClickNote()->text(), QStringLiteral("Shift-click in the picture adds a star."));
  curve.hide();
  QCOMPARE(takers(), QList<int>{1});
  QCOMPARE(tracker.shiftClickNote()->text(), QStringLiteral("Shift-click in the picture sets the star to track."));
  tracker.hide();
  QCOMPARE(takers(), QList<int>{0});
  markers.hide();
  QCOMPARE(takers(), QList<int>{});
  Show<CDlgLightCurve>(command_id::kLightCurve);
  QCOMPARE(takers(), QList<int>{2});
}

void ShiftClickTest::trackerWindowTakesNoStarWhileTrackingIsOff() {
  auto& tracker = Show<CDlgStarTracker>(command_id::kStarTracker);
  TrackerService::Instance().SetEnabled(false);
  // The window says what the click needs.
  QCOMPARE(tracker.shiftClickNote()->text(),
           QStringLiteral("Enable tracking, then Shift-click the star to track in the picture."));
  const QPoint before = TrackerCentre();
  ShiftClick(20, 20);
  QCOMPARE(TrackerCentre(), before);
  tracker.trackingSwitch()->click();
  QVERIFY(TrackerService::Instance().Enabled());
  QCOMPARE(tracker.shiftClickNote()->text(), QStringLiteral("Shift-click in the picture sets the star to track."));
  ShiftClick(20, 20);
  QCOMPARE(TrackerCentre(), QPoint(20, 20));
}

QTEST_MAIN(ShiftClickTest)
#include "ShiftClickTest.moc"
