/*
 * Tests the tool's "export" subcommand end to end. The fixture writes a synthetic sky recording to
 * a fresh TempDir before each test. Each test runs the tool through ToolRunner::Run, then checks
 * the exit status, the JSON on stdout and the stderr text. It also checks the written files,
 * either as raw bytes at fixed offsets or through ffprobe, ffmpeg decoding, fitsverify and
 * astropy. SkyPixels and CompressedSky are deterministic, so the expected pixels of any exported
 * frame can be rebuilt by calling the same helper with that frame's index.
 */
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AdvFileBuilder.h"
#include "ByteFields.h"
#include "FileContents.h"
#include "ShellCommand.h"
#include "SmallRecording.h"
#include "TempDir.h"
#include "ToolRunner.h"
#include "VideoProbe.h"

using tavrintest::LittleEndianAt;
using tavrintest::ReadFileBytes;
using tavrintest::TempDir;
namespace {

using libtavrinfile::AdvFileBuilder;
using libtavrinfile::AdvFileSpec;
using libtavrinfile::AdvFrameSpec;

// Both sides are even, so MP4 needs no padding. A frame has 256 x 128 = 32768 pixels, or 65536
// bytes at 16 bits.
constexpr uint32_t kW = 256;
constexpr uint32_t kH = 128;
// The default frame count, which every full export is expected to report as "frames_written":4.
constexpr int kFrames = 4;
// Where the saturated star lies, inside the rows the player's histogram
// counts and colours.
constexpr uint32_t kStarRow = 60;
// The star's flat index is 60 x 256 + 100 = 15460, well away from the corner pixels at 0 and
// 32767.
constexpr uint32_t kStarColumn = 100;

// A dark sky (1000 to 1999) with 10 bright but unsaturated stars (fewer
// than the 0.1 % of pixels that the 99.8 percentile leaves above white), one
// saturated star, and the extremes 0 and 65535 in the corners.
std::vector<uint16_t> SkyPixels(int n) {
  std::vector<uint16_t> pixels(kW * kH);
  // Values stay in 1000..1999 and shift with `n`, so each frame differs from the next. For
  // example, i = 1 and n = 0 gives 1007, the value the SER level mapping test later expects to
  // become 1504.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>(1000 + (i * 7 + n * 13) % 1000);
  // The stars sit on rows 30..39 at columns 20, 23, ..., 47. That is 10 of 32768 pixels, about
  // 0.03 %.
  for (uint32_t star = 0; star < 10; ++star) pixels[(30 + star) * kW + 20 + 3 * star] = 40000;
  // The saturated star is written after the sky loop so that it overrides the sky value.
  pixels[kStarRow * kW + kStarColumn] = 65535;
  // The corners are set last, so index 0 and index 32767 always hold the two extremes.
  pixels.front() = 0;
  pixels.back() = 65535;
  return pixels;
}

// Frame timestamps are in nanoseconds: 40'000'000 is the 40 ms frame interval and exposure that
// the MP4 and FITS tests expect. Frame `n` starts n x 40 ms after the base time.
AdvFileSpec Sky(int frames = kFrames) {
  AdvFileSpec description;
  description.width = kW;
  description.height = kH;
  description.systemMetadata = {{"AUTHOR", "Tester"}, {"OBJNAME", "Sky"}};
  for (int n = 0; n < frames; ++n) {
    // The LL suffix makes `n * 40'000'000` a 64-bit product before it is added to the large base
    // timestamp.
    description.frames.push_back(AdvFrameSpec::Exposed(500'000'000'000'000'000 + n * 40'000'000LL, 40'000'000,
                                                       AdvFileBuilder::RawPayload16(SkyPixels(n))));
  }
  return description;
}

// Frame `n` of a SER file of kW x kH.
std::vector<uint16_t> SerFrame(const std::vector<uint8_t>& ser, int n) {
  std::vector<uint16_t> pixels(kW * kH);
  // The SER header is 178 bytes, and frame `n` starts n x 65536 bytes after it. For example, frame
  // 1 starts at byte 65714. Pixels are read as little-endian 16-bit values.
  const size_t start = 178 + static_cast<size_t>(n) * kW * kH * 2;
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = LittleEndianAt<uint16_t>(ser, start + 2 * i);
  return pixels;
}

// The first AVI frame's grey bytes (rows bottom-up, which does not matter
// for the spreads compared here).
std::vector<uint8_t> AviFirstFrame(const std::vector<uint8_t>& avi) {
  // The test relies on the first frame's one-byte-per-pixel data starting at a fixed offset of
  // 2056 in the AVI the tool writes. It returns exactly 32768 bytes.
  return std::vector<uint8_t>(avi.begin() + 2056, avi.begin() + 2056 + kW * kH);
}

// ffprobe's view of the video stream, one "key=value" line each.
std::string Probe(const std::string& path) {
  // Exactly these stream fields are requested, so tests can search for whole "key=value\n" lines
  // such as "r_frame_rate=25/4\n".
  return tavrintest::ProbeVideoEntries(path, "stream=codec_name,width,height,nb_read_frames,r_frame_rate").text;
}

// ffprobe's `entries` (as -show_entries takes them) of the video stream and
// the file, one "key=value" line each.
std::string ProbeEntries(const std::string& path, const std::string& entries) {
  return tavrintest::ProbeVideoEntries(path, entries).text;
}

// Every test gets its own TempDir, and with it a fresh sky.adv written by SetUp.
class ExportCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { SmallRecording::Write(Sky(), source_); }
  // The folder path is passed along with the arguments, so every invocation is tied to this test's
  // temporary folder.
  ToolRunner::Output Tool(std::vector<std::string> arguments) { return ToolRunner::Run(arguments, folder_.Path().string()); }
  // Builds "export <source> --format <format> -o <target>" and appends any extra options after it.
  ToolRunner::Output Export(const std::string& format, const std::string& target, std::vector<std::string> more = {}) {
    std::vector<std::string> arguments = {"export", source_, "--format", format, "-o", target};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return Tool(arguments);
  }

