// A recording past 4 GiB, as an hour of capture gives: its frame records and
// index lie beyond the 32-bit range, with a hole of a sparse file before
// them, so that the test needs neither the disk space nor the time of
// writing gigabytes. Every path a large recording takes is followed: the
// stored index, both recovery scans, a copy to ADV, a SER export, and the
// AVI writer's refusal to pass its 4 GiB limit.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "AdvExportStrategyAdv.h"
#include "AdvExportStrategyAvi.h"
#include "AdvExportStrategySer.h"
#include "AviWriter.h"
#include "ExportTestSupport.h"
#include "HeadlessFramePreprocessor.h"
#include "VideoProbe.h"

namespace {

using libtavrinfile::AdvExportStrategy;
using libtavrinfile::AdvExportStrategyAdv;
using libtavrinfile::AdvExportStrategyAvi;
using libtavrinfile::AdvExportStrategySer;
using libtavrinfile::AviWriter;
using tavrintest::LittleEndianAt;
using tavrintest::ReadFileBytes;
using tavrintest::TempDir;

constexpr uint32_t kW = 1024;
constexpr uint32_t kH = 1024;
// Enough frames of 1024 x 1024 for an AVI of them to pass 4 GiB.
constexpr uint32_t kFrames = 4100;
// The last frames carry a pattern; the others are constant (4-byte payloads).
constexpr uint32_t kPatterned = 3;
// Where the frame records begin: past 4 GiB, not on a block boundary.
constexpr int64_t kFramesAt = (int64_t{1} << 32) + 12345;
constexpr int64_t kFirstStart = 500'000'000'000'000'000;
constexpr int64_t kInterval = 40'000'000;
// Header fields holding positions (magic 4, version 1, rsvd1 4, then int64s).
constexpr int64_t kIndexOffsetField = 9;
constexpr int64_t kTrailingOffsetField = 25;

std::vector<uint16_t> PatternPixels(uint32_t n) {
  std::vector<uint16_t> pixels(size_t{kW} * kH);
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) pixels[size_t{y} * kW + x] = static_cast<uint16_t>(((x / 64 + y / 64 + n) % 16) * 4000);
  }
  return pixels;
}

uint16_t ConstantValue(uint32_t n) { return static_cast<uint16_t>(100 + n % 1000); }

libtavrinfile::AdvFileSpec LargeSpec() {
  libtavrinfile::AdvFileSpec description;
  description.width = kW;
  description.height = kH;
  description.layouts[0].tags = {{"SECTION-DATA-COMPRESSION", "LAGARITH16"}};
  description.systemMetadata = {{"AUTHOR", "A. Observer"}, {"CAMERA-MODEL", "Test Cam"}};
  for (uint32_t n = 0; n < kFrames; ++n) {
    libtavrinfile::AdvFrameSpec frame;
    frame.startTimestamp = kFirstStart + n * kInterval;
    frame.midTimestamp = frame.startTimestamp + kInterval / 2;
    frame.exposure = static_cast<uint32_t>(kInterval);
    if (n + kPatterned >= kFrames) {
      frame.payload = libtavrinfile::AdvFileBuilder::Lagarith16Payload(PatternPixels(n), kW, kH);
    } else {
      const uint16_t v = ConstantValue(n);
      frame.payload = {0, 0, static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    }
    description.frames.push_back(std::move(frame));
  }
  return description;
}

// Writes the image with everything from its first frame on moved to
// kFramesAt, the positions that point there moved with it, and a hole in
// between. Without index: the file ends where the index would begin.
bool WriteSparse(libtavrinfile::AdvFileImage image, const std::string& path, bool withIndex) {
  const int64_t framesStart = image.frameOffsets.front();
  const int64_t shift = kFramesAt - framesStart;
  const int64_t mainList = image.indexTableOffset + 9;
  for (uint32_t i = 0; i < kFrames; ++i) {
    const int64_t field = mainList + 4 + 20 * int64_t{i} + 8;
    image.PatchInt64(field, image.frameOffsets[i] + shift);
  }
  const int64_t indexEnd = image.indexTableOffset;
  image.PatchInt64(kIndexOffsetField, withIndex ? image.indexTableOffset + shift : 0);
  image.PatchInt64(kTrailingOffsetField, withIndex ? image.trailingTableOffset + shift : 0);
  const size_t end = withIndex ? image.bytes.size() : static_cast<size_t>(indexEnd);

  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(image.bytes.data(), 1, static_cast<size_t>(framesStart), file) ==
            static_cast<size_t>(framesStart);
  ok = ok && fseeko(file, static_cast<off_t>(kFramesAt), SEEK_SET) == 0;
  const size_t tail = end - static_cast<size_t>(framesStart);
  ok = ok && std::fwrite(image.bytes.data() + framesStart, 1, tail, file) == tail;
  return std::fclose(file) == 0 && ok;
}

int64_t AllocatedBytes(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_blocks) * 512;
}

