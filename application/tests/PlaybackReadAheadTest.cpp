// Playback through the read-ahead: every tick shows what a direct read of
// the same frame shows (pixels, times, status values, texts, notifications,
// tracker), for raw and Lagarith16 recordings, across a damaged frame, the
// end of the recording and one shorter than the pipeline; stopping,
// stepping, seeking and a new file cancel it with no thread left; a file
// the workers cannot open again leaves playback on direct reads.

#include <dirent.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include "AdvFile.h"
#include "AdvFileBuilder.h"
#include "AdvFileImage.h"
#include "AdvFileSpec.h"
#include "AdvFixtures.h"
#include "AdvFrame.h"
#include "CD2DControl.h"
#include "CDlgD2d.h"
#include "COrbicastDoc.h"
#include "COrbicastView.h"
#include "CPlayerControlsControl.h"
#include "ContextMenuManager.h"
#include "NotificationReceiver.h"
#include "NotificationService.h"
#include "NotificationTopics.h"
#include "PlaybackClock.h"
#include "RecentFileList.h"
#include "ScriptedPrompt.h"
#include "SingleDocTemplate.h"
#include "TestSettings.h"
#include "TrackerService.h"

namespace {

using libtavrinfile::AdvFileBuilder;
using libtavrinfile::AdvFileSpec;
using libtavrinfile::AdvFrameSpec;
using libtavrinfile::AdvStatusValueSpec;
using libtavrinfile::TrackerService;

// Every recording here is 24 x 16 pixels. FramePixels, the star's path and the clamp in Capture
// all count on this size.
constexpr uint32_t kWidth = 24;
constexpr uint32_t kHeight = 16;
// A 40 ms exposure. kPeriodMs and kTicks step in 40 ms, the period the playback tests expect for
// these recordings.
constexpr uint32_t kExposureNs = 40'000'000;
constexpr int kPeriodMs = 40;

// kRecordMagic overwrites the first 32 bits of one frame's record; kCodecTable replaces one
// frame's Lagarith16 payload with a table the decoder refuses.
enum class Damage { kNone, kRecordMagic, kCodecTable };

// Noise around a star that moves one pixel per frame, different in every
// frame, so that a frame shown in the wrong place shows.
std::vector<uint16_t> FramePixels(int frame) {
  // Every frame holds kWidth * kHeight values, row by row.
  std::vector<uint16_t> pixels(size_t{kWidth} * kHeight);
  // The seed depends on the frame, so every frame gets its own noise: frame 0 starts from 7, frame
  // 1 from 7926.
  uint32_t seed = 7u + static_cast<uint32_t>(frame) * 7919u;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      // A linear congruential step in wrapping 32-bit arithmetic. Bits 16 and up, taken modulo
      // 300, give noise from 1000 to 1299.
      seed = seed * 1103515245u + 12345u;
      uint32_t value = 1000 + (seed >> 16) % 300;
      // The star's centre is x = 4 + frame % 14, y = 8. Frame 13 puts it at x 17, and frame 14
      // returns it to x 4, inside the 24-pixel width.
      const int dx = int(x) - (4 + frame % 14);
      const int dy = int(y) - 8;
      // A disc of squared radius 4 is added: +20000 at the centre, +16000 at distance 1, +12000 at
      // squared distance 2 and +4000 at distance 2. The largest value, 1299 + 20000, still fits 16
      // bits.
      if (dx * dx + dy * dy <= 4) value += 20000 - 4000 * uint32_t(dx * dx + dy * dy);
      pixels[size_t(y) * kWidth + x] = static_cast<uint16_t>(value);
    }
  }
  return pixels;
}

