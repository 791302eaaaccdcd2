// The export dialog: preparing it for a recording, the target name as the
// format changes, every check of Start and its message in order, progress,
// Stop, real exports of each format driven by the dialog's timer and read
// back, what the player shows after an export, and how many frames each
// timer tick exports under its time budget.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "AdvFile.h"
#include "AdvFileBuilder.h"
#include "AdvFileImage.h"
#include "AdvFileSpec.h"
#include "AdvFixtures.h"
#include "AdvFrame.h"
#include "ByteFields.h"
#include "CD2DControl.h"
#include "CDlgD2d.h"
#include "CDlgExportVideoFile.h"
#include "CHistogramControl.h"
#include "COrbicastApp.h"
#include "COrbicastView.h"
#include "Histogram.h"
#include "COrbicastDoc.h"
#include "CommandIds.h"
#include "ExportTickBudget.h"
#include "RecordingFixtures.h"
#include "RecordingOpener.h"
#include "FileAccess.h"
#include "FrameMarker.h"
#include "FrameMarkerService.h"
#include "ProfileSettings.h"
#include "QtFileContents.h"
#include "ScriptedPrompt.h"
#include "TestSettings.h"
#include "VideoProbe.h"

namespace {

using Kind = ScriptedPrompt::Kind;

// The texts below are compared exactly with what the dialog shows, so a change of wording in the
// dialog has to be made here too; each belongs to one check of Start.
const QString kFirstFrameMessage =
    QStringLiteral("The index of the first frame has to be 1 or greater, but not higher than the index of the end frame.");
const QString kLastFrameMessage = QStringLiteral("The index of the last frame is too high.");
const QString kTimeScalingMessage = QStringLiteral("The time scaling needs to be in the range 1 to 100.");
const QString kBitRateMessage =
    QStringLiteral("The bit rate is invalid. Please use a bit rate between 1000 and 20000 kBit per second.");
// Asked only once every input check has passed, as overwriteQuestionAnsweredNoKeepsTheFile and
// refusedInputLeavesTheEarlierTarget expect.
const QString kOverwriteQuestion =
    QStringLiteral("A file already exists at the specified path. Would you like to overwrite the file?");
// Ten spaces: the percent label's text while no export runs, both before the first Start and after
// an export ends, stops or fails.
const QString kNoPercentage = QString(10, QLatin1Char(' '));
// The account of the damaged frame of frameFailureStopsAtThatFrame: its
// record does not start with the frame magic.
const QString kDamagedFrameDetail = QStringLiteral("Cannot read frame 4: Invalid magic number");
// Upper bound for waiting on the dialog's own timer and on the external processes (fitsverify, the
// command-line tool); a wait that runs out makes the check fail rather than hang.
constexpr int kExportTimeoutMs = 60000;
// The SER format's fixed header size; frame data starts right after it, with the frame count at
// byte 38, the width at 26 and the height at 30.
constexpr qint64 kSerHeader = 178;
// What a target held before an export that must not touch it.
const QByteArray kEarlierExport = QByteArrayLiteral("an earlier export, which must survive\n");

// True only when the file opened and every byte went out; the QFile closes the file when it leaves
// scope.
bool WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
// Bytes of one fixture frame at two bytes per 16-bit pixel, used to find frames in an exported SER
// and to check its least size.
constexpr qint64 kFrameBytes = AdvFixtures::kWidth * AdvFixtures::kHeight * 2;

// A tick budget whose clock moves `stepMs` each time it is read, that is,
// every frame "takes" stepMs: budgetMs / stepMs frames fit into a tick (at
// least one).
ExportTickBudget SteppingBudget(qint64 stepMs, qint64 budgetMs) {
  // The clock lambda keeps its own `now`, starting at 0, which advances by `step` on every read
  // and never on its own; copying the budget copies that counter with it.
  const std::chrono::milliseconds step{stepMs};
  return ExportTickBudget([now = std::chrono::nanoseconds{0}, step]() mutable { return now += step; },
                          std::chrono::milliseconds{budgetMs});
}
// One millisecond per read against a budget of `frames` milliseconds, so exactly `frames` frames
// fit in a tick; FramesPerTick(2) gives a 2 ms budget and 2 frames.
ExportTickBudget FramesPerTick(int frames) { return SteppingBudget(1, frames); }

// A recording opened the way the document opens it, with the dialog
// prepared for it.
struct Rig {
  // Declared before `dialog`, so the prompt is built before the dialog that is given it and
  // destroyed after it.
  ScriptedPrompt prompt;
  // Owns the opened recording; the dialog gets only the raw pointer through Prepare, and since
  // `file` is declared before `dialog`, the dialog is destroyed first.
  std::unique_ptr<libtavrinfile::IRecording> file;
  CDlgExportVideoFile dialog{nullptr, prompt};

  explicit Rig(const QString& source) {
    std::string error;
    // Open returns null and fills `error` when the recording cannot be read.
    file = libtavrinfile::RecordingOpener::Open(QFile::encodeName(source).toStdString(), error);
    // QFAIL records the failure and returns from the constructor, so Prepare is not reached for a
    // recording that did not open.
    if (!file) QFAIL(qPrintable(source + ": " + QString::fromStdString(error)));
    dialog.Prepare(file.get());
  }
  // Selecting by text fires the dialog's format change, which renames the target and enables or
  // disables the format's controls.
  void Choose(const QString& format) { dialog.formatList()->setCurrentText(format); }
  // Calls the same slot as the Start button; while an export runs the same call stops it.
  void Start() { dialog.OnStartStop(); }
  // Runs the export on the dialog's own timer until it ends.
  bool RunToEnd() {
    // qWaitFor processes events while it waits, which lets the dialog's QTimer fire; it returns
    // false when the export still runs after the timeout.
    return QTest::qWaitFor([this] { return !dialog.isExporting(); }, kExportTimeoutMs);
  }
  // Gives the timer's ticks by hand until the export ends; the number of
  // ticks it took (-1 when it does not end within `limit`).
  int TickToEnd(int limit = 100) {
    // Each call stands in for one timer tick, so the test decides exactly how many ticks happen
    // and can count them.
    for (int ticks = 1; ticks <= limit; ++ticks) {
      dialog.OnExportTimer();
      if (!dialog.isExporting()) return ticks;
    }
    return -1;
  }
};

// ffprobe's view of the first video stream, every frame decoded and counted.
QJsonObject ProbeVideo(const QString& path) {
  // Any failure of the probe yields an empty object, whose fields then read as 0 or empty and fail
  // the comparisons of the caller.
  const tavrintest::ProbeResult probe = tavrintest::Probe(QFile::encodeName(path).toStdString());
  if (probe.exitCode != 0 || !probe.info.contains("streams")) return {};
  // Only the first stream whose codec_type is video is returned, converted from nlohmann::json to
  // QJsonObject through its JSON text.
  for (const nlohmann::json& stream : probe.info["streams"]) {
    if (stream.value("codec_type", "") == "video") {
      return QJsonDocument::fromJson(QByteArray::fromStdString(stream.dump())).object();
    }
  }
  return {};
}

// A recording tall enough for the histogram to count rows (the first 17
// and last 16 rows never count): frame f has values 1000 * (f + 1) + 100 * y + x
// at (x, y), so the levels of the player's preset lie inside the range.
constexpr uint32_t kTallWidth = 64;
constexpr uint32_t kTallHeight = 64;
// Example: frame 1 gives 2000 at (0, 0) and 2000 + 6300 + 63 = 8363 at (63, 63); the largest
// value, frame 4 at (63, 63), is 11363, well inside 16 bits.
uint16_t TallValue(int frame, uint32_t x, uint32_t y) { return static_cast<uint16_t>(1000 * (frame + 1) + 100 * y + x); }

// False when the built file cannot be written to `path`.
bool WriteTall(const QString& path, int frames) {
  libtavrinfile::AdvFileSpec description;
  description.width = kTallWidth;
  description.height = kTallHeight;
  // Pixels go in row by row, y outside and x inside, so pixel (x, y) sits at index y * kTallWidth
  // + x.
  for (int f = 0; f < frames; ++f) {
    std::vector<uint16_t> pixels;
    for (uint32_t y = 0; y < kTallHeight; ++y) {
      for (uint32_t x = 0; x < kTallWidth; ++x) pixels.push_back(TallValue(f, x, y));
    }
    // Each frame's timestamp is the previous one plus the same 40'000'000 that is given as its
    // exposure, so the frames follow each other without gaps.
    description.frames.push_back(libtavrinfile::AdvFrameSpec::Exposed(
        511220225120000000 + int64_t{f} * 40000000, 40'000'000, libtavrinfile::AdvFileBuilder::RawPayload16(pixels)));
  }
  return libtavrinfile::AdvFileBuilder::Build(description).WriteTo(QFile::encodeName(path).toStdString());
}

// A recording with the range of a real one: a sky near 1622 and a star
// whose core saturates at 65535, so that any squeezing into the player's
// levels shows in the exported values.
constexpr uint32_t kBrightWidth = 48;
// The star sits at (kStarX, kStarY); distances below are city-block distances, dx + dy.
constexpr uint32_t kBrightHeight = 40;
constexpr int kBrightFrames = 4;
constexpr uint32_t kStarX = 20;
constexpr uint32_t kStarY = 18;
uint16_t BrightValue(int frame, uint32_t x, uint32_t y) {
  const uint32_t dx = x > kStarX ? x - kStarX : kStarX - x;
  const uint32_t dy = y > kStarY ? y - kStarY : kStarY - y;
  // The centre and its four direct neighbours, five pixels in all, are saturated in every frame.
  if (dx + dy <= 1) return 65535;
  // A ring at distance 2 or 3 that rises by 100 each frame; for example distance 2 in frame 0
  // gives 40000 - 6000 = 34000.
  if (dx + dy <= 3) return static_cast<uint16_t>(40000 - 3000 * (dx + dy) + 100 * frame);
  // The sky stays within 1622..1630; at (2, 2) in frame 1: 7 * 2 + 3 * 2 + 1 = 21, 21 % 9 = 3, so
  // 1625.
  return static_cast<uint16_t>(1622 + (x * 7 + y * 3 + static_cast<uint32_t>(frame)) % 9);
}

// The files directly in `folder`, by name.
QStringList FilesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

// Runs fitsverify in quiet mode, reporting errors only; true only when it finished in time, exited
// normally and returned 0, so a fitsverify that cannot be started also gives false.
bool FitsVerified(const QString& path) {
  QProcess verify;
  verify.start(QStringLiteral("fitsverify"), {QStringLiteral("-q"), QStringLiteral("-e"), path});
  return verify.waitForFinished(kExportTimeoutMs) && verify.exitStatus() == QProcess::NormalExit &&
         verify.exitCode() == 0;
}

}  // namespace

class ExportDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void startsIdleAndPreparesForTheRecording();
  void formatChangeRenamesTheTarget_data();
  void formatChangeRenamesTheTarget();
  void controlsFollowTheFormat();
  void startChecksInputInOrder_data();
  void startChecksInputInOrder();
  void overwriteQuestionAnsweredNoKeepsTheFile();
  void overwriteQuestionForTheFirstFileOfASeries();
  void targetThatCannotBeCreatedIsReported();
  void targetWithoutPermissionIsReported();
  void sourceAsTargetIsRefused_data();
  void sourceAsTargetIsRefused();
  void browseAcceptsANewFileName();
  void tickBudgetCountsFrames_data();
  void tickBudgetCountsFrames();
  void percentagesOfAFiveFrameExport_data();
  void percentagesOfAFiveFrameExport();
  void percentageOfAOneFrameRange();
  void stopLeavesTheEarlierTarget_data();
  void stopLeavesTheEarlierTarget();
  void refusedInputLeavesTheEarlierTarget_data();
  void refusedInputLeavesTheEarlierTarget();
  void stopBeforeTheFirstFrameOfASeriesLeavesNoFile();
  void frameFailureStopsAtThatFrame_data();
  void frameFailureStopsAtThatFrame();
  void exportsEachFormat_data();
  void exportsEachFormat();
  void writerFailureIsReportedWithItsText();
  void remembersFolderAndFormat();
  void commandHandsOverLevelsAndRestoresThePlayersFrame();
  void playerChangesDuringAnExportDoNotReachIt_data();
  void playerChangesDuringAnExportDoNotReachIt();
  void exportsTheBytesTheToolWrites_data();
  void exportsTheBytesTheToolWrites();
  void serSourceExportsToEveryFormat_data();
  void serSourceExportsToEveryFormat();

 private:
  // A path in the temporary folder shared by every test, where the fixture recordings live.
  QString Path(const QString& name) const { return folder_.filePath(name); }
  // A fresh folder for one test's targets.
  QString Targets(const QString& name) const {
    // mkpath also succeeds when the folder already exists, so two calls with the same name give
    // the same folder and its earlier files.
    QDir(folder_.path()).mkpath(name);
    return folder_.filePath(name);
  }

  // Removed with everything in it when the test object is destroyed.
  QTemporaryDir folder_;
  // Reset before every test in init, so a folder and format the dialog remembered in one test do
  // not reach the next.
  std::unique_ptr<TestSettings> settings_;
};

// The fixtures are written once and only read by the tests; a test that needs a recording of its
// own, such as a damaged one or one beside its links, writes it itself.
void ExportDialogTest::initTestCase() {
  QVERIFY(folder_.isValid());
  settings_ = std::make_unique<TestSettings>();
  QVERIFY(AdvFixtures::WriteGood(Path("three.adv"), 3));
  QVERIFY(AdvFixtures::WriteGood(Path("five.adv"), 5));
  QVERIFY(WriteTall(Path("tall.adv"), 5));
  QVERIFY(AdvFixtures::WriteCustom(Path("bright.adv"), kBrightFrames, kBrightWidth, kBrightHeight, 40'000'000,
                                   BrightValue));
}

// Runs before each test function and each of its data rows.
void ExportDialogTest::init() { settings_->Reset(); }

void ExportDialogTest::startsIdleAndPreparesForTheRecording() {
  Rig rig(Path("three.adv"));
  CDlgExportVideoFile& dialog = rig.dialog;
  QCOMPARE(dialog.windowTitle(), QStringLiteral("Export Video File"));
  QCOMPARE(dialog.formatList()->currentText(), QStringLiteral("ADV"));
  QCOMPARE(dialog.bitRateEdit()->text(), QStringLiteral("5000"));
  QCOMPARE(dialog.timeScaleEdit()->text(), QStringLiteral("1"));
  QCOMPARE(dialog.startButton()->text(), QStringLiteral("Start"));
  QCOMPARE(dialog.statusLabel()->text(), QStringLiteral("Configure the export and press the Start button."));
  QCOMPARE(dialog.percentLabel()->text(), kNoPercentage);
  QVERIFY(!dialog.progressBar()->isEnabled());
  QVERIFY(!dialog.sourceEdit()->isEnabled());
  QVERIFY(!dialog.sourceBrowseButton()->isEnabled());
  // Offset 0 with gain 65535 covers the whole 16-bit range, which is the identity mapping the SER
  // check of exportsEachFormat relies on.
  QCOMPARE(dialog.mapOffset(), uint16_t{0});
  QCOMPARE(dialog.mapGain(), uint16_t{65535});

  // Prepare fills the source, the whole frame range and the count from the recording: three frames
  // here.
  QCOMPARE(dialog.sourceEdit()->text(), Path("three.adv"));
  QCOMPARE(dialog.firstFrameEdit()->text(), QStringLiteral("1"));
  QCOMPARE(dialog.lastFrameEdit()->text(), QStringLiteral("3"));
  QCOMPARE(dialog.frameCountLabel()->text(), QStringLiteral("of 3"));
  // Built with the platform's separator.
  QCOMPARE(dialog.targetEdit()->text(), folder_.path() + QStringLiteral("/exported_video.adv"));
  // The target is built with forward slashes only.
  QVERIFY(!dialog.targetEdit()->text().contains(QLatin1Char('\\')));

  // Prepared again: a first frame within the file stays, one beyond it
  // becomes 1; the last frame and target are set anew.
  dialog.firstFrameEdit()->setText(QStringLiteral("3"));
  // A last frame below the first, to see that Prepare sets the last frame anew rather than keeping
  // it.
  dialog.lastFrameEdit()->setText(QStringLiteral("1"));
  dialog.targetEdit()->setText(QStringLiteral("/elsewhere/x.adv"));
  dialog.Prepare(rig.file.get());
  QCOMPARE(dialog.firstFrameEdit()->text(), QStringLiteral("3"));
  QCOMPARE(dialog.lastFrameEdit()->text(), QStringLiteral("3"));
  QCOMPARE(dialog.targetEdit()->text(), folder_.path() + QStringLiteral("/exported_video.adv"));
  // Not a number at all, so it counts as beyond the file and becomes 1.
  dialog.firstFrameEdit()->setText(QStringLiteral("4x"));
  dialog.Prepare(rig.file.get());
  QCOMPARE(dialog.firstFrameEdit()->text(), QStringLiteral("1"));

  // A FITS series gets its numbered pattern.
  rig.Choose(QStringLiteral("FITS Series"));
  // Prepare builds the target from the selected format, so the numbered pattern appears only once
  // the series is chosen.
  dialog.Prepare(rig.file.get());
  QCOMPARE(dialog.targetEdit()->text(), folder_.path() + QStringLiteral("/exported_video-[FRAMENR].fit"));
  // Preparing never asks anything, whatever the edits held.
  QVERIFY(rig.prompt.questions().empty());
}

// The target's format suffix, or the series' -[FRAMENR].fit, is replaced, and a target without one
// gets the new extension appended.
void ExportDialogTest::formatChangeRenamesTheTarget_data() {
  QTest::addColumn<QString>("target");
  QTest::addColumn<QStringList>("formats");
  QTest::addColumn<QString>("expected");
  QTest::newRow("ADV to FITS") << "/x/exported_video.adv" << QStringList{"FITS Series"}
                               << "/x/exported_video-[FRAMENR].fit";
  QTest::newRow("ADV to FITS and back") << "/x/exported_video.adv" << QStringList{"FITS Series", "ADV"}
                                        << "/x/exported_video.adv";
  QTest::newRow("FITS to MP4") << "/x/a-[FRAMENR].fit" << QStringList{"MP4"} << "/x/a.mp4";
  QTest::newRow("no extension") << "/x/out" << QStringList{"SER"} << "/x/out.ser";
  QTest::newRow("AVI") << "/x/out.ser" << QStringList{"AVI"} << "/x/out.avi";
  // A four-letter extension is not taken as one to replace, so the new one is appended after it.
  QTest::newRow("four-letter extension kept") << "/x/out.fits" << QStringList{"SER"} << "/x/out.fits.ser";
}

void ExportDialogTest::formatChangeRenamesTheTarget() {
  QFETCH(QString, target);
  QFETCH(QStringList, formats);
  QFETCH(QString, expected);
  Rig rig(Path("three.adv"));
  rig.dialog.targetEdit()->setText(target);
  // Formats are chosen one after another, so a round trip must come back to the starting name.
  for (const QString& format : formats) rig.Choose(format);
  QCOMPARE(rig.dialog.targetEdit()->text(), expected);
}

// Only ADV enables compression, and only MP4 enables bit rate and time scaling; every format is
// checked in turn on one dialog, so each row also follows a change from the row before.
void ExportDialogTest::controlsFollowTheFormat() {
  Rig rig(Path("three.adv"));
  struct Expected {
    QString format;
    bool compress;
    bool mp4Settings;
  };
  for (const Expected& row : {Expected{"ADV", true, false}, Expected{"SER", false, false},
                              Expected{"FITS Series", false, false}, Expected{"MP4", false, true},
                              Expected{"AVI", false, false}}) {
    rig.Choose(row.format);
    QCOMPARE(rig.dialog.compressCheck()->isEnabled(), row.compress);
    QCOMPARE(rig.dialog.bitRateEdit()->isEnabled(), row.mp4Settings);
    QCOMPARE(rig.dialog.timeScaleEdit()->isEnabled(), row.mp4Settings);
  }
}

