/*
 * Tests the AVI and MP4 export strategies end to end. A synthetic recording is written to a
 * temporary ADV file, and a frame range is exported through a HeadlessFramePreprocessor. The
 * output is then checked three ways: by header bytes, by ffprobe's report, and by decoding it back
 * to RGB. Expected pixels come from running an identically configured preprocessor on the same
 * synthetic frames, so the video is compared with what the player shows. Further tests cover the
 * AVI refusals at Start, MP4 frame-interval arithmetic, and encoder error text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AdvExportStrategyAvi.h"
#include "AdvExportStrategyMp4.h"
#include "ExportTestSupport.h"
#include "HeadlessFramePreprocessor.h"
#include "VideoProbe.h"

namespace {

using exporttest::AdvFileSpec;
using exporttest::ExportRange;
using exporttest::RecordingSpec;
using exporttest::Source;
using tavrintest::LittleEndianAt;
using tavrintest::ReadFileBytes;
using tavrintest::TempDir;
using libtavrinfile::AdvExportStrategy;
using libtavrinfile::AdvExportStrategyAvi;
using libtavrinfile::AdvExportStrategyMp4;
using libtavrinfile::HeadlessFramePreprocessor;

// Black and white levels shared by every renderer here; RenderedGrey builds its own renderer with
// this pair, so its output matches the one passed to the export.
constexpr int32_t kBlack = 1000;
constexpr int32_t kWhite = 30000;

// Frame n as the player shows it (upright), one grey byte a pixel.
std::vector<uint8_t> RenderedGrey(uint32_t width, uint32_t height, int n) {
  HeadlessFramePreprocessor renderer(kBlack, kWhite, false);
  std::vector<uint32_t> display(size_t{width} * height);
  renderer.Preprocess(exporttest::FramePixels(width, height, n).data(), display.data(), static_cast<int32_t>(width),
                      static_cast<int32_t>(height), false);
  std::vector<uint8_t> grey;
  // Each 32-bit display pixel is cut to its lowest byte, taken here as the grey level the exported
  // video should carry.
  for (uint32_t pixel : display) grey.push_back(static_cast<uint8_t>(pixel));
  return grey;
}

// ffprobe reports times as JSON strings, so they are parsed with std::stod before comparing.
double Seconds(const nlohmann::json& text) { return std::stod(text.get<std::string>()); }

TEST(AviExportTest, FramesAsThePlayerShowsThemAtTheSourceRate) {
  constexpr uint32_t kW = 16;
  constexpr uint32_t kH = 12;
  TempDir dir;
  Source source;
  ASSERT_TRUE(source.Open(RecordingSpec(kW, kH, 4), dir.File("source.adv")));
  HeadlessFramePreprocessor renderer(kBlack, kWhite, false);
  AdvExportStrategyAvi strategy;
  strategy.SetPixelMapping(0, 65535);
  const std::string target = dir.File("out.avi");
  // Frames 2 to 4 of the four-frame source are exported, three in all, which the loop below
  // renders as n = 1 to 3: export indices count from 1 and FramePixels from 0.
  ASSERT_EQ(ExportRange(strategy, source, target, 2, 4, &renderer), AdvExportStrategy::kRangeComplete)
      << strategy.LastErrorText();

  // Microseconds per frame, measured over the whole source.
  EXPECT_EQ(LittleEndianAt<uint32_t>(ReadFileBytes(target), 32), 40000u);
  const tavrintest::ProbeResult probe = tavrintest::Probe(target);
  ASSERT_EQ(probe.exitCode, 0) << "ffprobe failed";
  const auto& stream = probe.info["streams"][0];
  EXPECT_EQ(stream["pix_fmt"], "pal8");
  EXPECT_EQ(stream["width"], kW);
  EXPECT_EQ(stream["height"], kH);
  EXPECT_EQ(stream["nb_read_frames"], "3");
  // 40000 microseconds a frame gives 1,000,000 / 40,000 = 25 frames a second.
  EXPECT_EQ(stream["avg_frame_rate"], "25/1");

  std::vector<uint8_t> expected;
  for (int n = 1; n <= 3; ++n) {
    // The palette decodes to equal red, green and blue, so each grey level is expected three times
    // in the RGB bytes.
    for (uint8_t level : RenderedGrey(kW, kH, n)) expected.insert(expected.end(), {level, level, level});
  }
  EXPECT_EQ(tavrintest::DecodeRgb(target), expected);
}

TEST(AviExportTest, SingleFrameSourceGetsTenFramesPerSecond) {
  TempDir dir;
  Source source;
  ASSERT_TRUE(source.Open(RecordingSpec(4, 2, 1), dir.File("one.adv")));
  HeadlessFramePreprocessor renderer(kBlack, kWhite, false);
  AdvExportStrategyAvi strategy;
  ASSERT_EQ(ExportRange(strategy, source, dir.File("one.avi"), 1, 1, &renderer), AdvExportStrategy::kRangeComplete);
  // With one frame there is no interval to measure, and the header at offset 32 carries 100000
  // microseconds, that is 10 frames a second.
  EXPECT_EQ(LittleEndianAt<uint32_t>(ReadFileBytes(dir.File("one.avi")), 32), 100000u);
}

TEST(AviExportTest, ExportsThatCannotBeWrittenAreRefusedAtStart) {
  TempDir dir;
  // The header claims 20000 frames of 640 x 480: about 6 GB of AVI.
  AdvFileSpec huge = RecordingSpec(640, 480, 1);
  // The header now claims 20000 frames while only one is stored, so ranges of 13000 or 20000
  // frames can be requested.
  huge.streams[0].frameCount = 20000;
  Source source;
  ASSERT_TRUE(source.Open(huge, dir.File("huge.adv")));
  HeadlessFramePreprocessor renderer(kBlack, kWhite, false);
  struct Case {
    const char* name;
    libtavrinfile::IFramePreprocessor* preprocessor;
    uint32_t last;
    std::string target;
    int32_t expected;
  };
  const Case cases[] = {
      {"past 4 GiB", &renderer, 20000, dir.File("huge.avi"), AdvExportStrategy::kInvalidArgument},
      {"no renderer", nullptr, 1, dir.File("plain.avi"), AdvExportStrategy::kInvalidArgument},
      {"missing folder", &renderer, 1, dir.File("none/x.avi"), AdvExportStrategy::kAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdvExportStrategyAvi strategy;
    // Start is called directly, so each case ends at the refusal; the trailing 1 is the same in
    // every case.
    EXPECT_EQ(strategy.Start(*source.recording, c.target, 1, c.last, c.preprocessor, 1),
              c.expected);
    EXPECT_FALSE(strategy.LastErrorText().empty());
    // Each refused start leaves no output file behind and a non-empty error text.
    EXPECT_FALSE(std::filesystem::exists(c.target));
  }
  // Just under the limit is accepted.
  AdvExportStrategyAvi fits;
  // At one byte a pixel, 13000 x 640 x 480 = 3,993,600,000 bytes stays under 4 GiB
  // (4,294,967,296), while 20000 frames need 6,144,000,000.
  EXPECT_EQ(fits.Start(*source.recording, dir.File("fits.avi"), 1, 13000, &renderer, 1), 0)
      << fits.LastErrorText();
}

TEST(Mp4ExportStrategyTest, FrameIntervalInMilliseconds) {
  struct Case {
    int64_t sourceUs;
    int32_t timeScale;
    uint32_t expected;
  };
  // The cases fit truncation to whole milliseconds with a floor of 1: 33366 us gives 33, 999 us
  // and 500 us give 1 rather than 0, and 999 us at scale 2 gives 1. A scale of 0 acts as 1, so
  // 40000 us stays 40.
  const Case cases[] = {{40000, 1, 40}, {40000, 4, 160}, {100000, 1, 100}, {33366, 1, 33},
                        {999, 1, 1},    {500, 1, 1},     {999, 2, 1},      {40000, 0, 40}};
  for (const Case& c : cases) {
    EXPECT_EQ(AdvExportStrategyMp4::FrameIntervalMs(c.sourceUs, c.timeScale), c.expected)
        << c.sourceUs << " us x " << c.timeScale;
  }
}

// One MP4 case: the time scale passed to the export, the exposure written into every frame, and
// the frame rate and duration ffprobe must then report.
struct ScaleCase {
  const char* name;
  int32_t timeScale;
  uint32_t exposureNs;  // the frames are 40 ms apart
  const char* frameRate;
  double seconds;  // of the stream and the file, both starting at 0
};

class Mp4StrategyTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(Mp4StrategyTest, FfprobeSeesTheStretchedTimelineAndFfmpegTheRendering) {
  const ScaleCase& c = GetParam();
  constexpr uint32_t kW = 64;
  constexpr uint32_t kH = 48;
  constexpr int kFrames = 10;
  TempDir dir;
  Source source;
  exporttest::AdvFileSpec description = RecordingSpec(kW, kH, kFrames);
  for (libtavrinfile::AdvFrameSpec& frame : description.frames) {
    // Exposure and mid timestamp change between cases while start timestamps stay 40 ms apart, so
    // the short-exposure cases show the timeline follows frame spacing, not exposure.
    frame.exposure = c.exposureNs;
    frame.midTimestamp = frame.startTimestamp + c.exposureNs / 2;
  }
  ASSERT_TRUE(source.Open(description, dir.File("source.adv")));
  HeadlessFramePreprocessor renderer(kBlack, kWhite, false);
  AdvExportStrategyMp4 strategy(0, AdvExportStrategyMp4::kDefaultBitRateKbit);
  const std::string target = dir.File("out.mp4");
  ASSERT_EQ(ExportRange(strategy, source, target, 1, kFrames, &renderer, c.timeScale),
            AdvExportStrategy::kRangeComplete)
      << strategy.LastErrorText();

  const tavrintest::ProbeResult probe = tavrintest::Probe(target);
  ASSERT_EQ(probe.exitCode, 0) << "ffprobe failed";
  ASSERT_EQ(probe.info["streams"].size(), 1u);
  const auto& stream = probe.info["streams"][0];
  EXPECT_EQ(stream["codec_name"], "h264");
  EXPECT_EQ(stream["width"], kW);
  EXPECT_EQ(stream["height"], kH);
  EXPECT_EQ(stream["nb_read_frames"], std::to_string(kFrames));
  // At scale 4 each 40 ms frame lasts 160 ms, 6.25 frames a second, which ffprobe writes as 25/4.
  EXPECT_EQ(stream["r_frame_rate"], c.frameRate);
  // The first frame starts at 0 and every frame lasts the frame interval
  // (times the scale), whatever its exposure: frames x interval x scale.
  EXPECT_NEAR(Seconds(stream["start_time"]), 0.0, 1e-6);
  // Ten frames of 40 ms give 0.4 s, or 1.6 s at scale 4, for both 20 and 40 ms exposures.
  EXPECT_NEAR(Seconds(stream["duration"]), c.seconds, 1e-6);
  EXPECT_NEAR(Seconds(probe.info["format"]["start_time"]), 0.0, 1e-6);
  EXPECT_NEAR(Seconds(probe.info["format"]["duration"]), c.seconds, 1e-3);

  const std::vector<uint8_t> decoded = tavrintest::DecodeRgb(target);
  const size_t frameBytes = size_t{kW} * kH * 3;
  ASSERT_EQ(decoded.size(), frameBytes * kFrames);
  // Frames 0, 3, 6 and 9 are sampled; decoded frame n pairs with FramePixels frame n because the
  // export started at index 1. H.264 is lossy, so only the mean grey level, within 2, is required
  // to match.
  for (int n = 0; n < kFrames; n += 3) {
    SCOPED_TRACE(n);
    double expectedMean = 0;
    for (uint8_t level : RenderedGrey(kW, kH, n)) expectedMean += level;
    expectedMean /= kW * kH;
    double decodedMean = 0;
    for (size_t i = 0; i < frameBytes; ++i) decodedMean += decoded[n * frameBytes + i];
    decodedMean /= static_cast<double>(frameBytes);
    EXPECT_NEAR(decodedMean, expectedMean, 2.0);
    // Upright: the frame's values grow downwards, so must the decoded rows.
    const auto rowMean = [&](uint32_t y) {
      double sum = 0;
      for (size_t i = 0; i < kW * 3; ++i) sum += decoded[n * frameBytes + y * kW * 3 + i];
      return sum / (kW * 3);
    };
    EXPECT_LT(rowMean(4), rowMean(kH - 5));
  }
}

INSTANTIATE_TEST_SUITE_P(TimeScale, Mp4StrategyTest,
                         ::testing::Values(ScaleCase{"One", 1, 40'000'000, "25/1", 0.4},
                                           ScaleCase{"Four", 4, 40'000'000, "25/4", 1.6},
                                           ScaleCase{"OneShortExposure", 1, 20'000'000, "25/1", 0.4},
                                           ScaleCase{"FourShortExposure", 4, 20'000'000, "25/4", 1.6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Mp4ExportStrategyTest, FailuresCarryTheEncodersText) {
  TempDir dir;
  Source source;
  ASSERT_TRUE(source.Open(RecordingSpec(16, 16, 2), dir.File("source.adv")));
  HeadlessFramePreprocessor renderer(kBlack, kWhite, false);
  AdvExportStrategyMp4 missing(0, 5000);
  const int32_t started =
      missing.Start(*source.recording, dir.File("none/x.mp4"), 1, 2, &renderer, 1);
  // Only a negative code is required, but the error text must carry the system's "No such file"
  // wording for the missing folder.
  EXPECT_LT(started, 0);
  EXPECT_NE(missing.LastErrorText().find("No such file"), std::string::npos) << missing.LastErrorText();

  AdvExportStrategyMp4 full(0, 5000);
  // /dev/full opens for writing on Linux but fails every write; the range export must still end
  // with a negative code and some error text.
  EXPECT_LT(ExportRange(full, source, "/dev/full", 1, 2, &renderer), 0);
  EXPECT_FALSE(full.LastErrorText().empty());
}

}  // namespace
