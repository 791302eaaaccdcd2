/*
 * Tests SER export by exporting frame ranges of a small generated ADV recording through the SER
 * strategy, then reading the written bytes back. Checks cover the 178-byte header, the
 * little-endian 16-bit pixels and the trailer of one 64-bit timestamp per frame. Further cases
 * cover the pixel mapping table, cut attribute text, stopped and failing exports, and a writer fed
 * more than a hundred thousand frames. A last case covers the base writer's primitive writes. The
 * helpers at the top decode text and pixel runs at byte offsets.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "AdvExportStrategySer.h"
#include "BaseWriter.h"
#include "ExportTestSupport.h"
#include "SerWriter.h"
#include "PartialFiles.h"
#include "VideoProbe.h"

namespace {

using exporttest::ExportRange;
using tavrintest::LittleEndianAt;
using tavrintest::ReadFileBytes;
using exporttest::RecordingSpec;
using exporttest::Source;
using tavrintest::TempDir;
using libtavrinfile::AdvExportStrategy;
using libtavrinfile::AdvExportStrategySer;
using libtavrinfile::SerWriter;

constexpr uint32_t kW = 5;
constexpr uint32_t kH = 3;
// 5 x 3 pixels at 2 bytes each gives 30 bytes per frame; the first factor is widened to size_t
// before multiplying.
constexpr size_t kFrameBytes = size_t{kW} * kH * 2;

// Expected SER timestamp for 0-based frame n: its start time kFirstStart + n * kInterval, divided
// by 100 (integer division, so it truncates) before the fixed constant is added.
uint64_t TicksOfFrame(int n) {
  return static_cast<uint64_t>(exporttest::kFirstStart + n * exporttest::kInterval) / 100 + 633979008000000000ull;
}

// Copies the bytes as they are, embedded NULs included, so zero-padded fixed-width fields compare
// exactly; offset + size must stay within bytes.
std::string Text(const std::vector<uint8_t>& bytes, size_t offset, size_t size) {
  return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                     bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

// Pixel i is read from offset + 2i as a little-endian uint16.
std::vector<uint16_t> FrameAt(const std::vector<uint8_t>& bytes, size_t offset, size_t count) {
  std::vector<uint16_t> pixels(count);
  for (size_t i = 0; i < count; ++i) pixels[i] = LittleEndianAt<uint16_t>(bytes, offset + 2 * i);
  return pixels;
}

class SerExportTest : public ::testing::Test {
 protected:
  // Each fixture test builds a fresh 5x3 recording of 3 frames; ASSERT here stops the test if that
  // fails.
  void SetUp() override { ASSERT_TRUE(source_.Open(RecordingSpec(kW, kH, 3), dir_.File("source.adv"))); }

  TempDir dir_;
  Source source_;
  // Declared after dir_, so dir_ already exists when this initializer calls it; reordering the
  // members would break that.
  std::string target_ = dir_.File("out.ser");
};

TEST_F(SerExportTest, OneFrameFileHasHeaderFrameAndTrailer) {
  AdvExportStrategySer strategy;
  strategy.SetIdentityPixelMapping();
  // The range is 1-based, so 2..2 exports only the second frame, which the 0-based helpers below
  // call frame 1.
  ASSERT_EQ(ExportRange(strategy, source_, target_, 2, 2), AdvExportStrategy::kRangeComplete)
      << strategy.LastErrorText();

  const std::vector<uint8_t> ser = ReadFileBytes(target_);
  // 178 header bytes + 30 pixel bytes + one 8-byte trailer entry = 216.
  ASSERT_EQ(ser.size(), 178 + kFrameBytes + 8);
  EXPECT_EQ(Text(ser, 0, 14), "LUCAM-RECORDER");
  EXPECT_EQ(LittleEndianAt<uint32_t>(ser, 14), 0u);  // camera
  EXPECT_EQ(LittleEndianAt<uint32_t>(ser, 18), 0u);  // monochrome
  EXPECT_EQ(LittleEndianAt<uint32_t>(ser, 22), 0u);  // byte order flag
  EXPECT_EQ(LittleEndianAt<uint32_t>(ser, 26), kW);
  EXPECT_EQ(LittleEndianAt<uint32_t>(ser, 30), kH);
  EXPECT_EQ(LittleEndianAt<uint32_t>(ser, 34), 16u);
  EXPECT_EQ(LittleEndianAt<uint32_t>(ser, 38), 1u);
  // Each text field is 40 bytes, zero-padded: 11 characters + 29 NULs.
  EXPECT_EQ(Text(ser, 42, 40), std::string("A. Observer") + std::string(29, '\0'));
  EXPECT_EQ(Text(ser, 82, 40), std::string("Test Cam") + std::string(32, '\0'));
  EXPECT_EQ(Text(ser, 122, 40), std::string("Scope 200") + std::string(31, '\0'));
  // Both header timestamps hold the first exported frame's ticks.
  EXPECT_EQ(LittleEndianAt<uint64_t>(ser, 162), TicksOfFrame(1));
  EXPECT_EQ(LittleEndianAt<uint64_t>(ser, 170), TicksOfFrame(1));
  EXPECT_EQ(FrameAt(ser, 178, kW * kH), exporttest::FramePixels(kW, kH, 1));
  EXPECT_EQ(LittleEndianAt<uint64_t>(ser, 178 + kFrameBytes), TicksOfFrame(1));
}

TEST_F(SerExportTest, EveryFrameAndItsTicksInOrder) {
  AdvExportStrategySer strategy;
  strategy.SetIdentityPixelMapping();
  ASSERT_EQ(ExportRange(strategy, source_, target_, 1, 3), AdvExportStrategy::kRangeComplete);

  const std::vector<uint8_t> ser = ReadFileBytes(target_);
  // 178 + 3 * 30 + 3 * 8 = 292 bytes.
  ASSERT_EQ(ser.size(), 178 + 3 * kFrameBytes + 3 * 8);
  EXPECT_EQ(LittleEndianAt<uint32_t>(ser, 38), 3u);
  EXPECT_EQ(LittleEndianAt<uint64_t>(ser, 162), TicksOfFrame(0));
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(FrameAt(ser, 178 + n * kFrameBytes, kW * kH), exporttest::FramePixels(kW, kH, n));
    // The trailer starts after all the frames, so entry n sits at 178 + 90 + 8n.
    EXPECT_EQ(LittleEndianAt<uint64_t>(ser, 178 + 3 * kFrameBytes + 8 * n), TicksOfFrame(n));
  }
}

TEST_F(SerExportTest, FfprobeReadsSizeAndFrameCount) {
  REQUIRE_TOOL("ffprobe");
  AdvExportStrategySer strategy;
  strategy.SetIdentityPixelMapping();
  ASSERT_EQ(ExportRange(strategy, source_, target_, 1, 3), AdvExportStrategy::kRangeComplete);

  const tavrintest::ShellCommand::Output probe =
      tavrintest::ProbeVideoEntries(target_, "stream=codec_name,width,height,nb_read_frames");
  ASSERT_EQ(probe.status, 0) << probe.text;
  // The trailing newline keeps a value such as width=50 from matching.
  EXPECT_NE(probe.text.find("width=5\n"), std::string::npos) << probe.text;
  EXPECT_NE(probe.text.find("height=3\n"), std::string::npos) << probe.text;
  EXPECT_NE(probe.text.find("nb_read_frames=3\n"), std::string::npos) << probe.text;
}

// Pixels through the 16-bit mapping, offset and gain as the dialog passes
// the player's black level and white - black.
struct MappingCase {
  const char* name;
  bool identity;
  uint16_t offset;
  uint16_t gain;
  std::vector<uint16_t> expected;
};

TEST(SerExportMapping, FramePixelsGoThroughTheTable) {
  // The values cover both ends and both sides of the midpoint.
  const std::vector<uint16_t> values = {0, 1, 32767, 32768, 32769, 40000, 65534, 65535};
  // The expected values follow offset + value * gain / 65536, rounded to nearest and capped at
  // 65535; for example 40000 with offset 1000 and gain 32768 gives 1000 + 20000 = 21000, and 32767
  // gives 1000 + 16383.5, rounded up to 17384.
  const MappingCase cases[] = {
      {"identity", true, 0, 0, values},
      {"default", false, 0, 65535, {0, 1, 32767, 32768, 32768, 39999, 65533, 65534}},
      {"offset 1000 gain 32768", false, 1000, 32768, {1000, 1001, 17384, 17384, 17385, 21000, 33767, 33768}},
      {"narrow", false, 100, 1000, {100, 100, 600, 600, 600, 710, 1100, 1100}},
      {"capped", false, 60000, 65535, {60000, 60001, 65535, 65535, 65535, 65535, 65535, 65535}},
  };
  TempDir dir;
  exporttest::AdvFileSpec description = RecordingSpec(4, 2, 1);
  // A 4x2 frame holds exactly the 8 values, stored raw.
  description.frames[0].payload = exporttest::AdvFileBuilder::RawPayload16(values);
  Source source;
  ASSERT_TRUE(source.Open(description, dir.File("values.adv")));
  for (const MappingCase& c : cases) {
    SCOPED_TRACE(c.name);
    AdvExportStrategySer strategy;
    if (c.identity) {
      strategy.SetIdentityPixelMapping();
    } else {
      strategy.SetPixelMapping(c.offset, c.gain);
    }
    // Each case overwrites the same output file.
    ASSERT_EQ(ExportRange(strategy, source, dir.File("mapped.ser"), 1, 1), AdvExportStrategy::kRangeComplete);
    EXPECT_EQ(FrameAt(ReadFileBytes(dir.File("mapped.ser")), 178, values.size()), c.expected);
  }
}

TEST(SerExportAttributes, LongValuesAreCutAndMissingOnesZero) {
  TempDir dir;
  exporttest::AdvFileSpec description = RecordingSpec(2, 2, 1);
  description.systemMetadata = {{"AUTHOR", std::string(45, 'x')}, {"CAMERA-MODEL", std::string(39, 'y')}};
  Source source;
  ASSERT_TRUE(source.Open(description, dir.File("long.adv")));
  AdvExportStrategySer strategy;
  // Without a mapping call the default mapping applies, which does not matter for the text fields.
  ASSERT_EQ(ExportRange(strategy, source, dir.File("long.ser"), 1, 1), AdvExportStrategy::kRangeComplete);
  const std::vector<uint8_t> ser = ReadFileBytes(dir.File("long.ser"));
  // 45 characters are cut to 39 plus a terminating NUL; 39 characters fit as they are, and the
  // missing third attribute gives 40 NULs.
  EXPECT_EQ(Text(ser, 42, 40), std::string(39, 'x') + '\0');
  EXPECT_EQ(Text(ser, 82, 40), std::string(39, 'y') + '\0');
  EXPECT_EQ(Text(ser, 122, 40), std::string(40, '\0'));
}

// A stopped export is no SER file: nothing takes the target's name (the
// frames so far went to a partial file, which goes with the strategy).
TEST_F(SerExportTest, StoppedExportLeavesNoFile) {
  {
    AdvExportStrategySer strategy;
    // Two of the three frames are exported; leaving the scope destroys the strategy before the
    // export is finished.
    ASSERT_EQ(strategy.Start(*source_.recording, target_, 1, 3, nullptr, 1), 0);
    ASSERT_EQ(strategy.ExportNextFrame(), 0);
    ASSERT_EQ(strategy.ExportNextFrame(), 0);
    EXPECT_FALSE(std::filesystem::exists(target_));
  }
  // Checked again after destruction, together with the folder having no partial files left.
  EXPECT_FALSE(std::filesystem::exists(target_));
  EXPECT_EQ(tavrintest::PartialFilesIn(std::filesystem::path(target_).parent_path()), std::vector<std::string>{});
}

TEST_F(SerExportTest, TargetsThatCannotBeWrittenFail) {
  struct Case {
    const char* name;
    std::string target;
    bool failsAtStart;
  };
  const Case cases[] = {
      {"missing folder", dir_.File("no/such/folder/out.ser"), true},
      {"full device", "/dev/full", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdvExportStrategySer strategy;
    const int32_t started = strategy.Start(*source_.recording, c.target, 1, 3, nullptr, 1);
    int32_t status = started;
    // Five calls are enough to get past three frames, and the loop stops at the first nonzero
    // status.
    for (int calls = 0; calls < 5 && status == 0; ++calls) status = strategy.ExportNextFrame();
    EXPECT_LT(status, 0);
    EXPECT_EQ(started < 0, c.failsAtStart);
    EXPECT_FALSE(strategy.LastErrorText().empty());
  }
}

// A writer whose frames are one 16-bit pixel, fed straight.
TEST(SerWriterTest, TrailerKeepsEveryTimestampPastAHundredThousandFramesInTheOrderAdded) {
  TempDir dir;
  const std::string path = dir.File("long.ser");
  // Goes past 100000 frames, while the hint below asks for only 10.
  constexpr int kFrames = 100003;
  SerWriter writer(nullptr);
  writer.ReserveFrames(10);  // a low hint must not cap the table
  ASSERT_TRUE(writer.Configure(path, 1, 1, 16));
  ASSERT_TRUE(writer.StartRecording());
  for (int i = 0; i < kFrames; ++i) {
    const uint16_t pixel = static_cast<uint16_t>(i);
    // Timestamps fall by 7 per frame, so a trailer sorted by time would fail; pixel i wraps modulo
    // 65536 past 65535.
    ASSERT_TRUE(writer.AddFrame(&pixel, 2, 5'000'000'000ull - static_cast<uint64_t>(i) * 7));
  }
  ASSERT_TRUE(writer.StopRecording()) << writer.ErrorText();

  const std::vector<uint8_t> ser = ReadFileBytes(path);
  // 178 + 100003 * 2 + 100003 * 8 bytes.
  ASSERT_EQ(ser.size(), 178u + kFrames * 2u + kFrames * 8u);
  EXPECT_EQ(LittleEndianAt<uint32_t>(ser, 38), static_cast<uint64_t>(kFrames));
  const size_t trailer = 178 + kFrames * 2;
  for (int i : {0, 1, 99999, 100000, 100002}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(LittleEndianAt<uint16_t>(ser, 178 + 2 * static_cast<size_t>(i)), static_cast<uint16_t>(i));
    EXPECT_EQ(LittleEndianAt<uint64_t>(ser, trailer + 8 * static_cast<size_t>(i)), 5'000'000'000ull - i * 7ull);
  }
  EXPECT_EQ(writer.GetFormatName(), "SER 16-bit");
}

// Exposes the primitive writes of the base.
class PrimitiveWriter : public libtavrinfile::BaseWriter {
 public:
  // No notification target, as in the SER writer test.
  PrimitiveWriter() : BaseWriter(nullptr) {}
  std::string GetFormatName() const override { return "test"; }
  using BaseWriter::WriteFloat;
  using BaseWriter::WriteString;
  using BaseWriter::WriteStringPair;
  using BaseWriter::WriteUInt16;
  using BaseWriter::WriteUInt32;
  using BaseWriter::WriteUInt64;

 protected:
  // Header, frame and trailer writes are no-ops, so the file holds only the primitive writes
  // below.
  bool WriteHeader() override { return true; }
  bool WriteFrameData(const void*, uint32_t, uint64_t) override { return true; }
  bool WriteTrailer() override { return true; }
};

TEST(BaseWriterTest, PrimitivesAreLittleEndianAndStringsBounded) {
  TempDir dir;
  const std::string path = dir.File("primitives.bin");
  PrimitiveWriter writer;
  ASSERT_TRUE(writer.Open(path, 1, 1, 16));
  writer.WriteUInt16(0x0102);
  writer.WriteUInt32(0x03040506);
  writer.WriteUInt64(0x0708090A0B0C0D0Eull);
  writer.WriteFloat(1.5f);
  std::string longText(40000, 'a');
  // Byte 127 must come out as '?'.
  longText[1] = 127;
  writer.WriteString(longText, false);
  writer.WriteString("ab\x7f", true);
  writer.WriteStringPair("k", "");
  ASSERT_TRUE(writer.StopRecording()) << writer.ErrorText();

  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  // The long string gets a 2-byte length capped at 32767, then 32767 bytes; "ab?" takes 3 bytes
  // with no length; the pair takes 3 + 2 bytes.
  ASSERT_EQ(bytes.size(), 2u + 4 + 8 + 4 + 2 + 32767 + 3 + 3 + 2);
  EXPECT_EQ(LittleEndianAt<uint16_t>(bytes, 0), 0x0102u);
  EXPECT_EQ(LittleEndianAt<uint32_t>(bytes, 2), 0x03040506u);
  EXPECT_EQ(LittleEndianAt<uint64_t>(bytes, 6), 0x0708090A0B0C0D0Eull);
  // 1.5f is stored as its IEEE-754 bits, 0x3FC00000.
  EXPECT_EQ(LittleEndianAt<uint32_t>(bytes, 14), 0x3FC00000u);
  EXPECT_EQ(LittleEndianAt<uint16_t>(bytes, 18), 32767u);
  EXPECT_EQ(bytes[20], 'a');
  EXPECT_EQ(bytes[21], '?');
  EXPECT_EQ(bytes[20 + 32766], 'a');
  EXPECT_EQ(Text(bytes, 20 + 32767, 3), "ab?");
  // Key "k" with length 1 and an empty value with length 0.
  EXPECT_EQ(Text(bytes, 20 + 32770, 5), std::string("\x01\x00k\x00\x00", 5));
}

}  // namespace
