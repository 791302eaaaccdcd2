#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <cstdlib>
#include <string>
#include <vector>

#include "TempDir.h"
#include "VideoExportService.h"
#include "VideoProbe.h"

namespace {

using libtavrinfile::VideoExportService;
using tavrintest::TempDir;

constexpr uint32_t kBitRate = 5000 * 1024;

// Grey levels of the four quadrants of frame f (top left, top right, bottom
// left, bottom right): they differ from each other and from frame to frame,
// so that orientation, mirroring and frame order all show.
std::vector<int> QuadrantLevels(int f) { return {30 + 20 * f, 90 + 10 * f, 150, 220 - 15 * f}; }

int Quadrant(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  return (y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1);
}

// Frame f as the player renders it for export: 0x00RRGGBB, last row first.
std::vector<uint32_t> RenderBottomUp(int f, uint32_t width, uint32_t height) {
  const std::vector<int> levels = QuadrantLevels(f);
  std::vector<uint32_t> pixels(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      pixels[size_t{height - 1 - y} * width + x] = static_cast<uint32_t>(levels[Quadrant(x, y, width, height)]) * 0x010101u;
    }
  }
  return pixels;
}

// Mean of the R, G and B bytes of the decoded pixels x0..x1-1, y0..y1-1.
double MeanLevel(const uint8_t* frame, uint32_t stride, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
  double sum = 0;
  for (uint32_t y = y0; y < y1; ++y) {
    for (uint32_t x = x0; x < x1; ++x) {
      for (int c = 0; c < 3; ++c) sum += frame[(size_t{y} * stride + x) * 3 + c];
    }
  }
  return sum / (3.0 * (x1 - x0) * (y1 - y0));
}

double Seconds(const nlohmann::json& value) { return std::strtod(value.get<std::string>().c_str(), nullptr); }

struct Mp4Case {
  const char* name;
  uint32_t width;
  uint32_t height;
  uint32_t intervalMs;  // as the MP4 export computes it, time scaling included
  int64_t spacing;      // between sample times, 100-ns units
  int64_t duration;     // of every frame, 100-ns units
  int frames;
  uint32_t storedWidth;
  uint32_t storedHeight;
  const char* frameRate;         // nominal: 1000 / interval
  const char* averageFrameRate;  // frames / duration
  double seconds;
};

void PrintTo(const Mp4Case& c, std::ostream* os) { *os << c.name; }

class Mp4ExportTest : public testing::TestWithParam<Mp4Case> {};

