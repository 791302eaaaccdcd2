// Index recovery on real recordings: frame records of varying sizes in both
// encodings, data lengths that cannot be trusted, magic-like bytes inside
// pixel data, recordings cut short inside their index or their last frame,
// and the progress reports of a scan with their cancel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "AdvReaderTestSupport.h"
#include "IRecoveryProgress.h"

namespace advtest {
namespace {

using libtavrinfile::IRecoveryProgress;

constexpr uint32_t kW = 16;
constexpr uint32_t kH = 8;
constexpr int64_t kFirstStart = 400'000'000'000'000'000;
constexpr int64_t kFrameSpacing = 40'000'000;
// Magic through frame byte; the pixel data follows.
constexpr int64_t kRecordHead = 27;

std::vector<int64_t> Offsets(const std::vector<AdvIndexEntry>& entries) {
  std::vector<int64_t> offsets;
  for (const AdvIndexEntry& e : entries) offsets.push_back(e.frameOffset);
  return offsets;
}

// Frame n: 256 >> (n % 6) distinct values, so that coded frames shrink and
// grow; frame 0 is the least compressible.
std::vector<uint16_t> FramePixels(int n) {
  std::vector<uint16_t> pixels(kW * kH);
  const uint32_t distinct = 256u >> (n % 6);
  for (uint32_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<uint16_t>(1000 + ((k * 37) % distinct) * 11 + n);
  return pixels;
}

// Status entries present only in some frames, as a camera reports them: a
// counter always, the cooler power every fifth frame, a note every third,
// longest in frame 0. Frame sizes therefore vary even without compression.
std::vector<AdvStatusValueSpec> FrameStatus(int n) {
  std::vector<AdvStatusValueSpec> status = {AdvStatusValueSpec::Integer(0, 3, 48213 + n)};
  if (n % 5 == 0) status.push_back(AdvStatusValueSpec::Real(1, 0.5f * static_cast<float>(n)));
  if (n % 3 == 0) status.push_back(AdvStatusValueSpec::Text(2, std::string(static_cast<size_t>(40 - 3 * (n % 9)), 'g')));
  return status;
}

AdvFileSpec VaryingRecording(int frames, bool lagarith16) {
  AdvFileSpec description;
  description.width = kW;
  description.height = kH;
  if (lagarith16) description.layouts[0].tags = {{"SECTION-DATA-COMPRESSION", "LAGARITH16"}};
  description.statusTags = {{"FrameId", 3}, {"CoolerPower", 4}, {"Note", 5}};
  description.systemMetadata = {{"RECORDER", "Tavrin"}};
  description.writeIndex = false;
  for (int n = 0; n < frames; ++n) {
    const std::vector<uint16_t> pixels = FramePixels(n);
    AdvFrameSpec frame;
    frame.startTimestamp = kFirstStart + n * kFrameSpacing;
    frame.midTimestamp = frame.startTimestamp + kFrameSpacing / 2;
    frame.exposure = static_cast<uint32_t>(kFrameSpacing);
    frame.payload = lagarith16 ? AdvFileBuilder::Lagarith16Payload(pixels, kW, kH) : AdvFileBuilder::RawPayload16(pixels);
    frame.status = FrameStatus(n);
    description.frames.push_back(frame);
  }
  return description;
}

struct EncodingMethod {
  const char* name;
  bool lagarith16;
  bool fast;
};

class VaryingRecordTest : public AdvReaderFixture, public ::testing::WithParamInterface<EncodingMethod> {};

TEST_P(VaryingRecordTest, EveryRecordIsFoundWithItsFieldsAndReadsBack) {
  const EncodingMethod& c = GetParam();
  const int frames = 12;
  const AdvFileImage image = AdvFileBuilder::Build(VaryingRecording(frames, c.lagarith16));
  // The fixture is meant to vary: at least three record sizes.
  std::vector<int64_t> sizes;
  for (int n = 0; n + 1 < frames; ++n) sizes.push_back(image.frameOffsets[n + 1] - image.frameOffsets[n]);
  std::sort(sizes.begin(), sizes.end());
  ASSERT_GE(std::unique(sizes.begin(), sizes.end()) - sizes.begin(), 3);

  ASSERT_EQ(OpenReader(image).code(), AdvResult::kIndexTablesMissing);
  file_->setRecoveryTrace(nullptr);
  ASSERT_EQ(file_->RecoverIndex(*access_, c.fast).code(), 0);

  ASSERT_EQ(Offsets(file_->mainIndex()), image.frameOffsets);
  EXPECT_EQ(file_->frameCount(), static_cast<uint32_t>(frames));
  for (int n = 0; n < frames; ++n) {
    SCOPED_TRACE(n);
    const AdvIndexEntry& entry = file_->mainIndex()[n];
    EXPECT_EQ(entry.elapsed, n * kFrameSpacing / 100);
    // The whole record up to the next magic, the last one up to the end.
    const int64_t byteCount = n + 1 < frames ? image.frameOffsets[n + 1] - entry.frameOffset
                                             : access_->size() - entry.frameOffset;
    EXPECT_EQ(entry.byteCount, static_cast<uint32_t>(byteCount));
    ASSERT_EQ(file_->ReadFrame(*access_, n).code(), 0);
    EXPECT_EQ(file_->currentFrame()->pixels, FramePixels(n));
    EXPECT_EQ(file_->currentFrame()->statusEntries.size(), FrameStatus(n).size());
  }
}

INSTANTIATE_TEST_SUITE_P(Encodings, VaryingRecordTest,
                         ::testing::Values(EncodingMethod{"Raw16Fast", false, true},
                                           EncodingMethod{"Raw16Slow", false, false},
                                           EncodingMethod{"Lagarith16Fast", true, true},
                                           EncodingMethod{"Lagarith16Slow", true, false}),
                         [](const ::testing::TestParamInfo<EncodingMethod>& info) { return info.param.name; });

class RecordScanTest : public AdvReaderFixture {
 protected:
  std::vector<int64_t> Recover(const AdvFileImage& image, bool fast) {
    EXPECT_EQ(OpenReader(image).code(), AdvResult::kIndexTablesMissing);
    file_->setRecoveryTrace(nullptr);
    EXPECT_EQ(file_->RecoverIndex(*access_, fast).code(), 0);
    return Offsets(file_->mainIndex());
  }
};

struct LengthCase {
  const char* name;
  // The data length written into frame 2, from the largest one the file's
  // layout allows and the size of one record.
  uint32_t (*dataLength)(uint32_t largest, uint32_t recordSize);
};

class ImplausibleLengthTest : public RecordScanTest, public ::testing::WithParamInterface<LengthCase> {};

// A length that no frame can have, or that reaches past the end, is not
// followed: the fast scan goes on byte by byte and still finds the frames
// that such a jump would have skipped.
TEST_P(ImplausibleLengthTest, FastScanGoesOnByteByByte) {
  AdvFileSpec description = VaryingRecording(6, false);
  for (AdvFrameSpec& frame : description.frames) frame.status.clear();
  AdvFileImage image = AdvFileBuilder::Build(description);
  const auto recordSize = static_cast<uint32_t>(image.frameOffsets[1] - image.frameOffsets[0]);
  const uint32_t largest = 2 + 8 + 2 * kW * kH;
  const uint32_t length = GetParam().dataLength(largest, recordSize);
  image.PatchUInt32(image.frameOffsets[2] + 21, length);

  EXPECT_EQ(Recover(image, true), image.frameOffsets);
  EXPECT_EQ(file_->LargestDataLength(), largest);
  EXPECT_EQ(Recover(image, false), image.frameOffsets);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, ImplausibleLengthTest,
    ::testing::Values(LengthCase{"Zero", [](uint32_t, uint32_t) { return 0u; }},
                      LengthCase{"One", [](uint32_t, uint32_t) { return 1u; }},
                      // Would land two records further on.
                      LengthCase{"AboveTheLargestFrame", [](uint32_t, uint32_t size) { return 3 * size; }},
                      LengthCase{"JustAboveTheLargestFrame", [](uint32_t largest, uint32_t) { return largest + 1; }},
                      LengthCase{"PastTheEndOfTheFile", [](uint32_t, uint32_t) { return 0xFFFFFFF0u; }}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return info.param.name; });

// Pixel data may hold the magic's bytes. The fast scan steps over a record's
// pixel data and cannot take them for a frame; the slow scan examines every
// byte and does take them, offering a frame that cannot be read.
TEST_F(RecordScanTest, MagicInsidePixelDataIsTakenOnlyByTheSlowScan) {
  AdvFileSpec description = VaryingRecording(5, false);
  std::vector<uint8_t>& payload = description.frames[2].payload;
  std::fill(payload.begin() + 40, payload.begin() + 80, uint8_t{0});
  const uint8_t magic[4] = {0xFF, 0x22, 0x01, 0xEE};
  std::copy(magic, magic + 4, payload.begin() + 40);
  const AdvFileImage image = AdvFileBuilder::Build(description);
  const int64_t falseMagic = image.frameOffsets[2] + kRecordHead + 40;

  EXPECT_EQ(Recover(image, true), image.frameOffsets);
  for (int32_t n = 0; n < 5; ++n) EXPECT_EQ(file_->ReadFrame(*access_, n).code(), 0) << n;

  std::vector<int64_t> slowExpected = image.frameOffsets;
  slowExpected.insert(slowExpected.begin() + 3, falseMagic);
  EXPECT_EQ(Recover(image, false), slowExpected);
  // Its fields are pixel bytes (zeros): layout number 0 makes it unreadable.
  EXPECT_EQ(file_->ReadFrame(*access_, 3).code(), AdvResult::kInvalidFrameLayout);
  EXPECT_EQ(file_->ReadFrame(*access_, 4).code(), 0);
}

// ---------------------------------------------------------------------------
// Recordings cut short

struct CutCase {
  const char* name;
  // Where the file ends, from the complete image.
  int64_t (*length)(const AdvFileImage& image);
  uint32_t framesKept;
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class CutRecordingTest : public AdvReaderFixture, public ::testing::WithParamInterface<CutCase> {};

// A capture that stopped, or a copy that was cut, loses its index table and
// perhaps the end of its last frame. The header reads as "Index tables
// missing" with everything before the frames in place, and both scans find
// the frames that are whole; a last frame cut short is left out.
TEST_P(CutRecordingTest, ReadsAsMissingIndexAndRecoversTheWholeFrames) {
  const CutCase& c = GetParam();
  AdvFileSpec description = SmallSpec(5);
  description.streams[0].value1 = 77;
  description.imageTags = {{"GAIN", "high"}};
  const AdvFileImage full = AdvFileBuilder::Build(description);
  AdvFileImage cut = full;
  cut.Truncate(static_cast<size_t>(c.length(full)));

  // What the same recording gives when it never had an index.
  description.writeIndex = false;
  FileAccess referenceAccess;
  AdvFile reference;
  ASSERT_EQ(Open(AdvFileBuilder::Build(description), referenceAccess, reference, "noindex.adv").code(), 10);

  const AdvResult header = OpenReader(cut);
  ASSERT_EQ(header.code(), AdvResult::kIndexTablesMissing) << header.Message();
  EXPECT_EQ(file_->indexTableOffset, full.indexTableOffset);  // as stored
  EXPECT_EQ(file_->systemMetadataOffset, reference.systemMetadataOffset);
  EXPECT_EQ(file_->mainStream.value1, 77);
  EXPECT_EQ(file_->frameCount(), reference.frameCount());
  EXPECT_EQ(file_->width(), reference.width());
  EXPECT_EQ(file_->height(), reference.height());
  EXPECT_EQ(file_->layouts().size(), reference.layouts().size());
  EXPECT_EQ(file_->imageTags(), reference.imageTags());
  EXPECT_EQ(file_->statusTags().size(), reference.statusTags().size());
  EXPECT_EQ(file_->systemMetadata(), reference.systemMetadata());
  EXPECT_TRUE(file_->mainIndex().empty());
  EXPECT_TRUE(file_->calibrationIndex().empty());
  EXPECT_EQ(file_->mainIndexPosition, 0);

  const std::vector<int64_t> kept(full.frameOffsets.begin(), full.frameOffsets.begin() + c.framesKept);
  for (bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "fast" : "slow");
    file_->setRecoveryTrace(nullptr);
    ASSERT_EQ(file_->RecoverIndex(*access_, fast).code(), 0);
    EXPECT_EQ(Offsets(file_->mainIndex()), kept);
    EXPECT_EQ(file_->frameCount(), c.framesKept);
    for (uint32_t n = 0; n < c.framesKept; ++n) {
      ASSERT_EQ(file_->ReadFrame(*access_, static_cast<int32_t>(n)).code(), 0) << n;
      EXPECT_EQ(file_->currentFrame()->startTimestamp, 1'000'000'000LL * n);
    }
  }
}

const CutCase kCutCases[] = {
    {"AtTheIndexTable", [](const AdvFileImage& i) { return i.indexTableOffset; }, 5},
    {"AfterTheIndexStreamCount", [](const AdvFileImage& i) { return i.indexTableOffset + 1; }, 5},
    {"InsideTheMainEntryList", [](const AdvFileImage& i) { return i.indexTableOffset + 9 + 4 + 2 * 20 + 7; }, 5},
    {"InsideTheCalibrationCount", [](const AdvFileImage& i) { return i.indexTableOffset + 9 + 4 + 5 * 20 + 2; }, 5},
    {"InsideTheLastStatusText", [](const AdvFileImage& i) { return i.indexTableOffset - 1; }, 4},
    {"InsideTheLastPixelData", [](const AdvFileImage& i) { return i.frameOffsets[4] + kRecordHead + 5; }, 4},
    {"InsideTheLastDataLength", [](const AdvFileImage& i) { return i.frameOffsets[4] + 23; }, 4},
    {"InsideTheLastStartTimestamp", [](const AdvFileImage& i) { return i.frameOffsets[4] + 9; }, 4},
    {"AtTheLastFrame", [](const AdvFileImage& i) { return i.frameOffsets[4]; }, 4},
    {"InsideTheFirstFrame", [](const AdvFileImage& i) { return i.frameOffsets[0] + 30; }, 0},
};

INSTANTIATE_TEST_SUITE_P(CutPoints, CutRecordingTest, ::testing::ValuesIn(kCutCases),
                         [](const ::testing::TestParamInfo<CutCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Progress reports and cancel

// Records every report and cancels at report number `cancelAt` (from 1; 0
// never).
class RecordingProgress : public IRecoveryProgress {
 public:
  struct Report {
    int64_t bytes;
    int64_t fileSize;
    int64_t frames;
  };

  RecordingProgress(int64_t step, size_t cancelAt) : step_(step), cancelAt_(cancelAt) {}

  bool OnRecoveryProgress(int64_t bytesScanned, int64_t fileSize, int64_t framesFound) override {
    reports.push_back({bytesScanned, fileSize, framesFound});
    return reports.size() != cancelAt_;
  }
  int64_t BytesBetweenReports() const override { return step_; }

  std::vector<Report> reports;

 private:
  int64_t step_;
  size_t cancelAt_;
};

constexpr int kProgressFrames = 200;
constexpr int64_t kReportStep = 512;

class RecoveryProgressTest : public AdvReaderFixture, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    image_ = AdvFileBuilder::Build(VaryingRecording(kProgressFrames, false));
    ASSERT_EQ(OpenReader(image_).code(), AdvResult::kIndexTablesMissing);
    file_->setRecoveryTrace(nullptr);
  }

  int64_t FileSize() const { return static_cast<int64_t>(image_.bytes.size()); }

  // Frames whose magic lies wholly before `position`.
  int64_t MagicsBefore(int64_t position) const {
    return std::count_if(image_.frameOffsets.begin(), image_.frameOffsets.end(),
                         [&](int64_t offset) { return offset + 4 <= position; });
  }

  AdvFileImage image_;
};

TEST_P(RecoveryProgressTest, ReportsFollowTheScanToTheEndOfTheFile) {
  const bool fast = GetParam();
  RecordingProgress progress(kReportStep, 0);
  ASSERT_EQ(file_->RecoverIndex(*access_, fast, &progress).code(), AdvResult::kSuccess);

  // The hook changes nothing of what the scan finds.
  EXPECT_EQ(Offsets(file_->mainIndex()), image_.frameOffsets);
  EXPECT_EQ(file_->frameCount(), uint32_t{kProgressFrames});

  const std::vector<RecordingProgress::Report>& reports = progress.reports;
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(reports.front().bytes, file_->systemMetadataOffset);
  EXPECT_EQ(reports.front().frames, 0);
  EXPECT_EQ(reports.back().bytes, FileSize());
  EXPECT_EQ(reports.back().frames, kProgressFrames);
  for (size_t i = 0; i < reports.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reports[i].fileSize, FileSize());
    // Exactly the frames whose magics the scan has passed.
    EXPECT_EQ(reports[i].frames, MagicsBefore(reports[i].bytes));
    if (i == 0) continue;
    EXPECT_GT(reports[i].bytes, reports[i - 1].bytes);
    // The receiver is not called more often than it asked for; only the
    // closing report at the end of the file may come sooner.
    if (i + 1 < reports.size()) {
      EXPECT_GE(reports[i].bytes - reports[i - 1].bytes, kReportStep);
    }
  }
}

// A cancel at any report, the first, one in the middle or the closing one,
// leaves the index, the frame count and the index positions as they were,
// and no report follows it. The index before is a shortened one, so that a
// scan result slipping through would show.
TEST_P(RecoveryProgressTest, CancelKeepsTheIndexAsItWas) {
  const bool fast = GetParam();
  RecordingProgress full(kReportStep, 0);
  ASSERT_EQ(file_->RecoverIndex(*access_, fast, &full).code(), AdvResult::kSuccess);
  const size_t reportsOfAFullScan = full.reports.size();
  ASSERT_GE(reportsOfAFullScan, 3u);

  for (const size_t cancelAt : {size_t{1}, reportsOfAFullScan / 2, reportsOfAFullScan}) {
    SCOPED_TRACE(cancelAt);
    ASSERT_GT(file_->mainIndex().size(), 1u);
    file_->mainIndex().pop_back();
    file_->mainStream.frameCount = static_cast<uint32_t>(file_->mainIndex().size());
    file_->mainIndexPosition = 1234;
    file_->calibrationIndexPosition = 5678;
    const std::vector<int64_t> before = Offsets(file_->mainIndex());

    RecordingProgress cancelling(kReportStep, cancelAt);
    EXPECT_EQ(file_->RecoverIndex(*access_, fast, &cancelling).code(), AdvResult::kCancelled);

    EXPECT_EQ(cancelling.reports.size(), cancelAt);
    EXPECT_EQ(Offsets(file_->mainIndex()), before);
    EXPECT_EQ(file_->frameCount(), before.size());
    EXPECT_EQ(file_->mainIndexPosition, 1234);
    EXPECT_EQ(file_->calibrationIndexPosition, 5678);
    // The file stays readable through the index it kept.
    EXPECT_EQ(file_->ReadFrame(*access_, static_cast<int32_t>(before.size()) - 1).code(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, RecoveryProgressTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Fast" : "Slow"; });

}  // namespace
}  // namespace advtest
