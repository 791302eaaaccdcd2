// Playback of the player view in real time, and the cost of showing one
// frame, on a recording (run with QT_QPA_PLATFORM=offscreen):
//   player_view_bench FILE.adv [SECONDS]
// For 25 and 100 frames per second the view plays for SECONDS (default 10)
// on its own timer, against a clock that runs the file's frame period at
// that rate; it reports the frames shown against the frames due. Then it
// times one render of the current frame (Preprocess into the display's
// buffer and a paint of the display) against its peer, the bare rendering
// of the export (HeadlessFramePreprocessor) of the same frame.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "AdvFile.h"
#include "AdvFrame.h"
#include "CD2DControl.h"
#include "CDlgD2d.h"
#include "COrbicastDoc.h"
#include "COrbicastView.h"
#include "ContextMenuManager.h"
#include "HeadlessFramePreprocessor.h"
#include "NotificationService.h"
#include "NotificationTopics.h"
#include "PlaybackClock.h"
#include "RecentFileList.h"
#include "SingleDocTemplate.h"
#include "WidgetUserPrompt.h"

namespace {

// Runs the file's frame period at the wanted rate.
class ScaledClock : public IPlaybackClock {
 public:
  ScaledClock(double factor) : factor_(factor) { timer_.start(); }
  int64_t NowMilliseconds() const override { return static_cast<int64_t>(timer_.nsecsElapsed() * factor_ / 1e6); }

 private:
  QElapsedTimer timer_;
  double factor_;
};

class ShownCounter : public libtavrinbase::NotificationReceiver {
 public:
  ShownCounter() { libtavrinbase::NotificationService::Instance().Subscribe(this, libtavrinbase::kTopicFrameChanged); }
  ~ShownCounter() { libtavrinbase::NotificationService::Instance().Unsubscribe(this); }
  void OnNotification(std::string, const void*) override { ++shown; }
  int64_t shown = 0;
};

double MedianMs(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: player_view_bench FILE.adv [SECONDS]\n");
    return 2;
  }
  const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
  WidgetUserPrompt prompt;
  RecentFileList recent(4);
  ContextMenuManager menus;
  COrbicastDoc document(prompt);
  COrbicastView view(document, menus);
  SingleDocTemplate docTemplate(document, view, recent, [](const QString&) {});
  view.resize(1100, 800);
  view.show();
  docTemplate.NewDocument();
  if (!docTemplate.OpenDocumentFile(QString::fromLocal8Bit(argv[1])) || document.currentFrame() == nullptr) return 1;
  const uint32_t exposure = document.currentFrame()->exposure;
  // As the view chooses it: the frame times' pace (SER, FITS), else the
  // exposure (ADV), else the fallback.
  int32_t filePeriod = document.timedFramePeriodMs();
  if (filePeriod == 0) filePeriod = PlaybackSchedule::PeriodFromExposure(exposure);
  if (filePeriod == 0) filePeriod = PlaybackSchedule::kFallbackPeriodMs;
  std::printf("%s: %u x %u, %d frames, frame period in the file %d ms\n", argv[1], document.frameWidth(),
              document.frameHeight(), document.frameCount(), filePeriod);

  for (int fps : {25, 100}) {
    const double wantedPeriod = 1000.0 / fps;
    ScaledClock clock(filePeriod / wantedPeriod);
    view.SetPlaybackClock(&clock);
    view.GoToFrame(0);
    ShownCounter counter;
    view.TogglePlayback();
    QElapsedTimer wall;
    wall.start();
    // A loop of its own, not QApplication::quit: that closes every window, and
    // the runs after the first would play in a hidden view that never paints.
    QEventLoop playing;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &playing, &QEventLoop::quit);
    playing.exec();
    view.TogglePlayback();
    const double elapsedMs = wall.nsecsElapsed() / 1e6;
    const int64_t due = static_cast<int64_t>(elapsedMs / wantedPeriod) + 1;
    std::printf("%3d fps: %lld frames shown, %lld due in %.1f s (%.1f %%)\n", fps,
                static_cast<long long>(counter.shown), static_cast<long long>(due), elapsedMs / 1000,
                100.0 * counter.shown / due);
    view.SetPlaybackClock(nullptr);
  }

  // One frame: the view's render and paint, against the export's bare rendering.
  const int32_t w = static_cast<int32_t>(document.frameWidth());
  const int32_t h = static_cast<int32_t>(document.frameHeight());
  std::vector<double> viewMs, headlessMs;
  libtavrinfile::HeadlessFramePreprocessor headless(1000, 4000, false);
  std::vector<uint32_t> out(size_t(w) * size_t(h));
  for (int i = 0; i < 40; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    view.RenderCurrentFrame();
    view.display()->control().repaint();
    const auto t1 = std::chrono::steady_clock::now();
    headless.Preprocess(document.currentFrame()->pixels.data(), out.data(), w, h, true);
    const auto t2 = std::chrono::steady_clock::now();
    viewMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    headlessMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  std::printf("one frame, median of 40: view Preprocess + paint %.2f ms; export rendering alone %.2f ms\n",
              MedianMs(viewMs), MedianMs(headlessMs));
  // What else a shown frame costs: reading (and decoding) it.
  std::vector<double> readMs;
  for (int i = 0; i < 20; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    document.ReadFrame(i % document.frameCount(), COrbicastDoc::FailureReport::kQuiet);
    readMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::printf("reading one frame (with the view's render on FrameChangeed), median of 20: %.2f ms\n",
              MedianMs(readMs));
  return 0;
}