// True when a file with a 64 MiB hole takes (almost) no room here.
bool HoldsSparseFiles(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = fseeko(file, off_t{64} << 20, SEEK_SET) == 0 && std::fputc('x', file) != EOF;
  const bool closed = std::fclose(file) == 0;
  const int64_t allocated = AllocatedBytes(path);
  std::remove(path.c_str());
  return written && closed && allocated >= 0 && allocated < (int64_t{1} << 20);
}

std::vector<int64_t> ExpectedOffsets(const libtavrinfile::AdvFileImage& image) {
  std::vector<int64_t> offsets;
  for (int64_t offset : image.frameOffsets) offsets.push_back(offset - image.frameOffsets.front() + kFramesAt);
  return offsets;
}

std::vector<int64_t> Offsets(const std::vector<AdvIndexEntry>& entries) {
  std::vector<int64_t> offsets;
  for (const AdvIndexEntry& e : entries) offsets.push_back(e.frameOffset);
  return offsets;
}

class LargeRecordingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { image_ = new libtavrinfile::AdvFileImage(libtavrinfile::AdvFileBuilder::Build(LargeSpec())); }
  static void TearDownTestSuite() {
    delete image_;
    image_ = nullptr;
  }

  void SetUp() override {
    if (!HoldsSparseFiles(dir_.File("probe"))) {
      GTEST_SKIP() << "the file system of " << dir_.Path() << " does not keep holes in sparse files, and this test "
                   << "must not write 4 GiB";
    }
    ASSERT_TRUE(WriteSparse(*image_, indexed_, true));
    ASSERT_TRUE(WriteSparse(*image_, noIndex_, false));
    for (const std::string& path : {indexed_, noIndex_}) {
      ASSERT_GT(std::filesystem::file_size(path), uint64_t{1} << 32);
      // The frames past 4 GiB take some hundred KiB; the hole takes nothing.
      ASSERT_LT(AllocatedBytes(path), int64_t{8} << 20) << path;
    }
  }

  static void ExpectPatternFrame(AdvFile& file, FileAccess& access, uint32_t n) {
    ASSERT_EQ(file.ReadFrame(access, static_cast<int32_t>(n)).code(), 0) << n;
    EXPECT_EQ(file.currentFrame()->startTimestamp, kFirstStart + n * kInterval);
    EXPECT_TRUE(file.currentFrame()->pixels == PatternPixels(n)) << n;
  }

  static libtavrinfile::AdvFileImage* image_;
  TempDir dir_;
  const std::string indexed_ = dir_.File("hour.adv");
  const std::string noIndex_ = dir_.File("hour-noindex.adv");
};

libtavrinfile::AdvFileImage* LargeRecordingTest::image_ = nullptr;

TEST_F(LargeRecordingTest, StoredIndexReachesFramesPast4GiB) {
  FileAccess access;
  AdvFile file;
  ASSERT_TRUE(access.OpenForReading(indexed_));
  ASSERT_EQ(file.ReadHeader(access).code(), 0);
  EXPECT_GT(file.indexTableOffset, int64_t{1} << 32);
  ASSERT_EQ(file.frameCount(), kFrames);
  EXPECT_EQ(Offsets(file.mainIndex()), ExpectedOffsets(*image_));
  ExpectPatternFrame(file, access, kFrames - 1);
  ASSERT_EQ(file.ReadFrame(access, 7).code(), 0);
  EXPECT_EQ(file.currentFrame()->pixels.front(), ConstantValue(7));
}

TEST_F(LargeRecordingTest, BothScansRebuildTheIndexPast4GiB) {
  for (bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "fast" : "slow");
    FileAccess access;
    AdvFile file;
    file.setRecoveryTrace(nullptr);
    ASSERT_TRUE(access.OpenForReading(noIndex_));
    ASSERT_EQ(file.ReadHeader(access).code(), AdvResult::kIndexTablesMissing);
    ASSERT_EQ(file.RecoverIndex(access, fast).code(), 0);
    ASSERT_EQ(Offsets(file.mainIndex()), ExpectedOffsets(*image_));
    EXPECT_EQ(file.mainIndex().back().elapsed, (kFrames - 1) * kInterval / 100);
    ExpectPatternFrame(file, access, kFrames - 2);
  }
}