  // This must stay declared before `source_`, because members initialise in declaration order and
  // `source_` is built from `folder_`.
  TempDir folder_;
  std::string source_ = folder_.File("sky.adv");
};

TEST_F(ExportCommandTest, EveryFormatExportsTheWholeRecordingByDefault) {
  struct Case {
    const char* format;
    const char* target;
    const char* firstFile;
  };
  // The FITS target is a pattern. With 4 frames, the check for "out-00004.fit" below and the
  // absence of "out-00005.fit" show that exactly four numbered files were written.
  const Case cases[] = {{"adv", "out.adv", "out.adv"},
                        {"ser", "out.ser", "out.ser"},
                        {"fits", "out-[FRAMENR].fit", "out-00004.fit"},
                        {"avi", "out.avi", "out.avi"},
                        {"mp4", "out.mp4", "out.mp4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string target = folder_.File(c.target);
    const ToolRunner::Output run = Export(c.format, target);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // The whole JSON is compared as text, so both the key order and the echoed target, pattern
    // included, must match exactly.
    EXPECT_EQ(run.Json().dump(), R"({"frames_written":4,"output":")" + target + R"("})");
    EXPECT_TRUE(std::filesystem::exists(folder_.File(c.firstFile)));
  }
  EXPECT_FALSE(std::filesystem::exists(folder_.File("out-00005.fit")));
  // Reading the ADV output back with "info" confirms that the copy holds all 4 frames.
  const ToolRunner::Output info = Tool({"info", folder_.File("out.adv")});
  EXPECT_NE(info.out.find(R"("frame_count": 4)"), std::string::npos) << info.out;
}

TEST_F(ExportCommandTest, SerKeepsTheRecordedValuesUnlessLevelsAreGiven) {
  const std::string target = folder_.File("range.ser");
  // Frame numbers are 1-based and inclusive, so frames 2..3 are source indices 1 and 2.
  ASSERT_EQ(Export("ser", target, {"--first", "2", "--last", "3"}).exitStatus, 0);
  std::vector<uint8_t> ser = ReadFileBytes(target);
  // The size is 178 + 2 x 65536 + 2 x 8 = 131266 bytes: header, two frames, and 8 trailing bytes
  // per frame.
  ASSERT_EQ(ser.size(), 178u + 2 * kW * kH * 2 + 2 * 8);
  // The frame count stored at byte 38 must match the two frames selected.
  EXPECT_EQ(LittleEndianAt<uint32_t>(ser, 38), 2u);
  EXPECT_EQ(SerFrame(ser, 0), SkyPixels(1));
  EXPECT_EQ(SerFrame(ser, 1), SkyPixels(2));

  // Offset 1000 and gain 32768, as the dialog passes black 1000 and white 33768.
  ASSERT_EQ(Export("ser", target, {"--last", "1", "--black", "1000", "--white", "33768"}).exitStatus, 0);
  ser = ReadFileBytes(target);
  // The mapping is black + value x (white - black) / 65536, rounded. For 65535 that gives 32767.5,
  // which rounds to 32768, so the result is 33768.
  const std::vector<uint16_t> mapped = SerFrame(ser, 0);
  EXPECT_EQ(mapped.front(), 1000);        // 0
  EXPECT_EQ(mapped.back(), 33768);        // 65535
  EXPECT_EQ(mapped[1], 1000 + 504);       // 1007 x 32768 / 65536, rounded
}

TEST_F(ExportCommandTest, AviLevelsDefaultToThePlayersPercentile) {
  const std::string target = folder_.File("levels.avi");
  // The grey spread of the sky along a row without stars.
  const auto spread = [](const std::vector<uint8_t>& grey) {
    // Picture row 100 lies below every star (rows 30..39 and 60) and misses both corner rows.
    // Stored bottom-up, it is row 127 - 100 = 27.
    const auto row = grey.begin() + (kH - 1 - 100) * kW;  // rows are stored bottom-up
    const auto [low, high] = std::minmax_element(row, row + kW);
    return *high - *low;
  };
  ASSERT_EQ(Export("avi", target).exitStatus, 0);
  // The 99.8 percentile leaves the bright stars out and stretches the sky.
  EXPECT_GT(spread(AviFirstFrame(ReadFileBytes(target))), 150);
  // With the full 0..65535 range, the sky's 999-unit spread maps to about 999 / 65535 x 255, or
  // roughly 4 grey levels, hence the bound of 10.
  ASSERT_EQ(Export("avi", target, {"--black", "0", "--white", "65535"}).exitStatus, 0);
  EXPECT_LT(spread(AviFirstFrame(ReadFileBytes(target))), 10);

  // The saturated star is white, or with the overflow colour red as the
  // player shows it: its own palette entry, which ffmpeg decodes as red.
  const size_t star = (kH - 1 - kStarRow) * kW + kStarColumn;  // rows are stored bottom-up
  // Without --overflow, 65535 at white 65535 is plain 255.
  EXPECT_EQ(AviFirstFrame(ReadFileBytes(target))[star], 255);
  ASSERT_EQ(Export("avi", target, {"--overflow"}).exitStatus, 0);
  // With --overflow, the saturated pixel gets index 253 instead of 255.
  EXPECT_EQ(AviFirstFrame(ReadFileBytes(target))[star], 253);
  // Decoding yields 3 bytes per pixel for all 4 frames: 256 x 128 x 3 x 4 = 393216 bytes.
  const std::vector<uint8_t> rgb = tavrintest::DecodeRgb(target);
  ASSERT_EQ(rgb.size(), size_t{kW} * kH * 3 * kFrames);
  // This is the first frame's pixel at the star position. It needs no row flip, because the
  // decoded frames are top row first.
  const size_t shown = 3 * (size_t{kStarRow} * kW + kStarColumn);  // decoded upright
  EXPECT_EQ(std::vector<uint8_t>(rgb.begin() + static_cast<std::ptrdiff_t>(shown),
                                 rgb.begin() + static_cast<std::ptrdiff_t>(shown + 3)),
            (std::vector<uint8_t>{255, 0, 0}));
  // The sky beside it stays grey.
  EXPECT_EQ(rgb[shown + 3], rgb[shown + 4]);
  EXPECT_EQ(rgb[shown + 4], rgb[shown + 5]);
}

// 1000 and 20000 are the accepted bit-rate bounds, while 999 and 20001 are rejected in
// UsageErrors. Both runs write the same file, so only the second run is probed.
TEST_F(ExportCommandTest, Mp4TakesBitRateAndTimeScale) {
  const std::string target = folder_.File("slow.mp4");
  for (const char* bitRate : {"1000", "20000"}) {
    const ToolRunner::Output run = Export("mp4", target, {"--bitrate", bitRate, "--time-scale", "4"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
  }
  const std::string probe = Probe(target);
  EXPECT_NE(probe.find("codec_name=h264\n"), std::string::npos) << probe;
  EXPECT_NE(probe.find("width=256\nheight=128\n"), std::string::npos) << probe;
  // The 40 ms interval is 25 fps, and time scale 4 slows this to 25/4.
  EXPECT_NE(probe.find("r_frame_rate=25/4\n"), std::string::npos) << probe;
  EXPECT_NE(probe.find("nb_read_frames=4\n"), std::string::npos) << probe;
}

TEST_F(ExportCommandTest, Mp4StartsAtZeroAndLastsFramesTimesInterval) {
  // Four frames 40 ms apart, as 40 ms exposures.
  struct Case {
    std::vector<std::string> options;
    std::string times;
  };
  // Durations are the frame count times 40 ms times the time scale: 4 x 0.04 = 0.16, then x 4 =
  // 0.64. With --first 2, three frames remain, so 3 x 0.04 x 3 = 0.36. The stream values come
  // first, then the format values.
  const Case cases[] = {
      {{}, "start_time=0.000000\nduration=0.160000\nstart_time=0.000000\nduration=0.160000\n"},
      {{"--time-scale", "4"}, "start_time=0.000000\nduration=0.640000\nstart_time=0.000000\nduration=0.640000\n"},
      {{"--first", "2", "--time-scale", "3"},
       "start_time=0.000000\nduration=0.360000\nstart_time=0.000000\nduration=0.360000\n"},
  };
  const std::string target = folder_.File("times.mp4");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    const ToolRunner::Output run = Export("mp4", target, c.options);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(ProbeEntries(target, "stream=start_time,duration:format=start_time,duration"), c.times);
  }
}

// Rendered exports take the player's preset from the first frame; frames
// that give that preset nothing to work with (too short to be counted, one
// value, saturated, black) must export all the same.
TEST(ExportCommandLevels, RenderedExportsOfDegenerateFramesSucceedWithTheDefaultPreset) {
  struct Case {
    const char* name;
    uint32_t width;
    uint32_t height;
    uint16_t base;  // every pixel, or the start of a ramp
    bool ramp;
  };
  // The ramp stays in range: 48 x 32 = 1536 pixels, and the last one is 1000 + 40 x 1535 + 2 =
  // 62402, still at most 65535.
  const Case cases[] = {
      {"48 x 32 ramp", 48, 32, 1000, true},     {"48 x 32 saturated", 48, 32, 65535, false},
      {"16 x 8 one value", 16, 8, 3000, false}, {"4 x 2 black", 4, 2, 0, false},
      {"64 x 64 one value", 64, 64, 3000, false}, {"64 x 64 saturated", 64, 64, 65535, false},
      {"64 x 64 black", 64, 64, 0, false},
  };
  TempDir folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdvFileSpec description;
    description.width = c.width;
    description.height = c.height;
    for (int n = 0; n < 3; ++n) {
      // `size_t{c.width}` widens the product before it is multiplied.
      std::vector<uint16_t> pixels(size_t{c.width} * c.height, c.base);
      if (c.ramp) {
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>(c.base + 40 * i + n);
      }
      description.frames.push_back(AdvFrameSpec::Exposed(500'000'000'000'000'000 + n * 40'000'000LL, 40'000'000,
                                                         AdvFileBuilder::RawPayload16(pixels)));
    }
    // All cases reuse the same source and target names. Each case overwrites the previous files
    // before exporting.
    const std::string source = folder.File("small.adv");
    SmallRecording::Write(description, source);
    for (const char* format : {"avi", "mp4"}) {
      SCOPED_TRACE(format);
      const std::string target = folder.File(std::string("small.") + format);
      // The test has no fixture, so it calls ToolRunner::Run directly with its own folder.
      const ToolRunner::Output run =
          ToolRunner::Run({"export", source, "--format", format, "-o", target}, folder.Path().string());
      ASSERT_EQ(run.exitStatus, 0) << run.err;
      // MP4 pads odd sizes to even ones; these are all even.
      EXPECT_EQ(ProbeEntries(target, "stream=width,height,nb_read_frames"), "width=" + std::to_string(c.width) + "\nheight=" +
                                                std::to_string(c.height) + "\nnb_read_frames=3\n");
    }
  }
}

TEST_F(ExportCommandTest, AdvCompressionIsLagarith16) {
  const std::string target = folder_.File("small.adv");
  // --first 3 keeps source frames 3 and 4, hence the frame count of 2 checked below.
  ASSERT_EQ(Export("adv", target, {"--compress", "--first", "3"}).exitStatus, 0);
  const ToolRunner::Output info = Tool({"info", target});
  EXPECT_NE(info.out.find(R"("compression": "LAGARITH16")"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find(R"("frame_count": 2)"), std::string::npos) << info.out;
  // The first exported frame is the source's third, pixel for pixel.
  const nlohmann::ordered_json copied = Tool({"frame", target, "0"}).Json();
  const nlohmann::ordered_json original = Tool({"frame", source_, "2"}).Json();
  ASSERT_TRUE(copied.contains("pixels_sha256")) << copied.dump();
  EXPECT_EQ(copied["pixels_sha256"], original["pixels_sha256"]);
  EXPECT_EQ(copied["start_timestamp"], original["start_timestamp"]);
}

// Each case must exit with status 2, write something to stderr and nothing to stdout. The cases
// include out-of-range values, options that do not fit the format, a FITS target without
// [FRAMENR], equal levels, a 0 first frame, a reversed range and a missing -o.
TEST_F(ExportCommandTest, UsageErrors) {
  const std::string ser = folder_.File("u.ser");
  const std::vector<std::vector<std::string>> cases = {
      {"--format", "mp4", "-o", ser, "--bitrate", "999"},
      {"--format", "mp4", "-o", ser, "--bitrate", "20001"},
      {"--format", "mp4", "-o", ser, "--time-scale", "0"},
      {"--format", "mp4", "-o", ser, "--time-scale", "101"},
      {"--format", "ser", "-o", ser, "--compress"},
      {"--format", "ser", "-o", ser, "--bitrate", "5000"},
      {"--format", "fits", "-o", folder_.File("x[FRAMENR].fit"), "--overflow"},
      {"--format", "ser", "-o", ser, "--black", "500", "--white", "500"},
      {"--format", "ser", "-o", ser, "--white", "70000"},
      {"--format", "adv", "-o", ser, "--black", "10"},
      {"--format", "fits", "-o", folder_.File("plain.fit")},
      {"--format", "bmp", "-o", ser},
      {"--format", "ser", "-o", ser, "--first", "0"},
      {"--format", "ser", "-o", ser, "--first", "3", "--last", "2"},
      {"--format", "ser"},
  };
  for (const std::vector<std::string>& options : cases) {
    std::vector<std::string> arguments = {"export", source_};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const ToolRunner::Output run = Tool(arguments);
    std::string line;
    for (const std::string& option : options) line += option + " ";
    EXPECT_EQ(run.exitStatus, 2) << line << run.err;
    EXPECT_FALSE(run.err.empty()) << line;
    EXPECT_TRUE(run.out.empty()) << line;
  }
  // Since each case is rejected before writing, u.ser must never have been created.
  EXPECT_FALSE(std::filesystem::exists(ser));
}

TEST_F(ExportCommandTest, FailuresExitWithAMessageAndLeaveNoCutTarget) {
  AdvFileSpec broken = Sky();
  // Corrupts the third frame, which the "unreadable frame" case expects to be reported as "frame
  // 3".
  broken.frames[2].magic = 0;
  SmallRecording::Write(broken, folder_.File("broken.adv"));
  // The name take-00002.adv is what the pattern take-[FRAMENR].adv produces for output frame 2.
  // The FITS case must detect the clash before it writes take-00001.adv.
  SmallRecording::Write(Sky(), folder_.File("take-00002.adv"));
  const std::vector<uint8_t> sourceBefore = ReadFileBytes(source_);
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string message;
    std::string absent;
  };
  // `absent` names a file that must not exist after the failure; an empty value skips that check.
  // An empty `message` is found at position 0 of any stderr, so only the "tavrin: " prefix is
  // checked for that case.
  const Case cases[] = {
      {"missing folder", {"export", source_, "--format", "ser", "-o", folder_.File("no/x.ser")}, "Cannot create", ""},
      {"adv into a missing folder",
       {"export", source_, "--format", "adv", "-o", folder_.File("no/x.adv")},
       "Cannot create " + folder_.File("no/x.adv") + ": No such file or directory", ""},
      {"adv onto a full disk", {"export", source_, "--format", "adv", "-o", "/dev/full"}, "No space left on device", ""},
      {"source as target", {"export", source_, "--format", "ser", "-o", source_}, "source file itself", ""},
      {"source in the fits series",
       {"export", folder_.File("take-00002.adv"), "--format", "fits", "-o", folder_.File("take-[FRAMENR].adv")},
       "source file itself", folder_.File("take-00001.adv")},
      {"range past the end", {"export", source_, "--format", "ser", "-o", folder_.File("r.ser"), "--last", "5"},
       "1 to 4", folder_.File("r.ser")},
      {"unreadable frame", {"export", folder_.File("broken.adv"), "--format", "avi", "-o", folder_.File("b.avi")},
       "frame 3", folder_.File("b.avi")},
      {"not a recording", {"export", folder_.File("run0.out"), "--format", "ser", "-o", folder_.File("n.ser")}, "", ""},
  };
  // The non-recording file is written before the loop, so it exists when its case runs.
  std::ofstream(folder_.File("run0.out")) << "text";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRunner::Output run = Tool(c.arguments);
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find("tavrin: "), std::string::npos);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // The system's reason, not a Windows error code.
    EXPECT_EQ(run.err.find("0x"), std::string::npos) << run.err;
    if (!c.absent.empty()) {
      EXPECT_FALSE(std::filesystem::exists(c.absent));
    }
    // Checked after every case, including the one where the source is given as the target, to show
    // the source file was never modified.
    EXPECT_EQ(ReadFileBytes(source_), sourceBefore);
  }
}