// Builds a recording of `frames` frames, optionally damaging frame `damaged`, and returns whether
// writing it to `path` succeeded.
bool WriteRecording(const QString& path, int frames, bool lagarith, Damage damage = Damage::kNone,
                    int damaged = -1) {
  AdvFileSpec description;
  description.width = kWidth;
  description.height = kHeight;
  // Two status tags per frame: an integer and a text.
  description.statusTags = {{"Counter", 3}, {"Note", 5}};
  if (lagarith) description.layouts[0].tags = {{"SECTION-DATA-COMPRESSION", "LAGARITH16"}};
  for (int n = 0; n < frames; ++n) {
    AdvFrameSpec frame;
    // Starts are 40 ms apart plus 13 ns per frame, and mids 20 ms plus n ns later, so no two
    // frames share a time. For example, frame 2 starts 80,000,026 ns after frame 0.
    frame.startTimestamp = 500'000'000'000'000'000LL + 40'000'000LL * n + n * 13;
    frame.midTimestamp = frame.startTimestamp + 20'000'000 + n;
    frame.exposure = kExposureNs;
    // Status values differ per frame too (7000 + n and "note n"), so a status shown for the wrong
    // frame fails the comparison.
    frame.status = {AdvStatusValueSpec::Integer(0, 3, 7000 + n), AdvStatusValueSpec::Text(1, "note " + std::to_string(n))};
    const std::vector<uint16_t> pixels = FramePixels(n);
    // The same pixels go in either raw or Lagarith16-compressed, so both codecs must show
    // identical frames.
    frame.payload = lagarith ? AdvFileBuilder::Lagarith16Payload(pixels, kWidth, kHeight)
                             : AdvFileBuilder::RawPayload16(pixels);
    // A Lagarith16 table whose first frequency is 0: the decoder refuses it.
    if (n == damaged && damage == Damage::kCodecTable) frame.payload = {0x01, 0x00, 0x05, 0x00, 0x06, 0x00, 0, 0, 0};
    description.frames.push_back(frame);
  }
  libtavrinfile::AdvFileImage image = AdvFileBuilder::Build(description);
  // Only the record of frame `damaged` is patched. frameOffsets.at throws if this damage is asked
  // for with `damaged` left at -1.
  if (damage == Damage::kRecordMagic) image.PatchUInt32(image.frameOffsets.at(size_t(damaged)), 0x12345678);
  // The path goes through QFile::encodeName, so names outside ASCII reach the file system as Qt
  // encodes them.
  return image.WriteTo(QFile::encodeName(path).toStdString());
}

// The view reads time only through this clock. Playback moves only when a test sets `now` and
// calls the timer handler.
class TestClock : public IPlaybackClock {
 public:
  int64_t NowMilliseconds() const override { return now; }
  // Starts well above zero, so times before and after t0 never go negative.
  int64_t now = 1'000'000;
};

// Counts the announcements a frame change brings and notes any that
// arrive on another thread than the test's (the user-interface thread).
class BusWatcher : public libtavrinbase::NotificationReceiver {
 public:
  // Subscribes to just the two topics a frame change announces. OnNotification counts everything
  // that is not a frame change as a tracker change.
  BusWatcher() {
    auto& bus = libtavrinbase::NotificationService::Instance();
    bus.Subscribe(this, libtavrinbase::kTopicFrameChanged);
    bus.Subscribe(this, libtavrinbase::kTopicTrackerServiceDataChanged);
  }
  // Unsubscribes so that no notification reaches the watcher after the scope that owns it has
  // ended.
  ~BusWatcher() { libtavrinbase::NotificationService::Instance().Unsubscribe(this); }
  void OnNotification(std::string topic, const void*) override {
    // Play returns nothing if this count is not zero, so any announcement off the test thread
    // fails the comparison.
    if (std::this_thread::get_id() != uiThread_) ++foreign;
    if (topic == libtavrinbase::kTopicFrameChanged) ++frameChanges;
    else ++trackerChanges;
  }
  int frameChanges = 0;
  int trackerChanges = 0;
  int foreign = 0;

 private:
  // Taken when the watcher is constructed, that is, on the thread that creates it.
  const std::thread::id uiThread_ = std::this_thread::get_id();
};

// The members are built in declaration order, and each takes references to the ones before it, so
// that order must stay.
struct Rig {
  ScriptedPrompt prompt;
  RecentFileList recent{4};
  ContextMenuManager menus;
  COrbicastDoc document{prompt};
  COrbicastView view{document, menus};
  SingleDocTemplate docTemplate{document, view, recent, [](const QString&) {}};
  TestClock clock;

