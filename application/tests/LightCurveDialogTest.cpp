// The Light Curve window: stars placed by Shift-clicks on the picture, the
// measurement on its own thread (same numbers as the library and the CLI,
// cancelled cleanly), the plot's cursor and clicks, and the saved CSV and PNG.

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include "AdvFile.h"
#include "AdvFixtures.h"
#include "AdvFrame.h"
#include "CDlgLightCurve.h"
#include "CLightCurvePlot.h"
#include "COrbicastApp.h"
#include "COrbicastDoc.h"
#include "COrbicastView.h"
#include "CommandIds.h"
#include "FileAccess.h"
#include "ID2dCallback.h"
#include "LightCurveMeasurement.h"
#include "Photometry.h"
#include "QtFileContents.h"
#include "RecordingOpener.h"
#include "SerTestFile.h"
#include "ScriptedPrompt.h"
#include "TestSettings.h"

namespace {

using libtavrinfile::Photometry;
using libtavrinfile::PhotometryFrame;
using libtavrinfile::PhotometrySettings;
using libtavrinfile::StarPosition;

// The recording's frame size: 96 by 64 pixels, 40 frames in all; Pixel fills every frame, both for
// the ADV fixture and for the SER written later.
constexpr uint32_t kWidth = 96;
constexpr uint32_t kHeight = 64;
constexpr int kFrames = 40;
constexpr int kEventFirst = 15;  // frames (from 0) in which the target is hidden
constexpr int kEventLast = 19;
constexpr double kDrift = 0.15;  // pixels per frame, both stars
// Fractional positions, so that neither star is centred on a pixel; with kDrift both move 0.15 ×
// 39 = 5.85 pixels by the last frame, the target to (36.15, 26.45) and the reference to (70.55,
// 48.05), still well inside the frame.
const StarPosition kTarget{30.3, 20.6};
const StarPosition kReference{64.7, 42.2};

// Gaussian stars on a sky of 1000 with a little fixed pattern noise; the
// target drops to the sky in frames kEventFirst..kEventLast.
uint16_t Pixel(int frame, uint32_t x, uint32_t y) {
  // Captures x, y and frame by reference. A Gaussian of sigma 1.3 whose centre moves by kDrift
  // each frame. Its total light is about peak × 2π × 1.3² ≈ peak × 10.6, near 31,900 for the
  // target.
  auto star = [&](StarPosition at, double peak) {
    const double dx = x - (at.x + kDrift * frame);
    const double dy = y - (at.y + kDrift * frame);
    return peak * std::exp(-(dx * dx + dy * dy) / (2 * 1.3 * 1.3));
  };
  // The pattern term is (x·7 + y·13 + frame·29) mod 11, so 0..10, and the minus 5 centres it on
  // the sky: every sky pixel lies in 995..1005. The frame is cast so that all the arithmetic is
  // unsigned.
  double value = 1000.0 + static_cast<double>((x * 7 + y * 13 + static_cast<uint32_t>(frame) * 29) % 11) - 5.0;
  if (frame < kEventFirst || frame > kEventLast) value += star(kTarget, 3000);
  value += star(kReference, 8000);
  // The brightest value is about 1005 + 8000 at the reference's centre, far below 65535, so the
  // cast to 16 bits never wraps.
  return static_cast<uint16_t>(std::lround(value));
}

// The device the tests click on: the frame shown twice its size.
const QRect kDevice(0, 0, 2 * kWidth, 2 * kHeight);
// The image is half the device in each direction, which is the factor 2 that DevicePoint applies.
const QRect kImage(0, 0, kWidth, kHeight);
// The + 0.5 moves a position whose whole numbers are pixel centres to one measured from the pixel
// edges, and the 2 scales it to the device. For example, the target (30.3, 20.6) gives (61.6,
// 42.2), rounded to (62, 42); rounding moves a position by at most 0.25 image pixel.
QPoint DevicePoint(StarPosition at) {
  return QPoint(static_cast<int>(std::lround(2 * (at.x + 0.5))), static_cast<int>(std::lround(2 * (at.y + 0.5))));
}

}  // namespace

