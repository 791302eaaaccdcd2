/*
 * Tests HistogramDragger's handle placement and its mapping from a pointer position to a value.
 * Parameterized suites check the handle box for a given axis, side and value, and the value a
 * point yields after clamping to minValue and maxValue. Plain tests cover the level lines, an area
 * with no extent, and whether TakeValueAt reports a change. Most draggers come from MakeDragger,
 * so the expected numbers follow from the area (12, 2, 276, 86) and the full scale of 65535.
 */
#include "HistogramDragger.h"

#include <gtest/gtest.h>

#include <limits>

namespace libtavrinbase {
namespace {

using Axis = HistogramDragger::Axis;

// The area a 300 x 100 histogram control gives its levels.
HistogramDragger MakeDragger(Axis axis, bool handleOnLeft, int32_t value) {
  HistogramDragger dragger(axis, handleOnLeft, value);
  // The bottom edge is at y 88 (2 + 86), where horizontal handles hang, and the right end is at x
  // 288 (12 + 276).
  dragger.area = Rect(12, 2, 276, 86);
  return dragger;
}

// One placement case: the name becomes the test's suffix, and handle is the expected half-open box
// for that axis, side and value.
struct GeometryCase {
  const char* name;
  Axis axis;
  bool handleOnLeft;
  int32_t value;
  Rect handle;
};

class HistogramDraggerGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(HistogramDraggerGeometry, PlacesTheHandleBoxAtTheLevel) {
  const GeometryCase& c = GetParam();
  const HistogramDragger dragger = MakeDragger(c.axis, c.handleOnLeft, c.value);
  EXPECT_EQ(dragger.HandleBox(), c.handle);