  // The clock is installed before the view is shown and a document exists, so playback never reads
  // real time.
  Rig() {
    view.SetPlaybackClock(&clock);
    view.resize(view.formSize());
    view.show();
    docTemplate.NewDocument();
  }
  // Calls the timer handler directly instead of waiting for the QTimer, so each tick happens at
  // exactly the time given.
  void Tick(int64_t atMs) {
    clock.now = atMs;
    view.OnPlaybackTimer();
  }
};

// Everything a tick leaves on the screen and in the document.
struct Shown {
  // -1 when nothing is open. Capture sets -2 when the document's frame names another index than
  // the document reports.
  int index = -1;
  QString number;
  int stripPosition = -1;
  QString problem;
  QString info;
  bool displayVisible = false;
  std::vector<uint16_t> pixels;
  int64_t start = 0;
  int64_t mid = 0;
  uint32_t exposure = 0;
  std::vector<std::string> status;
  // The first kWidth * kHeight rendered pixels, or fewer if the display holds fewer.
  std::vector<uint32_t> display;
  bool trackerHasFrame = false;
  double centroidX = 0;
  double centroidY = 0;
  // Running totals from the watcher at capture time, so an extra or missing announcement shows at
  // every later tick.
  int frameChanges = 0;
  int trackerChanges = 0;
  int prompts = 0;

  // The defaulted comparison covers every field, including any not listed in the grouped checks.
  bool operator==(const Shown&) const = default;
};

Shown Capture(Rig& rig, const BusWatcher& bus) {
  Shown s;
  s.index = rig.document.currentFrameIndex();
  s.number = rig.view.frameNumberBox()->text();
  s.stripPosition = rig.view.playerControls()->control().position();
  s.problem = rig.view.frameProblemText();
  s.info = rig.view.frameInfoLabel()->text();
  s.displayVisible = rig.view.display()->isVisible();
  // With no current frame, pixels, times and status stay empty or zero in both runs.
  if (const AdvFrame* frame = rig.document.currentFrame()) {
    s.pixels = frame->pixels;
    s.start = frame->startTimestamp;
    s.mid = frame->midTimestamp;
    s.exposure = frame->exposure;
    for (int tag = 0; tag < 2; ++tag) s.status.push_back(frame->StatusValueText(tag));
    // The reader's frame names itself (the markers read its index).
    if (rig.document.currentFrame()->frameIndex != s.index) s.index = -2;
  }
  const auto display = rig.view.display()->control().pixels();
  // The copy is clamped to the display's size, so a smaller or empty display is never read past
  // its end.
  s.display.assign(display.begin(), display.begin() + std::min(display.size(), size_t{kWidth} * kHeight));
  const TrackerService& tracker = TrackerService::Instance();
  s.trackerHasFrame = tracker.Image() != nullptr;
  s.centroidX = tracker.CentroidX();
  s.centroidY = tracker.CentroidY();
  s.frameChanges = bus.frameChanges;
  s.trackerChanges = bus.trackerChanges;
  s.prompts = int(rig.prompt.questions().size());
  return s;
}

// Late ticks (frames passed over), a tick that changes nothing, the end of
// the recording (the last frame stays one period more) and the start over
// at frame 0, in milliseconds after play was pressed.
const std::vector<int64_t> kTicks = {40, 80, 120, 200, 240, 250, 280, 320, 360, 400, 440, 480, 600, 640};

// Counts the entries of /proc/self/task that do not start with '.', one for each thread of this
// process. It returns 0 if the directory cannot be opened.
int ThreadCount() {
  int count = 0;
  if (DIR* tasks = ::opendir("/proc/self/task")) {
    while (const dirent* entry = ::readdir(tasks)) count += entry->d_name[0] != '.';
    ::closedir(tasks);
  }
  return count;
}

}  // namespace

