// The export run shared by the program and the tool: its checks, its
// cancel, and the AVI/MP4 rendering from copies taken at Start, with linked
// markers following the star through the exported frames.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ExportRun.h"
#include "ExportTestSupport.h"
#include "FrameMarker.h"
#include "FrameMarkerService.h"
#include "IFrameMarkerDrawingProvider.h"
#include "NotificationService.h"
#include "PartialFiles.h"
#include "RecordingOpener.h"
#include "TrackerService.h"
#include "VideoProbe.h"

namespace {

using exporttest::AdvFileBuilder;
using exporttest::AdvFileSpec;
using exporttest::AdvFrameSpec;
using exporttest::RecordingSpec;
using libtavrinfile::AdvExportStrategy;
using libtavrinfile::ExportRequest;
using libtavrinfile::ExportRun;
using tavrintest::ReadFileBytes;
using tavrintest::TempDir;
using Format = ExportRequest::Format;
using Setting = ExportRun::Setting;

// Runs Step until the run ends; its last result.
int32_t RunToEnd(ExportRun& run) {
  // Starts at kSuccess so the first Step always runs. The loop ends on the first other result,
  // such as kRangeComplete or a failure, or after 1000 steps. If the cap is reached the function
  // returns kSuccess, and callers that expect kRangeComplete then fail.
  int32_t status = AdvExportStrategy::kSuccess;
  for (int steps = 0; steps < 1000 && status == AdvExportStrategy::kSuccess; ++steps) status = run.Step();
  return status;
}

// Each case fills an ExportRequest and expects ExportRun::Check to name one Setting with the exact
// text the dialog shows, or kNone with an empty text. The recording is taken to have 5 frames.
TEST(ExportRunTest, ChecksSayWhichSettingIsWrongInTheDialogsWords) {
  struct Case {
    const char* name;
    Format format;
    uint32_t first;
    // Left empty, no last frame is given. The "whole recording" case shows that this is accepted.
    std::optional<uint32_t> last;
    int32_t timeScale;
    int32_t bitRate;
    std::optional<int32_t> black;
    std::optional<int32_t> white;
    bool mapPixels;
    Setting setting;
    const char* text;
  };
  // Shared by both first-frame refusals: a first frame of 0, and a first frame of 4 with a last
  // frame of 3.
  const char* kRange = "The index of the first frame has to be 1 or greater, but not higher than the index of the end "
                       "frame.";
  const char* kBitRate = "The bit rate is invalid. Please use a bit rate between 1000 and 20000 kBit per second.";
  // Worked cases: a last frame of 6 is past the 5 frames. AVI accepts time scale 0 and bit rate 0.
  // "range before time scale" has three wrong settings but expects only kFirstFrame, so the range
  // is checked first. Equal levels of 900 are refused, so black must be strictly below white. The
  // same crossed levels pass for SER when mapPixels is false.
  const Case cases[] = {
      {"whole recording", Format::kSer, 1, {}, 1, 5000, {}, {}, false, Setting::kNone, ""},
      {"one frame, the last", Format::kAdv, 5, 5, 1, 5000, {}, {}, false, Setting::kNone, ""},
      {"first frame 0", Format::kSer, 0, 3, 1, 5000, {}, {}, false, Setting::kFirstFrame, kRange},
      {"first after last", Format::kSer, 4, 3, 1, 5000, {}, {}, false, Setting::kFirstFrame, kRange},
      {"last past the end", Format::kAvi, 1, 6, 1, 5000, {}, {}, false, Setting::kLastFrame,
       "The index of the last frame is too high."},
      {"time scale 0", Format::kMp4, 1, {}, 0, 5000, {}, {}, false, Setting::kTimeScale,
       "The time scaling needs to be in the range 1 to 100."},
      {"time scale 101", Format::kMp4, 1, {}, 101, 5000, {}, {}, false, Setting::kTimeScale,
       "The time scaling needs to be in the range 1 to 100."},
      {"time scale ignored by avi", Format::kAvi, 1, {}, 0, 0, {}, {}, false, Setting::kNone, ""},
      {"bit rate 999", Format::kMp4, 1, {}, 1, 999, {}, {}, false, Setting::kBitRate, kBitRate},
      {"bit rate 20001", Format::kMp4, 1, {}, 100, 20001, {}, {}, false, Setting::kBitRate, kBitRate},
      {"range before time scale", Format::kMp4, 0, {}, 0, 0, {}, {}, false, Setting::kFirstFrame, kRange},
      {"levels crossed for avi", Format::kAvi, 1, {}, 1, 5000, 900, 900, false, Setting::kLevels,
       "The black level 900 must be below the white level 900."},
      {"levels crossed, mapped ser", Format::kSer, 1, {}, 1, 5000, 901, 900, true, Setting::kLevels,
       "The black level 901 must be below the white level 900."},
      {"levels crossed, unmapped ser", Format::kSer, 1, {}, 1, 5000, 901, 900, false, Setting::kNone, ""},
      {"level above 65535", Format::kMp4, 1, {}, 1, 5000, 0, 70000, false, Setting::kLevels,
       "The levels must lie within 0 and 65535."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportRequest request;
    request.format = c.format;
    request.firstFrame = c.first;
    request.lastFrame = c.last;
    request.timeScale = c.timeScale;
    request.bitRateKbit = c.bitRate;
    request.black = c.black;
    request.white = c.white;
    request.mapPixels = c.mapPixels;
    // The 5 is the recording's frame count, which the last-frame checks compare against.
    const ExportRun::Refusal refusal = ExportRun::Check(request, 5);
    EXPECT_EQ(refusal.setting, c.setting);
    EXPECT_EQ(refusal.text, c.text);
  }
}

// Each test gets a fresh folder holding a 40 by 36, five-frame recording at source.adv. Request
// fills in only the format, the source and a target inside that folder.
class ExportRunFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = folder_.File("source.adv");
    ASSERT_TRUE(AdvFileBuilder::Build(RecordingSpec(40, 36, 5)).WriteTo(source_));
  }
  ExportRequest Request(Format format, const std::string& target) const {
    ExportRequest request;
    request.format = format;
    request.sourcePath = source_;
    request.targetPath = folder_.File(target);
    return request;
  }
  TempDir folder_;
  std::string source_;
};

