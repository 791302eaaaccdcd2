/*
 * Tests FrameMarker's defaults, its picture geometry, its setters and their announcements, its
 * positions over frame ranges and its frame-range clamping. The fixture gives each test a private
 * bus, a receiver of data-changed notifications and one marker of a service on that bus.
 * OpenFileOfFrames writes a real recording and hands it to the service through a small
 * IMarkedVideo adapter; after that the frame setters clamp to its frame count.
 */
#include "FrameMarker.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "FrameMarkerService.h"
#include "IMarkedVideo.h"
#include "NotificationTopics.h"
#include "ServiceTestSupport.h"

namespace libtavrinfile {
namespace {

using libtavrinbase::kTopicFrameMarkerDataChanged;
using tavrintest::Notification;

// A marker of a service on a bus of its own; the receiver records the
// marker's announcements.
class FrameMarkerTest : public ::testing::Test {
 protected:
  // Counts only the data-changed topic, the one the marker setters send.
  size_t Announcements() const { return receiver.Count(kTopicFrameMarkerDataChanged); }

  // Opens a real ADV file of `frames` tiny frames and hands it to the service.
  void OpenFileOfFrames(int32_t frames) {
    AdvFileSpec description;
    description.width = 2;
    description.height = 2;
    // Every raw frame is 2 x 2 with the same pixels, each timestamped 40 ms after the one before.
    for (int32_t n = 0; n < frames; ++n) description.frames.push_back(tavrintest::RawFrame({1, 2, 3, 4}, 40'000'000LL * n));
    ASSERT_TRUE(folder.Open(description, access, file));
    ASSERT_EQ(file.frameCount(), static_cast<uint32_t>(frames));
    // The adapter reads its frame count from the opened file, so the file must stay open while
    // markers use it.
    video.file = &file;
    service.SetFile(&video);
  }

  // The opened file as the video the markers belong to.
  struct FileVideo : IMarkedVideo {
    const AdvFile* file = nullptr;
    int32_t MarkedFrameCount() const override { return static_cast<int32_t>(file->frameCount()); }
    // No frame is reported as shown.
    std::optional<int32_t> ShownFrameIndex() const override { return std::nullopt; }
  };

