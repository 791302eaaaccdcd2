// The player view on real recordings: the frame number box, the zoom text,
// the keys, stepping across a damaged frame, playback against a clock the
// test moves, what a new file resets, and the rendering (levels, markers,
// tracker offsets, pixels equal to the export's).

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "AdvFile.h"
#include "AdvFixtures.h"
#include "AdvFrame.h"
#include "CD2DControl.h"
#include "CDlgD2d.h"
#include "CHistogramControl.h"
#include "COrbicastDoc.h"
#include "COrbicastView.h"
#include "CPlayerControlsControl.h"
#include "ContextMenuManager.h"
#include "DynamicLayout.h"
#include "FrameChangeCounter.h"
#include "FrameMarker.h"
#include "FrameMarkerService.h"
#include "FrameNumberText.h"
#include "HeadlessFramePreprocessor.h"
#include "Histogram.h"
#include "IFrameMarkerDrawingProvider.h"
#include "MarkerCompositor.h"
#include "NotificationService.h"
#include "OverlayGeometry.h"
#include "PlaybackClock.h"
#include "RecentFileList.h"
#include "RecordingFixtures.h"
#include "ScriptedPrompt.h"
#include "SingleDocTemplate.h"
#include "TestSettings.h"
#include "TrackerService.h"
#include "ZoomText.h"

namespace {

using libtavrinfile::FrameMarker;
using libtavrinfile::FrameMarkerService;
using libtavrinfile::MarkerCompositor;
using libtavrinfile::TrackerService;

// The view reads time only through this clock, so playback advances only when a test sets `now`.
class TestClock : public IPlaybackClock {
 public:
  int64_t NowMilliseconds() const override { return now; }
  int64_t now = 1'000'000;
};

// The view with a count of its renderings (every Preprocess ends in DrawFrameMarkers).
class CountingView : public COrbicastView {
 public:
  using COrbicastView::COrbicastView;
  // Counts, then draws as the base does, so the rendering is unchanged.
  void DrawFrameMarkers(uint32_t* output, int32_t width, int32_t height, bool bottomUp) override {
    ++renders;
    COrbicastView::DrawFrameMarkers(output, width, height, bottomUp);
  }
  int renders = 0;
};

struct Rig {
  ScriptedPrompt prompt;
  RecentFileList recent{4};
  ContextMenuManager menus;
  COrbicastDoc document{prompt};
  CountingView view{document, menus};
  QString windowTitle;
  // Captures `this`; windowTitle is declared before docTemplate, so it exists before any title can
  // arrive.
  SingleDocTemplate docTemplate{document, view, recent, [this](const QString& title) { windowTitle = title; }};
  TestClock clock;

  Rig() {
    view.SetPlaybackClock(&clock);
    view.resize(view.formSize());
    view.show();
    docTemplate.NewDocument();
  }
  void Press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(target, key, modifiers);
  }
  // Calls the timer handler directly at the given time instead of waiting for the QTimer.
  void Tick(int64_t atMs) {
    clock.now = atMs;
    view.OnPlaybackTimer();
  }
};

// Marker pictures for the compositor tests: a filled square of one colour
// with a transparent (0) centre pixel.
class SquareDrawer : public libtavrinfile::IFrameMarkerDrawingProvider {
 public:
  // The buffer is width * height pixels. For a 48 x 48 picture the transparent centre is pixel
  // (24, 24).
  void DrawMarker(const FrameMarker&, uint32_t* pixels, int32_t width, int32_t height) override {
    ++draws;
    std::fill(pixels, pixels + size_t(width) * size_t(height), colour);
    pixels[size_t(height / 2) * size_t(width) + size_t(width / 2)] = 0;
  }
  uint32_t colour = 0x00FF8000;
  // Counts the pictures drawn, so the tests can see a picture being reused instead of drawn again.
  int draws = 0;
};

// The SER recordings of the tests: three 8 x 6 frames of 16 bits.
tavrintest::SerLayout SerOfThree() {
  tavrintest::SerLayout ser;
  ser.width = 8;
  ser.height = 6;
  ser.frameCount = ser.framesWritten = 3;
  return ser;
}

// The 16-bit frame the rendering tests use: a ramp with a saturated corner.
uint16_t RampPixel(int frame, uint32_t x, uint32_t y) {
  // The saturated block covers x 0 to 3 and y 21 to 23, 12 pixels, all 65535. Frames only 6 rows
  // high never reach it.
  if (x < 4 && y > 20 && y < 24) return 65535;
  // For example, frame 2 at x 63, y 47 gives 800 + 2331 + 2491 + 1000 = 6622. Every value stays
  // below 65535.
  return static_cast<uint16_t>(800 + 37 * x + 53 * y + 500 * frame);
}

}  // namespace

class PlayerViewTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void textParsers_data();
  void textParsers();
  void frameNumberBox_data();
  void frameNumberBox();
  void zoomTextInTheView();
  void arrowsStopAtBothEnds();
  void pageKeysJumpWithinTheRecording();
  void arrowsStepWithFocusInEditFieldsWithoutMovingTheCaret();
  void steppingCrossesADamagedFrame();
  void statusBarShowsTheStartTimeOfEveryFrame();
  void serAndFitsFramesShowUprightWithTheirKnownTimes_data();
  void serAndFitsFramesShowUprightWithTheirKnownTimes();
  void playbackFollowsTheClock_data();
  void playbackFollowsTheClock();
  void playbackGoesOnPastADamagedFrameQuietly();
  void spaceTogglesPlaybackHoweverTheStripIsLaidOut_data();
  void spaceTogglesPlaybackHoweverTheStripIsLaidOut();
  void spaceWithoutARecordingDoesNothing();
  void playbackTimerRunsOnlyWhilePlaying();
  void reopeningResetsTheControls();
  void openingRendersTwiceWithThe998Levels();
  void viewPixelsEqualTheExportRendering_data();
  void viewPixelsEqualTheExportRendering();
  void markerFrameRanges_data();
  void markerFrameRanges();
  void markersAreClippedAtEveryEdge_data();
  void markersAreClippedAtEveryEdge();
  void bottomUpPlacesMarkersOnTheSamePicturePosition();
  void blendValues_data();
  void blendValues();
  void trackerLinkedOffset();
  void deletedMarkerLeavesThePicture();
  void shiftArrowsNudgeTheSelectedMarker();
  void pixelUnderAStillPointerFollowsTheFrame();
  void shiftClickMapping_data();
  void shiftClickMapping();
  void trackerBoxGeometry();
  void resizeTableAndNoOverlapAtMinimumSize();

 private:
  QString Path(const QString& name) const { return folder_.filePath(name); }
  QTemporaryDir folder_;
  std::unique_ptr<TestSettings> settings_;
};

