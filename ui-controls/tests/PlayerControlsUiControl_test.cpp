#include "PlayerControlsUiControl.h"

#include <gtest/gtest.h>

#include <vector>

#include "RasterUiServices.h"

using libtavrinbase::Rect;

namespace {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kYellow = 0xFFFFFF00u;
constexpr uint32_t kFace = 0xFF44080Eu;
constexpr uint32_t kHoverFace = 0xFF6F1318u;
constexpr uint32_t kIcon = 0xFFDCDCDCu;

// What the control asks of its owner, in order.
class Requests : public IPlayerControlsControlCallback {
 public:
  void OnPlayStateChanged(bool playing) override { playStates.push_back(playing); }
  void OnSeek(int32_t frameIndex) override { seeks.push_back(frameIndex); }
  void InvalidateArea(const Rect& area) override { invalidated.push_back(area); }
  void SetMouseCapture(bool capture) override { captures.push_back(capture); }

  std::vector<bool> playStates;
  std::vector<int32_t> seeks;
  std::vector<Rect> invalidated;
  std::vector<bool> captures;
};

class PlayerControlsUiControlTest : public ::testing::Test {
 protected:
  RasterUiServices PaintAt(int32_t width, int32_t height) {
    RasterUiServices raster(width, height, 0x12345678u);
    control.Paint(raster, width, height);
    return raster;
  }

