/*
 * Tests Rect with Google Test. A table of named points drives the parameterized Contains test, and
 * each case's name becomes its test name. Two plain tests check Right and Bottom at the int32
 * limits, and the default value, copying and equality.
 */
#include "Rect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace libtavrinbase {
namespace {

// The int32 limits, used to push x + width and y + height past what int32 holds.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

struct ContainsCase {
  const char* name;
  Rect rect;
  int32_t px;
  int32_t py;
  bool inside;
};

class RectContainsTest : public ::testing::TestWithParam<ContainsCase> {};

TEST_P(RectContainsTest, IncludesLeftAndTopEdgesOnly) {
  const ContainsCase& c = GetParam();
  EXPECT_EQ(c.rect.Contains(c.px, c.py), c.inside);
}

// Rect(10, 20, 5, 4) covers x 10 to 14 and y 20 to 23, so (14, 23) is inside while x 15 or y 24 is
// not; a width or height of zero or less covers no point, and in ExtentBeyondInt32 x + width is
// kMax + 9.
INSTANTIATE_TEST_SUITE_P(
    Cases, RectContainsTest,
    ::testing::Values(ContainsCase{"TopLeftCorner", Rect(10, 20, 5, 4), 10, 20, true},
                      ContainsCase{"LastColumnAndRow", Rect(10, 20, 5, 4), 14, 23, true},
                      ContainsCase{"RightEdgeExcluded", Rect(10, 20, 5, 4), 15, 21, false},
                      ContainsCase{"BottomEdgeExcluded", Rect(10, 20, 5, 4), 11, 24, false},
                      ContainsCase{"LeftOfRect", Rect(10, 20, 5, 4), 9, 21, false},
                      ContainsCase{"AboveRect", Rect(10, 20, 5, 4), 11, 19, false},
                      ContainsCase{"NegativeOrigin", Rect(-8, -8, 4, 4), -5, -5, true},
                      ContainsCase{"ZeroWidthIsEmpty", Rect(0, 0, 0, 10), 0, 5, false},
                      ContainsCase{"NegativeHeightIsEmpty", Rect(0, 0, 10, -3), 5, -1, false},
                      // x + width exceeds int32: must not wrap around and reject the point.
                      ContainsCase{"ExtentBeyondInt32", Rect(kMax - 1, kMax - 1, 10, 10), kMax, kMax, true},
                      ContainsCase{"HugeNegativeWidth", Rect(kMin + 1, 0, kMin, 1), kMin + 1, 0, false}),
    [](const ::testing::TestParamInfo<ContainsCase>& info) { return std::string(info.param.name); });

// With every field at kMax, Right and Bottom must be 2 * kMax = 4294967294, so the sum is taken in
// 64 bits; Rect(-3, 4, 10, 6) gives -3 + 10 = 7 and 4 + 6 = 10.
TEST(RectTest, EdgesAreComputedWithoutOverflow) {
  const Rect rect(kMax, kMax, kMax, kMax);
  EXPECT_EQ(rect.Right(), int64_t{kMax} * 2);
  EXPECT_EQ(rect.Bottom(), int64_t{kMax} * 2);
  EXPECT_EQ(Rect(-3, 4, 10, 6).Right(), 7);
  EXPECT_EQ(Rect(-3, 4, 10, 6).Bottom(), 10);
}

TEST(RectTest, DefaultIsEmptyAtOriginAndCopiesCompareEqual) {
  const Rect empty;
  EXPECT_EQ(empty, Rect(0, 0, 0, 0));
  Rect copy = Rect(1, 2, 3, 4);
  EXPECT_EQ(copy, Rect(1, 2, 3, 4));
  copy.height = 5;
  EXPECT_FALSE(copy == Rect(1, 2, 3, 4));
}

}  // namespace
}  // namespace libtavrinbase