void PlayerViewTest::initTestCase() {
  QVERIFY(folder_.isValid());
  settings_ = std::make_unique<TestSettings>();
  QVERIFY(AdvFixtures::WriteGood(Path("three.adv"), 3));
  QVERIFY(AdvFixtures::WriteGood(Path("fifteen.adv"), 15));
  QVERIFY(AdvFixtures::WriteWithDamagedFrame(Path("badsecond.adv"), 1));
  // 64 x 48 frames with 40 ms exposures.
  QVERIFY(AdvFixtures::WriteCustom(Path("ramp.adv"), 3, 64, 48, 40'000'000, RampPixel));
  // Content equal to ramp.adv at another path, for checking how levels depend on the path.
  QVERIFY(AdvFixtures::WriteCustom(Path("ramp2.adv"), 3, 64, 48, 40'000'000, RampPixel));
  // A 0.9 ms exposure, for the fallback period.
  QVERIFY(AdvFixtures::WriteCustom(Path("fast.adv"), 3, 8, 6, 900'000, RampPixel));

  // Three frames each: SER with frame times 25 ms apart, SER without
  // times, and a FITS cube of 40 ms exposures.
  tavrintest::SerLayout ser = SerOfThree();
  const uint64_t start = tavrintest::TicksOf(ser, 0);  // 2026-03-14 21:37:05.120
  // 250,000 ticks of 100 ns apart, that is, 25 ms between frames.
  ser.ticks = {start, start + 250'000, start + 500'000};
  QVERIFY(RecordingFixtures::WriteSer(Path("timed.ser"), ser));
  // Without the trailer the SER file carries no frame times.
  ser.trailer = false;
  QVERIFY(RecordingFixtures::WriteSer(Path("untimed.ser"), ser));
  QString output;
  // Writes a three-frame cube of 6 rows by 8 columns with 40 ms exposures. The script's output
  // becomes the failure message.
  QVERIFY2(RecordingFixtures::RunAstropy(
               folder_.path(),
               QStringLiteral("cube = np.stack([fitsValues(6, 8, k, 65535) for k in range(3)]).astype(np.uint16)\n"
                              "h = fits.PrimaryHDU(cube)\n"
                              "h.header['DATE-OBS'] = '2026-03-14T21:37:05.120'\n"
                              "h.header['EXPTIME'] = 0.04\n"
                              "h.writeto('cube.fits')\n"),
               output),
           qPrintable(output));
}

// ---------------------------------------------------------------------------
// Texts

void PlayerViewTest::textParsers_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("frameNumber");  // -1: not a number
  QTest::addColumn<int>("zoom");         // -1: ignored (no "%")
  QTest::addColumn<bool>("zoomReplaced");
  QTest::newRow("plain") << "12" << 12 << -1 << false;
  QTest::newRow("blanks and trailing text") << "  12abc" << 12 << -1 << false;
  QTest::newRow("empty") << "" << -1 << -1 << false;
  QTest::newRow("letters") << "abc" << -1 << -1 << false;
  // 99999999999 exceeds the largest 32-bit int, 2147483647, so it is not a frame number.
  QTest::newRow("too large for 32 bits") << "99999999999" << -1 << -1 << false;
  // 20 parses as a frame number, but a zoom below 25% is replaced by 100%.
  QTest::newRow("20%") << "20%" << 20 << 100 << true;
  QTest::newRow("25%") << "25%" << 25 << 25 << false;
  QTest::newRow("400%") << "400%" << 400 << 400 << false;
  // 400% is the largest zoom kept; 401% is replaced.
  QTest::newRow("401%") << "401%" << 401 << 100 << true;
  QTest::newRow("%") << "%" << -1 << 100 << true;
  // Too large as a number, so no frame number; as a zoom, replaced by 100%.
  QTest::newRow("huge%") << "1234567890123%" << -1 << 100 << true;
  // Without "%" the zoom parser gives nothing.
  QTest::newRow("150 without %") << "150" << 150 << -1 << false;
}

void PlayerViewTest::textParsers() {
  QFETCH(QString, text);
  QFETCH(int, frameNumber);
  QFETCH(int, zoom);
  QFETCH(bool, zoomReplaced);
  // The same text goes to both parsers, so each row shows how one input reads as a frame number
  // and as a zoom.
  const std::optional<int> number = FrameNumberText::Parse(text);
  QCOMPARE(number.value_or(-1), frameNumber);
  const std::optional<ZoomText::Result> parsed = ZoomText::Parse(text);
  QCOMPARE(parsed ? parsed->percent : -1, zoom);
  // Whether the zoom was replaced is only checked when a zoom was parsed.
  if (parsed) QCOMPARE(parsed->replaced, zoomReplaced);
}

// Typed numbers are one-based and indices zero-based. Every row starts at index 4, shown as "5".
void PlayerViewTest::frameNumberBox_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("expectedIndex");
  QTest::addColumn<QString>("shown");    // the box's text afterwards
  QTest::addColumn<QString>("message");  // the note for the status bar, if any
  QTest::newRow("0 changes nothing") << "0" << 4 << "5" << "Frame 0 is before the first frame, 1.";
  QTest::newRow("beyond the count") << "16" << 4 << "5" << "Frame 16 is past the last frame, 15.";
  QTest::newRow("negative") << "-3" << 4 << "5" << "Frame -3 is before the first frame, 1.";
  QTest::newRow("12 shows index 11") << "12" << 11 << "12" << "";
  QTest::newRow("the last") << "15" << 14 << "15" << "";
  QTest::newRow("not a number") << "x" << 4 << "5" << "Type a frame number from 1 to 15.";
  QTest::newRow("too large for 32 bits") << "99999999999" << 4 << "5" << "Type a frame number from 1 to 15.";
  // Still being typed: left as it is until editing ends.
  QTest::newRow("emptied") << "" << 4 << "" << "";
  QTest::newRow("a sign") << "-" << 4 << "-" << "";
}

void PlayerViewTest::frameNumberBox() {
  QFETCH(QString, typed);
  QFETCH(int, expectedIndex);
  QFETCH(QString, shown);
  QFETCH(QString, message);
  Rig rig;
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path("fifteen.adv")));
  rig.view.GoToFrame(4);
  QCOMPARE(rig.view.frameNumberBox()->text(), QStringLiteral("5"));
  // Created after the move to index 4, so it counts only what the typing causes.
  FrameChangeCounter reads;
  QSignalSpy notes(&rig.view, &COrbicastView::statusMessage);

  // The whole number at once, as a paste over the selected text.
  QLineEdit* box = rig.view.frameNumberBox();
  // The box is emptied first and the text inserted at once. The empty state in between raises no
  // message, as the "emptied" row shows.
  box->selectAll();
  box->del();
  box->insert(typed);
  QCOMPARE(box->text(), shown);
  QCOMPARE(notes.size(), message.isEmpty() ? 0 : 1);
  if (!message.isEmpty()) QCOMPARE(notes[0][0].toString(), message);
  // A refused number leaves the current one selected for the next try.
  if (!message.isEmpty()) QCOMPARE(box->selectedText(), shown);
  // Leaving the box shows the current frame's number whatever was left in it.
  emit box->editingFinished();
  QCOMPARE(box->text(), QString::number(expectedIndex + 1));

  QCOMPARE(rig.document.currentFrameIndex(), expectedIndex);
  QCOMPARE(rig.view.playerControls()->control().position(), expectedIndex);
  // Each accepted edit reads its frame once; showing the number reads nothing more.
  if (expectedIndex != 4) {
    QCOMPARE(rig.document.currentFrame()->pixels[0], AdvFixtures::PixelValue(expectedIndex, 0, 0));
    QCOMPARE(reads.count(), 1);
  }
  const int before = reads.count();
  // ShowFrameNumber changes only the box's text: no read and no frame change.
  rig.view.ShowFrameNumber(7);
  QCOMPARE(box->text(), QStringLiteral("8"));
  QCOMPARE(reads.count(), before);
  QCOMPARE(rig.document.currentFrameIndex(), expectedIndex);
}

void PlayerViewTest::zoomTextInTheView() {
  Rig rig;
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path("ramp.adv")));
  QComboBox* zoom = rig.view.zoomSelector();
  // Zoom applies only to aspect scaling, so the selector is disabled in the other fit modes.
  QVERIFY(!zoom->isEnabled());
  rig.view.fitModeSelector()->setCurrentIndex(CDlgD2d::kAspectScale);
  QVERIFY(zoom->isEnabled());
  QCOMPARE(rig.view.display()->GetScaleMode(), int32_t{CDlgD2d::kAspectScale});

  zoom->setEditText(QStringLiteral("400%"));
  QCOMPARE(rig.view.display()->GetZoom(), 4.0);
  // 20% is below the range, so the text becomes 100% and the zoom 1.0.
  zoom->setEditText(QStringLiteral("20%"));
  QCOMPARE(zoom->currentText(), QStringLiteral("100%"));
  QCOMPARE(rig.view.display()->GetZoom(), 1.0);

  // "150" waits for its "%", which Enter supplies.
  zoom->setEditText(QStringLiteral("150"));
  QCOMPARE(rig.view.display()->GetZoom(), 1.0);
  // Enter completes "150" to "150%" and applies 1.5.
  rig.Press(zoom->lineEdit(), Qt::Key_Return);
  QCOMPARE(zoom->currentText(), QStringLiteral("150%"));
  QCOMPARE(rig.view.display()->GetZoom(), 1.5);
  QCOMPARE(zoom->lineEdit()->selectedText(), QStringLiteral("150%"));
  // Enter put nothing into the list.
  QCOMPARE(zoom->count(), 5);

  // Picking an item applies it.
  zoom->setCurrentIndex(4);
  emit zoom->activated(4);
  QCOMPARE(rig.view.display()->GetZoom(), 2.0);
  // Back to scale-to-fit, the selector is disabled again.
  rig.view.fitModeSelector()->setCurrentIndex(CDlgD2d::kScaleToFit);
  QVERIFY(!zoom->isEnabled());
}

