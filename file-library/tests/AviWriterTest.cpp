#include <gtest/gtest.h>

#include <filesystem>
#include <cstdint>
#include <ostream>
#include <cstring>
#include <string>
#include <vector>

#include "AviWriter.h"
#include "ByteFields.h"
#include "FileContents.h"
#include "TempDir.h"
#include "PartialFiles.h"
#include "VideoProbe.h"

namespace {

using libtavrinfile::AviWriter;
using tavrintest::LittleEndianAt;
using tavrintest::ReadFileBytes;
using tavrintest::TempDir;

std::string FourCc(const std::vector<uint8_t>& file, size_t offset) {
  return std::string(reinterpret_cast<const char*>(file.data() + offset), 4);
}

// A frame as the player renders it for export: grey levels given top row
// first, delivered as 0x00RRGGBB pixels with the last row first.
std::vector<uint32_t> RenderBottomUp(const std::vector<uint8_t>& greyTopDown, uint32_t width, uint32_t height) {
  std::vector<uint32_t> pixels(greyTopDown.size());
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      pixels[(height - 1 - y) * width + x] = greyTopDown[y * width + x] * 0x010101u;
    }
  }
  return pixels;
}

// Writes the frames (already bottom-up) and returns whether every step
// succeeded.
bool WriteAvi(AviWriter& writer, const std::string& path, uint32_t width, uint32_t height,
              const std::vector<std::vector<uint32_t>>& frames) {
  bool ok = writer.Configure(path, width, height, 16);
  ok = writer.StartRecording() && ok;
  for (const auto& frame : frames) ok = writer.AddFrame(frame.data(), 0, 0) && ok;
  return writer.StopRecording() && ok;
}

TEST(AviWriterTest, ThreeFramesOfFourByTwoLaidOutByteForByte) {
  TempDir folder;
  const std::string path = folder.File("three.avi");
  // Frame 0 carries a pure red overflow pixel (kept byte: 0) and a
  // non-grey pixel whose blue component is what the AVI keeps.
  const std::vector<std::vector<uint32_t>> frames = {
      {0x00FF0000, 0x00123456, 0x00010101, 0x00FFFFFF, 0x00808080, 0x00000000, 0x00070707, 0x00FEFEFE},
      {1, 2, 3, 4, 5, 6, 7, 8},
      {0x00A0A0A0, 0x00B0B0B0, 0x00C0C0C0, 0x00D0D0D0, 0x00E0E0E0, 0x00F0F0F0, 0x00101010, 0x00202020},
  };
  AviWriter writer(nullptr);
  writer.SetMicrosecondsPerFrame(40000);
  ASSERT_TRUE(WriteAvi(writer, path, 4, 2, frames)) << writer.ErrorText();

  const std::vector<uint8_t> file = ReadFileBytes(path);
  ASSERT_EQ(file.size(), 2152u);
  EXPECT_EQ(AviWriter::FileSize(4, 2, 3), 2152u);

  const struct {
    size_t offset;
    const char* code;
  } fourCcs[] = {{0, "RIFF"},    {8, "AVI "},    {12, "LIST"},   {20, "hdrl"},   {24, "avih"},   {88, "LIST"},
                 {96, "strl"},   {100, "strh"},  {108, "vids"},  {164, "strf"},  {1236, "JUNK"}, {2036, "LIST"},
                 {2044, "movi"}, {2048, "00db"}, {2064, "00db"}, {2080, "00db"}, {2096, "idx1"}, {2104, "00db"},
                 {2120, "00db"}, {2136, "00db"}};
  for (const auto& field : fourCcs) EXPECT_EQ(FourCc(file, field.offset), field.code) << "at " << field.offset;

  const struct {
    size_t offset;
    uint32_t value;
  } words[] = {
      {4, 2144},     {16, 1216},   {28, 56},     {32, 40000},  {36, 800},     {40, 0},      {44, 16},
      {48, 3},       {52, 0},      {56, 1},      {60, 0},      {64, 4},       {68, 2},      {72, 0},
      {76, 0},       {80, 0},      {84, 0},      {92, 1140},   {104, 56},     {112, 0},     {116, 0},
      {124, 0},      {128, 40000}, {132, 1000000}, {136, 0},   {140, 3},      {144, 32},    {148, 10000},
      {152, 0},      {168, 1064},  {172, 40},    {176, 4},     {180, 2},      {188, 0},     {192, 0},
      {196, 0},      {200, 0},     {204, 0},     {208, 0},     {1240, 792},   {2040, 52},   {2052, 8},
      {2068, 8},     {2084, 8},    {2100, 48},
  };
  for (const auto& field : words) EXPECT_EQ(LittleEndianAt<uint32_t>(file, field.offset), field.value) << "at " << field.offset;

  const struct {
    size_t offset;
    uint16_t value;
  } halves[] = {{120, 0}, {122, 0}, {156, 0}, {158, 0}, {160, 4}, {162, 2}, {184, 1}, {186, 8}};
  for (const auto& field : halves) EXPECT_EQ(LittleEndianAt<uint16_t>(file, field.offset), field.value) << "at " << field.offset;

  for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(LittleEndianAt<uint32_t>(file, 212 + 4 * i), i * 0x010101u) << "palette entry " << i;
  for (size_t i = 1244; i < 2036; ++i) ASSERT_EQ(file[i], 0) << "JUNK filler at " << i;

  for (size_t f = 0; f < frames.size(); ++f) {
    for (size_t k = 0; k < 8; ++k) {
      EXPECT_EQ(file[2056 + 16 * f + k], frames[f][k] & 0xFF) << "frame " << f << " byte " << k;
    }
    const size_t entry = 2104 + 16 * f;
    EXPECT_EQ(LittleEndianAt<uint32_t>(file, entry + 4), 16u);
    EXPECT_EQ(LittleEndianAt<uint32_t>(file, entry + 8), 4 + 16 * f);
    EXPECT_EQ(LittleEndianAt<uint32_t>(file, entry + 12), 8u);
  }
}