// initTestCase writes every recording once. cleanup runs after each test function and turns off
// the shared TrackerService and clears its frame, so one test's tracker state cannot leak into the
// next.
class PlaybackReadAheadTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanup();
  void readAheadShowsWhatDirectReadsShow_data();
  void readAheadShowsWhatDirectReadsShow();
  void stopSteppingSeekingAndANewFileCancelIt();
  void reachingTheEndStartsOverFromFrameZero();
  void fileTheWorkersCannotOpenFallsBackToDirectReads_data();
  void fileTheWorkersCannotOpenFallsBackToDirectReads();
  void rebuiltIndexIsReadAhead();

 private:
  QString Path(const QString& name) const { return folder_.filePath(name); }
  // Plays `file` from frame 0 through kTicks and captures every tick.
  std::vector<Shown> Play(const QString& file, bool readAhead, uint32_t workers);
  QTemporaryDir folder_;
  // Created in initTestCase before any recording is opened and kept for the whole run.
  std::unique_ptr<TestSettings> settings_;
};

void PlaybackReadAheadTest::initTestCase() {
  QVERIFY(folder_.isValid());
  settings_ = std::make_unique<TestSettings>();
  QVERIFY(WriteRecording(Path("raw.adv"), 9, false));
  QVERIFY(WriteRecording(Path("lagarith.adv"), 9, true));
  // Frame 3's record is damaged; the raw frames around it stay readable.
  QVERIFY(WriteRecording(Path("raw-damaged.adv"), 9, false, Damage::kRecordMagic, 3));
  // Frame 3 cannot be decoded; its record is otherwise intact.
  QVERIFY(WriteRecording(Path("lagarith-damaged.adv"), 9, true, Damage::kCodecTable, 3));
  // Two frames: fewer than the three workers of its data row.
  QVERIFY(WriteRecording(Path("two.adv"), 2, true));
  QVERIFY(AdvFixtures::WriteWithoutIndex(Path("noindex.adv")));
  QVERIFY(AdvFixtures::WriteGood(Path("other.adv"), 9));
}

void PlaybackReadAheadTest::cleanup() {
  TrackerService::Instance().SetEnabled(false);
  TrackerService::Instance().SetFrame(nullptr, 0, 0);
}

// Returns an empty vector on any failure (the file does not open, the read-ahead state differs
// from `readAhead`, or a notification arrives off the test thread). The caller's size check turns
// that into a failure.
std::vector<Shown> PlaybackReadAheadTest::Play(const QString& file, bool readAhead, uint32_t workers) {
  Rig rig;
  // Set before the file is opened, so the choice holds from the first Play press.
  rig.view.SetPlaybackReadAhead(readAhead, workers);
  if (!rig.docTemplate.OpenDocumentFile(Path(file))) return {};
  // The tracker measures every frame shown, around the moving star.
  TrackerService::Instance().SetCentre(10, 8);
  TrackerService::Instance().SetEnabled(true);
  // Made after the file is opened, so the counts cover only what playback announces.
  BusWatcher bus;
  std::vector<Shown> shown;
  const int64_t t0 = rig.clock.now;
  rig.view.TogglePlayback();
  // The first capture is taken at the Play press itself, before any tick.
  shown.push_back(Capture(rig, bus));
  for (const int64_t at : kTicks) {
    rig.Tick(t0 + at);
    // The frames come from workers exactly when read-ahead is on.
    if (rig.view.playbackReadAhead().running() != readAhead) return {};
    shown.push_back(Capture(rig, bus));
  }
  // Stopping before the watcher goes out of scope keeps the count of foreign notifications
  // complete.
  rig.view.TogglePlayback();
  if (bus.foreign != 0) return {};
  return shown;
}

void PlaybackReadAheadTest::readAheadShowsWhatDirectReadsShow_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<uint>("workers");
  // Raw and Lagarith16, with one and three workers, so both a single worker and workers finishing
  // out of order are compared.
  QTest::newRow("raw, one worker") << "raw.adv" << 1u;
  QTest::newRow("raw, three workers") << "raw.adv" << 3u;
  QTest::newRow("Lagarith16, one worker") << "lagarith.adv" << 1u;
  QTest::newRow("Lagarith16, three workers") << "lagarith.adv" << 3u;
  QTest::newRow("raw, damaged record in the middle") << "raw-damaged.adv" << 2u;
  QTest::newRow("Lagarith16, undecodable frame in the middle") << "lagarith-damaged.adv" << 2u;
  QTest::newRow("two frames, fewer than the pipeline holds") << "two.adv" << 3u;
}