// The checks run first frame, last frame, time scaling, bit rate; each refused row names the
// message and the control that receives focus.
void ExportDialogTest::startChecksInputInOrder_data() {
  QTest::addColumn<QString>("format");
  QTest::addColumn<QString>("first");
  QTest::addColumn<QString>("last");
  QTest::addColumn<QString>("timeScale");
  QTest::addColumn<QString>("bitRate");
  QTest::addColumn<QString>("message");  // empty: the export starts
  QTest::addColumn<QString>("focused");  // the control's accessor name
  // Several faults at once: the first in the order is reported.
  QTest::newRow("first 0") << "MP4" << "0" << "3" << "0" << "999" << kFirstFrameMessage << "first";
  // An empty first frame is refused with the same message as 0.
  QTest::newRow("first empty") << "ADV" << "" << "3" << "1" << "5000" << kFirstFrameMessage << "first";
  QTest::newRow("first above last") << "MP4" << "3" << "2" << "0" << "999" << kFirstFrameMessage << "first";
  QTest::newRow("last above count") << "MP4" << "1" << "4" << "0" << "999" << kLastFrameMessage << "last";
  QTest::newRow("time scaling 0") << "MP4" << "1" << "3" << "0" << "999" << kTimeScalingMessage << "timeScale";
  QTest::newRow("time scaling 101") << "MP4" << "1" << "3" << "101" << "5000" << kTimeScalingMessage << "timeScale";
  // Time scaling and bit rate are checked only for MP4, so these values pass for SER.
  QTest::newRow("time scaling 500 outside MP4") << "SER" << "1" << "3" << "500" << "999" << "" << "";
  QTest::newRow("bit rate 999") << "MP4" << "1" << "3" << "100" << "999" << kBitRateMessage << "bitRate";
  QTest::newRow("bit rate 20001") << "MP4" << "1" << "3" << "1" << "20001" << kBitRateMessage << "bitRate";
  // Both ends of the bit rate range are accepted: 1000 here and 20000 below, while 999 and 20001
  // are refused; time scaling accepts 1 through 100.
  QTest::newRow("bit rate 1000") << "MP4" << "1" << "3" << "1" << "1000" << "" << "";
  QTest::newRow("bit rate 20000") << "MP4" << "2" << "3" << "100" << "20000" << "" << "";
}

void ExportDialogTest::startChecksInputInOrder() {
  QFETCH(QString, format);
  QFETCH(QString, first);
  QFETCH(QString, last);
  QFETCH(QString, timeScale);
  QFETCH(QString, bitRate);
  QFETCH(QString, message);
  QFETCH(QString, focused);
  Rig rig(Path("three.adv"));
  CDlgExportVideoFile& dialog = rig.dialog;
  rig.Choose(format);
  // Read after Choose, since choosing the format renames the target.
  const QString target = dialog.targetEdit()->text();
  // The target must not exist, or Start would ask the overwrite question and the prompt would not
  // be empty.
  QVERIFY(!QFile::exists(target));
  dialog.firstFrameEdit()->setText(first);
  dialog.lastFrameEdit()->setText(last);
  dialog.timeScaleEdit()->setText(timeScale);
  dialog.bitRateEdit()->setText(bitRate);
  rig.Start();

  if (message.isEmpty()) {
    QVERIFY(rig.prompt.questions().empty());
    QVERIFY(dialog.isExporting());
    QVERIFY(dialog.exportTimer().isActive());
    // The dialog's timer runs at its own declared period.
    QCOMPARE(dialog.exportTimer().interval(), CDlgExportVideoFile::kExportTimerPeriodMs);
    QCOMPARE(dialog.startButton()->text(), QStringLiteral("Stop"));
    QCOMPARE(dialog.statusLabel()->text(), QStringLiteral("Exporting to %1...").arg(target));
    QVERIFY(!dialog.targetEdit()->isEnabled());
    QVERIFY(!dialog.formatList()->isEnabled());
    QVERIFY(dialog.progressBar()->isEnabled());
    dialog.OnStartStop();
    QVERIFY(!dialog.isExporting());
    // Every row exports from three.adv to the same default target in the shared folder, so it is
    // removed to keep the next row's precondition.
    QFile::remove(target);
    return;
  }
  // Refused: exactly one warning, and no overwrite question after it.
  QCOMPARE(rig.prompt.questions().size(), size_t{1});
  const MessageBoxRequest& shown = rig.prompt.questions()[0].message;
  QCOMPARE(shown.text, message);
  QCOMPARE(shown.caption, QStringLiteral("Invalid input"));
  QCOMPARE(shown.icon, DialogIcon::kWarning);
  QVERIFY(!dialog.isExporting());
  QCOMPARE(dialog.startButton()->text(), QStringLiteral("Start"));
  // Maps the `focused` column to the control it names.
  const std::map<QString, QWidget*> controls = {{"first", dialog.firstFrameEdit()},
                                                {"last", dialog.lastFrameEdit()},
                                                {"timeScale", dialog.timeScaleEdit()},
                                                {"bitRate", dialog.bitRateEdit()}};
  // Focus goes to the control that holds the first faulty value.
  QCOMPARE(dialog.focusWidget(), controls.at(focused));
  // The check of the target created it; refused input leaves nothing behind.
  QVERIFY(!QFile::exists(target));
}

void ExportDialogTest::overwriteQuestionAnsweredNoKeepsTheFile() {
  Rig rig(Path("three.adv"));
  // The target already exists with known bytes, so Start has to ask before touching it.
  const QString target = Targets("overwrite") + QStringLiteral("/kept.ser");
  QFile existing(target);
  QVERIFY(existing.open(QIODevice::WriteOnly));
  existing.write("keep me");
  existing.close();
  rig.Choose(QStringLiteral("SER"));
  rig.dialog.targetEdit()->setText(target);
  // The answer the prompt gives to the overwrite question.
  rig.prompt.choices = {DialogChoice::kNo};
  rig.Start();

  QCOMPARE(rig.prompt.questions().size(), size_t{1});
  const MessageBoxRequest& asked = rig.prompt.questions()[0].message;
  QCOMPARE(asked.text, kOverwriteQuestion);
  QCOMPARE(asked.caption, QStringLiteral("Warning"));
  QCOMPARE(asked.icon, DialogIcon::kQuestion);
  QCOMPARE(asked.buttons, DialogButtons::kYesNo);
  QVERIFY(!rig.dialog.isExporting());
  // A "No" leaves the existing file byte for byte.
  QCOMPARE(tavrintest::ReadFileBytes(target), QByteArray("keep me"));

  // Input that is refused is refused before the question is asked, so no
  // "Yes" is ever followed by a refusal.
  rig.prompt.Clear();
  // The prompt's record is empty again, so the single entry counted next can only be this refusal.
  rig.dialog.firstFrameEdit()->setText(QStringLiteral("0"));
  rig.prompt.choices = {DialogChoice::kYes};
  rig.Start();
  QCOMPARE(rig.prompt.questions().size(), size_t{1});
  QCOMPARE(rig.prompt.questions()[0].message.text, kFirstFrameMessage);
  QVERIFY(!rig.dialog.isExporting());
  QCOMPARE(tavrintest::ReadFileBytes(target), QByteArray("keep me"));
}

void ExportDialogTest::overwriteQuestionForTheFirstFileOfASeries() {
  Rig rig(Path("three.adv"));
  const QString folder = Targets("series");
  // The series' first number is written with five digits, so a file named for frame 1 is what the
  // pattern would overwrite first.
  QFile first(folder + QStringLiteral("/exported_video-00001.fit"));
  QVERIFY(first.open(QIODevice::WriteOnly));
  first.close();
  rig.Choose(QStringLiteral("FITS Series"));
  rig.dialog.targetEdit()->setText(folder + QStringLiteral("/exported_video-[FRAMENR].fit"));
  rig.prompt.choices = {DialogChoice::kNo};
  rig.Start();
  QCOMPARE(rig.prompt.questions().size(), size_t{1});
  QCOMPARE(rig.prompt.questions()[0].message.text, kOverwriteQuestion);
  QVERIFY(!rig.dialog.isExporting());
}

void ExportDialogTest::targetThatCannotBeCreatedIsReported() {
  Rig rig(Path("three.adv"));
  // The parent folder does not exist, so the file cannot be created.
  rig.dialog.targetEdit()->setText(Path("no-such-folder/out.adv"));
  rig.Start();
  QCOMPARE(rig.prompt.questions().size(), size_t{1});
  const MessageBoxRequest& shown = rig.prompt.questions()[0].message;
  QCOMPARE(shown.text, QStringLiteral("Accessing the target file failed. Please specify a different target file path."
                                      "\n\n%1: %2.")
                           .arg(Path("no-such-folder/out.adv"), QString::fromLocal8Bit(std::strerror(ENOENT))));
  QCOMPARE(shown.caption, QStringLiteral("Error"));
  QCOMPARE(shown.icon, DialogIcon::kError);
  QVERIFY(!rig.dialog.isExporting());
}

void ExportDialogTest::targetWithoutPermissionIsReported() {
  // The superuser could write to the read-only folder, and the export would not be refused.
  if (::geteuid() == 0) QSKIP("permissions do not bind the superuser");
  Rig rig(Path("three.adv"));
  const QString locked = Targets("locked");
  // Owner may list and enter the folder but not create files in it.
  QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
  rig.dialog.targetEdit()->setText(locked + QStringLiteral("/out.adv"));
  rig.Start();
  QCOMPARE(rig.prompt.questions().size(), size_t{1});
  // Only the opening words are compared.
  QVERIFY(rig.prompt.questions()[0].message.text.startsWith(QStringLiteral("Failed to write to the target file.")));
}

void ExportDialogTest::sourceAsTargetIsRefused_data() {
  QTest::addColumn<QString>("link");  // "", "symlink" or "hardlink"
  QTest::newRow("the file itself") << "";
  QTest::newRow("symbolic link") << "symlink";
  QTest::newRow("hard link") << "hardlink";
}

