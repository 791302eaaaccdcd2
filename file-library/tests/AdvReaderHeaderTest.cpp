/*
 * Checks what AdvFile takes from a file's header, section tables, metadata and index tables when
 * opened through the fixture's OpenReader or the Open helper. A full valid file is compared field
 * by field, and a parameterised table maps each malformed header to the code and message it must
 * give. Other tests show what stays filled in after a failed open, how stream headers are matched
 * by name, how long strings are cut to 255 bytes, that reopening clears earlier lists, and how
 * each truncation is classified. A second table drives the parsing of ROI tags into each layout's
 * region list.
 */
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "AdvReaderTestSupport.h"

namespace advtest {
namespace {

using libtavrinfile::AdvTag;
using libtavrinfile::AdvTagList;

// Fixed positions in the file header.
constexpr int64_t kIndexOffsetField = 9;
// Both offsets are patched as 64-bit values, so the metadata field follows the index field
// directly: 9 + 8 = 17.
constexpr int64_t kMetadataOffsetField = 17;

using HeaderTest = AdvReaderFixture;

// Keys in list order with repeats kept, for comparing whole tag lists.
std::vector<std::string> KeysOf(const AdvTagList& tags) {
  std::vector<std::string> keys;
  for (const AdvTag& tag : tags) keys.push_back(tag.key);
  return keys;
}

TEST_F(HeaderTest, ValidFileFillsEveryField) {
  AdvFileSpec description = SmallSpec(3);
  description.version = 7;
  description.streams[0].value1 = -11;
  description.streams[0].value2 = 22;
  description.streams[0].value3 = 33;
  description.streams[1].value1 = 44;
  description.imageVersion = 3;
  description.bitsPerPixel = 12;
  // Layout fields are id, layout byte, data bits and tags; an explicit UNCOMPRESSED tag sets
  // neither compression flag.
  description.layouts[0] = {5, 9, 16, {{"SECTION-DATA-COMPRESSION", "UNCOMPRESSED"}, {"X", "y"}}};
  // The duplicate keys check that a list keeps both entries.
  description.imageTags = {{"A", "1"}, {"B", "2"}, {"A", "3"}};
  description.statusVersion = 4;
  description.statusValue = -77;
  description.systemMetadata = {{"K", "first"}, {"L", ""}, {"K", "second"}};
  description.calibrationFrames = {RawFrame16(Ramp(12, 7, 0), 5)};
  description.frames[1].indexElapsed = 123;
  description.frames[1].indexByteCount = 456;
  const AdvFileImage image = AdvFileBuilder::Build(description);

  ASSERT_EQ(OpenReader(image).code(), 0);
  const AdvFile& f = *file_;
  // source() is the FileAccess the file was opened on, the same object the fixture holds.
  EXPECT_EQ(f.source(), access_.get());
  EXPECT_EQ(f.version, 7);
  EXPECT_EQ(f.rsvd1, 0u);
  EXPECT_EQ(f.indexTableOffset, image.indexTableOffset);
  EXPECT_EQ(f.systemMetadataOffset, image.systemMetadataOffset);
  EXPECT_EQ(f.trailingTableOffset, image.trailingTableOffset);
  EXPECT_EQ(f.mainStream.name, "MAIN");
  EXPECT_EQ(f.mainStream.frameCount, 3u);
  // frameCount() equals the main stream header's count.
  EXPECT_EQ(f.frameCount(), 3u);
  EXPECT_EQ(f.mainStream.value1, -11);
  EXPECT_EQ(f.mainStream.value2, 22u);
  EXPECT_EQ(f.mainStream.value3, 33);
  EXPECT_EQ(f.calibrationStream.name, "CALIBRATION");
  EXPECT_EQ(f.calibrationStream.frameCount, 1u);
  EXPECT_EQ(f.calibrationStream.value1, 44);
  EXPECT_EQ(f.imageSectionOffset, image.imageSectionOffset);
  EXPECT_EQ(f.statusSectionOffset, image.statusSectionOffset);
  EXPECT_EQ(f.imageSectionVersion, 3);
  EXPECT_EQ(f.width(), 4u);
  EXPECT_EQ(f.height(), 3u);
  EXPECT_EQ(f.bitsPerPixel, 12);

  ASSERT_EQ(f.layouts().size(), 1u);
  const AdvLayout& layout = f.layouts()[0];
  EXPECT_EQ(layout.id, 5);
  EXPECT_EQ(layout.layoutByte, 9);
  EXPECT_EQ(layout.dataBits, 16);
  EXPECT_EQ(KeysOf(layout.tags), (std::vector<std::string>{"SECTION-DATA-COMPRESSION", "X"}));
  EXPECT_EQ(layout.tags.ValueOf("X"), "y");
  EXPECT_FALSE(layout.lagarith16);
  EXPECT_FALSE(layout.quickLz);
  // With no ROI tags there is one region covering the whole 4×3 image.
  ASSERT_EQ(layout.regions.size(), 1u);
  EXPECT_EQ(layout.regions[0].width, 4);
  EXPECT_EQ(layout.regions[0].height, 3);

  // A key read twice is listed twice, each entry with its own value; a
  // lookup gives the later value.
  EXPECT_EQ(f.imageTags().entries(), (std::vector<AdvTag>{{"A", "1"}, {"B", "2"}, {"A", "3"}}));
  EXPECT_EQ(f.imageTags().ValueOf("A"), "3");
  EXPECT_EQ(f.systemMetadata().entries(), (std::vector<AdvTag>{{"K", "first"}, {"L", ""}, {"K", "second"}}));
  EXPECT_EQ(f.systemMetadata().ValueOf("K"), "second");
  EXPECT_TRUE(f.systemMetadata().Contains("L"));
  EXPECT_EQ(f.systemMetadata().Find("M"), nullptr);
  EXPECT_EQ(f.systemMetadata().ValueOf("L"), "");

  EXPECT_EQ(f.statusSectionVersion, 4);
  EXPECT_EQ(f.statusSectionValue, -77);
  ASSERT_EQ(f.statusTags().size(), 6u);
  EXPECT_EQ(f.statusTags()[3].name, "Counter");
  EXPECT_EQ(f.statusTags()[3].type, 3);
  EXPECT_EQ(f.statusTags()[5].type, 5);

  // The main list starts 9 bytes into the index table; the calibration list follows a 4-byte count
  // and three 20-byte entries, at +73.
  EXPECT_EQ(f.mainIndexPosition, image.indexTableOffset + 9);
  EXPECT_EQ(f.calibrationIndexPosition, image.indexTableOffset + 9 + 4 + 3 * 20);
  ASSERT_EQ(f.mainIndex().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(f.mainIndex()[i].frameOffset, image.frameOffsets[i]);
    EXPECT_EQ(f.mainIndex()[i].selected, 0u);
  }
  EXPECT_EQ(f.mainIndex()[1].elapsed, 123);
  EXPECT_EQ(f.mainIndex()[1].byteCount, 456u);
  // Frame 2 was given no elapsed value, so it shows the builder's own 20'000'000.
  EXPECT_EQ(f.mainIndex()[2].elapsed, 20'000'000);
  ASSERT_EQ(f.calibrationIndex().size(), 1u);
  EXPECT_EQ(f.calibrationIndex()[0].frameOffset, image.calibrationFrameOffsets[0]);
  EXPECT_FALSE(f.compress());
}

// One malformed-header case: a spec edit before building, a byte edit after, either of which may
// be null, and the code the open must return.
struct HeaderFault {
  const char* name;
  std::function<void(AdvFileSpec&)> editSpec;
  std::function<void(AdvFileImage&)> editImage;
  int32_t expected;
};

void PrintTo(const HeaderFault& fault, std::ostream* os) { *os << fault.name; }

class HeaderFaultTest : public AdvReaderFixture, public ::testing::WithParamInterface<HeaderFault> {};

TEST_P(HeaderFaultTest, IsRejectedWithItsCode) {
  const HeaderFault& fault = GetParam();
  AdvFileSpec description = SmallSpec();
  if (fault.editSpec) fault.editSpec(description);
  AdvFileImage image = AdvFileBuilder::Build(description);
  if (fault.editImage) fault.editImage(image);
  const AdvResult result = OpenReader(image);
  EXPECT_EQ(result.code(), fault.expected) << result.Message();
  // The message must also be the standard text for that code, not only the number.
  EXPECT_STREQ(result.Message(), AdvResult(fault.expected).Message());
}

// Codes checked: 1 for a wrong or cut magic; 2 for a nonzero reserved field; 3 for a stream count
// other than 2; 4 for a stream name that differs from MAIN or CALIBRATION, even in case or by one
// letter; 5 and 6 for a wrong section count or name; 7 for no layouts; 12 for an unknown or
// wrongly cased compression; 10 for an index table that is absent, unreadable or runs past the
// file; 17 for other tables or offsets outside the file.
const HeaderFault kHeaderFaults[] = {
    {"WrongMagic", [](AdvFileSpec& s) { s.magic = 0x46545347; }, nullptr, 1},
    {"EmptyFile", nullptr, [](AdvFileImage& i) { i.Truncate(0); }, 1},
    {"MagicCut", nullptr, [](AdvFileImage& i) { i.Truncate(3); }, 1},
    {"Rsvd1Set", [](AdvFileSpec& s) { s.rsvd1 = 1; }, nullptr, 2},
    {"Rsvd1CheckedBeforeStreamCount",
     [](AdvFileSpec& s) {
       // Both the reserved field and the stream count are wrong, and code 2 wins, so the reserved
       // field is checked first.
       s.rsvd1 = 0x80000000u;
       s.streamCount = 1;
     },
     nullptr, 2},
    {"OneStream", [](AdvFileSpec& s) { s.streamCount = 1; }, nullptr, 3},
    {"ThreeStreams", [](AdvFileSpec& s) { s.streams.push_back({"MAIN"}); }, nullptr, 3},
    {"UnknownStreamName", [](AdvFileSpec& s) { s.streams[1].name = "CALIBRATIONS"; }, nullptr, 4},
    {"LowerCaseStreamName", [](AdvFileSpec& s) { s.streams[0].name = "main"; }, nullptr, 4},
    {"OneSection", [](AdvFileSpec& s) { s.sectionCount = 1; }, nullptr, 5},
    {"UnknownSectionName", [](AdvFileSpec& s) { s.sections[1].name = "STATE"; }, nullptr, 6},
    {"NoLayouts", [](AdvFileSpec& s) { s.layouts.clear(); }, nullptr, 7},
    {"UnknownCompression",
     [](AdvFileSpec& s) { s.layouts[0].tags = {{"SECTION-DATA-COMPRESSION", "ZIP"}}; }, nullptr, 12},
    {"CompressionValueIsCaseSensitive",
     [](AdvFileSpec& s) { s.layouts[0].tags = {{"SECTION-DATA-COMPRESSION", "lagarith16"}}; }, nullptr, 12},
    {"NoIndexTable", [](AdvFileSpec& s) { s.writeIndex = false; }, nullptr, 10},
    // An index table that cannot be read is a missing one: the frames are
    // intact and a scan finds them.
    {"OneIndexStream", [](AdvFileSpec& s) { s.indexStreamCount = 1; }, nullptr, 10},
    {"IndexTableFirstByteWrong", nullptr, [](AdvFileImage& i) { i.PatchUInt8(i.indexTableOffset, 0xFF); }, 10},
    {"IndexTableZeroed", nullptr,
     [](AdvFileImage& i) {
       // Zeroes the index table and everything after it; this too reads as a missing index (10).
       std::fill(i.bytes.begin() + i.indexTableOffset, i.bytes.end(), uint8_t{0});
     },
     10},
    {"MetadataCountInMillions", [](AdvFileSpec& s) { s.systemMetadataCount = 4'000'000; }, nullptr, 17},
    // An index table that runs past the end of the file was never finished:
    // it reads as missing, so that the frames can be found by a scan.
    {"MainIndexCountInMillions", [](AdvFileSpec& s) { s.mainIndexCount = 3'000'000; }, nullptr, 10},
    {"CalibrationIndexCountMax", [](AdvFileSpec& s) { s.calibrationIndexCount = 0xFFFFFFFFu; }, nullptr, 10},
    {"ImageSectionPastEnd", [](AdvFileSpec& s) { s.sections[0].offset = int64_t{1} << 40; }, nullptr, 17},
    {"StatusSectionNegative", [](AdvFileSpec& s) { s.sections[1].offset = -5; }, nullptr, 17},
    {"IndexTablePastEnd", nullptr,
     [](AdvFileImage& i) { i.PatchInt64(kIndexOffsetField, static_cast<int64_t>(i.bytes.size()) + 100); }, 10},
    {"IndexTableAtEndOfFile", nullptr,
     [](AdvFileImage& i) { i.PatchInt64(kIndexOffsetField, static_cast<int64_t>(i.bytes.size())); }, 10},
    {"IndexTableNegative", nullptr, [](AdvFileImage& i) { i.PatchInt64(kIndexOffsetField, -20); }, 10},
    {"MetadataNegative", nullptr, [](AdvFileImage& i) { i.PatchInt64(kMetadataOffsetField, -1); }, 17},
    {"MainListPastEnd", nullptr,
     [](AdvFileImage& i) { i.PatchUInt32(i.indexTableOffset + 1, 0x7FFFFFFF); }, 10},
    {"CutInsideStreamHeader", nullptr, [](AdvFileImage& i) { i.Truncate(40); }, 17},
    {"CutInsideLayoutTag",
     [](AdvFileSpec& s) { s.layouts[0].tags = {{"SOME-KEY", "SOME-VALUE"}}; },
     [](AdvFileImage& i) { i.Truncate(static_cast<size_t>(i.imageSectionOffset) + 20); }, 17},
};

INSTANTIATE_TEST_SUITE_P(AllFaults, HeaderFaultTest, ::testing::ValuesIn(kHeaderFaults),
                         [](const ::testing::TestParamInfo<HeaderFault>& info) { return info.param.name; });

TEST_F(HeaderTest, FileWithoutIndexKeepsEverythingReadBefore) {
  AdvFileSpec description = SmallSpec();
  description.writeIndex = false;
  description.layouts.push_back({2, 0, 8, AdvFileBuilder::RoiTags(std::vector<AdvFileBuilder::Region>{{1, 1, 2, 1}})});
  const AdvResult result = OpenReader(description);
  // Opening stops at the index table with 10, yet everything read before it stays filled in:
  // frameCount() still comes from the stream header while mainIndex() is empty.
  ASSERT_EQ(result.code(), 10);
  EXPECT_STREQ(result.Message(), "Index tables missing");
  EXPECT_EQ(file_->indexTableOffset, 0);
  EXPECT_EQ(file_->width(), 4u);
  EXPECT_EQ(file_->height(), 3u);
  ASSERT_EQ(file_->layouts().size(), 2u);
  EXPECT_EQ(file_->layouts()[1].dataBits, 8);
  ASSERT_EQ(file_->layouts()[1].regions.size(), 1u);
  EXPECT_EQ(file_->layouts()[1].regions[0].width, 2);
  EXPECT_EQ(file_->statusTags().size(), 6u);
  EXPECT_EQ(KeysOf(file_->systemMetadata()), (std::vector<std::string>{"RECORDER", "CAMERA"}));
  EXPECT_EQ(file_->frameCount(), 2u);
  EXPECT_TRUE(file_->mainIndex().empty());
}

TEST_F(HeaderTest, UnknownCompressionDropsItsLayoutAndKeepsEarlierOnes) {
  AdvFileSpec description = SmallSpec();
  description.layouts = {{1, 0, 16, {{"SECTION-DATA-COMPRESSION", "LAGARITH16"}}},
                         {2, 0, 16, {{"SECTION-DATA-COMPRESSION", "QUICKLZ"}}},
                         {3, 0, 16, {{"SECTION-DATA-COMPRESSION", "RLE"}}},
                         {4, 0, 16, {}}};
  // Layouts are kept in order up to the unknown RLE one: the first two stay, RLE is dropped and
  // layout 4 is not added.
  const AdvResult result = OpenReader(description);
  ASSERT_EQ(result.code(), 12);
  EXPECT_STREQ(result.Message(), "Unknown compression algorithm");
  ASSERT_EQ(file_->layouts().size(), 2u);
  EXPECT_TRUE(file_->layouts()[0].lagarith16);
  EXPECT_FALSE(file_->layouts()[0].quickLz);
  EXPECT_TRUE(file_->layouts()[1].quickLz);
  EXPECT_FALSE(file_->layouts()[1].lagarith16);
}

TEST_F(HeaderTest, CalibrationHeaderFirstStillTakesFramesFromFirstList) {
  AdvFileSpec description = SmallSpec(2);
  // The calibration header comes first; headers are matched to streams by name, not position, as
  // the values 5 and 6 show.
  description.streams = {{"CALIBRATION"}, {"MAIN"}};
  description.streams[0].value1 = 5;
  description.streams[1].value1 = 6;
  description.calibrationFrames = {RawFrame16(Ramp(12, 9000, 0)), RawFrame16(Ramp(12, 9100, 0)),
                                   RawFrame16(Ramp(12, 9200, 0))};
  ASSERT_EQ(OpenReader(description).code(), 0);
  EXPECT_EQ(file_->mainStream.name, "MAIN");
  EXPECT_EQ(file_->mainStream.value1, 6);
  EXPECT_EQ(file_->mainStream.frameCount, 2u);
  EXPECT_EQ(file_->calibrationStream.value1, 5);
  EXPECT_EQ(file_->calibrationStream.frameCount, 3u);
  ASSERT_EQ(file_->mainIndex().size(), 2u);
  // Frame 1 reads the main frame's ramp, not a calibration ramp from 9000 upward.
  ASSERT_EQ(file_->ReadFrame(*access_, 1).code(), 0);
  EXPECT_EQ(file_->currentFrame()->pixels, Ramp(12, 100, 1));
}

TEST_F(HeaderTest, RepeatedStreamNameReplacesEarlierHeader) {
  AdvFileSpec description = SmallSpec();
  // Two MAIN headers and no CALIBRATION one: the open succeeds, the later MAIN values win and the
  // calibration stream keeps its empty defaults.
  description.streams = {{"MAIN"}, {"MAIN"}};
  description.streams[0].value2 = 1;
  description.streams[1].value2 = 2;
  ASSERT_EQ(OpenReader(description).code(), 0);
  EXPECT_EQ(file_->mainStream.value2, 2u);
  EXPECT_EQ(file_->calibrationStream.name, "");
  EXPECT_EQ(file_->calibrationStream.frameCount, 0u);
}

TEST_F(HeaderTest, LongStringsAreConsumedWholeAndKeepTheirFirst255Bytes) {
  std::string long300;
  // 300 letters cycling through a to z, so a prefix cut at 255 differs from a cut at any other
  // length.
  for (int i = 0; i < 300; ++i) long300 += static_cast<char>('a' + i % 26);
  const std::string longMax(65535, 'z');
  AdvFileSpec description = SmallSpec();
  description.imageTags = {{"LONG", long300}, {"NEXT", "ok"}};
  description.systemMetadata = {{long300, longMax}, {"AFTER", "fine"}};
  description.statusTags[1].name = long300;
  // Each overlong string is read to its end, so the entries after it still parse, but only its
  // first 255 bytes are kept; this holds for tag keys, tag values up to 65535 bytes, and status
  // tag names.
  ASSERT_EQ(OpenReader(description).code(), 0);
  EXPECT_EQ(file_->imageTags().ValueOf("LONG"), long300.substr(0, 255));
  EXPECT_EQ(file_->imageTags().ValueOf("NEXT"), "ok");
  EXPECT_EQ(file_->systemMetadata().entries()[0].key, long300.substr(0, 255));
  EXPECT_EQ(file_->systemMetadata().ValueOf(long300.substr(0, 255)), std::string(255, 'z'));
  EXPECT_EQ(file_->systemMetadata().ValueOf("AFTER"), "fine");
  EXPECT_EQ(file_->statusTags()[1].name, long300.substr(0, 255));
  EXPECT_EQ(file_->statusTags()[2].name, "Temp");
}

TEST_F(HeaderTest, RereadingStartsFromEmptyLists) {
  AdvFileSpec first = SmallSpec(3);
  first.imageTags = {{"FIRST", "1"}};
  AdvFileSpec second = SmallSpec(1);
  second.width = 2;
  second.height = 6;
  // Only two status tags remain, so the frame's entries are cleared; the default ones use tag 5,
  // as the frame tests show.
  second.statusTags.resize(2);
  second.frames[0].status.clear();
  FileAccess a;
  FileAccess b;
  AdvFile file;
  ASSERT_EQ(Open(AdvFileBuilder::Build(first), a, file, "first.adv").code(), 0);
  // The same AdvFile is opened again on another access, and every list must then reflect only the
  // second file.
  ASSERT_EQ(Open(AdvFileBuilder::Build(second), b, file, "second.adv").code(), 0);
  EXPECT_EQ(file.source(), &b);
  EXPECT_EQ(file.width(), 2u);
  EXPECT_EQ(file.layouts().size(), 1u);
  EXPECT_EQ(file.layouts()[0].regions[0].height, 6);
  EXPECT_EQ(file.imageTags().size(), 0u);
  EXPECT_EQ(file.statusTags().size(), 2u);
  // Two metadata entries, the default RECORDER and CAMERA pair that
  // FileWithoutIndexKeepsEverythingReadBefore lists.
  EXPECT_EQ(file.systemMetadata().size(), 2u);
  EXPECT_EQ(file.mainIndex().size(), 1u);
  EXPECT_EQ(file.calibrationIndex().size(), 0u);
}

// Cutting the file anywhere before the trailing table (which is not read)
// leaves a structure short: the magic when fewer than 4 bytes remain, a
// header table before the frames, or else the index table, which then reads
// as missing (the frames before the cut can be recovered).
TEST_F(HeaderTest, EveryTruncationIsRejectedWithoutCrash) {
  AdvFileSpec description = SmallSpec(2);
  description.layouts[0].tags = AdvFileBuilder::RoiTags(std::vector<AdvFileBuilder::Region>{{0, 0, 4, 3}});
  description.imageTags = {{"T", "v"}};
  description.calibrationFrames = {RawFrame16(Ramp(12, 0, 0))};
  const AdvFileImage full = AdvFileBuilder::Build(description);
  for (size_t length = 0; length <= full.bytes.size(); ++length) {
    AdvFileImage cut = full;
    cut.Truncate(length);
    FileAccess access;
    AdvFile file;
    const int32_t code = Open(cut, access, file).code();
    const auto framesStart = static_cast<size_t>(full.frameOffsets.front());
    const auto trailingTable = static_cast<size_t>(full.trailingTableOffset);
    // Under 4 bytes the magic is cut (1); before the first frame a header table is cut (17);
    // before the trailing table the index is cut and reads as missing (10); from there on the file
    // opens (0). The frames lie between the header and the index, so cuts among them already give
    // 10.
    const int32_t expected = length < 4 ? 1 : length < framesStart ? 17 : length < trailingTable ? 10 : 0;
    ASSERT_EQ(code, expected) << "length " << length;
  }
}

// One region-tag case: the layout tags to apply and the expected regions as {top, left, width,
// height}.
struct RegionCase {
  const char* name;
  std::vector<AdvTagSpec> tags;
  std::vector<AdvRegion> expected;
};

void PrintTo(const RegionCase& c, std::ostream* os) { *os << c.name; }

class RegionTagTest : public AdvReaderFixture, public ::testing::WithParamInterface<RegionCase> {};

TEST_P(RegionTagTest, BuildsTheRegionList) {
  const RegionCase& c = GetParam();
  AdvFileSpec description = SmallSpec(0);
  // An 8×6 image, so the case with no tags expects one full-frame region of that size.
  description.width = 8;
  description.height = 6;
  description.layouts[0].tags = c.tags;
  ASSERT_EQ(OpenReader(description).code(), 0);
  const AdvLayout& layout = file_->layouts()[0];
  ASSERT_EQ(layout.regions.size(), c.expected.size());
  for (size_t i = 0; i < c.expected.size(); ++i) {
    EXPECT_EQ(layout.regions[i].top, c.expected[i].top) << "region " << i;
    EXPECT_EQ(layout.regions[i].left, c.expected[i].left) << "region " << i;
    EXPECT_EQ(layout.regions[i].width, c.expected[i].width) << "region " << i;
    EXPECT_EQ(layout.regions[i].height, c.expected[i].height) << "region " << i;
  }
  // Region tags stay in the layout's tag list as well.
  ASSERT_EQ(layout.tags.size(), c.tags.size());
  for (size_t i = 0; i < c.tags.size(); ++i) EXPECT_EQ(layout.tags.entries()[i].key, c.tags[i].key);
}

// Rules these cases pin down. With no ROI-COUNT there is one full-frame region. ROI-COUNT adds
// that many zero regions, adds more on a repeat, and adds none when 0 or negative. A field tag
// counts only after a count and only with a region number below it, read after the last dash.
// Numbers take leading whitespace, an optional sign and digits, stop at the first other character,
// give 0 if none, and saturate to the int32 range.
const RegionCase kRegionCases[] = {
    {"NoTagsMeansFullFrame", {}, {{0, 0, 8, 6}}},
    {"TwoRegions",
     {{"ROI-COUNT", "2"},
      {"ROI-TOP-0", "1"},
      {"ROI-LEFT-0", "2"},
      {"ROI-WIDTH-0", "3"},
      {"ROI-HEIGHT-0", "4"},
      {"ROI-HEIGHT-1", "5"},
      {"ROI-WIDTH-1", "6"},
      {"ROI-LEFT-1", "7"},
      {"ROI-TOP-1", "8"}},
     {{1, 2, 3, 4}, {8, 7, 6, 5}}},
    {"TagBeforeCountIsIgnored", {{"ROI-TOP-0", "5"}, {"ROI-COUNT", "1"}, {"ROI-LEFT-0", "2"}}, {{0, 2, 0, 0}}},
    {"NegativeCountGivesNoRegions", {{"ROI-COUNT", "-3"}, {"ROI-TOP-0", "1"}}, {}},
    {"ZeroCountGivesNoRegions", {{"ROI-COUNT", "0"}}, {}},
    {"RegionNumberAtCountIsIgnored", {{"ROI-COUNT", "1"}, {"ROI-TOP-1", "4"}}, {{0, 0, 0, 0}}},
    {"DecimalParsingRules",
     {{"ROI-COUNT", "  +1 regions"}, {"ROI-LEFT-0", "\t-7px"}, {"ROI-WIDTH-0", "abc"}, {"ROI-HEIGHT-0", "12.9"}},
     {{0, -7, 0, 12}}},
    {"NumberAfterLastDash", {{"ROI-COUNT", "2"}, {"ROI-HEIGHT-X-1", "9"}}, {{0, 0, 0, 0}, {0, 0, 0, 9}}},
    {"UnknownFieldAndNearMissesIgnored",
     {{"ROI-COUNT", "1"}, {"ROI-DEPTH-0", "3"}, {"ROI-TOP", "4"}, {"roi-TOP-0", "5"}, {"ROI-COUNTS", "9"}},
     {{0, 0, 0, 0}}},
    {"ValuesSaturate",
     {{"ROI-COUNT", "1"}, {"ROI-WIDTH-0", "99999999999"}, {"ROI-LEFT-0", "-99999999999"}},
     {{0, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 0}}},
    {"SecondCountAppends", {{"ROI-COUNT", "1"}, {"ROI-COUNT", "1"}, {"ROI-TOP-1", "3"}}, {{0, 0, 0, 0}, {3, 0, 0, 0}}},
};

INSTANTIATE_TEST_SUITE_P(AllCases, RegionTagTest, ::testing::ValuesIn(kRegionCases),
                         [](const ::testing::TestParamInfo<RegionCase>& info) { return info.param.name; });

TEST_F(HeaderTest, ForgedRegionCountIsCapped) {
  AdvFileSpec description = SmallSpec(0);
  // A forged count of two billion. The assertions pin the cap at 4096 regions: the last region,
  // number 4095, takes ROI-TOP-4095, while ROI-TOP-4096 falls past the list.
  description.layouts[0].tags = {{"ROI-COUNT", "2000000000"}, {"ROI-TOP-4095", "1"}, {"ROI-TOP-4096", "2"}};
  ASSERT_EQ(OpenReader(description).code(), 0);
  const AdvLayout& layout = file_->layouts()[0];
  ASSERT_EQ(layout.regions.size(), static_cast<size_t>(AdvFile::kMaxRegionsPerLayout));
  EXPECT_EQ(layout.regions.back().top, 1);
}

}  // namespace
}  // namespace advtest
