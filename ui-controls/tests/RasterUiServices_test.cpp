/*
 * Checks a software raster canvas against exact pixel results. Each test builds a fresh
 * RasterUiServices canvas filled with a paper colour, draws lines, outlines, fills or text in one
 * ink colour, and compares the result with the pixels that drawing should touch. LitPixels reduces
 * a canvas to the coordinates that differ from the paper, so a test fails on stray pixels as well
 * as missing ones. Text is checked both through the recorded Texts list and through the pixels it
 * paints.
 */
#include "RasterUiServices.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

using libtavrinbase::Rect;

namespace {

// Opaque black in ARGB. The ink's Argb value must differ from it, or LitPixels could not tell
// drawn pixels from background.
constexpr uint32_t kPaper = 0xFF000000u;
const UiColor kInk(10, 20, 30);

using PixelSet = std::set<std::pair<int32_t, int32_t>>;

// Scans every row and column and collects each pixel not equal to kPaper, so the ink colour itself
// is not compared here.
PixelSet LitPixels(const RasterUiServices& raster) {
  PixelSet lit;
  for (int32_t y = 0; y < raster.Height(); ++y) {
    for (int32_t x = 0; x < raster.Width(); ++x) {
      if (raster.Pixel(x, y) != kPaper) lit.insert({x, y});
    }
  }
  return lit;
}

// One table row: endpoints in canvas coordinates and the full set of pixels expected to be lit on
// a 10 by 8 canvas.
struct LineCase {
  const char* name;
  int32_t x1, y1, x2, y2;
  PixelSet expected;
};

// Both endpoints are lit whichever way the line runs. The shallow case spans 6 columns and 2 rows,
// so 7 pixels step down twice, at x 2 and x 5. Far-off endpoints are clipped to the canvas,
// leaving rows 0 to 2, or columns 6 to 9 of the 10-wide canvas.
TEST(RasterUiServicesTest, OnePixelLinesLightExactlyTheirPixelsBothEndsIncluded) {
  const std::vector<LineCase> cases = {
      {"horizontal", 2, 3, 7, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}}},
      {"vertical upward", 4, 6, 4, 2, {{4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}}},
      {"diagonal", 1, 1, 4, 4, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
      {"shallow", 0, 0, 6, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}}},
      {"single point", 5, 5, 5, 5, {{5, 5}}},
      {"reaching far outside", 3, -1000000, 3, 2, {{3, 0}, {3, 1}, {3, 2}}},
      {"leaving on the right", 6, 1, 1000000, 1, {{6, 1}, {7, 1}, {8, 1}, {9, 1}}},
  };
  for (const LineCase& c : cases) {
    // A new canvas per case keeps pixels from earlier cases out of the comparison.
    RasterUiServices raster(10, 8, kPaper);
    raster.DrawLine(kInk, 1.0f, c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(LitPixels(raster), c.expected) << c.name;
  }
}

TEST(RasterUiServicesTest, WideLineCoversItsWidthAcross) {
  RasterUiServices raster(12, 12, kPaper);
  // At width 2 the vertical line at x 5 also covers column 4, one column to its left. Its ends are
  // not extended: rows 2 to 8 only.
  raster.DrawLine(kInk, 2.0f, 5, 2, 5, 8);
  PixelSet expected;
  for (int32_t y = 2; y <= 8; ++y) {
    expected.insert({4, y});
    expected.insert({5, y});
  }
  EXPECT_EQ(LitPixels(raster), expected);
}

TEST(RasterUiServicesTest, PolygonOutlineIsClosed) {
  RasterUiServices raster(12, 12, kPaper);
  const UiPoint triangle[3] = {{0, 0}, {10, 0}, {10, 10}};
  raster.DrawPolygon(kInk, 1.0f, triangle, 3);
  // The side from (10, 10) back to (0, 0) is drawn too.
  for (int32_t i = 0; i <= 10; ++i) EXPECT_EQ(raster.Pixel(i, i), kInk.Argb()) << i;
  // (2, 5) lies outside the triangle, whose points all have y at most x, so the outline is not
  // filled.
  EXPECT_EQ(raster.Pixel(2, 5), kPaper);
}