// ffprobe finds one progressive, square-pixel H.264 stream of the stored
// size with every frame, the nominal frame rate and the duration of the
// samples; ffmpeg decodes each frame upright with the levels it was given.
TEST_P(Mp4ExportTest, FfprobeAndFfmpegReadWhatWasEncoded) {
  const Mp4Case& c = GetParam();
  TempDir folder;
  const std::string path = folder.File("export.mp4");
  {
    VideoExportService service;
    ASSERT_EQ(service.Initialize(path, c.width, c.height, c.intervalMs, kBitRate), 0);
    EXPECT_EQ(service.EncodedWidth(), c.storedWidth);
    EXPECT_EQ(service.EncodedHeight(), c.storedHeight);
    for (int f = 0; f < c.frames; ++f) {
      const std::vector<uint32_t> pixels = RenderBottomUp(f, c.width, c.height);
      ASSERT_EQ(service.WriteVideoFrame(pixels.data(), f * c.spacing, c.duration), 0) << "frame " << f;
    }
    ASSERT_EQ(service.Close(), 0);
  }

  const tavrintest::ProbeResult probe = tavrintest::Probe(path);
  ASSERT_EQ(probe.exitCode, 0) << "ffprobe failed";
  ASSERT_EQ(probe.info["streams"].size(), 1u) << probe.info.dump(1);
  const auto& stream = probe.info["streams"][0];
  EXPECT_EQ(stream["codec_name"], "h264");
  EXPECT_EQ(stream["width"], c.storedWidth);
  EXPECT_EQ(stream["height"], c.storedHeight);
  EXPECT_EQ(stream["field_order"], "progressive");
  EXPECT_EQ(stream["sample_aspect_ratio"], "1:1");
  EXPECT_EQ(stream["nb_read_frames"], std::to_string(c.frames));
  EXPECT_EQ(stream["nb_frames"], std::to_string(c.frames));
  EXPECT_EQ(stream["r_frame_rate"], c.frameRate);
  EXPECT_EQ(stream["avg_frame_rate"], c.averageFrameRate);
  EXPECT_EQ(stream["time_base"], "1/10000000");
  EXPECT_NEAR(Seconds(stream["duration"]), c.seconds, 1e-6);
  EXPECT_NEAR(Seconds(probe.info["format"]["duration"]), c.seconds, 1e-3);

  const std::vector<uint8_t> decoded = tavrintest::DecodeRgb(path);
  const size_t frameBytes = size_t{c.storedWidth} * c.storedHeight * 3;
  ASSERT_EQ(decoded.size(), frameBytes * c.frames);
  const uint32_t w = c.width;
  const uint32_t h = c.height;
  // Quadrant interiors, two pixels clear of the edges where blocks and
  // chroma blend neighbouring levels.
  const uint32_t xs[2][2] = {{2, w / 2 - 2}, {w / 2 + 2, w - 2}};
  const uint32_t ys[2][2] = {{2, h / 2 - 2}, {h / 2 + 2, h - 2}};
  for (int f = 0; f < c.frames; ++f) {
    const uint8_t* frame = decoded.data() + f * frameBytes;
    const std::vector<int> levels = QuadrantLevels(f);
    for (int q = 0; q < 4; ++q) {
      const auto& x = xs[q % 2];
      const auto& y = ys[q / 2];
      EXPECT_NEAR(MeanLevel(frame, c.storedWidth, x[0], x[1], y[0], y[1]), levels[q], 4.0)
          << "frame " << f << " quadrant " << q;
    }
    // Padding repeats the last column and row: the bottom-right level.
    if (c.storedWidth != w) {
      EXPECT_NEAR(MeanLevel(frame, c.storedWidth, w, w + 1, ys[1][0], ys[1][1]), levels[3], 4.0) << "frame " << f;
    }
    if (c.storedHeight != h) {
      EXPECT_NEAR(MeanLevel(frame, c.storedWidth, xs[1][0], xs[1][1], h, h + 1), levels[3], 4.0) << "frame " << f;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Mp4ExportTest,
    testing::Values(Mp4Case{"TwentyFiveFps", 64, 48, 40, 400000, 400000, 10, 64, 48, "25/1", "25/1", 0.4},
                    // Time scale 4 on the same source: a 160 ms interval and
                    // every sample four exposures long.
                    Mp4Case{"TimeScaleFourStretchesByFour", 64, 48, 160, 1600000, 1600000, 10, 64, 48, "25/4", "25/4", 1.6},
                    // Exposures shorter than the frame interval: the last
                    // sample lasts its own exposure.
                    Mp4Case{"ShortExposures", 64, 48, 40, 400000, 150000, 10, 64, 48, "25/1", "80/3", 0.375},
                    Mp4Case{"OddSizePaddedToEven", 33, 17, 40, 400000, 400000, 6, 34, 18, "25/1", "25/1", 0.24},
                    // A source faster than 1000 frames per second: 0 ms is 1 ms.
                    Mp4Case{"ZeroIntervalIsOneMillisecond", 32, 32, 0, 10000, 10000, 8, 32, 32, "1000/1", "1000/1", 0.008}),
    [](const testing::TestParamInfo<Mp4Case>& info) { return std::string(info.param.name); });

struct InvalidCase {
  const char* name;
  std::string path;  // "" = a file in the scratch folder
  uint32_t width;
  uint32_t height;
  uint32_t bitRate;
  const char* textPart;
};

void PrintTo(const InvalidCase& c, std::ostream* os) { *os << c.name; }

class Mp4InitializeFailureTest : public testing::TestWithParam<InvalidCase> {};

TEST_P(Mp4InitializeFailureTest, IsNegativeWithFfmpegsText) {
  const InvalidCase& c = GetParam();
  TempDir folder;
  VideoExportService service;
  const int32_t result = service.Initialize(c.path.empty() ? folder.File("x.mp4") : c.path, c.width, c.height, 40,
                                            c.bitRate);
  EXPECT_LT(result, 0);
  EXPECT_FALSE(service.IsOpen());
  EXPECT_NE(VideoExportService::ErrorText(result).find(c.textPart), std::string::npos)
      << VideoExportService::ErrorText(result);
  const uint32_t pixel = 0;
  EXPECT_LT(service.WriteVideoFrame(&pixel, 0, 400000), 0);
  EXPECT_EQ(service.Close(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Mp4InitializeFailureTest,
    testing::Values(InvalidCase{"MissingFolder", "/nonexistent-tavrin-folder/x.mp4", 64, 48, kBitRate, "No such file"},
                    InvalidCase{"ZeroWidth", "", 0, 48, kBitRate, "Invalid argument"},
                    InvalidCase{"ZeroHeight", "", 64, 0, kBitRate, "Invalid argument"},
                    InvalidCase{"AbsurdWidth", "", 100000, 48, kBitRate, "Invalid argument"},
                    InvalidCase{"ZeroBitRate", "", 64, 48, 0, "Invalid argument"},
                    InvalidCase{"TargetIsAFolder", "/", 64, 48, kBitRate, "directory"}),
    [](const testing::TestParamInfo<InvalidCase>& info) { return std::string(info.param.name); });

// A full disk is reported by the frame writes or by Close, with FFmpeg's
// text for it, never taken for success.
TEST(Mp4ExportFailureTest, FullDiskIsAFailure) {
  VideoExportService service;
  int32_t first = service.Initialize("/dev/full", 320, 240, 40, kBitRate);
  std::vector<uint32_t> noise(320 * 240);
  uint32_t state = 12345;
  for (int f = 0; f < 30 && first == 0; ++f) {
    for (uint32_t& pixel : noise) pixel = (state = state * 1664525u + 1013904223u) >> 8;
    first = service.WriteVideoFrame(noise.data(), f * 400000, 400000);
  }
  const int32_t closed = service.Close();
  if (first == 0) first = closed;
  EXPECT_LT(first, 0);
  EXPECT_NE(VideoExportService::ErrorText(first).find("No space left"), std::string::npos)
      << VideoExportService::ErrorText(first);
}

TEST(Mp4ExportFailureTest, FrameWithoutPixelsIsRefused) {
  TempDir folder;
  VideoExportService service;
  ASSERT_EQ(service.Initialize(folder.File("x.mp4"), 16, 16, 40, kBitRate), 0);
  EXPECT_LT(service.WriteVideoFrame(nullptr, 0, 400000), 0);
  EXPECT_EQ(service.Close(), 0);
}

}  // namespace