// initTestCase writes the recording once; init builds a new application around a new prompt for
// each test function, and cleanup destroys both.
class LightCurveDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void shiftClicksPlaceStarsInOrder();
  void measuresWhatThePhotometryMeasures();
  void savedCsvIsTheCommandLineToolsCsv();
  void savedPngIsThePlot();
  void saveFailuresAreReported();
  void plotClickAndCursorFollowTheFrame();
  void cancelCloseAndNewDocumentStopTheMeasurement();
  void serIsMeasuredAsTheLibraryMeasuresIt();
  void curveWithoutTimesIsPlottedAgainstFrameNumbers();

 private:
  CDlgLightCurve& OpenWindow();
  // Target and reference placed by Shift-clicks in frame 1, measured.
  void MeasureBothStars(CDlgLightCurve& dialog);

  QTemporaryDir folder_;
  std::unique_ptr<TestSettings> settings_;
  QString recording_;
  // Declared before app_, so the default destruction order also removes the application before the
  // prompt it was given by reference.
  std::unique_ptr<ScriptedPrompt> prompt_;
  std::unique_ptr<COrbicastApp> app_;
};

void LightCurveDialogTest::initTestCase() {
  QVERIFY(folder_.isValid());
  settings_ = std::make_unique<TestSettings>();
  recording_ = folder_.filePath(QStringLiteral("occultation.adv"));
  QVERIFY(AdvFixtures::WriteCustom(recording_, kFrames, kWidth, kHeight, 40'000'000, Pixel));
}

// Clear drops whatever the start-up asked or showed, so later checks of the prompt see only what
// the test itself caused.
void LightCurveDialogTest::init() {
  prompt_ = std::make_unique<ScriptedPrompt>();
  app_ = std::make_unique<COrbicastApp>(*prompt_);
  QVERIFY(app_->InitInstance({QStringLiteral("tavrin-video-tools"), recording_}));
  QCOMPARE(app_->document()->frameCount(), kFrames);
  prompt_->Clear();
}

// The application goes first because it holds a reference to the prompt.
void LightCurveDialogTest::cleanup() {
  app_.reset();
  prompt_.reset();
}

// Opens the window through the command, as the menu would, and then finds it among the
// application's tool dialogs.
CDlgLightCurve& LightCurveDialogTest::OpenWindow() {
  app_->commands().Execute(command_id::kLightCurve);
  auto* dialog = qobject_cast<CDlgLightCurve*>(app_->toolDialog(command_id::kLightCurve));
  Q_ASSERT(dialog != nullptr);
  return *dialog;
}

// measuring() is true right after Measure() and false after FinishMeasurement(), so the curve
// checked afterwards is complete, with one point for each of the 40 frames.
void LightCurveDialogTest::MeasureBothStars(CDlgLightCurve& dialog) {
  COrbicastView& view = *app_->view();
  view.OnDisplayClick(ID2dCallback::kShiftFlag, DevicePoint(kTarget), kDevice, kImage);
  view.OnDisplayClick(ID2dCallback::kShiftFlag, DevicePoint(kReference), kDevice, kImage);
  QCOMPARE(dialog.stars().size(), size_t{2});
  dialog.Measure();
  QVERIFY(dialog.measuring());
  dialog.FinishMeasurement();
  QVERIFY(!dialog.measuring());
  QCOMPARE(dialog.plot()->points().size(), size_t{kFrames});
}