TEST(RasterUiServicesTest, RectangleOutlineRunsAlongBothEdgesOfItsExtent) {
  RasterUiServices raster(12, 12, kPaper);
  // For Rect(2, 3, 5, 4) the outline reaches x 2 + 5 = 7 and y 3 + 4 = 7, one pixel past the
  // filled extent.
  raster.DrawRectangle(kInk, 1.0f, Rect(2, 3, 5, 4));
  PixelSet expected;
  for (int32_t x = 2; x <= 7; ++x) {
    expected.insert({x, 3});
    expected.insert({x, 7});
  }
  for (int32_t y = 3; y <= 7; ++y) {
    expected.insert({2, y});
    expected.insert({7, y});
  }
  EXPECT_EQ(LitPixels(raster), expected);
}

TEST(RasterUiServicesTest, FilledRectangleCoversWidthTimesHeight) {
  RasterUiServices raster(12, 12, kPaper);
  // The fill covers x 2 to 6 and y 3 to 6, 5 by 4 = 20 pixels, with the far edges excluded.
  raster.FillRectangle(kInk, Rect(2, 3, 5, 4));
  raster.FillRectangle(kInk, Rect(-5, -5, 6, 6));  // clipped to (0, 0)
  raster.FillRectangle(kInk, Rect(9, 9, 0, 3));    // empty
  PixelSet expected{{0, 0}};
  for (int32_t y = 3; y < 7; ++y) {
    for (int32_t x = 2; x < 7; ++x) expected.insert({x, y});
  }
  EXPECT_EQ(LitPixels(raster), expected);
}

TEST(RasterUiServicesTest, FilledPolygonMatchesTheRectangleFillForARectangle) {
  RasterUiServices polygon(12, 12, kPaper);
  const UiPoint corners[4] = {{2, 3}, {7, 3}, {7, 7}, {2, 7}};
  // The corners run from (2, 3) to (7, 7), yet the result must equal the 5 by 4 rectangle fill.
  // The polygon fill therefore keeps its left and top edges and drops its right and bottom ones.
  polygon.FillPolygon(kInk, corners, 4);
  RasterUiServices rectangle(12, 12, kPaper);
  rectangle.FillRectangle(kInk, Rect(2, 3, 5, 4));
  EXPECT_EQ(polygon.Pixels(), rectangle.Pixels());
}

TEST(RasterUiServicesTest, EvenOddFillLeavesTheHole) {
  RasterUiServices raster(12, 12, kPaper);
  // An outer square and an inner one in a single outline, joined by a bridge
  // run in both directions: by the even-odd rule the inner square is a hole
  // whatever its direction.
  const UiPoint ring[10] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0},
                            {3, 3}, {7, 3},  {7, 7},   {3, 7},  {3, 3}};
  raster.FillPolygon(kInk, ring, 10);
  for (int32_t y = 3; y < 7; ++y) {
    for (int32_t x = 3; x < 7; ++x) EXPECT_EQ(raster.Pixel(x, y), kPaper) << x << "," << y;
  }
  for (const auto& [x, y] : PixelSet{{1, 5}, {8, 5}, {5, 1}, {5, 8}, {0, 0}, {9, 9}}) {
    EXPECT_EQ(raster.Pixel(x, y), kInk.Argb()) << x << "," << y;
  }
  EXPECT_EQ(raster.Pixel(10, 5), kPaper);
  // The 10 by 10 outer square holds 100 pixels, minus the 4 by 4 hole, which leaves 84. Column 10,
  // checked just above, lies past the right edge.
  EXPECT_EQ(LitPixels(raster).size(), 100u - 16u);
}