void PlayerViewTest::arrowsStopAtBothEnds() {
  Rig rig;
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path("three.adv")));
  FrameChangeCounter reads;
  // HandleKeyDown is called directly so its return value shows whether the key was consumed. Left
  // at frame 0 is consumed but reads nothing.
  QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QVERIFY(rig.view.HandleKeyDown(left));
  QCOMPARE(rig.document.currentFrameIndex(), 0);
  QCOMPARE(reads.count(), 0);

  rig.Press(&rig.view, Qt::Key_Right);
  rig.Press(&rig.view, Qt::Key_Right);
  QCOMPARE(rig.document.currentFrameIndex(), 2);
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QVERIFY(rig.view.HandleKeyDown(right));
  QCOMPARE(rig.document.currentFrameIndex(), 2);
  // Two reads from the two Right presses; Right at the last frame reads nothing.
  QCOMPARE(reads.count(), 2);
  QCOMPARE(rig.view.frameNumberBox()->text(), QStringLiteral("3"));
  // Other keys are left to the controls.
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  QVERIFY(!rig.view.HandleKeyDown(letter));
}

void PlayerViewTest::pageKeysJumpWithinTheRecording() {
  Rig rig;
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path("three.adv")));
  // Ten frames on, but never past the last one, and back to the first.
  rig.Press(&rig.view, Qt::Key_PageDown);
  QCOMPARE(rig.document.currentFrameIndex(), 2);
  rig.Press(&rig.view, Qt::Key_PageUp);
  QCOMPARE(rig.document.currentFrameIndex(), 0);
  rig.Press(&rig.view, Qt::Key_End);
  QCOMPARE(rig.document.currentFrameIndex(), 2);
  rig.Press(&rig.view, Qt::Key_Home);
  QCOMPARE(rig.document.currentFrameIndex(), 0);

  // In the frame number box Home and End move the caret, not the frame;
  // Page Down still steps.
  QLineEdit* box = rig.view.frameNumberBox();
  box->setFocus();
  box->setCursorPosition(0);
  rig.Press(box, Qt::Key_End);
  QCOMPARE(rig.document.currentFrameIndex(), 0);
  QCOMPARE(box->cursorPosition(), box->text().size());
  // Page Down still steps the frame while the box has focus.
  rig.Press(box, Qt::Key_PageDown);
  QCOMPARE(rig.document.currentFrameIndex(), 2);
}

void PlayerViewTest::arrowsStepWithFocusInEditFieldsWithoutMovingTheCaret() {
  Rig rig;
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path("three.adv")));
  // Aspect scaling enables the zoom field, so it can take focus and keys.
  rig.view.fitModeSelector()->setCurrentIndex(CDlgD2d::kAspectScale);
  QLineEdit* zoomEdit = rig.view.zoomSelector()->lineEdit();
  zoomEdit->setCursorPosition(1);
  // Right in the zoom field steps the frame and leaves its caret and text alone.
  rig.Press(zoomEdit, Qt::Key_Right);
  QCOMPARE(rig.document.currentFrameIndex(), 1);
  QCOMPARE(zoomEdit->cursorPosition(), 1);
  QCOMPARE(zoomEdit->text(), QStringLiteral("100%"));

  QLineEdit* box = rig.view.frameNumberBox();
  box->setCursorPosition(0);
  rig.Press(box, Qt::Key_Right);
  QCOMPARE(rig.document.currentFrameIndex(), 2);
  rig.Press(box, Qt::Key_Left);
  rig.Press(box, Qt::Key_Left);
  QCOMPARE(rig.document.currentFrameIndex(), 0);
  QCOMPARE(box->text(), QStringLiteral("1"));
  // Tab does not wander between the form's controls.
  box->setFocus();
  // Tab neither moves the frame nor leaves the form's keys to another control.
  rig.Press(box, Qt::Key_Tab);
  QCOMPARE(rig.document.currentFrameIndex(), 0);
}

void PlayerViewTest::steppingCrossesADamagedFrame() {
  Rig rig;
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path("badsecond.adv")));
  // Drops the questions asked while opening, so only the stepping's questions count.
  rig.prompt.Clear();
  TrackerService& tracker = TrackerService::Instance();
  // Opening at the readable frame 0 gives the tracker an image.
  QVERIFY(tracker.Image() != nullptr);

  // Index 1 is the damaged frame, reported one-based as frame 2.
  rig.Press(&rig.view, Qt::Key_Right);
  QCOMPARE(rig.document.currentFrameIndex(), 1);
  QCOMPARE(rig.view.frameNumberBox()->text(), QStringLiteral("2"));
  QCOMPARE(rig.view.playerControls()->control().position(), 1);
  QVERIFY2(rig.view.frameProblemText().startsWith(QStringLiteral("Frame 2 could not be read: ")),
           qPrintable(rig.view.frameProblemText()));
  QVERIFY(rig.view.display()->isHidden());
  // Stepping by hand reports the failure once, where the user asked for it.
  QCOMPARE(rig.prompt.questions().size(), size_t{1});
  // Nothing keeps looking at the half-read frame.
  QVERIFY(tracker.Image() == nullptr);
  // Rendering while the damaged frame is current draws nothing, as the unchanged count shows.
  const int rendersBefore = rig.view.renders;
  rig.view.RenderCurrentFrame();
  QCOMPARE(rig.view.renders, rendersBefore);

  rig.Press(&rig.view, Qt::Key_Right);
  QCOMPARE(rig.document.currentFrameIndex(), 2);
  QVERIFY(rig.view.frameProblemText().isEmpty());
  QVERIFY(rig.view.display()->isVisible());
  QCOMPARE(rig.view.display()->control().pixels().size(), size_t{AdvFixtures::kWidth * AdvFixtures::kHeight});
  // The tracker looks at the document's own pixel buffer, not a copy.
  QVERIFY(tracker.Image() == rig.document.currentFrame()->pixels.data());

  // Stepping back across the damaged frame reaches frame 0, which clears the problem text.
  rig.Press(&rig.view, Qt::Key_Left);
  QCOMPARE(rig.document.currentFrameIndex(), 1);
  rig.Press(&rig.view, Qt::Key_Left);
  QCOMPARE(rig.document.currentFrameIndex(), 0);
  QVERIFY(rig.view.frameProblemText().isEmpty());
}

// The frame's start as a clock shows it (milliseconds truncated towards the
// past) for dates the old calendar tables never reached, before 2010 and at
// the ends of the timestamps' range.
void PlayerViewTest::statusBarShowsTheStartTimeOfEveryFrame() {
  // Each frame's start timestamp paired with the text its label must start with. -1 and the int64
  // limits check rounding towards the past and both ends of the range.
  const std::vector<std::pair<int64_t, QString>> frames = {
      {511'220'225'120'999'999, QStringLiteral("2026-03-14 21:37:05.120 UTC")},
      {1'546'300'799'999'999'999, QStringLiteral("2058-12-31 23:59:59.999 UTC")},
      {2'845'238'400'000'000'001, QStringLiteral("2100-03-01 00:00:00.000 UTC")},
      {-1, QStringLiteral("2009-12-31 23:59:59.999 UTC")},
      {std::numeric_limits<int64_t>::min(), QStringLiteral("1717-09-22 00:12:43.145 UTC")},
      {std::numeric_limits<int64_t>::max(), QStringLiteral("2302-04-12 23:47:16.854 UTC")},
  };
  std::vector<int64_t> starts;
  for (const auto& frame : frames) starts.push_back(frame.first);
  QVERIFY(AdvFixtures::WriteStartingAt(Path("dated.adv"), starts));
  Rig rig;
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path("dated.adv")));
  // Frames are reached one Right press at a time, so the label is checked after each step.
  for (size_t f = 0; f < frames.size(); ++f) {
    if (f > 0) rig.Press(&rig.view, Qt::Key_Right);
    QCOMPARE(rig.document.currentFrameIndex(), static_cast<int>(f));
    const QString info = rig.view.frameInfoLabel()->text();
    QVERIFY2(info.startsWith(frames[f].second + QStringLiteral("   exposure ")), qPrintable(info));
  }
}

