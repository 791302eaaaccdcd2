#include "HistogramUiControl.h"

#include <gtest/gtest.h>

#include <vector>

#include "RasterUiServices.h"

using libtavrinbase::Histogram;
using libtavrinbase::Rect;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kOutlineGrey = 0xFFB4B4B4u;
constexpr uint32_t kCurveBlue = 0xFF8080FFu;

// The host window's side, as the control sees it.
class HostRecord : public IHistogramControlCallback {
 public:
  void InvalidateControl(int32_t) override { ++invalidations; }
  void PublishTransformChanged() override { ++publications; }
  void SetMouseCapture(bool capture) override { captures.push_back(capture); }

  int invalidations = 0;
  int publications = 0;
  std::vector<bool> captures;
};

// Counts a frame into the histogram the way the player view does.
void ShowFrame(HistogramUiControl& control, const std::vector<uint16_t>& pixels, int32_t width, int32_t height) {
  control.histogram().CountFrame(pixels.data(), width, height);
  control.histogram().FetchCounts();
  control.MarkDirty();
}

// One counted row (row 17 of a 34-row frame) holding `row`.
void ShowRow(HistogramUiControl& control, const std::vector<uint16_t>& row) {
  const int32_t width = static_cast<int32_t>(row.size());
  std::vector<uint16_t> pixels(static_cast<size_t>(width) * 34, 0);
  std::copy(row.begin(), row.end(), pixels.begin() + 17 * width);
  ShowFrame(control, pixels, width, 34);
}

// Whether (x, y) lies on the outline of one of the three handle boxes.
bool UnderHandleBox(const Histogram& histogram, int32_t x, int32_t y) {
  for (const auto* dragger : {&histogram.BlackDragger(), &histogram.WhiteDragger(), &histogram.MidtoneDragger()}) {
    const Rect box = dragger->HandleBox();
    const bool acrossX = x >= box.x && x <= box.Right();
    const bool acrossY = y >= box.y && y <= box.Bottom();
    if ((acrossX && (y == box.y || y == box.Bottom())) || (acrossY && (x == box.x || x == box.Right()))) return true;
  }
  return false;
}

class HistogramUiControlTest : public ::testing::Test {
 protected:
  RasterUiServices PaintAt(int32_t width, int32_t height) {
    RasterUiServices raster(width, height, 0);
    control.Paint(raster, width, height);
    return raster;
  }

  HostRecord host;
  HistogramUiControl control{&host};
};

TEST_F(HistogramUiControlTest, LaysOutAreaAxesAndTextOf300By100) {
  const RasterUiServices raster = PaintAt(300, 100);
  const Histogram& histogram = control.histogram();
  EXPECT_EQ(histogram.AreaWidth(), 276);
  EXPECT_EQ(histogram.AreaHeight(), 86);
  EXPECT_EQ(histogram.BlackDragger().area, Rect(12, 2, 276, 86));

  // Left axis: column 11 from row 1 to the bottom axis at 88; right edge:
  // column 289 from row 12 to 89. The handle boxes, drawn later, cross them
  // where their top and bottom sides run.
  for (int32_t y = 1; y <= 88; ++y) {
    EXPECT_EQ(raster.Pixel(11, y), UnderHandleBox(histogram, 11, y) ? kBlue : kBlack) << "left axis row " << y;
  }
  EXPECT_EQ(raster.Pixel(11, 0), kWhite);
  for (int32_t y = 12; y <= 89; ++y) {
    EXPECT_EQ(raster.Pixel(289, y), UnderHandleBox(histogram, 289, y) ? kBlue : kBlack) << "right edge row " << y;
  }
  EXPECT_EQ(raster.Pixel(289, 11), kWhite);
  EXPECT_EQ(raster.Pixel(289, 90), kWhite);
  // Bottom axis: row 88 from column 12 to 288; clear of the curve and the
  // level lines in the middle.
  for (int32_t x = 20; x <= 280; ++x) EXPECT_EQ(raster.Pixel(x, 88), kBlack) << "bottom axis column " << x;
  EXPECT_EQ(raster.Pixel(150, 89), kWhite);

  ASSERT_EQ(raster.Texts().size(), 1u);
  EXPECT_EQ(raster.Texts()[0].text, "0 - 65535");
  EXPECT_EQ(raster.Texts()[0].centreX, 150);
  EXPECT_EQ(raster.Texts()[0].color, UiColor(128, 128, 128));
}

