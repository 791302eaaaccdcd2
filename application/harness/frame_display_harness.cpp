// A window that shows one frame of an ADV file in the frame display, for
// looking at the display by eye before the player view hosts it:
//   frame_display_harness FILE.adv [--frame N] [--mode 0|1|2] [--zoom PERCENT] [--crosshair]
// The frame is shown with the player's 99.8 % stretch.

#include <algorithm>
#include <cstdio>
#include <string>

#include <QApplication>
#include <QCommandLineParser>
#include <QWidget>

#include "AdvFile.h"
#include "AdvFrame.h"
#include "CD2DControl.h"
#include "CDlgD2d.h"
#include "FileAccess.h"
#include "Histogram.h"

namespace {

class HarnessWindow : public QWidget {
 public:
  HarnessWindow() { display_ = new CDlgD2d(this); }
  CDlgD2d& display() { return *display_; }

 protected:
  void resizeEvent(QResizeEvent*) override { display_->LayoutDisplay(rect()); }

 private:
  CDlgD2d* display_;
};

// Opens the file, reads its header and the requested frame, and sizes the display's image to the
// frame. It then counts a histogram of the frame, applies the 99.8 percentile preset and maps the
// 16-bit samples into the display's own pixel buffer. FileAccess and AdvFile are locals, so only
// the mapped pixels outlast the call.
bool ShowFrame(const std::string& path, int32_t frameIndex, CDlgD2d& display) {
  FileAccess access;
  AdvFile file;
  // The checks short-circuit left to right, so a failed open skips the header read and a bad
  // header skips the frame read. Any of these failures gives one stderr message and false.
  if (!access.OpenForReading(path) || file.ReadHeader(access).code() != 0 ||
      file.ReadFrame(access, frameIndex).code() != 0 || file.currentFrame() == nullptr) {
    std::fprintf(stderr, "cannot read frame %d of %s\n", frameIndex, path.c_str());
    return false;
  }
  const AdvFrame& frame = *file.currentFrame();
  // The display buffer has to be sized before MapFrame writes into display.control().pixels(). A
  // refused size returns false without a message.
  if (!display.SetImageSize(static_cast<int32_t>(file.width()), static_cast<int32_t>(file.height()))) return false;
  const auto w = static_cast<int32_t>(file.width());
  const auto h = static_cast<int32_t>(file.height());
  libtavrinbase::Histogram histogram;
  histogram.CountFrame(frame.pixels.data(), w, h);
  histogram.FetchCounts();
  histogram.ApplyPercentile(99.8);
  histogram.MapFrame(frame.pixels.data(), display.control().pixels().data(), w, h, false, false);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addPositionalArgument("file", "ADV file");
  parser.addOption({"frame", "0-based frame index", "index", "0"});
  parser.addOption({"mode", "0 scale to fit, 1 aspect fit, 2 aspect scale", "mode", "1"});
  parser.addOption({"zoom", "zoom in percent for mode 2", "percent", "100"});
  parser.addOption({"crosshair", "draw the crosshair"});
  parser.addOption({"size", "window size WxH", "size", "900x700"});
  parser.process(app);
  // showHelp prints the usage and ends the process with exit code 2, so no window is made without
  // exactly one file.
  if (parser.positionalArguments().size() != 1) parser.showHelp(2);

  HarnessWindow window;
  window.setWindowTitle(QStringLiteral("Frame display"));
  CDlgD2d& display = window.display();
  // QString::toInt gives 0 for text that is not a number, so "--frame abc" shows frame 0.
  if (!ShowFrame(parser.positionalArguments()[0].toStdString(), parser.value("frame").toInt(), display)) return 1;
  display.SetScaleMode(parser.value("mode").toInt());
  // The percent becomes a factor, for example 150 gives 1.5.
  display.SetZoom(parser.value("zoom").toInt() * 0.01);
  display.SetCrosshair(parser.isSet("crosshair") ? 1 : 0);
  // A size without a second number gives an empty part, which toInt turns into 0. For example
  // "--size 900" asks for a width of 900 and a height of 0.
  const QStringList size = parser.value("size").split('x');
  window.resize(size.value(0).toInt(), size.value(1).toInt());
  window.show();
  return app.exec();
}