void LightCurveDialogTest::shiftClicksPlaceStarsInOrder() {
  CDlgLightCurve& dialog = OpenWindow();
  QVERIFY(dialog.isVisible());
  QCOMPARE(dialog.windowTitle(), QStringLiteral("Light Curve"));
  COrbicastView& view = *app_->view();
  QCOMPARE(view.starPicker(), &dialog);

  // A plain click places nothing.
  view.OnDisplayClick(ID2dCallback::kLeftButtonFlag, DevicePoint(kTarget), kDevice, kImage);
  QVERIFY(dialog.stars().empty());
  QVERIFY(!dialog.measureButton()->isEnabled());

  // Five Shift-clicks. The fifth goes past the limit of four, so the stars kept are clicked[0..3]
  // in that order.
  const std::vector<StarPosition> clicked = {kTarget, kReference, {10, 10}, {80, 10}, {50, 50}};
  for (const StarPosition& at : clicked) view.OnDisplayClick(ID2dCallback::kShiftFlag, DevicePoint(at), kDevice, kImage);
  // The target first, and no more than four.
  QCOMPARE(dialog.stars().size(), size_t{4});
  for (size_t i = 0; i < 4; ++i) {
    // Half a pixel of slack: the rounding in DevicePoint alone can move a position by up to 0.25.
    QVERIFY2(std::fabs(dialog.stars()[i].x - clicked[i].x) <= 0.5 && std::fabs(dialog.stars()[i].y - clicked[i].y) <= 0.5,
             qPrintable(QStringLiteral("star %1 at %2, %3").arg(i).arg(dialog.stars()[i].x).arg(dialog.stars()[i].y)));
  }
  QCOMPARE(dialog.starList()->count(), 4);
  QVERIFY(dialog.starList()->item(0)->text().startsWith(QStringLiteral("target")));
  QVERIFY(dialog.starList()->item(3)->text().startsWith(QStringLiteral("ref3")));
  QVERIFY(dialog.statusLine()->text().contains(QStringLiteral("At most four")));

  // Remove the second, then clear.
  dialog.starList()->setCurrentRow(1);
  // Row 1 is the first reference, so afterwards index 1 holds the star clicked at (10, 10).
  dialog.RemoveSelectedStar();
  QCOMPARE(dialog.stars().size(), size_t{3});
  QVERIFY(std::fabs(dialog.stars()[1].x - 10.0) <= 0.5);
  dialog.ClearStars();
  QVERIFY(dialog.stars().empty());

  // A hidden window takes no clicks: the tracker and the markers get them again.
  dialog.close();
  // Closing the window unregisters it as the view's star picker. The Shift-click that follows must
  // add no star and raise no question.
  QVERIFY(view.starPicker() == nullptr);
  view.OnDisplayClick(ID2dCallback::kShiftFlag, DevicePoint(kTarget), kDevice, kImage);
  QVERIFY(dialog.stars().empty());
  QVERIFY(prompt_->questions().empty());
}

void LightCurveDialogTest::measuresWhatThePhotometryMeasures() {
  CDlgLightCurve& dialog = OpenWindow();
  MeasureBothStars(dialog);

  // The same stars and settings measured directly, frame by frame.
  FileAccess access;
  QVERIFY(access.OpenForReading(QFile::encodeName(recording_).toStdString()));
  AdvFile file;
  QVERIFY(file.ReadHeader(access).ok());
  // The settings are copied from the window, and the saturation level is taken from the recording
  // through the library, so the direct measurement runs with the same values the window's points
  // must match.
  PhotometrySettings settings = dialog.settings();
  std::string error;
  const std::unique_ptr<libtavrinfile::IRecording> source =
      libtavrinfile::RecordingOpener::Open(QFile::encodeName(recording_).toStdString(), error);
  QVERIFY2(source != nullptr, error.c_str());
  settings.saturationLevel = libtavrinfile::LightCurveMeasurement::SaturationLevel(*source);
  Photometry photometry;
  QCOMPARE(photometry.Start(settings, dialog.stars(), int32_t{kWidth}, int32_t{kHeight}), int32_t{Photometry::kOk});
  const auto& points = dialog.plot()->points();
  // Frames are read and measured in order 0..39 with one Photometry object, and compared point by
  // point with the window's curve in the same order.
  for (int f = 0; f < kFrames; ++f) {
    QVERIFY(file.ReadFrame(access, f).ok());
    PhotometryFrame expected;
    QCOMPARE(photometry.Measure(file.currentFrame()->pixels.data(), kWidth, kHeight, expected),
             int32_t{Photometry::kOk});
    const auto& point = points[static_cast<size_t>(f)];
    QCOMPARE(point.frameIndex, f);
    QCOMPARE(point.midTimestamp, file.currentFrame()->midTimestamp);
    for (size_t s = 0; s < 2; ++s) {
      QCOMPARE(point.measured.stars[s].signal, expected.stars[s].signal);
      QCOMPARE(point.measured.stars[s].position.x, expected.stars[s].position.x);
      QCOMPARE(point.measured.stars[s].flags, expected.stars[s].flags);
    }
    // The event shows in the curve: the target at the sky level and lost
    // while hidden, near its full light otherwise.
    const double target = point.measured.stars[0].signal;
    const bool hidden = f >= kEventFirst && f <= kEventLast;
    // While the target is hidden, its background-subtracted signal must be near zero (below 300).
    // Otherwise it must be above 20,000, a bound under the roughly 31,900 of its Gaussian's full
    // light.
    QVERIFY2(hidden ? std::fabs(target) < 300.0 : target > 20000.0,
             qPrintable(QStringLiteral("frame %1: %2").arg(f).arg(target)));
    // The lost flag must be set exactly in frames 15..19 and in no other.
    QCOMPARE((point.measured.stars[0].flags & libtavrinfile::kPhotometryStarLost) != 0, hidden);
  }
  QVERIFY(dialog.saveCsvButton()->isEnabled());
  QVERIFY(dialog.savePngButton()->isEnabled());
}

