// Paint time of the frame display: a frame scaled into the picture control
// with bilinear filtering, as one paint of the whole control into an
// offscreen image. The peers in the same run are the unfiltered (nearest
// pixel) draw of the same control, the floor of what any scaled draw costs
// here, and scaling the frame with QImage::scaled before a plain copy.
//
// Run with QT_QPA_PLATFORM=offscreen. Qt spreads a large filtered draw over
// worker threads, so the CPU column counts the whole process's time (all
// threads); on a busy machine that, not the wall time, is the cost per frame.

#include <algorithm>

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QImage>
#include <QPainter>

#include "CD2DControl.h"
#include "CDlgD2d.h"

namespace {

// A star-field-like frame: dark noise with a few bright spots, as grey display pixels.
void FillFrame(CD2DControl& control) {
  const int32_t width = control.imageWidth();
  uint32_t state = 12345;
  auto pixels = control.pixels();
  for (size_t i = 0; i < pixels.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    uint32_t grey = 20 + (state >> 28);
    const size_t x = i % width;
    const size_t y = i / width;
    if ((x / 7 + y / 11) % 97 == 0) grey = 250;
    pixels[i] = grey << 16 | grey << 8 | grey;
  }
}

struct Case {
  int32_t imageWidth;
  int32_t imageHeight;
  int32_t controlWidth;
  int32_t controlHeight;
};

// Display whose picture control is exactly the case's control size ("Scale to fit").
std::unique_ptr<CDlgD2d> MakeDisplay(const Case& c) {
  auto display = std::make_unique<CDlgD2d>();
  display->SetImageSize(c.imageWidth, c.imageHeight);
  FillFrame(display->control());
  display->SetScaleMode(CDlgD2d::kScaleToFit);
  display->LayoutDisplay(QRect(0, 0, c.controlWidth + 1, c.controlHeight + 1));
  return display;
}

const Case kLarge{2048, 2048, 1280, 960};
const Case kSmall{640, 480, 1920, 1080};

void BM_DisplayPaint(benchmark::State& state, Case c) {
  auto display = MakeDisplay(c);
  CD2DControl& control = display->control();
  QImage target(control.size(), QImage::Format_RGB32);
  for (auto _ : state) {
    control.render(&target);
    benchmark::DoNotOptimize(target.constBits());
  }
}

// The whole display at 150 % with the picture scrolled to its centre: only
// the visible part of the 3072 x 3072 control is drawn.
void BM_ZoomedDisplayPaint(benchmark::State& state, Case c) {
  auto display = std::make_unique<CDlgD2d>();
  display->SetImageSize(c.imageWidth, c.imageHeight);
  FillFrame(display->control());
  display->SetScaleMode(CDlgD2d::kAspectScale);
  display->SetZoom(1.5);
  display->LayoutDisplay(QRect(0, 0, c.controlWidth, c.controlHeight));
  QImage target(display->size(), QImage::Format_RGB32);
  for (auto _ : state) {
    display->render(&target);
    benchmark::DoNotOptimize(target.constBits());
  }
}

QImage FrameImage(const Case& c, std::unique_ptr<CDlgD2d>& display) {
  display = MakeDisplay(c);
  const auto pixels = display->control().pixels();
  return QImage(reinterpret_cast<const uchar*>(pixels.data()), c.imageWidth, c.imageHeight,
                qsizetype{c.imageWidth} * 4, QImage::Format_RGB32);
}

void BM_UnfilteredDraw(benchmark::State& state, Case c) {
  std::unique_ptr<CDlgD2d> display;
  const QImage frame = FrameImage(c, display);
  QImage target(c.controlWidth, c.controlHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&target);
    painter.drawImage(QRectF(target.rect()), frame, QRectF(frame.rect()));
    painter.end();
    benchmark::DoNotOptimize(target.constBits());
  }
}

void BM_ScaledThenCopied(benchmark::State& state, Case c) {
  std::unique_ptr<CDlgD2d> display;
  const QImage frame = FrameImage(c, display);
  QImage target(c.controlWidth, c.controlHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    const QImage scaled = frame.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&target);
    painter.drawImage(0, 0, scaled);
    painter.end();
    benchmark::DoNotOptimize(target.constBits());
  }
}

BENCHMARK_CAPTURE(BM_DisplayPaint, frame2048_into_1280x960, kLarge)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UnfilteredDraw, frame2048_into_1280x960, kLarge)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScaledThenCopied, frame2048_into_1280x960, kLarge)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZoomedDisplayPaint, frame2048_at_150_in_1280x960, kLarge)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DisplayPaint, frame640_into_1920x1080, kSmall)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UnfilteredDraw, frame640_into_1920x1080, kSmall)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScaledThenCopied, frame640_into_1920x1080, kSmall)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