void PlayerViewTest::serAndFitsFramesShowUprightWithTheirKnownTimes_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<bool>("fits");
  // The status bar's text for the second frame.
  QTest::addColumn<QString>("info");
  // The second frame of timed.ser is 25 ms after the first; untimed.ser says the time is unknown.
  QTest::newRow("SER with times") << "timed.ser" << false << "2026-03-14 21:37:05.145 UTC   8 x 6";
  QTest::newRow("SER without times") << "untimed.ser" << false << "time unknown   8 x 6";
  // The FITS cube's second frame is one 40 ms exposure after DATE-OBS, and the label also gives
  // the exposure.
  QTest::newRow("FITS cube, rows bottom-up") << "cube.fits" << true
                                             << "2026-03-14 21:37:05.160 UTC   exposure 40.0 ms   8 x 6";
}

// The picture shown is the frame as the file defines it, computed here from
// the file's own layout: top row at the top for SER, FITS's first stored row
// at the bottom. Times the file does not have are said to be unknown.
void PlayerViewTest::serAndFitsFramesShowUprightWithTheirKnownTimes() {
  QFETCH(QString, file);
  QFETCH(bool, fits);
  QFETCH(QString, info);
  constexpr uint32_t kW = 8, kH = 6;
  Rig rig;
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path(file)));
  // The same black and white levels are given to the reference preprocessor below.
  rig.view.histogramControl()->control().histogram().SetLevels(1000, 50000, 32767);
  rig.view.GoToFrame(1);
  QCOMPARE(rig.document.currentFrameIndex(), 1);

  std::vector<uint16_t> frame(kW * kH);
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      // For FITS, screen row y is stored row kH - 1 - y, so the top screen row (y 0) comes from
      // stored row 5. SER rows are used as stored.
      frame[y * kW + x] = fits ? RecordingFixtures::FitsValue(kW, kH - 1 - y, x, 1, 65535)
                               : tavrintest::Expected(SerOfThree(), 1, static_cast<int>(y * kW + x));
    }
  }
  // No overflow marking, and rows top down, as in the view.
  libtavrinfile::HeadlessFramePreprocessor reference(1000, 50000, false);
  std::vector<uint32_t> expected(kW * kH);
  reference.Preprocess(frame.data(), expected.data(), kW, kH, false);
  const std::span<const uint32_t> shown = rig.view.display()->control().pixels();
  // The four-iterator std::equal also fails if the lengths differ.
  QVERIFY(std::equal(shown.begin(), shown.end(), expected.begin(), expected.end()));
  QCOMPARE(rig.view.frameInfoLabel()->text(), info);
}

void PlayerViewTest::playbackFollowsTheClock_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<int>("period");
  QTest::newRow("40 ms exposure") << "three.adv" << 40;
  // A 0.9 ms exposure is below 1 ms, so playback falls back to 100 ms.
  QTest::newRow("below 1 ms: 100 ms") << "fast.adv" << 100;
  QTest::newRow("SER frame times 25 ms apart") << "timed.ser" << 25;
  QTest::newRow("SER without frame times: 100 ms") << "untimed.ser" << 100;
  QTest::newRow("FITS cube of 40 ms exposures") << "cube.fits" << 40;
}

void PlayerViewTest::playbackFollowsTheClock() {
  QFETCH(QString, file);
  QFETCH(int, period);
  Rig rig;
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path(file)));
  const int64_t t0 = rig.clock.now;
  rig.view.TogglePlayback();
  QVERIFY(rig.view.playing());

  // With period 40: frame 0 until 39, frame 1 from 40, frame 2 from 80 and still at 120 and 159
  // (its extra period), frame 0 again from 160, frame 1 from 200.
  struct Step {
    int64_t at;
    int frame;
  };
  // Three frames: one per period, the last stays one period more, then the
  // playback starts over at frame 0 from that moment.
  const std::vector<Step> steps = {
      {0, 0}, {period - 1, 0}, {period, 1}, {2 * period - 1, 1}, {2 * period, 2}, {3 * period, 2},
      {4 * period - 1, 2}, {4 * period, 0}, {5 * period - 1, 0}, {5 * period, 1}};
  for (const Step& step : steps) {
    rig.Tick(t0 + step.at);
    QVERIFY2(rig.document.currentFrameIndex() == step.frame,
             qPrintable(QStringLiteral("at %1 ms: frame %2, expected %3")
                            .arg(step.at)
                            .arg(rig.document.currentFrameIndex())
                            .arg(step.frame)));
  }
  // A late tick skips the frames whose time has passed.
  rig.view.GoToFrame(0);
  rig.view.TogglePlayback();
  rig.view.TogglePlayback();
  const int64_t t1 = rig.clock.now;
  // Two periods and 5 ms on, frame 1 is passed over and frame 2 shown.
  rig.Tick(t1 + 2 * period + 5);
  QCOMPARE(rig.document.currentFrameIndex(), 2);

  rig.view.TogglePlayback();
  QVERIFY(!rig.view.playing());
}

void PlayerViewTest::playbackGoesOnPastADamagedFrameQuietly() {
  Rig rig;
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path("badsecond.adv")));
  rig.prompt.Clear();
  const int64_t t0 = rig.clock.now;
  rig.view.TogglePlayback();
  // 40 ms after play the damaged frame is current, with its problem text.
  rig.Tick(t0 + 40);
  QCOMPARE(rig.document.currentFrameIndex(), 1);
  QVERIFY(!rig.view.frameProblemText().isEmpty());
  // The next frame clears the problem text, and playback asked nothing.
  rig.Tick(t0 + 80);
  QCOMPARE(rig.document.currentFrameIndex(), 2);
  QVERIFY(rig.view.frameProblemText().isEmpty());
  QVERIFY(rig.prompt.questions().empty());
  // Play pressed on the damaged frame takes the fallback period, not the
  // exposure of a half-read frame.
  rig.view.TogglePlayback();
  // Stepping to the damaged frame by hand asks once; Clear drops that question.
  rig.view.GoToFrame(1);
  rig.prompt.Clear();
  rig.view.TogglePlayback();
  const int64_t t1 = rig.clock.now;
  // The damaged frame lasts the 100 ms fallback, so 99 ms keeps it and 100 ms moves on.
  rig.Tick(t1 + 99);
  QCOMPARE(rig.document.currentFrameIndex(), 1);
  rig.Tick(t1 + 100);
  QCOMPARE(rig.document.currentFrameIndex(), 2);
}

void PlayerViewTest::spaceTogglesPlaybackHoweverTheStripIsLaidOut_data() {
  QTest::addColumn<QSize>("grow");          // added to the view's design size
  QTest::addColumn<QSize>("strip");         // the strip's own size afterwards; empty: as laid out
  QTest::addColumn<bool>("paintedAsItIs");  // painted at its final size, or only at the laid-out one
  QTest::newRow("design size") << QSize() << QSize() << true;
  QTest::newRow("large window") << QSize(700, 400) << QSize() << true;
  QTest::newRow("narrow, low strip without slider") << QSize() << QSize(150, 20) << true;
  // The strip is resized but not painted again before Space is pressed.
  QTest::newRow("strip resized since its last paint") << QSize() << QSize(150, 20) << false;
}