void ExportDialogTest::sourceAsTargetIsRefused() {
  QFETCH(QString, link);
  // One folder per data row; the plain row gets "self-".
  const QString folder = Targets("self-" + link);
  const QString source = folder + QStringLiteral("/source.adv");
  QVERIFY(AdvFixtures::WriteGood(source, 3));
  const QByteArray before = tavrintest::ReadFileBytes(source);
  QString target = source;
  if (link == QLatin1String("symlink")) {
    target = folder + QStringLiteral("/link.adv");
    // A symbolic link pointing at the source.
    QVERIFY(QFile::link(source, target));
  } else if (link == QLatin1String("hardlink")) {
    target = folder + QStringLiteral("/hard.adv");
    // A second name for the same file; both paths differ as text, so refusing this cannot rest on
    // comparing the names.
    QCOMPARE(::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()), 0);
  }

  Rig rig(source);
  rig.dialog.targetEdit()->setText(target);
  // Even a yes to overwriting does not get that far.
  rig.prompt.choices = {DialogChoice::kYes};
  rig.Start();
  QCOMPARE(rig.prompt.questions().size(), size_t{1});
  const MessageBoxRequest& shown = rig.prompt.questions()[0].message;
  QCOMPARE(shown.text, QStringLiteral("The target file is the source file. Please specify a different target file path."));
  QCOMPARE(shown.icon, DialogIcon::kWarning);
  QVERIFY(!rig.dialog.isExporting());
  QCOMPARE(rig.dialog.focusWidget(), rig.dialog.targetEdit());
  // The source was never opened for writing: its bytes are unchanged.
  QCOMPARE(tavrintest::ReadFileBytes(source), before);
}

void ExportDialogTest::browseAcceptsANewFileName() {
  Rig rig(Path("three.adv"));
  const QString fresh = Targets("browse") + QStringLiteral("/new-name.ser");
  rig.Choose(QStringLiteral("SER"));
  // The path the save-file request is answered with.
  rig.prompt.paths = {fresh};
  rig.dialog.OnBrowseTarget();
  // Only the save-file requests, not message boxes.
  const auto asked = rig.prompt.OfKind(Kind::kSaveFile);
  QCOMPARE(asked.size(), size_t{1});
  // The suffix follows the chosen format, without the dot.
  QCOMPARE(asked[0].file.defaultSuffix, QStringLiteral("ser"));
  // The overwrite question belongs to Start, not to the browse.
  QVERIFY(!asked[0].file.confirmOverwrite);
  QCOMPARE(rig.dialog.targetEdit()->text(), fresh);

  // Cancelled: the target stays.
  rig.dialog.OnBrowseTarget();
  QCOMPARE(rig.dialog.targetEdit()->text(), fresh);

  // A series needs the frame number in the name.
  rig.Choose(QStringLiteral("FITS Series"));
  // A plain name chosen for a series is turned into the numbered pattern.
  rig.prompt.paths = {Targets("browse") + QStringLiteral("/star.fit")};
  rig.dialog.OnBrowseTarget();
  QCOMPARE(rig.dialog.targetEdit()->text(), Targets("browse") + QStringLiteral("/star-[FRAMENR].fit"));
}

void ExportDialogTest::tickBudgetCountsFrames_data() {
  QTest::addColumn<qint64>("stepMs");
  QTest::addColumn<qint64>("budgetMs");
  QTest::addColumn<int>("frames");
  // With the budget divided by the time per frame: 30 / 10 = 3 frames, 30 / 11 = 2.7, which rounds
  // down to 2, and 30 / 30 = 1.
  QTest::newRow("three fit") << qint64{10} << qint64{30} << 3;
  QTest::newRow("two fit, the third would overrun") << qint64{11} << qint64{30} << 2;
  QTest::newRow("one fits exactly") << qint64{30} << qint64{30} << 1;
  // A frame slower than the whole budget still goes out: never zero frames.
  QTest::newRow("slower than the budget") << qint64{3600000} << qint64{30} << 1;
}

void ExportDialogTest::tickBudgetCountsFrames() {
  QFETCH(qint64, stepMs);
  QFETCH(qint64, budgetMs);
  QFETCH(int, frames);
  ExportTickBudget budget = SteppingBudget(stepMs, budgetMs);
  // The same count in every tick: each tick measures from its own start.
  for (int tick = 0; tick < 3; ++tick) {
    // Each tick restarts the measurement, which is why three ticks in a row must give the same
    // count.
    budget.StartTick();
    // The first frame of a tick is counted without asking the budget; the loop counts only the
    // frames after it.
    int exported = 1;
    while (budget.AnotherFrameFits()) {
      ++exported;
      // Guards against a budget that never runs out.
      QVERIFY(exported < 1000);
    }
    QCOMPARE(exported, frames);
  }
  // A default-built budget uses the class's declared default.
  QCOMPARE(ExportTickBudget().budget(), std::chrono::nanoseconds(ExportTickBudget::kDefaultBudget));
}

void ExportDialogTest::percentagesOfAFiveFrameExport_data() {
  QTest::addColumn<qint64>("stepMs");
  QTest::addColumn<qint64>("budgetMs");
  QTest::addColumn<QStringList>("percentages");  // after each tick, the last one when it has ended
  QTest::addColumn<QList<int>>("barChanges");    // every value the progress bar took
  // The percentage is frames written over frames minus one, capped at 100: after 2 of 5 frames, 2
  // / 4 = 50%. Finishing the file takes one step of a tick like a frame: two a tick writes frame 5
  // and finishes in the third tick, three a tick writes frames 4 and 5 and finishes in the second.
  const QStringList oneATick{"25%", "50%", "75%", "100%", "100%", kNoPercentage};
  const QList<int> oneATickBar{25, 50, 75, 100, 0};
  // The fifth frame's tick ends with the cap at 100; the sixth finishes the file.
  QTest::newRow("one a tick") << qint64{1} << qint64{1} << oneATick << oneATickBar;
  // However slow a frame, one still goes out each tick, so the rows match one a tick.
  QTest::newRow("frames slower than the budget") << qint64{3600000} << qint64{30} << oneATick << oneATickBar;
  QTest::newRow("two a tick") << qint64{15} << qint64{30} << QStringList{"50%", "100%", kNoPercentage}
                              << QList<int>{50, 100, 0};
  QTest::newRow("three a tick") << qint64{10} << qint64{30} << QStringList{"75%", kNoPercentage}
                                << QList<int>{75, 0};
  // Everything ends in the first tick, so the bar never leaves 0 and QProgressBar emits no
  // valueChanged at all.
  QTest::newRow("all in one tick") << qint64{1} << qint64{30} << QStringList{kNoPercentage} << QList<int>{};
}

void ExportDialogTest::percentagesOfAFiveFrameExport() {
  QFETCH(qint64, stepMs);
  QFETCH(qint64, budgetMs);
  QFETCH(QStringList, percentages);
  QFETCH(QList<int>, barChanges);
  Rig rig(Path("five.adv"));
  // The budget has to be set before Start; the export's ticks use it.
  rig.dialog.SetTickBudget(SteppingBudget(stepMs, budgetMs));
  rig.Choose(QStringLiteral("SER"));
  // Every row writes the same target, so from the second row on it exists and needs the "Yes".
  const QString target = Targets("percent") + QStringLiteral("/five.ser");
  rig.dialog.targetEdit()->setText(target);
  rig.prompt.choices = {DialogChoice::kYes};
  rig.Start();
  QVERIFY(rig.dialog.isExporting());
  QCOMPARE(rig.dialog.percentLabel()->text(), QStringLiteral("0%"));
  QCOMPARE(rig.dialog.progressBar()->value(), 0);

  // The bar moves once per tick, not once per frame.
  QList<int> bar;
  // Connected only after Start, so only changes made by ticks are collected.
  connect(rig.dialog.progressBar(), &QProgressBar::valueChanged, this, [&bar](int value) { bar << value; });
  QStringList seen;
  // At most 20 ticks, so an export that never ends fails the comparisons instead of looping.
  for (int tick = 0; tick < 20 && rig.dialog.isExporting(); ++tick) {
    rig.dialog.OnExportTimer();
    seen << rig.dialog.percentLabel()->text();
  }
  QCOMPARE(seen, percentages);
  QCOMPARE(bar, barChanges);
  QVERIFY(!rig.dialog.isExporting());
  QCOMPARE(rig.dialog.progressBar()->value(), 0);
  QCOMPARE(rig.dialog.statusLabel()->text(), QStringLiteral("Idle"));
  QCOMPARE(rig.dialog.startButton()->text(), QStringLiteral("Start"));
  QVERIFY(!rig.dialog.exportTimer().isActive());
  QVERIFY(rig.prompt.OfKind(Kind::kMessageBox).size() <= 1);  // at most the overwrite question

  // Finished: all five frames with the count in the header.
  const QByteArray ser = tavrintest::ReadFileBytes(target);
  // Byte 38 of the SER header holds the frame count.
  QCOMPARE(tavrintest::LittleEndianAt<uint32_t>(ser, 38), uint32_t{5});
  // At least the header and five frames; the SER format allows trailing data after the frames.
  QVERIFY(ser.size() >= kSerHeader + 5 * kFrameBytes);
}

void ExportDialogTest::percentageOfAOneFrameRange() {
  // Nothing to divide: done once the frame is out.
  Rig rig(Path("five.adv"));
  rig.dialog.SetTickBudget(FramesPerTick(1));
  rig.Choose(QStringLiteral("SER"));
  rig.dialog.targetEdit()->setText(Targets("one") + QStringLiteral("/one.ser"));
  // A range of one frame, so the percentage's divisor is zero.
  rig.dialog.firstFrameEdit()->setText(QStringLiteral("2"));
  rig.dialog.lastFrameEdit()->setText(QStringLiteral("2"));
  rig.Start();
  QCOMPARE(rig.dialog.percentLabel()->text(), QStringLiteral("0%"));
  rig.dialog.OnExportTimer();
  // The single frame is out after the first tick; the second tick finishes the export.
  QCOMPARE(rig.dialog.percentLabel()->text(), QStringLiteral("100%"));
  rig.dialog.OnExportTimer();
  QVERIFY(!rig.dialog.isExporting());
}

void ExportDialogTest::stopLeavesTheEarlierTarget_data() {
  QTest::addColumn<int>("framesPerTick");
  QTest::addColumn<QString>("format");
  // Two frames a tick also leaves the export unfinished after two ticks: 4 of 5 frames.
  QTest::newRow("SER one a tick") << 1 << "SER";
  QTest::newRow("SER two a tick") << 2 << "SER";
  QTest::newRow("ADV") << 1 << "ADV";
  QTest::newRow("AVI") << 1 << "AVI";
  QTest::newRow("MP4") << 1 << "MP4";
}