// The same occultation recorded as SER (no exposure, start times 40 ms
// apart): the window measures it through the document's recording exactly
// as the library's measurement does on the file.
void LightCurveDialogTest::serIsMeasuredAsTheLibraryMeasuresIt() {
  tavrintest::SerLayout layout;
  layout.width = int32_t{kWidth};
  layout.height = int32_t{kHeight};
  // The layout starts with no frames; the count is then written by hand and the frame data
  // appended after the header.
  layout.frameCount = layout.framesWritten = 0;
  std::vector<uint8_t> bytes = tavrintest::SerBytes(layout);
  // The header's frame count, then the frames and their times.
  bytes[38] = uint8_t{kFrames};
  for (int f = 0; f < kFrames; ++f) {
    for (uint32_t y = 0; y < kHeight; ++y) {
      // Each pixel is 2 bytes, little-endian, so one frame is 96 × 64 × 2 = 12,288 bytes; the same
      // Pixel values as the ADV make the two curves comparable.
      for (uint32_t x = 0; x < kWidth; ++x) tavrintest::PutLittle(bytes, Pixel(f, x, y), 2);
    }
  }
  // After all frames come the 40 frame times, 8 bytes each.
  for (int f = 0; f < kFrames; ++f) tavrintest::PutLittle(bytes, tavrintest::TicksOf(layout, f), 8);
  const QString ser = folder_.filePath(QStringLiteral("occultation.ser"));
  tavrintest::WriteBytes(QFile::encodeName(ser).toStdString(), bytes);

  QVERIFY(app_->OpenDocumentFile(ser));
  QCOMPARE(app_->document()->frameCount(), kFrames);
  CDlgLightCurve& dialog = OpenWindow();
  MeasureBothStars(dialog);

  std::string error;
  const std::unique_ptr<libtavrinfile::IRecording> source =
      libtavrinfile::RecordingOpener::Open(QFile::encodeName(ser).toStdString(), error);
  QVERIFY2(source != nullptr, error.c_str());
  // One worker, over frames 0..39, with the window's own settings and stars, so any difference
  // lies in how the window reads the recording.
  libtavrinfile::LightCurveMeasurement::Request request;
  request.firstIndex = 0;
  request.lastIndex = kFrames - 1;
  request.settings = dialog.settings();
  request.stars = dialog.stars();
  request.workerCount = 1;
  const auto measurement = libtavrinfile::LightCurveMeasurement::Start(*source, request, error);
  QVERIFY2(measurement != nullptr, error.c_str());
  QCOMPARE(measurement->Wait(), libtavrinfile::LightCurveMeasurement::Outcome::kDone);
  const auto& expected = measurement->points();
  const auto& points = dialog.plot()->points();
  QCOMPARE(points.size(), expected.size());
  for (size_t f = 0; f < points.size(); ++f) {
    QCOMPARE(points[f].frameIndex, expected[f].frameIndex);
    QCOMPARE(points[f].midTimestamp, expected[f].midTimestamp);
    for (size_t s = 0; s < 2; ++s) {
      QCOMPARE(points[f].measured.stars[s].signal, expected[f].measured.stars[s].signal);
      QCOMPARE(points[f].measured.stars[s].flags, expected[f].measured.stars[s].flags);
    }
  }
  // The occultation is in the SER's curve too.
  QVERIFY(points[kEventFirst + 1].measured.stars[0].signal < 300.0);
  QVERIFY(points[0].measured.stars[0].signal > 20000.0);
  QVERIFY(prompt_->questions().empty());
}

