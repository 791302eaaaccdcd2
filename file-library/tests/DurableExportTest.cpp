// The export strategies replace their target only with a complete file: a
// refused start, a failed frame or an export stopped midway leaves an earlier
// file of the target's name byte for byte as it was, and no partial file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AdvExportStrategyAdv.h"
#include "AdvExportStrategyAvi.h"
#include "AdvExportStrategyFits.h"
#include "AdvExportStrategyMp4.h"
#include "AdvExportStrategySer.h"
#include "ExportTestSupport.h"
#include "FitsWriter.h"
#include "HeadlessFramePreprocessor.h"
#include "PartialFiles.h"
#include "SerWriter.h"

namespace {

using exporttest::ExportRange;
using exporttest::RecordingSpec;
using exporttest::Source;
using libtavrinfile::AdvExportStrategy;
using libtavrinfile::HeadlessFramePreprocessor;
using tavrintest::PartialFilesIn;
using tavrintest::ReadFileText;
using tavrintest::TempDir;

constexpr const char* kOldBytes = "an earlier export of this name\n";
constexpr uint32_t kW = 33;  // odd: the MP4 pads it
constexpr uint32_t kH = 20;
constexpr int kFrames = 5;

struct Target {
  const char* name;
  std::function<std::unique_ptr<AdvExportStrategy>()> make;
  // The target handed to Start, and the file of it that holds the old bytes.
  const char* path;
  const char* file;
  // Bytes a complete file has at `magicAt`.
  std::string magic;
  size_t magicAt = 0;
};

const std::vector<Target>& Targets() {
  static const std::vector<Target> targets = {
      {"adv", [] { return std::make_unique<libtavrinfile::AdvExportStrategyAdv>(false); }, "t.adv", "t.adv",
       "FSTF"},
      {"adv compressed", [] { return std::make_unique<libtavrinfile::AdvExportStrategyAdv>(true); }, "t.adv",
       "t.adv", "FSTF"},
      {"ser", [] { return std::make_unique<libtavrinfile::AdvExportStrategySer>(); }, "t.ser", "t.ser",
       "LUCAM-RECORDER"},
      {"avi", [] { return std::make_unique<libtavrinfile::AdvExportStrategyAvi>(); }, "t.avi", "t.avi", "RIFF"},
      {"mp4", [] { return std::make_unique<libtavrinfile::AdvExportStrategyMp4>(0, 5000); }, "t.mp4", "t.mp4",
       "ftyp", 4},
      {"fits", [] { return std::make_unique<libtavrinfile::AdvExportStrategyFits>(); }, "f-[FRAMENR].fit",
       "f-00003.fit", "SIMPLE  ="},
  };
  return targets;
}

class DurableExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(clean_.Open(RecordingSpec(kW, kH, kFrames), source_.File("clean.adv")));
    auto broken = RecordingSpec(kW, kH, kFrames);
    broken.frames[2].magic = 0x12345678;  // frame 3 cannot be read
    ASSERT_TRUE(damaged_.Open(broken, source_.File("damaged.adv")));
  }

  // Old bytes at the target's file in a fresh folder.
  std::unique_ptr<TempDir> Folder(const Target& target) const {
    auto folder = std::make_unique<TempDir>();
    std::ofstream(folder->File(target.file), std::ios::binary) << kOldBytes;
    return folder;
  }

  static void ExpectOldTarget(const TempDir& folder, const Target& target) {
    EXPECT_EQ(ReadFileText(folder.File(target.file)), kOldBytes);
    EXPECT_EQ(PartialFilesIn(folder.Path()), std::vector<std::string>{});
  }

  TempDir source_;
  Source clean_;
  Source damaged_;
  HeadlessFramePreprocessor renderer_{0, 65535, false};
};

TEST_F(DurableExportTest, ACompleteExportReplacesTheTargetAndKeepsItsMode) {
  for (const Target& target : Targets()) {
    SCOPED_TRACE(target.name);
    const auto folder = Folder(target);
    ::chmod(folder->File(target.file).c_str(), 0604);
    auto strategy = target.make();
    const std::string path = folder->File(target.path);
    ASSERT_GE(strategy->Start(*clean_.recording, path, 1, kFrames, &renderer_, 1), 0)
        << strategy->LastErrorText();
    // Two frames in: the target is still the old file.
    ASSERT_EQ(strategy->ExportNextFrame(), 0);
    ASSERT_EQ(strategy->ExportNextFrame(), 0);
    EXPECT_EQ(ReadFileText(folder->File(target.file)), kOldBytes);
    int32_t status = 0;
    while ((status = strategy->ExportNextFrame()) == 0) {
    }
    ASSERT_EQ(status, AdvExportStrategy::kRangeComplete) << strategy->LastErrorText();
    const std::string written = ReadFileText(folder->File(target.file));
    ASSERT_GT(written.size(), target.magicAt + target.magic.size());
    EXPECT_EQ(written.substr(target.magicAt, target.magic.size()), target.magic);
    struct stat status_ {};
    ASSERT_EQ(::stat(folder->File(target.file).c_str(), &status_), 0);
    EXPECT_EQ(status_.st_mode & 0777, 0604u);
    EXPECT_EQ(PartialFilesIn(folder->Path()), std::vector<std::string>{});
  }
}

