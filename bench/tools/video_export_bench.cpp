// Helper of bench/video_export_peers.sh: renders a synthetic star-field
// recording the way the AVI and MP4 exports do (through the player's display
// transform) and either writes the rendered frames raw, for the peers, or
// times the AVI and MP4 writers on exactly the same frames.
//
//   video_export_bench preset                          the x264 preset the MP4 export uses
//   video_export_bench raw WIDTH HEIGHT FRAMES OUTPUT  top-down BGRA frames, one after another
//   video_export_bench mp4 WIDTH HEIGHT FRAMES OUTPUT BITS_PER_SECOND
//   video_export_bench avi WIDTH HEIGHT FRAMES OUTPUT
//
// The timing modes print the seconds spent in the writer, from creating the
// target to closing it (MP4: wall-clock and CPU seconds); rendering is done
// before, as the peers get frames that are already rendered.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "AviWriter.h"
#include "HeadlessFramePreprocessor.h"
#include "VideoExportService.h"

namespace {

// Distinct frames rendered; longer runs cycle through them. Stars drift from
// frame to frame, so the encoder has motion to follow throughout.
constexpr uint32_t kPoolSize = 16;
constexpr int64_t kFrameTicks = 400000;  // 40 ms

struct Pool {
  std::vector<std::vector<uint32_t>> bottomUp;
  std::vector<std::vector<uint32_t>> topDown;
};

uint32_t NextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// Sky background with read noise and drifting Gaussian stars, 16-bit.
std::vector<uint16_t> StarField(uint32_t width, uint32_t height, uint32_t frame) {
  std::vector<uint16_t> pixels(size_t{width} * height);
  uint32_t noise = 977u + frame * 7919u;
  for (uint16_t& p : pixels) p = static_cast<uint16_t>(1000 + NextRandom(noise) % 400);
  uint32_t layout = 12345;
  for (int star = 0; star < 60; ++star) {
    const double cx = NextRandom(layout) % width + 0.7 * frame;
    const double cy = NextRandom(layout) % height + 0.3 * frame;
    const double peak = 3000 + NextRandom(layout) % 60000;
    for (int dy = -6; dy <= 6; ++dy) {
      for (int dx = -6; dx <= 6; ++dx) {
        const long x = std::lround(cx) + dx;
        const long y = std::lround(cy) + dy;
        if (x < 0 || y < 0 || x >= static_cast<long>(width) || y >= static_cast<long>(height)) continue;
        const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        uint16_t& p = pixels[size_t(y) * width + size_t(x)];
        p = static_cast<uint16_t>(std::min(65535.0, p + peak * std::exp(-r2 / 4.5)));
      }
    }
  }
  return pixels;
}

Pool RenderPool(uint32_t width, uint32_t height) {
  libtavrinfile::HeadlessFramePreprocessor renderer(900, 20000, false);
  Pool pool;
  for (uint32_t f = 0; f < kPoolSize; ++f) {
    const std::vector<uint16_t> frame = StarField(width, height, f);
    std::vector<uint32_t> bottomUp(frame.size());
    std::vector<uint32_t> topDown(frame.size());
    renderer.Preprocess(frame.data(), bottomUp.data(), int32_t(width), int32_t(height), true);
    renderer.Preprocess(frame.data(), topDown.data(), int32_t(width), int32_t(height), false);
    pool.bottomUp.push_back(std::move(bottomUp));
    pool.topDown.push_back(std::move(topDown));
  }
  return pool;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// User and system time of the whole process, all threads (the encoder's
// included).
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int WriteRaw(const Pool& pool, uint32_t frames, const char* output) {
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  for (uint32_t f = 0; f < frames; ++f) {
    const std::vector<uint32_t>& frame = pool.topDown[f % kPoolSize];
    out.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size() * 4));
  }
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", output);
    return 1;
  }
  return 0;
}

int TimeMp4(const Pool& pool, uint32_t width, uint32_t height, uint32_t frames, const char* output, uint32_t bitRate) {
  using libtavrinfile::VideoExportService;
  const double cpuStart = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  VideoExportService service;
  int32_t result = service.Initialize(output, width, height, uint32_t(kFrameTicks / 10000), bitRate);
  for (uint32_t f = 0; f < frames && result >= 0; ++f) {
    result = service.WriteVideoFrame(pool.bottomUp[f % kPoolSize].data(), f * kFrameTicks, kFrameTicks);
  }
  if (result >= 0) result = service.Close();
  if (result < 0) {
    std::fprintf(stderr, "MP4 export failed: %s\n", VideoExportService::ErrorText(result).c_str());
    return 1;
  }
  std::printf("%.6f %.6f\n", SecondsSince(start), CpuSeconds() - cpuStart);
  return 0;
}

// The AVI writer is timed on one frame buffer that was filled just before,
// as the export's rendering leaves it for the writer; the filling is not
// timed, it stands for the rendering.
int TimeAvi(const Pool& pool, uint32_t width, uint32_t height, uint32_t frames, const char* output) {
  std::vector<uint32_t> frameBuffer(size_t{width} * height);
  auto start = std::chrono::steady_clock::now();
  libtavrinfile::AviWriter writer(nullptr);
  writer.SetMicrosecondsPerFrame(kFrameTicks / 10);
  bool ok = writer.Configure(output, width, height, 16) && writer.StartRecording();
  double seconds = SecondsSince(start);
  for (uint32_t f = 0; f < frames && ok; ++f) {
    const std::vector<uint32_t>& rendered = pool.bottomUp[f % kPoolSize];
    std::memcpy(frameBuffer.data(), rendered.data(), rendered.size() * 4);
    start = std::chrono::steady_clock::now();
    ok = writer.AddFrame(frameBuffer.data(), 0, 0);
    seconds += SecondsSince(start);
  }
  start = std::chrono::steady_clock::now();
  ok = writer.StopRecording() && ok;
  seconds += SecondsSince(start);
  if (!ok) {
    std::fprintf(stderr, "AVI export failed: %s\n", writer.ErrorText().c_str());
    return 1;
  }
  std::printf("%.6f\n", seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "preset") == 0) {
    std::printf("%s\n", libtavrinfile::VideoExportService::EncoderPreset());
    return 0;
  }
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s preset | raw|mp4|avi WIDTH HEIGHT FRAMES OUTPUT [BITS_PER_SECOND]\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const long width = std::strtol(argv[2], nullptr, 10);
  const long height = std::strtol(argv[3], nullptr, 10);
  const long frames = std::strtol(argv[4], nullptr, 10);
  if (width < 2 || height < 2 || width > 8192 || height > 8192 || frames < 1 || frames > 1000000) {
    std::fprintf(stderr, "bad size or frame count\n");
    return 2;
  }
  const Pool pool = RenderPool(uint32_t(width), uint32_t(height));
  if (mode == "raw") return WriteRaw(pool, uint32_t(frames), argv[5]);
  if (mode == "avi") return TimeAvi(pool, uint32_t(width), uint32_t(height), uint32_t(frames), argv[5]);
  if (mode == "mp4" && argc == 7) {
    const long bitRate = std::strtol(argv[6], nullptr, 10);
    if (bitRate < 1 || bitRate > 100000000) {
      std::fprintf(stderr, "bad bit rate\n");
      return 2;
    }
    return TimeMp4(pool, uint32_t(width), uint32_t(height), uint32_t(frames), argv[5], uint32_t(bitRate));
  }
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}