void LightCurveDialogTest::savedCsvIsTheCommandLineToolsCsv() {
  CDlgLightCurve& dialog = OpenWindow();
  MeasureBothStars(dialog);
  const QString saved = folder_.filePath(QStringLiteral("app.csv"));
  prompt_->paths.push_back(saved);
  dialog.saveCsvButton()->click();
  QVERIFY(prompt_->OfKind(ScriptedPrompt::Kind::kMessageBox).empty());

  const QString cli = folder_.filePath(QStringLiteral("cli.csv"));
  QStringList arguments = {QStringLiteral("photometry"), recording_};
  for (const StarPosition& star : dialog.stars()) {
    // %.17g prints each double with enough digits to read back the same value, so the command-line
    // tool measures exactly the window's positions.
    arguments << QStringLiteral("--star") << QString::asprintf("%.17g,%.17g", star.x, star.y);
  }
  arguments << QStringLiteral("-o") << cli;
  QProcess process;
  process.start(QStringLiteral(TAVRIN_CLI_PATH), arguments);
  QVERIFY(process.waitForFinished(60000));
  QCOMPARE(process.exitCode(), 0);

  const QByteArray ours = tavrintest::ReadFileBytes(saved);
  // More line ends than frames: the saved file holds more than 40 lines.
  QVERIFY(ours.count('\n') > kFrames);
  QCOMPARE(ours, tavrintest::ReadFileBytes(cli));
  // No hidden file matching .*partial* may be left in the folder after a save.
  QCOMPARE(QDir(folder_.path()).entryList({QStringLiteral(".*partial*")}, QDir::Files | QDir::Hidden), QStringList());
}

void LightCurveDialogTest::savedPngIsThePlot() {
  CDlgLightCurve& dialog = OpenWindow();
  MeasureBothStars(dialog);
  const QString saved = folder_.filePath(QStringLiteral("curve.png"));
  prompt_->paths.push_back(saved);
  dialog.savePngButton()->click();
  QVERIFY(prompt_->OfKind(ScriptedPrompt::Kind::kMessageBox).empty());
  QImage image;
  QVERIFY(image.load(saved, "PNG"));
  // The image is the widget's size in device pixels; with a device pixel ratio of 2, each side is
  // doubled.
  QCOMPARE(image.size(), dialog.plot()->size() * dialog.plot()->devicePixelRatio());
  // The target's colour is in it: the curve was drawn, not only the frame.
  const QRgb target = CLightCurvePlot::StarColour(0).rgb();
  bool found = false;
  for (int y = 0; y < image.height() && !found; ++y) {
    for (int x = 0; x < image.width() && !found; ++x) found = image.pixel(x, y) == target;
  }
  QVERIFY(found);
}