// A stopped export is not a complete file: the earlier file of the target's
// name stays byte for byte, and no partial file is left beside it.
void ExportDialogTest::stopLeavesTheEarlierTarget() {
  QFETCH(int, framesPerTick);
  QFETCH(QString, format);
  Rig rig(Path("five.adv"));
  rig.dialog.SetTickBudget(FramesPerTick(framesPerTick));
  rig.Choose(format);
  const QString folder = Targets("stop-" + format + QString::number(framesPerTick));
  // The name keeps no format extension, since it is set after Choose.
  const QString target = folder + QStringLiteral("/part.out");
  QVERIFY(WriteBytes(target, kEarlierExport));
  rig.dialog.targetEdit()->setText(target);
  rig.prompt.choices = {DialogChoice::kYes};
  rig.Start();
  QVERIFY(rig.dialog.isExporting());
  rig.dialog.OnExportTimer();
  rig.dialog.OnExportTimer();
  // Mid-export the target still holds the earlier bytes, so frames are not written into it
  // directly.
  QCOMPARE(tavrintest::ReadFileBytes(target), kEarlierExport);
  // Clicked through the button, so the button's connection to the stop is covered too.
  rig.dialog.startButton()->click();
  QVERIFY(!rig.dialog.isExporting());
  QCOMPARE(rig.dialog.statusLabel()->text(), QStringLiteral("Idle"));
  QVERIFY(!rig.dialog.exportTimer().isActive());
  // A tick that was already due when Stop was clicked exports nothing more.
  rig.dialog.OnExportTimer();

  QCOMPARE(tavrintest::ReadFileBytes(target), kEarlierExport);
  // No partial or temporary file is left beside the target.
  QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("part.out")});
  // One message only: no error report after the stop.
  QCOMPARE(rig.prompt.OfKind(Kind::kMessageBox).size(), size_t{1});  // the overwrite question
}

void ExportDialogTest::refusedInputLeavesTheEarlierTarget_data() {
  QTest::addColumn<QString>("format");
  QTest::addColumn<QString>("first");
  QTest::addColumn<QString>("last");
  QTest::addColumn<QString>("timeScale");
  QTest::addColumn<QString>("bitRate");
  QTest::addColumn<QString>("message");
  QTest::newRow("ADV frames backwards") << "ADV" << "4" << "2" << "1" << "5000" << kFirstFrameMessage;
  QTest::newRow("SER past the end") << "SER" << "1" << "9" << "1" << "5000" << kLastFrameMessage;
  QTest::newRow("AVI frame 0") << "AVI" << "0" << "3" << "1" << "5000" << kFirstFrameMessage;
  QTest::newRow("MP4 time scale") << "MP4" << "1" << "3" << "0" << "5000" << kTimeScalingMessage;
  QTest::newRow("MP4 bit rate") << "MP4" << "1" << "3" << "1" << "999" << kBitRateMessage;
  QTest::newRow("FITS past the end") << "FITS Series" << "1" << "9" << "1" << "5000" << kLastFrameMessage;
}

// Refused for its input, an export leaves the earlier file as it was (it once
// became 0 bytes here, after a "Yes" to "overwrite?"): the input is checked
// before the question, which is then never asked.
void ExportDialogTest::refusedInputLeavesTheEarlierTarget() {
  QFETCH(QString, format);
  QFETCH(QString, first);
  QFETCH(QString, last);
  QFETCH(QString, timeScale);
  QFETCH(QString, bitRate);
  QFETCH(QString, message);
  Rig rig(Path("five.adv"));
  rig.Choose(format);
  // Each row gets its own folder named from its data tag, with spaces turned into dashes.
  const QString folder = Targets("refused-" + QString(QTest::currentDataTag()).replace(' ', '-'));
  const bool series = format == QStringLiteral("FITS Series");
  // For a series the file that would be overwritten is the one for frame 1.
  const QString existing = folder + (series ? QStringLiteral("/s-00001.fit") : QStringLiteral("/earlier.out"));
  QVERIFY(WriteBytes(existing, kEarlierExport));
  rig.dialog.targetEdit()->setText(series ? folder + QStringLiteral("/s-[FRAMENR].fit") : existing);
  rig.dialog.firstFrameEdit()->setText(first);
  rig.dialog.lastFrameEdit()->setText(last);
  rig.dialog.timeScaleEdit()->setText(timeScale);
  rig.dialog.bitRateEdit()->setText(bitRate);
  rig.prompt.choices = {DialogChoice::kYes};
  rig.Start();
  QVERIFY(!rig.dialog.isExporting());
  const auto shown = rig.prompt.OfKind(Kind::kMessageBox);
  QCOMPARE(shown.size(), size_t{1});
  QCOMPARE(shown[0].message.text, message);
  QCOMPARE(tavrintest::ReadFileBytes(existing), kEarlierExport);
  // Nothing else in the folder: a refused Start creates no file.
  QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(existing).fileName()});
}

void ExportDialogTest::stopBeforeTheFirstFrameOfASeriesLeavesNoFile() {
  // The check of the target does not leave its empty first file behind; the
  // series gets its files as the frames are written.
  Rig rig(Path("five.adv"));
  rig.dialog.SetTickBudget(FramesPerTick(1));
  rig.Choose(QStringLiteral("FITS Series"));
  const QString folder = Targets("series-stop");
  rig.dialog.targetEdit()->setText(folder + QStringLiteral("/s-[FRAMENR].fit"));
  rig.Start();
  QVERIFY(rig.dialog.isExporting());
  // Stopped before any tick ran, so no frame was written.
  rig.dialog.OnStartStop();
  QVERIFY(!rig.dialog.isExporting());
  QVERIFY(QDir(folder).isEmpty());

  // Asked nothing, since the folder is still empty.
  rig.Start();
  rig.dialog.OnExportTimer();
  rig.dialog.OnStartStop();
  // Unlike a single-file target, the frames of a series already written stay after a stop, and
  // each is a complete FITS file.
  QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"s-00001.fit"});
  QVERIFY(FitsVerified(folder + QStringLiteral("/s-00001.fit")));
  QVERIFY(rig.prompt.questions().empty());
}

void ExportDialogTest::frameFailureStopsAtThatFrame_data() {
  QTest::addColumn<int>("framesPerTick");
  QTest::addColumn<int>("ticks");  // until the failure ends the export
  // Frame 4 of 5 is damaged: it fails as the first frame of its tick, as the
  // second, and as the fourth.
  QTest::newRow("one a tick") << 1 << 4;
  // Frame 4 is the second of the second tick: frames 1 and 2, then 3 and 4.
  QTest::newRow("two a tick") << 2 << 2;
  QTest::newRow("three a tick") << 3 << 2;
  QTest::newRow("all in one tick") << 10 << 1;
}

void ExportDialogTest::frameFailureStopsAtThatFrame() {
  QFETCH(int, framesPerTick);
  QFETCH(int, ticks);
  // Zero-based index of the damaged record, the one the message reports as frame 4.
  constexpr int kDamaged = 3;
  const QString source = Path(QStringLiteral("damaged-%1.adv").arg(framesPerTick));
  QVERIFY(AdvFixtures::WriteWithDamagedFrame(source, kDamaged, 5));
  Rig rig(source);
  // The damaged recording still opens with all five frames counted; the damage shows only when
  // that frame is read.
  QCOMPARE(rig.dialog.lastFrameEdit()->text(), QStringLiteral("5"));
  rig.dialog.SetTickBudget(FramesPerTick(framesPerTick));
  rig.Choose(QStringLiteral("SER"));
  const QString target = Targets(QStringLiteral("damaged-%1").arg(framesPerTick)) + QStringLiteral("/out.ser");
  QVERIFY(WriteBytes(target, kEarlierExport));
  rig.dialog.targetEdit()->setText(target);
  rig.prompt.choices = {DialogChoice::kYes};
  rig.Start();
  QVERIFY(rig.dialog.isExporting());
  // Start asked the overwrite question; clearing it means only the failure report is counted
  // below.
  rig.prompt.Clear();

  // The number of ticks until the failure ends the export must match the row.
  QCOMPARE(rig.TickToEnd(), ticks);
  const auto shown = rig.prompt.OfKind(Kind::kMessageBox);
  QCOMPARE(shown.size(), size_t{1});
  const MessageBoxRequest& report = shown[0].message;
  QCOMPARE(report.caption, QStringLiteral("Export failed"));
  QCOMPARE(report.icon, DialogIcon::kError);
  // The report has no owner window.
  QCOMPARE(report.owner, DialogOwner::kNone);
  // The reason in words, never a code number of another platform.
  QCOMPARE(report.text, QStringLiteral("Continuing the export has failed.\n%1").arg(kDamagedFrameDetail));
  QCOMPARE(rig.dialog.statusLabel()->text(),
           QStringLiteral("Continuing the export has failed. %1").arg(kDamagedFrameDetail));
  QCOMPARE(rig.dialog.startButton()->text(), QStringLiteral("Start"));
  QCOMPARE(rig.dialog.percentLabel()->text(), kNoPercentage);
  QVERIFY(!rig.dialog.exportTimer().isActive());

  // A failed export is no file: the earlier one stays whole, with nothing
  // beside it.
  QCOMPARE(tavrintest::ReadFileBytes(target), kEarlierExport);
  QCOMPARE(QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden),
           QStringList{QStringLiteral("out.ser")});
}

void ExportDialogTest::exportsEachFormat_data() {
  QTest::addColumn<QString>("format");
  QTest::addColumn<bool>("compress");
  QTest::newRow("ADV") << "ADV" << false;
  QTest::newRow("ADV Lagarith") << "ADV" << true;
  QTest::newRow("SER") << "SER" << false;
  QTest::newRow("FITS") << "FITS Series" << false;
  QTest::newRow("AVI") << "AVI" << false;
  QTest::newRow("MP4") << "MP4" << false;
}