void PlaybackReadAheadTest::readAheadShowsWhatDirectReadsShow() {
  QFETCH(QString, file);
  QFETCH(uint, workers);
  // Each run gets a fresh Rig. Zero workers with read-ahead off is the reference.
  const std::vector<Shown> direct = Play(file, false, 0);
  const std::vector<Shown> ahead = Play(file, true, workers);
  // One capture at the Play press plus one per entry of kTicks.
  QCOMPARE(direct.size(), kTicks.size() + 1);
  QCOMPARE(ahead.size(), direct.size());
  for (size_t i = 0; i < direct.size(); ++i) {
    const Shown& d = direct[i];
    const Shown& a = ahead[i];
    // Names the tick and both indices in every failure message below.
    const QByteArray where = QStringLiteral("tick %1: frame %2 (direct %3)").arg(i).arg(a.index).arg(d.index).toUtf8();
    // The fields are checked in groups, so a failure names the kind of difference; the full
    // comparison afterwards catches any field left out.
    QVERIFY2(a.index == d.index && a.number == d.number && a.stripPosition == d.stripPosition, where);
    QVERIFY2(a.pixels == d.pixels && a.start == d.start && a.mid == d.mid && a.exposure == d.exposure, where);
    QVERIFY2(a.status == d.status && a.info == d.info, where);
    QVERIFY2(a.problem == d.problem && a.displayVisible == d.displayVisible && a.display == d.display, where);
    QVERIFY2(a.trackerHasFrame == d.trackerHasFrame && a.centroidX == d.centroidX && a.centroidY == d.centroidY,
             where);
    QVERIFY2(a.frameChanges == d.frameChanges && a.trackerChanges == d.trackerChanges && a.prompts == d.prompts,
             where);
    QVERIFY(a == d);
  }
  // The run went through the frames, the skips and the start over.
  QVERIFY(direct.back().frameChanges >= 6);
  if (file.contains(QStringLiteral("damaged"))) {
    const auto atDamaged =
        std::find_if(ahead.begin(), ahead.end(), [](const Shown& s) { return s.index == 3; });
    QVERIFY(atDamaged != ahead.end());
    // Index 3 is reported as frame 4, counting from one.
    QVERIFY2(atDamaged->problem.startsWith(QStringLiteral("Frame 4 could not be read: ")),
             qPrintable(atDamaged->problem));
    QVERIFY(!atDamaged->trackerHasFrame);
    // No prompt is raised during playback, even on a damaged frame.
    QCOMPARE(atDamaged->prompts, 0);
  }
}

