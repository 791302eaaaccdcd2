#include "FramePositionMap.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <random>

namespace libtavrinfile {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// Random range updates compared with a plain map holding one entry per
// frame, the model the run map must be indistinguishable from.
TEST(FramePositionMapTest, ReadsLikeOneEntryPerFrame) {
  std::mt19937 random(42);
  std::uniform_int_distribution<int32_t> frame(-3, 40);
  std::uniform_int_distribution<int32_t> coordinate(0, 3);  // few values: runs often join
  for (int round = 0; round < 200; ++round) {
    FramePositionMap runs;
    std::map<int32_t, FramePosition> frames;
    for (int step = 0; step < 30; ++step) {
      const int32_t first = frame(random);
      const int32_t last = frame(random);
      const FramePosition position{coordinate(random), coordinate(random)};
      runs.Set(first, last, position);
      for (int32_t n = first; n <= last; ++n) frames[n] = position;
      for (int32_t n = -5; n <= 42; ++n) {
        const auto entry = frames.find(n);
        ASSERT_EQ(runs.Contains(n), entry != frames.end()) << "round " << round << " step " << step << " n " << n;
        ASSERT_EQ(runs.At(n), entry != frames.end() ? entry->second : FramePosition{}) << "n " << n;
      }
    }
    // Runs never outnumber the frames they cover.
    EXPECT_LE(runs.RunCount(), frames.size());
  }
}

TEST(FramePositionMapTest, RangesReachingTheIntLimitsStayOneRun) {
  FramePositionMap runs;
  runs.Set(1, kMax, {5, 6});
  EXPECT_EQ(runs.RunCount(), 1u);
  EXPECT_EQ(runs.At(kMax), (FramePosition{5, 6}));
  runs.Set(kMin, 0, {7, 8});
  runs.Set(kMax, kMax, {1, 1});
  EXPECT_EQ(runs.RunCount(), 3u);
  EXPECT_EQ(runs.At(kMin), (FramePosition{7, 8}));
  EXPECT_EQ(runs.At(kMax - 1), (FramePosition{5, 6}));
  EXPECT_EQ(runs.At(kMax), (FramePosition{1, 1}));
  runs.Set(kMin, kMax, {0, 0});
  EXPECT_EQ(runs.RunCount(), 1u);
}

TEST(FramePositionMapTest, NudgesFromTheCurrentFrameKeepTheMapSmall) {
  // A marker nudged one pixel at a time from frame 10 on, then moved at
  // frame 5: every step overwrites the tail, so only the cut points remain.
  FramePositionMap runs;
  for (int32_t x = 0; x < 1000; ++x) runs.Set(10, 100000, {x, 0});
  EXPECT_EQ(runs.RunCount(), 1u);
  runs.Set(5, 100000, {3, 3});
  runs.Set(10, 100000, {4, 4});
  EXPECT_EQ(runs.RunCount(), 2u);
  EXPECT_EQ(runs.At(9), (FramePosition{3, 3}));
  EXPECT_EQ(runs.At(10), (FramePosition{4, 4}));
  EXPECT_FALSE(runs.Contains(4));
}

TEST(FramePositionMapTest, EmptyRangeChangesNothing) {
  FramePositionMap runs;
  runs.Set(5, 3, {1, 2});
  EXPECT_EQ(runs.RunCount(), 0u);
  EXPECT_FALSE(runs.Contains(4));
}

}  // namespace
}  // namespace libtavrinfile
