#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdint>
#include <ostream>
#include <cstring>
#include <string>
#include <vector>

#include "AviWriter.h"
#include "ByteFields.h"
#include "FileContents.h"
#include "ShellCommand.h"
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
  // Frame 0 carries a pure red overflow pixel (the red entry, 253), a
  // bluish pixel (no colour of the player: the grey of its mean, 52) and
  // grey 254, whose entry went to green (written as 255).
  const std::vector<std::vector<uint32_t>> frames = {
      {0x00FF0000, 0x00123456, 0x00010101, 0x00FFFFFF, 0x00808080, 0x00000000, 0x00070707, 0x00FEFEFE},
      {0x00010101, 0x00020202, 0x00030303, 0x00040404, 0x00050505, 0x00060606, 0x00070707, 0x00080808},
      {0x00A0A0A0, 0x00B0B0B0, 0x00C0C0C0, 0x00D0D0D0, 0x00E0E0E0, 0x00F0F0F0, 0x00101010, 0x00202020},
  };
  const uint8_t stored[3][8] = {{253, 52, 1, 255, 128, 0, 7, 255},
                                {1, 2, 3, 4, 5, 6, 7, 8},
                                {0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0x10, 0x20}};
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

  // The grey ramp, with the player's yellow, red and green in 252 to 254.
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t colour = i == 252 ? 0x00FFFF00u : i == 253 ? 0x00FF0000u : i == 254 ? 0x0000FF00u : i * 0x010101u;
    EXPECT_EQ(LittleEndianAt<uint32_t>(file, 212 + 4 * i), colour) << "palette entry " << i;
  }
  for (size_t i = 1244; i < 2036; ++i) ASSERT_EQ(file[i], 0) << "JUNK filler at " << i;

  for (size_t f = 0; f < frames.size(); ++f) {
    for (size_t k = 0; k < 8; ++k) {
      EXPECT_EQ(file[2056 + 16 * f + k], stored[f][k]) << "frame " << f << " byte " << k;
    }
    const size_t entry = 2104 + 16 * f;
    EXPECT_EQ(LittleEndianAt<uint32_t>(file, entry + 4), 16u);
    EXPECT_EQ(LittleEndianAt<uint32_t>(file, entry + 8), 4 + 16 * f);
    EXPECT_EQ(LittleEndianAt<uint32_t>(file, entry + 12), 8u);
  }
}