TEST_F(HistogramUiControlTest, RightEdgeTurnsRedAboveOneHundredSaturatedPixels) {
  struct Case {
    int32_t saturated;
    uint32_t edge;
  };
  for (const Case& c : {Case{100, kBlack}, Case{101, kRed}}) {
    ShowRow(control, std::vector<uint16_t>(c.saturated, 65535));
    const RasterUiServices raster = PaintAt(300, 100);
    for (int32_t y = 12; y <= 89; ++y) {
      if (UnderHandleBox(control.histogram(), 289, y)) continue;
      EXPECT_EQ(raster.Pixel(289, y), c.edge) << c.saturated << " row " << y;
    }
  }
}

TEST_F(HistogramUiControlTest, CurveRunsFromBlackLevelOnTheAxisToWhiteLevelAtTheTop) {
  for (const auto& [width, height] : std::vector<std::pair<int32_t, int32_t>>{{300, 100}, {400, 120}, {800, 55}}) {
    const RasterUiServices raster = PaintAt(width, height);
    EXPECT_EQ(raster.Pixel(12, height - 12), kCurveBlue) << width << "x" << height;
    EXPECT_EQ(raster.Pixel(width - 12, 2), kCurveBlue) << width << "x" << height;
    // Nearly straight: the middle column meets the curve within a pixel of
    // the diagonal.
    const int32_t middle = width / 2;
    const double diagonal = (height - 12) - (middle - 12) * double(height - 14) / (width - 24);
    bool met = false;
    for (int32_t y = static_cast<int32_t>(diagonal) - 1; y <= static_cast<int32_t>(diagonal) + 1; ++y) {
      met = met || raster.Pixel(middle, y) == kCurveBlue;
    }
    EXPECT_TRUE(met) << width << "x" << height;
  }
}

TEST_F(HistogramUiControlTest, PressAndReleaseOnBlackHandlePublishTwiceAndKeepLevels) {
  PaintAt(300, 100);
  const Rect box = control.histogram().BlackDragger().HandleBox();
  ASSERT_EQ(box, Rect(2, 88, 10, 10));
  control.OnMouseDown(5, 92, false);
  EXPECT_TRUE(control.dragging());
  EXPECT_EQ(host.publications, 1);
  EXPECT_EQ(host.captures, std::vector<bool>{true});
  // The handle being dragged shows red.
  EXPECT_EQ(PaintAt(300, 100).Pixel(12, 0), kRed);

  control.OnMouseUp();
  EXPECT_FALSE(control.dragging());
  EXPECT_EQ(host.publications, 2);
  EXPECT_EQ(host.invalidations, 2);
  EXPECT_EQ(host.captures, (std::vector<bool>{true, false}));
  EXPECT_EQ(control.histogram().BlackLevel(), 0);
  EXPECT_EQ(control.histogram().WhiteLevel(), 65535);
  EXPECT_EQ(control.histogram().MidtoneLevel(), 32767);
  EXPECT_EQ(PaintAt(300, 100).Pixel(12, 0), kBlue);

  // A second release without a drag does nothing.
  control.OnMouseUp();
  EXPECT_EQ(host.publications, 2);
}

TEST_F(HistogramUiControlTest, DragMovesTheLevelAndPublishesEveryMove) {
  PaintAt(300, 100);
  control.OnMouseDown(5, 92, false);
  // 149.6 rounds to 150: (150 - 12) * 65535 / 276.
  control.OnMouseMove(149.6, 50.0);
  EXPECT_EQ(control.histogram().BlackLevel(), 32767);
  control.OnMouseMove(-0.7, 50.0);  // -0.2 truncates to 0, left of the area
  EXPECT_EQ(control.histogram().BlackLevel(), 0);
  EXPECT_EQ(host.publications, 3);
  control.OnMouseUp();
  // No drag: moves change nothing and announce nothing.
  control.OnMouseMove(200.0, 50.0);
  EXPECT_EQ(control.histogram().BlackLevel(), 0);
  EXPECT_EQ(host.publications, 4);
}