TEST_F(ExportRunFiles, RefusalsAndCancelLeaveTheTargetAsItWas) {
  const std::string earlier = "an earlier export, which must survive\n";
  // For every format, an earlier file at kept.out survives three runs: a refused Start, a Cancel
  // after two frames, and destruction after one frame.
  for (const Format format : {Format::kAdv, Format::kSer, Format::kAvi, Format::kMp4}) {
    SCOPED_TRACE(static_cast<int>(format));
    const std::string target = folder_.File("kept.out");
    std::ofstream(target, std::ios::binary) << earlier;

    ExportRequest late = Request(format, "kept.out");
    // Frame 9 lies past the 5 frames, so Start is refused on the last-frame setting and the run
    // never starts.
    late.lastFrame = 9;
    ExportRun refused(late);
    EXPECT_LT(refused.Start(), 0);
    EXPECT_EQ(refused.Refused().setting, Setting::kLastFrame);
    EXPECT_FALSE(refused.Running());

    ExportRun cancelled(Request(format, "kept.out"));
    ASSERT_GE(cancelled.Start(), 0) << cancelled.ErrorText();
    // With no range given, the whole recording counts as 5 frames. Each successful Step then adds
    // one to FramesDone.
    EXPECT_EQ(cancelled.FramesTotal(), 5u);
    ASSERT_EQ(cancelled.Step(), AdvExportStrategy::kSuccess) << cancelled.ErrorText();
    ASSERT_EQ(cancelled.Step(), AdvExportStrategy::kSuccess) << cancelled.ErrorText();
    EXPECT_EQ(cancelled.FramesDone(), 2u);
    cancelled.Cancel();
    EXPECT_FALSE(cancelled.Running());
    {
      // Destroyed midway, without Cancel: the same.
      ExportRun dropped(Request(format, "kept.out"));
      ASSERT_GE(dropped.Start(), 0) << dropped.ErrorText();
      ASSERT_EQ(dropped.Step(), AdvExportStrategy::kSuccess) << dropped.ErrorText();
    }
    // Checked only after all three runs, so none of them replaced the earlier bytes or left a
    // partial file beside them.
    const std::vector<uint8_t> bytes = ReadFileBytes(target);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), earlier);
    EXPECT_TRUE(tavrintest::PartialFilesIn(folder_.Path()).empty());
  }
  // The recording itself is never a target.
  const std::vector<uint8_t> sourceBytes = ReadFileBytes(source_);
  // The target path is the source's own path. Start refuses it with words about the source file,
  // and the recording's bytes stay unchanged.
  ExportRun ontoSource(Request(Format::kSer, "source.adv"));
  EXPECT_LT(ontoSource.Start(), 0);
  EXPECT_NE(ontoSource.ErrorText().find("source file itself"), std::string::npos) << ontoSource.ErrorText();
  EXPECT_EQ(ReadFileBytes(source_), sourceBytes);
}