// The sky recording Lagarith16-compressed, with frame number `damaged`
// (counted from 1; 0 for none) carrying a malformed frequency table.
AdvFileSpec CompressedSky(int frames, int damaged) {
  AdvFileSpec description = Sky(frames);
  // Tags the first layout as LAGARITH16 so the reader decodes the compressed payloads built below.
  description.layouts[0].tags = {{"SECTION-DATA-COMPRESSION", "LAGARITH16"}};
  for (int n = 0; n < frames; ++n) {
    description.frames[n].payload = AdvFileBuilder::Lagarith16Payload(SkyPixels(n), kW, kH);
  }
  // `damaged` counts from 1, so its payload sits at index damaged - 1. Only that frame's payload
  // is replaced by the fixed short byte sequence.
  if (damaged > 0) description.frames[damaged - 1].payload = {0x01, 0x00, 0x05, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00};
  return description;
}

size_t FitsFiles(const TempDir& folder, const std::string& prefix) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    // Only the folder's top level is scanned, and every entry whose file name starts with `prefix`
    // is counted.
    count += entry.path().filename().string().starts_with(prefix) ? 1 : 0;
  }
  return count;
}

TEST_F(ExportCommandTest, DamagedFramesFailTheExportUnlessSkipped) {
  const std::string damaged = folder_.File("damaged.adv");
  struct Case {
    const char* format;
    const char* target;
    int damagedFrame;
  };
  // Each recording has 6 frames. Damage in frame 1 tests that levels come from frame 2, and damage
  // in frame 6 tests losing the last frame of a FITS series.
  const Case cases[] = {{"adv", "d.adv", 3},           {"ser", "d.ser", 3}, {"fits", "d3-[FRAMENR].fit", 3},
                        {"avi", "d.avi", 3},           {"mp4", "d.mp4", 3},
                        // The rendering levels come from the first frame that can be read.
                        {"avi", "first.avi", 1},       {"fits", "d6-[FRAMENR].fit", 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.damagedFrame));
    // The source is rewritten for every case, so each case's damage is independent of the previous
    // ones.
    SmallRecording::Write(CompressedSky(6, c.damagedFrame), damaged);
    const std::string target = folder_.File(c.target);
    const std::vector<std::string> base = {"export", damaged, "--format", c.format, "-o", target};
    const std::string frameText = "frame " + std::to_string(c.damagedFrame);

    // By default nothing is left out silently: the export fails with the reason.
    const ToolRunner::Output failed = Tool(base);
    EXPECT_EQ(failed.exitStatus, 1);
    EXPECT_TRUE(failed.out.empty()) << failed.out;
    EXPECT_NE(failed.err.find(frameText + ": Invalid frame data"), std::string::npos) << failed.err;

    std::vector<std::string> skipping = base;
    skipping.push_back("--skip-damaged");
    const ToolRunner::Output run = Tool(skipping);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // One of six frames is skipped, so 5 are written. The skipped list holds 1-based frame numbers
    // and sits between "frames_written" and "output".
    EXPECT_EQ(run.Json().dump(), R"({"frames_written":5,"frames_skipped":[)" + std::to_string(c.damagedFrame) +
                                     R"(],"output":")" + target + R"("})");
    // The damaged frame is still reported on stderr even when the export succeeds.
    EXPECT_NE(run.err.find(frameText + ": Invalid frame data"), std::string::npos) << run.err;

    // The frames after the damaged one are there.
    const std::string format = c.format;
    if (format == "ser") {
      const std::vector<uint8_t> ser = ReadFileBytes(target);
      // The size is 178 + 5 x 65536 + 5 x 8 bytes. With frame 3 dropped, output frames 1, 2 and 4
      // hold source indices 1, 3 and 5.
      ASSERT_EQ(ser.size(), 178u + 5 * kW * kH * 2 + 5 * 8);
      EXPECT_EQ(SerFrame(ser, 1), SkyPixels(1));
      EXPECT_EQ(SerFrame(ser, 2), SkyPixels(3));
      EXPECT_EQ(SerFrame(ser, 4), SkyPixels(5));
    } else if (format == "adv") {
      const ToolRunner::Output info = Tool({"info", target});
      EXPECT_NE(info.out.find(R"("frame_count": 5)"), std::string::npos) << info.out;
      // The last output frame (0-based index 4) must be source frame 6, i.e. SkyPixels(5).
      const nlohmann::ordered_json copied = Tool({"frame", target, "4"}).Json();
      EXPECT_EQ(copied["pixels_sha256"], SmallRecording::Sha256OfPixels(SkyPixels(5))) << copied.dump();
    } else if (format == "fits") {
      // The prefix "d3-" or "d6-" keeps the two FITS cases' files from being counted together.
      const std::string prefix = std::string(c.target).substr(0, 3);
      EXPECT_EQ(FitsFiles(folder_, prefix), 5u);
    } else {
      EXPECT_NE(Probe(target).find("nb_read_frames=5\n"), std::string::npos) << Probe(target);
    }
  }

  // Without --skip-damaged the JSON has no list; with it and nothing
  // damaged the list is empty.
  SmallRecording::Write(CompressedSky(3, 0), damaged);
  // With nothing damaged and --skip-damaged given, "frames_skipped" appears as an empty array.
  const ToolRunner::Output clean = Tool({"export", damaged, "--format", "ser", "-o", folder_.File("c.ser"), "--skip-damaged"});
  ASSERT_EQ(clean.exitStatus, 0) << clean.err;
  EXPECT_EQ(clean.Json()["frames_skipped"].dump(), "[]");
}