void PlayerViewTest::spaceTogglesPlaybackHoweverTheStripIsLaidOut() {
  QFETCH(QSize, grow);
  QFETCH(QSize, strip);
  QFETCH(bool, paintedAsItIs);
  Rig rig;
  rig.view.resize(rig.view.formSize() + grow);
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path("three.adv")));
  CPlayerControlsControl* player = rig.view.playerControls();
  // grab paints the strip at its laid-out size.
  player->grab();
  if (!strip.isEmpty()) {
    player->resize(strip);
    if (paintedAsItIs) player->grab();
  }
  const PlayerControlsUiControl& controls = player->control();

  const int64_t t0 = rig.clock.now;
  rig.Press(&rig.view, Qt::Key_Space);
  QVERIFY(rig.view.playing());
  // While playing, the play button shows the stop icon.
  QCOMPARE(controls.playButton().icon, int32_t{PlayerButton::kStop});
  QVERIFY(rig.view.playbackTimer().isActive());
  rig.Tick(t0 + 40);
  QCOMPARE(rig.document.currentFrameIndex(), 1);

  rig.Press(&rig.view, Qt::Key_Space);
  QVERIFY(!rig.view.playing());
  QCOMPARE(controls.playButton().icon, int32_t{PlayerButton::kPlay});
  QVERIFY(!rig.view.playbackTimer().isActive());
  QCOMPARE(rig.document.currentFrameIndex(), 1);
  // Space never seeks: a press that landed on a step button would have.
  QCOMPARE(rig.view.shownFrameNumber(), 2);
}

void PlayerViewTest::spaceWithoutARecordingDoesNothing() {
  Rig rig;
  rig.Press(&rig.view, Qt::Key_Space);
  QVERIFY(!rig.view.playing());
  QVERIFY(!rig.view.playbackTimer().isActive());

  // Nor after the recording played and was closed.
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path("three.adv")));
  rig.Press(&rig.view, Qt::Key_Space);
  QVERIFY(rig.view.playing());
  // A new document closes the recording and stops playback.
  QVERIFY(rig.docTemplate.NewDocument());
  QVERIFY(!rig.view.playing());
  rig.Press(&rig.view, Qt::Key_Space);
  QVERIFY(!rig.view.playing());
  QVERIFY(!rig.view.playbackTimer().isActive());
  QCOMPARE(rig.view.playerControls()->control().playButton().icon, int32_t{PlayerButton::kPlay});
}

void PlayerViewTest::playbackTimerRunsOnlyWhilePlaying() {
  Rig rig;
  const QTimer& timer = rig.view.playbackTimer();
  QVERIFY(!timer.isActive());
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path("three.adv")));
  QVERIFY(!timer.isActive());
  rig.Press(&rig.view, Qt::Key_Right);
  QVERIFY(!timer.isActive());
  rig.view.GoToFrame(0);

  // The timer's own ticks advance playback by the clock, over the end of the
  // recording (the last frame stays one period) and on from frame 0.
  const int64_t t0 = rig.clock.now;
  rig.view.TogglePlayback();
  QVERIFY(timer.isActive());
  // The timer runs at most every kPlaybackTickMs; the clock, not the timer's count, sets the
  // frame.
  QVERIFY(timer.interval() > 0 && timer.interval() <= COrbicastView::kPlaybackTickMs);
  // qWaitFor runs the event loop, so the real timer calls the handler. At 80 ms that is frame 2.
  rig.clock.now = t0 + 80;
  QVERIFY(QTest::qWaitFor([&] { return rig.document.currentFrameIndex() == 2; }));
  // Frame 2 is shown from 80 ms until 160 ms, then playback starts over at 0.
  rig.clock.now = t0 + 160;
  QVERIFY(QTest::qWaitFor([&] { return rig.document.currentFrameIndex() == 0; }));
  QVERIFY(timer.isActive());
  rig.view.TogglePlayback();
  QVERIFY(!timer.isActive());

  // A recording let go of or replaced while playing stops playback, and the
  // strip shows play again.
  struct Change {
    const char* name;
    std::function<bool()> act;
  };
  const std::vector<Change> changes = {
      {"file closed", [&] { return rig.docTemplate.NewDocument(); }},
      {"another file opened", [&] { return rig.docTemplate.OpenDocumentFile(Path("fifteen.adv")); }},
      {"the same file opened again", [&] { return rig.docTemplate.OpenDocumentFile(Path("three.adv")); }},
  };
  for (const Change& change : changes) {
    // The previous change may have closed the file, so reopen before playing.
    if (!rig.document.hasUsableFile()) QVERIFY(rig.docTemplate.OpenDocumentFile(Path("three.adv")));
    rig.view.TogglePlayback();
    QVERIFY2(timer.isActive(), change.name);
    // Each change must itself succeed, then leave playback stopped with no read-ahead.
    QVERIFY2(change.act(), change.name);
    QVERIFY2(!rig.view.playing(), change.name);
    QVERIFY2(!timer.isActive(), change.name);
    QVERIFY2(!rig.view.playbackReadAhead().running(), change.name);
    QCOMPARE(rig.view.playerControls()->control().playButton().icon, int32_t{PlayerButton::kPlay});
  }
}

void PlayerViewTest::reopeningResetsTheControls() {
  Rig rig;
  // Fit mode, zoom, crosshair and overflow are changed here so reopening can be seen to reset all
  // of them.
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path("ramp.adv")));
  rig.view.fitModeSelector()->setCurrentIndex(CDlgD2d::kAspectScale);
  rig.view.zoomSelector()->setEditText(QStringLiteral("200%"));
  rig.view.crosshairSwitch()->click();
  rig.view.overflowSwitch()->click();
  QCOMPARE(rig.view.display()->control().crosshair(), 1);
  QCOMPARE(rig.view.display()->GetZoom(), 2.0);

  // A new file resets to aspect fit at 100% with the switches off, at frame 1 of 3.
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path("three.adv")));
  QCOMPARE(rig.view.fitModeSelector()->currentIndex(), int{CDlgD2d::kAspectFit});
  QCOMPARE(rig.view.display()->GetScaleMode(), int32_t{CDlgD2d::kAspectFit});
  QVERIFY(!rig.view.zoomSelector()->isEnabled());
  QCOMPARE(rig.view.zoomSelector()->currentText(), QStringLiteral("100%"));
  QCOMPARE(rig.view.display()->GetZoom(), 1.0);
  QVERIFY(!rig.view.crosshairSwitch()->isChecked());
  QCOMPARE(rig.view.display()->control().crosshair(), 0);
  QVERIFY(!rig.view.overflowSwitch()->isChecked());
  QCOMPARE(rig.view.frameNumberBox()->text(), QStringLiteral("1"));
  QCOMPARE(rig.view.frameCountLabel()->text(), QStringLiteral("of 3"));
}

void PlayerViewTest::openingRendersTwiceWithThe998Levels() {
  Rig rig;
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path("ramp.adv")));
  // Opening renders exactly twice.
  QCOMPARE(rig.view.renders, 2);

  // The levels are the 99.8 percentile of the first frame.
  libtavrinfile::HeadlessFramePreprocessor reference(0, 65535, false);
  std::vector<uint32_t> expected(64 * 48);
  const AdvFrame& frame = *rig.document.currentFrame();
  reference.Preprocess(frame.pixels.data(), expected.data(), 64, 48, false);
  reference.DisplayHistogram().ApplyPercentile(99.8);
  const libtavrinbase::Histogram& levels = rig.view.histogramControl()->control().histogram();
  QCOMPARE(levels.BlackLevel(), reference.DisplayHistogram().BlackLevel());
  QCOMPARE(levels.WhiteLevel(), reference.DisplayHistogram().WhiteLevel());
  QVERIFY(levels.WhiteLevel() < 65535);
  // Rendering again with the percentile levels gives the pixels the view shows.
  reference.Preprocess(frame.pixels.data(), expected.data(), 64, 48, false);
  const std::span<const uint32_t> shown = rig.view.display()->control().pixels();
  QVERIFY(std::equal(shown.begin(), shown.end(), expected.begin(), expected.end()));

  // Stepping renders once and keeps the levels; the same path again keeps
  // them too, another path takes its own.
  rig.view.histogramControl()->control().histogram().SetLevels(100, 60000, 32767);
  rig.view.GoToFrame(1);
  QCOMPARE(rig.view.renders, 3);
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path("ramp.adv")));
  QCOMPARE(rig.view.histogramControl()->control().histogram().WhiteLevel(), 60000);
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path("ramp2.adv")));
  QCOMPARE(rig.view.histogramControl()->control().histogram().WhiteLevel(),
           reference.DisplayHistogram().WhiteLevel());
}