TEST(RasterUiServicesTest, EvenOddFillLeavesTheCentreOfAStarEmpty) {
  RasterUiServices raster(40, 40, kPaper);
  // A five-pointed star drawn in one stroke: its pentagon in the middle is
  // crossed twice and so lies outside.
  const UiPoint star[5] = {{20, 0}, {32, 38}, {1, 14}, {39, 14}, {8, 38}};
  raster.FillPolygon(kInk, star, 5);
  // The middle of the star, inside its pentagon, stays paper, while points inside the star's tips
  // are inked.
  EXPECT_EQ(raster.Pixel(20, 20), kPaper);
  EXPECT_EQ(raster.Pixel(20, 5), kInk.Argb());
  EXPECT_EQ(raster.Pixel(5, 15), kInk.Argb());
}

TEST(RasterUiServicesTest, ColoursAreOpaqueAndUseOnlyTheLowByte) {
  EXPECT_EQ(UiColor(128, 128, 255).Argb(), 0xFF8080FFu);
  // Only the low byte of each channel counts: 0x1FF gives FF, -1 gives FF, and 0x100 gives 00.
  EXPECT_EQ(UiColor(0x1FF, -1, 0x100).Argb(), 0xFFFFFF00u);
  // With a paper value of 0, the fill shows that the alpha byte FF comes from the colour itself.
  RasterUiServices raster(2, 2, 0);
  raster.FillRectangle(UiColor(128, 128, 255), Rect(0, 0, 1, 1));
  EXPECT_EQ(raster.Pixel(0, 0), 0xFF8080FFu);
}

TEST(RasterUiServicesTest, TextStandsAtTheTopCentredOnX) {
  RasterUiServices raster(300, 60, kPaper);
  // The y argument 18 is passed, but the box stands at y 0, centred on x 50.
  raster.DrawText(kInk, "Helvetica", 15.0, "0 - 65535", 50, 18);
  ASSERT_EQ(raster.Texts().size(), 1u);
  const RasterUiServices::TextRun& run = raster.Texts()[0];
  EXPECT_EQ(run.text, "0 - 65535");
  EXPECT_EQ(run.centreX, 50);
  EXPECT_EQ(run.box.y, 0);
  EXPECT_EQ(run.box.x + run.box.width / 2, 50);
  EXPECT_EQ(raster.Pixel(50, 2), kInk.Argb());
  EXPECT_EQ(raster.Pixel(50, 20), kPaper);  // y is not used
  // A text wider than the box is cut to its 200 pixels.
  raster.DrawText(kInk, "Helvetica", 15.0, std::string(100, 'x').c_str(), 150, 0);
  EXPECT_EQ(raster.Texts()[1].box.width, RasterUiServices::kTextBoxWidth);
  // The clamped box stays centred on x 150: 150 - 200 / 2 = 50.
  EXPECT_EQ(raster.Texts()[1].box.x, 50);
}

TEST(RasterUiServicesTest, DegenerateInputDrawsNothing) {
  RasterUiServices raster(8, 8, kPaper);
  const UiPoint two[2] = {{0, 0}, {7, 7}};
  // Two points enclose no area, a null point array is paired with a non-zero count, and a zero
  // count is passed. None of these may light a pixel.
  raster.FillPolygon(kInk, two, 2);
  raster.FillPolygon(kInk, nullptr, 5);
  raster.DrawPolygon(kInk, 1.0f, nullptr, 3);
  raster.DrawPolygon(kInk, 1.0f, two, 0);
  EXPECT_TRUE(LitPixels(raster).empty());
  // A negative width leaves a 0-wide canvas with no pixel storage, and the fill must not write
  // anywhere.
  RasterUiServices empty(-3, 4);
  empty.FillRectangle(kInk, Rect(0, 0, 5, 5));
  EXPECT_EQ(empty.Width(), 0);
  EXPECT_TRUE(empty.Pixels().empty());
}

}  // namespace