  libtavrinbase::NotificationService bus;
  tavrintest::RecordingReceiver receiver{bus, {kTopicFrameMarkerDataChanged}};
  FrameMarkerService service{bus};
  FrameMarker marker{service};
  tavrintest::TempAdvFolder folder;
  FileAccess access;
  AdvFile file;
  FileVideo video;
};

TEST_F(FrameMarkerTest, StartsAsAMediumYellowCircleOnEveryFrame) {
  EXPECT_EQ(marker.Name(), "");
  EXPECT_EQ(marker.Type(), FrameMarker::kCircle);
  EXPECT_EQ(marker.Size(), FrameMarker::kMedium);
  EXPECT_EQ(marker.Color(), FrameMarker::kYellow);
  EXPECT_EQ(marker.Opacity(), 100);
  EXPECT_EQ(marker.FirstFrame(), 0);
  EXPECT_EQ(marker.LastFrame(), 0);
  EXPECT_FALSE(marker.LinkedToTracker());
  // A Medium Circle gives a 48 x 48 picture anchored at its centre; no picture buffer exists until
  // CreatePicture.
  EXPECT_EQ(marker.PictureWidth(), 48);
  EXPECT_EQ(marker.PictureHeight(), 48);
  EXPECT_EQ(marker.AnchorX(), 24);
  EXPECT_EQ(marker.AnchorY(), 24);
  EXPECT_EQ(marker.Picture(), nullptr);
  EXPECT_FALSE(marker.PictureDirty());
}

// ------------------------------------------------------------------ geometry

struct GeometryCase {
  int32_t type;
  int32_t size;
  int32_t width, height, anchorX, anchorY;
};

class FrameMarkerGeometry : public FrameMarkerTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(FrameMarkerGeometry, FollowsTypeAndSize) {
  const GeometryCase& c = GetParam();
  // Set in both orders: the geometry must not depend on which came last.
  for (bool typeFirst : {true, false}) {
    FrameMarker m(service);
    if (typeFirst) {
      m.SetType(c.type);
      m.SetSize(c.size);
    } else {
      m.SetSize(c.size);
      m.SetType(c.type);
    }
    EXPECT_EQ(m.PictureWidth(), c.width) << "typeFirst " << typeFirst;
    EXPECT_EQ(m.PictureHeight(), c.height) << "typeFirst " << typeFirst;
    EXPECT_EQ(m.AnchorX(), c.anchorX) << "typeFirst " << typeFirst;
    EXPECT_EQ(m.AnchorY(), c.anchorY) << "typeFirst " << typeFirst;
  }
}

// Sizes 0, 1 and 2 give 32, 48 and 64 pixels. Circles and crosshairs are square and anchored at
// the centre. Arrows anchor at half the width with y 0. Text is 1024 wide, anchored at x 0 and
// half the height: type 3 at size 1 gives 1024 x 48 with anchor (0, 24).
INSTANTIATE_TEST_SUITE_P(Table, FrameMarkerGeometry,
                         ::testing::Values(GeometryCase{0, 0, 32, 32, 16, 16}, GeometryCase{0, 1, 48, 48, 24, 24},
                                           GeometryCase{0, 2, 64, 64, 32, 32}, GeometryCase{2, 0, 32, 32, 16, 16},
                                           GeometryCase{2, 2, 64, 64, 32, 32}, GeometryCase{1, 0, 32, 32, 16, 0},
                                           GeometryCase{1, 1, 48, 48, 24, 0}, GeometryCase{1, 2, 64, 64, 32, 0},
                                           GeometryCase{3, 0, 1024, 32, 0, 16}, GeometryCase{3, 1, 1024, 48, 0, 24},
                                           GeometryCase{3, 2, 1024, 64, 0, 32},
                                           // Outside the lists: Circle geometry, Small size.
                                           GeometryCase{7, 2, 64, 64, 32, 32}, GeometryCase{3, 9, 1024, 32, 0, 16}));

TEST_F(FrameMarkerTest, GeometryChangesStepByStep) {
  marker.SetType(FrameMarker::kText);  // a Medium Circle becomes Text
  EXPECT_EQ(marker.PictureWidth(), 1024);
  EXPECT_EQ(marker.PictureHeight(), 48);
  EXPECT_EQ(marker.AnchorX(), 0);
  EXPECT_EQ(marker.AnchorY(), 24);
  // Changing only the size keeps the text width and anchor x and moves the height and anchor y
  // together.
  marker.SetSize(FrameMarker::kLarge);
  EXPECT_EQ(marker.PictureHeight(), 64);
  EXPECT_EQ(marker.AnchorY(), 32);

  FrameMarker arrow(service);
  arrow.SetType(FrameMarker::kArrow);
  arrow.SetSize(FrameMarker::kSmall);
  EXPECT_EQ(arrow.AnchorX(), 16);
  EXPECT_EQ(arrow.AnchorY(), 0);
  arrow.SetSize(FrameMarker::kLarge);
  EXPECT_EQ(arrow.AnchorX(), 32);
  EXPECT_EQ(arrow.AnchorY(), 0);
}

// ------------------------------------------------------- setters and pictures

struct SetterCase {
  const char* name;
  std::function<void(FrameMarker&)> set;
  bool redraw;   // the picture must be drawn again
  bool discard;  // the picture is thrown away (its size may change)
};

class FrameMarkerSetter : public FrameMarkerTest, public ::testing::WithParamInterface<SetterCase> {};

TEST_P(FrameMarkerSetter, AnnouncesAChangeOnceAndARepeatNever) {
  const SetterCase& c = GetParam();
  // A drawn picture is made first, so each case can show whether its setter marks the picture
  // dirty, keeps its buffer or discards it.
  ASSERT_TRUE(marker.CreatePicture());
  marker.MarkPictureDrawn();
  const uint32_t* picture = marker.Picture();

  c.set(marker);
  ASSERT_EQ(receiver.received.size(), 1u);
  // Exactly one notification, carrying the marker itself as its data.
  EXPECT_EQ(receiver.received[0], (Notification{std::string(kTopicFrameMarkerDataChanged), &marker}));
  EXPECT_EQ(marker.PictureDirty(), c.redraw);
  EXPECT_EQ(marker.Picture(), c.discard ? nullptr : picture);

  c.set(marker);  // the same value again
  EXPECT_EQ(Announcements(), 1u);
}

// Name and colour need a redraw into the same buffer. Type and size change the picture's size, so
// the buffer goes. Opacity and frame bounds leave the picture as drawn. Without a file,
// StartAtFrame(1) stores 1, whereas SetFirstFrame(1) would store 0.
INSTANTIATE_TEST_SUITE_P(
    Properties, FrameMarkerSetter,
    ::testing::Values(SetterCase{"Name", [](FrameMarker& m) { m.SetName("Star \xC3\xA9"); }, true, false},
                      SetterCase{"Type", [](FrameMarker& m) { m.SetType(FrameMarker::kArrow); }, true, true},
                      SetterCase{"Size", [](FrameMarker& m) { m.SetSize(FrameMarker::kSmall); }, true, true},
                      SetterCase{"Color", [](FrameMarker& m) { m.SetColor(FrameMarker::kGreen); }, true, false},
                      SetterCase{"Opacity", [](FrameMarker& m) { m.SetOpacity(25); }, false, false},
                      SetterCase{"FirstFrame", [](FrameMarker& m) { m.SetFirstFrame(7); }, false, false},
                      SetterCase{"LastFrame", [](FrameMarker& m) { m.SetLastFrame(9); }, false, false},
                      SetterCase{"StartAtFrame", [](FrameMarker& m) { m.StartAtFrame(1); }, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameMarkerTest, PositionsAndTrackerLinkAnnounceEvenWithoutAChange) {
  // A start after the end stores nothing, so every frame keeps the default (0, 0). Both
  // SetPosition and SetLinkedToTracker announce on every call, changed or not.
  marker.SetPosition(5, 3, 10, 20);  // an empty range
  EXPECT_EQ(Announcements(), 1u);
  EXPECT_EQ(marker.PositionAt(4), (FramePosition{0, 0}));
  EXPECT_EQ(marker.PositionAt(5), (FramePosition{0, 0}));

  marker.SetLinkedToTracker(false);  // unchanged
  EXPECT_EQ(Announcements(), 2u);
  marker.SetLinkedToTracker(true);
  EXPECT_TRUE(marker.LinkedToTracker());
  EXPECT_EQ(Announcements(), 3u);
}

TEST_F(FrameMarkerTest, NewPositionHoldsFromTheCurrentFrameOn) {
  marker.SetPosition(1, 300, 10, 20);
  // A later call over an overlapping range replaces the positions from its first frame on; frames
  // before it keep the earlier position.
  marker.SetPosition(100, 300, 30, 40);  // moved at frame 100
  marker.SetPosition(100, 300, 30, 40);  // and again: still one announcement each
  EXPECT_EQ(Announcements(), 3u);
  EXPECT_EQ(marker.PositionAt(1), (FramePosition{10, 20}));
  EXPECT_EQ(marker.PositionAt(99), (FramePosition{10, 20}));
  EXPECT_EQ(marker.PositionAt(100), (FramePosition{30, 40}));
  EXPECT_EQ(marker.PositionAt(300), (FramePosition{30, 40}));
  EXPECT_EQ(marker.PositionAt(301), (FramePosition{0, 0}));  // never set: the frame's corner
  EXPECT_EQ(marker.PositionAt(0), (FramePosition{0, 0}));
}

TEST_F(FrameMarkerTest, CreatePictureGivesABlankPictureOfTheCurrentSize) {
  marker.SetType(FrameMarker::kText);
  ASSERT_TRUE(marker.CreatePicture());
  EXPECT_TRUE(marker.PictureDirty());
  const uint32_t* picture = marker.Picture();
  // The Text picture is 1024 x 48 = 49152 pixels, and every one must start at 0.
  for (int32_t i = 0; i < marker.PictureWidth() * marker.PictureHeight(); ++i) ASSERT_EQ(picture[i], 0u);
  marker.MarkPictureDrawn();
  EXPECT_FALSE(marker.PictureDirty());
}

// ------------------------------------------------------------- frame ranges

struct RangeCase {
  const char* name;
  bool first;  // SetFirstFrame, else SetLastFrame
  int32_t given;
  int32_t stored;
};

class FrameMarkerRange : public FrameMarkerTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(FrameMarkerRange, IsClampedToAFileOf300Frames) {
  const RangeCase& c = GetParam();
  OpenFileOfFrames(300);
  if (c.first) {
    marker.SetFirstFrame(c.given);
    EXPECT_EQ(marker.FirstFrame(), c.stored);
  } else {
    marker.SetLastFrame(c.given);
    EXPECT_EQ(marker.LastFrame(), c.stored);
  }
  // Announced only when the stored value differs from the initial 0.
  EXPECT_EQ(Announcements(), c.stored != 0 ? 1u : 0u);
}

// With 300 frames, SetFirstFrame turns 1 or less into 0 and caps larger values at 300.
// SetLastFrame turns 300 or more into 0, which stands for the end, and keeps negatives.
INSTANTIATE_TEST_SUITE_P(Frames, FrameMarkerRange,
                         ::testing::Values(RangeCase{"FirstOneIsFromTheStart", true, 1, 0},
                                           RangeCase{"FirstNegative", true, -4, 0},
                                           RangeCase{"FirstTwo", true, 2, 2},
                                           RangeCase{"FirstLastFrame", true, 300, 300},
                                           RangeCase{"FirstBeyondTheEnd", true, 500, 300},
                                           RangeCase{"LastAtTheCountIsToTheEnd", false, 300, 0},
                                           RangeCase{"LastBeyondTheEnd", false, 1000, 0},
                                           RangeCase{"LastBeforeTheEnd", false, 299, 299},
                                           RangeCase{"LastNegativeStaysOpen", false, -1, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameMarkerTest, WithoutAFileOnlyTheLowerClampApplies) {
  // Without a file there is no count to cap against, so only the rule that turns a first frame of
  // 1 or less into 0 remains.
  marker.SetFirstFrame(500);
  EXPECT_EQ(marker.FirstFrame(), 500);
  marker.SetFirstFrame(1);
  EXPECT_EQ(marker.FirstFrame(), 0);
  marker.SetLastFrame(100000);
  EXPECT_EQ(marker.LastFrame(), 100000);
}

TEST_F(FrameMarkerTest, StartAtFrameStoresTheCurrentFrameAsGiven) {
  OpenFileOfFrames(300);
  // StartAtFrame skips that rule, so frame 1 is stored as 1, not 0, and a repeat sends nothing.
  marker.StartAtFrame(1);
  EXPECT_EQ(marker.FirstFrame(), 1);
  EXPECT_EQ(Announcements(), 1u);
  marker.StartAtFrame(1);
  EXPECT_EQ(Announcements(), 1u);
}

TEST_F(FrameMarkerTest, ShowsInItsFrameRange) {
  struct Case {
    int32_t first, last, frame;
    bool shown;
  };
  // A last frame of 0 or below leaves the range open to the end, and a first frame below 1 opens
  // it from the start; a first frame after the last shows nothing. StartAtFrame sets the first
  // frame, so values such as -3 reach ShownInFrame unclamped.
  const Case cases[] = {{0, 0, 1, true},     {0, 0, 99999, true}, {5, 0, 4, false},    {5, 0, 5, true},
                        {5, 0, 1000, true},  {0, 10, 10, true},   {0, 10, 11, false},  {5, 10, 7, true},
                        {-3, -3, 1, true},   {5, 10, 4, false},   {10, 5, 7, false}};
  for (const Case& c : cases) {
    FrameMarker m(service);
    m.StartAtFrame(c.first);
    m.SetLastFrame(c.last);
    EXPECT_EQ(m.ShownInFrame(c.frame), c.shown) << c.first << ".." << c.last << " frame " << c.frame;
  }
}

TEST(FrameMarkerTypeName, NamesTheFourTypes) {
  const std::pair<int32_t, const char*> names[] = {{0, "Circle"}, {1, "Arrow"}, {2, "Crosshairs"},
                                                   {3, "Text"},   {4, "?"},     {-1, "?"}};
  // Any type outside 0 to 3 gives "?".
  for (const auto& [type, name] : names) EXPECT_EQ(FrameMarker::TypeName(type), name) << type;
}

TEST(FrameMarkerProcessWide, AnnouncesOnTheProcessBus) {
  tavrintest::RecordingReceiver receiver(libtavrinbase::NotificationService::Instance(),
                                         {kTopicFrameMarkerDataChanged});
  // A marker built without a service announces on the process bus, with itself as the data.
  FrameMarker marker;
  marker.SetOpacity(50);
  ASSERT_EQ(receiver.received.size(), 1u);
  EXPECT_EQ(receiver.received[0].data, &marker);
}

}  // namespace
}  // namespace libtavrinfile