TEST_F(ExportRunFiles, SourcesThatCannotBeReadAreRefusedWithTheirReason) {
  std::ofstream(folder_.File("notes.txt"), std::ios::binary) << "not a recording\n";
  struct Case {
    const char* name;
    std::string source;
    const char* says;
  };
  // Two unreadable sources: a path with no file, and a text file. The error must give the reason
  // and the path, and no target may appear.
  const Case cases[] = {
      {"missing", folder_.File("none.adv"), "Cannot open"},
      {"not a recording", folder_.File("notes.txt"), "is not a recording this program can open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportRequest request = Request(Format::kSer, "out.ser");
    request.sourcePath = c.source;
    ExportRun run(request);
    EXPECT_LT(run.Start(), 0);
    EXPECT_NE(run.ErrorText().find(c.says), std::string::npos) << run.ErrorText();
    EXPECT_NE(run.ErrorText().find(c.source), std::string::npos) << run.ErrorText();
    EXPECT_FALSE(std::filesystem::exists(folder_.File("out.ser")));
  }
}

// A recording the caller opened is what the run reads: the request's path is
// not opened again (here it names nothing), and the bytes are those of a run
// that opens the source itself. A missing recording is refused in words.
TEST_F(ExportRunFiles, ARecordingOpenedByTheCallerIsReadInPlaceOfThePath) {
  // The first run opens the source by path. The second run is handed a recording opened
  // beforehand, and its sourcePath names a file that was never written. Equal output bytes show
  // that the second run read only the handed recording.
  for (const Format format : {Format::kAdv, Format::kSer}) {
    SCOPED_TRACE(static_cast<int>(format));
    ExportRequest byPath = Request(format, "by-path.out");
    ExportRun opening(byPath);
    ASSERT_GE(opening.Start(), 0) << opening.ErrorText();
    ASSERT_EQ(RunToEnd(opening), AdvExportStrategy::kRangeComplete) << opening.ErrorText();

    std::string error;
    std::unique_ptr<libtavrinfile::IRecording> opened = libtavrinfile::RecordingOpener::Open(byPath.sourcePath, error);
    ASSERT_NE(opened, nullptr) << error;
    ExportRequest handed = Request(format, "handed.out");
    handed.sourcePath = folder_.File("moved-away.adv");
    ExportRun reading(handed);
    // The opened recording is moved into the run, which takes it over from here.
    ASSERT_GE(reading.Start(std::move(opened)), 0) << reading.ErrorText();
    ASSERT_EQ(RunToEnd(reading), AdvExportStrategy::kRangeComplete) << reading.ErrorText();
    EXPECT_EQ(reading.SourceFrameCount(), opening.SourceFrameCount());
    EXPECT_FALSE(ReadFileBytes(handed.targetPath).empty());
    EXPECT_EQ(ReadFileBytes(handed.targetPath), ReadFileBytes(byPath.targetPath));
  }

  ExportRun nothing(Request(Format::kSer, "nothing.out"));
  // A null recording is refused with a non-empty reason and creates no target.
  EXPECT_LT(nothing.Start(nullptr), 0);
  EXPECT_FALSE(nothing.ErrorText().empty());
  EXPECT_FALSE(std::filesystem::exists(folder_.File("nothing.out")));
}

// For each format, frames 2 to 5 are exported with no workers and again with 3 workers. The two
// files must be byte for byte equal.
TEST_F(ExportRunFiles, ReadingAheadWritesTheSameBytesForEveryFormat) {
  for (const Format format : {Format::kAdv, Format::kSer, Format::kAvi, Format::kMp4}) {
    SCOPED_TRACE(static_cast<int>(format));
    std::vector<uint8_t> outputs[2];
    for (const uint32_t workers : {0u, 3u}) {
      // The target name carries the worker count, ahead-0 or ahead-3, so the two outputs do not
      // overwrite each other.
      ExportRequest request = Request(format, "ahead-" + std::to_string(workers));
      request.readAheadWorkers = workers;
      request.firstFrame = 2;
      ExportRun run(request);
      ASSERT_GE(run.Start(), 0) << run.ErrorText();
      ASSERT_EQ(RunToEnd(run), AdvExportStrategy::kRangeComplete) << run.ErrorText();
      // Frames 2 to 5 of the 5-frame recording are 4 frames written.
      EXPECT_EQ(run.FramesWritten(), 4u);
      outputs[workers == 0 ? 0 : 1] = ReadFileBytes(request.targetPath);
    }
    EXPECT_FALSE(outputs[0].empty());
    EXPECT_EQ(outputs[0], outputs[1]);
  }
}

// Draws every marker as a solid green block: where it lands in a decoded
// frame is then plain to see.
class GreenBlocks : public libtavrinfile::IFrameMarkerDrawingProvider {
 public:
  // Fills the whole marker picture, width times height pixels, with one value. The decoded frames
  // are later tested for the RGB bytes 0, 255, 0.
  void DrawMarker(const libtavrinfile::FrameMarker&, uint32_t* pixels, int32_t width, int32_t height) override {
    std::fill(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height), 0x0000FF00u);
  }
};