void ExportDialogTest::exportsEachFormat() {
  QFETCH(QString, format);
  QFETCH(bool, compress);
  Rig rig(Path("three.adv"));
  rig.Choose(format);
  rig.dialog.compressCheck()->setChecked(compress);
  // A folder per row, so files of one format or compression do not meet those of another.
  const QString folder = Targets(QStringLiteral("each-%1-%2").arg(format.left(3)).arg(compress));
  const QString name = format == QLatin1String("FITS Series") ? QStringLiteral("out-[FRAMENR].fit")
                                                             : QStringLiteral("out.") + CDlgExportVideoFile::DefaultExtension(format);
  const QString target = folder + QLatin1Char('/') + name;
  rig.dialog.targetEdit()->setText(target);
  rig.Start();
  QVERIFY(rig.dialog.isExporting());
  // Runs on the dialog's real timer and default budget, not on ticks given by hand.
  QVERIFY(rig.RunToEnd());
  // On failure the first message's text is printed.
  QVERIFY2(rig.prompt.questions().empty(),
           qPrintable(rig.prompt.questions().empty() ? QString() : rig.prompt.questions()[0].message.text));
  QCOMPARE(rig.dialog.statusLabel()->text(), QStringLiteral("Idle"));

  constexpr int kFrames = 3;
  if (format == QLatin1String("ADV")) {
    FileAccess access;
    AdvFile copy;
    QVERIFY(access.OpenForReading(QFile::encodeName(target).toStdString()));
    QVERIFY(copy.ReadHeader(access).ok());
    QCOMPARE(copy.frameCount(), uint32_t{kFrames});
    for (int f = 0; f < kFrames; ++f) {
      QVERIFY(copy.ReadFrame(access, f).ok());
      // Index kWidth + 3 is pixel (3, 1), row-major.
      QCOMPARE(copy.currentFrame()->pixels[AdvFixtures::kWidth + 3], AdvFixtures::PixelValue(f, 3, 1));
    }
  } else if (format == QLatin1String("SER")) {
    const QByteArray ser = tavrintest::ReadFileBytes(target);
    QCOMPARE(tavrintest::LittleEndianAt<uint32_t>(ser, 26), AdvFixtures::kWidth);
    QCOMPARE(tavrintest::LittleEndianAt<uint32_t>(ser, 30), AdvFixtures::kHeight);
    QCOMPARE(tavrintest::LittleEndianAt<uint32_t>(ser, 38), uint32_t{kFrames});
    // Frame 2, pixel (3, 1), through the default mapping (identity here).
    const int offset = 178 + 2 * int(AdvFixtures::kWidth * AdvFixtures::kHeight * 2) + int(AdvFixtures::kWidth + 3) * 2;
    QCOMPARE(tavrintest::LittleEndianAt<uint16_t>(ser, size_t(offset)), AdvFixtures::PixelValue(2, 3, 1));
  } else if (format == QLatin1String("FITS Series")) {
    for (int n = 1; n <= kFrames; ++n) {
      // Frames 1 to 3 give out-00001.fit to out-00003.fit.
      const QString file = folder + QStringLiteral("/out-%1.fit").arg(n, 5, 10, QLatin1Char('0'));
      QVERIFY2(FitsVerified(file), qPrintable(file));
    }
    // One file per frame and no more.
    QVERIFY(!QFile::exists(folder + QStringLiteral("/out-00004.fit")));
  } else {
    // AVI and MP4 are checked by decoding: the probe counts frames it actually read, and reports
    // that count as a string.
    const QJsonObject stream = ProbeVideo(target);
    QCOMPARE(stream[QStringLiteral("width")].toInt(), int(AdvFixtures::kWidth));
    QCOMPARE(stream[QStringLiteral("height")].toInt(), int(AdvFixtures::kHeight));
    QCOMPARE(stream[QStringLiteral("nb_read_frames")].toString(), QString::number(kFrames));
  }
}

void ExportDialogTest::writerFailureIsReportedWithItsText() {
  // Writes to /dev/full fail with ENOSPC, so the export fails while it starts.
  if (!QFileInfo(QStringLiteral("/dev/full")).isWritable()) QSKIP("needs /dev/full");
  Rig rig(Path("three.adv"));
  rig.dialog.targetEdit()->setText(QStringLiteral("/dev/full"));
  rig.prompt.choices = {DialogChoice::kYes};
  rig.Start();
  QVERIFY(!rig.dialog.isExporting());
  const auto shown = rig.prompt.OfKind(Kind::kMessageBox);
  // Two messages: the overwrite question, since /dev/full exists, then the failure report.
  QCOMPARE(shown.size(), size_t{2});
  const MessageBoxRequest& report = shown[1].message;
  QCOMPARE(report.caption, QStringLiteral("Export failed"));
  QCOMPARE(report.icon, DialogIcon::kError);
  QCOMPARE(report.owner, DialogOwner::kNone);
  // The writer's own account with the system's reason, and no code number.
  const QString reason = QStringLiteral("Cannot write the header of /dev/full: Write error (%1)")
                             .arg(QString::fromLocal8Bit(std::strerror(ENOSPC)));
  // The status label shows the same text with a space in place of the line break.
  QCOMPARE(report.text, QStringLiteral("Starting the export failed.\n") + reason);
  QCOMPARE(rig.dialog.statusLabel()->text(), QStringLiteral("Starting the export failed. ") + reason);
  QCOMPARE(rig.dialog.startButton()->text(), QStringLiteral("Start"));
  QVERIFY(!rig.dialog.exportTimer().isActive());
}

void ExportDialogTest::remembersFolderAndFormat() {
  const QString folder = Targets("remembered");
  {
    // In its own scope, so this dialog is destroyed before the second one is prepared from the
    // stored settings.
    Rig rig(Path("three.adv"));
    rig.Choose(QStringLiteral("SER"));
    rig.dialog.targetEdit()->setText(folder + QStringLiteral("/x.ser"));
    rig.Start();
    QVERIFY(rig.RunToEnd());
  }
  Rig again(Path("three.adv"));
  QCOMPARE(again.dialog.formatList()->currentText(), QStringLiteral("SER"));
  // The folder and format of the last finished export come back, with the default file name.
  QCOMPARE(again.dialog.targetEdit()->text(), folder + QStringLiteral("/exported_video.ser"));

  // A remembered folder that is gone gives way to the source's.
  QVERIFY(QDir(folder).removeRecursively());
  again.dialog.Prepare(again.file.get());
  QCOMPARE(again.dialog.targetEdit()->text(), folder_.path() + QStringLiteral("/exported_video.ser"));
}

void ExportDialogTest::commandHandsOverLevelsAndRestoresThePlayersFrame() {
  ScriptedPrompt prompt;
  COrbicastApp app(prompt);
  // The first argument is the program's name, the second the recording to show.
  QVERIFY(app.InitInstance({QStringLiteral("tavrin-video-tools"), Path("tall.adv")}));
  prompt.Clear();
  COrbicastDoc& document = *app.document();
  // The player shows frame index 1, which the exports must give back.
  QVERIFY(document.ReadFrame(1));

  // The command opens the export dialog prepared for the player's recording.
  QVERIFY(app.commands().Execute(command_id::kExport));
  auto* dialog = qobject_cast<CDlgExportVideoFile*>(app.toolDialog(command_id::kExport));
  QVERIFY(dialog != nullptr);
  QVERIFY(dialog->isVisible());
  QCOMPARE(dialog->sourceEdit()->text(), Path("tall.adv"));
  QCOMPARE(dialog->lastFrameEdit()->text(), QStringLiteral("5"));
  // The levels of the player's display transform (the preset for a newly
  // shown file) lie inside this recording's values.
  QVERIFY(dialog->mapOffset() > TallValue(1, 0, 0));
  // The levels must lie between frame 1's lowest and highest values, 2000 and 8363, so an export
  // that ignored them would differ.
  QVERIFY(uint32_t{dialog->mapOffset()} + dialog->mapGain() < TallValue(1, kTallWidth - 1, kTallHeight - 1));
  QVERIFY(dialog->mapGain() > 0);

  // Pixel 0 is (0, 0) of the frame the player holds.
  const auto shownPixel = [&] { return document.currentFrame()->pixels[0]; };
  // Each format exports the whole recording on the real timer, and the player must end as it
  // began.
  for (const QString format : {"ADV", "SER", "AVI"}) {
    dialog->formatList()->setCurrentText(format);
    dialog->targetEdit()->setText(Targets("player") + QStringLiteral("/out.") +
                                  CDlgExportVideoFile::DefaultExtension(format));
    prompt.choices = {DialogChoice::kYes};
    dialog->OnStartStop();
    QVERIFY(dialog->isExporting());
    QVERIFY(QTest::qWaitFor([&] { return !dialog->isExporting(); }, kExportTimeoutMs));
    // The export reads frames on its own: the player stays on frame 1 with its pixel 2000.
    QCOMPARE(document.currentFrameIndex(), 1);
    QVERIFY(document.currentFrame() != nullptr);
    QCOMPARE(shownPixel(), TallValue(1, 0, 0));
    // The player still steps through the source.
    QVERIFY(document.ReadFrame(4));
    // Frame 4's pixel (0, 0) is 1000 * 5 = 5000.
    QCOMPARE(shownPixel(), TallValue(4, 0, 0));
    QVERIFY(document.ReadFrame(1));
  }
  // Stopped half way: the same.
  dialog->SetTickBudget(FramesPerTick(1));
  // The target from the AVI round becomes .adv, which already exists from the first round, hence
  // the "Yes".
  dialog->formatList()->setCurrentText(QStringLiteral("ADV"));
  prompt.choices = {DialogChoice::kYes};
  dialog->OnStartStop();
  dialog->OnExportTimer();
  dialog->OnExportTimer();
  dialog->OnStartStop();
  QVERIFY(!dialog->isExporting());
  QCOMPARE(shownPixel(), TallValue(1, 0, 0));

  // Shown again: the same window, prepared anew.
  dialog->hide();
  // Running the command again reuses the same dialog and prepares it anew.
  QVERIFY(app.commands().Execute(command_id::kExport));
  QCOMPARE(app.toolDialog(command_id::kExport), dialog);
  QVERIFY(dialog->isVisible());

  // The levels are the player's own: whatever its histogram holds when the
  // command runs, also after the user picked another preset.
  libtavrinbase::Histogram& histogram = app.view()->histogramControl()->control().histogram();
  // The offset is the black level and offset plus gain the white level.
  QCOMPARE(int32_t{dialog->mapOffset()}, histogram.BlackLevel());
  QCOMPARE(int32_t{dialog->mapOffset()} + int32_t{dialog->mapGain()}, histogram.WhiteLevel());
  const uint16_t offsetBefore = dialog->mapOffset();
  // The levels are taken only when the command runs, so the dialog is hidden and the command run
  // again before comparing.
  histogram.ApplyPercentile(95);
  QVERIFY(histogram.BlackLevel() != offsetBefore);
  dialog->hide();
  QVERIFY(app.commands().Execute(command_id::kExport));
  QCOMPARE(int32_t{dialog->mapOffset()}, histogram.BlackLevel());
  QCOMPARE(int32_t{dialog->mapOffset()} + int32_t{dialog->mapGain()}, histogram.WhiteLevel());
}