TEST_F(ExportCommandTest, NothingReadableIsAFailure) {
  AdvFileSpec description = CompressedSky(2, 1);
  // Giving frame 2 frame 1's damaged payload leaves no readable frame at all.
  description.frames[1].payload = description.frames[0].payload;
  SmallRecording::Write(description, folder_.File("dead.adv"));
  const ToolRunner::Output run =
      Tool({"export", folder_.File("dead.adv"), "--format", "ser", "-o", folder_.File("dead.ser"), "--skip-damaged"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("no frame of the range could be read"), std::string::npos) << run.err;
  // The failed export must leave no dead.ser behind.
  EXPECT_FALSE(std::filesystem::exists(folder_.File("dead.ser")));
}

// What FITS readers make of an exported frame: fitsverify passes it, and
// astropy's array has the picture's bottom row first (origin 'lower' plots
// it upright), so flipped it is the frame as `frame --pgm` writes it, top
// row first. The three dates parse as UTC times to the microsecond, the
// exposure and half of it apart, and the observer's Latin-1 name is spelt
// in ASCII.
TEST_F(ExportCommandTest, FitsReadersSeeTheFrameUprightWithItsTimesAndObserver) {
  // ASSERT makes the test fail, not skip, when fitsverify or python3 is missing.
  ASSERT_TRUE(tavrintest::ShellCommand::Available("fitsverify"));
  ASSERT_TRUE(tavrintest::ShellCommand::Available("/usr/bin/python3"));
  AdvFileSpec description = Sky(2);
  description.systemMetadata = {{"AUTHOR", "Tester"}, {"OBSERVER", "J. M\xFCller"}, {"OBJNAME", "Sky"}};
  // Between two microseconds: 2025-11-05T00:53:20.041234567.
  description.frames[1].startTimestamp += 1'234'567;
  description.frames[1].midTimestamp += 1'234'567;
  SmallRecording::Write(description, source_);
  // A single-frame export numbers its only file 00001, whatever its source frame.
  ASSERT_EQ(Export("fits", folder_.File("f-[FRAMENR].fit"), {"--first", "2", "--last", "2"}).exitStatus, 0);
  // "frame" counts from 0, so index 1 is the same source frame that was exported to FITS.
  const ToolRunner::Output frame = Tool({"frame", source_, "1", "--pgm", folder_.File("f.pgm")});
  ASSERT_EQ(frame.exitStatus, 0) << frame.err;

  const std::string fits = folder_.File("f-00001.fit");
  const tavrintest::ShellCommand::Output verify =
      tavrintest::ShellCommand::Run("fitsverify -q " + tavrintest::ShellCommand::Quoted(fits));
  EXPECT_EQ(verify.status, 0) << verify.text;
  // The script splits the PGM into its magic, size and maxval lines plus big-endian 16-bit data.
  // It prints whether the shapes match and whether the flipped FITS equals the PGM, then the times
  // in microseconds with EXPTIME, then the observer and ROWORDER.
  const tavrintest::ShellCommand::Output read = tavrintest::ShellCommand::Run(
      "/usr/bin/python3 -c \"import sys, warnings; import numpy as np\n"
      "from astropy.io import fits; from astropy.time import Time\n"
      "warnings.simplefilter('ignore')\n"
      "raw = open(sys.argv[2], 'rb').read().split(b'\\n', 3)\n"
      "w, h = map(int, raw[1].split())\n"
      "pgm = np.frombuffer(raw[3], dtype='>u2').reshape(h, w)\n"
      "d, hd = fits.getdata(sys.argv[1], header=True)\n"
      "print(d.shape == pgm.shape, np.array_equal(d[::-1], pgm), np.array_equal(d[0], pgm[-1]),"
      " np.array_equal(d, pgm))\n"
      "t = {k: Time(hd[k], format='isot', scale='utc', precision=6) for k in ('DATE-OBS', 'DATE-END', 'DATE-AVG')}\n"
      "print(t['DATE-OBS'].isot, round((t['DATE-END'] - t['DATE-OBS']).sec * 1e6),"
      " round((t['DATE-AVG'] - t['DATE-OBS']).sec * 1e6), hd['EXPTIME'])\n"
      "print(hd['OBSERVER'], hd['ROWORDER'])\" " +
      tavrintest::ShellCommand::Quoted(fits) + " " + tavrintest::ShellCommand::Quoted(folder_.File("f.pgm")));
  ASSERT_EQ(read.status, 0) << read.text;
  // "False" on the first line shows that the FITS data is not simply the PGM without a flip. 40000
  // and 20000 µs are the exposure and half of it.
  EXPECT_EQ(read.text,
            "True True True False\n"
            "2025-11-05T00:53:20.041235 40000 20000 0.04\n"
            "J. Muller BOTTOM-UP\n");
}

// Reading ahead on worker threads changes nothing in what is written.
TEST_F(ExportCommandTest, ReadingAheadWritesWhatDirectReadsWrite) {
  // Nine compressed frames give the worker threads more frames than threads to read ahead.
  SmallRecording::Write(CompressedSky(9, 0), source_);
  struct Case {
    const char* format;
    std::vector<std::string> more;
  };
  const Case cases[] = {{"adv", {"--compress"}}, {"ser", {"--first", "2"}}, {"avi", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::vector<std::vector<uint8_t>> outputs;
    // Outputs from 1, 2 and 5 threads are each compared byte for byte against the single-thread
    // run.
    for (const char* threads : {"1", "2", "5"}) {
      const std::string target = folder_.File(std::string("t") + threads + "." + c.format);
      std::vector<std::string> more = c.more;
      more.insert(more.end(), {"--threads", threads});
      const ToolRunner::Output run = Export(c.format, target, more);
      ASSERT_EQ(run.exitStatus, 0) << run.err;
      outputs.push_back(ReadFileBytes(target));
    }
    // This guards against two empty or truncated outputs comparing equal.
    ASSERT_GT(outputs[0].size(), 1000u);
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0], outputs[2]);
  }
}

}  // namespace
