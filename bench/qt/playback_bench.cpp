// Real-time playback of Lagarith16 recordings in the player view, with the
// frames read ahead on worker threads against each frame read when it is
// due (run with QT_QPA_PLATFORM=offscreen):
//   playback_bench [SECONDS] [FOLDER]
// Writes a 1920 x 1080 recording at 50 frames per second and a 2048 x 2048
// one at 25 (star fields, built with the test-data builder) into FOLDER
// (default: a temporary folder), long enough to play SECONDS (default 10)
// without starting over, opens each in the real view, plays it on the
// view's own timer against the steady clock and counts the frames shown
// and the frames the schedule passed over, in both modes in the same run.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include "AdvFileBuilder.h"
#include "AdvFileImage.h"
#include "AdvFileSpec.h"
#include "CD2DControl.h"
#include "CDlgD2d.h"
#include "COrbicastDoc.h"
#include "COrbicastView.h"
#include "ContextMenuManager.h"
#include "NotificationService.h"
#include "NotificationTopics.h"
#include "RecentFileList.h"
#include "SingleDocTemplate.h"
#include "StarFieldFrame.h"
#include "WidgetUserPrompt.h"

namespace {

using libtavrinfile::AdvFileBuilder;
using libtavrinfile::AdvFileImage;
using libtavrinfile::AdvFileSpec;
using libtavrinfile::AdvFrameSpec;

constexpr int kDistinctFrames = 8;

void PutLe(uint8_t* p, uint64_t v, int size) {
  for (int i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The builder makes a recording of kDistinctFrames star fields; their
// records are then written `frames` times over in turn with rising
// timestamps, and an index for all of them, so that a long recording needs
// no more memory than the few distinct frames.
bool WriteRecording(const std::string& path, uint32_t width, uint32_t height, int fps, int frames) {
  const uint32_t exposure = static_cast<uint32_t>(1'000'000'000 / fps);
  AdvFileSpec description;
  description.width = width;
  description.height = height;
  description.layouts[0].tags = {{"SECTION-DATA-COMPRESSION", "LAGARITH16"}};
  description.systemMetadata = {{"RECORDER", "playback_bench"}};
  description.writeIndex = false;
  // The stream header counts every frame written, not only the distinct ones.
  description.streams[0].frameCount = static_cast<uint32_t>(frames);
  for (int i = 0; i < kDistinctFrames; ++i) {
    AdvFrameSpec frame;
    frame.exposure = exposure;
    frame.payload = AdvFileBuilder::Lagarith16Payload(
        tavrinbench::MakeStarFieldFrame(static_cast<int32_t>(width), static_cast<int32_t>(height), uint32_t(i)),
        static_cast<int32_t>(width), static_cast<int32_t>(height));
    description.frames.push_back(std::move(frame));
  }
  const AdvFileImage image = AdvFileBuilder::Build(description);
  std::vector<std::vector<uint8_t>> records;
  std::vector<size_t> midOffsets;
  for (int i = 0; i < kDistinctFrames; ++i) {
    const int64_t begin = image.frameOffsets[size_t(i)];
    const int64_t end = i + 1 < kDistinctFrames ? image.frameOffsets[size_t(i) + 1] : image.trailingTableOffset;
    records.emplace_back(image.bytes.begin() + begin, image.bytes.begin() + end);
    midOffsets.push_back(27 + description.frames[size_t(i)].payload.size() + 4);
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const size_t headerSize = static_cast<size_t>(image.frameOffsets[0]);
  bool ok = std::fwrite(image.bytes.data(), 1, headerSize, f) == headerSize;
  std::vector<int64_t> offsets;
  std::vector<uint32_t> sizes;
  int64_t position = static_cast<int64_t>(headerSize);
  const int64_t t0 = 536'000'000'000'000'000;
  for (int i = 0; i < frames && ok; ++i) {
    std::vector<uint8_t>& record = records[size_t(i % kDistinctFrames)];
    const int64_t start = t0 + int64_t{i} * exposure;
    PutLe(record.data() + 5, static_cast<uint64_t>(start), 8);
    PutLe(record.data() + midOffsets[size_t(i % kDistinctFrames)], static_cast<uint64_t>(start + exposure / 2), 8);
    ok = std::fwrite(record.data(), 1, record.size(), f) == record.size();
    offsets.push_back(position);
    sizes.push_back(static_cast<uint32_t>(record.size()));
    position += static_cast<int64_t>(record.size());
  }
  // Index table (main entries, then an empty calibration list), then the
  // offsets of the index and trailing tables in the file header.
  std::vector<uint8_t> table(9 + 4 + 20 * size_t(frames) + 4 + 4);
  table[0] = 2;
  PutLe(&table[1], 9, 4);
  PutLe(&table[5], 9 + 4 + 20 * uint64_t(frames), 4);
  PutLe(&table[9], uint64_t(frames), 4);
  for (int i = 0; i < frames; ++i) {
    uint8_t* e = &table[13 + 20 * size_t(i)];
    PutLe(e, static_cast<uint64_t>(int64_t{i} * exposure / 100), 8);
    PutLe(e + 8, static_cast<uint64_t>(offsets[size_t(i)]), 8);
    PutLe(e + 16, sizes[size_t(i)], 4);
  }
  ok = ok && std::fwrite(table.data(), 1, table.size(), f) == table.size();
  uint8_t field[8];
  PutLe(field, static_cast<uint64_t>(position), 8);
  ok = ok && std::fseek(f, 9, SEEK_SET) == 0 && std::fwrite(field, 1, 8, f) == 8;
  PutLe(field, static_cast<uint64_t>(position + static_cast<int64_t>(table.size()) - 4), 8);
  ok = ok && std::fseek(f, 25, SEEK_SET) == 0 && std::fwrite(field, 1, 8, f) == 8;
  return (std::fclose(f) == 0) && ok;
}

// Counts the frames shown and the ones playback passed over.
class ShownCounter : public libtavrinbase::NotificationReceiver {
 public:
  explicit ShownCounter(const COrbicastDoc& document) : document_(document), last_(document.currentFrameIndex()) {
    libtavrinbase::NotificationService::Instance().Subscribe(this, libtavrinbase::kTopicFrameChanged);
  }
  ~ShownCounter() { libtavrinbase::NotificationService::Instance().Unsubscribe(this); }
  void OnNotification(std::string, const void*) override {
    const int32_t index = document_.currentFrameIndex();
    ++shown;
    if (index > last_ + 1) skipped += index - last_ - 1;
    last_ = index;
  }
  int64_t shown = 0;
  int64_t skipped = 0;

 private:
  const COrbicastDoc& document_;
  int32_t last_;
};

// Counts the paints of the picture: a frame shown but never painted was not
// seen.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget& widget) : widget_(widget) { widget.installEventFilter(this); }
  ~PaintCounter() override { widget_.removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int64_t paints = 0;

 private:
  QWidget& widget_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  QTemporaryDir temporary;
  const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();

  struct Case {
    uint32_t width, height;
    int fps;
  };
  for (const Case c : {Case{1920, 1080, 50}, Case{2048, 2048, 25}}) {
    const int frames = static_cast<int>(c.fps * (seconds + 2));
    const std::string path =
        QDir(folder).filePath(QStringLiteral("playback-%1x%2.adv").arg(c.width).arg(c.height)).toStdString();
    QElapsedTimer building;
    building.start();
    if (!WriteRecording(path, c.width, c.height, c.fps, frames)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%u x %u Lagarith16, %d fps, %d frames (written in %.1f s)\n", c.width, c.height, c.fps, frames,
                building.elapsed() / 1000.0);

    WidgetUserPrompt prompt;
    RecentFileList recent(4);
    ContextMenuManager menus;
    COrbicastDoc document(prompt);
    COrbicastView view(document, menus);
    SingleDocTemplate docTemplate(document, view, recent, [](const QString&) {});
    view.resize(1100, 800);
    view.show();
    docTemplate.NewDocument();
    if (!docTemplate.OpenDocumentFile(QString::fromStdString(path)) || document.currentFrame() == nullptr) return 1;

    for (const bool readAhead : {false, true}) {
      view.SetPlaybackReadAhead(readAhead);
      view.GoToFrame(0);
      ShownCounter counter(document);
      PaintCounter painted(view.display()->control());
      view.TogglePlayback();
      QElapsedTimer wall;
      wall.start();
      // A loop of its own, not QApplication::quit: that closes every window, and
      // the runs after the first would play in a hidden view that never paints.
      QEventLoop playing;
      QTimer::singleShot(static_cast<int>(seconds * 1000), &playing, &QEventLoop::quit);
      playing.exec();
      const double elapsedMs = wall.nsecsElapsed() / 1e6;
      const int32_t reached = document.currentFrameIndex();
      // Frames decoded on the workers, skipped ones included: what the shown
      // frames cost in decoding.
      const uint32_t decoded = view.playbackReadAhead().framesRead();
      view.TogglePlayback();
      const int64_t due = static_cast<int64_t>(elapsedMs * c.fps / 1000);
      std::printf("  %-14s %5lld shown, %5lld skipped, frame %d reached, %5lld due in %.1f s",
                  readAhead ? "read ahead:" : "direct reads:", static_cast<long long>(counter.shown),
                  static_cast<long long>(counter.skipped), reached, static_cast<long long>(due), elapsedMs / 1000);
      std::printf(", %lld painted", static_cast<long long>(painted.paints));
      if (readAhead) std::printf(", %u decoded by the workers", decoded);
      std::printf("\n");
    }
    std::remove(path.c_str());
  }
  return 0;
}
