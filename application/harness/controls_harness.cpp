// A window with the histogram control above the player strip, fed from an
// ADV recording, for looking at the two controls before the player view
// hosts them. Not installed.
//
//   tavrin-controls-harness FILE.adv [--screenshot OUT.png]
//
// The histogram shows the frame on display with the 99.8 % preset applied;
// the strip steps, seeks and plays through the recording. With --screenshot
// the window is grabbed to OUT.png once it has been painted, and the program
// ends.

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <memory>

#include "AdvFile.h"
#include "CHistogramControl.h"
#include "CPlayerControlsControl.h"
#include "FileAccess.h"

namespace {

class Harness : public QWidget, public IPlayerControlsControlCallback {
 public:
  Harness(std::unique_ptr<FileAccess> access, std::unique_ptr<AdvFile> file)
      : access_(std::move(access)), file_(std::move(file)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    histogram_ = new CHistogramControl(this);
    histogram_->setFixedHeight(120);
    strip_ = new CPlayerControlsControl(this);
    strip_->setFixedHeight(55);
    strip_->SetCallback(this);
    layout->addWidget(histogram_);
    layout->addWidget(strip_);
    resize(800, 183);
    setWindowTitle(QStringLiteral("Tavrin controls harness"));
    strip_->control().SetFrameCount(static_cast<int32_t>(file_->frameCount()));
    timer_.setInterval(50);
    QObject::connect(&timer_, &QTimer::timeout, [this] { OnSeek(strip_->control().position() + 1); });
    Show(0, true);
  }

  void OnPlayStateChanged(bool playing) override {
    if (playing) {
      timer_.start();
    } else {
      timer_.stop();
    }
  }
  void OnSeek(int32_t frameIndex) override {
    if (frameIndex < 0 || frameIndex >= static_cast<int32_t>(file_->frameCount())) return;
    Show(frameIndex, false);
  }
  void InvalidateArea(const libtavrinbase::Rect&) override {}
  void SetMouseCapture(bool) override {}

 private:
  void Show(int32_t frameIndex, bool preset) {
    if (!file_->ReadFrame(*access_, frameIndex).ok()) return;
    const AdvFrame& frame = *file_->currentFrame();
    libtavrinbase::Histogram& histogram = histogram_->control().histogram();
    histogram.CountFrame(frame.pixels.data(), static_cast<int32_t>(file_->width()),
                         static_cast<int32_t>(file_->height()));
    histogram.FetchCounts();
    if (preset) histogram.ApplyPercentile(99.8);
    histogram_->control().MarkDirty();
    histogram_->InvalidateControl(0);
    strip_->control().SetPosition(frameIndex);
    strip_->control().RefreshSlider();
  }

  std::unique_ptr<FileAccess> access_;
  std::unique_ptr<AdvFile> file_;
  CHistogramControl* histogram_ = nullptr;
  CPlayerControlsControl* strip_ = nullptr;
  QTimer timer_;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: tavrin-controls-harness FILE.adv [--screenshot OUT.png]\n");
    return 2;
  }
  auto access = std::make_unique<FileAccess>();
  auto file = std::make_unique<AdvFile>();
  if (!access->OpenForReading(args[1].toStdString())) {
    std::fprintf(stderr, "cannot open %s\n", qPrintable(args[1]));
    return 1;
  }
  const AdvResult header = file->ReadHeader(*access);
  if (!header.ok() || file->frameCount() == 0) {
    std::fprintf(stderr, "not a playable ADV file: %s\n", qPrintable(args[1]));
    return 1;
  }
  Harness harness(std::move(access), std::move(file));
  harness.show();
  const int shot = args.indexOf(QStringLiteral("--screenshot"));
  if (shot > 0 && shot + 1 < args.size()) {
    const QString out = args[shot + 1];
    QTimer::singleShot(300, [&harness, out] {
      const bool saved = harness.grab().save(out);
      QApplication::exit(saved ? 0 : 1);
    });
  }
  return app.exec();
}