void PlaybackReadAheadTest::stopSteppingSeekingAndANewFileCancelIt() {
  Rig rig;
  rig.view.SetPlaybackReadAhead(true, 2);
  // Counted before opening, so the worker threads show as the difference.
  const int threadsBefore = ThreadCount();
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path("lagarith.adv")));
  int64_t t0 = rig.clock.now;
  rig.view.TogglePlayback();
  QVERIFY(rig.view.playbackReadAhead().running());
  // Frame 0 is shown at the press, so the pipeline hands out index 1 next.
  QCOMPARE(rig.view.playbackReadAhead().nextIndex(), 1);
  // Two workers means exactly two extra threads.
  QCOMPARE(ThreadCount(), threadsBefore + 2);
  // 80 ms is two periods after the press at frame 0, so frame 2.
  rig.Tick(t0 + 80);
  QCOMPARE(rig.document.currentFrameIndex(), 2);
  QCOMPARE(rig.document.currentFrame()->pixels, FramePixels(2));

  // Stop: the workers are joined, nothing runs on.
  rig.view.TogglePlayback();
  QVERIFY(!rig.view.playing());
  QVERIFY(!rig.view.playbackReadAhead().running());
  QCOMPARE(ThreadCount(), threadsBefore);

  // Each way of moving by hand reads the frame directly and ends the read-ahead.
  struct Move {
    const char* name;
    std::function<void()> act;
    int frame;
  };
  // The targets, all from frame 3: Right gives 4; the slider seeks to 6; typing 2 (one-based)
  // gives index 1; Page Down's ten frames stop at 8, the last of nine.
  const std::vector<Move> moves = {
      {"Right arrow", [&] { QTest::keyClick(&rig.view, Qt::Key_Right); }, 4},
      {"slider seek", [&] { rig.view.OnSeek(6); }, 6},
      {"frame number box", [&] { rig.view.frameNumberBox()->selectAll(); rig.view.frameNumberBox()->insert("2"); }, 1},
      {"Page Down", [&] { QTest::keyClick(&rig.view, Qt::Key_PageDown); }, 8},
  };
  for (const Move& move : moves) {
    // Each move starts from frame 2, playing, one tick later at frame 3.
    rig.view.GoToFrame(2);
    t0 = rig.clock.now;
    rig.view.TogglePlayback();
    rig.Tick(t0 + 40);
    QVERIFY2(rig.view.playbackReadAhead().running(), move.name);
    QCOMPARE(rig.document.currentFrameIndex(), 3);
    move.act();
    QVERIFY2(!rig.view.playbackReadAhead().running(), move.name);
    QCOMPARE(ThreadCount(), threadsBefore);
    QCOMPARE(rig.document.currentFrameIndex(), move.frame);
    QCOMPARE(rig.document.currentFrame()->pixels, FramePixels(move.frame));
    // Playback goes on by its clock and reads ahead again from there.
    rig.Tick(t0 + 120);
    QCOMPARE(rig.document.currentFrameIndex(), 5);
    QCOMPARE(rig.document.currentFrame()->pixels, FramePixels(5));
    QVERIFY2(rig.view.playbackReadAhead().running(), move.name);
    // Stopped, so the next move starts its playback afresh.
    rig.view.TogglePlayback();
  }

  // Another file opened while playing: nothing of the old one is shown.
  rig.view.GoToFrame(0);
  t0 = rig.clock.now;
  rig.view.TogglePlayback();
  rig.Tick(t0 + 40);
  QVERIFY(rig.view.playbackReadAhead().running());
  // The file is replaced while a pipeline of the old file runs.
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path("other.adv")));
  QVERIFY(!rig.view.playbackReadAhead().running());
  QCOMPARE(ThreadCount(), threadsBefore);
  // Playback may or may not stop on opening; either way it is restarted here.
  if (rig.view.playing()) rig.view.TogglePlayback();
  t0 = rig.clock.now;
  rig.view.TogglePlayback();
  rig.Tick(t0 + 80);
  QCOMPARE(rig.document.currentFrameIndex(), 2);
  // other.adv holds the fixture's pixels, not FramePixels, so its own values are checked.
  QCOMPARE(rig.document.currentFrame()->pixels[0], AdvFixtures::PixelValue(2, 0, 0));
  QVERIFY(rig.view.playbackReadAhead().running());
  rig.view.TogglePlayback();
  QCOMPARE(ThreadCount(), threadsBefore);
}

void PlaybackReadAheadTest::reachingTheEndStartsOverFromFrameZero() {
  Rig rig;
  rig.view.SetPlaybackReadAhead(true, 2);
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path("lagarith.adv")));
  // Starting at 6 reaches the last frame, 8, after two periods.
  rig.view.GoToFrame(6);
  const int64_t t0 = rig.clock.now;
  rig.view.TogglePlayback();
  rig.Tick(t0 + 2 * kPeriodMs);
  QCOMPARE(rig.document.currentFrameIndex(), 8);
  // The pipeline has handed out its last frame; the last frame stays a period.
  QCOMPARE(rig.view.playbackReadAhead().nextIndex(), 9);
  // At three periods the last frame is still shown, its extra period.
  rig.Tick(t0 + 3 * kPeriodMs);
  QCOMPARE(rig.document.currentFrameIndex(), 8);
  // Then frame 0 comes from a pipeline started there.
  rig.Tick(t0 + 4 * kPeriodMs);
  QCOMPARE(rig.document.currentFrameIndex(), 0);
  QCOMPARE(rig.document.currentFrame()->pixels, FramePixels(0));
  QVERIFY(rig.view.playbackReadAhead().running());
  QCOMPARE(rig.view.playbackReadAhead().nextIndex(), 1);
  rig.Tick(t0 + 5 * kPeriodMs);
  QCOMPARE(rig.document.currentFrameIndex(), 1);
  QCOMPARE(rig.document.currentFrame()->pixels, FramePixels(1));
  rig.view.TogglePlayback();
}