// Colour pixels (overflow marking, marker colours) keep their blue byte,
// whether they fall into the wide or the narrow part of the conversion.
TEST(AviWriterTest, KeepsTheBlueByteOfEveryPixel) {
  TempDir folder;
  const std::string path = folder.File("colour.avi");
  constexpr uint32_t kWidth = 20;
  constexpr uint32_t kHeight = 3;
  std::vector<uint32_t> frame(kWidth * kHeight);
  for (uint32_t k = 0; k < frame.size(); ++k) frame[k] = (k * 7 + 1) << 16 | (255 - k) << 8 | (k * 3 + 40);
  frame[5] = 0x00FF0000;
  frame[50] = 0x00FF0000;
  AviWriter writer(nullptr);
  ASSERT_TRUE(WriteAvi(writer, path, kWidth, kHeight, {frame})) << writer.ErrorText();
  const std::vector<uint8_t> file = ReadFileBytes(path);
  ASSERT_EQ(file.size(), AviWriter::FileSize(kWidth, kHeight, 1));
  for (uint32_t k = 0; k < frame.size(); ++k) EXPECT_EQ(file[2056 + k], frame[k] & 0xFF) << "pixel " << k;
  EXPECT_EQ(file[2056 + 5], 0);
  EXPECT_EQ(file[2056 + 50], 0);
}

struct TimingCase {
  const char* name;
  int64_t microseconds;
  uint32_t width;
  uint32_t height;
  uint32_t storedMicroseconds;
  uint32_t maxBytesPerSecond;
};

void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

class AviTimingTest : public testing::TestWithParam<TimingCase> {};