  Requests requests;
  PlayerControlsUiControl control{&requests};
};

TEST_F(PlayerControlsUiControlTest, LaysOutThe411By55Strip) {
  control.SetFrameCount(1000);
  control.SetPosition(500);
  const RasterUiServices raster = PaintAt(411, 55);
  EXPECT_EQ(control.backButton().rect, Rect(20, 13, 27, 27));
  EXPECT_EQ(control.playButton().rect, Rect(63, 13, 27, 27));
  EXPECT_EQ(control.forwardButton().rect, Rect(106, 13, 27, 27));
  EXPECT_EQ(control.thumbRect(), Rect(274, 19, 12, 16));
  EXPECT_EQ(control.sliderArea(), Rect(175, 19, 210, 16));
  EXPECT_TRUE(control.sliderShown());

  // Every pixel is painted: black background, buttons, track, thumb.
  for (uint32_t pixel : raster.Pixels()) EXPECT_NE(pixel, 0x12345678u);
  EXPECT_EQ(raster.Pixel(0, 0), kBlack);
  EXPECT_EQ(raster.Pixel(20, 13), kFace);
  EXPECT_EQ(raster.Pixel(46, 39), kFace);
  EXPECT_EQ(raster.Pixel(47, 39), kBlack);
  // Track: columns 181..378, rows 25..28.
  EXPECT_EQ(raster.Pixel(181, 25), kWhite);
  EXPECT_EQ(raster.Pixel(378, 28), kWhite);
  EXPECT_EQ(raster.Pixel(180, 26), kBlack);
  EXPECT_EQ(raster.Pixel(379, 26), kBlack);
  EXPECT_EQ(raster.Pixel(200, 24), kBlack);
  EXPECT_EQ(raster.Pixel(200, 29), kBlack);
  // Thumb: columns 274..285, rows 19..34.
  EXPECT_EQ(raster.Pixel(274, 19), kWhite);
  EXPECT_EQ(raster.Pixel(285, 34), kWhite);
  EXPECT_EQ(raster.Pixel(273, 19), kBlack);
  EXPECT_EQ(raster.Pixel(286, 34), kBlack);
  EXPECT_EQ(raster.Pixel(280, 35), kBlack);
}

TEST_F(PlayerControlsUiControlTest, FirstPaintShowsPlayTriangleAndPressesToggle) {
  PaintAt(411, 55);
  // Play button (63, 13, 27, 27): centre (76, 26); triangle (70, 19),
  // (82, 26), (70, 33); stop square (70, 20, 12, 12).
  RasterUiServices raster = PaintAt(411, 55);
  EXPECT_EQ(control.playButton().icon, PlayerButton::kPlay);
  EXPECT_EQ(raster.Pixel(72, 26), kIcon);
  EXPECT_EQ(raster.Pixel(80, 21), kFace);

  control.OnMouseDown(76, 26);
  EXPECT_TRUE(control.playing());
  EXPECT_EQ(control.playButton().icon, PlayerButton::kStop);
  raster = PaintAt(411, 55);
  EXPECT_EQ(raster.Pixel(80, 21), kIcon);
  EXPECT_EQ(raster.Pixel(81, 31), kIcon);
  EXPECT_EQ(raster.Pixel(82, 32), kFace);

  control.OnMouseDown(76, 26);
  EXPECT_FALSE(control.playing());
  EXPECT_EQ(control.playButton().icon, PlayerButton::kPlay);
  EXPECT_EQ(requests.playStates, (std::vector<bool>{true, false}));
  EXPECT_EQ(requests.invalidated, (std::vector<Rect>{Rect(63, 13, 27, 27), Rect(63, 13, 27, 27)}));
  EXPECT_TRUE(requests.seeks.empty());
}

// The keyboard's way to the play button: it must keep state, icon and
// requests one with presses of the button, at any strip size and before the
// strip was ever painted (when the button still has no place to press).
TEST_F(PlayerControlsUiControlTest, TogglePlayIsThePlayButtonsPressWithoutAPosition) {
  control.TogglePlay();
  EXPECT_TRUE(control.playing());
  EXPECT_EQ(control.playButton().icon, PlayerButton::kStop);
  // The first paint keeps the stop square of a strip that plays.
  RasterUiServices raster = PaintAt(411, 55);
  EXPECT_EQ(control.playButton().icon, PlayerButton::kStop);
  EXPECT_EQ(raster.Pixel(80, 21), kIcon);

  // A press on the button stops what the call started, and the other way round,
  // also when the strip is laid out narrow and low (play button (46, 5, 10, 10)).
  control.OnMouseDown(76, 26);
  EXPECT_FALSE(control.playing());
  PaintAt(120, 20);
  control.TogglePlay();
  EXPECT_TRUE(control.playing());
  control.OnMouseDown(51, 10);
  EXPECT_FALSE(control.playing());
  control.TogglePlay();
  control.TogglePlay();
  EXPECT_FALSE(control.playing());
  EXPECT_EQ(control.playButton().icon, PlayerButton::kPlay);
  EXPECT_EQ(requests.playStates, (std::vector<bool>{true, false, true, false, true, false}));
  EXPECT_EQ(requests.invalidated.back(), Rect(46, 5, 10, 10));
  EXPECT_TRUE(requests.seeks.empty());
}

TEST_F(PlayerControlsUiControlTest, StepButtonsAskForTheNeighboursEvenOutsideTheRecording) {
  control.SetFrameCount(10);
  PaintAt(411, 55);
  control.SetPosition(0);
  control.OnMouseDown(20, 13);  // back, top-left pixel
  control.SetPosition(9);
  control.OnMouseDown(132, 39);  // forward, bottom-right pixel
  control.OnMouseDown(133, 39);  // just outside
  EXPECT_EQ(requests.seeks, (std::vector<int32_t>{-1, 10}));
  EXPECT_TRUE(requests.playStates.empty());
}

TEST_F(PlayerControlsUiControlTest, NoSliderBelowTheWidthLimit) {
  // The track must be more than 100 pixels: 3c + 233 wide at least.
  control.SetFrameCount(1000);
  control.SetPosition(500);
  PaintAt(411, 55);
  const Rect thumb = control.thumbRect();
  const Rect area = control.sliderArea();

  control.SetPosition(0);
  const RasterUiServices narrow = PaintAt(3 * 27 + 232, 55);
  EXPECT_FALSE(control.sliderShown());
  EXPECT_EQ(control.thumbRect(), thumb);
  EXPECT_EQ(control.sliderArea(), area);
  for (int32_t x = 140; x < narrow.Width(); ++x) {
    for (int32_t y = 0; y < 55; ++y) ASSERT_EQ(narrow.Pixel(x, y), kBlack) << x << "," << y;
  }
  // The thumb that is not shown cannot be grabbed or lit.
  control.OnMouseMove(280, 27);
  control.OnMouseDown(280, 27);
  EXPECT_FALSE(control.thumbHover());
  EXPECT_FALSE(control.sliderDragging());
  EXPECT_TRUE(requests.captures.empty());

  const RasterUiServices wide = PaintAt(3 * 27 + 233, 55);
  EXPECT_TRUE(control.sliderShown());
  EXPECT_EQ(control.sliderArea(), Rect(175, 19, 113, 16));
  EXPECT_EQ(wide.Pixel(281, 26), kWhite);
}

TEST_F(PlayerControlsUiControlTest, DraggingTheThumbSeeksWithinTheRecording) {
  control.SetFrameCount(1000);
  control.SetPosition(500);
  PaintAt(411, 55);
  control.OnMouseDown(280, 27);
  EXPECT_TRUE(control.sliderDragging());
  EXPECT_EQ(requests.captures, std::vector<bool>{true});
  EXPECT_EQ(requests.invalidated, std::vector<Rect>{Rect(175, 19, 210, 16)});

  struct Move {
    int32_t x;
    std::vector<int32_t> seeks;
  };
  // d = x - 175; position = 1000 * d / 210; the view answers every seek by
  // setting the position.
  const std::vector<Move> moves = {
      {280, {}},        // d = 105 gives 500, the position already shown
      {281, {504}},     // d = 106
      {384, {995}},     // d = 209, the last column of the area
      {385, {999}},     // d = 210, past the right end: the last frame
      {5000, {}},       // still the last frame
      {174, {0}},       // left of the area
      {-100000, {}},    // still frame 0
      {175, {}},        // d = 0 gives 0
  };
  for (const Move& move : moves) {
    requests.seeks.clear();
    control.OnMouseMove(move.x, 27);
    EXPECT_EQ(requests.seeks, move.seeks) << move.x;
    if (!requests.seeks.empty()) control.SetPosition(requests.seeks.back());
  }
  control.OnMouseUp();
  EXPECT_FALSE(control.sliderDragging());
  EXPECT_EQ(requests.captures, (std::vector<bool>{true, false}));
  requests.seeks.clear();
  control.OnMouseMove(300, 27);
  EXPECT_TRUE(requests.seeks.empty());
}

TEST_F(PlayerControlsUiControlTest, DraggingWithoutFramesAsksForFrameZero) {
  PaintAt(411, 55);
  control.SetPosition(3);
  control.OnMouseDown(181, 27);  // the thumb at p = 0
  control.OnMouseMove(1000, 27);
  control.OnMouseMove(250, 27);
  EXPECT_EQ(requests.seeks, (std::vector<int32_t>{0, 0}));
}

TEST_F(PlayerControlsUiControlTest, HoverLightsButtonsAndThumb) {
  control.SetFrameCount(1000);
  control.SetPosition(500);
  PaintAt(411, 55);
  control.OnMouseMove(30, 20);  // over back
  control.OnMouseMove(31, 21);  // still over back: nothing new
  EXPECT_TRUE(control.backButton().hover);
  EXPECT_EQ(requests.invalidated, std::vector<Rect>{Rect(20, 13, 27, 27)});
  RasterUiServices raster = PaintAt(411, 55);
  EXPECT_EQ(raster.Pixel(21, 14), kHoverFace);
  // Back chevron: from (36, 19) to (30, 26) and on to (36, 33), 2 pixels wide.
  EXPECT_EQ(raster.Pixel(30, 26), kYellow);
  EXPECT_EQ(raster.Pixel(36, 33), kYellow);

  control.OnMouseMove(280, 27);  // leaves back, enters the thumb
  EXPECT_FALSE(control.backButton().hover);
  EXPECT_TRUE(control.thumbHover());
  EXPECT_EQ(requests.invalidated,
            (std::vector<Rect>{Rect(20, 13, 27, 27), Rect(20, 13, 27, 27), Rect(175, 19, 210, 16)}));
  raster = PaintAt(411, 55);
  EXPECT_EQ(raster.Pixel(274, 19), kYellow);
  EXPECT_EQ(raster.Pixel(30, 26), kIcon);

  control.RefreshSlider();
  EXPECT_EQ(requests.invalidated.back(), Rect(175, 19, 210, 16));
}

TEST_F(PlayerControlsUiControlTest, ThumbPositionOfLongRecordingsDoesNotOverflow) {
  control.SetFrameCount(2000000000);
  control.SetPosition(1999999999);
  PaintAt(411, 55);
  // p = 198 * 1999999999 / 2000000000 = 197.
  EXPECT_EQ(control.thumbRect(), Rect(181 + 197 - 6, 19, 12, 16));
}

}  // namespace