// The colours the player draws over the grey picture each show in their
// own palette entry, as ffmpeg decodes them, wherever they fall in a frame
// (the writer converts 16 grey pixels at a time and the rest one by one).
TEST(AviWriterTest, OverflowAndMarkerColoursKeepTheirColour) {
  struct Case {
    const char* name;
    uint32_t pixel;     // 0x00RRGGBB as the player renders it
    uint8_t entry;      // palette index stored
    uint32_t decoded;   // 0x00RRGGBB that ffmpeg shows
  };
  const Case cases[] = {
      {"overflow red", 0x00FF0000, 253, 0x00FF0000},
      {"overflow red below white", 0x00990000, 253, 0x00FF0000},
      {"overflow yellow", 0x00FFFF00, 252, 0x00FFFF00},
      {"overflow yellow below white", 0x00E9E900, 252, 0x00FFFF00},
      {"green marker", 0x0000FF00, 254, 0x0000FF00},
      {"white marker", 0x00FFFFFF, 255, 0x00FFFFFF},
      {"yellow marker at 50 % over grey 64", 0x00A0A020, 252, 0x00FFFF00},
      {"red text edge", 0x00800000, 253, 0x00FF0000},
      {"yellow marker at 10 % over grey 100", 0x0074745A, 107, 0x006B6B6B},
      {"blue, no colour of the player", 0x000000FF, 85, 0x00555555},
      {"grey 251", 0x00FBFBFB, 251, 0x00FBFBFB},
      {"grey 252", 0x00FCFCFC, 251, 0x00FBFBFB},
      {"grey 253", 0x00FDFDFD, 255, 0x00FFFFFF},
      {"grey 254", 0x00FEFEFE, 255, 0x00FFFFFF},
      {"black", 0x00000000, 0, 0x00000000},
  };
  constexpr uint32_t kWidth = 40;
  constexpr uint32_t kHeight = 3;
  // Row 0 (stored first, the picture's bottom row): every case, in the
  // first block of 16; row 1: the grey cases in the all-grey block of
  // pixels 48 to 63; row 2: every case again, reaching into the scalar
  // tail (pixels 112 to 119).
  std::vector<uint32_t> frame(kWidth * kHeight, 0x00303030);
  const size_t count = std::size(cases);
  ASSERT_LE(count, 16u);
  size_t greys = 0;
  for (size_t i = 0; i < count; ++i) {
    frame[i] = cases[i].pixel;
    if (cases[i].pixel == (cases[i].pixel & 0xFF) * 0x010101u) frame[48 + greys++] = cases[i].pixel;
    frame[kWidth * kHeight - 1 - i] = cases[i].pixel;
  }
  ASSERT_GE(greys, 5u);
  TempDir folder;
  const std::string path = folder.File("colour.avi");
  AviWriter writer(nullptr);
  ASSERT_TRUE(WriteAvi(writer, path, kWidth, kHeight, {frame})) << writer.ErrorText();
  const std::vector<uint8_t> file = ReadFileBytes(path);
  ASSERT_EQ(file.size(), AviWriter::FileSize(kWidth, kHeight, 1));
  // ffmpeg shows the stored rows the other way round: row 2 on top.
  const std::vector<uint8_t> rgb = tavrintest::DecodeRgb(path);
  ASSERT_EQ(rgb.size(), size_t{kWidth} * kHeight * 3);
  const auto decodedAt = [&](size_t k) {
    const size_t shown = (kHeight - 1 - k / kWidth) * kWidth + k % kWidth;
    return uint32_t{rgb[3 * shown]} << 16 | uint32_t{rgb[3 * shown + 1]} << 8 | rgb[3 * shown + 2];
  };
  for (size_t k = 0; k < frame.size(); ++k) {
    const auto found = std::find_if(std::begin(cases), std::end(cases), [&](const Case& c) { return c.pixel == frame[k]; });
    const uint8_t entry = found != std::end(cases) ? found->entry : 0x30;
    const uint32_t decoded = found != std::end(cases) ? found->decoded : 0x00303030u;
    SCOPED_TRACE(found != std::end(cases) ? found->name : "grey 48");
    EXPECT_EQ(file[2056 + k], entry) << "pixel " << k;
    EXPECT_EQ(decodedAt(k), decoded) << "pixel " << k;
  }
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

// A strict walk of a RIFF AVI file, as a reader that goes chunk by chunk
// rather than by the index reads it: every chunk's size within its parent,
// a zero pad byte after each chunk of odd size, lists ending exactly where
// their size says, the header list and stream list where they belong, and
// idx1 entries that name each frame chunk by its offset from the "movi"
// type and its size. What is wrong goes into `problems`.
struct RiffWalk {
  std::vector<std::string> problems;
  std::vector<uint32_t> frameOffsets;  // of each 00db chunk, from the movi type
  std::vector<uint32_t> frameSizes;
  std::vector<std::vector<uint8_t>> frames;
  uint32_t totalFrames = 0;   // avih
  uint32_t streamLength = 0;  // strh
  size_t moviType = 0;

  static RiffWalk Of(const std::vector<uint8_t>& file) {
    RiffWalk walk;
    if (file.size() < 12 || FourCc(file, 0) != "RIFF" || FourCc(file, 8) != "AVI ") {
      walk.problems.push_back("no RIFF AVI header");
      return walk;
    }
    if (LittleEndianAt<uint32_t>(file, 4) != file.size() - 8) walk.problems.push_back("RIFF size is not file size - 8");
    walk.List(file, "AVI ", 12, file.size());
    walk.CheckIndex(file);
    return walk;
  }

 private:
  bool idx1Seen_ = false;
  std::vector<uint8_t> idx1_;

  void Problem(const std::string& text, size_t at) { problems.push_back(text + " at " + std::to_string(at)); }

  // The chunks of a list whose children lie in [from, to).
  void List(const std::vector<uint8_t>& file, const std::string& type, size_t from, size_t to) {
    size_t at = from;
    while (at < to) {
      if (to - at < 8) {
        Problem("chunk header cut by the end of list " + type, at);
        return;
      }
      const std::string id = FourCc(file, at);
      const uint32_t size = LittleEndianAt<uint32_t>(file, at + 4);
      const size_t data = at + 8;
      if (size > to - data) {
        Problem("chunk " + id + " of " + std::to_string(size) + " bytes passes the end of list " + type, at);
        return;
      }
      const size_t end = data + size;
      if (size % 2 == 1) {
        if (end >= to) {
          Problem("no pad byte after odd chunk " + id, at);
          return;
        }
        if (file[end] != 0) Problem("pad byte after " + id + " is not 0", end);
      }
      Chunk(file, type, id, at, data, size);
      at = end + size % 2;
    }
    if (at != to) Problem("list " + type + " does not end where its size says", at);
  }

  void Chunk(const std::vector<uint8_t>& file, const std::string& parent, const std::string& id, size_t at,
             size_t data, uint32_t size) {
    if (id == "LIST") {
      if (size < 4) return Problem("LIST without a type", at);
      const std::string type = FourCc(file, data);
      const bool placed = (type == "hdrl" || type == "movi") ? parent == "AVI " : type == "strl" ? parent == "hdrl" : false;
      if (!placed) Problem("LIST " + type + " inside " + parent, at);
      if (type == "movi") moviType = data;
      List(file, type, data + 4, data + size);
    } else if (id == "avih") {
      if (parent != "hdrl" || size != 56) return Problem("avih misplaced or sized " + std::to_string(size), at);
      totalFrames = LittleEndianAt<uint32_t>(file, data + 16);
    } else if (id == "strh") {
      if (parent != "strl" || size != 56) return Problem("strh misplaced or sized " + std::to_string(size), at);
      streamLength = LittleEndianAt<uint32_t>(file, data + 32);
    } else if (id == "strf") {
      if (parent != "strl" || size != 40 + 1024) Problem("strf misplaced or sized " + std::to_string(size), at);
    } else if (id == "00db") {
      if (parent != "movi") return Problem("frame chunk outside movi", at);
      frameOffsets.push_back(static_cast<uint32_t>(at - moviType));
      frameSizes.push_back(size);
      frames.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(data),
                          file.begin() + static_cast<std::ptrdiff_t>(data + size));
    } else if (id == "idx1") {
      if (parent != "AVI " || moviType == 0) return Problem("idx1 misplaced", at);
      idx1Seen_ = true;
      idx1_.assign(file.begin() + static_cast<std::ptrdiff_t>(data),
                   file.begin() + static_cast<std::ptrdiff_t>(data + size));
    } else if (id != "JUNK") {
      Problem("unexpected chunk " + id + " in " + parent, at);
    }
  }

  void CheckIndex(const std::vector<uint8_t>& file) {
    if (moviType == 0) return problems.push_back("no movi list");
    if (!idx1Seen_) return problems.push_back("no idx1");
    if (idx1_.size() != frameOffsets.size() * 16) return problems.push_back("idx1 entries do not match the frames");
    for (size_t i = 0; i < frameOffsets.size(); ++i) {
      const size_t entry = i * 16;
      if (FourCc(idx1_, entry) != "00db" || LittleEndianAt<uint32_t>(idx1_, entry + 4) != 16 ||
          LittleEndianAt<uint32_t>(idx1_, entry + 8) != frameOffsets[i] ||
          LittleEndianAt<uint32_t>(idx1_, entry + 12) != frameSizes[i]) {
        problems.push_back("idx1 entry " + std::to_string(i) + " does not name frame chunk " + std::to_string(i));
      }
      // The offset leads to that chunk's header in the file itself.
      const size_t header = moviType + LittleEndianAt<uint32_t>(idx1_, entry + 8);
      if (header + 8 > file.size() || FourCc(file, header) != "00db") {
        problems.push_back("idx1 entry " + std::to_string(i) + " points at no frame chunk");
      }
    }
    if (totalFrames != frameOffsets.size() || streamLength != frameOffsets.size()) {
      problems.push_back("frame counts of avih/strh differ from the frame chunks");
    }
  }
};