// A star on a dark sky that drifts 2 pixels right and 1 down a frame.
constexpr uint32_t kSkyWidth = 128;
// In frame f the star centre is (50 + 2f, 40 + f). The last frame, f = 5, puts it at (60, 45), and
// the 7 by 7 glow stays well inside the 128 by 96 sky.
constexpr uint32_t kSkyHeight = 96;
constexpr int kDriftFrames = 6;
constexpr int32_t kStarX = 50;
constexpr int32_t kStarY = 40;
int32_t StarX(int frame) { return kStarX + 2 * frame; }
int32_t StarY(int frame) { return kStarY + frame; }

// Every pixel starts at 1200. A Gaussian glow of 30000 times exp(-(dx² + dy²) / 2) is added over a
// 7 by 7 window. The centre becomes 31200, which fits in 16 bits. A corner adds only about 3.7,
// truncated to 3.
AdvFileSpec DriftingStar() {
  AdvFileSpec description = RecordingSpec(kSkyWidth, kSkyHeight, kDriftFrames);
  for (int f = 0; f < kDriftFrames; ++f) {
    std::vector<uint16_t> pixels(size_t{kSkyWidth} * kSkyHeight, 1200);
    for (int dy = -3; dy <= 3; ++dy) {
      for (int dx = -3; dx <= 3; ++dx) {
        const double glow = 30000.0 * std::exp(-(dx * dx + dy * dy) / 2.0);
        pixels[size_t(StarY(f) + dy) * kSkyWidth + size_t(StarX(f) + dx)] += static_cast<uint16_t>(glow);
      }
    }
    // Each frame gets its own pixels as raw 16-bit data, replacing what RecordingSpec put there.
    description.frames[size_t(f)].payload = AdvFileBuilder::RawPayload16(pixels);
  }
  return description;
}

