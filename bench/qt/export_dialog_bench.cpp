// Wall-clock time of a whole-recording SER export through the export dialog,
// driven by its own timer in a running event loop, against the same export
// done by the command-line tool and by a plain loop over the export strategy
// in this process (the tool's work without its start-up). All three use the
// same 16-bit mapping (offset 0, gain 65535: the dialog's mapping when the
// player has not set levels), so every side does the same work per frame.
// For reference the dialog also runs one frame per tick, as a timer-paced
// export without a tick budget would (once, for recordings that take at most
// 30 s at that pace).
//
//   QT_QPA_PLATFORM=offscreen export_dialog_bench RECORDING [TAVRIN] [RUNS] [TARGET_DIR] [FORMAT]
//
// RECORDING is an ADV file (`tavrin demo FILE` writes one); TAVRIN the
// command-line tool (default: build/cli/tavrin). The sides take turns in
// each of RUNS rounds (default 5), each after a sync (untimed) so that none
// pays for the write-back of another's target; the best time of each side
// is reported, wall-clock and processor time (user + system; the tool's as a
// child process) separately, with the load average before and after. The
// targets go to a temporary folder in TARGET_DIR (default: the system's
// temporary folder; /dev/shm leaves the disk out). FORMAT is ser (the
// default), avi or mp4: AVI and MP4 render every frame with the levels
// 0..65535 on every side, the dialog's without a player; the in-process loop
// is left out for them.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include "AdvExportStrategySer.h"
#include "AdvFile.h"
#include "RecordingOpener.h"
#include "RecordingOpener.h"
#include "CDlgExportVideoFile.h"
#include "ExportTickBudget.h"
#include "FileAccess.h"
#include "IUserPrompt.h"

namespace {

using Clock = std::chrono::steady_clock;

// Any question would stop an unattended run: each one is printed and
// answered No, and the run counts as failed.
class RefusingPrompt : public IUserPrompt {
 public:
  DialogChoice ShowMessageBox(const MessageBoxRequest& request) override {
    std::fprintf(stderr, "dialog asked: %s\n", qPrintable(request.text));
    asked = true;
    return DialogChoice::kNo;
  }
  DialogChoice ShowTaskDialog(const TaskDialogRequest&) override {
    asked = true;
    return DialogChoice::kNo;
  }
  QString AskOpenFileName(const FileDialogRequest&) override { return {}; }
  QString AskSaveFileName(const FileDialogRequest&) override { return {}; }
  int RunModal(QDialog&) override { return 0; }
  // The bench's recordings have their index; a scan would never be cancelled.
  std::unique_ptr<IProgressWindow> ShowProgress(const ProgressRequest&) override {
    struct Silent : IProgressWindow {
      bool Update(const QString&, int) override { return true; }
    };
    return std::make_unique<Silent>();
  }
  bool asked = false;
};

std::string LoadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  if (!file.open(QIODevice::ReadOnly)) return "unknown";
  return file.readLine().trimmed().toStdString();
}

