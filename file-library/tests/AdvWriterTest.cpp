#include <gtest/gtest.h>

#include <unistd.h>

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
using libtavrinfile::AdvTagSpec;


constexpr uint32_t kW = 6;
constexpr uint32_t kH = 4;

std::vector<uint16_t> Pattern(size_t count, uint32_t seed) {
  std::vector<uint16_t> v(count);
  for (size_t i = 0; i < count; ++i) v[i] = static_cast<uint16_t>((i * 2654435761u + seed * 40503u) >> 7);
  return v;
}

enum class Source { k16Bit, k8Bit, kRegions, kLagarith, kCalibrationFirst };

struct RoundTripCase {
  const char* name;
  Source source;
  bool compress;
};

// A ten-frame source with two layouts, status values of every type (not all
// in every frame), duplicated metadata keys and two calibration frames.
AdvFileSpec SourceSpec(Source source) {
  AdvFileSpec description;
  description.version = 2;
  description.width = kW;
  description.height = kH;
  description.bitsPerPixel = 12;
  description.imageVersion = 3;
  description.statusVersion = 4;
  description.statusValue = -77;
  description.streams[0].value1 = 10'000'000;
  description.streams[0].value2 = 25;
  description.streams[0].value3 = 99;  // never carried
  description.streams[1].value1 = -5;
  if (source == Source::kCalibrationFirst) std::swap(description.streams[0], description.streams[1]);

  AdvLayoutSpec main;
  main.id = 7;
  main.layoutByte = 9;
  main.tags = {{"DATA-LAYOUT", "FULL-IMAGE-RAW"}, {"SECTION-DATA-COMPRESSION", "UNCOMPRESSED"}};
  const AdvFileBuilder::Region regions[2] = {{0, 0, 3, 2}, {2, 1, 4, 2}};
  if (source == Source::k8Bit) main.dataBits = 8;
  if (source == Source::kRegions) {
    auto roi = AdvFileBuilder::RoiTags(regions);
    main.tags.insert(main.tags.end(), roi.begin(), roi.end());
  }
  if (source == Source::kLagarith) main.tags[1].value = "LAGARITH16";
  AdvLayoutSpec second;
  second.id = 8;
  second.tags = {{"SECOND", "yes"}};
  description.layouts = {main, second};
  description.imageTags = {{"IMAGE-BYTE-ORDER", "LITTLE-ENDIAN"}, {"A", "1"}, {"A", "2"}};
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
    f.layoutNumber = (i == 4 && source == Source::k16Bit) ? 2 : 1;
    if (source == Source::k8Bit && f.layoutNumber == 1) {
      std::vector<uint8_t> samples(kW * kH);
      for (size_t k = 0; k < samples.size(); ++k) samples[k] = static_cast<uint8_t>(k * 7 + i);
      f.payload = AdvFileBuilder::RawPayload8(samples);
    } else if (source == Source::kRegions) {
      f.payload = AdvFileBuilder::RawPayload16(Pattern(3 * 2 + 4 * 2, i));
    } else if (source == Source::kLagarith) {
      f.payload = AdvFileBuilder::Lagarith16Payload(Pattern(kW * kH, i), kW, kH);
    } else {
      f.payload = AdvFileBuilder::RawPayload16(Pattern(kW * kH, i));
    }
    f.status = {AdvStatusValueSpec::Integer(0, 0, -i), AdvStatusValueSpec::Integer(3, 3, int64_t{1} << 40),
                AdvStatusValueSpec::Real(4, 0.5f * i)};
    if (i % 2 == 0) {
      f.status.push_back(AdvStatusValueSpec::Integer(1, 1, -300));
      f.status.push_back(AdvStatusValueSpec::Integer(2, 2, 70000));
      f.status.push_back(AdvStatusValueSpec::Text(5, "frame " + std::to_string(i)));
    }
    description.frames.push_back(f);
  }
  for (int i = 0; i < 2; ++i) {
    AdvFrameSpec c;
    c.streamId = 1;
    c.startTimestamp = 5'000'000 * i;
    c.payload = AdvFileBuilder::RawPayload16(Pattern(kW * kH, 50 + i));
    c.status = {AdvStatusValueSpec::Text(5, "dark")};
    description.calibrationFrames.push_back(c);
  }
  return description;
}

struct Opened {
  FileAccess access;
  AdvFile file;
};

void Open(Opened& o, const std::string& path) {
  ASSERT_TRUE(o.access.OpenForReading(path));
  ASSERT_EQ(o.file.ReadHeader(o.access).code(), 0) << path;
}