void PlayerViewTest::viewPixelsEqualTheExportRendering_data() {
  QTest::addColumn<bool>("overflow");
  QTest::addColumn<bool>("bottomUp");
  QTest::newRow("plain, top down") << false << false;
  QTest::newRow("overflow, bottom up (AVI, MP4)") << true << true;
  QTest::newRow("overflow, top down") << true << false;
}

void PlayerViewTest::viewPixelsEqualTheExportRendering() {
  QFETCH(bool, overflow);
  QFETCH(bool, bottomUp);
  Rig rig;
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path("ramp.adv")));
  // The saturated corner is far above white 5000; the ramp is partly between black and white.
  rig.view.histogramControl()->control().histogram().SetLevels(1000, 5000, 32767);
  rig.view.overflowSwitch()->setChecked(overflow);
  const AdvFrame& frame = *rig.document.currentFrame();

  // Different fill values, so a pixel either rendering left alone would differ.
  std::vector<uint32_t> fromView(64 * 48, 0xDEADBEEF);
  rig.view.Preprocess(frame.pixels.data(), fromView.data(), 64, 48, bottomUp);
  libtavrinfile::HeadlessFramePreprocessor exportRendering(1000, 5000, overflow);
  std::vector<uint32_t> fromExport(64 * 48, 0x12345678);
  exportRendering.Preprocess(frame.pixels.data(), fromExport.data(), 64, 48, bottomUp);
  QVERIFY(fromView == fromExport);
  // The saturated corner is red only when overflow marking is on.
  const size_t row = bottomUp ? 48 - 1 - 22 : 22;
  QCOMPARE(fromView[row * 64], overflow ? 0x00FF0000u : 0x00FFFFFFu);
}

// ---------------------------------------------------------------------------
// Markers

void PlayerViewTest::markerFrameRanges_data() {
  QTest::addColumn<int>("first");
  QTest::addColumn<int>("last");
  QTest::addColumn<int>("frame");
  QTest::addColumn<bool>("shown");
  // A first or last frame of 0 leaves that end open.
  QTest::newRow("from 5, frame 4") << 5 << 0 << 4 << false;
  QTest::newRow("from 5, frame 5") << 5 << 0 << 5 << true;
  QTest::newRow("from 5, frame 900") << 5 << 0 << 900 << true;
  QTest::newRow("open both ends") << 0 << 0 << 1 << true;
  QTest::newRow("up to 3, frame 3") << 0 << 3 << 3 << true;
  QTest::newRow("up to 3, frame 4") << 0 << 3 << 4 << false;
}

void PlayerViewTest::markerFrameRanges() {
  QFETCH(int, first);
  QFETCH(int, last);
  QFETCH(int, frame);
  QFETCH(bool, shown);
  // A private bus and services, so nothing reaches the view's singletons.
  libtavrinbase::NotificationService bus;
  FrameMarkerService service(bus);
  TrackerService tracker(bus);
  SquareDrawer drawer;
  service.SetDrawingProvider(&drawer);
  FrameMarker marker(service);
  marker.SetSize(FrameMarker::kSmall);
  marker.StartAtFrame(first);
  marker.SetLastFrame(last);
  marker.SetPosition(1, 1000, 20, 20);
  service.AddMarker(&marker);
  // The background differs from the drawer's colour, so covered pixels show.
  std::vector<uint32_t> output(64 * 48, 0x00101010);
  MarkerCompositor::Draw(service, tracker, frame, output.data(), 64, 48, false);
  // A pixel ten rows above the marker's position, inside its square, shows whether the marker was
  // drawn.
  QCOMPARE(output[size_t(20 - 10) * 64 + 20] == drawer.colour, shown);
  // The picture is drawn once and then reused.
  MarkerCompositor::Draw(service, tracker, frame, output.data(), 64, 48, false);
  QCOMPARE(drawer.draws, shown ? 1 : 0);
}

void PlayerViewTest::markersAreClippedAtEveryEdge_data() {
  QTest::addColumn<int>("x");
  QTest::addColumn<int>("y");
  QTest::newRow("left") << -10 << 20;
  QTest::newRow("top") << 30 << -12;
  QTest::newRow("right") << 60 << 20;
  QTest::newRow("bottom") << 30 << 47;
  QTest::newRow("far outside") << 100000 << -100000;
  // The int32 limits check that positions far outside the frame are clipped without overflowing.
  QTest::newRow("extreme") << INT32_MAX << INT32_MIN;
  QTest::newRow("top-left corner") << 0 << 0;
  QTest::newRow("bottom-right corner") << 63 << 47;
}

void PlayerViewTest::markersAreClippedAtEveryEdge() {
  QFETCH(int, x);
  QFETCH(int, y);
  libtavrinbase::NotificationService bus;
  FrameMarkerService service(bus);
  TrackerService tracker(bus);
  SquareDrawer drawer;
  service.SetDrawingProvider(&drawer);
  FrameMarker marker(service);  // Medium: 48 x 48, anchor (24, 24)
  marker.SetPosition(1, 1, x, y);
  service.AddMarker(&marker);
  // Guard areas of 4096 pixels on each side of the frame; any write outside the frame changes
  // them.
  constexpr int W = 64, H = 48, guard = 4096;
  constexpr uint32_t kFrame = 0x00101010, kGuard = 0xA5A5A5A5;
  std::vector<uint32_t> buffer(guard + W * H + guard, kGuard);
  std::fill(buffer.begin() + guard, buffer.begin() + guard + W * H, kFrame);
  // Both row orders are checked against the guards.
  for (bool bottomUp : {false, true}) {
    MarkerCompositor::Draw(service, tracker, 1, buffer.data() + guard, W, H, bottomUp);
    QVERIFY(std::all_of(buffer.begin(), buffer.begin() + guard, [](uint32_t v) { return v == kGuard; }));
    QVERIFY(std::all_of(buffer.end() - guard, buffer.end(), [](uint32_t v) { return v == kGuard; }));
  }
  // Exactly the picture's overlap with the frame is covered (top down).
  std::vector<uint32_t> output(W * H, kFrame);
  MarkerCompositor::Draw(service, tracker, 1, output.data(), W, H, false);
  // Counted in int64 over the 48 x 48 picture, minus its transparent centre. The top-left corner
  // case covers 24 x 24 = 576 pixels, one of them the centre, so 575.
  int64_t expected = 0;
  for (int64_t j = 0; j < 48; ++j) {
    for (int64_t k = 0; k < 48; ++k) {
      const int64_t px = int64_t{x} - 24 + k, py = int64_t{y} - 24 + j;
      if (px >= 0 && px < W && py >= 0 && py < H && !(j == 24 && k == 24)) ++expected;
    }
  }
  QCOMPARE(std::count(output.begin(), output.end(), drawer.colour), expected);
}

