/*
 * Checks that an ADV file opened with AdvFile can be copied through its writer and read back with
 * every value intact. Each test builds a source file in memory from an AdvFileSpec with
 * AdvFileBuilder, writes it to a scratch folder, opens it, exports it and opens the copy for
 * comparison. The export runs WriteHeader, then ReadFrame and WriteFrame for each selected frame,
 * then WriteIndex, then closes the target, stopping at the first failure. Besides whole-file round
 * trips in several encodings, the tests cover calibration records whose layouts change, a frame
 * range, compression of a flat frame, records that cannot be read, a full device and same-file
 * detection through links.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "AdvFile.h"
#include "AdvFileBuilder.h"
#include "AdvWriter.h"
#include "FileAccess.h"
#include "TempDir.h"

namespace {

using libtavrinfile::AdvFileBuilder;
using libtavrinfile::AdvFileImage;
using libtavrinfile::AdvFileSpec;
using libtavrinfile::AdvFrameSpec;
using libtavrinfile::AdvLayoutSpec;
using libtavrinfile::AdvStatusValueSpec;
using libtavrinfile::AdvTag;
using libtavrinfile::AdvTagSpec;


// Every frame is 6 by 4 pixels, so a full-frame payload holds 24 samples.
constexpr uint32_t kW = 6;
constexpr uint32_t kH = 4;

// Deterministic 16-bit samples: each index is spread by a large odd multiplier, offset by the
// seed, shifted right by 7 and cut to 16 bits. For seed 0, index 1 gives 2654435761 >> 7 =
// 20737779, which leaves 28403; different seeds give different frames.
std::vector<uint16_t> Pattern(size_t count, uint32_t seed) {
  std::vector<uint16_t> v(count);
  for (size_t i = 0; i < count; ++i) v[i] = static_cast<uint16_t>((i * 2654435761u + seed * 40503u) >> 7);
  return v;
}

// kCalibrationFirst differs from k16Bit only in the order of the two stream descriptions; k16Bit
// alone puts one frame in layout 2.
enum class Source { k16Bit, k8Bit, kRegions, kLagarith, kCalibrationFirst };

struct RoundTripCase {
  const char* name;
  Source source;
  // Whether the export asks for compressed output.
  bool compress;
  // The calibration records' layout (layout 1) is written differently, so
  // the copy keeps it once more as it was read.
  bool keepsCalibrationLayout;
};

// Pixel data of a frame with seed `seed` in layout 1 of a source, or in
// layout 2 (16-bit raw).
std::vector<uint8_t> Payload(Source source, uint8_t layoutNumber, int seed) {
  // Layout 2 is 16-bit raw for every source, whatever layout 1 holds.
  if (layoutNumber == 2) return AdvFileBuilder::RawPayload16(Pattern(kW * kH, seed));
  switch (source) {
    case Source::k8Bit: {
      std::vector<uint8_t> samples(kW * kH);
      for (size_t k = 0; k < samples.size(); ++k) samples[k] = static_cast<uint8_t>(k * 7 + seed);
      return AdvFileBuilder::RawPayload8(samples);
    }
    // 14 samples, one for each pixel of the 3-by-2 and 4-by-2 rectangles that SourceSpec gives as
    // regions.
    case Source::kRegions: return AdvFileBuilder::RawPayload16(Pattern(3 * 2 + 4 * 2, seed));
    case Source::kLagarith: return AdvFileBuilder::Lagarith16Payload(Pattern(kW * kH, seed), kW, kH);
    // Covers k16Bit and kCalibrationFirst, both full-frame 16-bit raw.
    default: return AdvFileBuilder::RawPayload16(Pattern(kW * kH, seed));
  }
}

// A ten-frame source with two layouts, status values of every type (not all
// in every frame), repeated image tag and metadata keys with different
// values, and two calibration frames.
AdvFileSpec SourceSpec(Source source) {
  AdvFileSpec description;
  description.version = 2;
  description.width = kW;
  description.height = kH;
  description.bitsPerPixel = 12;
  description.imageVersion = 3;
  description.statusVersion = 4;
  description.statusValue = -77;
  // The copy is expected to keep value1 and value2 of the main stream; value3 is expected to read
  // back as 0.
  description.streams[0].value1 = 10'000'000;
  description.streams[0].value2 = 25;
  description.streams[0].value3 = 99;  // never carried
  description.streams[1].value1 = -5;
  // The two stream descriptions trade places, so the values set above end up on the other stream.
  if (source == Source::kCalibrationFirst) std::swap(description.streams[0], description.streams[1]);

  AdvLayoutSpec main;
  main.id = 7;
  main.layoutByte = 9;
  main.tags = {{"DATA-LAYOUT", "FULL-IMAGE-RAW"}, {"SECTION-DATA-COMPRESSION", "UNCOMPRESSED"}};
  // Regions for kRegions; their pixel counts must match the 14 samples Payload gives that source.
  const AdvFileBuilder::Region regions[2] = {{0, 0, 3, 2}, {2, 1, 4, 2}};
  if (source == Source::k8Bit) main.dataBits = 8;
  if (source == Source::kRegions) {
    auto roi = AdvFileBuilder::RoiTags(regions);
    main.tags.insert(main.tags.end(), roi.begin(), roi.end());
  }
  // tags[1] is the compression tag, set so the layout names the encoding Lagarith16Payload
  // produces.
  if (source == Source::kLagarith) main.tags[1].value = "LAGARITH16";
  AdvLayoutSpec second;
  second.id = 8;
  second.tags = {{"SECOND", "yes"}};
  // Two NOTE entries with different values, added after any ROI tags, so the writer must keep
  // duplicate keys in order.
  main.tags.push_back({"NOTE", "first"});
  main.tags.push_back({"NOTE", "second"});
  description.layouts = {main, second};
  description.imageTags = {{"IMAGE-BYTE-ORDER", "LITTLE-ENDIAN"}, {"A", "1"}, {"A", "2"}};
  // Names paired with type numbers; status values below refer to these tags by position.
  description.statusTags = {{"i8", 0}, {"i16", 1}, {"i32", 2}, {"i64", 3}, {"f", 4}, {"s", 5}};
  description.systemMetadata = {{"AUTHOR", "Ann"}, {"TELESCOPE", "C11"}, {"AUTHOR", "Bob"}};

  for (int i = 0; i < 10; ++i) {
    AdvFrameSpec f;
    f.streamId = 0;
    f.startTimestamp = 1'000'000'000'000 + i * 40'000'000LL;
    f.secondTimestamp = i * 3;
    f.midTimestamp = f.startTimestamp + 20'000'000;
    f.exposure = 40'000'000;
    f.frameValue = 1000 + i;
    f.frameByte = static_cast<uint8_t>(i);
    // Only frame 4 of the k16Bit source uses the second layout, so the copy must keep per-frame
    // layout numbers.
    f.layoutNumber = (i == 4 && source == Source::k16Bit) ? 2 : 1;
    f.payload = Payload(source, f.layoutNumber, i);
    // Tags 0, 3 and 4 appear in every frame; even frames add 1, 2 and 5, so frames carry different
    // sets of status values.
    f.status = {AdvStatusValueSpec::Integer(0, 0, -i), AdvStatusValueSpec::Integer(3, 3, int64_t{1} << 40),
                AdvStatusValueSpec::Real(4, 0.5f * i)};
    if (i % 2 == 0) {
      f.status.push_back(AdvStatusValueSpec::Integer(1, 1, -300));
      f.status.push_back(AdvStatusValueSpec::Integer(2, 2, 70000));
      f.status.push_back(AdvStatusValueSpec::Text(5, "frame " + std::to_string(i)));
    }
    // A recorder's count need not be the record's length; a copy must not
    // carry it over.
    f.indexByteCount = 353'449;
    description.frames.push_back(f);
  }
  for (int i = 0; i < 2; ++i) {
    AdvFrameSpec c;
    c.streamId = 1;
    c.startTimestamp = 5'000'000 * i;
    // The layout number is left at the spec's default here, and the payload is built for that
    // layout.
    c.payload = Payload(source, c.layoutNumber, 50 + i);
    c.status = {AdvStatusValueSpec::Text(5, "dark")};
    c.indexByteCount = 7;
    description.calibrationFrames.push_back(c);
  }
  return description;
}

// Keeps the reader and the access it reads through together, since every ReadFrame call needs
// both.
struct Opened {
  FileAccess access;
  AdvFile file;
};

// The entries a tag list of the file must hold: the description's own, in
// its order, repeated keys with their own values (not the reader's lookup).
std::vector<AdvTag> Entries(const std::vector<AdvTagSpec>& tags) {
  std::vector<AdvTag> entries;
  for (const AdvTagSpec& tag : tags) entries.push_back({tag.key, tag.value});
  return entries;
}

// The calibration records of a file, each decoded by the reader through the
// layout it names. The reader decodes records of the main stream only, so
// its main index is pointed at the calibration entries for this; the
// decoding is the one every frame gets.
std::vector<AdvFrame> CalibrationFrames(AdvFile& file, FileAccess& access) {
  // The main index is copied so it can be put back after the loop; later reads of main frames
  // depend on it.
  const std::vector<AdvIndexEntry> mainIndex = file.mainIndex();
  file.mainIndex() = file.calibrationIndex();
  std::vector<AdvFrame> frames;
  for (size_t i = 0; i < file.calibrationIndex().size(); ++i) {
    // Reading by position in the swapped-in index decodes calibration record i exactly as main
    // frame i would be decoded.
    const AdvResult read = file.ReadFrame(access, static_cast<int32_t>(i));
    EXPECT_EQ(read.code(), 0) << "calibration record " << i << ": " << read.Message();
    // The current frame is taken even when the read failed; the EXPECT above reports that case.
    frames.push_back(*file.currentFrame());
  }
  // Restored after every read, since the loop uses only non-fatal EXPECTs and cannot return early.
  file.mainIndex() = mainIndex;
  return frames;
}

// Every record of a written file, main and calibration, is indexed with its
// true length: the writer puts them one after the other, then the index.
void ExpectTrueByteCounts(const AdvFile& file) {
  // Main and calibration records may interleave in the file, so both indexes are merged and sorted
  // by offset before lengths are derived.
  std::vector<const AdvIndexEntry*> entries;
  for (const AdvIndexEntry& entry : file.mainIndex()) entries.push_back(&entry);
  for (const AdvIndexEntry& entry : file.calibrationIndex()) entries.push_back(&entry);
  std::sort(entries.begin(), entries.end(),
            [](const AdvIndexEntry* x, const AdvIndexEntry* y) { return x->frameOffset < y->frameOffset; });
  for (size_t i = 0; i < entries.size(); ++i) {
    // A record ends where the next one starts; the last ends at the index table. Records at 100
    // and 150 with the index at 230 must have byte counts 50 and 80.
    const int64_t end = i + 1 < entries.size() ? entries[i + 1]->frameOffset : file.indexTableOffset;
    EXPECT_EQ(entries[i]->byteCount, static_cast<uint32_t>(end - entries[i]->frameOffset))
        << "record at " << entries[i]->frameOffset;
  }
}

void Open(Opened& o, const std::string& path) {
  // ASSERTs here return only from this helper; the calling test goes on, with the failure already
  // recorded.
  ASSERT_TRUE(o.access.OpenForReading(path));
  ASSERT_EQ(o.file.ReadHeader(o.access).code(), 0) << path;
}

AdvResult Export(AdvFile& source, FileAccess& sourceAccess, const std::string& target, bool compress,
                 int first, int last) {
  // A target that cannot be opened is reported as kWriteError before the source is touched.
  FileAccess out;
  if (!out.OpenForWriting(target)) return AdvResult::kWriteError;
  // Changes the source object's state: its compression setting and selection flags stay as set
  // here after the export.
  source.setCompress(compress);
  for (size_t i = 0; i < source.mainIndex().size(); ++i) {
    // Frames first to last, inclusive, are selected and all others cleared, before WriteHeader
    // runs.
    source.mainIndex()[i].selected = (static_cast<int>(i) >= first && static_cast<int>(i) <= last) ? 1 : 0;
  }
  AdvResult r = source.WriteHeader(out);
  // Each ReadFrame loads the source frame that WriteFrame then writes, so the two calls must
  // alternate in this order. The first failure ends the loop.
  for (int i = first; i <= last && r.ok(); ++i) {
    r = source.ReadFrame(sourceAccess, i);
    if (r.ok()) r = source.WriteFrame(out);
  }
  if (r.ok()) r = source.WriteIndex(out);
  // A failed close becomes kWriteError only when no earlier error is already being returned.
  if (!out.Close() && r.ok()) r = AdvResult::kWriteError;
  return r;
}

// Everything of the frame but its layout number.
void ExpectSameFrameValues(const AdvFrame& x, const AdvFrame& y) {
    EXPECT_EQ(x.pixels, y.pixels);
    EXPECT_EQ(x.streamId, y.streamId);
    EXPECT_EQ(x.startTimestamp, y.startTimestamp);
    EXPECT_EQ(x.secondTimestamp, y.secondTimestamp);
    EXPECT_EQ(x.midTimestamp, y.midTimestamp);
    EXPECT_EQ(x.exposure, y.exposure);
    EXPECT_EQ(x.frameValue, y.frameValue);
    EXPECT_EQ(x.frameByte, y.frameByte);
    ASSERT_EQ(x.statusEntries.size(), y.statusEntries.size());
    for (size_t k = 0; k < x.statusEntries.size(); ++k) {
      EXPECT_EQ(x.statusEntries[k].tagIndex, y.statusEntries[k].tagIndex);
      EXPECT_EQ(x.statusEntries[k].type, y.statusEntries[k].type);
      EXPECT_EQ(x.statusEntries[k].integerValue, y.statusEntries[k].integerValue);
      EXPECT_EQ(x.statusEntries[k].realValue, y.statusEntries[k].realValue);
      EXPECT_EQ(x.statusEntries[k].text, y.statusEntries[k].text);
    }
}

// Reads frame aFirst + i of a against frame i of b, so a copied range can be compared with its
// place in the source.
void ExpectSameFrames(AdvFile& a, FileAccess& aAccess, int aFirst, AdvFile& b, FileAccess& bAccess, int count) {
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    ASSERT_EQ(a.ReadFrame(aAccess, aFirst + i).code(), 0);
    ASSERT_EQ(b.ReadFrame(bAccess, i).code(), 0);
    ExpectSameFrameValues(*a.currentFrame(), *b.currentFrame());
    EXPECT_EQ(a.currentFrame()->layoutNumber, b.currentFrame()->layoutNumber);
  }
}

class AdvWriterRoundTripTest : public testing::TestWithParam<RoundTripCase> {};

TEST_P(AdvWriterRoundTripTest, WrittenFileReadsBackWithEveryValue) {
  tavrintest::TempDir dir;
  const RoundTripCase& c = GetParam();
  const AdvFileSpec description = SourceSpec(c.source);
  AdvFileImage image = AdvFileBuilder::Build(description);
  ASSERT_TRUE(image.WriteTo(dir.File("source.adv")));

  Opened src;
  Open(src, dir.File("source.adv"));
  // A copy of the source's main index, used at the end to check the export left it pointing into
  // the source file.
  const std::vector<AdvIndexEntry> sourceIndex = src.file.mainIndex();
  ASSERT_EQ(Export(src.file, src.access, dir.File("copy.adv"), c.compress, 0, 9).code(), 0);

  Opened out;
  Open(out, dir.File("copy.adv"));
  const AdvFile& a = src.file;
  const AdvFile& b = out.file;
  EXPECT_EQ(b.version, a.version);
  EXPECT_EQ(b.rsvd1, a.rsvd1);
  // The copy's main stream is expected to be named "MAIN".
  EXPECT_EQ(b.mainStream.name, "MAIN");
  EXPECT_EQ(b.mainStream.value1, a.mainStream.value1);
  EXPECT_EQ(b.mainStream.value2, a.mainStream.value2);
  EXPECT_EQ(b.mainStream.value3, 0);
  EXPECT_EQ(b.calibrationStream.value1, a.calibrationStream.value1);
  // All ten frames were selected and copied.
  EXPECT_EQ(b.frameCount(), 10u);
  EXPECT_EQ(b.imageSectionVersion, a.imageSectionVersion);
  EXPECT_EQ(b.width(), a.width());
  EXPECT_EQ(b.height(), a.height());
  EXPECT_EQ(b.bitsPerPixel, a.bitsPerPixel);
  // Every entry as the source holds it, "A" and "AUTHOR" twice each with
  // their own values; a lookup still gives the last one.
  EXPECT_EQ(b.imageTags().entries(), Entries(description.imageTags));
  EXPECT_EQ(b.systemMetadata().entries(), Entries(description.systemMetadata));
  EXPECT_EQ(b.systemMetadata().ValueOf("AUTHOR"), "Bob");
  EXPECT_EQ(b.imageTags().ValueOf("A"), "2");
  EXPECT_EQ(b.statusSectionVersion, a.statusSectionVersion);
  EXPECT_EQ(b.statusSectionValue, a.statusSectionValue);
  ASSERT_EQ(b.statusTags().size(), a.statusTags().size());
  for (size_t i = 0; i < a.statusTags().size(); ++i) {
    EXPECT_EQ(b.statusTags()[i].name, a.statusTags()[i].name);
    EXPECT_EQ(b.statusTags()[i].type, a.statusTags()[i].type);
  }
  // When the main layout's encoding changes, one extra layout is appended for the calibration
  // records, which are copied unchanged.
  ASSERT_EQ(b.layouts().size(), a.layouts().size() + (c.keepsCalibrationLayout ? 1 : 0));
  for (size_t i = 0; i < a.layouts().size(); ++i) {
    const AdvLayout& la = a.layouts()[i];
    const AdvLayout& lb = b.layouts()[i];
    EXPECT_EQ(lb.id, la.id);
    EXPECT_EQ(lb.layoutByte, la.layoutByte);
    // 8-bit data is written back as 16-bit; other widths are expected to stay the same.
    EXPECT_EQ(lb.dataBits, la.dataBits == 8 ? 16 : la.dataBits);
    std::vector<AdvTag> expected;
    for (const AdvTagSpec& tag : description.layouts[i].tags) {
      // ROI tags are dropped because the copy stores full frames, and the compression tag is
      // dropped here because the writer puts its own at the end.
      if (tag.key.rfind("ROI-", 0) != 0 && tag.key != "SECTION-DATA-COMPRESSION") expected.push_back({tag.key, tag.value});
    }
    expected.push_back({"SECTION-DATA-COMPRESSION", c.compress ? "LAGARITH16" : "UNCOMPRESSED"});
    EXPECT_EQ(lb.tags.entries(), expected);
    EXPECT_EQ(lb.tags.ValueOf("SECTION-DATA-COMPRESSION"), c.compress ? "LAGARITH16" : "UNCOMPRESSED");
    EXPECT_EQ(lb.lagarith16, c.compress);
    // Regions are expected to collapse into a single region covering the whole 6-by-4 frame.
    ASSERT_EQ(lb.regions.size(), 1u);
    EXPECT_EQ(lb.regions[0].width, static_cast<int32_t>(kW));
    EXPECT_EQ(lb.regions[0].height, static_cast<int32_t>(kH));
  }
  ExpectSameFrames(src.file, src.access, 0, out.file, out.access, 10);
  // The recorder's 353,449 and 7 must not carry over into the copy's index.
  ExpectTrueByteCounts(b);

  // A layout kept for the calibration records is the source's as it was read.
  if (c.keepsCalibrationLayout) {
    // The kept layout is the last one, a copy of source layout 1 with all its tags, ROI entries
    // included.
    const AdvLayout& kept = b.layouts().back();
    const AdvLayout& original = a.layouts()[0];
    EXPECT_EQ(kept.id, original.id);
    EXPECT_EQ(kept.layoutByte, original.layoutByte);
    EXPECT_EQ(kept.dataBits, original.dataBits);
    EXPECT_EQ(kept.tags.entries(), Entries(description.layouts[0].tags));
  }

  // Calibration records are copied whole and indexed anew; only the layout
  // number changes where their layout was kept.
  ASSERT_EQ(b.calibrationIndex().size(), 2u);
  EXPECT_EQ(b.calibrationStream.frameCount, 2u);
  // Calibration records name the appended layout by its 1-based number, which equals the layout
  // count; otherwise they keep layout 1.
  const uint8_t calibrationLayout = static_cast<uint8_t>(c.keepsCalibrationLayout ? b.layouts().size() : 1);
  for (size_t i = 0; i < 2; ++i) {
    const int64_t from = a.calibrationIndex()[i].frameOffset;
    const int64_t to = b.calibrationIndex()[i].frameOffset;
    EXPECT_EQ(b.calibrationIndex()[i].elapsed, a.calibrationIndex()[i].elapsed);
    // The raw bytes of the copied record, read straight from the file at its new offset.
    std::vector<uint8_t> copy(b.calibrationIndex()[i].byteCount);
    std::FILE* f = std::fopen(dir.File("copy.adv").c_str(), "rb");
    ASSERT_EQ(std::fseek(f, to, SEEK_SET), 0);
    ASSERT_EQ(std::fread(copy.data(), 1, copy.size(), f), copy.size());
    std::fclose(f);
    // Byte 25 of a record holds its layout number, the only byte allowed to differ from the
    // source.
    EXPECT_EQ(copy[25], calibrationLayout);
    // With the source's byte put back, the copied record must equal the source's bytes exactly.
    copy[25] = image.bytes[static_cast<size_t>(from) + 25];
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), image.bytes.begin() + from));
  }
  // Both sets of records are also decoded, each through the layout it names, and compared value by
  // value.
  const std::vector<AdvFrame> sourceCalibration = CalibrationFrames(src.file, src.access);
  const std::vector<AdvFrame> copiedCalibration = CalibrationFrames(out.file, out.access);
  ASSERT_EQ(copiedCalibration.size(), sourceCalibration.size());
  for (size_t i = 0; i < sourceCalibration.size(); ++i) {
    SCOPED_TRACE("calibration record " + std::to_string(i));
    ExpectSameFrameValues(sourceCalibration[i], copiedCalibration[i]);
  }

  // The source still describes the source file.
  ASSERT_EQ(src.file.mainIndex().size(), sourceIndex.size());
  for (size_t i = 0; i < sourceIndex.size(); ++i) {
    EXPECT_EQ(src.file.mainIndex()[i].frameOffset, sourceIndex[i].frameOffset);
  }
  EXPECT_EQ(src.file.frameCount(), 10u);
  EXPECT_EQ(src.file.ReadFrame(src.access, 9).code(), 0);
}

// keepsCalibrationLayout is false only where the main layout's encoding stays the same, 16-bit raw
// to raw and Lagarith to Lagarith; any change of bit width, regions or compression keeps a layout.
INSTANTIATE_TEST_SUITE_P(
    Sources, AdvWriterRoundTripTest,
    testing::Values(RoundTripCase{"raw16_uncompressed", Source::k16Bit, false, false},
                    RoundTripCase{"raw16_compressed", Source::k16Bit, true, true},
                    RoundTripCase{"bytes8_uncompressed", Source::k8Bit, false, true},
                    RoundTripCase{"bytes8_compressed", Source::k8Bit, true, true},
                    RoundTripCase{"regions_uncompressed", Source::kRegions, false, true},
                    RoundTripCase{"regions_compressed", Source::kRegions, true, true},
                    RoundTripCase{"lagarith_to_raw", Source::kLagarith, false, true},
                    RoundTripCase{"lagarith_to_lagarith", Source::kLagarith, true, false},
                    RoundTripCase{"calibration_header_first", Source::kCalibrationFirst, true, true}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

// Calibration records in an 8-bit layout, a 16-bit uncompressed one and one
// of two regions; the main frames use the 16-bit layout.
AdvFileSpec CalibrationSpec(size_t extraLayouts = 0) {
  AdvFileSpec description;
  description.width = kW;
  description.height = kH;
  AdvLayoutSpec bytes8;
  bytes8.id = 1;
  bytes8.dataBits = 8;
  bytes8.tags = {{"DATA-LAYOUT", "FULL-IMAGE-RAW"}, {"SECTION-DATA-COMPRESSION", "UNCOMPRESSED"}};
  AdvLayoutSpec raw16;
  raw16.id = 2;
  raw16.tags = {{"SECTION-DATA-COMPRESSION", "UNCOMPRESSED"}};
  AdvLayoutSpec regions;
  regions.id = 3;
  const AdvFileBuilder::Region rectangles[2] = {{0, 0, 3, 2}, {2, 1, 4, 2}};
  regions.tags = AdvFileBuilder::RoiTags(rectangles);
  description.layouts = {bytes8, raw16, regions};
  for (size_t i = 0; i < extraLayouts; ++i) {
    AdvLayoutSpec filler;
    filler.id = static_cast<uint8_t>(4 + i);
    description.layouts.push_back(filler);
  }
  description.statusTags = {{"Kind", 5}};
  for (int i = 0; i < 2; ++i) {
    AdvFrameSpec f;
    f.startTimestamp = 1'000'000'000 + i * 40'000'000LL;
    // Main frames are in layout 2, which the uncompressed export leaves as it is.
    f.layoutNumber = 2;
    f.payload = AdvFileBuilder::RawPayload16(Pattern(kW * kH, i));
    description.frames.push_back(f);
  }
  std::vector<uint8_t> samples(kW * kH);
  for (size_t k = 0; k < samples.size(); ++k) samples[k] = static_cast<uint8_t>(k * 11 + 3);
  const std::vector<uint8_t> payloads[3] = {AdvFileBuilder::RawPayload8(samples),
                                            AdvFileBuilder::RawPayload16(Pattern(kW * kH, 70)),
                                            AdvFileBuilder::RawPayload16(Pattern(3 * 2 + 4 * 2, 71))};
  // Calibration record n is stored in layout n, so record i later matches source layout i.
  for (uint8_t layout = 1; layout <= 3; ++layout) {
    AdvFrameSpec c;
    c.streamId = 1;
    c.startTimestamp = 7'000'000 * layout;
    c.midTimestamp = c.startTimestamp + 500;
    c.exposure = 1000u * layout;
    c.frameValue = 90u + layout;
    c.frameByte = layout;
    c.layoutNumber = layout;
    c.payload = payloads[layout - 1];
    c.status = {AdvStatusValueSpec::Text(0, "flat " + std::to_string(layout))};
    description.calibrationFrames.push_back(c);
  }
  return description;
}

TEST(AdvWriterTest, CalibrationRecordsReadBackThroughTheLayoutsTheyName) {
  struct Case {
    const char* name;
    bool compress;
    size_t extraLayouts;
    // Layout numbers the copied records name, in record order; 0: left out.
    std::vector<uint8_t> recordLayouts;
    size_t layoutCount;
  };
  const Case cases[] = {
      // 8 bits become 16 and the regions go: those two layouts are kept.
      {"uncompressed", false, 0, {4, 2, 5}, 5},
      // Compression changes every layout's encoding.
      {"compressed", true, 0, {4, 5, 6}, 6},
      // 255 layouts leave no room for a kept one: the records that would
      // need one are left out rather than misread.
      {"no room for layouts", false, 252, {0, 2, 0}, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tavrintest::TempDir dir;
    const AdvFileSpec description = CalibrationSpec(c.extraLayouts);
    ASSERT_TRUE(AdvFileBuilder::Build(description).WriteTo(dir.File("source.adv")));
    Opened src;
    Open(src, dir.File("source.adv"));
    ASSERT_EQ(Export(src.file, src.access, dir.File("copy.adv"), c.compress, 0, 1).code(), 0);
    Opened out;
    Open(out, dir.File("copy.adv"));
    ASSERT_EQ(out.file.layouts().size(), c.layoutCount);
    ExpectSameFrames(src.file, src.access, 0, out.file, out.access, 2);

    const std::vector<AdvFrame> source = CalibrationFrames(src.file, src.access);
    const std::vector<AdvFrame> copied = CalibrationFrames(out.file, out.access);
    ASSERT_EQ(source.size(), 3u);
    // Position in the copied records, which skip any source record left out.
    size_t next = 0;
    for (size_t i = 0; i < source.size(); ++i) {
      SCOPED_TRACE("calibration record " + std::to_string(i));
      if (c.recordLayouts[i] == 0) continue;
      ASSERT_LT(next, copied.size());
      EXPECT_EQ(copied[next].layoutNumber, c.recordLayouts[i]);
      ExpectSameFrameValues(source[i], copied[next]);
      // The layout named is the source's, as it was read.
      const AdvLayout& named = out.file.layouts()[c.recordLayouts[i] - 1];
      // Source record i names layout i + 1, found at index i.
      const AdvLayout& original = src.file.layouts()[i];
      EXPECT_EQ(named.dataBits, original.dataBits);
      EXPECT_EQ(named.tags, original.tags);
      ++next;
    }
    // The copy holds no records beyond the ones expected.
    EXPECT_EQ(copied.size(), next);
  }
}

TEST(AdvWriterTest, RangeWritesOnlyTheSelectedFramesAndAFreshIndex) {
  tavrintest::TempDir dir;
  AdvFileImage image = AdvFileBuilder::Build(SourceSpec(Source::k16Bit));
  ASSERT_TRUE(image.WriteTo(dir.File("source.adv")));
  Opened src;
  Open(src, dir.File("source.adv"));
  // Frames 3, 4 and 5 only, without compression.
  ASSERT_EQ(Export(src.file, src.access, dir.File("part.adv"), false, 3, 5).code(), 0);

  Opened out;
  Open(out, dir.File("part.adv"));
  EXPECT_EQ(out.file.frameCount(), 3u);
  ASSERT_EQ(out.file.mainIndex().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    // Each entry's elapsed value comes from its source entry, not from its new position.
    EXPECT_EQ(out.file.mainIndex()[i].elapsed, src.file.mainIndex()[3 + i].elapsed);
  }
  ExpectTrueByteCounts(out.file);
  ExpectSameFrames(src.file, src.access, 3, out.file, out.access, 3);
  // The trailing table is an empty count right after the index.
  const int64_t trailing = out.file.trailingTableOffset;
  // The file ends with a 4-byte count just after the trailing-table offset.
  ASSERT_EQ(trailing + 4, out.access.size());
}

TEST(AdvWriterTest, ConstantFrameCompressesToAFourBytePayload) {
  tavrintest::TempDir dir;
  AdvFileSpec description;
  // 64 by 64 identical samples, 8192 bytes as raw 16-bit data.
  description.width = 64;
  description.height = 64;
  AdvFrameSpec f;
  f.payload = AdvFileBuilder::RawPayload16(std::vector<uint16_t>(64 * 64, 1234));
  description.frames = {f};
  ASSERT_TRUE(AdvFileBuilder::Build(description).WriteTo(dir.File("flat.adv")));
  Opened src;
  Open(src, dir.File("flat.adv"));
  ASSERT_EQ(Export(src.file, src.access, dir.File("flat-c.adv"), true, 0, 0).code(), 0);
  Opened out;
  Open(out, dir.File("flat-c.adv"));
  ASSERT_EQ(out.file.ReadFrame(out.access, 0).code(), 0);
  // The compressed record's data length is expected to be 6 for the whole flat frame.
  EXPECT_EQ(out.file.currentFrame()->dataLength, 6u);
  EXPECT_EQ(out.file.currentFrame()->pixels, std::vector<uint16_t>(64 * 64, 1234));
}

TEST(AdvWriterTest, UnreadableCalibrationRecordIsLeftOutOfTheIndex) {
  tavrintest::TempDir dir;
  AdvFileSpec description = SourceSpec(Source::k16Bit);
  // The first calibration entry points where no frame magic is found, so the export cannot copy
  // that record.
  description.calibrationFrames[0].indexOffset = 3;  // points at no frame magic
  ASSERT_TRUE(AdvFileBuilder::Build(description).WriteTo(dir.File("source.adv")));
  Opened src;
  Open(src, dir.File("source.adv"));
  ASSERT_EQ(Export(src.file, src.access, dir.File("copy.adv"), false, 0, 9).code(), 0);
  Opened out;
  Open(out, dir.File("copy.adv"));
  ASSERT_EQ(out.file.calibrationIndex().size(), 1u);
  EXPECT_EQ(out.file.calibrationStream.frameCount, 1u);
  // The one copied record is the source's second.
  EXPECT_EQ(out.file.calibrationIndex()[0].elapsed, src.file.calibrationIndex()[1].elapsed);
}

TEST(AdvWriterTest, FrameThatFailedToReadIsNotIndexed) {
  tavrintest::TempDir dir;
  AdvFileSpec description = SourceSpec(Source::k16Bit);
  // A bad magic makes frame 6 fail to read, while its index entry stays selected.
  description.frames[6].magic = 0x12345678;
  ASSERT_TRUE(AdvFileBuilder::Build(description).WriteTo(dir.File("source.adv")));
  Opened src;
  Open(src, dir.File("source.adv"));
  FileAccess out;
  ASSERT_TRUE(out.OpenForWriting(dir.File("copy.adv")));
  // All ten frames are selected, so the header is written for ten frames even though only nine are
  // copied.
  for (AdvIndexEntry& e : src.file.mainIndex()) e.selected = 1;
  ASSERT_EQ(src.file.WriteHeader(out).code(), 0);
  for (int i = 0; i < 10; ++i) {
    // A failed read is skipped without calling WriteFrame, so the writer sees only the frames that
    // were read.
    if (src.file.ReadFrame(src.access, i).ok()) {
      ASSERT_EQ(src.file.WriteFrame(out).code(), 0);
    }
  }
  ASSERT_EQ(src.file.WriteIndex(out).code(), 0);
  ASSERT_TRUE(out.Close());
  Opened copy;
  Open(copy, dir.File("copy.adv"));
  // Only frames that were written are counted and indexed.
  ASSERT_EQ(copy.file.frameCount(), 9u);
  for (int i = 0; i < 9; ++i) {
    ASSERT_EQ(copy.file.ReadFrame(copy.access, i).code(), 0);
    // Copied frames keep their order: positions 0 to 5 hold source frames 0 to 5, and later
    // positions hold the frame after, skipping 1006.
    EXPECT_EQ(copy.file.currentFrame()->frameValue, static_cast<uint32_t>(1000 + (i < 6 ? i : i + 1)));
  }
}

TEST(AdvWriterTest, FullDeviceReportsWriteError) {
  // On systems that provide /dev/full, writes to it fail with no space left.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  tavrintest::TempDir dir;
  ASSERT_TRUE(AdvFileBuilder::Build(SourceSpec(Source::k16Bit)).WriteTo(dir.File("source.adv")));
  Opened src;
  Open(src, dir.File("source.adv"));
  // The open succeeds, so the failure must come from a later write or from the close.
  const AdvResult r = Export(src.file, src.access, "/dev/full", false, 0, 9);
  EXPECT_EQ(r.code(), AdvResult::kWriteError);
  EXPECT_STREQ(r.Message(), "Write error");
}

TEST(AdvWriterTest, SameFileIsRecognisedThroughLinks) {
  tavrintest::TempDir dir;
  ASSERT_TRUE(AdvFileBuilder::Build(SourceSpec(Source::k16Bit)).WriteTo(dir.File("a.adv")));
  std::filesystem::create_symlink(dir.File("a.adv"), dir.File("link.adv"));
  std::filesystem::create_hard_link(dir.File("a.adv"), dir.File("hard.adv"));
  EXPECT_TRUE(FileAccess::SameFile(dir.File("a.adv"), dir.File("link.adv")));
  EXPECT_TRUE(FileAccess::SameFile(dir.File("a.adv"), dir.File("hard.adv")));
  // A missing path is never the same file.
  EXPECT_FALSE(FileAccess::SameFile(dir.File("a.adv"), dir.File("missing.adv")));
  ASSERT_TRUE(AdvFileBuilder::Build(SourceSpec(Source::k8Bit)).WriteTo(dir.File("b.adv")));
  EXPECT_FALSE(FileAccess::SameFile(dir.File("a.adv"), dir.File("b.adv")));
}

}  // namespace