  // The box is half open: its first column and row hit, the ones past it do not.
  const Rect& h = c.handle;
  EXPECT_TRUE(dragger.HitsHandle(h.x, h.y));
  EXPECT_TRUE(dragger.HitsHandle(h.x + h.width - 1, h.y + h.height - 1));
  EXPECT_FALSE(dragger.HitsHandle(h.x + h.width, h.y));
  EXPECT_FALSE(dragger.HitsHandle(h.x, h.y + h.height));
  EXPECT_FALSE(dragger.HitsHandle(h.x - 1, h.y));
  EXPECT_FALSE(dragger.HitsHandle(h.x, h.y - 1));
}

// Every box is 10 x 10. A black handle spans levelX - 10 .. levelX (12 gives x 2) and a white one
// spans levelX .. levelX + 10 (288 gives x 288).
INSTANTIATE_TEST_SUITE_P(
    Levels, HistogramDraggerGeometry,
    ::testing::Values(
        // Black: handle left of the line, hanging below the area (bottom 88).
        GeometryCase{"BlackAtZero", Axis::kHorizontal, true, 0, Rect(2, 88, 10, 10)},
        // levelX = 12 + 276 * 1000 / 65535 = 16
        GeometryCase{"BlackAt1000", Axis::kHorizontal, true, 1000, Rect(6, 88, 10, 10)},
        // White: handle right of the line.
        GeometryCase{"WhiteAtTop", Axis::kHorizontal, false, 65535, Rect(288, 88, 10, 10)},
        // levelY = 88 - 86 * 32767 / 65535 = 88 - 42 = 46; the box hangs left of the area.
        GeometryCase{"MidtoneStraight", Axis::kVertical, false, 32767, Rect(2, 46, 10, 10)},
        GeometryCase{"MidtoneTop", Axis::kVertical, false, 65535, Rect(2, 2, 10, 10)},
        GeometryCase{"MidtoneBottom", Axis::kVertical, false, 0, Rect(2, 88, 10, 10)}),
    [](const auto& info) { return std::string(info.param.name); });

// 276 * 32767 / 65535 truncates 137.99 to 137, so the horizontal line is at 149; the value 65535
// puts the vertical line at the area's top, 2.
TEST(HistogramDraggerTest, LevelLinesFollowTheValue) {
  const HistogramDragger horizontal = MakeDragger(Axis::kHorizontal, false, 32767);
  EXPECT_EQ(horizontal.LevelX(), 12 + 276 * 32767 / 65535);
  const HistogramDragger vertical = MakeDragger(Axis::kVertical, false, 65535);
  EXPECT_EQ(vertical.LevelY(), 2);
}

// One pointer case: minValue and maxValue replace the dragger's limits, and expected is its value
// after TakeValueAt(px, py).
struct ValueCase {
  const char* name;
  Axis axis;
  int32_t minValue;
  int32_t maxValue;
  int32_t px;
  int32_t py;
  int32_t expected;
};

class HistogramDraggerValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(HistogramDraggerValue, TakesTheClampedValueAtAPoint) {
  const ValueCase& c = GetParam();
  // The dragger starts at 12345, so a case that changes nothing still expects 12345.
  HistogramDragger dragger = MakeDragger(c.axis, false, 12345);
  dragger.minValue = c.minValue;
  dragger.maxValue = c.maxValue;
  dragger.TakeValueAt(c.px, c.py);
  EXPECT_EQ(dragger.value, c.expected);
}

// A horizontal axis reads only px and a vertical one only py, hence the 999s.
// HorizontalStopsAtMax: (250 - 12) * 65535 / 276 = 56512, clamped to 40000.
INSTANTIATE_TEST_SUITE_P(
    Points, HistogramDraggerValue,
    ::testing::Values(
        // (150 - 12) * 65535 / 276 = 32767 (truncated from 32767.5).
        ValueCase{"HorizontalMiddle", Axis::kHorizontal, 0, 65535, 150, 999, 32767},
        ValueCase{"HorizontalRightEdge", Axis::kHorizontal, 0, 65535, 288, 0, 65535},
        ValueCase{"HorizontalLeftOfAreaClampsToMin", Axis::kHorizontal, 0, 65535, 0, 0, 0},
        ValueCase{"HorizontalFarRightClampsToMax", Axis::kHorizontal, 0, 65535, 5000, 0, 65535},
        ValueCase{"HorizontalStopsAtMax", Axis::kHorizontal, 0, 40000, 250, 0, 40000},
        ValueCase{"HorizontalStopsAtMin", Axis::kHorizontal, 30000, 65535, 20, 0, 30000},
        // (88 - 45) * 65535 / 86 = 32767 (truncated from 32767.5).
        ValueCase{"VerticalMiddle", Axis::kVertical, 0, 65535, 999, 45, 32767},
        ValueCase{"VerticalTop", Axis::kVertical, 0, 65535, 0, 2, 65535},
        ValueCase{"VerticalBelowAreaClampsToMin", Axis::kVertical, 0, 65535, 0, 200, 0},
        // Far beyond any control: 64-bit arithmetic, then the limit.
        ValueCase{"HugeCoordinate", Axis::kHorizontal, 0, 65535, std::numeric_limits<int32_t>::max(), 0, 65535},
        ValueCase{"NoAxisKeepsItsValue", Axis::kNone, 0, 65535, 150, 45, 12345}),
    [](const auto& info) { return std::string(info.param.name); });

// With zero width and height there is no span to divide by: TakeValueAt returns false on either
// axis and the value stays.
TEST(HistogramDraggerTest, AreaWithoutExtentKeepsTheValue) {
  HistogramDragger dragger(Axis::kHorizontal, false, 777);
  dragger.area = Rect(12, 2, 0, 0);
  EXPECT_FALSE(dragger.TakeValueAt(100, 10));
  EXPECT_EQ(dragger.value, 777);
  dragger.axis = Axis::kVertical;
  EXPECT_FALSE(dragger.TakeValueAt(100, 10));
  EXPECT_EQ(dragger.value, 777);
}

// x 150 maps to 32767, the starting value, so this reports no change; x 151 maps to 139 * 65535 /
// 276 = 33005.
TEST(HistogramDraggerTest, ReportsWhetherTheValueChanged) {
  HistogramDragger dragger = MakeDragger(Axis::kHorizontal, false, 32767);
  EXPECT_FALSE(dragger.TakeValueAt(150, 0));
  EXPECT_TRUE(dragger.TakeValueAt(151, 0));
}

}  // namespace
}  // namespace libtavrinbase
