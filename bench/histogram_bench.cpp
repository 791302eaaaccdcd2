// The player's rendering step (CountFrame + FetchCounts + MapFrame) against
// the two plain loops it is made of, on the same buffers in the same run, and
// the cost of rebuilding the display transform.
//
// Figures: items_per_second is pixels per second. "allocs" is the number of
// allocations made inside the timed loop; anything but 0 fails the benchmark.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "AllocationCounter.h"
#include "Histogram.h"

namespace {

using libtavrinbase::Histogram;

// A sky background with read noise, a sprinkling of stars and a few
// saturated pixels: the values a real recording spends most pixels on fall
// into a handful of bins, the hard case for a histogram.
std::vector<uint16_t> StarField(int32_t width, int32_t height) {
  std::mt19937 random(20100101);
  std::normal_distribution<double> sky(3000.0, 120.0);
  std::uniform_int_distribution<int32_t> star(5000, 65535);
  std::vector<uint16_t> pixels(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const double value = i % 1009 == 0 ? star(random) : sky(random);
    pixels[i] = static_cast<uint16_t>(std::clamp(value, 0.0, 65535.0));
  }
  return pixels;
}

struct Frame {
  int32_t width;
  int32_t height;
  std::vector<uint16_t> pixels;
  std::vector<uint32_t> output;
};

Frame& FrameOfSize(int32_t width, int32_t height) {
  static Frame large{2048, 2048, StarField(2048, 2048), std::vector<uint32_t>(2048 * 2048)};
  static Frame small{640, 480, StarField(640, 480), std::vector<uint32_t>(640 * 480)};
  return width == 2048 && height == 2048 ? large : small;
}

// Fails the benchmark when the timed loop allocated.
class AllocationWatch {
 public:
  explicit AllocationWatch(benchmark::State& state) : state_(state) {
    // The probe allocates, so it comes before the count is taken.
    if (!tavrinbench::AllocationCounterIsLive()) state.SkipWithError("allocation counter is not linked in");
    before_ = tavrinbench::AllocationCount();
  }
  ~AllocationWatch() {
    const uint64_t allocations = tavrinbench::AllocationCount() - before_;
    state_.counters["allocs"] = static_cast<double>(allocations);
    if (allocations != 0) state_.SkipWithError("allocated inside the timed loop");
  }

 private:
  benchmark::State& state_;
  uint64_t before_ = 0;
};

void SetPixelsProcessed(benchmark::State& state, const Frame& frame) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * frame.width * frame.height);
}

// ---------------------------------------------------------------- references

void PlainHistogram(const Frame& frame, uint64_t* bins) {
  std::fill_n(bins, Histogram::kBinCount, uint64_t{0});
  const size_t count = frame.pixels.size();
  const uint16_t* in = frame.pixels.data();
  for (size_t i = 0; i < count; ++i) ++bins[in[i] >> 6];
}

void PlainLut(Frame& frame, const uint32_t* lut) {
  const size_t count = frame.pixels.size();
  const uint16_t* in = frame.pixels.data();
  uint32_t* out = frame.output.data();
  for (size_t i = 0; i < count; ++i) out[i] = lut[in[i]];
}

