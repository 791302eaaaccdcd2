/*
 * Tests AdvFile::ReadFrame on files that AdvFileBuilder builds in memory from an AdvFileSpec. The
 * fixture's OpenReader opens each file and leaves file_ and access_ ready. Each test edits a
 * SmallSpec description or the built bytes, reads frames by index and checks the AdvFrame left as
 * currentFrame: header fields, status entries, pixels placed through region lists, byte samples
 * widened to the high byte, and Lagarith16 payloads. A parameterised table pairs each malformed
 * frame with the result code it must give and checks that the reader still works on the next read.
 * Other tests cut the file at every length, try oversize images and show that a read replaces the
 * current frame whether it succeeds or fails.
 */
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "AdvReaderTestSupport.h"
#include "LogCapture.h"

namespace advtest {
namespace {

using Region = AdvFileBuilder::Region;
using FrameTest = AdvReaderFixture;

// Layout tag list that selects Lagarith16 decoding; the header tests show the value is matched
// case-sensitively.
std::vector<AdvTagSpec> Lagarith16Tags() { return {{"SECTION-DATA-COMPRESSION", "LAGARITH16"}}; }

// Takes the first list by value so it can append the second in place, keeping the first list's
// tags ahead; order matters because region tags are applied in the order read.
std::vector<AdvTagSpec> WithTags(std::vector<AdvTagSpec> tags, const std::vector<AdvTagSpec>& more) {
  tags.insert(tags.end(), more.begin(), more.end());
  return tags;
}

// Pseudo-random words with a few distinct values, so the coded form is used.
std::vector<uint16_t> Speckle(size_t count, uint32_t seed) {
  std::vector<uint16_t> words(count);
  for (size_t i = 0; i < count; ++i) {
    // One step modulo 2^32 through unsigned wrap-around; the next line uses only bits 16 and up of
    // the new seed.
    seed = seed * 1103515245u + 12345u;
    // (seed >> 16) % 7 gives k in 0..6, so each word is 1000 + 1111k, one of seven values from
    // 1000 to 7666; the same seed always gives the same words.
    words[i] = static_cast<uint16_t>(1000 + ((seed >> 16) % 7) * 1111);
  }
  return words;
}

// Checks that a current frame exists, then returns it; the tests call it after failed reads too,
// because ReadFrame leaves a frame behind either way.
const AdvFrame& Current(const AdvFile& file) {
  EXPECT_NE(file.currentFrame(), nullptr);
  return *file.currentFrame();
}

TEST_F(FrameTest, UncompressedFrameFillsEveryField) {
  // Two frames of a 4×3 image; the pixel checks in these tests show frame n holding Ramp(12, 100n,
  // 1).
  AdvFileSpec description = SmallSpec(2);
  AdvFrameSpec& f = description.frames[1];
  f.streamId = 3;
  f.startTimestamp = 1'234'567'890'123LL;
  f.secondTimestamp = -5;
  f.frameByte = 0xAB;
  f.frameValue = 0xDEADBEEF;
  f.midTimestamp = 1'234'567'900'000LL;
  f.exposure = 40'000'000;
  // One entry of each type 0 to 5, tag i with type i; the integers sit at the edges of their
  // widths, so sign extension shows in the results.
  f.status = {AdvStatusValueSpec::Integer(0, 0, -128),
              AdvStatusValueSpec::Integer(1, 1, 0xFFFF),  // stored as FF FF
              AdvStatusValueSpec::Integer(2, 2, std::numeric_limits<int32_t>::min()),
              AdvStatusValueSpec::Integer(3, 3, std::numeric_limits<int64_t>::min()),
              AdvStatusValueSpec::Real(4, 0.5f),
              AdvStatusValueSpec::Text(5, "hello")};
  ASSERT_EQ(OpenReader(description).code(), 0);
  ASSERT_EQ(file_->ReadFrame(*access_, 1).code(), 0);

  const AdvFrame& frame = Current(*file_);
  EXPECT_EQ(frame.frameIndex, 1);
  EXPECT_EQ(frame.streamId, 3);
  EXPECT_EQ(frame.startTimestamp, 1'234'567'890'123LL);
  EXPECT_EQ(frame.secondTimestamp, -5);
  // 24 bytes are the twelve 16-bit samples; the data length also counts 2 bytes ahead of them, and
  // the TrailerPastEnd fault relies on the same +2.
  EXPECT_EQ(frame.dataLength, 2u + 24u);
  EXPECT_EQ(frame.layoutNumber, 1);
  EXPECT_EQ(frame.frameByte, 0xAB);
  EXPECT_EQ(frame.pixels, Ramp(12, 100, 1));
  EXPECT_EQ(frame.frameValue, 0xDEADBEEF);
  EXPECT_EQ(frame.midTimestamp, 1'234'567'900'000LL);
  EXPECT_EQ(frame.exposure, 40'000'000u);

  ASSERT_EQ(frame.statusEntries.size(), 6u);
  // Expected readings per type: the 0xFFFF stored in two bytes comes back sign-extended as -1, and
  // the minimum values survive whole, so each width is read as signed.
  const std::vector<int64_t> integers = {-128, -1, std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int64_t>::min()};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(frame.statusEntries[i].tagIndex, i);
    EXPECT_EQ(frame.statusEntries[i].type, i);
    // Real and text entries keep integerValue 0: only the field that matches the entry's type is
    // filled.
    EXPECT_EQ(frame.statusEntries[i].integerValue, i < 4 ? integers[i] : 0) << i;
  }
  EXPECT_EQ(frame.statusEntries[4].realValue, 0.5f);
  EXPECT_EQ(frame.statusEntries[5].text, "hello");
  // Unused fields stay zero: the integer entry has realValue 0 and the real entry has empty text.
  EXPECT_EQ(frame.statusEntries[3].realValue, 0.0f);
  EXPECT_EQ(frame.statusEntries[4].text, "");
  // StatusValueText looks entries up by tag index, not by position; the int64 minimum prints in
  // full.
  EXPECT_EQ(frame.StatusValueText(1), "-1");
  EXPECT_EQ(frame.StatusValueText(3), "-9223372036854775808");
}

TEST_F(FrameTest, SubsetOfStatusTagsKeepsOwnIndexes) {
  AdvFileSpec description = SmallSpec(1);
  // Entries in reverse tag order and only for tags 5 and 2, so each lookup must go by the entry's
  // tagIndex.
  description.frames[0].status = {AdvStatusValueSpec::Text(5, "five"), AdvStatusValueSpec::Integer(2, 2, 77)};
  ASSERT_EQ(OpenReader(description).code(), 0);
  ASSERT_EQ(file_->ReadFrame(*access_, 0).code(), 0);
  const AdvFrame& frame = Current(*file_);
  ASSERT_EQ(frame.statusEntries.size(), 2u);
  EXPECT_EQ(frame.statusEntries[0].tagIndex, 5);
  EXPECT_EQ(frame.statusEntries[1].tagIndex, 2);
  EXPECT_EQ(frame.StatusValueText(2), "77");
  EXPECT_EQ(frame.StatusValueText(5), "five");
  // Tag 0 has no entry in this frame; a missing tag renders as "?5?", the same string asserted for
  // a frame with no entries at all.
  EXPECT_EQ(frame.StatusValueText(0), "?5?");
}

TEST_F(FrameTest, StatusTypeOutOfRangeKeepsZeroEntryAndLogsIt) {
  AdvFileSpec description = SmallSpec(1);
  // Tag 1 is declared with type 7, past the six types 0 to 5 that the first test covers.
  description.statusTags[1].type = 7;
  // A type above 5 has no value bytes: the next entry follows at once.
  description.frames[0].status = {{1, 7, 0, 0.0f, {}}, AdvStatusValueSpec::Text(5, "after")};
  ASSERT_EQ(OpenReader(description).code(), 0);
  AdvResult result;
  std::vector<std::string> logged;
  {
    // The library reports through its log, never on the process's streams.
    tavrintest::LogCapture log;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The read runs under capture, so the test can check that nothing reached stdout or stderr and
    // that the warning went through the library log.
    result = file_->ReadFrame(*access_, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    logged = log.Lines();
  }
  ASSERT_EQ(result.code(), 0);
  // Exactly one warning line, prefixed W, and the read still returns 0: a type out of range is
  // tolerated, not an error.
  EXPECT_EQ(logged, std::vector<std::string>{"W fse->statusType out of range"});
  const AdvFrame& frame = Current(*file_);
  ASSERT_EQ(frame.statusEntries.size(), 2u);
  EXPECT_EQ(frame.statusEntries[0].type, 7);
  EXPECT_EQ(frame.statusEntries[0].integerValue, 0);
  EXPECT_EQ(frame.statusEntries[0].text, "");
  EXPECT_EQ(frame.StatusValueText(1), "???");
  EXPECT_EQ(frame.StatusValueText(5), "after");
}

// One malformed-frame case. The spec edit runs before the image is built and the byte edit after
// it, and either may be null. frameIndex is the frame to read and expected is the code ReadFrame
// must return.
struct FrameFault {
  const char* name;
  std::function<void(AdvFileSpec&)> editSpec;
  std::function<void(AdvFileImage&)> editImage;
  int32_t frameIndex;
  int32_t expected;
};

// Lets gtest print a case by its name instead of dumping the struct's bytes, which include
// std::function members.
void PrintTo(const FrameFault& fault, std::ostream* os) { *os << fault.name; }

class FrameFaultTest : public AdvReaderFixture, public ::testing::WithParamInterface<FrameFault> {};

TEST_P(FrameFaultTest, IsRejectedWithItsCode) {
  const FrameFault& fault = GetParam();
  AdvFileSpec description = SmallSpec(2);
  // Spec edits change what the builder writes, so the offsets and lengths it derives stay
  // consistent; image edits patch bytes afterwards, for faults the spec cannot express.
  if (fault.editSpec) fault.editSpec(description);
  AdvFileImage image = AdvFileBuilder::Build(description);
  if (fault.editImage) fault.editImage(image);
  // Opening must succeed for every case: the faults lie in frame records, which opening does not
  // reject.
  ASSERT_EQ(OpenReader(image).code(), 0);
  // A good frame first, so a rejected one cannot show its leftovers.
  ASSERT_EQ(file_->ReadFrame(*access_, 0).code(), 0);
  const AdvResult result = file_->ReadFrame(*access_, fault.frameIndex);
  EXPECT_EQ(result.code(), fault.expected) << result.Message();
  const AdvFrame& frame = Current(*file_);
  // Even a rejected read records the requested index in the new current frame.
  EXPECT_EQ(frame.frameIndex, fault.frameIndex);
  if (fault.expected == AdvResult::kInvalidStatusEntryIndex) {
    // Status entries follow the pixel data: the image is already the frame's own.
    EXPECT_EQ(frame.pixels, Ramp(12, 100, 1));
  } else {
    // Other faults leave the pixels all zero, or empty, which the loop also accepts; they never
    // hold frame 0's ramp.
    for (uint16_t pixel : frame.pixels) ASSERT_EQ(pixel, 0);
  }
  // The reader stays usable.
  ASSERT_EQ(file_->ReadFrame(*access_, 0).code(), 0);
  // Frame 0 reads back its own ramp, so nothing from the failed read lingers.
  EXPECT_EQ(Current(*file_).pixels, Ramp(12, 0, 1));
}

// Second frame's index entry: stream count, two positions, count, then entries.
int64_t SecondEntryOffsetField(const AdvFileImage& image) { return image.indexTableOffset + 9 + 4 + 20 + 8; }

// Expected codes by group: 14 for an index outside the main index list, even when the stream
// header claims more frames; 1 when the magic at the indexed offset is wrong or cannot be read; 15
// for a layout number of 0 or past the list, since numbering starts at 1; 16 for data too short or
// undecodable; 17 when data or what follows it runs past the file; 9 for a status tag index at or
// above the tag count; 12 for QuickLZ, or for Lagarith16 with 12 data bits.
const FrameFault kFrameFaults[] = {
    {"IndexNegative", nullptr, nullptr, -1, 14},
    {"IndexAtListSize", nullptr, nullptr, 2, 14},
    {"IndexMax", nullptr, nullptr, std::numeric_limits<int32_t>::max(), 14},
    {"IndexBelowFrameCountButPastList", [](AdvFileSpec& s) { s.streams[0].frameCount = 10; }, nullptr, 5, 14},
    {"WrongFrameMagic", [](AdvFileSpec& s) { s.frames[1].magic = 0xEE0122FE; }, nullptr, 1, 1},
    {"OffsetPastEnd", [](AdvFileSpec& s) { s.frames[1].indexOffset = int64_t{1} << 40; }, nullptr, 1, 1},
    {"OffsetNegative", [](AdvFileSpec& s) { s.frames[1].indexOffset = -8; }, nullptr, 1, 1},
    {"MagicCutAtEnd", nullptr,
     [](AdvFileImage& i) {
       // Points the second entry's frame offset 2 bytes before the end, so only half of the 4-byte
       // magic is present.
       i.PatchInt64(SecondEntryOffsetField(i), static_cast<int64_t>(i.bytes.size()) - 2);
     },
     1, 1},
    {"LayoutNumberZero", [](AdvFileSpec& s) { s.frames[1].layoutNumber = 0; }, nullptr, 1, 15},
    {"LayoutNumberPastList", [](AdvFileSpec& s) { s.frames[1].layoutNumber = 2; }, nullptr, 1, 15},
    {"LayoutNumber99", [](AdvFileSpec& s) { s.frames[1].layoutNumber = 99; }, nullptr, 1, 15},
    {"DataLengthZero", [](AdvFileSpec& s) { s.frames[1].dataLength = 0; }, nullptr, 1, 16},
    {"DataLengthOne", [](AdvFileSpec& s) { s.frames[1].dataLength = 1; }, nullptr, 1, 16},
    {"DataLengthInMillions", [](AdvFileSpec& s) { s.frames[1].dataLength = 5'000'000; }, nullptr, 1, 17},
    {"DataLengthMax", [](AdvFileSpec& s) { s.frames[1].dataLength = 0xFFFFFFFFu; }, nullptr, 1, 17},
    {"TrailerPastEnd", nullptr,
     [](AdvFileImage& i) {
       // Pixel data that ends 10 bytes before the end of the file.
       const int64_t pixels = i.frameOffsets[1] + 27;
       // The field at +21 holds the data length, which counts 2 bytes before the pixels that start
       // at +27. With the +2 added, the data ends 10 bytes before the end of the file, too little
       // for the fields that follow it.
       i.PatchUInt32(i.frameOffsets[1] + 21, static_cast<uint32_t>(i.bytes.size() - pixels - 10 + 2));
     },
     1, 17},
    {"StatusIndexAtTagCount",
     [](AdvFileSpec& s) { s.frames[1].status.push_back(AdvStatusValueSpec::Integer(6, 0, 1)); }, nullptr, 1, 9},
    {"StatusIndex255", [](AdvFileSpec& s) { s.frames[1].status = {AdvStatusValueSpec::Integer(255, 0, 1)}; },
     nullptr, 1, 9},
    {"QuickLz",
     [](AdvFileSpec& s) {
       // Layout fields are id, layout byte, data bits and tags; this QuickLZ layout is accepted
       // when the file opens, but reading a frame that uses it is refused with 12.
       s.layouts.push_back({2, 0, 16, {{"SECTION-DATA-COMPRESSION", "QUICKLZ"}}});
       s.frames[1].layoutNumber = 2;
     },
     nullptr, 1, 12},
    {"Lagarith16With12Bits",
     [](AdvFileSpec& s) {
       s.layouts.push_back({2, 0, 12, Lagarith16Tags()});
       s.frames[1].layoutNumber = 2;
     },
     nullptr, 1, 12},
    {"Lagarith16ByteSamplesOnePixelWide",
     [](AdvFileSpec& s) {
       // A one-pixel-wide Lagarith16 layout of 8-bit samples opens fine, but its frame is refused
       // as invalid data (16).
       s.width = 1;
       s.height = 12;
       s.layouts.push_back({2, 0, 8, Lagarith16Tags()});
       s.frames[1].layoutNumber = 2;
     },
     nullptr, 1, 16},
    {"MalformedLagarithTable",
     [](AdvFileSpec& s) {
       s.layouts.push_back({2, 0, 16, Lagarith16Tags()});
       s.frames[1].layoutNumber = 2;
       s.frames[1].payload = {0x01, 0x00, 0x05, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00};  // first frequency 0
     },
     nullptr, 1, 16},
    {"LagarithTableOneShort",
     [](AdvFileSpec& s) {
       s.layouts.push_back({2, 0, 16, Lagarith16Tags()});
       s.frames[1].layoutNumber = 2;
       // Frequencies 2^19 and 2^19 - 1: the total misses 2^20 by one.
       s.frames[1].payload = {0x01, 0x00, 0x05, 0x00, 0x06, 0x00, 0x00, 0x00, 0xF8, 0xFF, 0x7F};
     },
     nullptr, 1, 16},
};

INSTANTIATE_TEST_SUITE_P(AllFaults, FrameFaultTest, ::testing::ValuesIn(kFrameFaults),
                         [](const ::testing::TestParamInfo<FrameFault>& info) { return info.param.name; });

// Sides of 65536 and 0xFFFFFFFF give at least 2^32 pixels. Opening accepts them, but ReadFrame
// returns 11 with the pixel vector still empty, so the size check comes before any buffer is
// sized.
TEST_F(FrameTest, ImageAboveSizeLimitIsRefusedBeforeAllocating) {
  for (uint32_t side : {65536u, 0xFFFFFFFFu}) {
    AdvFileSpec description = SmallSpec(1);
    description.width = side;
    description.height = side;
    ASSERT_EQ(OpenReader(description).code(), 0);
    const AdvResult result = file_->ReadFrame(*access_, 0);
    EXPECT_EQ(result.code(), 11) << side;
    EXPECT_STREQ(result.Message(), "Out of memory");
    EXPECT_TRUE(Current(*file_).pixels.empty());
  }
}

// The header is read from the whole file; the frames are then read from
// every cut copy of it.
TEST_F(FrameTest, EveryTruncationOfFrameRecordIsRejectedWithoutCrash) {
  AdvFileSpec description = SmallSpec(2);
  description.frames[1].status = {AdvStatusValueSpec::Integer(3, 3, 42), AdvStatusValueSpec::Text(5, "tail"),
                                  AdvStatusValueSpec::Real(4, 1.5f)};
  const AdvFileImage full = AdvFileBuilder::Build(description);
  ASSERT_EQ(OpenReader(full).code(), 0);
  // Frame 0's record ends where frame 1 begins, and frame 1's ends at the index table, which
  // follows the frames.
  const int64_t recordEnd[2] = {full.frameOffsets[1], full.indexTableOffset};
  // Each cut gets a fresh FileAccess on a file of that length, while file_ keeps the header and
  // index read from the full file, so the frame offsets can point past the cut.
  for (size_t length = 0; length <= full.bytes.size(); ++length) {
    AdvFileImage cut = full;
    cut.Truncate(length);
    FileAccess access;
    ASSERT_TRUE(access.OpenForReading(Write(cut, "cut.adv")));
    for (int32_t n = 0; n < 2; ++n) {
      const int64_t len = static_cast<int64_t>(length);
      // Fewer than 4 bytes past the frame's start means the magic is cut (1), a cut later inside
      // the record gives 17, and past the record's end the frame is whole (0). Example: at length
      // frameOffsets[1] + 3, frame 0 gives 0 and frame 1 gives 1.
      const int32_t expected = len < full.frameOffsets[n] + 4 ? 1 : len < recordEnd[n] ? 17 : 0;
      ASSERT_EQ(file_->ReadFrame(access, n).code(), expected) << "length " << length << " frame " << n;
    }
  }
  // After the sweep the original access still reads frame 1 in full, status text included.
  ASSERT_EQ(file_->ReadFrame(*access_, 1).code(), 0);
  EXPECT_EQ(Current(*file_).StatusValueText(5), "tail");
}

// With 8-bit samples each byte b becomes b << 8, so 0x7F gives 0x7F00 and 0xFF gives 0xFF00; no
// scaling is applied.
TEST_F(FrameTest, ByteSamplesBecomeHighByte) {
  AdvFileSpec description = SmallSpec(1);
  description.layouts[0].dataBits = 8;
  description.frames[0].payload = AdvFileBuilder::RawPayload8(
      std::vector<uint8_t>{0x7F, 0x00, 0xFF, 0x01, 0x80, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70});
  ASSERT_EQ(OpenReader(description).code(), 0);
  ASSERT_EQ(file_->ReadFrame(*access_, 0).code(), 0);
  EXPECT_EQ(Current(*file_).pixels, (std::vector<uint16_t>{0x7F00, 0x0000, 0xFF00, 0x0100, 0x8000, 0x1000, 0x2000,
                                                           0x3000, 0x4000, 0x5000, 0x6000, 0x7000}));
}

TEST_F(FrameTest, TwoRegionsAreReassembledWithZerosElsewhere) {
  AdvFileSpec description = SmallSpec(1);
  description.width = 6;
  description.height = 5;
  // Regions are {top, left, width, height}: a 2×2 region at row 1, col 1, then one 3 wide and 2
  // high at row 3, col 2. Samples 1 to 4 fill the first row by row, samples 5 to 10 fill the
  // second, and every other pixel stays 0.
  const std::vector<Region> regions = {{1, 1, 2, 2}, {3, 2, 3, 2}};
  description.layouts[0].tags = AdvFileBuilder::RoiTags(regions);
  description.frames[0].payload = AdvFileBuilder::RawPayload16(Ramp(10, 1, 1));
  ASSERT_EQ(OpenReader(description).code(), 0);
  ASSERT_EQ(file_->ReadFrame(*access_, 0).code(), 0);
  const std::vector<uint16_t> expected = {
      0, 0, 0, 0, 0,  0,  //
      0, 1, 2, 0, 0,  0,  //
      0, 3, 4, 0, 0,  0,  //
      0, 0, 5, 6, 7,  0,  //
      0, 0, 8, 9, 10, 0,  //
  };
  EXPECT_EQ(Current(*file_).pixels, expected);
}

TEST_F(FrameTest, SamplesOutsideTheImageAreConsumedButNotStored) {
  AdvFileSpec description = SmallSpec(1);
  const std::vector<Region> regions = {
      {-1, -1, 3, 3},                    // samples 1-9, four of them inside
      {2, 3, 2, 2},                      // samples 10-13, only 10 inside
      {-1'000'000, 2'000'000'000, 2, 2}, // samples 14-17, all far outside
      {0, 3, 1, 1},                      // sample 18
  };
  description.layouts[0].tags = AdvFileBuilder::RoiTags(regions);
  description.frames[0].payload = AdvFileBuilder::RawPayload16(Ramp(18, 1, 1));
  ASSERT_EQ(OpenReader(description).code(), 0);
  ASSERT_EQ(file_->ReadFrame(*access_, 0).code(), 0);
  // Every sample advances the running position, but only positions inside the image are stored.
  // Sample 18 lands at row 0, col 3 after 17 samples, 12 of which were never stored.
  EXPECT_EQ(Current(*file_).pixels, (std::vector<uint16_t>{5, 6, 0, 18,  //
                                                           8, 9, 0, 0,   //
                                                           0, 0, 0, 10}));
}

TEST_F(FrameTest, HugeRegionsWithFewSamplesFinishQuickly) {
  AdvFileSpec description = SmallSpec(1);
  // The first region starts at row INT32_MIN and is INT32_MAX high, so its last row is -2 and all
  // of it lies above the image; the second is one row, INT32_MAX wide, at the top.
  const std::vector<Region> regions = {{std::numeric_limits<int32_t>::min(), 0, 1, std::numeric_limits<int32_t>::max()},
                                       {0, 0, std::numeric_limits<int32_t>::max(), 1}};
  description.layouts[0].tags = AdvFileBuilder::RoiTags(regions);
  ASSERT_EQ(OpenReader(description).code(), 0);
  // The read must stop once the 12 samples are used up; visiting every position of regions this
  // size would take billions of steps.
  ASSERT_EQ(file_->ReadFrame(*access_, 0).code(), 0);
  // The first region swallows all 12 samples outside the image.
  EXPECT_EQ(Current(*file_).pixels, std::vector<uint16_t>(12, 0));
}

TEST_F(FrameTest, NegativeRegionCountGivesBlackImage) {
  AdvFileSpec description = SmallSpec(1);
  // A count of -1 gives no regions, so the width and height tags name none and no sample is
  // placed; the frame is still 12 zeros, sized for the full image.
  description.layouts[0].tags = {{"ROI-COUNT", "-1"}, {"ROI-WIDTH-0", "4"}, {"ROI-HEIGHT-0", "3"}};
  ASSERT_EQ(OpenReader(description).code(), 0);
  ASSERT_EQ(file_->ReadFrame(*access_, 0).code(), 0);
  EXPECT_EQ(Current(*file_).pixels, std::vector<uint16_t>(12, 0));
}

TEST_F(FrameTest, ShortPixelDataLeavesMissingPixelsZero) {
  AdvFileSpec description = SmallSpec(3);
  // Layout 2 takes 8-bit samples and has no tags, so it has one full-frame region.
  description.layouts.push_back({2, 0, 8, {}});
  // Frame 1: five 16-bit samples and an odd byte that makes no sample.
  description.frames[1].payload = AdvFileBuilder::RawPayload16(Ramp(5, 50, 1));
  description.frames[1].payload.push_back(0xEE);
  // Frame 2: three byte samples.
  description.frames[2].layoutNumber = 2;
  description.frames[2].payload = {1, 2, 3};
  ASSERT_EQ(OpenReader(description).code(), 0);
  ASSERT_EQ(file_->ReadFrame(*access_, 0).code(), 0);
  ASSERT_EQ(file_->ReadFrame(*access_, 1).code(), 0);
  EXPECT_EQ(Current(*file_).pixels, (std::vector<uint16_t>{50, 51, 52, 53, 54, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_EQ(file_->ReadFrame(*access_, 2).code(), 0);
  // Byte samples 1, 2 and 3 widen to 0x100, 0x200 and 0x300, and the other nine pixels stay 0.
  EXPECT_EQ(Current(*file_).pixels, (std::vector<uint16_t>{0x100, 0x200, 0x300, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Frame 0 reads back whole after the short frames, so their zeros do not carry into the next
  // read.
  ASSERT_EQ(file_->ReadFrame(*access_, 0).code(), 0);
  EXPECT_EQ(Current(*file_).pixels, Ramp(12, 0, 1));
}

TEST_F(FrameTest, EachReadReplacesTheCurrentFrame) {
  ASSERT_EQ(OpenReader(SmallSpec(6)).code(), 0);
  ASSERT_EQ(file_->ReadFrame(*access_, 4).code(), 0);
  EXPECT_EQ(Current(*file_).StatusValueText(5), "frame 4");
  ASSERT_EQ(file_->ReadFrame(*access_, 5).code(), 0);
  const AdvFrame& frame = Current(*file_);
  EXPECT_EQ(frame.frameIndex, 5);
  EXPECT_EQ(frame.pixels, Ramp(12, 500, 1));
  EXPECT_EQ(frame.statusEntries.size(), 2u);
  EXPECT_EQ(frame.StatusValueText(5), "frame 5");
  EXPECT_EQ(frame.startTimestamp, 5'000'000'000LL);

  // A failed read still leaves a new, empty frame behind.
  EXPECT_EQ(file_->ReadFrame(*access_, 99).code(), 14);
  const AdvFrame& failed = Current(*file_);
  EXPECT_EQ(failed.frameIndex, 99);
  // A frame refused for bad data comes back as twelve zeros, but a bad index leaves the pixel
  // vector empty.
  EXPECT_TRUE(failed.pixels.empty());
  EXPECT_TRUE(failed.statusEntries.empty());
  EXPECT_EQ(failed.startTimestamp, 0);
  EXPECT_EQ(failed.StatusValueText(5), "?5?");
}

TEST_F(FrameTest, Lagarith16FullFrameDecodesAllPayloadForms) {
  // SmallSpec(0) has no frames; four are appended, all using the one 16×8 Lagarith16 layout.
  AdvFileSpec description = SmallSpec(0);
  description.width = 16;
  description.height = 8;
  description.layouts[0].tags = Lagarith16Tags();
  std::vector<uint16_t> noise(128);
  // The multiplier is odd, so the values stay distinct after wrapping to 16 bits: all 128 differ,
  // unlike Speckle's seven.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint16_t>(i * 40503u + 7);
  // The four images range from a single repeated value to 128 distinct ones, so their payloads
  // differ.
  const std::vector<std::vector<uint16_t>> images = {Speckle(128, 1), std::vector<uint16_t>(128, 1234), noise,
                                                     Speckle(128, 2)};
  for (const auto& words : images) {
    AdvFrameSpec frame;
    frame.payload = AdvFileBuilder::Lagarith16Payload(words, 16, 8);
    ASSERT_FALSE(frame.payload.empty());
    description.frames.push_back(frame);
  }
  ASSERT_EQ(OpenReader(description).code(), 0);
  // Frame 0 is read again after the others, so its result must not depend on the frames decoded
  // before it.
  for (int32_t n : {0, 1, 2, 3, 0}) {
    ASSERT_EQ(file_->ReadFrame(*access_, n).code(), 0) << n;
    EXPECT_EQ(Current(*file_).pixels, images[static_cast<size_t>(n)]) << n;
  }
}

TEST_F(FrameTest, Lagarith16ByteSamplesUnpackTwoPerWord) {
  AdvFileSpec description = SmallSpec(0);
  description.width = 640;
  description.height = 3;
  description.layouts[0] = {1, 0, 8, Lagarith16Tags()};
  // The Lagarith grid is 320 words wide for 640 pixels, each word carrying two byte samples.
  const std::vector<uint16_t> words = Speckle(320 * 3, 9);
  description.frames.push_back({});
  description.frames[0].payload = AdvFileBuilder::Lagarith16Payload(words, 320, 3);
  ASSERT_EQ(OpenReader(description).code(), 0);
  ASSERT_EQ(file_->ReadFrame(*access_, 0).code(), 0);
  const std::vector<uint16_t>& pixels = Current(*file_).pixels;
  ASSERT_EQ(pixels.size(), 640u * 3u);
  for (size_t k = 0; k < words.size(); ++k) {
    // Low byte first: word 0x1234 gives pixel 0x3400 and then 0x1200, each byte moved to the high
    // byte as in the uncompressed 8-bit case.
    ASSERT_EQ(pixels[2 * k], (words[k] & 0xFF) << 8) << k;
    ASSERT_EQ(pixels[2 * k + 1], words[k] & 0xFF00) << k;
  }
}

TEST_F(FrameTest, Lagarith16ByteSamplesOfOddWidthRunOutBeforeTheLastPixels) {
  AdvFileSpec description = SmallSpec(0);
  description.width = 5;
  description.height = 2;
  description.layouts[0] = {1, 0, 8, Lagarith16Tags()};
  // 2 words per row, 4 words: 8 byte samples for 10 pixels.
  const std::vector<uint16_t> words = {0x0201, 0x0403, 0x0605, 0x0807};
  description.frames.push_back({});
  description.frames[0].payload = AdvFileBuilder::Lagarith16Payload(words, 2, 2);
  ASSERT_EQ(OpenReader(description).code(), 0);
  ASSERT_EQ(file_->ReadFrame(*access_, 0).code(), 0);
  // Bytes run on in word order across pixel rows: row 0 takes 0x01 to 0x05, row 1 starts with
  // 0x06, and the last two pixels get nothing.
  EXPECT_EQ(Current(*file_).pixels,
            (std::vector<uint16_t>{0x100, 0x200, 0x300, 0x400, 0x500, 0x600, 0x700, 0x800, 0, 0}));
}

TEST_F(FrameTest, Lagarith16WordsFillRegions) {
  AdvFileSpec description = SmallSpec(0);
  description.width = 6;
  description.height = 5;
  const std::vector<Region> regions = {{1, 1, 2, 2}, {3, 2, 3, 2}};
  // The compression tag and the region tags share one layout tag list, with the compression tag
  // first.
  description.layouts[0].tags = WithTags(Lagarith16Tags(), AdvFileBuilder::RoiTags(regions));
  // The coded grid covers the whole 6×5 image, but the two regions take only 4 + 6 = 10 words, in
  // order; the 20 zero words after them are decoded and never placed.
  std::vector<uint16_t> words(30, 0);
  for (uint16_t i = 0; i < 10; ++i) words[i] = static_cast<uint16_t>(1000 + i);
  description.frames.push_back({});
  description.frames[0].payload = AdvFileBuilder::Lagarith16Payload(words, 6, 5);
  ASSERT_EQ(OpenReader(description).code(), 0);
  ASSERT_EQ(file_->ReadFrame(*access_, 0).code(), 0);
  const std::vector<uint16_t> expected = {
      0, 0,    0,    0,    0,    0,  //
      0, 1000, 1001, 0,    0,    0,  //
      0, 1002, 1003, 0,    0,    0,  //
      0, 0,    1004, 1005, 1006, 0,  //
      0, 0,    1007, 1008, 1009, 0,  //
  };
  EXPECT_EQ(Current(*file_).pixels, expected);
}

// Frames of two grids (16-bit words and packed bytes) in turn: each frame must
// be decoded with a state for its own grid.
TEST_F(FrameTest, Lagarith16FramesOfDifferentGridsAlternate) {
  AdvFileSpec description = SmallSpec(0);
  description.width = 8;
  description.height = 4;
  // Layout 1 is Lagarith16 words on an 8×4 grid, layout 2 is Lagarith16 bytes on a 4×4 word grid,
  // and layout 3 is uncompressed 16-bit.
  description.layouts = {{1, 0, 16, Lagarith16Tags()}, {2, 0, 8, Lagarith16Tags()}, {3, 0, 16, {}}};
  const std::vector<uint16_t> wide = Speckle(32, 3);
  const std::vector<uint16_t> packed = Speckle(16, 4);
  const std::vector<uint16_t> raw = Ramp(32, 9, 3);
  description.frames.resize(3);
  description.frames[0].payload = AdvFileBuilder::Lagarith16Payload(wide, 8, 4);
  description.frames[1].layoutNumber = 2;
  description.frames[1].payload = AdvFileBuilder::Lagarith16Payload(packed, 4, 4);
  description.frames[2].layoutNumber = 3;
  description.frames[2].payload = AdvFileBuilder::RawPayload16(raw);
  std::vector<uint16_t> unpacked;
  // Expected pixels for the packed frame: each word gives its low byte, then its high byte, each
  // in the high byte of a pixel.
  for (uint16_t w : packed) {
    unpacked.push_back(static_cast<uint16_t>((w & 0xFF) << 8));
    unpacked.push_back(static_cast<uint16_t>(w & 0xFF00));
  }
  ASSERT_EQ(OpenReader(description).code(), 0);
  // The order changes grid at most steps and reads frame 1 twice in a row, so both a change of
  // grid and a repeat on the same grid are covered.
  for (int32_t n : {0, 1, 0, 2, 1, 1, 0}) {
    ASSERT_EQ(file_->ReadFrame(*access_, n).code(), 0) << n;
    EXPECT_EQ(Current(*file_).pixels, n == 0 ? wide : n == 1 ? unpacked : raw) << n;
  }
}

TEST_F(FrameTest, Lagarith16CutRawPayloadGivesOnlyItsWords) {
  AdvFileSpec description = SmallSpec(0);
  description.layouts[0].tags = Lagarith16Tags();
  description.frames.resize(2);
  // Frame 0 is eight leading zero bytes followed by twelve little-endian 0xA000 words, which come
  // out as pixels unchanged.
  description.frames[0].payload = AdvFileBuilder::RawPayload16(Ramp(12, 0xA000, 0));
  description.frames[0].payload.insert(description.frames[0].payload.begin(), 8, 0);
  // Eight zero bytes, then three of the twelve words.
  description.frames[1].payload = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 3, 0};
  ASSERT_EQ(OpenReader(description).code(), 0);
  ASSERT_EQ(file_->ReadFrame(*access_, 0).code(), 0);
  EXPECT_EQ(Current(*file_).pixels, std::vector<uint16_t>(12, 0xA000));
  ASSERT_EQ(file_->ReadFrame(*access_, 1).code(), 0);
  // Words are read little-endian, so bytes 1, 0 give 1; pixels with no word left stay 0.
  EXPECT_EQ(Current(*file_).pixels, (std::vector<uint16_t>{1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(FrameTest, MalformedLagarithFrameDoesNotSpoilTheNextOne) {
  AdvFileSpec description = SmallSpec(0);
  description.layouts[0].tags = Lagarith16Tags();
  const std::vector<uint16_t> words = Speckle(12, 5);
  description.frames.resize(3);
  description.frames[0].payload = AdvFileBuilder::Lagarith16Payload(words, 4, 3);
  // The same nine bytes as the MalformedLagarithTable fault, a table whose first frequency is 0.
  description.frames[1].payload = {0x01, 0x00, 0x05, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00};
  description.frames[2].payload = description.frames[0].payload;
  ASSERT_EQ(OpenReader(description).code(), 0);
  ASSERT_EQ(file_->ReadFrame(*access_, 0).code(), 0);
  const AdvResult bad = file_->ReadFrame(*access_, 1);
  EXPECT_EQ(bad.code(), 16);
  EXPECT_STREQ(bad.Message(), "Invalid frame data");
  // The refused frame is twelve zeros at full image size, not frame 0's pixels.
  EXPECT_EQ(Current(*file_).pixels, std::vector<uint16_t>(12, 0));
  ASSERT_EQ(file_->ReadFrame(*access_, 2).code(), 0);
  // Frame 2 carries frame 0's payload and decodes to the same words, so the failed decode left no
  // state behind.
  EXPECT_EQ(Current(*file_).pixels, words);
}

}  // namespace
}  // namespace advtest