TEST_F(HistogramUiControlTest, ClicksSetLevelsAndAlwaysPublish) {
  struct Case {
    const char* name;
    bool right;
    bool shift;
    int32_t x, y;
    int32_t black, white;
  };
  // At 300 x 100 the click zone is 12 <= x < 276, 2 <= y < 80; x = 150
  // stands for level (150 - 12) * 65535 / 276 = 32767.
  const std::vector<Case> cases = {
      {"left click sets black", false, false, 150, 40, 32767, 65535},
      {"shift click sets white", false, true, 150, 40, 0, 32767},
      {"right click sets white", true, false, 150, 40, 0, 32767},
      {"right click below the zone", true, false, 150, 95, 0, 65535},
      {"left click left of the zone", false, false, 11, 40, 0, 65535},
  };
  for (const Case& c : cases) {
    HostRecord record;
    HistogramUiControl fresh(&record);
    RasterUiServices raster(300, 100);
    fresh.Paint(raster, 300, 100);
    if (c.right) {
      fresh.OnRightMouseDown(c.x, c.y);
    } else {
      fresh.OnMouseDown(c.x, c.y, c.shift);
    }
    EXPECT_EQ(fresh.histogram().BlackLevel(), c.black) << c.name;
    EXPECT_EQ(fresh.histogram().WhiteLevel(), c.white) << c.name;
    EXPECT_TRUE(fresh.dirty()) << c.name;
    EXPECT_FALSE(fresh.dragging()) << c.name;
    EXPECT_EQ(record.invalidations, 1) << c.name;
    EXPECT_EQ(record.publications, 1) << c.name;
    // A press that starts no drag releases the pointer; a right press leaves it alone.
    EXPECT_EQ(record.captures, c.right ? std::vector<bool>{} : std::vector<bool>{false}) << c.name;
  }
}

TEST_F(HistogramUiControlTest, OutlineScalesTheTallestInnerBinToRow17) {
  // Bins 1..1022 one pixel each.
  std::vector<uint16_t> row;
  for (int32_t k = 1; k <= 1022; ++k) row.push_back(static_cast<uint16_t>(64 * k));
  ShowRow(control, row);
  const RasterUiServices raster = PaintAt(300, 100);
  EXPECT_FALSE(control.dirty());
  const auto& outline = control.outline();
  const double sx = 276.0 / 1023.0;
  EXPECT_EQ(outline[0], (UiPoint{12, 88}));
  EXPECT_EQ(outline[512], (UiPoint{static_cast<int32_t>(512 * sx + 12.0), 17}));
  EXPECT_EQ(outline[1023], (UiPoint{288, 88}));
  EXPECT_EQ(outline[1024], (UiPoint{288, 88}));
  EXPECT_EQ(outline[1025], (UiPoint{12, 88}));
  // Filled up to row 17 and not above.
  EXPECT_EQ(raster.Pixel(100, 20), kOutlineGrey);
  EXPECT_EQ(raster.Pixel(100, 16), kWhite);
  EXPECT_EQ(raster.Pixel(250, 80), kOutlineGrey);
}

TEST_F(HistogramUiControlTest, OutlineIsRecomputedOnlyWhenDirty) {
  ShowRow(control, std::vector<uint16_t>(50, 6400));
  PaintAt(300, 100);
  const UiPoint peak = control.outline()[100];
  EXPECT_EQ(peak.y, 17);
  // A resize alone keeps the old outline.
  PaintAt(600, 200);
  EXPECT_EQ(control.outline()[100], peak);
  EXPECT_EQ(control.outline()[1024], (UiPoint{288, 88}));
  control.MarkDirty();
  PaintAt(600, 200);
  EXPECT_EQ(control.outline()[1024], (UiPoint{588, 188}));
}

TEST_F(HistogramUiControlTest, OutlineOfFramesWithoutInnerCountsLiesOnTheAxis) {
  // All pixels black or saturated: nothing in bins 1..1022 to scale by.
  std::vector<uint16_t> row(600, 0);
  std::fill(row.begin() + 300, row.end(), 65535);
  ShowRow(control, row);
  const RasterUiServices raster = PaintAt(300, 100);
  for (const UiPoint& point : control.outline()) EXPECT_EQ(point.y, 88);
  EXPECT_EQ(std::count(raster.Pixels().begin(), raster.Pixels().end(), kOutlineGrey), 0);
}

TEST_F(HistogramUiControlTest, HugeEdgeBinStopsAtTheTopLimit) {
  // One pixel in bin 1 and a whole frame of black: bin 0 would reach
  // millions of pixels above the control.
  const int32_t width = 4000;
  const int32_t height = 1000;
  std::vector<uint16_t> pixels(static_cast<size_t>(width) * height, 0);
  pixels[static_cast<size_t>(20) * width] = 64;
  ShowFrame(control, pixels, width, height);
  PaintAt(300, 100);
  EXPECT_EQ(control.outline()[0].y, HistogramUiControl::kOutlineTopLimit);
  EXPECT_EQ(control.outline()[1].y, 17);
}

}  // namespace