void BM_PlainHistogram(benchmark::State& state) {
  const Frame& frame = FrameOfSize(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  std::vector<uint64_t> bins(Histogram::kBinCount);
  for (auto _ : state) {
    PlainHistogram(frame, bins.data());
    benchmark::DoNotOptimize(bins.data());
    benchmark::ClobberMemory();
  }
  SetPixelsProcessed(state, frame);
}

void BM_PlainLut(benchmark::State& state) {
  Frame& frame = FrameOfSize(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  const Histogram histogram;
  const std::vector<uint32_t> lut(histogram.Lut().begin(), histogram.Lut().end());
  for (auto _ : state) {
    PlainLut(frame, lut.data());
    benchmark::DoNotOptimize(frame.output.data());
    benchmark::ClobberMemory();
  }
  SetPixelsProcessed(state, frame);
}

// Both plain loops back to back: the time the rendering step is held against.
void BM_PlainLoopsTogether(benchmark::State& state) {
  Frame& frame = FrameOfSize(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  const Histogram histogram;
  const std::vector<uint32_t> lut(histogram.Lut().begin(), histogram.Lut().end());
  std::vector<uint64_t> bins(Histogram::kBinCount);
  for (auto _ : state) {
    PlainHistogram(frame, bins.data());
    PlainLut(frame, lut.data());
    benchmark::DoNotOptimize(bins.data());
    benchmark::DoNotOptimize(frame.output.data());
    benchmark::ClobberMemory();
  }
  SetPixelsProcessed(state, frame);
}

// ------------------------------------------------------------- the histogram

void BM_RenderStep(benchmark::State& state) {
  Frame& frame = FrameOfSize(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  const bool markOverflow = state.range(2) != 0;
  Histogram histogram;
  {
    AllocationWatch watch(state);
    for (auto _ : state) {
      histogram.CountFrame(frame.pixels.data(), frame.width, frame.height);
      histogram.FetchCounts();
      histogram.MapFrame(frame.pixels.data(), frame.output.data(), frame.width, frame.height, false, markOverflow);
      benchmark::DoNotOptimize(frame.output.data());
      benchmark::ClobberMemory();
    }
  }
  SetPixelsProcessed(state, frame);
}

void BM_CountFrame(benchmark::State& state) {
  Frame& frame = FrameOfSize(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  Histogram histogram;
  for (auto _ : state) {
    histogram.CountFrame(frame.pixels.data(), frame.width, frame.height);
    histogram.FetchCounts();
    benchmark::ClobberMemory();
  }
  SetPixelsProcessed(state, frame);
}

void BM_MapFrame(benchmark::State& state) {
  Frame& frame = FrameOfSize(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  const bool markOverflow = state.range(2) != 0;
  const Histogram histogram;
  for (auto _ : state) {
    histogram.MapFrame(frame.pixels.data(), frame.output.data(), frame.width, frame.height, false, markOverflow);
    benchmark::DoNotOptimize(frame.output.data());
    benchmark::ClobberMemory();
  }
  SetPixelsProcessed(state, frame);
}

// Alternates the midtone so that every call has a different curve to compute.
void BM_RebuildTransform(benchmark::State& state) {
  Histogram histogram;
  int32_t midtone = 0;
  AllocationWatch watch(state);
  for (auto _ : state) {
    histogram.SetLevels(1000, 60000, midtone);
    midtone ^= 65535;
    benchmark::DoNotOptimize(histogram.Lut().data());
  }
}

// The mouse, preset and text operations, for the allocation check.
void BM_LevelOperations(benchmark::State& state) {
  Histogram histogram;
  histogram.SetArea(276, 86);
  const Frame& frame = FrameOfSize(640, 480);
  histogram.CountFrame(frame.pixels.data(), frame.width, frame.height);
  histogram.FetchCounts();
  AllocationWatch watch(state);
  for (auto _ : state) {
    histogram.OnMouseDown(5, 90, false);
    histogram.OnMouseMove(100, 40);
    histogram.EndDrag();
    histogram.OnMouseDown(200, 40, true);
    histogram.ApplyPercentile(99.8);
    benchmark::DoNotOptimize(histogram.RangeText());
  }
}

void FrameSizes(benchmark::internal::Benchmark* b) { b->Args({2048, 2048})->Args({640, 480}); }
void FrameSizesWithOverflow(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h", "overflow"});
  for (int64_t overflow : {0, 1}) b->Args({2048, 2048, overflow})->Args({640, 480, overflow});
}

BENCHMARK(BM_PlainHistogram)->Apply(FrameSizes);
BENCHMARK(BM_PlainLut)->Apply(FrameSizes);
BENCHMARK(BM_PlainLoopsTogether)->Apply(FrameSizes);
BENCHMARK(BM_RenderStep)->Apply(FrameSizesWithOverflow);
BENCHMARK(BM_CountFrame)->Apply(FrameSizes);
BENCHMARK(BM_MapFrame)->Apply(FrameSizesWithOverflow);
BENCHMARK(BM_RebuildTransform)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelOperations)->Unit(benchmark::kMicrosecond);

}  // namespace

// Several benchmark files share one executable, which may also link the
// benchmark library's ready-made main; this one is weak, so whichever main
// the link finds first serves, without a duplicate definition.
__attribute__((weak)) int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
