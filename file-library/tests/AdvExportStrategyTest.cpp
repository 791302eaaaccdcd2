/*
 * Tests the export strategies against small ADV recordings built by the export test support.
 * BareStrategy exercises the base class alone: its target hooks succeed without writing anything
 * and count how often they run, so frame timing, range handling, the frame-interval average, file
 * attributes and pixel mapping can be checked without a file format. The SER and ADV strategies
 * are then checked end to end: refused ranges and targets, a copied range read back, and the
 * source reader left untouched. Start takes 1-based inclusive frame numbers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "AdvExportStrategy.h"
#include "AdvExportStrategyAdv.h"
#include "AdvExportStrategySer.h"
#include "ExportTestSupport.h"

namespace {

using exporttest::AdvFileSpec;
using exporttest::ExportRange;
using tavrintest::LittleEndianAt;
using tavrintest::ReadFileBytes;
using exporttest::RecordingSpec;
using exporttest::Source;
using tavrintest::TempDir;
using libtavrinfile::AdvExportStrategy;
using libtavrinfile::AdvExportStrategyAdv;
using libtavrinfile::AdvExportStrategySer;
using libtavrinfile::WriterAttributes;

// A strategy without a target: what the base does on its own.
class BareStrategy : public AdvExportStrategy {
 public:
  using AdvExportStrategy::AverageFrameIntervalUs;
  // Counters of how often the base called WriteFrame and Finish; the tests check that Finish runs
  // once per range.
  int finishCalls = 0;
  int writeCalls = 0;
  // Holds ExportedFrame()->frameIndex of each write, or -1 when the base exported no frame, so the
  // order of exported frames can be compared.
  std::vector<int32_t> written;  // the index of every frame written

 protected:
  // Succeeds without creating anything, so only the base's own checks can make Start fail.
  int32_t OpenTarget() override { return kSuccess; }
  int32_t WriteFrame() override {
    ++writeCalls;
    written.push_back(ExportedFrame() != nullptr ? ExportedFrame()->frameIndex : -1);
    return kSuccess;
  }
  int32_t Finish() override {
    ++finishCalls;
    return kSuccess;
  }
};

class ExportStrategyTest : public ::testing::Test {
 protected:
  // An empty target stands for the file "out" in the test folder.
  int32_t Start(AdvExportStrategy& strategy, Source& source, uint32_t first, uint32_t last,
                const std::string& target = {}) {
    return strategy.Start(*source.recording, target.empty() ? dir_.File("out") : target,
                          first, last, nullptr, 1);
  }

  TempDir dir_;
};

// ExposureTime is in 100 ns units: 33,333,333 ns truncates to 333333. RelativeEndTime grows with
// each exported frame, while FirstStartTime stays at the start of the range's first frame.
TEST_F(ExportStrategyTest, TimesOfTheExportedFramesIn100Ns) {
  // 29.97 frames per second with a mid-exposure that is not a whole number
  // of 100 ns after the start.
  AdvFileSpec description = RecordingSpec(2, 2, 3);
  for (int n = 0; n < 3; ++n) {
    description.frames[n].startTimestamp = exporttest::kFirstStart + n * 33'366'667LL;
    description.frames[n].midTimestamp = description.frames[n].startTimestamp + 16'666'666;
    description.frames[n].exposure = 33'333'333;
  }
  Source source;
  ASSERT_TRUE(source.Open(description, dir_.File("ntsc.adv")));

  struct Case {
    uint32_t first;
    int64_t firstStart;
    std::vector<int64_t> relativeEnds;
  };
  const Case cases[] = {
      {1, 5112202251200001, {333333, 666999}},
      {2, 5112202251533667, {333333}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    BareStrategy strategy;
    ASSERT_EQ(Start(strategy, source, c.first, 3), 0);
    for (int64_t relativeEnd : c.relativeEnds) {
      ASSERT_EQ(strategy.ExportNextFrame(), 0);
      EXPECT_EQ(strategy.FirstStartTime(), c.firstStart);
      EXPECT_EQ(strategy.RelativeEndTime(), relativeEnd);
      EXPECT_EQ(strategy.ExposureTime(), 333333);
    }
  }
}

// Start(2, 2) is 1-based, so FirstFrame is 0-based 1. The first call writes that frame. Every
// later call returns kRangeComplete, but Finish runs only on the first of them.
TEST_F(ExportStrategyTest, OneFrameRangeFinishesOnceOnTheNextCall) {
  Source source;
  ASSERT_TRUE(source.Open(RecordingSpec(2, 2, 3), dir_.File("three.adv")));
  BareStrategy strategy;
  ASSERT_EQ(Start(strategy, source, 2, 2), 0);
  EXPECT_EQ(strategy.FirstFrame(), 1u);
  EXPECT_EQ(strategy.ExportNextFrame(), 0);
  EXPECT_EQ(strategy.written, std::vector<int32_t>{1});
  EXPECT_EQ(strategy.ExportNextFrame(), AdvExportStrategy::kRangeComplete);
  EXPECT_EQ(strategy.ExportNextFrame(), AdvExportStrategy::kRangeComplete);
  EXPECT_EQ(strategy.writeCalls, 1);
  EXPECT_EQ(strategy.finishCalls, 1);
}

// The second frame's magic is broken, so after the first frame exports, each later call fails and
// CurrentFrame stays at 1 rather than skipping ahead. The error text names the frame 1-based, as
// "frame 2".
TEST_F(ExportStrategyTest, UnreadableFrameFailsWithoutAdvancing) {
  AdvFileSpec description = RecordingSpec(2, 2, 3);
  description.frames[1].magic = 0x12345678;
  Source source;
  ASSERT_TRUE(source.Open(description, dir_.File("broken.adv")));
  BareStrategy strategy;
  ASSERT_EQ(Start(strategy, source, 1, 3), 0);
  EXPECT_EQ(strategy.ExportNextFrame(), 0);
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(strategy.ExportNextFrame(), AdvExportStrategy::kFail);
    EXPECT_EQ(strategy.CurrentFrame(), 1u);
  }
  EXPECT_NE(strategy.LastErrorText().find("frame 2"), std::string::npos) << strategy.LastErrorText();
}

// The expected values follow (last mid-exposure − first) / (frames − 1) in ns, then / 1000 for µs.
// For example {kMinTime, −1} gives (2^63 − 1) / 1 / 1000 = 9,223,372,036,854,775, and {0, 1,
// kMaxTime} gives kMaxTime / 2 / 1000 = 4,611,686,018,427,387. A single frame, an unreadable last
// frame, a non-positive interval, an interval under 1 µs or a difference too large for int64 all
// give 100000.
TEST_F(ExportStrategyTest, AverageFrameIntervalOverTheWholeFile) {
  constexpr int64_t kMinTime = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMaxTime = std::numeric_limits<int64_t>::max();
  struct Case {
    const char* name;
    int frames;
    std::vector<int64_t> midOffsets;  // per frame, added to the mid-exposure time
    bool lastUnreadable;
    int64_t expected;
    std::vector<int64_t> mids = {};  // when given, the frames' mid-exposure times themselves
  };
  const Case cases[] = {
      {"25 fps", 5, {}, false, 40000},
      {"single frame", 1, {}, false, 100000},
      {"last frame unreadable", 5, {}, true, 100000},
      {"same timestamps", 3, {0, -40'000'000, -80'000'000}, false, 100000},
      {"decreasing", 3, {0, -80'000'000, -160'000'000}, false, 100000},
      {"below a microsecond", 3, {0, -39'999'600, -79'999'200}, false, 100000},
      // Found by the export fuzzer: the difference overflowed.
      {"farther apart than 64 bits hold", 2, {}, false, 100000, {kMinTime, kMaxTime}},
      {"first at the earliest time", 2, {}, false, 9'223'372'036'854'775, {kMinTime, -1}},
      {"last at the latest time", 3, {}, false, 4'611'686'018'427'387, {0, 1, kMaxTime}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdvFileSpec description = RecordingSpec(2, 2, c.frames);
    // The 25 fps case shows 40 ms steps, so offsets of −40,000,000 ns per frame cancel them,
    // −80,000,000 reverses them, and −39,999,600 leaves 400 ns steps.
    for (size_t n = 0; n < c.midOffsets.size(); ++n) description.frames[n].midTimestamp += c.midOffsets[n];
    for (size_t n = 0; n < c.mids.size(); ++n) description.frames[n].midTimestamp = c.mids[n];
    if (c.lastUnreadable) description.frames.back().magic = 0;
    Source source;
    ASSERT_TRUE(source.Open(description, dir_.File(std::string(c.name) + ".adv")));
    BareStrategy strategy;
    // The range does not matter: the whole file is measured.
    ASSERT_EQ(Start(strategy, source, 1, 1), 0);
    EXPECT_EQ(strategy.AverageFrameIntervalUs(), c.expected);
  }
}

// The five keys always come in this order. A key the recording does not supply is an empty string,
// and an extra RECORDER entry is not carried over.
TEST_F(ExportStrategyTest, FileAttributesAreTheFiveKeysAlsoWhenEmpty) {
  AdvFileSpec full = RecordingSpec(2, 2, 1);
  full.systemMetadata.push_back({"RECORDER", "not copied"});
  AdvFileSpec bare = RecordingSpec(2, 2, 1);
  bare.systemMetadata = {{"RECORDER", "x"}};
  // OBSERVER names the observer when the recording has that text; AUTHOR
  // stands in otherwise, also for an empty OBSERVER.
  AdvFileSpec observed = RecordingSpec(2, 2, 1);
  observed.systemMetadata = {{"OBSERVER", "J. M\xFCller"}, {"AUTHOR", "A. Observer"}};
  AdvFileSpec emptyObserver = RecordingSpec(2, 2, 1);
  emptyObserver.systemMetadata = {{"AUTHOR", "A. Observer"}, {"OBSERVER", ""}};
  const WriterAttributes onlyObserver = {
      {"IMAGETYP", "Light Frame"}, {"INSTRUME", ""}, {"OBJECT", ""}, {"OBSERVER", "J. M\xFCller"}, {"TELESCOP", ""}};
  const WriterAttributes onlyAuthor = {
      {"IMAGETYP", "Light Frame"}, {"INSTRUME", ""}, {"OBJECT", ""}, {"OBSERVER", "A. Observer"}, {"TELESCOP", ""}};
  const std::pair<AdvFileSpec, WriterAttributes> cases[] = {
      {full,
       {{"IMAGETYP", "Light Frame"},
        {"INSTRUME", "Test Cam"},
        {"OBJECT", "O'Brien"},
        {"OBSERVER", "A. Observer"},
        {"TELESCOP", "Scope 200"}}},
      {bare, {{"IMAGETYP", "Light Frame"}, {"INSTRUME", ""}, {"OBJECT", ""}, {"OBSERVER", ""}, {"TELESCOP", ""}}},
      {observed, onlyObserver},
      {emptyObserver, onlyAuthor},
  };
  // Each case reopens the same file name, so every recording replaces the one before it.
  for (const auto& [description, expected] : cases) {
    Source source;
    ASSERT_TRUE(source.Open(description, dir_.File("attributes.adv")));
    BareStrategy strategy;
    ASSERT_EQ(Start(strategy, source, 1, 1), 0);
    WriterAttributes attributes;
    strategy.FillAttributes(attributes);
    EXPECT_EQ(attributes, expected);
  }
}

// Points traced through MappedValue: by default values up to 32768 map to themselves and 32769
// also maps to 32768, with 65535 mapping to 65534. With offset 1000 and gain 32768, 0 maps to 1000
// and 65535 to 33768. The identity mapping returns every value unchanged.
TEST_F(ExportStrategyTest, MappingTableAndItsDefault) {
  Source source;
  ASSERT_TRUE(source.Open(RecordingSpec(2, 2, 1), dir_.File("map.adv")));
  struct Case {
    int mode;  // 0 default, 1 set, 2 identity
    uint16_t offset, gain;
    std::vector<std::pair<uint16_t, uint16_t>> points;
  };
  const Case cases[] = {
      {0, 0, 0, {{0, 0}, {32768, 32768}, {32769, 32768}, {65535, 65534}}},
      {1, 1000, 32768, {{0, 1000}, {65535, 33768}}},
      {2, 0, 0, {{0, 0}, {32769, 32769}, {65535, 65535}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    BareStrategy strategy;
    if (c.mode == 1) strategy.SetPixelMapping(c.offset, c.gain);
    if (c.mode == 2) strategy.SetIdentityPixelMapping();
    ASSERT_EQ(Start(strategy, source, 1, 1), 0);
    for (const auto& [in, out] : c.points) EXPECT_EQ(strategy.MappedValue(in), out) << in;
  }
}

// Ranges are 1-based and inclusive within the three frames, so first 0, last before first and last
// past 3 are refused with kInvalidArgument and an error text. A successful Start leaves the text
// empty.
TEST_F(ExportStrategyTest, BadRangesAreRefused) {
  Source source;
  ASSERT_TRUE(source.Open(RecordingSpec(2, 2, 3), dir_.File("three.adv")));
  struct Case {
    const char* name;
    uint32_t first, last;
    int32_t expected;
  };
  const Case cases[] = {
      {"first 0", 0, 2, AdvExportStrategy::kInvalidArgument},
      {"last before first", 3, 2, AdvExportStrategy::kInvalidArgument},
      {"last past the end", 1, 4, AdvExportStrategy::kInvalidArgument},
      {"whole recording", 1, 3, AdvExportStrategy::kSuccess},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdvExportStrategySer strategy;
    const int32_t started = Start(strategy, source, c.first, c.last, dir_.File("out.ser"));
    EXPECT_EQ(started, c.expected) << strategy.LastErrorText();
    EXPECT_EQ(strategy.LastErrorText().empty(), c.expected == 0);
    if (started == 0) {
      int32_t status = 0;
      // At most five calls: three frames, then kRangeComplete, with room to spare so a strategy
      // that never completes still ends the loop.
      for (int calls = 0; calls < 5 && status == 0; ++calls) status = strategy.ExportNextFrame();
      EXPECT_EQ(status, AdvExportStrategy::kRangeComplete);
      // Bytes 38–41 of a SER header hold the frame count, little-endian.
      EXPECT_EQ(LittleEndianAt<uint32_t>(ReadFileBytes(dir_.File("out.ser")), 38), 3u);
    }
  }
}

// The same file named directly, through "./" and through a symbolic link must each be refused with
// kAccessDenied by both strategies, and the source's bytes must stay as they were.
TEST_F(ExportStrategyTest, TargetThatIsTheSourceIsRefusedBeforeWriting) {
  Source source;
  ASSERT_TRUE(source.Open(RecordingSpec(3, 2, 2), dir_.File("source.adv")));
  std::filesystem::create_symlink(source.path, dir_.File("link.adv"));
  const std::vector<uint8_t> before = ReadFileBytes(source.path);
  for (const std::string& target : {source.path, dir_.File("./source.adv"), dir_.File("link.adv")}) {
    SCOPED_TRACE(target);
    AdvExportStrategySer ser;
    EXPECT_EQ(Start(ser, source, 1, 2, target), AdvExportStrategy::kAccessDenied);
    AdvExportStrategyAdv adv(false);
    EXPECT_EQ(Start(adv, source, 1, 2, target), AdvExportStrategy::kAccessDenied);
    EXPECT_EQ(ReadFileBytes(source.path), before);
  }
}

class AdvExportTest : public ::testing::TestWithParam<bool> {};

// Frames 2 to 4 (1-based) are copied, so copy frame i must equal source frame i + 1 in pixels and
// start time. The selected value of 7 checks that the export leaves the source's index entries as
// it found them.
TEST_P(AdvExportTest, RangeIsCopiedAndTheSourceReaderStaysAsItWas) {
  const bool compress = GetParam();
  TempDir dir;
  Source source;
  ASSERT_TRUE(source.Open(RecordingSpec(6, 4, 5), dir.File("source.adv")));
  source.file.mainIndex()[0].selected = 7;  // whatever the player left there
  const std::vector<AdvIndexEntry> indexBefore = source.file.mainIndex();

  AdvExportStrategyAdv strategy(compress);
  const std::string target = dir.File("copy.adv");
  ASSERT_EQ(ExportRange(strategy, source, target, 2, 4), AdvExportStrategy::kRangeComplete)
      << strategy.LastErrorText();

  FileAccess access;
  AdvFile copy;
  ASSERT_TRUE(access.OpenForReading(target));
  ASSERT_TRUE(copy.ReadHeader(access).ok());
  ASSERT_EQ(copy.frameCount(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(copy.ReadFrame(access, i).ok());
    EXPECT_EQ(copy.currentFrame()->pixels, exporttest::FramePixels(6, 4, i + 1));
    EXPECT_EQ(copy.currentFrame()->startTimestamp, exporttest::kFirstStart + (i + 1) * exporttest::kInterval);
  }
  EXPECT_EQ(copy.layouts().at(0).lagarith16, compress);

  // The player goes on with the same reader.
  EXPECT_FALSE(source.file.compress());
  ASSERT_EQ(source.file.mainIndex().size(), indexBefore.size());
  for (size_t i = 0; i < indexBefore.size(); ++i) {
    EXPECT_EQ(source.file.mainIndex()[i].frameOffset, indexBefore[i].frameOffset);
    EXPECT_EQ(source.file.mainIndex()[i].selected, indexBefore[i].selected);
  }
  EXPECT_EQ(source.file.frameCount(), 5u);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(source.file.ReadFrame(source.access, i).ok());
    EXPECT_EQ(source.file.currentFrame()->pixels, exporttest::FramePixels(6, 4, i));
  }
}

INSTANTIATE_TEST_SUITE_P(Compression, AdvExportTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Lagarith16" : "Uncompressed"; });

// A missing folder is refused at Start with kAccessDenied. /dev/full opens but fails on writing,
// so the export returns a negative code and sets an error text.
TEST_F(ExportStrategyTest, AdvTargetsThatCannotBeWrittenFail) {
  Source source;
  ASSERT_TRUE(source.Open(RecordingSpec(6, 4, 3), dir_.File("source.adv")));
  AdvExportStrategyAdv missing(false);
  EXPECT_EQ(Start(missing, source, 1, 3, dir_.File("none/copy.adv")), AdvExportStrategy::kAccessDenied);
  AdvExportStrategyAdv full(false);
  EXPECT_LT(ExportRange(full, source, "/dev/full", 1, 3), 0);
  EXPECT_FALSE(full.LastErrorText().empty());
}

}  // namespace