AdvResult Export(AdvFile& source, FileAccess& sourceAccess, const std::string& target, bool compress,
                 int first, int last) {
  FileAccess out;
  if (!out.OpenForWriting(target)) return AdvResult::kWriteError;
  source.setCompress(compress);
  for (size_t i = 0; i < source.mainIndex().size(); ++i) {
    source.mainIndex()[i].selected = (static_cast<int>(i) >= first && static_cast<int>(i) <= last) ? 1 : 0;
  }
  AdvResult r = source.WriteHeader(out);
  for (int i = first; i <= last && r.ok(); ++i) {
    r = source.ReadFrame(sourceAccess, i);
    if (r.ok()) r = source.WriteFrame(out);
  }
  if (r.ok()) r = source.WriteIndex(out);
  if (!out.Close() && r.ok()) r = AdvResult::kWriteError;
  return r;
}

void ExpectSameFrames(AdvFile& a, FileAccess& aAccess, int aFirst, AdvFile& b, FileAccess& bAccess, int count) {
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(a.ReadFrame(aAccess, aFirst + i).code(), 0);
    ASSERT_EQ(b.ReadFrame(bAccess, i).code(), 0);
    const AdvFrame& x = *a.currentFrame();
    const AdvFrame& y = *b.currentFrame();
    EXPECT_EQ(x.pixels, y.pixels) << "frame " << i;
    EXPECT_EQ(x.streamId, y.streamId);
    EXPECT_EQ(x.startTimestamp, y.startTimestamp);
    EXPECT_EQ(x.secondTimestamp, y.secondTimestamp);
    EXPECT_EQ(x.midTimestamp, y.midTimestamp);
    EXPECT_EQ(x.exposure, y.exposure);
    EXPECT_EQ(x.frameValue, y.frameValue);
    EXPECT_EQ(x.layoutNumber, y.layoutNumber);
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
}

class AdvWriterRoundTripTest : public testing::TestWithParam<RoundTripCase> {};

