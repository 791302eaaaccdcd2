/*
 * Checks the demo recording that DemoRecordingFixture writes once. The tests cover its JSON
 * report, its layout and index, every frame's timestamps, that frame 100 looks like a starry sky,
 * that two saturated stars drift together, its status tags and metadata, that a second run writes
 * identical bytes, and that info reads it. Two helper scans support them: one flood-fills
 * saturated pixels into blobs, the other counts star peaks against a local sky estimate. A
 * separate suite runs demo into targets that cannot be written and expects exit 1 with nothing on
 * standard output.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AdvFile.h"
#include "DemoRecordingFixture.h"
#include "FileAccess.h"
#include "FileContents.h"
#include "TempDir.h"
#include "ToolRunner.h"

using tavrintest::ReadFileText;
using tavrintest::TempDir;
using nlohmann::ordered_json;

namespace {

// SaturatedBlobs and CountStarPeaks index images with kWidth and kHeight, so they need frames of
// exactly this size.
constexpr int kFrames = 200;
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;
// 2026-03-14 21:37:05.120 UTC: 5916 days after 2010-01-01, worked out by hand.
constexpr int64_t kFirstStart = (5916LL * 86400 + 21 * 3600 + 37 * 60 + 5) * 1'000'000'000LL + 120'000'000LL;

// Holds pixel count and coordinate sums while SaturatedBlobs fills the blob, and the centroid once
// it divides.
struct Blob {
  int pixels = 0;
  double x = 0;
  double y = 0;
};

// Connected groups (8-neighbourhood) of pixels at exactly 65535.
std::vector<Blob> SaturatedBlobs(const std::vector<uint16_t>& image) {
  // A pixel is marked when it joins a blob, so every saturated pixel is counted in exactly one
  // blob.
  std::vector<char> seen(image.size(), 0);
  std::vector<Blob> blobs;
  for (size_t start = 0; start < image.size(); ++start) {
    if (image[start] != 65535 || seen[start]) continue;
    Blob blob;
    // Depth-first fill with an explicit stack; marking a pixel when it is pushed, not when it is
    // popped, keeps it from being pushed twice.
    std::vector<size_t> stack{start};
    seen[start] = 1;
    while (!stack.empty()) {
      const size_t at = stack.back();
      stack.pop_back();
      // Splits the row-major index back into column and row.
      const int x = static_cast<int>(at % kWidth);
      const int y = static_cast<int>(at / kWidth);
      ++blob.pixels;
      blob.x += x;
      blob.y += y;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx;
          const int ny = y + dy;
          // Neighbours outside the frame are skipped, so blobs at an edge are still found.
          if (nx < 0 || ny < 0 || nx >= static_cast<int>(kWidth) || ny >= static_cast<int>(kHeight)) continue;
          const size_t next = static_cast<size_t>(ny) * kWidth + nx;
          if (image[next] == 65535 && !seen[next]) {
            seen[next] = 1;
            stack.push_back(next);
          }
        }
      }
    }
    // The sums become the centroid; pixels is at least 1 because start itself is always counted.
    blob.x /= blob.pixels;
    blob.y /= blob.pixels;
    blobs.push_back(blob);
  }
  // Sorting by x lets the drift test pair frame 0's blobs with frame 199's by left-to-right order.
  std::sort(blobs.begin(), blobs.end(), [](const Blob& a, const Blob& b) { return a.x < b.x; });
  return blobs;
}

// Pixels brighter than all eight neighbours and well above the sky a few
// pixels away (the sky has a gradient): stars. 250 ADU is about nine times the
// sky noise, so noise alone never counts.
int CountStarPeaks(const std::vector<uint16_t>& image) {
  // The sky is sampled five pixels away along each axis, outside the 3x3 window tested for a peak.
  constexpr int kRing = 5;
  int peaks = 0;
  // These bounds keep both the ring samples and the 3x3 window inside the frame.
  for (uint32_t y = kRing; y + kRing < kHeight; ++y) {
    for (uint32_t x = kRing; x + kRing < kWidth; ++x) {
      const int v = image[y * kWidth + x];
      // Integer mean of four samples: for 1500, 1520, 1480 and 1500 the sky is 1500, so the pixel
      // must reach 1750.
      const int sky = (image[y * kWidth + x - kRing] + image[y * kWidth + x + kRing] +
                       image[(y - kRing) * kWidth + x] + image[(y + kRing) * kWidth + x]) / 4;
      if (v < sky + 250) continue;
      bool highest = true;
      for (int dy = -1; dy <= 1 && highest; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          // A neighbour that equals the pixel also disqualifies it, so a flat run of equal values
          // yields no peak.
          if ((dx || dy) && image[(y + dy) * kWidth + x + dx] >= v) highest = false;
        }
      }
      // The bool adds 0 or 1.
      peaks += highest;
    }
  }
  return peaks;
}

// The demo is written once for the test run (see DemoRecordingFixture);
// every test reads the same file.
class DemoCommandTest : public ::testing::Test {
 protected:
  // Fails every test early with the demo run's messages when the fixture's run did not succeed,
  // then reads the header that later reads rely on.
  void SetUp() override {
    ASSERT_EQ(run_->exitStatus, 0) << run_->err;
    ASSERT_TRUE(access_.OpenForReading(demo_));
    ASSERT_EQ(file_.ReadHeader(access_).code(), 0);
  }
  // The returned reference is file_'s current frame, so it is valid only until the next ReadFrame
  // call.
  const AdvFrame& ReadFrame(int index) {
    const AdvResult result = file_.ReadFrame(access_, index);
    EXPECT_EQ(result.code(), 0) << "frame " << index;
    return *file_.currentFrame();
  }

  // Get() writes or adopts the demo on first use; later tests reuse the same run and path.
  const ToolRunner::Output* run_ = &DemoRecordingFixture::Get().run();
  const std::string demo_ = DemoRecordingFixture::Get().path();
  // For what a test writes itself.
  TempDir folder_;
  FileAccess access_;
  AdvFile file_;
};

// The report names the output path, the frame count, and a byte count that must equal the file's
// size.
TEST_F(DemoCommandTest, ReportsWhatItWrote) {
  const ordered_json doc = run_->Json();
  ASSERT_FALSE(doc.is_discarded()) << run_->out;
  EXPECT_EQ(doc["output"], demo_);
  EXPECT_EQ(doc["frames"], kFrames);
  EXPECT_EQ(doc["bytes"], ReadFileText(demo_).size());
}

TEST_F(DemoCommandTest, Is200Lagarith16FramesOf640x480) {
  EXPECT_EQ(file_.frameCount(), static_cast<uint32_t>(kFrames));
  EXPECT_EQ(file_.mainIndex().size(), static_cast<size_t>(kFrames));
  EXPECT_EQ(file_.width(), kWidth);
  EXPECT_EQ(file_.height(), kHeight);
  ASSERT_EQ(file_.layouts().size(), 1u);
  EXPECT_TRUE(file_.layouts()[0].lagarith16);
  EXPECT_EQ(file_.layouts()[0].dataBits, 16);
  // Compressed: well below the raw 2 bytes per pixel.
  for (const AdvIndexEntry& entry : file_.mainIndex()) EXPECT_LT(entry.byteCount, kWidth * kHeight * 2 * 3 / 4);
}

TEST_F(DemoCommandTest, EveryFrameReadsAt25FramesPerSecond) {
  for (int n = 0; n < kFrames; ++n) {
    const AdvFrame& frame = ReadFrame(n);
    ASSERT_EQ(frame.pixels.size(), static_cast<size_t>(kWidth) * kHeight);
    // 25 frames per second is 40,000,000 ns per frame: frame 10 starts at kFirstStart +
    // 400,000,000, and its mid timestamp is 20,000,000 ns, half the exposure, after its start.
    EXPECT_EQ(frame.startTimestamp, kFirstStart + n * 40'000'000LL) << "frame " << n;
    EXPECT_EQ(frame.exposure, 40'000'000u);
    EXPECT_EQ(frame.midTimestamp, frame.startTimestamp + 20'000'000);
  }
}

TEST_F(DemoCommandTest, LooksLikeASkyWithStars) {
  const AdvFrame& frame = ReadFrame(100);
  std::vector<uint16_t> sorted = frame.pixels;
  // nth_element puts the middle value in place without a full sort: for 307,200 pixels that is
  // index 153,600.
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  const uint16_t median = sorted[sorted.size() / 2];
  EXPECT_GE(median, 1200);
  EXPECT_LE(median, 2000);
  // Sky noise: neighbouring background pixels differ.
  std::set<uint16_t> firstRow(frame.pixels.begin(), frame.pixels.begin() + 64);
  // Across the first 64 pixels of the top row, more than 20 distinct values rule out a flat
  // background.
  EXPECT_GT(firstRow.size(), 20u);
  const int stars = CountStarPeaks(frame.pixels);
  EXPECT_GE(stars, 60);
  EXPECT_LE(stars, 1000);
}

TEST_F(DemoCommandTest, TwoSaturatedStarsDriftAcrossTheRecording) {
  const std::vector<Blob> first = SaturatedBlobs(ReadFrame(0).pixels);
  const std::vector<Blob> last = SaturatedBlobs(ReadFrame(kFrames - 1).pixels);
  // Both frames must show exactly two saturated blobs, or pairing them by index would be
  // meaningless.
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(last.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // A flat-topped core, not a single clipped pixel.
    EXPECT_GE(first[i].pixels, 5);
    // Distance each blob's centroid moves between frame 0 and frame 199.
    const double shift = std::hypot(last[i].x - first[i].x, last[i].y - first[i].y);
    EXPECT_GT(shift, 5.0);
    EXPECT_LT(shift, 60.0);
  }
  // The field drifts as a whole: both stars move alike.
  EXPECT_NEAR(last[0].x - first[0].x, last[1].x - first[1].x, 1.5);
  EXPECT_NEAR(last[0].y - first[0].y, last[1].y - first[1].y, 1.5);
}

TEST_F(DemoCommandTest, CarriesStatusValuesOfAllSixTypesThatChange) {
  std::set<int> types;
  // These are the types the header declares for its tags; the loop below checks the types the
  // frames actually store.
  for (const AdvStatusTag& tag : file_.statusTags()) types.insert(tag.type);
  EXPECT_EQ(types, (std::set<int>{0, 1, 2, 3, 4, 5}));

  std::set<int> storedTypes;
  std::set<std::string> texts;
  std::set<std::string> firstEntryTexts;
  size_t fewest = SIZE_MAX;
  size_t most = 0;
  for (int n = 0; n < kFrames; ++n) {
    const AdvFrame& frame = ReadFrame(n);
    for (const AdvStatusEntry& entry : frame.statusEntries) {
      storedTypes.insert(entry.type);
      // Only type-5 entries have their text collected; at least two distinct texts show that value
      // changes over the recording.
      if (entry.type == 5) texts.insert(entry.text);
    }
    ASSERT_FALSE(frame.statusEntries.empty());
    // The first entry's value text must differ in all 200 frames.
    firstEntryTexts.insert(frame.StatusValueText(frame.statusEntries[0].tagIndex));
    // fewest below most shows that the frames carry different numbers of entries.
    fewest = std::min(fewest, frame.statusEntries.size());
    most = std::max(most, frame.statusEntries.size());
  }
  EXPECT_EQ(storedTypes, (std::set<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_GE(texts.size(), 2u);
  EXPECT_EQ(firstEntryTexts.size(), static_cast<size_t>(kFrames));  // a clock: new every frame
  EXPECT_LT(fewest, most);                                           // not every tag in every frame
}

TEST_F(DemoCommandTest, CarriesSystemMetadataAndImageTags) {
  // Each of these system metadata keys must be present and non-empty.
  for (const char* key : {"AUTHOR", "CAMERA-MODEL", "TELESCOPE", "OBJNAME"}) {
    ASSERT_TRUE(file_.systemMetadata().Contains(key)) << key;
    EXPECT_FALSE(file_.systemMetadata().ValueOf(key).empty()) << key;
  }
  for (const char* key : {"IMAGE-BYTE-ORDER", "IMAGE-BITPIX", "IMAGE-MAX-PIXEL-VALUE", "EFFECTIVE-FRAME-RATE"}) {
    EXPECT_TRUE(file_.imageTags().Contains(key)) << key;
  }
}

TEST_F(DemoCommandTest, WritesTheSameBytesEveryTime) {
  // A second run into the test's own folder must match the fixture's file byte for byte.
  const ToolRunner::Output again = ToolRunner::Run({"demo", folder_.File("again.adv")}, folder_.Path().string());
  ASSERT_EQ(again.exitStatus, 0) << again.err;
  const std::string first = ReadFileText(demo_);
  EXPECT_FALSE(first.empty());
  // Compares with == rather than EXPECT_EQ so a failure does not print two whole recordings.
  EXPECT_TRUE(first == ReadFileText(folder_.File("again.adv")));
}

TEST_F(DemoCommandTest, InfoOfTheDemoSucceeds) {
  // The info command must report the layout as LAGARITH16 and list 200 main index entries.
  const ToolRunner::Output run = ToolRunner::Run({"info", demo_}, folder_.Path().string());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const ordered_json doc = run.Json();
  ASSERT_FALSE(doc.is_discarded());
  EXPECT_EQ(doc["layouts"][0]["compression"], "LAGARITH16");
  EXPECT_EQ(doc["main_index"].size(), static_cast<size_t>(kFrames));
}

// A target that cannot be opened, and one that opens but fills up (Linux's
// /dev/full): exit 1, a message, and nothing on standard output.
TEST(DemoCommandTargetTest, UnwritableTargetFailsWithStatus1) {
  TempDir folder;
  std::vector<std::string> targets = {folder.File("no-such-folder/demo.adv")};
  // /dev/full is tried only where it exists; elsewhere only the missing-folder target runs.
  if (std::filesystem::exists("/dev/full")) targets.push_back("/dev/full");
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    const ToolRunner::Output run = ToolRunner::Run({"demo", target}, folder.Path().string());
    EXPECT_EQ(run.exitStatus, 1);
    // Standard output must stay empty, so no JSON report is printed for a failed write.
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
  }
}

}  // namespace