TEST_F(ExportRunFiles, LinkedMarkerFollowsTheStarThroughTheVideo) {
  const std::string source = folder_.File("drift.adv");
  ASSERT_TRUE(AdvFileBuilder::Build(DriftingStar()).WriteTo(source));

  libtavrinbase::NotificationService bus;
  libtavrinfile::FrameMarkerService service(bus);
  GreenBlocks drawing;
  service.SetDrawingProvider(&drawing);
  // A small marker placed at the star's first position and linked to the tracker. The tracker is
  // centred on the same point, so its positions can carry the marker along.
  libtavrinfile::FrameMarker linked(service);
  linked.SetSize(libtavrinfile::FrameMarker::kSmall);
  linked.SetPosition(1, kDriftFrames, kStarX, kStarY);
  linked.SetLinkedToTracker(true);
  service.AddMarker(&linked);
  libtavrinfile::TrackerService tracker(bus);
  tracker.SetCentre(kStarX, kStarY);
  tracker.SetEnabled(true);

  {
    ExportRequest request;
    request.format = Format::kAvi;
    request.sourcePath = source;
    request.targetPath = folder_.File("drift.avi");
    request.black = 0;
    request.white = 65535;
    // Marker and tracker state is copied into the request here. Changes made to the originals
    // after Start must not show in the video.
    request.markers = libtavrinfile::ExportMarkers::Take(service, tracker);
    request.readAheadWorkers = 2;
    ExportRun run(request);
    ASSERT_GE(run.Start(), 0) << run.ErrorText();
    // Moved and unlinked once the export runs: only the copies count.
    linked.SetPosition(1, kDriftFrames, 5, 5);
    linked.SetLinkedToTracker(false);
    tracker.SetCentre(100, 80);
    ASSERT_EQ(RunToEnd(run), AdvExportStrategy::kRangeComplete) << run.ErrorText();

    // Decoded frames are 128 × 96 × 3 bytes each, 6 frames in all, so a short or extra frame fails
    // the size check.
    const std::vector<uint8_t> rgb = tavrintest::DecodeRgb(request.targetPath);
    const size_t frameBytes = size_t{kSkyWidth} * kSkyHeight * 3;
    ASSERT_EQ(rgb.size(), frameBytes * kDriftFrames);
    const auto green = [&](int frame, int32_t x, int32_t y) {
      const uint8_t* p = rgb.data() + size_t(frame) * frameBytes + (size_t(y) * kSkyWidth + size_t(x)) * 3;
      return p[0] == 0 && p[1] == 255 && p[2] == 0;
    };
    // The anchor is the offset from the block's top-left corner to its point. Subtracting it from
    // the star position gives where the block must start.
    const int32_t left = linked.AnchorX();
    const int32_t top = linked.AnchorY();
    const int32_t width = linked.PictureWidth();
    const int32_t height = linked.PictureHeight();
    for (int f = 0; f < kDriftFrames; ++f) {
      SCOPED_TRACE("frame " + std::to_string(f + 1));
      // The block's corners sit around the star's position of this frame,
      // and nothing green lies just outside them.
      const int32_t x0 = StarX(f) - left;
      const int32_t y0 = StarY(f) - top;
      EXPECT_TRUE(green(f, StarX(f), StarY(f)));
      EXPECT_TRUE(green(f, x0, y0));
      EXPECT_TRUE(green(f, x0 + width - 1, y0 + height - 1));
      // One pixel beyond each edge, left, top, right and bottom, must not be green. This pins the
      // block to exactly width by height pixels at the star.
      EXPECT_FALSE(green(f, x0 - 1, y0));
      EXPECT_FALSE(green(f, x0, y0 - 1));
      EXPECT_FALSE(green(f, x0 + width, y0 + height - 1));
      EXPECT_FALSE(green(f, x0 + width - 1, y0 + height));
    }
  }
  // The service holds a pointer to the marker on the stack, and it is removed before the test
  // returns.
  service.RemoveMarker(&linked);
}

}  // namespace