double Seconds(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

// User plus system time of this process (or of its finished children).
double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Wall-clock and processor time of one run; negative wall time on failure.
struct Timing {
  double wall = -1.0;
  double cpu = 0.0;
};

// Times `run` (which returns false on failure); `who` says whose processor
// time counts.
template <typename Run>
Timing Timed(int who, Run&& run) {
  const double cpuBefore = CpuSeconds(who);
  const Clock::time_point start = Clock::now();
  if (!run()) return {};
  return {Seconds(Clock::now() - start), CpuSeconds(who) - cpuBefore};
}

// The export dialog on the recording, as the program opens it.
class DialogSide {
 public:
  DialogSide(const QString& recording, const QString& format) : dialog_(nullptr, prompt_) {
    std::string error;
    recording_ = libtavrinfile::RecordingOpener::Open(QFile::encodeName(recording).toStdString(), error);
    if (!recording_) qFatal("export_dialog_bench: cannot read %s: %s", qPrintable(recording), error.c_str());
    dialog_.Prepare(recording_.get());
    dialog_.formatList()->setCurrentText(format.toUpper());
  }
  uint32_t frameCount() const { return recording_->FrameCount(); }

  // From the click on Start to the export's end.
  // `probe`: also measure the event loop's longest wait (its timer keeps the
  // loop turning, which costs processor time while the export sleeps
  // between ticks, so the one-frame-a-tick runs go without).
  Timing Run(const QString& target, ExportTickBudget budget, bool probe) {
    QFile::remove(target);
    dialog_.SetTickBudget(std::move(budget));
    dialog_.targetEdit()->setText(target);
    prompt_.asked = false;
    // How long the window would leave a click waiting: the longest time
    // between two turns of the event loop, seen by a timer that is due on
    // every turn.
    QTimer turns;
    turns.setInterval(0);
    Clock::time_point lastTurn = Clock::now();
    QObject::connect(&turns, &QTimer::timeout, [&] {
      const Clock::time_point now = Clock::now();
      longestWait_ = std::max(longestWait_, now - lastTurn);
      lastTurn = now;
    });
    if (probe) turns.start();
    return Timed(RUSAGE_SELF, [&] {
      // The dialog's export ends on a tick of its own timer; a check after
      // every turn of the loop notices it.
      QTimer ended;
      ended.setInterval(5);
      QObject::connect(&ended, &QTimer::timeout, [this] {
        if (!dialog_.isExporting()) loop_.quit();
      });
      dialog_.OnStartStop();
      if (dialog_.isExporting()) {
        ended.start();
        loop_.exec();
      }
      return !prompt_.asked;
    });
  }
  double longestWaitSeconds() const { return Seconds(longestWait_); }

 private:
  RefusingPrompt prompt_;
  std::unique_ptr<libtavrinfile::IRecording> recording_;
  CDlgExportVideoFile dialog_;
  QEventLoop loop_;
  Clock::duration longestWait_{0};
};

// The strategy driven in a plain loop, as the command-line tool drives it.
Timing LoopSide(const QString& recording, const QString& target) {
  std::string error;
  // Opened before the clock starts, like the dialog's recording.
  const std::unique_ptr<libtavrinfile::IRecording> file =
      libtavrinfile::RecordingOpener::Open(QFile::encodeName(recording).toStdString(), error);
  if (!file) return {};
  return Timed(RUSAGE_SELF, [&] {
    libtavrinfile::AdvExportStrategySer strategy;
    strategy.SetPixelMapping(0, 65535);
    if (strategy.Start(*file, QFile::encodeName(target).toStdString(), 1, file->FrameCount(), nullptr, 1) < 0) {
      return false;
    }
    int32_t done = 0;
    while (done == 0) done = strategy.ExportNextFrame();
    return done == libtavrinfile::AdvExportStrategy::kRangeComplete;
  });
}

Timing CliSide(const QString& tavrin, const QString& recording, const QString& target, const QString& format) {
  return Timed(RUSAGE_CHILDREN, [&] {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(tavrin, {QStringLiteral("export"), recording, QStringLiteral("--format"), format,
                           QStringLiteral("-o"), target, QStringLiteral("--black"), QStringLiteral("0"),
                           QStringLiteral("--white"), QStringLiteral("65535")});
    const bool finished = process.waitForFinished(-1);
    process.readAllStandardOutput();
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  });
}

struct Best {
  const char* name;
  double wall = std::numeric_limits<double>::infinity();
  double cpu = std::numeric_limits<double>::infinity();
  bool failed = false;
  void Add(const Timing& timing) {
    if (timing.wall < 0) {
      failed = true;
      return;
    }
    wall = std::min(wall, timing.wall);
    cpu = std::min(cpu, timing.cpu);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList arguments = application.arguments();
  if (arguments.size() < 2) {
    std::fprintf(stderr, "usage: %s RECORDING [TAVRIN] [RUNS] [TARGET_DIR]\n", argv[0]);
    return 2;
  }
  const QString recording = arguments[1];
  const QString tavrin = arguments.size() > 2 ? arguments[2] : QStringLiteral("build/cli/tavrin");
  const int runs = arguments.size() > 3 ? std::max(1, arguments[3].toInt()) : 5;

  QTemporaryDir folder(arguments.size() > 4 ? arguments[4] + QStringLiteral("/export_dialog_bench-XXXXXX")
                                            : QDir::tempPath() + QStringLiteral("/export_dialog_bench-XXXXXX"));
  // The dialog remembers its folder and format; keep that out of the user's settings.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
  const QString format = arguments.size() > 5 ? arguments[5].toLower() : QStringLiteral("ser");
  if (format != QLatin1String("ser") && format != QLatin1String("avi") && format != QLatin1String("mp4")) {
    std::fprintf(stderr, "export_dialog_bench: FORMAT is ser, avi or mp4\n");
    return 2;
  }
  const bool serOnly = format == QLatin1String("ser");
  const QString target = folder.filePath(QStringLiteral("out.") + format);

  DialogSide dialog(recording, format);
  std::printf("recording %s: %u frames; load before: %s\n", qPrintable(recording), dialog.frameCount(),
              LoadAverage().c_str());
  Best cli{"tavrin export (process)"};
  Best loop{"strategy loop (in process)"};
  Best budgeted{"dialog, 30 ms a tick"};
  Best single{"dialog, one frame a tick"};
  const auto oneFrameATick = [] {
    // Every frame appears to take longer than the whole budget.
    return ExportTickBudget([now = std::chrono::nanoseconds{0}]() mutable { return now += std::chrono::hours{1}; });
  };
  const double timerPaceSeconds = dialog.frameCount() * (CDlgExportVideoFile::kExportTimerPeriodMs / 1000.0);
  const bool slowRunFits = timerPaceSeconds <= 30.0;
  // Each side starts without the write-back of the one before; the order
  // rotates from round to round.
  const std::function<Timing()> sides[] = {
      [&] { return CliSide(tavrin, recording, target, format); },
      [&] { return dialog.Run(target, ExportTickBudget(), true); },
      [&] { return serOnly ? LoopSide(recording, target) : Timing{0.0, 0.0}; },
  };
  Best* const bests[] = {&cli, &budgeted, &loop};
  for (int run = 0; run < runs; ++run) {
    for (int i = 0; i < 3; ++i) {
      const int side = (run + i) % 3;
      QFile::remove(target);
      ::sync();
      bests[side]->Add(sides[side]());
    }
    // At the timer's pace a long recording takes minutes: once, and only
    // when that stays short.
    if (run == 0 && slowRunFits) single.Add(dialog.Run(target, oneFrameATick(), false));
  }
  std::printf("load after: %s\n", LoadAverage().c_str());
  for (const Best* side : {&cli, &loop, &budgeted, &single}) {
    if (side == &loop && !serOnly) continue;
    if (side == &single && !slowRunFits) {
      std::printf("%-28s skipped (at least %.0f s at one frame per %d ms)\n", side->name, timerPaceSeconds,
                  CDlgExportVideoFile::kExportTimerPeriodMs);
      continue;
    }
    if (side->failed) {
      std::printf("%-28s FAILED\n", side->name);
      continue;
    }
    std::printf("%-28s %7.3f s %8.1f frames/s %5.2fx tavrin %5.2fx loop | cpu %7.3f s %5.2fx tavrin %5.2fx loop\n",
                side->name, side->wall, dialog.frameCount() / side->wall, side->wall / cli.wall,
                serOnly ? side->wall / loop.wall : 0.0, side->cpu, side->cpu / cli.cpu, serOnly ? side->cpu / loop.cpu : 0.0);
  }
  std::printf("longest wait of the event loop during the dialog's 30 ms exports: %.1f ms\n",
              dialog.longestWaitSeconds() * 1000.0);
  return cli.failed || loop.failed || budgeted.failed || single.failed ? 1 : 0;
}
