#include "Histogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace libtavrinbase {
namespace {

constexpr uint32_t Grey(uint32_t y) { return y * 0x010101u; }

// The display grey of input v under the current transform, checking on the
// way that the transform made a grey pixel.
uint32_t GreyOf(const Histogram& histogram, uint32_t v) {
  const uint32_t pixel = histogram.Lut()[v];
  EXPECT_EQ(pixel, Grey(pixel & 0xFF)) << "input " << v;
  return pixel & 0xFF;
}

// ---------------------------------------------------------------- transform

TEST(HistogramTransform, AtConstructionIsAlmostStraight) {
  const Histogram histogram;
  const std::pair<uint32_t, uint32_t> expected[] = {{0, 0}, {32767, 127}, {32768, 127}, {65534, 254}, {65535, 255}};
  for (const auto& [input, grey] : expected) EXPECT_EQ(GreyOf(histogram, input), grey) << "input " << input;

  const int32_t curve[] = {0, 31, 63, 95, 127, 159, 191, 223, 255};
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(histogram.Curve()[8 * i], curve[i]) << "k " << 8 * i;
  EXPECT_EQ(histogram.RangeText(), "0 - 65535");
}

struct TransformCase {
  const char* name;
  int32_t black;
  int32_t white;
  int32_t midtone;
  std::vector<std::pair<uint32_t, uint32_t>> greys;  // input -> display grey
};

class HistogramTransformLevels : public ::testing::TestWithParam<TransformCase> {};

TEST_P(HistogramTransformLevels, MapsInputsThroughTheLevels) {
  const TransformCase& c = GetParam();
  Histogram histogram;
  histogram.SetLevels(c.black, c.white, c.midtone);
  for (const auto& [input, grey] : c.greys) EXPECT_EQ(GreyOf(histogram, input), grey) << "input " << input;
  // Every curve point is the grey of the last input of its block of 1024.
  EXPECT_EQ(histogram.Curve()[0], 0);
  for (int32_t k = 1; k < Histogram::kCurveSize; ++k) {
    EXPECT_EQ(static_cast<uint32_t>(histogram.Curve()[k]), GreyOf(histogram, 1024 * k - 1)) << "k " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, HistogramTransformLevels,
    ::testing::Values(
        TransformCase{"BrightMidtone", 1000, 5000, 65535,
                      {{0, 0}, {1000, 0}, {1001, 0}, {3000, 191}, {4999, 254}, {5000, 255}, {65535, 255}}},
        TransformCase{"DarkMidtone", 1000, 5000, 0, {{1000, 0}, {3000, 63}, {5000, 255}}},
        // The top of the range lies below 65535: the last curve point is white.
        TransformCase{"NarrowRange", 0, 2048, 32767, {{2047, 254}, {2048, 255}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HistogramTransform, BlackAtOrAboveWhiteIsAStep) {
  for (const auto& [black, white] : {std::pair{5000, 5000}, std::pair{6000, 3000}, std::pair{65535, 0}}) {
    Histogram histogram;
    histogram.SetLevels(black, white, 32767);
    for (int32_t v = 0; v < Histogram::kLutSize; ++v) {
      ASSERT_EQ(histogram.Lut()[v], v <= black ? 0u : Grey(255)) << black << "/" << white << " input " << v;
    }
  }
}

TEST(HistogramTransform, RisesMonotonicallyBetweenTheLevels) {
  for (int32_t midtone : {0, 16384, 32767, 65535}) {
    Histogram histogram;
    histogram.SetLevels(2000, 60000, midtone);
    for (int32_t v = 1; v < Histogram::kLutSize; ++v) {
      ASSERT_GE(histogram.Lut()[v], histogram.Lut()[v - 1]) << "midtone " << midtone << " input " << v;
    }
  }
}

// ------------------------------------------------------------------ counting

// A frame whose counted rows (17 .. height - 17) hold exactly the given
// pixels, `width` per row in the order given; the rows outside hold 65535 so
// that counting them would show up in the top bin.
struct CountedFrame {
  int32_t width;
  int32_t height;
  std::vector<uint16_t> pixels;
};

CountedFrame FrameWithCountedPixels(int32_t width, const std::vector<std::pair<uint16_t, int32_t>>& runs) {
  std::vector<uint16_t> counted;
  for (const auto& [value, count] : runs) counted.insert(counted.end(), static_cast<size_t>(count), value);
  const int32_t rows = static_cast<int32_t>(counted.size()) / width;
  EXPECT_EQ(static_cast<size_t>(rows) * width, counted.size()) << "runs must fill whole rows";
  CountedFrame frame{width, rows + 33, std::vector<uint16_t>(static_cast<size_t>(width) * (rows + 33), 65535)};
  std::copy(counted.begin(), counted.end(), frame.pixels.begin() + 17 * width);
  return frame;
}

void CountAndFetch(Histogram& histogram, const CountedFrame& frame) {
  histogram.CountFrame(frame.pixels.data(), frame.width, frame.height);
  histogram.FetchCounts();
}

TEST(HistogramCounting, CountsOnlyRows17ToHeightMinus17) {
  // Row r holds values of bin r, so the bins show which rows were counted.
  for (int32_t height : {34, 35, 60}) {
    const int32_t width = 7;  // not a multiple of the interleave
    std::vector<uint16_t> pixels(static_cast<size_t>(width) * height);
    for (int32_t r = 0; r < height; ++r) {
      for (int32_t c = 0; c < width; ++c) pixels[r * width + c] = static_cast<uint16_t>(r * 64 + c);
    }
    Histogram histogram;
    histogram.CountFrame(pixels.data(), width, height);
    histogram.FetchCounts();
    for (int32_t k = 0; k < Histogram::kBinCount; ++k) {
      const bool counted = k >= 17 && k <= height - 17;
      EXPECT_EQ(histogram.Bins()[k], counted ? static_cast<uint64_t>(width) : 0u) << "height " << height << " bin " << k;
    }
    EXPECT_EQ(histogram.TotalCount(), uint64_t{7} * (height - 33));
    EXPECT_EQ(histogram.MaxCount(), 7u);
  }
}

TEST(HistogramCounting, MatchesAPlainCountOnNoise) {
  std::mt19937 random(1234);
  std::normal_distribution<double> sky(3000.0, 400.0);
  for (const auto& [width, height] : {std::pair{641, 97}, std::pair{1, 40}, std::pair{1024, 64}}) {
    std::vector<uint16_t> pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) {
      // Mostly sky, some stars and saturated pixels.
      pixels[i] = i % 97 == 0 ? static_cast<uint16_t>(random()) : static_cast<uint16_t>(std::clamp(sky(random), 0.0, 65535.0));
    }
    std::vector<uint64_t> expected(Histogram::kBinCount, 0);
    for (int32_t r = 17; r <= height - 17; ++r) {
      for (int32_t c = 0; c < width; ++c) ++expected[pixels[static_cast<size_t>(r) * width + c] >> 6];
    }
    Histogram histogram;
    histogram.CountFrame(pixels.data(), width, height);
    histogram.FetchCounts();
    for (int32_t k = 0; k < Histogram::kBinCount; ++k) {
      ASSERT_EQ(histogram.Bins()[k], expected[k]) << width << " x " << height << " bin " << k;
    }
  }
}

TEST(HistogramCounting, TotalAndMaxLeaveOutBlackAndSaturatedBins) {
  Histogram histogram;
  CountAndFetch(histogram, FrameWithCountedPixels(10, {{0, 500}, {65535, 400}, {640, 70}, {6400, 30}}));
  EXPECT_EQ(histogram.Bins()[0], 500u);
  EXPECT_EQ(histogram.Bins()[1023], 400u);
  EXPECT_EQ(histogram.TotalCount(), 100u);
  EXPECT_EQ(histogram.MaxCount(), 70u);
}

TEST(HistogramCounting, ShortFrameStillPublishesEmptyCounts) {
  Histogram histogram;
  CountAndFetch(histogram, FrameWithCountedPixels(10, {{640, 100}}));
  ASSERT_EQ(histogram.Bins()[10], 100u);

  const std::vector<uint16_t> shortFrame(10 * 33, 640);
  histogram.CountFrame(shortFrame.data(), 10, 33);
  histogram.FetchCounts();
  for (uint64_t count : histogram.Bins()) ASSERT_EQ(count, 0u);
  EXPECT_EQ(histogram.TotalCount(), 0u);
  EXPECT_EQ(histogram.MaxCount(), 0u);

  // Frames without pixels behave like short ones instead of being read.
  CountAndFetch(histogram, FrameWithCountedPixels(10, {{640, 100}}));
  histogram.CountFrame(nullptr, 10, 100);
  histogram.FetchCounts();
  EXPECT_EQ(histogram.Bins()[10], 0u);
  histogram.CountFrame(shortFrame.data(), -5, 100);
  histogram.FetchCounts();
  EXPECT_EQ(histogram.TotalCount(), 0u);
}

TEST(HistogramCounting, FetchWithoutANewCountKeepsTheBins) {
  Histogram histogram;
  CountAndFetch(histogram, FrameWithCountedPixels(10, {{640, 100}}));
  histogram.FetchCounts();
  EXPECT_EQ(histogram.Bins()[10], 100u);
  EXPECT_EQ(histogram.TotalCount(), 100u);
}

// ---------------------------------------------------------------- percentile

const std::vector<std::pair<uint16_t, int32_t>> kBins10To20 = {
    {640, 100},  {704, 100},  {768, 100},  {832, 100},  {896, 100}, {960, 100},
    {1024, 100}, {1088, 100}, {1152, 100}, {1216, 100}, {1280, 100}};

struct PercentileCase {
  const char* name;
  std::vector<std::pair<uint16_t, int32_t>> runs;
  double percent;
  int32_t black;
  int32_t white;
};

class HistogramPercentile : public ::testing::TestWithParam<PercentileCase> {};

TEST_P(HistogramPercentile, SetsTheLevelsFromTheCounts) {
  const PercentileCase& c = GetParam();
  Histogram histogram;
  histogram.SetLevels(20000, 30000, 60000);
  CountAndFetch(histogram, FrameWithCountedPixels(50, c.runs));
  histogram.ApplyPercentile(c.percent);
  EXPECT_EQ(histogram.BlackLevel(), c.black);
  EXPECT_EQ(histogram.WhiteLevel(), c.white);
  EXPECT_EQ(histogram.MidtoneLevel(), 32767);
  // The transform follows the new levels.
  EXPECT_EQ(histogram.Lut()[c.black], 0u);
  EXPECT_EQ(histogram.Lut()[c.white], c.white > c.black ? Grey(255) : 0u);
}

std::vector<std::pair<uint16_t, int32_t>> WithSaturated(std::vector<std::pair<uint16_t, int32_t>> runs, int32_t count) {
  runs.emplace_back(65535, count);
  return runs;
}

INSTANTIATE_TEST_SUITE_P(
    Presets, HistogramPercentile,
    ::testing::Values(
        // The running sum never exceeds the total: white goes to the top bin.
        PercentileCase{"AllOf10To20", kBins10To20, 100.0, 576, 65535},
        // low = 5, high = 1095: black at bin 9, white at bin 19.
        PercentileCase{"NinetyNineOf10To20", kBins10To20, 99.0, 576, 1217},
        // The saturated pixels count in the running sum but not in the total.
        PercentileCase{"SaturatedPullsWhiteDown", WithSaturated(kBins10To20, 50), 100.0, 576, 65470},
        // Everything in bin 0: the total is 0 and even bin 0 exceeds it.
        PercentileCase{"AllBlack", {{63, 1000}}, 99.8, 0, 1024},
        // Outside 0..100 the percent is taken at the nearest end.
        PercentileCase{"AboveHundred", kBins10To20, 250.0, 576, 65535}),
    [](const auto& info) { return std::string(info.param.name); });

// Frames on which the counts give both levels in one place (or no counts at
// all). Whatever the preset, white must end above black: the transform and
// every export are made from the pair.
struct DegenerateFrameCase {
  const char* name;
  int32_t width;
  int32_t height;
  std::vector<uint16_t> pixels;
  // The levels of the player's preset on opening a file (99.8).
  int32_t black;
  int32_t white;
};

std::vector<uint16_t> Ramp(size_t count) {
  std::vector<uint16_t> pixels(count);
  for (size_t i = 0; i < count; ++i) pixels[i] = static_cast<uint16_t>(i * 997 % 65536);
  return pixels;
}

std::vector<uint16_t> SmallFrontAndOneBin(int32_t width, int32_t height) {
  // Rows 17 on: 3 values in bin 0, then bin 1 for the rest.
  std::vector<uint16_t> pixels(static_cast<size_t>(width) * height, 100);
  std::fill_n(pixels.begin() + 17 * width, 3, uint16_t{5});
  return pixels;
}

TEST(HistogramPercentileOrder, WhiteStaysAboveBlackOnAnyFrame) {
  const DegenerateFrameCase cases[] = {
      // Nothing counted: the full range.
      {"tiny 48 x 32", 48, 32, Ramp(48 * 32), 0, 65535},
      {"tiny 1 x 1", 1, 1, {40000}, 0, 65535},
      {"33 rows of one value", 64, 33, std::vector<uint16_t>(64 * 33, 1000), 0, 65535},
      // 1984 counted pixels of 1000 (bin 15): black at bin 14, white one bin up.
      {"all one value", 64, 64, std::vector<uint16_t>(64 * 64, 1000), 896, 960},
      // Everything in bin 1023: black one bin below the top.
      {"saturated", 64, 64, std::vector<uint16_t>(64 * 64, 65535), 65470, 65535},
      // Everything in bin 0 (the total is 0).
      {"all zero", 64, 64, std::vector<uint16_t>(64 * 64, 0), 0, 1024},
      // Bin 0 alone is within the white count, bin 1 passes both: 0 and 0.
      {"few zeros then one bin", 64, 64, SmallFrontAndOneBin(64, 64), 0, 64},
      {"spread", 64, 64, Ramp(64 * 64), 0, 0},
  };
  const double presets[] = {100.0, 99.9, 99.8, 99.0, 95.0, 50.0, 0.0};
  for (const DegenerateFrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    Histogram histogram;
    histogram.CountFrame(c.pixels.data(), c.width, c.height);
    histogram.FetchCounts();
    for (double percent : presets) {
      SCOPED_TRACE(percent);
      histogram.ApplyPercentile(percent);
      ASSERT_LT(histogram.BlackLevel(), histogram.WhiteLevel());
      // The transform runs from black to white.
      EXPECT_EQ(histogram.Lut()[static_cast<size_t>(histogram.BlackLevel())], 0u);
      EXPECT_EQ(histogram.Lut()[static_cast<size_t>(histogram.WhiteLevel())], Grey(255));
    }
    if (c.black == 0 && c.white == 0) continue;  // only the order is fixed here
    histogram.ApplyPercentile(99.8);
    EXPECT_EQ(histogram.BlackLevel(), c.black);
    EXPECT_EQ(histogram.WhiteLevel(), c.white);
  }
}

TEST(HistogramPercentileLimits, KeepsTheLimitsOfTheLastMouseInteraction) {
  Histogram histogram;
  histogram.SetArea(276, 86);
  histogram.OnMouseDown(150, 40, false);  // black to 32767
  ASSERT_EQ(histogram.BlackLevel(), 32767);
  // Pressing the white handle makes the black level its lower limit.
  ASSERT_EQ(histogram.OnMouseDown(290, 90, false), 1);
  histogram.EndDrag();
  CountAndFetch(histogram, FrameWithCountedPixels(50, kBins10To20));
  histogram.ApplyPercentile(99.0);
  EXPECT_EQ(histogram.BlackLevel(), 576);
  EXPECT_EQ(histogram.WhiteLevel(), 32767);  // 1217 clamped to the limit
}

TEST(HistogramPercentileLimits, NanChangesNothing) {
  Histogram histogram;
  CountAndFetch(histogram, FrameWithCountedPixels(50, kBins10To20));
  histogram.SetLevels(100, 200, 300);
  histogram.ApplyPercentile(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(histogram.RangeText(), "100 - 200");
  EXPECT_EQ(histogram.MidtoneLevel(), 300);
}

// ------------------------------------------------------------------- mapping

enum class Mark { kGrey, kYellow, kRed };

struct OverflowCase {
  const char* name;
  int32_t row;
  uint16_t value;
  Mark mark;
};

class HistogramOverflow : public ::testing::TestWithParam<OverflowCase> {};

TEST_P(HistogramOverflow, MarksNearSaturatedPixelsInCountedRows) {
  const OverflowCase& c = GetParam();
  constexpr int32_t kWidth = 3;
  constexpr int32_t kHeight = 40;
  std::vector<uint16_t> pixels(kWidth * kHeight, 1000);
  pixels[c.row * kWidth + 1] = c.value;
  Histogram histogram;
  const uint32_t grey = histogram.Lut()[c.value];
  const uint32_t expected = c.mark == Mark::kRed ? grey & 0xFF0000 : c.mark == Mark::kYellow ? grey & 0xFFFF00 : grey;

  for (bool bottomUp : {false, true}) {
    std::vector<uint32_t> output(kWidth * kHeight, 0xDEADBEEF);
    histogram.MapFrame(pixels.data(), output.data(), kWidth, kHeight, bottomUp, true);
    const int32_t outRow = bottomUp ? kHeight - 1 - c.row : c.row;
    EXPECT_EQ(output[outRow * kWidth + 1], expected) << "bottomUp " << bottomUp;
    EXPECT_EQ(output[outRow * kWidth], histogram.Lut()[1000]);

    histogram.MapFrame(pixels.data(), output.data(), kWidth, kHeight, bottomUp, false);
    EXPECT_EQ(output[outRow * kWidth + 1], grey) << "unmarked, bottomUp " << bottomUp;
  }
}

INSTANTIATE_TEST_SUITE_P(
    RowsAndThresholds, HistogramOverflow,
    ::testing::Values(OverflowCase{"RedInRow17", 17, 64225, Mark::kRed},
                      OverflowCase{"RedAtTop", 20, 65535, Mark::kRed},
                      OverflowCase{"RedInLastMarkedRow", 23, 64225, Mark::kRed},
                      OverflowCase{"YellowBelowRed", 20, 64224, Mark::kYellow},
                      OverflowCase{"YellowAtThreshold", 20, 58982, Mark::kYellow},
                      OverflowCase{"GreyBelowYellow", 20, 58981, Mark::kGrey},
                      OverflowCase{"Row16IsNotMarked", 16, 64225, Mark::kGrey},
                      OverflowCase{"RowHeightMinus16IsNotMarked", 24, 64225, Mark::kGrey},
                      OverflowCase{"FirstRowIsNotMarked", 0, 65535, Mark::kGrey}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HistogramMapping, WritesRowsInFrameOrderOrBottomUp) {
  constexpr int32_t kWidth = 5;
  constexpr int32_t kHeight = 4;
  std::vector<uint16_t> pixels(kWidth * kHeight);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>(i * 3000);
  Histogram histogram;
  histogram.SetLevels(0, 60000, 32767);
  std::vector<uint32_t> topDown(pixels.size());
  std::vector<uint32_t> bottomUp(pixels.size());
  histogram.MapFrame(pixels.data(), topDown.data(), kWidth, kHeight, false, false);
  histogram.MapFrame(pixels.data(), bottomUp.data(), kWidth, kHeight, true, false);
  for (int32_t r = 0; r < kHeight; ++r) {
    for (int32_t c = 0; c < kWidth; ++c) {
      const uint32_t expected = histogram.Lut()[pixels[r * kWidth + c]];
      EXPECT_EQ(topDown[r * kWidth + c], expected);
      EXPECT_EQ(bottomUp[(kHeight - 1 - r) * kWidth + c], expected);
    }
  }
  EXPECT_NE(topDown, bottomUp);
}

// --------------------------------------------------------------------- mouse

// A histogram as a 300 x 100 control sets it up: area (12, 2, 276, 86); the
// click zone is 12 <= x < 276, 2 <= y < 80; the handles hang at y 88 .. 97.
class HistogramMouse : public ::testing::Test {
 protected:
  HistogramMouse() { histogram.SetArea(276, 86); }
  Histogram histogram;
};

TEST_F(HistogramMouse, LeftClickInTheZoneSetsBlackWithoutADrag) {
  EXPECT_EQ(histogram.OnMouseDown(150, 40, false), 0);
  EXPECT_EQ(histogram.BlackLevel(), 32767);
  EXPECT_EQ(histogram.Lut()[32767], 0u);
  EXPECT_FALSE(histogram.BlackDragger().dragging);
  EXPECT_EQ(histogram.OnMouseMove(200, 40), 0);
  EXPECT_EQ(histogram.BlackLevel(), 32767);
}

TEST_F(HistogramMouse, ClicksOutsideTheZoneSetNothing) {
  const std::pair<int32_t, int32_t> outside[] = {{11, 40}, {276, 40}, {150, 1}, {150, 80}};
  for (const auto& [x, y] : outside) {
    for (bool setRange : {false, true}) {
      EXPECT_EQ(histogram.OnMouseDown(x, y, setRange), 0) << x << "," << y;
      EXPECT_EQ(histogram.RangeText(), "0 - 65535") << x << "," << y << " setRange " << setRange;
    }
  }
  // The last column and row of the zone still count.
  histogram.OnMouseDown(275, 79, true);
  EXPECT_EQ(histogram.WhiteLevel(), (275 - 12) * 65535 / 276);
}

TEST_F(HistogramMouse, RightClickLeftOfBlackPutsWhiteOnBlack) {
  histogram.OnMouseDown(150, 40, false);
  EXPECT_EQ(histogram.OnMouseDown(50, 40, true), 0);
  EXPECT_EQ(histogram.WhiteLevel(), 32767);
  EXPECT_EQ(histogram.RangeText(), "32767 - 32767");
}

TEST_F(HistogramMouse, LeftClickRightOfWhitePutsBlackOnWhite) {
  histogram.OnMouseDown(150, 40, true);  // white to 32767
  histogram.OnMouseDown(250, 40, false);
  EXPECT_EQ(histogram.BlackLevel(), 32767);
}

TEST_F(HistogramMouse, DraggingBlackStopsAtTheWhiteLevelOfTheDragStart) {
  histogram.OnMouseDown(200, 40, true);  // white to (188 * 65535) / 276 = 44639
  const int32_t white = histogram.WhiteLevel();
  ASSERT_EQ(white, 44639);

  EXPECT_EQ(histogram.OnMouseDown(5, 90, false), 1);  // the black handle, left of level 0
  EXPECT_TRUE(histogram.BlackDragger().dragging);
  EXPECT_EQ(histogram.OnMouseMove(100, 500), 1);  // far outside the zone: only the limits bound it
  EXPECT_EQ(histogram.BlackLevel(), (100 - 12) * 65535 / 276);
  EXPECT_EQ(histogram.OnMouseMove(290, 40), 1);
  EXPECT_EQ(histogram.BlackLevel(), white);
  EXPECT_EQ(histogram.OnMouseMove(-50, 40), 1);
  EXPECT_EQ(histogram.BlackLevel(), 0);

  histogram.EndDrag();
  EXPECT_FALSE(histogram.BlackDragger().dragging);
  EXPECT_EQ(histogram.OnMouseMove(150, 40), 0);
  EXPECT_EQ(histogram.BlackLevel(), 0);
}

TEST_F(HistogramMouse, DraggingWhiteStopsAtTheBlackLevel) {
  histogram.OnMouseDown(150, 40, false);               // black to 32767
  EXPECT_EQ(histogram.OnMouseDown(290, 95, false), 1);  // the white handle, right of level 65535
  histogram.OnMouseMove(20, 40);
  EXPECT_EQ(histogram.WhiteLevel(), 32767);
  histogram.OnMouseMove(250, 40);
  EXPECT_EQ(histogram.WhiteLevel(), (250 - 12) * 65535 / 276);
  EXPECT_EQ(histogram.Lut()[histogram.WhiteLevel()], Grey(255));
}

TEST_F(HistogramMouse, DraggingTheMidtoneBendsTheCurve) {
  EXPECT_EQ(histogram.OnMouseDown(5, 50, false), 1);  // the midtone box hangs at y 46 .. 55
  EXPECT_TRUE(histogram.MidtoneDragger().dragging);
  EXPECT_FALSE(histogram.BlackDragger().dragging);
  histogram.OnMouseMove(123, 2);  // the top of the area; x does not matter
  EXPECT_EQ(histogram.MidtoneLevel(), 65535);
  EXPECT_EQ(histogram.Lut()[32768] & 0xFF, 191u);
  histogram.OnMouseMove(123, 300);
  EXPECT_EQ(histogram.MidtoneLevel(), 0);
  EXPECT_EQ(histogram.Lut()[32768] & 0xFF, 63u);
  histogram.EndDrag();
  EXPECT_FALSE(histogram.MidtoneDragger().dragging);
}

TEST_F(HistogramMouse, MidtoneHandleWinsWhereItCoversTheBlackHandle) {
  histogram.SetLevels(0, 65535, 0);  // the midtone box drops to (2, 88), onto the black one
  EXPECT_EQ(histogram.OnMouseDown(5, 90, false), 1);
  EXPECT_TRUE(histogram.MidtoneDragger().dragging);
  EXPECT_FALSE(histogram.BlackDragger().dragging);
}

TEST_F(HistogramMouse, SetRangeIgnoresTheHandles) {
  // A shift- or right-press on the black handle is below the zone: nothing happens.
  EXPECT_EQ(histogram.OnMouseDown(5, 90, true), 0);
  EXPECT_FALSE(histogram.BlackDragger().dragging);
  EXPECT_EQ(histogram.RangeText(), "0 - 65535");
}

TEST_F(HistogramMouse, SetAreaMovesAllThreeLevels) {
  histogram.SetArea(500, 200);
  EXPECT_EQ(histogram.AreaWidth(), 500);
  EXPECT_EQ(histogram.AreaHeight(), 200);
  for (const HistogramDragger* dragger :
       {&histogram.BlackDragger(), &histogram.WhiteDragger(), &histogram.MidtoneDragger()}) {
    EXPECT_EQ(dragger->area, Rect(12, 2, 500, 200));
  }
  EXPECT_EQ(histogram.WhiteDragger().HandleBox(), Rect(512, 202, 10, 10));
}

}  // namespace
}  // namespace libtavrinbase