TEST_P(AviTimingTest, FrameDurationAndByteRate) {
  const TimingCase& c = GetParam();
  TempDir folder;
  const std::string path = folder.File("timing.avi");
  AviWriter writer(nullptr);
  writer.SetMicrosecondsPerFrame(c.microseconds);
  ASSERT_TRUE(WriteAvi(writer, path, c.width, c.height, {})) << writer.ErrorText();
  const std::vector<uint8_t> file = ReadFileBytes(path);
  ASSERT_EQ(file.size(), AviWriter::FileSize(c.width, c.height, 0));
  EXPECT_EQ(LittleEndianAt<uint32_t>(file, 32), c.storedMicroseconds);
  EXPECT_EQ(LittleEndianAt<uint32_t>(file, 128), c.storedMicroseconds);
  EXPECT_EQ(LittleEndianAt<uint32_t>(file, 36), c.maxBytesPerSecond);
  EXPECT_EQ(LittleEndianAt<uint32_t>(file, 144), c.width * c.height * 4);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AviTimingTest,
    testing::Values(TimingCase{"TwentyFiveFps", 40000, 640, 480, 40000, 30720000},
                    TimingCase{"SingleFrameSourceDefault", 100000, 4, 2, 100000, 320},
                    // Equal first and last timestamps: 0 would divide by zero.
                    TimingCase{"ZeroIsOne", 0, 2, 2, 1, 16000000},
                    TimingCase{"NegativeIsOne", -40000, 2, 2, 1, 16000000},
                    TimingCase{"ByteRatePastThirtyTwoBitsIsCapped", 1, 640, 480, 1, 0xFFFFFFFFu},
                    TimingCase{"DurationPastThirtyTwoBitsIsCapped", int64_t{1} << 40, 4, 2, 0xFFFFFFFFu, 0}),
    [](const testing::TestParamInfo<TimingCase>& info) { return std::string(info.param.name); });

struct ReadBackCase {
  const char* name;
  uint32_t width;
  uint32_t height;
  uint32_t frames;
};

void PrintTo(const ReadBackCase& c, std::ostream* os) { *os << c.name; }

class AviReadBackTest : public testing::TestWithParam<ReadBackCase> {};