void PlayerViewTest::bottomUpPlacesMarkersOnTheSamePicturePosition() {
  libtavrinbase::NotificationService bus;
  FrameMarkerService service(bus);
  TrackerService tracker(bus);
  SquareDrawer drawer;
  service.SetDrawingProvider(&drawer);
  FrameMarker marker(service);
  marker.SetType(FrameMarker::kArrow);  // anchor at the top centre
  marker.SetPosition(1, 1, 30, 5);
  service.AddMarker(&marker);
  std::vector<uint32_t> topDown(64 * 48), bottomUp(64 * 48);
  // Each pixel holds its own index, so every pixel of the frame differs.
  for (size_t i = 0; i < topDown.size(); ++i) topDown[i] = uint32_t(i);
  // The bottom-up buffer is the same picture with its rows in reverse order.
  for (size_t r = 0; r < 48; ++r) std::copy_n(topDown.begin() + (47 - r) * 64, 64, bottomUp.begin() + r * 64);
  MarkerCompositor::Draw(service, tracker, 1, topDown.data(), 64, 48, false);
  MarkerCompositor::Draw(service, tracker, 1, bottomUp.data(), 64, 48, true);
  // After drawing, the rows still mirror each other, so the marker covered the same picture pixels
  // in both orders.
  for (size_t r = 0; r < 48; ++r) {
    QVERIFY(std::equal(topDown.begin() + r * 64, topDown.begin() + r * 64 + 64, bottomUp.begin() + (47 - r) * 64));
  }
  QCOMPARE(topDown[5 * 64 + 30], drawer.colour);
}

void PlayerViewTest::blendValues_data() {
  QTest::addColumn<uint32_t>("marker");
  QTest::addColumn<uint32_t>("frame");
  QTest::addColumn<int>("opacity");
  QTest::addColumn<uint32_t>("expected");
  QTest::newRow("100 gives the marker") << 0x00FFFF00u << 0x00123456u << 100 << 0x00FFFF00u;
  QTest::newRow("0 gives the frame") << 0x00FFFF00u << 0x00123456u << 0 << 0x00123456u;
  // Half of 0xFF is 127.5, which becomes 0x80, and half of 1 becomes 1: halves round up.
  QTest::newRow("50: the mean, halves up") << 0x00FF0001u << 0x00000000u << 50 << 0x00800001u;
  // 255 * 0.75 = 191.25 gives 0xBF.
  QTest::newRow("75") << 0x00FFFFFFu << 0x00000000u << 75 << 0x00BFBFBFu;
  // Red 255 * 0.25 = 63.75 gives 0x40; blue 255 * 0.75 = 191.25 gives 0xBF.
  QTest::newRow("25") << 0x00FF0000u << 0x000000FFu << 25 << 0x004000BFu;
  // The top byte is blended like the colour bytes.
  QTest::newRow("top byte too") << 0xFF000000u << 0x00000000u << 50 << 0x80000000u;
  // Opacity is clamped to 100.
  QTest::newRow("above 100 is 100") << 0x00FFFFFFu << 0u << 250 << 0x00FFFFFFu;
}

void PlayerViewTest::blendValues() {
  QFETCH(uint32_t, marker);
  QFETCH(uint32_t, frame);
  QFETCH(int, opacity);
  QFETCH(uint32_t, expected);
  QCOMPARE(MarkerCompositor::BlendPixel(marker, frame, opacity), expected);
}

void PlayerViewTest::trackerLinkedOffset() {
  libtavrinbase::NotificationService bus;
  FrameMarkerService service(bus);
  TrackerService tracker(bus);
  FrameMarker marker(service);
  marker.SetPosition(1, 10, 100, 200);
  marker.SetLinkedToTracker(true);
  // No star position: the offsets read -1.0 and trunc(-0.5) moves nothing.
  QVERIFY(tracker.Pending());
  // A medium marker's picture starts 24 pixels left of and above its position.
  MarkerCompositor::Origin origin = MarkerCompositor::PictureOrigin(marker, 3, tracker);
  QCOMPARE(origin.x, int64_t{100 - 24});
  QCOMPARE(origin.y, int64_t{200 - 24});

  // A star 2.6 right and 1.4 up of the centre moves the marker by (3, -0).
  std::vector<uint16_t> frame(400 * 400, 1000);
  tracker.SetCentre(200, 200);
  frame[size_t(199) * 400 + 203] = 60000;  // x 203, y 199
  frame[size_t(199) * 400 + 202] = 40000;  // pulls the centroid to 202.6
  tracker.SetFrame(frame.data(), 400, 400);
  tracker.SetEnabled(true);
  QVERIFY(!tracker.Pending());
  origin = MarkerCompositor::PictureOrigin(marker, 3, tracker);
  // The origin moves by the tracker's x offset, rounded as trunc(offset + 0.5).
  QCOMPARE(origin.x, int64_t{100 + static_cast<int64_t>(std::trunc(tracker.OffsetX() + 0.5)) - 24});
  QCOMPARE(origin.x, int64_t{100 + 3 - 24});
  QCOMPARE(origin.y, int64_t{200 + 0 - 24});  // trunc(-1 + 0.5) = 0
  // Unlinked markers stay put.
  marker.SetLinkedToTracker(false);
  // The same tracker state leaves an unlinked marker where it was placed.
  QCOMPARE(MarkerCompositor::PictureOrigin(marker, 3, tracker).x, int64_t{100 - 24});
}

void PlayerViewTest::deletedMarkerLeavesThePicture() {
  Rig rig;
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path("ramp.adv")));
  // The view's singleton service; its drawing provider is reset at the end so no later test uses
  // this drawer.
  FrameMarkerService& service = FrameMarkerService::Instance();
  SquareDrawer drawer;
  service.SetDrawingProvider(&drawer);
  drawer.colour = 0x0000FF00;
  FrameMarker marker;
  marker.SetSize(FrameMarker::kSmall);
  marker.SetPosition(1, 3, 30, 30);
  service.AddMarker(&marker);
  const std::span<const uint32_t> shown = rig.view.display()->control().pixels();
  // Row 14, column 30 is inside the small marker's square.
  QCOMPARE(shown[size_t(30 - 16) * 64 + 30], drawer.colour);
  // A marker pixel of 0 leaves the frame as it was, at full opacity too.
  QVERIFY(shown[size_t(30) * 64 + 30] != drawer.colour);

  service.RemoveMarker(&marker);
  // After removal, no displayed pixel has the marker's colour.
  QVERIFY(std::find(shown.begin(), shown.end(), drawer.colour) == shown.end());
  service.SetDrawingProvider(nullptr);
}

void PlayerViewTest::shiftArrowsNudgeTheSelectedMarker() {
  Rig rig;
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path("ramp.adv")));
  rig.view.GoToFrame(1);
  FrameMarkerService& service = FrameMarkerService::Instance();
  FrameMarker marker;
  // Placed on the frame's bottom-left pixel, where Left and Down cannot move it.
  marker.SetPosition(1, 3, 0, 47);
  service.AddMarker(&marker);
  QKeyEvent shiftLeft(QEvent::KeyPress, Qt::Key_Left, Qt::ShiftModifier);
  QKeyEvent shiftDown(QEvent::KeyPress, Qt::Key_Down, Qt::ShiftModifier);
  QKeyEvent shiftUp(QEvent::KeyPress, Qt::Key_Up, Qt::ShiftModifier);

  // Without a selected marker the keys are still consumed and change nothing.
  QVERIFY(rig.view.HandleKeyDown(shiftLeft));
  QCOMPARE(rig.document.currentFrameIndex(), 1);

  service.SelectMarker(&marker);
  // The position stays clamped to x 0 and y 47, the frame's height minus one.
  QVERIFY(rig.view.HandleKeyDown(shiftLeft));  // x = 0 stays
  QVERIFY(rig.view.HandleKeyDown(shiftDown));  // y = height - 1 stays
  QCOMPARE(marker.PositionAt(2), (libtavrinfile::FramePosition{0, 47}));
  QVERIFY(rig.view.HandleKeyDown(shiftUp));
  // Shift with Right in the frame number box nudges the marker right instead of stepping the
  // frame.
  rig.Press(rig.view.frameNumberBox(), Qt::Key_Right, Qt::ShiftModifier);
  // From the current frame to the end; earlier frames keep theirs.
  QCOMPARE(marker.PositionAt(2), (libtavrinfile::FramePosition{1, 46}));
  QCOMPARE(marker.PositionAt(3), (libtavrinfile::FramePosition{1, 46}));
  QCOMPARE(marker.PositionAt(1), (libtavrinfile::FramePosition{0, 47}));
  QCOMPARE(rig.document.currentFrameIndex(), 1);

  // Shift-clicks go to a tool window the user can see (ShiftClickTest);
  // with none open they move neither the selected marker nor the tracker.
  const QRect device(0, 0, 128, 96), image(0, 0, 64, 48);
  TrackerService& tracker = TrackerService::Instance();
  // The tracker is enabled so a shift-click could move its centre, which the checks below rule
  // out.
  tracker.SetEnabled(true);
  const int32_t cx = tracker.CentreX();
  const int32_t cy = tracker.CentreY();
  QVERIFY(rig.view.starPicker() == nullptr);
  rig.view.OnDisplayClick(ID2dCallback::kShiftFlag, QPoint(40, 41), device, image);
  QCOMPARE(marker.PositionAt(2), (libtavrinfile::FramePosition{1, 46}));
  QCOMPARE(tracker.CentreX(), cx);
  QCOMPARE(tracker.CentreY(), cy);
  tracker.SetEnabled(false);
  service.SelectMarker(nullptr);
  service.RemoveMarker(&marker);
}