void ExportDialogTest::serSourceExportsToEveryFormat_data() {
  QTest::addColumn<QString>("format");
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("compress");
  QTest::newRow("adv") << "ADV" << "out.adv" << false;
  QTest::newRow("adv-lagarith16") << "ADV" << "out.adv" << true;
  QTest::newRow("ser") << "SER" << "out.ser" << false;
  QTest::newRow("fits") << "FITS Series" << "out-[FRAMENR].fit" << false;
  QTest::newRow("avi") << "AVI" << "out.avi" << false;
  QTest::newRow("mp4") << "MP4" << "out.mp4" << false;
}

// A SER recording opened in the program exports to every format through the
// export command: ADV, SER and FITS read back (by this library's readers,
// FITS also by fitsverify) hold the SER's frames exactly, and a player
// decodes every frame of the AVI and MP4.
void ExportDialogTest::serSourceExportsToEveryFormat() {
  QFETCH(QString, format);
  QFETCH(QString, name);
  QFETCH(bool, compress);
  const QString source = Path("night.ser");
  tavrintest::SerLayout layout;
  // A small recording whose header count and frames present are both 3.
  layout.width = 24;
  layout.height = 16;
  layout.frameCount = layout.framesWritten = 3;
  QVERIFY(RecordingFixtures::WriteSer(source, layout));
  ScriptedPrompt prompt;
  COrbicastApp app(prompt);
  QVERIFY(app.InitInstance({QStringLiteral("tavrin-video-tools"), source}));
  prompt.Clear();
  QVERIFY(app.commands().Execute(command_id::kExport));
  auto* dialog = qobject_cast<CDlgExportVideoFile*>(app.toolDialog(command_id::kExport));
  QVERIFY(dialog != nullptr);
  QCOMPARE(dialog->sourceEdit()->text(), source);
  QCOMPARE(dialog->lastFrameEdit()->text(), QStringLiteral("3"));
  QCOMPARE(dialog->frameCountLabel()->text(), QStringLiteral("of 3"));

  dialog->formatList()->setCurrentText(format);
  dialog->compressCheck()->setChecked(compress);
  // A folder per row, so the three FITS files of one row are not counted with another row's.
  const QString folder = Targets(QStringLiteral("ser-source-") + QString::fromLatin1(QTest::currentDataTag()));
  dialog->targetEdit()->setText(folder + QStringLiteral("/") + name);
  // The folder is new, so no overwrite question is asked.
  dialog->OnStartStop();
  QVERIFY(QTest::qWaitFor([&] { return !dialog->isExporting(); }, kExportTimeoutMs));
  QVERIFY2(prompt.questions().empty(), qPrintable(prompt.questions().empty() ? QString()
                                                       : prompt.questions()[0].message.text));
  // The player goes on with the SER.
  QCOMPARE(QString::fromStdString(app.document()->recordingPath()), source);

  const QStringList written = FilesIn(folder);
  // A series writes one file per frame; every other format writes one file.
  QCOMPARE(written.size(), format == QLatin1String("FITS Series") ? 3 : 1);
  // Rendered formats are only decoded and counted, not compared pixel by pixel.
  if (format == QLatin1String("AVI") || format == QLatin1String("MP4")) {
    const QJsonObject stream = ProbeVideo(folder + QStringLiteral("/") + name);
    QCOMPARE(stream[QStringLiteral("nb_read_frames")].toString(), QStringLiteral("3"));
    QCOMPARE(stream[QStringLiteral("width")].toInt(), 24);
    return;
  }
  if (format == QLatin1String("FITS Series")) {
    for (const QString& file : written) QVERIFY2(FitsVerified(folder + QStringLiteral("/") + file), qPrintable(file));
  }
  std::string error;
  // For a series, the first name in sorted order is the file of frame 1, and opening it must give
  // all three frames.
  const QString first = folder + QStringLiteral("/") + written.first();
  const auto copy = libtavrinfile::RecordingOpener::Open(QFile::encodeName(first).toStdString(), error);
  QVERIFY2(copy != nullptr, error.c_str());
  QCOMPARE(copy->FrameCount(), 3u);
  for (uint32_t f = 0; f < 3; ++f) {
    AdvFrame frame;
    QVERIFY(copy->ReadFrame(f, frame, error).ok());
    // Every pixel of every frame must equal what the SER fixture wrote.
    for (int p = 0; p < 24 * 16; ++p) {
      QCOMPARE(frame.pixels[size_t(p)], tavrintest::Expected(layout, int(f), p));
    }
  }
}

void ExportDialogTest::exportsTheBytesTheToolWrites_data() {
  QTest::addColumn<QString>("format");
  QTest::addColumn<QString>("toolFormat");
  QTest::addColumn<bool>("compress");
  QTest::addColumn<bool>("mapped");
  // 0: the dialog's default (the whole recording, the default bit rate and
  // time scale); the tool then gets no option for it.
  QTest::addColumn<int>("first");
  QTest::addColumn<int>("last");
  QTest::addColumn<int>("timeScale");
  QTest::addColumn<int>("bitRate");
  // Whether the player's overflow switch is on during the export; the tool gets --overflow for it.
  QTest::addColumn<bool>("overflow");
  QTest::newRow("adv") << "ADV" << "adv" << false << false << 0 << 0 << 0 << 0 << false;
  QTest::newRow("adv-lagarith16") << "ADV" << "adv" << true << false << 0 << 0 << 0 << 0 << false;
  QTest::newRow("adv-frames-2-3") << "ADV" << "adv" << false << false << 2 << 3 << 0 << 0 << false;
  QTest::newRow("ser") << "SER" << "ser" << false << false << 0 << 0 << 0 << 0 << false;
  QTest::newRow("fits") << "FITS Series" << "fits" << false << false << 0 << 0 << 0 << 0 << false;
  QTest::newRow("ser-mapped") << "SER" << "ser" << false << true << 0 << 0 << 0 << 0 << false;
  QTest::newRow("ser-mapped-frames-3-4") << "SER" << "ser" << false << true << 3 << 4 << 0 << 0 << false;
  QTest::newRow("fits-mapped") << "FITS Series" << "fits" << false << true << 0 << 0 << 0 << 0 << false;
  QTest::newRow("fits-frames-2-2") << "FITS Series" << "fits" << false << false << 2 << 2 << 0 << 0 << false;
  QTest::newRow("avi") << "AVI" << "avi" << false << false << 0 << 0 << 0 << 0 << false;
  // AVI with overflow over frames 2 to 4.
  QTest::newRow("avi-overflow-frames-2-4") << "AVI" << "avi" << false << false << 2 << 4 << 0 << 0 << true;
  QTest::newRow("mp4") << "MP4" << "mp4" << false << false << 0 << 0 << 0 << 0 << false;
  QTest::newRow("mp4-overflow") << "MP4" << "mp4" << false << false << 0 << 0 << 0 << 0 << true;
  // MP4 with time scaling 3 and 2000 kBit per second over frames 2 and 3.
  QTest::newRow("mp4-slowed-2000kbit-frames-2-3") << "MP4" << "mp4" << false << false << 2 << 3 << 3 << 2000 << false;
}

