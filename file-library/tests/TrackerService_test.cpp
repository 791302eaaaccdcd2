#include "TrackerService.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "NotificationService.h"
#include "NotificationTopics.h"
#include "ServiceTestSupport.h"

namespace libtavrinfile {
namespace {

using libtavrinbase::kTopicTrackerServiceDataChanged;

// A tracker on a bus of its own, with a receiver counting its publications.
class TrackerServiceTest : public ::testing::Test {
 protected:
  size_t Publications() const { return receiver.Count(kTopicTrackerServiceDataChanged); }

  // A width x height frame of `background` with the given bright pixels.
  struct Spot {
    int32_t x, y;
    uint16_t value;
  };
  void MakeFrame(int32_t width, int32_t height, uint16_t background, std::initializer_list<Spot> spots = {}) {
    frameWidth = width;
    frameHeight = height;
    pixels.assign(static_cast<size_t>(width) * height, background);
    for (const Spot& s : spots) pixels[static_cast<size_t>(s.y) * width + s.x] = s.value;
  }
  void ShowFrame() { tracker.SetFrame(pixels.data(), frameWidth, frameHeight); }

  void ExpectCentroid(double x, double y, int32_t starPixels) {
    EXPECT_FALSE(tracker.Pending());
    EXPECT_DOUBLE_EQ(tracker.CentroidX(), x);
    EXPECT_DOUBLE_EQ(tracker.CentroidY(), y);
    EXPECT_EQ(tracker.StarPixelCount(), starPixels);
    EXPECT_DOUBLE_EQ(tracker.OffsetX(), x - tracker.CentreX());
    EXPECT_DOUBLE_EQ(tracker.OffsetY(), y - tracker.CentreY());
  }