TEST_P(AdvWriterRoundTripTest, WrittenFileReadsBackWithEveryValue) {
  TempDir dir;
  const RoundTripCase& c = GetParam();
  AdvFileImage image = AdvFileBuilder::Build(SourceSpec(c.source));
  ASSERT_TRUE(image.WriteTo(dir.File("source.adv")));

  Opened src;
  Open(src, dir.File("source.adv"));
  const std::vector<AdvIndexEntry> sourceIndex = src.file.mainIndex();
  ASSERT_EQ(Export(src.file, src.access, dir.File("copy.adv"), c.compress, 0, 9).code(), 0);

  Opened out;
  Open(out, dir.File("copy.adv"));
  const AdvFile& a = src.file;
  const AdvFile& b = out.file;
  EXPECT_EQ(b.version, a.version);
  EXPECT_EQ(b.rsvd1, a.rsvd1);
  EXPECT_EQ(b.mainStream.name, "MAIN");
  EXPECT_EQ(b.mainStream.value1, a.mainStream.value1);
  EXPECT_EQ(b.mainStream.value2, a.mainStream.value2);
  EXPECT_EQ(b.mainStream.value3, 0);
  EXPECT_EQ(b.calibrationStream.value1, a.calibrationStream.value1);
  EXPECT_EQ(b.frameCount(), 10u);
  EXPECT_EQ(b.imageSectionVersion, a.imageSectionVersion);
  EXPECT_EQ(b.width(), a.width());
  EXPECT_EQ(b.height(), a.height());
  EXPECT_EQ(b.bitsPerPixel, a.bitsPerPixel);
  EXPECT_EQ(b.imageTags().keys, a.imageTags().keys);
  EXPECT_EQ(b.imageTags().values, a.imageTags().values);
  EXPECT_EQ(b.systemMetadata().keys, a.systemMetadata().keys);
  EXPECT_EQ(b.systemMetadata().values, a.systemMetadata().values);
  EXPECT_EQ(b.statusSectionVersion, a.statusSectionVersion);
  EXPECT_EQ(b.statusSectionValue, a.statusSectionValue);
  ASSERT_EQ(b.statusTags().size(), a.statusTags().size());
  for (size_t i = 0; i < a.statusTags().size(); ++i) {
    EXPECT_EQ(b.statusTags()[i].name, a.statusTags()[i].name);
    EXPECT_EQ(b.statusTags()[i].type, a.statusTags()[i].type);
  }
  ASSERT_EQ(b.layouts().size(), a.layouts().size());
  for (size_t i = 0; i < a.layouts().size(); ++i) {
    const AdvLayout& la = a.layouts()[i];
    const AdvLayout& lb = b.layouts()[i];
    EXPECT_EQ(lb.id, la.id);
    EXPECT_EQ(lb.layoutByte, la.layoutByte);
    EXPECT_EQ(lb.dataBits, la.dataBits == 8 ? 16 : la.dataBits);
    std::vector<std::string> expectedKeys;
    for (const std::string& key : la.tags.keys) {
      if (key.rfind("ROI-", 0) != 0 && key != "SECTION-DATA-COMPRESSION") expectedKeys.push_back(key);
    }
    expectedKeys.push_back("SECTION-DATA-COMPRESSION");
    EXPECT_EQ(lb.tags.keys, expectedKeys);
    EXPECT_EQ(lb.tags.ValueOf("SECTION-DATA-COMPRESSION"), c.compress ? "LAGARITH16" : "UNCOMPRESSED");
    EXPECT_EQ(lb.lagarith16, c.compress);
    ASSERT_EQ(lb.regions.size(), 1u);
    EXPECT_EQ(lb.regions[0].width, static_cast<int32_t>(kW));
    EXPECT_EQ(lb.regions[0].height, static_cast<int32_t>(kH));
  }
  ExpectSameFrames(src.file, src.access, 0, out.file, out.access, 10);

  // Calibration records are copied whole and indexed anew.
  ASSERT_EQ(b.calibrationIndex().size(), 2u);
  EXPECT_EQ(b.calibrationStream.frameCount, 2u);
  for (size_t i = 0; i < 2; ++i) {
    const int64_t from = a.calibrationIndex()[i].frameOffset;
    const int64_t to = b.calibrationIndex()[i].frameOffset;
    EXPECT_EQ(b.calibrationIndex()[i].elapsed, a.calibrationIndex()[i].elapsed);
    std::vector<uint8_t> copy(a.calibrationIndex()[i].byteCount);
    std::FILE* f = std::fopen(dir.File("copy.adv").c_str(), "rb");
    ASSERT_EQ(std::fseek(f, to, SEEK_SET), 0);
    ASSERT_EQ(std::fread(copy.data(), 1, copy.size(), f), copy.size());
    std::fclose(f);
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), image.bytes.begin() + from));
  }

  // The source still describes the source file.
  ASSERT_EQ(src.file.mainIndex().size(), sourceIndex.size());
  for (size_t i = 0; i < sourceIndex.size(); ++i) {
    EXPECT_EQ(src.file.mainIndex()[i].frameOffset, sourceIndex[i].frameOffset);
  }
  EXPECT_EQ(src.file.frameCount(), 10u);
  EXPECT_EQ(src.file.ReadFrame(src.access, 9).code(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, AdvWriterRoundTripTest,
    testing::Values(RoundTripCase{"raw16_uncompressed", Source::k16Bit, false},
                    RoundTripCase{"raw16_compressed", Source::k16Bit, true},
                    RoundTripCase{"bytes8_uncompressed", Source::k8Bit, false},
                    RoundTripCase{"bytes8_compressed", Source::k8Bit, true},
                    RoundTripCase{"regions_uncompressed", Source::kRegions, false},
                    RoundTripCase{"regions_compressed", Source::kRegions, true},
                    RoundTripCase{"lagarith_to_raw", Source::kLagarith, false},
                    RoundTripCase{"lagarith_to_lagarith", Source::kLagarith, true},
                    RoundTripCase{"calibration_header_first", Source::kCalibrationFirst, true}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

TEST(AdvWriterTest, RangeWritesOnlyTheSelectedFramesAndAFreshIndex) {
  TempDir dir;
  AdvFileImage image = AdvFileBuilder::Build(SourceSpec(Source::k16Bit));
  ASSERT_TRUE(image.WriteTo(dir.File("source.adv")));
  Opened src;
  Open(src, dir.File("source.adv"));
  ASSERT_EQ(Export(src.file, src.access, dir.File("part.adv"), false, 3, 5).code(), 0);

  Opened out;
  Open(out, dir.File("part.adv"));
  EXPECT_EQ(out.file.frameCount(), 3u);
  ASSERT_EQ(out.file.mainIndex().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(out.file.mainIndex()[i].elapsed, src.file.mainIndex()[3 + i].elapsed);
    EXPECT_EQ(out.file.mainIndex()[i].byteCount, src.file.mainIndex()[3 + i].byteCount);
  }
  ExpectSameFrames(src.file, src.access, 3, out.file, out.access, 3);
  // The trailing table is an empty count right after the index.
  const int64_t trailing = out.file.trailingTableOffset;
  ASSERT_EQ(trailing + 4, out.access.size());
}

TEST(AdvWriterTest, ConstantFrameCompressesToAFourBytePayload) {
  TempDir dir;
  AdvFileSpec description;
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
  EXPECT_EQ(out.file.currentFrame()->dataLength, 6u);
  EXPECT_EQ(out.file.currentFrame()->pixels, std::vector<uint16_t>(64 * 64, 1234));
}

TEST(AdvWriterTest, UnreadableCalibrationRecordIsLeftOutOfTheIndex) {
  TempDir dir;
  AdvFileSpec description = SourceSpec(Source::k16Bit);
  description.calibrationFrames[0].indexOffset = 3;  // points at no frame magic
  ASSERT_TRUE(AdvFileBuilder::Build(description).WriteTo(dir.File("source.adv")));
  Opened src;
  Open(src, dir.File("source.adv"));
  ASSERT_EQ(Export(src.file, src.access, dir.File("copy.adv"), false, 0, 9).code(), 0);
  Opened out;
  Open(out, dir.File("copy.adv"));
  ASSERT_EQ(out.file.calibrationIndex().size(), 1u);
  EXPECT_EQ(out.file.calibrationStream.frameCount, 1u);
  EXPECT_EQ(out.file.calibrationIndex()[0].elapsed, src.file.calibrationIndex()[1].elapsed);
}

TEST(AdvWriterTest, FrameThatFailedToReadIsNotIndexed) {
  TempDir dir;
  AdvFileSpec description = SourceSpec(Source::k16Bit);
  description.frames[6].magic = 0x12345678;
  ASSERT_TRUE(AdvFileBuilder::Build(description).WriteTo(dir.File("source.adv")));
  Opened src;
  Open(src, dir.File("source.adv"));
  FileAccess out;
  ASSERT_TRUE(out.OpenForWriting(dir.File("copy.adv")));
  for (AdvIndexEntry& e : src.file.mainIndex()) e.selected = 1;
  ASSERT_EQ(src.file.WriteHeader(out).code(), 0);
  for (int i = 0; i < 10; ++i) {
    if (src.file.ReadFrame(src.access, i).ok()) {
      ASSERT_EQ(src.file.WriteFrame(out).code(), 0);
    }
  }
  ASSERT_EQ(src.file.WriteIndex(out).code(), 0);
  ASSERT_TRUE(out.Close());
  Opened copy;
  Open(copy, dir.File("copy.adv"));
  ASSERT_EQ(copy.file.frameCount(), 9u);
  for (int i = 0; i < 9; ++i) {
    ASSERT_EQ(copy.file.ReadFrame(copy.access, i).code(), 0);
    EXPECT_EQ(copy.file.currentFrame()->frameValue, static_cast<uint32_t>(1000 + (i < 6 ? i : i + 1)));
  }
}

TEST(AdvWriterTest, FullDeviceReportsWriteError) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  ASSERT_TRUE(AdvFileBuilder::Build(SourceSpec(Source::k16Bit)).WriteTo(dir.File("source.adv")));
  Opened src;
  Open(src, dir.File("source.adv"));
  const AdvResult r = Export(src.file, src.access, "/dev/full", false, 0, 9);
  EXPECT_EQ(r.code(), AdvResult::kWriteError);
  EXPECT_STREQ(r.Message(), "Write error");
}

TEST(AdvWriterTest, SameFileIsRecognisedThroughLinks) {
  TempDir dir;
  ASSERT_TRUE(AdvFileBuilder::Build(SourceSpec(Source::k16Bit)).WriteTo(dir.File("a.adv")));
  std::filesystem::create_symlink(dir.File("a.adv"), dir.File("link.adv"));
  std::filesystem::create_hard_link(dir.File("a.adv"), dir.File("hard.adv"));
  EXPECT_TRUE(FileAccess::SameFile(dir.File("a.adv"), dir.File("link.adv")));
  EXPECT_TRUE(FileAccess::SameFile(dir.File("a.adv"), dir.File("hard.adv")));
  EXPECT_FALSE(FileAccess::SameFile(dir.File("a.adv"), dir.File("missing.adv")));
  ASSERT_TRUE(AdvFileBuilder::Build(SourceSpec(Source::k8Bit)).WriteTo(dir.File("b.adv")));
  EXPECT_FALSE(FileAccess::SameFile(dir.File("a.adv"), dir.File("b.adv")));
}

}  // namespace