void ExportDialogTest::exportsTheBytesTheToolWrites() {
  QFETCH(QString, format);
  QFETCH(QString, toolFormat);
  QFETCH(bool, compress);
  QFETCH(bool, mapped);
  QFETCH(int, first);
  QFETCH(int, last);
  QFETCH(int, timeScale);
  QFETCH(int, bitRate);
  QFETCH(bool, overflow);
  // AVI and MP4 always show the player's levels.
  const bool rendered = toolFormat == QLatin1String("avi") || toolFormat == QLatin1String("mp4");
  ScriptedPrompt prompt;
  COrbicastApp app(prompt);
  QVERIFY(app.InitInstance({QStringLiteral("tavrin-video-tools"), Path("bright.adv")}));
  // Set before the command, so the export sees the player as it is when the command runs.
  app.view()->overflowSwitch()->setChecked(overflow);
  prompt.Clear();
  QVERIFY(app.commands().Execute(command_id::kExport));
  auto* dialog = qobject_cast<CDlgExportVideoFile*>(app.toolDialog(command_id::kExport));
  QVERIFY(dialog != nullptr);

  // The player's levels are far narrower than the recorded values; the box
  // names them and is off until the user ticks it.
  const uint32_t black = dialog->mapOffset();
  // Summed as uint32_t, so an offset plus gain above 65535 does not wrap.
  const uint32_t white = black + dialog->mapGain();
  QVERIFY(black > 0 && white < 65535 && black < white);
  QVERIFY(!dialog->mapLevelsCheck()->isChecked());
  QCOMPARE(dialog->mapLevelsCheck()->text(),
           QStringLiteral("Map pixel values to the player's levels (%1..%2)").arg(black).arg(white));

  dialog->formatList()->setCurrentText(format);
  dialog->compressCheck()->setChecked(compress);
  // Only SER and FITS offer the mapping; the videos always use the levels.
  QCOMPARE(dialog->mapLevelsCheck()->isEnabled(), toolFormat == QLatin1String("ser") || toolFormat == QLatin1String("fits"));
  dialog->mapLevelsCheck()->setChecked(mapped);
  // A 0 leaves the dialog's default untouched; the tool then gets no option for it.
  if (first != 0) dialog->firstFrameEdit()->setText(QString::number(first));
  if (last != 0) dialog->lastFrameEdit()->setText(QString::number(last));
  if (timeScale != 0) dialog->timeScaleEdit()->setText(QString::number(timeScale));
  if (bitRate != 0) dialog->bitRateEdit()->setText(QString::number(bitRate));
  const QString folder = Targets(QStringLiteral("as-the-tool-") + QString::fromLatin1(QTest::currentDataTag()));
  // Program and tool write the same file names into two folders, so their lists and bytes can be
  // compared.
  QVERIFY(QDir(folder).mkpath(QStringLiteral("program")) && QDir(folder).mkpath(QStringLiteral("tool")));
  const QString name = toolFormat == QLatin1String("fits") ? QStringLiteral("out-[FRAMENR].fit")
                                                            : QStringLiteral("out.") + toolFormat;
  dialog->targetEdit()->setText(folder + QStringLiteral("/program/") + name);
  dialog->OnStartStop();
  QVERIFY(dialog->isExporting());
  QVERIFY(QTest::qWaitFor([&] { return !dialog->isExporting(); }, kExportTimeoutMs));
  QVERIFY(prompt.questions().empty());

  // The tool is given the same recording, format, target name and options as the dialog.
  QStringList arguments = {QStringLiteral("export"), Path("bright.adv"), QStringLiteral("--format"), toolFormat,
                           QStringLiteral("-o"), folder + QStringLiteral("/tool/") + name};
  if (compress) arguments << QStringLiteral("--compress");
  // AVI and MP4 show the player's levels, which the tool is given.
  if (mapped || rendered) {
    arguments << QStringLiteral("--black") << QString::number(black) << QStringLiteral("--white") << QString::number(white);
  }
  if (first != 0) arguments << QStringLiteral("--first") << QString::number(first);
  if (last != 0) arguments << QStringLiteral("--last") << QString::number(last);
  if (timeScale != 0) arguments << QStringLiteral("--time-scale") << QString::number(timeScale);
  if (bitRate != 0) arguments << QStringLiteral("--bitrate") << QString::number(bitRate);
  if (overflow) arguments << QStringLiteral("--overflow");
  QProcess tool;
  // The tool's path comes from the TAVRIN_CLI_PATH macro.
  tool.start(QStringLiteral(TAVRIN_CLI_PATH), arguments);
  QVERIFY(tool.waitForFinished(kExportTimeoutMs));
  // On a failing exit, the tool's error output is printed.
  QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());

  const QStringList written = FilesIn(folder + QStringLiteral("/program"));
  // Frames in the range: defaults 1 to 4 give 4, first 2 and last 4 give 3.
  const int frames = (last != 0 ? last : kBrightFrames) - (first != 0 ? first : 1) + 1;
  QCOMPARE(written.size(), toolFormat == QLatin1String("fits") ? frames : 1);
  QCOMPARE(FilesIn(folder + QStringLiteral("/tool")), written);
  for (const QString& file : written) {
    const QByteArray ours = tavrintest::ReadFileBytes(folder + QStringLiteral("/program/") + file);
    QVERIFY(!ours.isEmpty());
    // Byte for byte, file by file.
    QVERIFY2(ours == tavrintest::ReadFileBytes(folder + QStringLiteral("/tool/") + file), qPrintable(file));
  }

  // Beyond agreeing with the tool: the videos hold the range, as a player
  // decodes them.
  if (rendered) {
    const QJsonObject stream = ProbeVideo(folder + QStringLiteral("/program/") + name);
    // The decoder reads as many frames as the range holds.
    QCOMPARE(stream[QStringLiteral("nb_read_frames")].toString(), QString::number(frames));
  }
  // A saturated pixel stays 65535 and the sky
  // keeps its value unless the mapping was asked for.
  if (toolFormat == QLatin1String("ser")) {
    const QByteArray ser = tavrintest::ReadFileBytes(folder + QStringLiteral("/program/out.ser"));
    // Past the header and one frame of 48 * 40 * 2 = 3840 bytes: the start of frame index 1.
    const size_t frame1 = size_t(kSerHeader) + size_t{kBrightWidth} * kBrightHeight * 2;
    const auto at = [&](uint32_t x, uint32_t y) {
      return tavrintest::LittleEndianAt<uint16_t>(ser, frame1 + (size_t{y} * kBrightWidth + x) * 2);
    };
    if (mapped) {
      // Mapped, the saturated star comes out no higher than the white level.
      QVERIFY(at(kStarX, kStarY) <= white);
    } else {
      QCOMPARE(at(kStarX, kStarY), uint16_t{65535});
      // Unmapped, the sky keeps its recorded value: 1625 at (2, 2) in frame 1.
      QCOMPARE(at(2, 2), BrightValue(1, 2, 2));
    }
  }
}

void ExportDialogTest::playerChangesDuringAnExportDoNotReachIt_data() {
  QTest::addColumn<QString>("format");
  QTest::addColumn<QString>("change");
  // Every format is paired with every change: ten rows, named like "AVI step".
  for (const char* format : {"AVI", "MP4"}) {
    for (const char* change : {"step", "levels", "overflow", "move marker", "add marker"}) {
      QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(format), QLatin1String(change))))
          << QString::fromLatin1(format) << QString::fromLatin1(change);
    }
  }
}

void ExportDialogTest::playerChangesDuringAnExportDoNotReachIt() {
  QFETCH(QString, format);
  QFETCH(QString, change);
  ScriptedPrompt prompt;
  COrbicastApp app(prompt);
  QVERIFY(app.InitInstance({QStringLiteral("tavrin-video-tools"), Path("bright.adv")}));
  prompt.Clear();
  COrbicastDoc& document = *app.document();
  COrbicastView& view = *app.view();
  libtavrinbase::Histogram& histogram = view.histogramControl()->control().histogram();

  // A marker on the star from the start, drawn by the program as the player
  // draws it; the second one is added midway.
  libtavrinfile::FrameMarkerService& markers = libtavrinfile::FrameMarkerService::Instance();
  // The service is one shared instance, so it is pointed at this program and its document for
  // drawing.
  markers.SetDrawingProvider(&app);
  markers.SetFile(&document);
  libtavrinfile::FrameMarker onStar;
  libtavrinfile::FrameMarker added;
  // Removes both markers from the shared service when the test leaves; declared after them, it is
  // destroyed while they still exist.
  struct Forget {
    libtavrinfile::FrameMarkerService& service;
    libtavrinfile::FrameMarker& a;
    libtavrinfile::FrameMarker& b;
    ~Forget() {
      service.RemoveMarker(&a);
      service.RemoveMarker(&b);
    }
  } forget{markers, onStar, added};
  onStar.SetSize(libtavrinfile::FrameMarker::kSmall);
  onStar.SetColor(libtavrinfile::FrameMarker::kRed);
  // The marker sits on the star's centre pixel.
  onStar.SetPosition(1, kBrightFrames, int32_t{kStarX}, int32_t{kStarY});
  markers.AddMarker(&onStar);

  QVERIFY(app.commands().Execute(command_id::kExport));
  auto* dialog = qobject_cast<CDlgExportVideoFile*>(app.toolDialog(command_id::kExport));
  QVERIFY(dialog != nullptr);
  const QString folder = Targets(QStringLiteral("changes-") + QString::fromLatin1(QTest::currentDataTag()));
  QVERIFY(QDir().mkpath(folder));
  const QString extension = CDlgExportVideoFile::DefaultExtension(format);
  // One frame a tick, so that the change lands between the first frame and
  // the rest.
  const auto exportWith = [&](const QString& name, const std::function<void()>& meanwhile) -> QByteArray {
    // The format is chosen before the target is set, so the target keeps the given name.
    dialog->formatList()->setCurrentText(format);
    dialog->targetEdit()->setText(folder + QLatin1Char('/') + name + QLatin1Char('.') + extension);
    dialog->SetTickBudget(FramesPerTick(1));
    dialog->OnStartStop();
    // An empty result means the export did not start, did not end within 20 ticks or asked
    // something; it then fails the comparisons. Every name is new, so no overwrite question
    // arises.
    if (!dialog->isExporting()) return {};
    // With one frame a tick, the first frame is written before the change and the rest after it.
    dialog->OnExportTimer();
    meanwhile();
    for (int tick = 0; tick < 20 && dialog->isExporting(); ++tick) dialog->OnExportTimer();
    if (dialog->isExporting() || !prompt.questions().empty()) return {};
    return tavrintest::ReadFileBytes(folder + QLatin1Char('/') + name + QLatin1Char('.') + extension);
  };

  // The frame and the picture the player shows, to check that the export leaves both alone.
  const int shownFrame = document.currentFrameIndex();
  const auto shown = [&] {
    // Copied into a vector so two moments can be compared.
    const auto pixels = view.display()->control().pixels();
    return std::vector<uint32_t>(pixels.begin(), pixels.end());
  };
  const std::vector<uint32_t> shownBefore = shown();
  QVERIFY(!shownBefore.empty());
  // The export without any change, which every changed export must equal byte for byte.
  const QByteArray reference = exportWith(QStringLiteral("reference"), [] {});
  QVERIFY(!reference.isEmpty());
  // The player kept its own frame and its picture throughout.
  QCOMPARE(document.currentFrameIndex(), shownFrame);
  QCOMPARE(document.currentFrame()->frameIndex, shownFrame);
  QVERIFY(shown() == shownBefore);

  // In the order of `names` below, which maps a row's change to its entry.
  const std::function<void()> changes[] = {
      [&] { QVERIFY(document.ReadFrame(kBrightFrames - 1)); },
      [&] { histogram.SetLevels(histogram.BlackLevel() + 500, histogram.WhiteLevel() - 500, 20000); },
      [&] { view.overflowSwitch()->setChecked(!view.overflowSwitch()->isChecked()); },
      [&] { onStar.SetPosition(1, kBrightFrames, 8, 8); },
      [&] {
        added.SetPosition(1, kBrightFrames, 30, 30);
        markers.AddMarker(&added);
      },
  };
  const QStringList names = {"step", "levels", "overflow", "move marker", "add marker"};
  const std::function<void()>& meanwhile = changes[names.indexOf(change)];
  // The export uses what the player held when Start was pressed: frame, levels, overflow and
  // markers changed midway do not reach it.
  QCOMPARE(exportWith(QStringLiteral("changed"), meanwhile), reference);
  // Stepping changes only the player's frame, which the next export would not show, so there is
  // nothing further to compare.
  if (change == QLatin1String("step")) {
    QCOMPARE(document.currentFrameIndex(), kBrightFrames - 1);
    return;
  }
  // The change stays in the player: the next export shows it, so the
  // comparison above could tell.
  QVERIFY(exportWith(QStringLiteral("after"), [] {}) != reference);
}

// Creates the application object the widgets need and runs every slot above; the .moc include is
// needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(ExportDialogTest)
#include "ExportDialogTest.moc"