TEST_F(LargeRecordingTest, RecoveredFramesPast4GiBCopyToAdvAndExportToSer) {
  exporttest::Source source;
  source.path = noIndex_;
  source.file.setRecoveryTrace(nullptr);
  ASSERT_TRUE(source.access.OpenForReading(noIndex_));
  ASSERT_EQ(source.file.ReadHeader(source.access).code(), AdvResult::kIndexTablesMissing);
  ASSERT_EQ(source.file.RecoverIndex(source.access, true).code(), 0);
  ASSERT_EQ(source.file.frameCount(), kFrames);
  const uint32_t first = kFrames - kPatterned + 1;  // counted from 1

  // The repair: the frames past 4 GiB copied into a new, indexed ADV file.
  AdvExportStrategyAdv adv(true);
  const std::string copyPath = dir_.File("copy.adv");
  ASSERT_EQ(exporttest::ExportRange(adv, source, copyPath, first, kFrames), AdvExportStrategy::kRangeComplete)
      << adv.LastErrorText();
  FileAccess copyAccess;
  AdvFile copy;
  ASSERT_TRUE(copyAccess.OpenForReading(copyPath));
  ASSERT_EQ(copy.ReadHeader(copyAccess).code(), 0);
  ASSERT_EQ(copy.frameCount(), kPatterned);
  for (uint32_t i = 0; i < kPatterned; ++i) {
    ASSERT_EQ(copy.ReadFrame(copyAccess, static_cast<int32_t>(i)).code(), 0);
    const uint32_t n = first - 1 + i;
    EXPECT_EQ(copy.currentFrame()->startTimestamp, kFirstStart + n * kInterval);
    EXPECT_TRUE(copy.currentFrame()->pixels == PatternPixels(n)) << n;
  }

  AdvExportStrategySer ser;
  ser.SetIdentityPixelMapping();
  const std::string serPath = dir_.File("tail.ser");
  ASSERT_EQ(exporttest::ExportRange(ser, source, serPath, first, kFrames), AdvExportStrategy::kRangeComplete)
      << ser.LastErrorText();
  const tavrintest::ProbeResult probe = tavrintest::Probe(serPath);
  ASSERT_EQ(probe.exitCode, 0);
  EXPECT_EQ(probe.info["streams"][0]["width"], kW);
  EXPECT_EQ(probe.info["streams"][0]["nb_read_frames"], std::to_string(kPatterned));
  const std::vector<uint8_t> bytes = ReadFileBytes(serPath);
  constexpr size_t kSerHeader = 178;
  const size_t frameBytes = size_t{kW} * kH * 2;
  ASSERT_GE(bytes.size(), kSerHeader + kPatterned * frameBytes);
  const std::vector<uint16_t> last = PatternPixels(kFrames - 1);
  for (size_t k : {size_t{0}, size_t{64}, size_t{kW} * kH - 1}) {
    EXPECT_EQ(LittleEndianAt<uint16_t>(bytes, kSerHeader + (kPatterned - 1) * frameBytes + 2 * k), last[k]) << k;
  }
}

// An AVI of every frame would pass the format's 4 GiB: refused before the
// target is created, from the sizes alone.
TEST_F(LargeRecordingTest, AviOfAllFramesIsRefusedBeforeWriting) {
  ASSERT_GT(AviWriter::FileSize(kW, kH, kFrames), AviWriter::kMaxFileSize);
  ASSERT_LE(AviWriter::FileSize(kW, kH, 4095), AviWriter::kMaxFileSize);
  exporttest::Source source;
  source.path = indexed_;
  ASSERT_TRUE(source.access.OpenForReading(indexed_));
  ASSERT_EQ(source.file.ReadHeader(source.access).code(), 0);
  libtavrinfile::HeadlessFramePreprocessor preprocessor(0, 65535, false);
  AdvExportStrategyAvi avi;
  const std::string aviPath = dir_.File("all.avi");
  const int32_t started = avi.Start(*source.recording, aviPath, 1, kFrames, &preprocessor, 1);
  EXPECT_EQ(started, AdvExportStrategy::kInvalidArgument);
  EXPECT_NE(avi.LastErrorText().find("4 GiB"), std::string::npos) << avi.LastErrorText();
  EXPECT_FALSE(std::filesystem::exists(aviPath));
}

}  // namespace