void PlayerViewTest::pixelUnderAStillPointerFollowsTheFrame() {
  Rig rig;
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path("badsecond.adv")));
  QWidget& control = rig.view.display()->control();
  QVERIFY(control.width() > 0 && control.height() > 0);
  // The pointer over pixel (5, 3), where it then stays.
  const QPoint at((5 * control.width() + control.width() / 2) / int(AdvFixtures::kWidth),
                  (3 * control.height() + control.height() / 2) / int(AdvFixtures::kHeight));
  // A move with no button pressed, so the view only reports the pixel under the pointer.
  QMouseEvent move(QEvent::MouseMove, QPointF(at), control.mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(&control, &move);
  const auto textFor = [](int frame) {
    return QStringLiteral("x 5, y 3: %1").arg(AdvFixtures::PixelValue(frame, 5, 3));
  };
  QCOMPARE(rig.view.pixelInfoLabel()->text(), textFor(0));

  // Frame 2 cannot be read: nothing is named under the pointer.
  rig.view.GoToFrame(1);
  QVERIFY(rig.view.pixelInfoLabel()->text().isEmpty());
  // Frame 2 (index 2) is readable again, so the pixel is named once more.
  rig.view.GoToFrame(2);
  QCOMPARE(rig.view.pixelInfoLabel()->text(), textFor(2));
  rig.view.GoToFrame(0);
  QCOMPARE(rig.view.pixelInfoLabel()->text(), textFor(0));

  // Once the pointer has left the picture, a new frame names no pixel.
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&control, &leave);
  rig.view.GoToFrame(2);
  QVERIFY(rig.view.pixelInfoLabel()->text().isEmpty());
}

void PlayerViewTest::shiftClickMapping_data() {
  QTest::addColumn<QPoint>("point");
  QTest::addColumn<QSize>("device");
  QTest::addColumn<QSize>("frame");
  QTest::addColumn<QPoint>("expected");  // (-1, -1): nothing
  // Half size: 41 / 2 = 20.5 rounds to 21, and 40 / 2 = 20.
  QTest::newRow("half size, rounds") << QPoint(41, 40) << QSize(128, 96) << QSize(64, 48) << QPoint(21, 20);
  // 127 / 2 = 63.5 would round past the last column and is clamped to 63; 95 gives 47.
  QTest::newRow("right edge clamps") << QPoint(127, 95) << QSize(128, 96) << QSize(64, 48) << QPoint(63, 47);
  // A display half the frame's size doubles the point: 10 gives 20.
  QTest::newRow("shrunk picture") << QPoint(10, 10) << QSize(32, 24) << QSize(64, 48) << QPoint(20, 20);
  // An empty display or an empty frame maps to no point.
  QTest::newRow("zero-size display") << QPoint(0, 0) << QSize(0, 0) << QSize(64, 48) << QPoint(-1, -1);
  QTest::newRow("no frame") << QPoint(3, 3) << QSize(10, 10) << QSize(0, 0) << QPoint(-1, -1);
}

void PlayerViewTest::shiftClickMapping() {
  QFETCH(QPoint, point);
  QFETCH(QSize, device);
  QFETCH(QSize, frame);
  QFETCH(QPoint, expected);
  QCOMPARE(OverlayGeometry::FramePointAt(point, device, frame).value_or(QPoint(-1, -1)), expected);
}

void PlayerViewTest::trackerBoxGeometry() {
  libtavrinbase::NotificationService bus;
  TrackerService tracker(bus);
  // The box is the centre ±32 in frame pixels: x from -22 to 42, clipped to 0..42, and y from 68
  // to 132. On the display, twice the frame's size, that becomes 0..84 and 136..264.
  tracker.SetCentre(10, 100);  // box clipped at the left: 0 .. 42
  const auto box = OverlayGeometry::TrackerBoxOn(QSize(200, 300), QSize(100, 150), tracker);
  QVERIFY(box.has_value());
  QCOMPARE(box->left, 0);
  QCOMPARE(box->right, 84);
  QCOMPARE(box->top, 136);
  QCOMPARE(box->bottom, 264);
  // No valid star position: the cross sits at -1 scaled, trunc(-2 + 0.5).
  QCOMPARE(box->centreX, -1);
  // A display of zero width gives no box.
  QVERIFY(!OverlayGeometry::TrackerBoxOn(QSize(0, 300), QSize(100, 150), tracker).has_value());
}

void PlayerViewTest::resizeTableAndNoOverlapAtMinimumSize() {
  Rig rig;
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path("fifteen.adv")));
  // The view cannot be made smaller than its design size.
  QCOMPARE(rig.view.minimumSize(), rig.view.formSize());
  const QSize design = rig.view.formSize();
  const QRect playerAtDesign = rig.view.playerControls()->geometry();
  const QRect histogramAtDesign = rig.view.histogramControl()->geometry();
  const QRect boxAtDesign = rig.view.frameNumberBox()->geometry();
  const QRect hostAtDesign = rig.view.displayHostRect();

  // Nothing that shows at once overlaps another, and the texts fit.
  rig.view.ShowFrameNumber(14);
  const std::vector<QWidget*> controls = {
      rig.view.fitModeSelector(), rig.view.zoomSelector(),       rig.view.crosshairSwitch(),
      rig.view.overflowSwitch(),  rig.view.histogramControl(),   rig.view.percentileButton(0),
      rig.view.percentileButton(1), rig.view.percentileButton(2), rig.view.percentileButton(3),
      rig.view.frameNumberBox(),  rig.view.frameCountLabel(),    rig.view.playerControls(), rig.view.display()};
  // Every pair of the listed controls is checked for overlap.
  for (size_t i = 0; i < controls.size(); ++i) {
    for (size_t j = i + 1; j < controls.size(); ++j) {
      QVERIFY2(!controls[i]->geometry().intersects(controls[j]->geometry()),
               qPrintable(QStringLiteral("%1 overlaps %2").arg(i).arg(j)));
    }
  }
  QLabel* count = rig.view.frameCountLabel();
  QVERIFY(count->fontMetrics().horizontalAdvance(count->text()) <= count->width());
  for (QCheckBox* box : {rig.view.crosshairSwitch(), rig.view.overflowSwitch()}) {
    QVERIFY2(box->sizeHint().width() <= box->width(), qPrintable(box->text()));
  }

  // Grown by 200 x 100: the strip moves down and widens, the histogram widens, the box moves down,
  // and the display's host grows both ways.
  rig.view.resize(design + QSize(200, 100));
  QCOMPARE(rig.view.playerControls()->geometry(), playerAtDesign.adjusted(0, 100, 200, 100));
  QCOMPARE(rig.view.histogramControl()->geometry(), histogramAtDesign.adjusted(0, 0, 200, 0));
  QCOMPARE(rig.view.frameNumberBox()->geometry(), boxAtDesign.translated(0, 100));
  QCOMPARE(rig.view.displayHostRect(), hostAtDesign.adjusted(0, 0, 200, 100));
  QCOMPARE(rig.view.display()->geometry(), rig.view.displayHostRect());
}

QTEST_MAIN(PlayerViewTest)
#include "PlayerViewTest.moc"
