// An ADV file written from frames of another format (AdvFile::DescribeFrames
// and AdvWriter::TakeFramesFromOtherFormat), read back by AdvFile.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AdvFile.h"
#include "AdvTagList.h"
#include "AdvWriter.h"
#include "FileAccess.h"
#include "TempDir.h"

namespace {

using libtavrinfile::AdvTagList;

constexpr uint32_t kW = 5;
constexpr uint32_t kH = 3;
constexpr int64_t kFirstStart = 511220225120000000;  // ns since 2010

// The frames as another format's reader hands them over: start times only,
// the third one earlier than the first (a camera clock stepping back), the
// layout numbers a reader leaves however it likes, and a status entry that
// no status tag of the description names.
std::vector<AdvFrame> OtherFormatFrames() {
  const int64_t starts[] = {kFirstStart, kFirstStart + 40'000'000, kFirstStart - 5'000'000,
                            kFirstStart + 120'000'300};
  std::vector<AdvFrame> frames;
  for (int32_t n = 0; n < 4; ++n) {
    AdvFrame frame(n);
    frame.startTimestamp = starts[n];
    frame.layoutNumber = static_cast<uint8_t>(n == 1 ? 7 : 0);
    frame.pixels.resize(kW * kH);
    for (size_t k = 0; k < frame.pixels.size(); ++k) {
      frame.pixels[k] = static_cast<uint16_t>(k * 4099u + static_cast<uint32_t>(n) * 977u);
    }
    frame.statusEntries.resize(1);
    frames.push_back(std::move(frame));
  }
  return frames;
}

struct DescribedCase {
  const char* name;
  bool compress;
  uint32_t first;  // 0-based, inclusive
  uint32_t last;
};

class AdvDescribedFramesTest : public ::testing::TestWithParam<DescribedCase> {};

TEST_P(AdvDescribedFramesTest, ReadsBackAsOneLayoutWithElapsedTimesFromTheStarts) {
  const DescribedCase& c = GetParam();
  const std::vector<AdvFrame> frames = OtherFormatFrames();
  AdvTagList imageTags;
  imageTags.Add("IMAGE-BITPIX", "16");
  AdvTagList metadata;
  metadata.Add("OBSERVER", "A. Observer");
  metadata.Add("SER-Observer", "A. Observer");
  metadata.Add("SER-Observer", "repeated");
  const std::unique_ptr<AdvFile> described =
      AdvFile::DescribeFrames(kW, kH, 16, static_cast<uint32_t>(frames.size()), imageTags, metadata);

  tavrintest::TempDir folder;
  const std::string path = folder.File("described.adv");
  {
    FileAccess target;
    ASSERT_TRUE(target.OpenForWriting(path));
    AdvWriter writer(*described, c.compress);
    writer.SelectRange(c.first, c.last);
    writer.TakeFramesFromOtherFormat();
    ASSERT_TRUE(writer.WriteHeader(target).ok());
    for (uint32_t n = c.first; n <= c.last; ++n) ASSERT_TRUE(writer.WriteFrame(target, frames[n]).ok()) << n;
    ASSERT_TRUE(writer.WriteIndex(target, nullptr).ok());
    ASSERT_TRUE(target.Close());
  }

  FileAccess access;
  ASSERT_TRUE(access.OpenForReading(path));
  AdvFile file;
  ASSERT_EQ(file.ReadHeader(access).code(), 0);
  EXPECT_EQ(file.width(), kW);
  EXPECT_EQ(file.height(), kH);
  ASSERT_EQ(file.layouts().size(), 1u);
  EXPECT_EQ(file.layouts()[0].id, 1);
  EXPECT_EQ(file.layouts()[0].lagarith16, c.compress);
  EXPECT_TRUE(file.statusTags().empty());
  EXPECT_EQ(file.systemMetadata().entries(), metadata.entries());
  EXPECT_EQ(file.imageTags().ValueOf("IMAGE-BITPIX"), "16");
  // Calibration-free: the index has no calibration record to point at.
  EXPECT_TRUE(file.calibrationIndex().empty());
  EXPECT_EQ(file.calibrationStream.frameCount, 0u);

  const uint32_t count = c.last - c.first + 1;
  ASSERT_EQ(file.frameCount(), count);
  ASSERT_EQ(file.mainIndex().size(), count);
  for (uint32_t k = 0; k < count; ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    const AdvFrame& source = frames[c.first + k];
    // 100 ns units after the first frame written; a start before it
    // counts as none.
    const int64_t elapsed = (source.startTimestamp - frames[c.first].startTimestamp) / 100;
    EXPECT_EQ(file.mainIndex()[k].elapsed, elapsed < 0 ? 0 : elapsed);
    ASSERT_EQ(file.ReadFrame(access, static_cast<int32_t>(k)).code(), 0);
    const AdvFrame& read = *file.currentFrame();
    EXPECT_EQ(read.layoutNumber, 1);
    EXPECT_TRUE(read.statusEntries.empty());
    EXPECT_EQ(read.pixels, source.pixels);
    EXPECT_EQ(read.startTimestamp, source.startTimestamp);
  }
}

INSTANTIATE_TEST_SUITE_P(Ranges, AdvDescribedFramesTest,
                         ::testing::Values(DescribedCase{"Uncompressed", false, 0, 3},
                                           DescribedCase{"Lagarith16", true, 0, 3},
                                           // The elapsed times count from the first frame of the range.
                                           DescribedCase{"Lagarith16FromTheSecond", true, 1, 3},
                                           DescribedCase{"OneFrame", false, 2, 2}),
                         [](const ::testing::TestParamInfo<DescribedCase>& info) { return info.param.name; });

}  // namespace