// FFmpeg reads the file as an 8-bit palettised video of the right size and
// length, and decodes every frame upright to the grey levels given.
TEST_P(AviReadBackTest, FfmpegDecodesTheFramesUprightInGrey) {
  const ReadBackCase& c = GetParam();
  TempDir folder;
  const std::string path = folder.File("readback.avi");
  std::vector<uint8_t> expected;
  std::vector<std::vector<uint32_t>> frames;
  for (uint32_t f = 0; f < c.frames; ++f) {
    std::vector<uint8_t> grey(c.width * c.height);
    for (uint32_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 37 + f * 101 + (i / c.width) * 3);
    for (uint8_t level : grey) expected.insert(expected.end(), {level, level, level});
    frames.push_back(RenderBottomUp(grey, c.width, c.height));
  }
  AviWriter writer(nullptr);
  writer.SetMicrosecondsPerFrame(40000);
  ASSERT_TRUE(WriteAvi(writer, path, c.width, c.height, frames)) << writer.ErrorText();

  const tavrintest::ProbeResult probe = tavrintest::Probe(path);
  ASSERT_EQ(probe.exitCode, 0) << "ffprobe failed";
  ASSERT_EQ(probe.info["streams"].size(), 1u);
  const auto& stream = probe.info["streams"][0];
  EXPECT_EQ(stream["codec_type"], "video");
  EXPECT_EQ(stream["codec_name"], "rawvideo");
  EXPECT_EQ(stream["pix_fmt"], "pal8");
  EXPECT_EQ(stream["width"], c.width);
  EXPECT_EQ(stream["height"], c.height);
  EXPECT_EQ(stream["nb_read_frames"], std::to_string(c.frames));
  EXPECT_EQ(stream["avg_frame_rate"], "25/1");

  EXPECT_EQ(tavrintest::DecodeRgb(path), expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, AviReadBackTest,
                         testing::Values(ReadBackCase{"FourByTwo", 4, 2, 3}, ReadBackCase{"OddSize", 7, 5, 4},
                                         ReadBackCase{"Vga", 640, 480, 2}),
                         [](const testing::TestParamInfo<ReadBackCase>& info) { return std::string(info.param.name); });

// More frames than the fixed table of one million entries would have held.
TEST(AviWriterTest, OffsetTableGrowsPastAMillionFrames) {
  TempDir folder;
  const std::string path = folder.File("long.avi");
  constexpr uint32_t kFrames = 1000001;
  AviWriter writer(nullptr);
  ASSERT_TRUE(writer.Configure(path, 1, 1, 16));
  ASSERT_TRUE(writer.StartRecording());
  bool ok = true;
  for (uint32_t f = 0; f < kFrames; ++f) {
    const uint32_t pixel = f & 0xFF;
    ok = writer.AddFrame(&pixel, 0, 0) && ok;
  }
  ASSERT_TRUE(writer.StopRecording() && ok) << writer.ErrorText();

  const std::vector<uint8_t> file = ReadFileBytes(path);
  ASSERT_EQ(file.size(), AviWriter::FileSize(1, 1, kFrames));
  EXPECT_EQ(LittleEndianAt<uint32_t>(file, 48), kFrames);
  EXPECT_EQ(LittleEndianAt<uint32_t>(file, 140), kFrames);
  const size_t index = 2048 + size_t{kFrames} * 9;
  EXPECT_EQ(FourCc(file, index), "idx1");
  EXPECT_EQ(LittleEndianAt<uint32_t>(file, index + 4), kFrames * 16);
  const size_t lastEntry = index + 8 + size_t{kFrames - 1} * 16;
  EXPECT_EQ(FourCc(file, lastEntry), "00db");
  EXPECT_EQ(LittleEndianAt<uint32_t>(file, lastEntry + 8), 4 + (kFrames - 1) * 9);
  EXPECT_EQ(file[2048 + (kFrames - 1) * 9 + 8], (kFrames - 1) & 0xFF);
}

// The writer refuses the frame that would pass the size limit and leaves a
// finished file with the frames before it.
TEST(AviWriterTest, FrameThatWouldPassTheSizeLimitStopsTheExport) {
  TempDir folder;
  const std::string path = folder.File("limit.avi");
  AviWriter writer(nullptr);
  writer.SetMicrosecondsPerFrame(40000);
  writer.SetMaximumFileSize(AviWriter::FileSize(4, 2, 3));
  ASSERT_TRUE(writer.Configure(path, 4, 2, 16));
  ASSERT_TRUE(writer.StartRecording());
  const std::vector<uint32_t> frame(8, 0x00404040);
  for (int f = 0; f < 3; ++f) ASSERT_TRUE(writer.AddFrame(frame.data(), 0, 0)) << writer.ErrorText();
  EXPECT_FALSE(writer.AddFrame(frame.data(), 0, 0));
  EXPECT_NE(writer.ErrorText().find("size limit"), std::string::npos) << writer.ErrorText();
  EXPECT_FALSE(writer.StopRecording());
  // A failed recording is no file: nothing takes the target's name.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(tavrintest::PartialFilesIn(folder.Path()), std::vector<std::string>{});
}

struct FailureCase {
  const char* name;
  std::string path;  // "" = a file in the scratch folder
  uint32_t width;
  uint32_t height;
  size_t frames;
  const char* textPart;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class AviFailureTest : public testing::TestWithParam<FailureCase> {};

// Targets that cannot be created, sizes the format cannot hold and failing
// writes are reported, never taken for success.
TEST_P(AviFailureTest, IsReportedWithItsReason) {
  const FailureCase& c = GetParam();
  TempDir folder;
  const std::string path = c.path.empty() ? folder.File("target.avi") : c.path;
  AviWriter writer(nullptr);
  std::vector<std::vector<uint32_t>> frames(c.frames, std::vector<uint32_t>(size_t{c.width} * c.height, 0x00333333));
  EXPECT_FALSE(WriteAvi(writer, path, c.width, c.height, frames));
  EXPECT_TRUE(writer.Failed());
  EXPECT_NE(writer.ErrorText().find(c.textPart), std::string::npos) << writer.ErrorText();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AviFailureTest,
    testing::Values(FailureCase{"MissingFolder", "/nonexistent-tavrin-folder/x.avi", 4, 2, 1, "No such file"},
                    // Buffered writes fail only once enough data has gone out.
                    FailureCase{"DiskFull", "/dev/full", 640, 480, 50, "No space left"},
                    FailureCase{"ZeroWidth", "", 0, 2, 1, "1 to 65535"},
                    FailureCase{"TooHigh", "", 4, 70000, 1, "1 to 65535"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
