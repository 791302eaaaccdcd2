/*
 * Tests HeadlessFramePreprocessor on one 4 x 40 frame of 16-bit samples that is written to an ADV
 * file, read back as frame 0 and converted into 32-bit pixels. Each test builds a preprocessor
 * from a black level, a white level and an overflow-marking flag, then calls Preprocess into an
 * output buffer pre-filled with a sentinel. The tests check the grey mapping between the levels,
 * red and yellow marks confined to the counted rows, row reversal for bottom-up output, the
 * histogram the call fills, and that empty or invalid inputs write nothing.
 */
#include "HeadlessFramePreprocessor.h"

#include <gtest/gtest.h>

#include <vector>

#include "Histogram.h"
#include "ServiceTestSupport.h"

namespace libtavrinfile {
namespace {

constexpr int32_t kWidth = 4;
constexpr int32_t kHeight = 40;  // rows 17 .. 23 are counted and marked
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kYellow = 0xFFFF00;

uint16_t SampleAt(int32_t row, int32_t column) {
  // Row 0 holds the black level, the point halfway to the white level at 5000, the white level
  // itself and the maximum sample, so one row covers every branch of the grey mapping.
  if (row == 0) return column == 0 ? 1000 : column == 1 ? 3000 : column == 2 ? 5000 : 65535;
  // The two high samples in row 17 are the ones the overflow test expects red and yellow marks on;
  // the rest of the frame stays at 2000.
  if (row == 17) return column == 0 ? 64225 : column == 1 ? 58982 : 2000;
  if (row == 39) return 64225;  // never marked: outside the counted rows
  return 2000;
}

// Renders a frame that went through a real ADV file and the reader.
class HeadlessFramePreprocessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<uint16_t> samples;
    for (int32_t r = 0; r < kHeight; ++r) {
      for (int32_t c = 0; c < kWidth; ++c) samples.push_back(SampleAt(r, c));
    }
    AdvFileSpec description;
    description.width = kWidth;
    description.height = kHeight;
    description.frames.push_back(tavrintest::RawFrame(samples, 0));
    ASSERT_TRUE(folder.Open(description, access, file));
    ASSERT_TRUE(file.ReadFrame(access, 0).ok());
    ASSERT_EQ(file.currentFrame()->pixels.size(), samples.size());
  }

  const uint16_t* Pixels() const { return file.currentFrame()->pixels.data(); }

  tavrintest::TempAdvFolder folder;
  FileAccess access;
  AdvFile file;
  // The sentinel lets a test see whether Preprocess wrote a pixel at all.
  std::vector<uint32_t> output = std::vector<uint32_t>(kWidth * kHeight, 0xDEADBEEF);
};

TEST_F(HeadlessFramePreprocessorTest, MapsThroughTheGivenLevels) {
  HeadlessFramePreprocessor preprocessor(1000, 5000, false);
  preprocessor.Preprocess(Pixels(), output.data(), kWidth, kHeight, false);
  // Straight midtone: halfway between the levels is just under half grey.
  EXPECT_EQ(output[0], 0u);
  // 3000 lies exactly halfway between 1000 and 5000; 127 times 0x010101 puts 127 into each of the
  // three colour bytes.
  EXPECT_EQ(output[1], 127u * 0x010101u);
  EXPECT_EQ(output[2], kWhite);
  EXPECT_EQ(output[3], kWhite);
  EXPECT_EQ(output[17 * kWidth + 0], kWhite);  // not marked when the option is off
}

TEST_F(HeadlessFramePreprocessorTest, MarksOverflowInTheCountedRowsOnly) {
  HeadlessFramePreprocessor preprocessor(1000, 60000, true);
  EXPECT_TRUE(preprocessor.MarkOverflow());
  preprocessor.Preprocess(Pixels(), output.data(), kWidth, kHeight, false);
  EXPECT_EQ(output[17 * kWidth + 0], kRed);
  // The expected yellow is the pixel's grey value from the histogram's lookup table, with the blue
  // byte masked off.
  EXPECT_EQ(output[17 * kWidth + 1], preprocessor.DisplayHistogram().Lut()[58982] & kYellow);
  EXPECT_NE(output[17 * kWidth + 1] & 0xFF00, 0u);  // yellow: red and green
  EXPECT_EQ(output[39 * kWidth + 0], kWhite);
  EXPECT_EQ(output[0 * kWidth + 3], kWhite);
}

TEST_F(HeadlessFramePreprocessorTest, BottomUpReversesTheRows) {
  HeadlessFramePreprocessor preprocessor(1000, 5000, true);
  std::vector<uint32_t> topDown(output.size());
  preprocessor.Preprocess(Pixels(), topDown.data(), kWidth, kHeight, false);
  preprocessor.Preprocess(Pixels(), output.data(), kWidth, kHeight, true);
  for (int32_t r = 0; r < kHeight; ++r) {
    for (int32_t c = 0; c < kWidth; ++c) {
      // Row r of the top-down output must sit at row kHeight - 1 - r when bottom-up is set; for
      // example row 0 lands at row 39.
      ASSERT_EQ(output[(kHeight - 1 - r) * kWidth + c], topDown[r * kWidth + c]) << r << "," << c;
    }
  }
}

TEST_F(HeadlessFramePreprocessorTest, CountsTheFrameIntoItsHistogram) {
  HeadlessFramePreprocessor preprocessor(0, 65535, false);
  preprocessor.Preprocess(Pixels(), output.data(), kWidth, kHeight, false);
  const libtavrinbase::Histogram& histogram = preprocessor.DisplayHistogram();
  // Rows 17 .. 23: 64225 (bin 1003), 58982 (bin 921) and 26 values of 2000 (bin 31).
  EXPECT_EQ(histogram.Bins()[31], 26u);
  EXPECT_EQ(histogram.Bins()[1003], 1u);
  EXPECT_EQ(histogram.Bins()[921], 1u);
  EXPECT_EQ(histogram.TotalCount(), 28u);
  // 2000 * 255 / 65535 is about 7.8, and the expected value of 7 shows the result is truncated,
  // not rounded.
  EXPECT_EQ(output[5 * kWidth], 7u * 0x010101u);  // 2000 of 65535

  // As the player does for a new file: a percentile, then the frame again.
  preprocessor.DisplayHistogram().ApplyPercentile(100.0);
  preprocessor.Preprocess(Pixels(), output.data(), kWidth, kHeight, false);
  EXPECT_EQ(histogram.BlackLevel(), 30 * 65535 / 1023);  // 1921, just below the sky's bin
  EXPECT_EQ(histogram.WhiteLevel(), 65535);
  EXPECT_EQ(output[5 * kWidth], 0u);  // 2000 is now barely above black
}

TEST_F(HeadlessFramePreprocessorTest, IgnoresFramesWithoutPixelsOrSize) {
  HeadlessFramePreprocessor preprocessor(0, 65535, false);
  preprocessor.Preprocess(nullptr, output.data(), kWidth, kHeight, false);
  preprocessor.Preprocess(Pixels(), nullptr, kWidth, kHeight, false);
  preprocessor.Preprocess(Pixels(), output.data(), 0, kHeight, false);
  // A negative height is rejected even when bottom-up is requested, so no row arithmetic runs on
  // it.
  preprocessor.Preprocess(Pixels(), output.data(), kWidth, -1, true);
  for (uint32_t pixel : output) ASSERT_EQ(pixel, 0xDEADBEEFu);
}

}  // namespace
}  // namespace libtavrinfile
