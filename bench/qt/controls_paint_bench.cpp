// One paint of the histogram control and of the player strip at typical
// sizes, through QtUiServices into an off-screen QImage as the windows paint
// (image creation included), against the same paint into the plain pixel
// array of RasterUiServices in the same run.
//
// "outline" runs recompute the 1026-point histogram outline at every paint,
// as after every new frame; the others paint an unchanged histogram, as a
// hover or a resize does.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "HistogramUiControl.h"
#include "PlayerControlsUiControl.h"
#include "QtUiServices.h"
#include "RasterUiServices.h"
#include "StarFieldFrame.h"

namespace {

class IgnoringHost : public IHistogramControlCallback, public IPlayerControlsControlCallback {
 public:
  void InvalidateControl(int32_t) override {}
  void PublishTransformChanged() override {}
  void SetMouseCapture(bool) override {}
  void OnPlayStateChanged(bool) override {}
  void OnSeek(int32_t) override {}
  void InvalidateArea(const libtavrinbase::Rect&) override {}
};

IgnoringHost host;

// A histogram control showing a 640 x 480 star field with the 99.8 % preset.
HistogramUiControl& HistogramOfStarField() {
  static HistogramUiControl control(&host);
  static bool counted = false;
  if (!counted) {
    const std::vector<uint16_t> frame = tavrinbench::MakeStarFieldFrame(640, 480, 0);
    control.histogram().CountFrame(frame.data(), 640, 480);
    control.histogram().FetchCounts();
    control.histogram().ApplyPercentile(99.8);
    counted = true;
  }
  return control;
}

// Computes the outline for this size, so that runs without recomputation
// still fill the star field's histogram.
void OutlineAtSize(HistogramUiControl& control, int width, int height) {
  control.MarkDirty();
  RasterUiServices warmUp(width, height);
  control.Paint(warmUp, width, height);
}

void PaintHistogramQt(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const bool outline = state.range(2) != 0;
  HistogramUiControl& control = HistogramOfStarField();
  OutlineAtSize(control, width, height);
  QtUiServices services;
  for (auto _ : state) {
    if (outline) control.MarkDirty();
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    services.SetPainter(&painter);
    control.Paint(services, width, height);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

void PaintHistogramRaster(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const bool outline = state.range(2) != 0;
  HistogramUiControl& control = HistogramOfStarField();
  OutlineAtSize(control, width, height);
  for (auto _ : state) {
    if (outline) control.MarkDirty();
    RasterUiServices raster(width, height);
    control.Paint(raster, width, height);
    benchmark::DoNotOptimize(raster.Pixels().data());
  }
}

PlayerControlsUiControl& StripAtHalfway() {
  static PlayerControlsUiControl control(&host);
  control.SetFrameCount(1000);
  control.SetPosition(500);
  return control;
}

void PaintStripQt(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  PlayerControlsUiControl& control = StripAtHalfway();
  QtUiServices services;
  for (auto _ : state) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    services.SetPainter(&painter);
    control.Paint(services, width, height);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

void PaintStripRaster(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  PlayerControlsUiControl& control = StripAtHalfway();
  for (auto _ : state) {
    RasterUiServices raster(width, height);
    control.Paint(raster, width, height);
    benchmark::DoNotOptimize(raster.Pixels().data());
  }
}

BENCHMARK(PaintHistogramQt)->ArgNames({"w", "h", "outline"})->Args({400, 120, 0})->Args({400, 120, 1})->Args({800, 200, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(PaintHistogramRaster)->ArgNames({"w", "h", "outline"})->Args({400, 120, 0})->Args({400, 120, 1})->Args({800, 200, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(PaintStripQt)->ArgNames({"w", "h"})->Args({800, 55})->Args({1600, 55})->Unit(benchmark::kMicrosecond);
BENCHMARK(PaintStripRaster)->ArgNames({"w", "h"})->Args({800, 55})->Args({1600, 55})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Fonts and painting need a GUI application, not a screen.
  qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
