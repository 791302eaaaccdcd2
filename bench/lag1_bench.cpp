// Lagarith16 frame encode and decode on synthetic star fields.
//
// Counters: px = pixels per second, payload = mean payload bytes per frame,
// ratio = raw size / payload size.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "StarFieldFrame.h"
#include "lag1_compressor.h"

namespace {

using libtavrinfile::Lag1Compressor;

// Several frames with different noise, so that neither direction profits
// from a table or branch history made for exactly one frame.
constexpr uint32_t kFrameCount = 4;

// Frames and their encoded payloads at one size, built before the timed loop, where payloads[i] is
// the encoding of frames[i].
struct Corpus {
  std::vector<std::vector<uint16_t>> frames;
  std::vector<std::vector<uint8_t>> payloads;
  double meanPayloadBytes = 0.0;
};

// Generates kFrameCount star fields (indices 0..3, so the same stars with different noise) and
// encodes each one. Every payload is copied into its own vector, and the payload sizes are
// averaged.
Corpus MakeCorpus(int32_t width, int32_t height) {
  Corpus corpus;
  auto encoder = Lag1Compressor::Create(width, height);
  for (uint32_t i = 0; i < kFrameCount; ++i) {
    corpus.frames.push_back(tavrinbench::MakeStarFieldFrame(width, height, i));
    const auto payload = encoder->EncodeFrame(corpus.frames.back().data());
    corpus.payloads.emplace_back(payload.begin(), payload.end());
    corpus.meanPayloadBytes += static_cast<double>(payload.size()) / kFrameCount;
  }
  return corpus;
}

void ReportCounters(benchmark::State& state, const Corpus& corpus, size_t pixels, size_t framesPerIteration = 1) {
  // kIsRate divides the total pixel count by the elapsed time, and framesPerIteration is 2 for the
  // pair benchmark.
  state.counters["px"] = benchmark::Counter(static_cast<double>(state.iterations() * pixels * framesPerIteration),
                                            benchmark::Counter::kIsRate);
  state.counters["payload"] = corpus.meanPayloadBytes;
  // Each word is two bytes. For example, 640 x 480 words make 614400 raw bytes, so a mean payload
  // of 204800 bytes gives a ratio of 3.0.
  state.counters["ratio"] = 2.0 * static_cast<double>(pixels) / corpus.meanPayloadBytes;
}

void BM_Lag1Encode(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  const Corpus corpus = MakeCorpus(width, height);
  auto encoder = Lag1Compressor::Create(width, height);
  uint32_t next = 0;
  for (auto _ : state) {
    const auto payload = encoder->EncodeFrame(corpus.frames[next].data());
    benchmark::DoNotOptimize(payload.data());
    // Cycles through frames 0, 1, 2, 3, 0 and so on.
    next = (next + 1) % kFrameCount;
  }
  ReportCounters(state, corpus, encoder->wordCount());
}

void BM_Lag1Decode(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  const Corpus corpus = MakeCorpus(width, height);
  auto decoder = Lag1Compressor::Create(width, height);
  std::vector<uint16_t> words(decoder->wordCount());
  uint32_t next = 0;
  for (auto _ : state) {
    const std::vector<uint8_t>& payload = corpus.payloads[next];
    // A rejected payload ends the run with an error rather than timing a failed decode.
    if (!decoder->DecodeFrame(payload.data(), payload.size(), words.data())) {
      state.SkipWithError("payload rejected");
      break;
    }
    benchmark::DoNotOptimize(words.data());
    benchmark::ClobberMemory();
    next = (next + 1) % kFrameCount;
  }
  // Checks the frame decoded last. Since next has already advanced, (next + 3) % 4 points back to
  // it; after decoding frame 3, next is 0 and the index is 3.
  if (words != corpus.frames[(next + kFrameCount - 1) % kFrameCount]) state.SkipWithError("decoded frame differs");
  ReportCounters(state, corpus, decoder->wordCount());
}

// Two frames at a time, as the read-ahead workers decode them: px counts
// the pixels of both.
void BM_Lag1DecodePair(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  const Corpus corpus = MakeCorpus(width, height);
  auto decoder = Lag1Compressor::Create(width, height);
  std::vector<uint16_t> first(decoder->wordCount());
  std::vector<uint16_t> second(decoder->wordCount());
  uint32_t next = 0;
  for (auto _ : state) {
    const std::vector<uint8_t>& a = corpus.payloads[next];
    // next only takes the values 0 and 2, so next + 1 stays within the four payloads; this relies
    // on kFrameCount being even.
    const std::vector<uint8_t>& b = corpus.payloads[next + 1];
    const auto decoded = decoder->DecodeFramePair(a.data(), a.size(), first.data(), b.data(), b.size(), second.data());
    if (!decoded[0] || !decoded[1]) {
      state.SkipWithError("payload rejected");
      break;
    }
    benchmark::DoNotOptimize(first.data());
    benchmark::DoNotOptimize(second.data());
    benchmark::ClobberMemory();
    next = (next + 2) % kFrameCount;
  }
  // Steps back one pair to the frames decoded last; for example, next 0 gives last 2, which is
  // compared with frames 2 and 3.
  const uint32_t last = (next + kFrameCount - 2) % kFrameCount;
  if (first != corpus.frames[last] || second != corpus.frames[last + 1]) state.SkipWithError("decoded frames differ");
  ReportCounters(state, corpus, decoder->wordCount(), 2);
}

void FrameSizes(benchmark::internal::Benchmark* b) {
  // Runs each benchmark at 640 x 480 and 2048 x 2048, reported in milliseconds.
  b->ArgNames({"w", "h"})->Args({640, 480})->Args({2048, 2048})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Lag1Encode)->Apply(FrameSizes);
BENCHMARK(BM_Lag1Decode)->Apply(FrameSizes);
BENCHMARK(BM_Lag1DecodePair)->Apply(FrameSizes);

}  // namespace