  libtavrinbase::NotificationService bus;
  tavrintest::RecordingReceiver receiver{bus, {kTopicTrackerServiceDataChanged}};
  TrackerService tracker{bus};
  std::vector<uint16_t> pixels;
  int32_t frameWidth = 0;
  int32_t frameHeight = 0;
};

TEST_F(TrackerServiceTest, StartsOffAndPending) {
  EXPECT_FALSE(tracker.Enabled());
  EXPECT_TRUE(tracker.Pending());
  EXPECT_EQ(tracker.CentreX(), 167);
  EXPECT_EQ(tracker.CentreY(), 318);
  EXPECT_EQ(tracker.WindowWidth(), 64);
  EXPECT_EQ(tracker.WindowHeight(), 64);
  EXPECT_EQ(tracker.OffsetX(), -1.0);
  EXPECT_EQ(tracker.OffsetY(), -1.0);
  EXPECT_EQ(tracker.StarPixelCount(), 0);
}

struct MeasureCase {
  const char* name;
  int32_t width, height;
  uint16_t background;
  std::vector<std::pair<std::pair<int32_t, int32_t>, uint16_t>> spots;
  int32_t centreX, centreY;
  double centroidX, centroidY;
  int32_t starPixels;
};

class TrackerServiceMeasure : public TrackerServiceTest, public ::testing::WithParamInterface<MeasureCase> {};

TEST_P(TrackerServiceMeasure, FindsTheCentroid) {
  const MeasureCase& c = GetParam();
  MakeFrame(c.width, c.height, c.background);
  for (const auto& [at, value] : c.spots) pixels[static_cast<size_t>(at.second) * c.width + at.first] = value;
  ShowFrame();
  tracker.SetCentre(c.centreX, c.centreY);
  EXPECT_EQ(Publications(), 0u);  // off: nothing measured yet
  tracker.SetEnabled(true);
  EXPECT_EQ(Publications(), 1u);
  ExpectCentroid(c.centroidX, c.centroidY, c.starPixels);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, TrackerServiceMeasure,
    ::testing::Values(
        // sd 0: every pixel is a star pixel, the centroid is the window's
        // pixel-index centre: columns 168 .. 231 -> 199.5.
        MeasureCase{"FlatWindow", 400, 400, 1000, {}, 200, 200, 199.5, 199.5, 4096},
        MeasureCase{"SingleBrightPixel", 400, 400, 1000, {{{100, 200}, 60000}}, 100, 200, 100.0, 200.0, 1},
        // Columns and rows 0 .. 41 (x1 = y1 = 42).
        MeasureCase{"ClippedCorner", 400, 400, 1000, {}, 10, 10, 20.5, 20.5, 1764},
        // Clipped at the far edges: columns 368 .. 379, rows 88 .. 99.
        MeasureCase{"ClippedFarCorner", 380, 100, 500, {}, 400, 120, 373.5, 93.5, 144},
        // Weighted by brightness: 30000 at x 50 and 10000 at x 51 -> 50.25.
        MeasureCase{"TwoPixelStar", 200, 200, 1000, {{{50, 60}, 30000}, {{51, 60}, 10000}}, 50, 60, 50.25, 60.0, 2},
        // The centroid's offset from the centre is what markers follow.
        MeasureCase{"StarOffCentre", 200, 200, 1000, {{{105, 97}, 40000}}, 100, 100, 105.0, 97.0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrackerServiceTest, SetCentreWhileOffLeavesOffsetsPending) {
  MakeFrame(400, 400, 1000);
  ShowFrame();
  tracker.SetCentre(123, 234);
  EXPECT_TRUE(tracker.Pending());
  EXPECT_EQ(tracker.OffsetX(), -1.0);
  EXPECT_EQ(tracker.OffsetY(), -1.0);
  EXPECT_EQ(tracker.CentroidX(), 123.0);
  EXPECT_EQ(tracker.CentroidY(), 234.0);
  EXPECT_EQ(Publications(), 0u);
}

TEST_F(TrackerServiceTest, EnableMeasuresOnlyWhenPendingDisableOnlyPublishes) {
  MakeFrame(400, 400, 1000, {{300, 300, 50000}});
  ShowFrame();
  tracker.SetCentre(300, 300);
  tracker.SetEnabled(true);
  ASSERT_EQ(Publications(), 1u);
  ExpectCentroid(300.0, 300.0, 1);

  // The frame data changes under the tracker: only a new measurement sees it.
  pixels[300 * 400 + 300] = 1000;
  pixels[301 * 400 + 301] = 50000;
  tracker.SetEnabled(false);
  EXPECT_EQ(Publications(), 2u);
  EXPECT_FALSE(tracker.Enabled());
  ExpectCentroid(300.0, 300.0, 1);

  tracker.SetEnabled(true);  // the result is current: no measurement
  EXPECT_EQ(Publications(), 3u);
  ExpectCentroid(300.0, 300.0, 1);

  ShowFrame();  // on: measures at once
  EXPECT_EQ(Publications(), 4u);
  ExpectCentroid(301.0, 301.0, 1);

  tracker.SetCentre(305, 305);  // on: measures at once
  EXPECT_EQ(Publications(), 5u);
  ExpectCentroid(301.0, 301.0, 1);
  EXPECT_DOUBLE_EQ(tracker.OffsetX(), -4.0);
}

TEST_F(TrackerServiceTest, NewFrameWhileOffStaysPending) {
  MakeFrame(400, 400, 1000);
  tracker.SetCentre(200, 200);
  tracker.SetEnabled(true);  // no frame yet: only the switch is announced
  EXPECT_EQ(Publications(), 1u);
  EXPECT_TRUE(tracker.Pending());
  tracker.SetEnabled(false);
  ShowFrame();
  EXPECT_TRUE(tracker.Pending());
  EXPECT_EQ(tracker.OffsetX(), -1.0);
  EXPECT_EQ(Publications(), 2u);
}

TEST_F(TrackerServiceTest, ComputeWithoutAFrameDoesNothing) {
  tracker.Compute();
  EXPECT_EQ(Publications(), 0u);
  EXPECT_TRUE(tracker.Pending());
}

// The measurements that find no star keep the previous centroid, report no
// star pixels and still complete (not pending, announced).
struct NoStarCase {
  const char* name;
  int32_t width, height;
  int32_t centreX, centreY;
  bool blackWindow;
};

class TrackerServiceNoStar : public TrackerServiceTest, public ::testing::WithParamInterface<NoStarCase> {};

TEST_P(TrackerServiceNoStar, KeepsThePreviousCentroid) {
  const NoStarCase& c = GetParam();
  // First a real star, to have a previous centroid that is not the centre.
  MakeFrame(400, 400, 1000, {{52, 47, 60000}});
  ShowFrame();
  tracker.SetCentre(50, 50);
  tracker.SetEnabled(true);
  ExpectCentroid(52.0, 47.0, 1);

  tracker.SetEnabled(false);
  if (c.blackWindow) {
    MakeFrame(c.width, c.height, 0);
  } else {
    // Alternating 0 and 1000 in a checkerboard: mean 500, sd 500, threshold
    // 2000, which no pixel reaches.
    MakeFrame(c.width, c.height, 0);
    for (int32_t y = 0; y < c.height; ++y) {
      for (int32_t x = 0; x < c.width; ++x) pixels[static_cast<size_t>(y) * c.width + x] = (x + y) % 2 ? 1000 : 0;
    }
  }
  ShowFrame();
  // The centre is kept as is (SetCentre would reset the centroid).
  tracker.SetEnabled(true);
  ExpectCentroid(52.0, 47.0, 0);
  EXPECT_EQ(Publications(), 3u);

  if (c.centreX != 50 || c.centreY != 50) {
    tracker.SetCentre(c.centreX, c.centreY);  // on: measures the empty window at once
    EXPECT_EQ(tracker.StarPixelCount(), 0);
    EXPECT_FALSE(tracker.Pending());
    EXPECT_EQ(tracker.CentroidX(), c.centreX);
    EXPECT_EQ(tracker.CentroidY(), c.centreY);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, TrackerServiceNoStar,
    ::testing::Values(NoStarCase{"NoPixelReachesTheThreshold", 400, 400, 50, 50, false},
                      NoStarCase{"BlackWindow", 400, 400, 50, 50, true},
                      // Frame narrower than the window's left edge: x0 = 135 > x1 = 100.
                      NoStarCase{"InitialCentreOnASmallFrame", 100, 400, 167, 318, true},
                      NoStarCase{"CentreHalfAWindowLeftOfTheFrame", 400, 400, -32, 50, true},
                      NoStarCase{"CentreFarBelowTheFrame", 400, 400, 50, 100000, true},
                      NoStarCase{"CentreAtTheIntLimits", 400, 400, std::numeric_limits<int32_t>::max(),
                                 std::numeric_limits<int32_t>::min(), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrackerServiceTest, FrameOfNoSizeFindsNoStar) {
  MakeFrame(10, 10, 1000);
  tracker.SetCentre(0, 0);
  tracker.SetFrame(pixels.data(), 0, -5);
  tracker.SetEnabled(true);
  EXPECT_EQ(Publications(), 1u);
  ExpectCentroid(0.0, 0.0, 0);
}

TEST(TrackerServiceInstance, IsOneObjectOnTheProcessBus) {
  TrackerService& tracker = TrackerService::Instance();
  EXPECT_EQ(&tracker, &TrackerService::Instance());
  tavrintest::RecordingReceiver receiver(libtavrinbase::NotificationService::Instance(),
                                         {kTopicTrackerServiceDataChanged});
  const bool wasEnabled = tracker.Enabled();
  tracker.SetEnabled(false);
  EXPECT_EQ(receiver.Count(kTopicTrackerServiceDataChanged), 1u);
  tracker.SetEnabled(wasEnabled);
}

}  // namespace
}  // namespace libtavrinfile