void LightCurveDialogTest::saveFailuresAreReported() {
  CDlgLightCurve& dialog = OpenWindow();
  MeasureBothStars(dialog);
  const QByteArray recordingBytes = tavrintest::ReadFileBytes(recording_);
  // An earlier curve in a folder that can no longer be written, and one that
  // its owner made read-only: neither may be lost.
  const QByteArray earlier = QByteArrayLiteral("an earlier curve\n");
  const QString locked = folder_.filePath(QStringLiteral("locked"));
  QVERIFY(QDir(folder_.path()).mkpath(QStringLiteral("locked")));
  for (const QString& name : {QStringLiteral("locked/curve.csv"), QStringLiteral("locked/curve.png"),
                              QStringLiteral("read-only.csv"), QStringLiteral("read-only.png")}) {
    QFile file(folder_.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
  }
  // The root user can write past permission bits, so the four cases that rely on them are added
  // only when not running as root.
  const bool permissionsBind = ::geteuid() != 0;
  // Read and execute without write: the folder can be listed and entered, but no file can be
  // created in it.
  QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
  QFile::setPermissions(folder_.filePath(QStringLiteral("read-only.csv")), QFile::ReadOwner);
  QFile::setPermissions(folder_.filePath(QStringLiteral("read-only.png")), QFile::ReadOwner);
  struct Case {
    const char* name;
    QString path;
    bool png;
    QString reason;  // the system's, when it has one
  };
  const QString denied = QString::fromLocal8Bit(std::strerror(EACCES));
  // An empty reason is contained in any text, so for the cases over the recording only the path in
  // the message is checked.
  std::vector<Case> cases = {
      {"CSV into a missing folder", folder_.filePath(QStringLiteral("missing/curve.csv")), false,
       QString::fromLocal8Bit(std::strerror(ENOENT))},
      {"PNG into a missing folder", folder_.filePath(QStringLiteral("missing/curve.png")), true,
       QString::fromLocal8Bit(std::strerror(ENOENT))},
      {"CSV over the recording", recording_, false, {}},
      {"PNG over the recording", recording_, true, {}},
  };
  if (permissionsBind) {
    cases.push_back({"CSV into a locked folder", folder_.filePath(QStringLiteral("locked/curve.csv")), false, denied});
    cases.push_back({"PNG into a locked folder", folder_.filePath(QStringLiteral("locked/curve.png")), true, denied});
    cases.push_back({"CSV over a read-only file", folder_.filePath(QStringLiteral("read-only.csv")), false, denied});
    cases.push_back({"PNG over a read-only file", folder_.filePath(QStringLiteral("read-only.png")), true, denied});
  }
  // For each case the prompt answers the save dialog with c.path. Exactly one error box must
  // follow, and it must name the path and the reason.
  for (const Case& c : cases) {
    prompt_->Clear();
    prompt_->paths.push_back(c.path);
    (c.png ? dialog.savePngButton() : dialog.saveCsvButton())->click();
    const auto boxes = prompt_->OfKind(ScriptedPrompt::Kind::kMessageBox);
    QVERIFY2(boxes.size() == 1, c.name);
    QCOMPARE(boxes[0].message.icon, DialogIcon::kError);
    QVERIFY2(boxes[0].message.text.contains(c.path), c.name);
    QVERIFY2(boxes[0].message.text.contains(c.reason), qPrintable(boxes[0].message.text));
  }
  // Write permission is restored so the folder's files can be read and the temporary folder
  // removed at the end.
  QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // The failed saves must not have created the missing folder, changed the recording, or touched
  // the earlier files.
  QVERIFY(!QFile::exists(folder_.filePath(QStringLiteral("missing"))));
  QCOMPARE(tavrintest::ReadFileBytes(recording_), recordingBytes);
  for (const QString& name : {QStringLiteral("locked/curve.csv"), QStringLiteral("locked/curve.png"),
                              QStringLiteral("read-only.csv"), QStringLiteral("read-only.png")}) {
    QCOMPARE(tavrintest::ReadFileBytes(folder_.filePath(name)), earlier);
  }
  // The locked folder still holds only the two earlier files.
  QCOMPARE(QDir(locked).entryList(QDir::Files | QDir::Hidden).size(), 2);
  QCOMPARE(QDir(folder_.path()).entryList({QStringLiteral(".*partial*")}, QDir::Files | QDir::Hidden), QStringList());
}

void LightCurveDialogTest::plotClickAndCursorFollowTheFrame() {
  CDlgLightCurve& dialog = OpenWindow();
  MeasureBothStars(dialog);
  dialog.resize(760, 560);
  CLightCurvePlot& plot = *dialog.plot();
  QCOMPARE(plot.cursorFrame(), std::optional<int32_t>(0));

  // Clicking the plot goes to the frame under the pointer.
  const std::optional<double> x = plot.XOfFrame(25);
  QVERIFY(x.has_value());
  // Clicks at the x of frame 25, halfway down the plot area.
  QTest::mouseClick(&plot, Qt::LeftButton, {}, QPoint(static_cast<int>(std::lround(*x)), int(plot.plotArea().center().y())));
  QCOMPARE(app_->document()->currentFrameIndex(), 25);
  // The shown frame number counts from 1, so index 25 shows as 26.
  QCOMPARE(app_->view()->shownFrameNumber(), 26);
  QCOMPARE(plot.cursorFrame(), std::optional<int32_t>(25));

  // Stepping in the player moves the cursor.
  app_->view()->GoToFrame(7);
  QCOMPARE(plot.cursorFrame(), std::optional<int32_t>(7));
  // Right arrow steps one frame, from 7 to 8.
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QVERIFY(app_->view()->HandleKeyDown(right));
  QCOMPARE(plot.cursorFrame(), std::optional<int32_t>(8));
}

void LightCurveDialogTest::cancelCloseAndNewDocumentStopTheMeasurement() {
  CDlgLightCurve& dialog = OpenWindow();
  COrbicastView& view = *app_->view();
  // Only the target is placed here, which is enough to start a measurement.
  view.OnDisplayClick(ID2dCallback::kShiftFlag, DevicePoint(kTarget), kDevice, kImage);

  // Cancel: no thread, no curve, and the next measurement runs in full.
  dialog.Measure();
  QVERIFY(dialog.measuring());
  QVERIFY(dialog.cancelButton()->isEnabled());
  dialog.cancelButton()->click();
  QVERIFY(!dialog.measuring());
  QVERIFY(dialog.plot()->points().empty());
  QVERIFY(!dialog.saveCsvButton()->isEnabled());
  QCOMPARE(dialog.statusLine()->text(), QStringLiteral("Measurement cancelled."));
  // After the cancel, a new measurement runs to the end: all 40 points.
  dialog.Measure();
  dialog.FinishMeasurement();
  QCOMPARE(dialog.plot()->points().size(), size_t{kFrames});

  // Closing the window cancels.
  dialog.Measure();
  dialog.close();
  QVERIFY(!dialog.measuring());

  // Another document: the stars and the curve of the old one go.
  app_->commands().Execute(command_id::kLightCurve);
  dialog.Measure();
  QVERIFY(dialog.measuring());
  const QString other = folder_.filePath(QStringLiteral("other.adv"));
  QVERIFY(AdvFixtures::WriteGood(other, 5));
  QVERIFY(app_->OpenDocumentFile(other));
  QVERIFY(!dialog.measuring());
  QVERIFY(dialog.stars().empty());
  QVERIFY(dialog.plot()->points().empty());
  // The frame range follows the new recording of 5 frames.
  QCOMPARE(dialog.lastFrameBox()->maximum(), 5);

  // The program ending mid-measurement joins the thread on the way out.
  QVERIFY(app_->OpenDocumentFile(recording_));
  view.OnDisplayClick(ID2dCallback::kShiftFlag, DevicePoint(kTarget), kDevice, kImage);
  dialog.Measure();
  QVERIFY(dialog.measuring());
  // cleanup() then resets an already empty app_, which does nothing.
  app_.reset();
}

// QTEST_MAIN needs only the class declaration, so the slot defined below still runs.
QTEST_MAIN(LightCurveDialogTest)
// A recording without frame times (a SER without its trailer) gives points
// without a time: the plot spreads them by frame number, so that a click
// still finds its frame instead of every point sitting at one place.
void LightCurveDialogTest::curveWithoutTimesIsPlottedAgainstFrameNumbers() {
  CLightCurvePlot plot;
  plot.resize(640, 320);
  // Eleven points, frames 20..30, none with a time. The rising signals, 1000 to 1100, keep the
  // curve from being flat.
  std::vector<libtavrinfile::LightCurvePoint> points(11);
  for (size_t i = 0; i < points.size(); ++i) {
    points[i].frameIndex = static_cast<int32_t>(i) + 20;
    points[i].midTimestamp = libtavrinfile::kUnknownLightCurveTime;
    points[i].measured.stars[0].signal = 1000.0 + 10.0 * static_cast<double>(i);
  }
  plot.SetCurve(points, 1);
  plot.show();
  QVERIFY(QTest::qWaitForWindowExposed(&plot));
  QSignalSpy clicked(&plot, &CLightCurvePlot::frameClicked);
  // Clicks one pixel in from each side must give the first and the last frame, 20 and 30.
  for (const int x : {1, plot.width() - 2}) QTest::mouseClick(&plot, Qt::LeftButton, {}, QPoint(x, plot.height() / 2));
  QCOMPARE(clicked.size(), 2);
  QCOMPARE(clicked[0][0].toInt(), 20);
  QCOMPARE(clicked[1][0].toInt(), 30);
  // Between the ends, a frame between them: by the frames' numbers, not all
  // at the first.
  QTest::mouseClick(&plot, Qt::LeftButton, {}, QPoint(plot.width() * 3 / 5, plot.height() / 2));
  QCOMPARE(clicked.size(), 3);
  QVERIFY2(clicked[2][0].toInt() > 21 && clicked[2][0].toInt() < 30, qPrintable(clicked[2][0].toString()));
  // Painting a curve without times must still produce an image.
  QVERIFY(!plot.grab().isNull());
}

#include "LightCurveDialogTest.moc"
