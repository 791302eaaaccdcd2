// The export strategies reading their frames ahead on worker threads, and
// leaving out unreadable frames.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "AdvExportStrategySer.h"
#include "AdvFrame.h"
#include "ExportTestSupport.h"

namespace exporttest {
namespace {

using libtavrinfile::AdvExportStrategy;
using libtavrinfile::AdvExportStrategySer;

constexpr uint32_t kW = 5;
constexpr uint32_t kH = 3;
constexpr size_t kSerHeader = 178;

std::vector<uint16_t> SerFrame(const std::vector<uint8_t>& ser, size_t n) {
  std::vector<uint16_t> pixels(kW * kH);
  for (size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = LittleEndianAt<uint16_t>(ser, kSerHeader + (n * kW * kH + i) * 2);
  }
  return pixels;
}

class ExportReadAheadTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

// Frame 1 (the first of the range) and frame 4 cannot be read: each fails
// the call that reaches it, is left out by SkipFrame, and the frames after
// it are written as read, with times relative to the first frame written.
TEST_F(ExportReadAheadTest, UnreadableFramesAreLeftOutOnRequest) {
  AdvFileSpec description = RecordingSpec(kW, kH, 7);
  description.frames[0].magic = 0;
  description.frames[3].magic = 0;
  Source source;
  ASSERT_TRUE(source.Open(description, dir_.File("gaps.adv")));
  for (const uint32_t workers : {0u, 1u, 3u}) {
    SCOPED_TRACE(workers);
    const std::string target = dir_.File("gaps" + std::to_string(workers) + ".ser");
    AdvExportStrategySer strategy;
    strategy.SetIdentityPixelMapping();
    strategy.SetReadAheadWorkers(workers);
    ASSERT_EQ(strategy.Start(*source.recording, target, 1, 7, nullptr, 1), 0);
    std::vector<uint32_t> skipped;
    int32_t status = 0;
    for (int calls = 0; calls < 20 && (status = strategy.ExportNextFrame()) != AdvExportStrategy::kRangeComplete;
         ++calls) {
      if (status == 0) continue;
      ASSERT_EQ(status, AdvExportStrategy::kFail);
      ASSERT_TRUE(strategy.FrameUnreadable());
      EXPECT_NE(strategy.LastErrorText().find("Invalid magic number"), std::string::npos);
      skipped.push_back(strategy.CurrentFrame() + 1);
      if (skipped.size() == 1) {
        // Retried without skipping, the frame fails again.
        EXPECT_EQ(strategy.ExportNextFrame(), AdvExportStrategy::kFail);
        EXPECT_EQ(strategy.CurrentFrame() + 1, skipped.back());
      }
      strategy.SkipFrame();
    }
    ASSERT_EQ(status, AdvExportStrategy::kRangeComplete);
    EXPECT_EQ(skipped, (std::vector<uint32_t>{1, 4}));
    // Frame 2 is the first written: its start is the reference.
    EXPECT_EQ(strategy.FirstStartTime(), (kFirstStart + kInterval) / 100);
    EXPECT_EQ(strategy.RelativeEndTime(), 6 * kInterval / 100);

    const std::vector<uint8_t> ser = ReadFileBytes(target);
    ASSERT_EQ(ser.size(), kSerHeader + 5 * kW * kH * 2 + 5 * 8);
    EXPECT_EQ(LittleEndianAt<uint32_t>(ser, 38), 5u);
    const int written[] = {1, 2, 4, 5, 6};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(SerFrame(ser, i), FramePixels(kW, kH, written[i])) << i;
  }
}

// The workers open the recording again by its path. When another recording
// has been written at that path since it was opened (an overwritten or
// renamed-over file), they would decode that one: the export then reads the
// open recording directly and writes its frames.
TEST_F(ExportReadAheadTest, RecordingReplacedAtItsPathIsReadDirectly) {
  Source source;
  ASSERT_TRUE(source.Open(RecordingSpec(kW, kH, 5), dir_.File("night.adv")));
  AdvFileSpec other = RecordingSpec(kW, kH, 5);
  std::reverse(other.frames.begin(), other.frames.end());
  const std::string replacement = dir_.File("other.adv");
  ASSERT_TRUE(AdvFileBuilder::Build(other).WriteTo(replacement));
  ASSERT_EQ(std::rename(replacement.c_str(), source.path.c_str()), 0);

  const std::string target = dir_.File("night.ser");
  AdvExportStrategySer strategy;
  strategy.SetIdentityPixelMapping();
  strategy.SetReadAheadWorkers(2);
  ASSERT_EQ(ExportRange(strategy, source, target, 1, 5), AdvExportStrategy::kRangeComplete);
  const std::vector<uint8_t> ser = ReadFileBytes(target);
  ASSERT_EQ(ser.size(), kSerHeader + 5 * kW * kH * 2 + 5 * 8);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(SerFrame(ser, i), FramePixels(kW, kH, static_cast<int>(i))) << i;
}

// A write failure is no unreadable frame: SkipFrame leaves it alone.
TEST_F(ExportReadAheadTest, SkipFrameOnlyPassesUnreadableFrames) {
  Source source;
  ASSERT_TRUE(source.Open(RecordingSpec(kW, kH, 3), dir_.File("fine.adv")));
  AdvExportStrategySer strategy;
  strategy.SetReadAheadWorkers(2);
  ASSERT_EQ(strategy.Start(*source.recording, dir_.File("fine.ser"), 1, 3, nullptr, 1), 0);
  ASSERT_EQ(strategy.ExportNextFrame(), 0);
  EXPECT_FALSE(strategy.FrameUnreadable());
  strategy.SkipFrame();
  EXPECT_EQ(strategy.CurrentFrame(), 1u);
  // The document's reader is not used for the frames read ahead.
  EXPECT_EQ(source.file.currentFrame(), nullptr);
}

}  // namespace
}  // namespace exporttest