struct ReadBackCase {
  const char* name;
  uint32_t width;
  uint32_t height;
  uint32_t frames;
};

void PrintTo(const ReadBackCase& c, std::ostream* os) { *os << c.name; }

class AviReadBackTest : public testing::TestWithParam<ReadBackCase> {};

// Frames of odd and even pixel counts: a strict chunk walk finds every
// chunk where it belongs, padded when odd and indexed right; FFmpeg reads
// the file as an 8-bit palettised video of the right size and length, also
// when it ignores the index and walks the chunks, and decodes every frame
// upright to the grey levels given.
TEST_P(AviReadBackTest, StrictChunkWalkAndFfmpegReadEveryFrame) {
  const ReadBackCase& c = GetParam();
  TempDir folder;
  const std::string path = folder.File("readback.avi");
  std::vector<uint8_t> expected;
  std::vector<std::vector<uint32_t>> frames;
  std::vector<std::vector<uint8_t>> stored;
  for (uint32_t f = 0; f < c.frames; ++f) {
    // Greys that keep their own entry (not 252 to 254), different in every
    // frame, row and column.
    std::vector<uint8_t> grey(c.width * c.height);
    for (uint32_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>((i * 37 + f * 101 + (i / c.width) * 3) % 252);
    for (uint8_t level : grey) expected.insert(expected.end(), {level, level, level});
    frames.push_back(RenderBottomUp(grey, c.width, c.height));
    std::vector<uint8_t> bottomUp;
    for (uint32_t y = c.height; y-- > 0;) bottomUp.insert(bottomUp.end(), grey.begin() + y * c.width, grey.begin() + (y + 1) * c.width);
    stored.push_back(bottomUp);
  }
  AviWriter writer(nullptr);
  writer.SetMicrosecondsPerFrame(40000);
  ASSERT_TRUE(WriteAvi(writer, path, c.width, c.height, frames)) << writer.ErrorText();
  const std::vector<uint8_t> file = ReadFileBytes(path);
  EXPECT_EQ(file.size(), AviWriter::FileSize(c.width, c.height, c.frames));

  const RiffWalk walk = RiffWalk::Of(file);
  EXPECT_EQ(walk.problems, std::vector<std::string>{});
  EXPECT_EQ(walk.frames, stored);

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
  // Without the index ffmpeg finds the frames by walking the chunks.
  const tavrintest::ShellCommand::Output walked = tavrintest::ShellCommand::Run(
      "ffprobe -v error -fflags +ignidx -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
      "-of default=noprint_wrappers=1 " + tavrintest::ShellCommand::Quoted(path));
  EXPECT_EQ(walked.text, "nb_read_frames=" + std::to_string(c.frames) + "\n");

  EXPECT_EQ(tavrintest::DecodeRgb(path), expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, AviReadBackTest,
                         testing::Values(ReadBackCase{"OneByOne", 1, 1, 3}, ReadBackCase{"ThreeByThree", 3, 3, 3},
                                         ReadBackCase{"FourByTwo", 4, 2, 3}, ReadBackCase{"SixtySevenByThirtyFive", 67, 35, 3},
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
    const uint32_t pixel = (f & 0xFF) * 0x010101u;
    ok = writer.AddFrame(&pixel, 0, 0) && ok;
  }
  ASSERT_TRUE(writer.StopRecording() && ok) << writer.ErrorText();

  const std::vector<uint8_t> file = ReadFileBytes(path);
  ASSERT_EQ(file.size(), AviWriter::FileSize(1, 1, kFrames));
  EXPECT_EQ(LittleEndianAt<uint32_t>(file, 48), kFrames);
  EXPECT_EQ(LittleEndianAt<uint32_t>(file, 140), kFrames);
  // Chunks of one pixel and its pad byte: 10 bytes each.
  const size_t index = 2048 + size_t{kFrames} * 10;
  EXPECT_EQ(FourCc(file, index), "idx1");
  EXPECT_EQ(LittleEndianAt<uint32_t>(file, index + 4), kFrames * 16);
  const size_t lastEntry = index + 8 + size_t{kFrames - 1} * 16;
  EXPECT_EQ(FourCc(file, lastEntry), "00db");
  EXPECT_EQ(LittleEndianAt<uint32_t>(file, lastEntry + 8), 4 + (kFrames - 1) * 10);
  EXPECT_EQ(file[2048 + (kFrames - 1) * 10 + 8], (kFrames - 1) & 0xFF);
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