void PlaybackReadAheadTest::fileTheWorkersCannotOpenFallsBackToDirectReads_data() {
  QTest::addColumn<bool>("replaced");
  QTest::newRow("path removed") << false;
  QTest::newRow("another recording written at the path") << true;
}

void PlaybackReadAheadTest::fileTheWorkersCannotOpenFallsBackToDirectReads() {
  QFETCH(bool, replaced);
  // Each row uses its own path, so the first row's removal cannot touch the second.
  const QString path = Path(replaced ? "replaced.adv" : "removed.adv");
  QVERIFY(WriteRecording(path, 9, true));
  Rig rig;
  QVERIFY(rig.docTemplate.OpenDocumentFile(path));
  // The document keeps its open file; the path no longer leads to it.
  QVERIFY(QFile::remove(path));
  // A different recording now sits at the path. The pixels below still equal FramePixels, so
  // nothing was read from the new file.
  if (replaced) QVERIFY(AdvFixtures::WriteGood(path, 9));
  const int64_t t0 = rig.clock.now;
  rig.view.TogglePlayback();
  // Read-ahead stays off from the Play press on, not just after a failed attempt.
  QVERIFY(!rig.view.playbackReadAhead().running());
  for (int frame = 1; frame < 9; ++frame) {
    rig.Tick(t0 + frame * kPeriodMs);
    QCOMPARE(rig.document.currentFrameIndex(), frame);
    QCOMPARE(rig.document.currentFrame()->pixels, FramePixels(frame));
    QVERIFY(!rig.view.playbackReadAhead().running());
  }
  // Falling back to direct reads raises no prompt.
  QVERIFY(rig.prompt.questions().empty());
  rig.view.TogglePlayback();
}

void PlaybackReadAheadTest::rebuiltIndexIsReadAhead() {
  // The index exists only in the document's memory; the workers get a copy.
  Rig rig;
  // The scripted answers for the prompts raised while the unindexed file is opened.
  rig.prompt.choices = {DialogChoice::kYes, DialogChoice::kOk};
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path("noindex.adv")));
  QCOMPARE(rig.document.frameCount(), AdvFixtures::kFramesFoundFast);
  std::vector<std::vector<uint16_t>> direct;
  // Reference pixels read by stepping, before playback starts.
  for (int frame = 0; frame < rig.document.frameCount(); ++frame) {
    rig.view.GoToFrame(frame);
    direct.push_back(rig.document.currentFrame()->pixels);
  }
  rig.view.GoToFrame(0);
  const int64_t t0 = rig.clock.now;
  rig.view.TogglePlayback();
  QVERIFY(rig.view.playbackReadAhead().running());
  // Uses the view's own rule for the period, falling back to kFallbackPeriodMs when the exposure
  // gives no positive period.
  const int32_t period = PlaybackSchedule::PeriodFromExposure(rig.document.currentFrame()->exposure);
  const int32_t step = period > 0 ? period : PlaybackSchedule::kFallbackPeriodMs;
  for (int frame = 1; frame < rig.document.frameCount(); ++frame) {
    // Each tick lands exactly on the next frame's time.
    rig.Tick(t0 + frame * step);
    QCOMPARE(rig.document.currentFrameIndex(), frame);
    QCOMPARE(rig.document.currentFrame()->pixels, direct[size_t(frame)]);
    QVERIFY(rig.view.playbackReadAhead().running());
  }
  rig.view.TogglePlayback();
}

QTEST_MAIN(PlaybackReadAheadTest)
#include "PlaybackReadAheadTest.moc"