TEST_F(DurableExportTest, ARefusedStartLeavesTheOldTarget) {
  for (const Target& target : Targets()) {
    for (const auto& [first, last] : {std::pair{0u, 2u}, std::pair{3u, 2u}, std::pair{1u, 6u}}) {
      SCOPED_TRACE(std::string(target.name) + " " + std::to_string(first) + ".." + std::to_string(last));
      const auto folder = Folder(target);
      auto strategy = target.make();
      EXPECT_LT(ExportRange(*strategy, clean_, folder->File(target.path), first, last, &renderer_), 0);
      ExpectOldTarget(*folder, target);
    }
  }
}

// Frame 3 cannot be read: the export fails there, and giving up (the
// strategy destroyed) keeps the old target.
TEST_F(DurableExportTest, AFailedExportLeavesTheOldTarget) {
  for (const Target& target : Targets()) {
    SCOPED_TRACE(target.name);
    const auto folder = Folder(target);
    auto strategy = target.make();
    EXPECT_LT(ExportRange(*strategy, damaged_, folder->File(target.path), 1, kFrames, &renderer_), 0);
    EXPECT_TRUE(strategy->FrameUnreadable());
    strategy.reset();
    ExpectOldTarget(*folder, target);
  }
}

// Every frame left out as unreadable: the end of the range fails instead of
// putting a file without frames in the target's place.
TEST_F(DurableExportTest, AnExportWithEveryFrameLeftOutReplacesNothing) {
  auto broken = RecordingSpec(kW, kH, 2);
  for (auto& frame : broken.frames) frame.magic = 0x12345678;
  Source dead;
  ASSERT_TRUE(dead.Open(broken, source_.File("dead.adv")));
  for (const Target& target : Targets()) {
    SCOPED_TRACE(target.name);
    const auto folder = Folder(target);
    auto strategy = target.make();
    ASSERT_GE(strategy->Start(*dead.recording, folder->File(target.path), 1, 2, &renderer_, 1), 0);
    for (int frame = 0; frame < 2; ++frame) {
      ASSERT_LT(strategy->ExportNextFrame(), 0);
      ASSERT_TRUE(strategy->FrameUnreadable());
      strategy->SkipFrame();
    }
    EXPECT_LT(strategy->ExportNextFrame(), 0);
    EXPECT_NE(strategy->LastErrorText().find("No frame"), std::string::npos) << strategy->LastErrorText();
    strategy.reset();
    ExpectOldTarget(*folder, target);
  }
}

// A stopped export (the dialog's Stop, Save As's Cancel) is an unfinished
// one: the target keeps what it held.
TEST_F(DurableExportTest, AStoppedExportLeavesTheOldTarget) {
  for (const Target& target : Targets()) {
    SCOPED_TRACE(target.name);
    const auto folder = Folder(target);
    auto strategy = target.make();
    ASSERT_GE(strategy->Start(*clean_.recording, folder->File(target.path), 1, kFrames,
                              &renderer_, 1),
              0);
    // Two frames: the series has not reached the file that holds the old
    // bytes.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(strategy->ExportNextFrame(), 0);
    strategy.reset();
    ExpectOldTarget(*folder, target);
  }
}

// The writers on their own: a SER writer dropped before it is stopped, and a
// FITS file whose write fails, leave the old file.
TEST_F(DurableExportTest, WritersReplaceOnlyWhenFinished) {
  TempDir folder;
  const std::string ser = folder.File("w.ser");
  std::ofstream(ser, std::ios::binary) << kOldBytes;
  {
    libtavrinfile::SerWriter writer(nullptr);
    ASSERT_TRUE(writer.Configure(ser, kW, kH, 16));
    ASSERT_TRUE(writer.StartRecording());
    const std::vector<uint16_t> pixels(size_t{kW} * kH, 7);
    ASSERT_TRUE(writer.AddFrame(pixels.data(), 0, 0));
  }
  EXPECT_EQ(ReadFileText(ser), kOldBytes);

  // A header that the writer refuses (BITPIX 8) fails before anything is made.
  const std::string fits = folder.File("w.fit");
  std::ofstream(fits, std::ios::binary) << kOldBytes;
  libtavrinfile::FitsWriter writer(fits, nullptr);
  writer.GetHeaderData().SetBitpix(8);
  const std::vector<uint16_t> pixels(size_t{kW} * kH, 7);
  EXPECT_FALSE(writer.Write(pixels.data()));
  EXPECT_EQ(ReadFileText(fits), kOldBytes);
  EXPECT_EQ(PartialFilesIn(folder.Path()), std::vector<std::string>{});
}

}  // namespace
