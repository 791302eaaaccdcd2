// make_fuzz_seeds OUT_DIR: writes the seed corpora of the fuzzers, built byte
// by byte with the test-data builder:
//   OUT_DIR/adv             ADV files for the reader, recovery and rewrite fuzzers
//   OUT_DIR/lag1_decode     grid prefix + Lagarith16 payload (raw, constant, coded)
//   OUT_DIR/lag1_roundtrip  grid prefix + words
//   OUT_DIR/ser             SER videos: each colour layout, byte order, with and without trailer
//   OUT_DIR/fits            FITS images and cubes: BITPIX 8 and 16, row orders, times
// Each seed is small and reaches one feature (a payload form, a layout kind,
// a missing index, a hostile count) so that the fuzzers start from there.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "AdvFileBuilder.h"
#include "Lag1FuzzInput.h"
#include "lag1_compressor.h"

namespace {

namespace fs = std::filesystem;
using libtavrinfile::AdvFileBuilder;
using libtavrinfile::AdvFileSpec;
using libtavrinfile::AdvFrameSpec;
using libtavrinfile::AdvLayoutSpec;
using libtavrinfile::AdvStatusValueSpec;
using Region = AdvFileBuilder::Region;

// Writes the seed corpora for the fuzzers into five directories under the one argument. ADV seeds
// are AdvFileSpec descriptions, most starting from BaseSpec or Uncompressed16 and changing one
// feature, that AdvFileBuilder::Build turns into bytes. Lagarith16 seeds pair a grid prefix from
// Lag1FuzzInput::Prefix with either a coded payload (decode fuzzer) or the plain words (round-trip
// fuzzer). SER and FITS files are assembled byte by byte here. Each writer ANDs every WriteSeed
// result into one flag, so a failed file still lets the rest of that corpus be written.
constexpr char kCompression[] = "SECTION-DATA-COMPRESSION";

// Truncates any existing file; the stream state after the write reports a failed open or write,
// while an error on the close at destruction goes unseen.
bool WriteSeed(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The sum is formed in size_t and cast down, so it wraps modulo 65536: Ramp(12, 0x0102, 0x0101)
// gives 0x0102, 0x0203, 0x0304, and so on, and step 0 gives a constant run.
std::vector<uint16_t> Ramp(size_t count, uint16_t start, uint16_t step) {
  std::vector<uint16_t> words(count);
  for (size_t i = 0; i < count; ++i) words[i] = static_cast<uint16_t>(start + i * step);
  return words;
}

// A few distinct values in a repeating pattern: codes to a short coded payload.
std::vector<uint16_t> Pattern(size_t count) {
  static constexpr uint16_t kValues[8] = {100, 100, 200, 100, 300, 100, 200, 100};
  std::vector<uint16_t> words(count);
  // The period is 8 and 100 fills half of it, so the three values occur with skewed counts (4, 2
  // and 1 of every 8 for 100, 200 and 300, plus 100 again).
  for (size_t i = 0; i < count; ++i) words[i] = kValues[i % 8];
  return words;
}

// Pseudo-random noise (fixed seed): stored in the raw form.
std::vector<uint16_t> Noise(size_t count) {
  std::vector<uint16_t> words(count);
  // A fixed seed makes every run write the same bytes.
  uint32_t state = 12345;
  for (uint16_t& w : words) {
    state = state * 1664525u + 1013904223u;
    // Only the high 16 bits of the 32-bit state are kept, since the low bits of this kind of
    // generator repeat with short periods.
    w = static_cast<uint16_t>(state >> 16);
  }
  return words;
}

// wordsPerRow x rows is the grid the payload is coded for and must equal words.size() in every
// call here, e.g. 8 x 8 for Pattern(64).
std::vector<uint8_t> Lagarith(const std::vector<uint16_t>& words, int32_t wordsPerRow, int32_t rows) {
  return AdvFileBuilder::Lagarith16Payload(words, wordsPerRow, rows);
}

// Timestamps are derived from start so that each frame's times differ; layoutNumber defaults to 1,
// the first layout.
AdvFrameSpec Frame(std::vector<uint8_t> payload, int64_t start, uint8_t layoutNumber = 1) {
  AdvFrameSpec frame;
  frame.startTimestamp = start;
  frame.secondTimestamp = start + 1;
  frame.midTimestamp = start + 500;
  frame.exposure = 1000;
  frame.layoutNumber = layoutNumber;
  frame.payload = std::move(payload);
  return frame;
}

// 4 x 3 pixels, status tags of every type, metadata and image tags.
AdvFileSpec BaseSpec() {
  // The six status tags take the types 0 to 5 once each, which EveryStatusType then fills.
  AdvFileSpec description;
  description.width = 4;
  description.height = 3;
  description.statusTags = {{"Gain", 0}, {"Gamma", 1}, {"Temp", 2}, {"Counter", 3}, {"Offset", 4}, {"Note", 5}};
  description.systemMetadata = {{"RECORDER", "Tavrin"}, {"CAMERA", "Test"}};
  description.imageTags = {{"IMAGE-BYTE-ORDER", "LITTLE-ENDIAN"}};
  return description;
}

std::vector<AdvStatusValueSpec> EveryStatusType(int n) {
  // Each value's first argument is the index of a BaseSpec status tag; n shifts every value so the
  // frames of one file differ, and the integers grow from -n up to 2^40.
  return {AdvStatusValueSpec::Integer(0, 0, -n),          AdvStatusValueSpec::Integer(1, 1, 1000 + n),
          AdvStatusValueSpec::Integer(2, 2, -70000 - n),  AdvStatusValueSpec::Integer(3, 3, int64_t{1} << 40),
          AdvStatusValueSpec::Real(4, 0.5f + static_cast<float>(n)), AdvStatusValueSpec::Text(5, "frame")};
}

// Three frames of 12 words (4 x 3 pixels), ramps starting at 0, 100 and 200, with start times 1e9
// apart.
AdvFileSpec Uncompressed16() {
  AdvFileSpec description = BaseSpec();
  for (int n = 0; n < 3; ++n) {
    AdvFrameSpec frame = Frame(AdvFileBuilder::RawPayload16(Ramp(12, static_cast<uint16_t>(100 * n), 1)),
                               1'000'000'000LL * n);
    frame.status = EveryStatusType(n);
    description.frames.push_back(frame);
  }
  return description;
}

AdvFileSpec Uncompressed8() {
  AdvFileSpec description = BaseSpec();
  description.layouts[0].dataBits = 8;
  // One byte per pixel, 12 samples for 4 x 3, with the values either side of 0x80 and at both ends
  // of the byte range.
  const std::vector<uint8_t> samples = {0, 1, 2, 3, 0x7F, 0x80, 0xFE, 0xFF, 9, 10, 11, 12};
  description.frames = {Frame(AdvFileBuilder::RawPayload8(samples), 0), Frame(AdvFileBuilder::RawPayload8(samples), 40)};
  return description;
}

AdvFileSpec Lagarith16Forms() {
  AdvFileSpec description = BaseSpec();
  description.width = 8;
  description.height = 8;
  description.layouts[0].tags = {{kCompression, "LAGARITH16"}};
  // The three frames give the coded, constant and raw payload forms named by Pattern, a single
  // value and Noise; only the first carries status values.
  description.frames = {Frame(Lagarith(Pattern(64), 8, 8), 0),
                        Frame(Lagarith(std::vector<uint16_t>(64, 1234), 8, 8), 40),
                        Frame(Lagarith(Noise(64), 8, 8), 80)};
  description.frames[0].status = EveryStatusType(0);
  return description;
}

// Byte samples packed two to a word; the odd width leaves the last column
// without a sample.
AdvFileSpec Lagarith8() {
  AdvFileSpec description = BaseSpec();
  description.width = 7;
  description.height = 4;
  description.layouts[0].dataBits = 8;
  description.layouts[0].tags = {{kCompression, "LAGARITH16"}};
  // With integer division 7 / 2 gives 3 words per row, so 3 x 4 = 12 words, matching Ramp(12,
  // ...).
  description.frames = {Frame(Lagarith(Ramp(12, 0x0102, 0x0101), 3, 4), 0)};
  return description;
}

AdvFileSpec Regions(bool compressed) {
  AdvFileSpec description = BaseSpec();
  description.width = 6;
  description.height = 5;
  // The regions cover 2 x 2 = 4 and 4 x 2 = 8 samples, 12 in all, which is why the uncompressed
  // payload is Ramp(12, ...) while the coded one holds all 6 x 5 = 30 words.
  const std::vector<Region> regions = {{0, 0, 2, 2}, {3, 2, 4, 2}};
  description.layouts[0].tags = AdvFileBuilder::RoiTags(regions);
  if (compressed) description.layouts[0].tags.push_back({kCompression, "LAGARITH16"});
  // Uncompressed data holds just the region samples; a Lagarith16 payload
  // always decodes the whole W x H grid, whose first words fill the regions.
  description.frames = {Frame(compressed ? Lagarith(Ramp(30, 500, 3), 6, 5)
                                  : AdvFileBuilder::RawPayload16(Ramp(12, 500, 3)), 0)};
  return description;
}

// Frames of every layout kind, including the unreadable ones.
AdvFileSpec EveryLayoutKind() {
  AdvFileSpec description = BaseSpec();
  // Five layouts numbered 1 to 5, one for each frame below, mixing data bits 8, 12 and 16 with
  // each compression tag, a layout without one and a nonzero second field.
  description.layouts = {AdvLayoutSpec{1, 0, 16, {{kCompression, "UNCOMPRESSED"}}},
                  AdvLayoutSpec{2, 0, 8, {{kCompression, "LAGARITH16"}}},
                  AdvLayoutSpec{3, 0, 16, {{kCompression, "QUICKLZ"}}},
                  AdvLayoutSpec{4, 7, 12, {{"CUSTOM", "kept"}}},
                  AdvLayoutSpec{5, 0, 12, {{kCompression, "LAGARITH16"}}}};
  // Layout 2's 8-bit 4 x 3 image packs to 2 words per row, hence Ramp(6, ...) coded as 2 x 3;
  // layout 3's frame is just four loose bytes.
  description.frames = {Frame(AdvFileBuilder::RawPayload16(Ramp(12, 1, 1)), 0, 1),
                 Frame(Lagarith(Ramp(6, 0x4142, 0x0202), 2, 3), 10, 2),
                 Frame({1, 2, 3, 4}, 20, 3), Frame(AdvFileBuilder::RawPayload16(Ramp(12, 4000, 1)), 30, 4),
                 Frame(Lagarith(Ramp(9, 7, 1), 3, 3), 40, 5)};
  return description;
}

// Calibration header first and calibration records after the main ones.
AdvFileSpec WithCalibration() {
  AdvFileSpec description = Uncompressed16();
  // Streams are listed calibration first, the reverse of the usual order.
  description.streams = {{"CALIBRATION"}, {"MAIN"}};
  // Step 0 makes the calibration frame a constant 9000.
  description.calibrationFrames = {Frame(AdvFileBuilder::RawPayload16(Ramp(12, 9000, 0)), 5)};
  description.calibrationFrames[0].status = {AdvStatusValueSpec::Text(5, "dark")};
  return description;
}

// No index table: equal raw frames, or coded frames of varied sizes.
AdvFileSpec WithoutIndex(bool equalFrames) {
  // Uncompressed16 frames all have the same payload size; Lagarith16Forms frames differ, so both
  // cases of an index-less file are covered.
  AdvFileSpec description = equalFrames ? Uncompressed16() : Lagarith16Forms();
  description.writeIndex = false;
  return description;
}

AdvFileSpec OddValues() {
  AdvFileSpec description = Uncompressed16();
  // Type 9 lies outside the 0 to 5 used by BaseSpec.
  description.statusTags.push_back({"Broken", 9});
  description.systemMetadata.push_back({std::string(300, 'k'), std::string(300, 'v')});
  // A status value for the new tag at index 6, carrying its type 9.
  description.frames[0].status.push_back({6, 9, 0, 0.0f, {}});
  description.frames[1].status.push_back(AdvStatusValueSpec::Text(5, std::string(300, 't')));
  return description;
}

// Every count at its 8-bit limit: 255 layout, image and status tags.
AdvFileSpec FullTagCounts() {
  // The rewrite fuzzer carries at most 254 layout tags besides the compression tag, so the 255
  // here also reach its cut-off.
  AdvFileSpec description = Uncompressed16();
  description.layouts[0].tags.clear();
  description.imageTags.clear();
  for (int i = 0; i < 255; ++i) {
    description.layouts[0].tags.push_back({"L" + std::to_string(i), "v"});
    description.imageTags.push_back({"I" + std::to_string(i), "v"});
  }
  while (description.statusTags.size() < 255) description.statusTags.push_back({"S" + std::to_string(description.statusTags.size()), 3});
  return description;
}

// Hostile: a frame claiming 100000 x 100000 pixels in a four-byte payload.
AdvFileSpec HugeFrame() {
  // 100000 x 100000 claims 1e10 pixels, far more than four payload bytes could hold in any form
  // but the constant one.
  AdvFileSpec description = BaseSpec();
  description.width = 100000;
  description.height = 100000;
  description.layouts[0].tags = {{kCompression, "LAGARITH16"}};
  description.frames = {Frame({0, 0, 0x34, 0x12}, 0)};
  return description;
}

// Hostile: an index count of four billion in a file of a few hundred bytes.
AdvFileSpec HugeIndexCount() {
  AdvFileSpec description = Uncompressed16();
  // Four billion still fits in 32 bits, whose limit is just under 4.3 billion.
  description.mainIndexCount = 4'000'000'000u;
  return description;
}

struct AdvSeed {
  const char* name;
  AdvFileSpec description;
};

bool WriteAdvSeeds(const fs::path& dir) {
  const AdvSeed seeds[] = {
      {"uncompressed16", Uncompressed16()},   {"uncompressed8", Uncompressed8()},
      {"lagarith16-forms", Lagarith16Forms()}, {"lagarith8", Lagarith8()},
      {"regions", Regions(false)},             {"regions-lagarith16", Regions(true)},
      {"layout-kinds", EveryLayoutKind()},     {"calibration", WithCalibration()},
      {"no-index-equal", WithoutIndex(true)},  {"no-index-varied", WithoutIndex(false)},
      {"odd-values", OddValues()},             {"full-tag-counts", FullTagCounts()},
      {"hostile-huge-frame", HugeFrame()},
      {"hostile-index-count", HugeIndexCount()},
  };
  bool ok = true;
  for (const AdvSeed& seed : seeds) {
    // Each seed becomes <name>.adv; a failure is remembered but the remaining seeds are still
    // written.
    ok &= WriteSeed(dir / (std::string(seed.name) + ".adv"), AdvFileBuilder::Build(seed.description).bytes);
  }
  return ok;
}

// a is taken by value, so the caller's prefix is extended as a copy and left unchanged.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct WordSeed {
  const char* name;
  int32_t wordsPerRow;
  int32_t rows;
  std::vector<uint16_t> words;
};

std::vector<WordSeed> WordSeeds() {
  // In every seed wordsPerRow x rows equals the word count: 16 x 4 = 64, 5 x 3 = 15, 32 x 8 = 256,
  // 1 x 1 = 1.
  return {{"constant", 16, 4, std::vector<uint16_t>(64, 1234)},
          {"pattern", 8, 8, Pattern(64)},
          {"two-symbols", 5, 3, {7, 9, 7, 9, 7, 9, 7, 9, 7, 9, 7, 9, 7, 9, 7}},
          {"ramp", 32, 8, Ramp(256, 0, 1)},
          {"noise", 16, 16, Noise(256)},
          {"one-word", 1, 1, {0xFFFF}},
          {"skewed", 64, 4, [] {
             std::vector<uint16_t> w(256, 0);
             w[17] = 1;
             w[200] = 65535;
             return w;
           }()}};
}

bool WriteLag1Seeds(const fs::path& decodeDir, const fs::path& roundTripDir) {
  bool ok = true;
  // Both fuzzers get the same grid and words under the same file name: the decode corpus the coded
  // payload, the round-trip corpus the words that the fuzzer parses back.
  for (const WordSeed& seed : WordSeeds()) {
    const std::vector<uint8_t> prefix = Lag1FuzzInput::Prefix(seed.wordsPerRow, seed.rows);
    ok &= WriteSeed(decodeDir / seed.name, Concat(prefix, Lagarith(seed.words, seed.wordsPerRow, seed.rows)));
    ok &= WriteSeed(roundTripDir / seed.name, Concat(prefix, AdvFileBuilder::RawPayload16(seed.words)));
  }
  // A payload cut inside its frequency table, and one cut inside the coded words.
  const std::vector<uint8_t> coded = Lagarith(Pattern(64), 8, 8);
  // Both cuts keep the 8 x 8 prefix of the uncut payload, so only the payload's end is missing.
  ok &= WriteSeed(decodeDir / "cut-table", Concat(Lag1FuzzInput::Prefix(8, 8), {coded.begin(), coded.begin() + 9}));
  ok &= WriteSeed(decodeDir / "cut-words", Concat(Lag1FuzzInput::Prefix(8, 8), {coded.begin(), coded.end() - 6}));
  return ok;
}

// Writes the low `size` bytes, least significant first: 0x0102 with size 4 gives 02 01 00 00.
void PutLittle(std::vector<uint8_t>& bytes, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A w x h SER video of `frames` frames: header, data, and the trailer of
// start times when asked for.
std::vector<uint8_t> Ser(int32_t colorId, int32_t bigEndian, int32_t w, int32_t h, int32_t depth, int32_t frames,
                         bool trailer) {
  const std::string id = "LUCAM-RECORDER";
  std::vector<uint8_t> bytes(id.begin(), id.end());
  // The 14-byte id plus seven 4-byte fields makes 42 bytes; zeros then fill to 162, and the two
  // 8-byte times bring the header to 178 bytes.
  for (int32_t field : {0, colorId, bigEndian, w, h, depth, frames}) PutLittle(bytes, static_cast<uint32_t>(field), 4);
  bytes.resize(162, 0);
  constexpr uint64_t kTicks = 639091210251200000ull;
  PutLittle(bytes, kTicks, 8);
  PutLittle(bytes, kTicks, 8);
  // colorId 100 or above counts three samples per pixel and depth above 8 two bytes per sample:
  // rgb8 is 4 x 3 x 3 x 1 x 2 = 72 bytes, mono16 is 8 x 6 x 1 x 2 x 3 = 288.
  const size_t data = size_t(w) * size_t(h) * (colorId >= 100 ? 3u : 1u) * (depth > 8 ? 2u : 1u) * size_t(frames);
  for (size_t i = 0; i < data; ++i) bytes.push_back(static_cast<uint8_t>(i * 37 + 11));
  if (trailer)
    for (int32_t f = 0; f < frames; ++f) PutLittle(bytes, kTicks + uint64_t(f) * 400000u, 8);
  return bytes;
}

bool WriteSerSeeds(const fs::path& dir) {
  bool ok = true;
  ok &= WriteSeed(dir / "mono16.ser", Ser(0, 0, 8, 6, 16, 3, true));
  ok &= WriteSeed(dir / "mono8-no-trailer.ser", Ser(0, 0, 8, 6, 8, 3, false));
  ok &= WriteSeed(dir / "big-endian12.ser", Ser(0, 1, 5, 4, 12, 2, true));
  ok &= WriteSeed(dir / "bayer.ser", Ser(8, 0, 6, 4, 16, 2, true));
  ok &= WriteSeed(dir / "rgb8.ser", Ser(100, 0, 4, 3, 8, 2, true));
  ok &= WriteSeed(dir / "bgr16.ser", Ser(101, 1, 4, 3, 16, 2, false));
  std::vector<uint8_t> cut = Ser(0, 0, 8, 6, 16, 3, true);
  // Dropping 5 bytes leaves the last trailer entry with only 3 of its 8 bytes.
  cut.resize(cut.size() - 5);
  ok &= WriteSeed(dir / "cut-trailer.ser", cut);
  // Zero frames, so the header is followed by no data and no trailer.
  ok &= WriteSeed(dir / "unfinished.ser", Ser(0, 0, 8, 6, 16, 0, false));
  return ok;
}

// A FITS file of 80-character cards and the data bytes, each padded to
// 2880-byte blocks.
std::vector<uint8_t> Fits(const std::vector<std::pair<std::string, std::string>>& cards, size_t dataBytes) {
  std::string header;
  for (const auto& [key, value] : cards) {
    std::string card = key;
    // The key is padded to 8 columns, so "= " sits at columns 9 and 10 and the value starts at
    // column 11.
    card.resize(8, ' ');
    card += "= " + value;
    card.resize(80, ' ');
    header += card;
  }
  header += std::string("END").append(77, ' ');
  // Rounds the header up with spaces to whole 2880-byte blocks; each card list here has at most 12
  // cards plus END, well under the 36 one block holds, so the header is exactly one block.
  header.resize((header.size() + 2879) / 2880 * 2880, ' ');
  std::vector<uint8_t> bytes(header.begin(), header.end());
  for (size_t i = 0; i < dataBytes; ++i) bytes.push_back(static_cast<uint8_t>(i * 37 + 11));
  // That one header block plus the data rounded up with zeros: 96 data bytes give 5760 in all, and
  // no data gives 2880.
  bytes.resize(2880 + (dataBytes + 2879) / 2880 * 2880, 0);
  return bytes;
}

bool WriteFitsSeeds(const fs::path& dir) {
  using Cards = std::vector<std::pair<std::string, std::string>>;
  const Cards u16 = {{"SIMPLE", "T"}, {"BITPIX", "16"}, {"NAXIS", "2"}, {"NAXIS1", "8"}, {"NAXIS2", "6"},
                     {"BZERO", "32768"}, {"BSCALE", "1"}, {"ROWORDER", "'BOTTOM-UP'"},
                     {"DATE-OBS", "'2026-03-14T21:37:05.120000'"}, {"DATE-END", "'2026-03-14T21:37:05.160000'"},
                     {"DATE-AVG", "'2026-03-14T21:37:05.140000'"}, {"EXPTIME", "0.040000000"}};
  const Cards u8 = {{"SIMPLE", "T"}, {"BITPIX", "8"}, {"NAXIS", "2"}, {"NAXIS1", "7"}, {"NAXIS2", "5"},
                    {"ROWORDER", "'TOP-DOWN'"}, {"DATE-OBS", "'2026-03-14'"}, {"TIME-OBS", "'21:37:05.12'"}};
  const Cards cube = {{"SIMPLE", "T"}, {"BITPIX", "16"}, {"NAXIS", "3"}, {"NAXIS1", "6"}, {"NAXIS2", "4"},
                      {"NAXIS3", "5"}, {"BZERO", "32768"}, {"DATE-BEG", "'2026-03-14T21:37:05.12'"},
                      {"EXPOSURE", "2.5E-3"}};
  const Cards signedCube = {{"SIMPLE", "T"}, {"BITPIX", "16"}, {"NAXIS", "3"}, {"NAXIS1", "4"}, {"NAXIS2", "4"},
                            {"NAXIS3", "3"}};
  const Cards extension = {{"SIMPLE", "T"}, {"BITPIX", "8"}, {"NAXIS", "0"}, {"EXTEND", "T"}};
  bool ok = true;
  // Data sizes are width x height x frames x bytes per sample, e.g. 8 x 6 x 2 = 96.
  ok &= WriteSeed(dir / "u16.fits", Fits(u16, 8 * 6 * 2));
  ok &= WriteSeed(dir / "u8-topdown.fits", Fits(u8, 7 * 5));
  ok &= WriteSeed(dir / "cube.fits", Fits(cube, 6 * 4 * 5 * 2));
  ok &= WriteSeed(dir / "signed-cube.fits", Fits(signedCube, 4 * 4 * 3 * 2));
  // An empty primary array followed by an image extension.
  std::vector<uint8_t> withExtension = Fits(extension, 0);
  withExtension.resize(2880);
  const std::vector<uint8_t> image =
      Fits({{"XTENSION", "'IMAGE   '"}, {"BITPIX", "16"}, {"NAXIS", "2"}, {"NAXIS1", "4"}, {"NAXIS2", "3"},
            {"PCOUNT", "0"}, {"GCOUNT", "1"}, {"BZERO", "32768"}},
           4 * 3 * 2);
  // The image extension's own header and data blocks follow the 2880-byte primary header.
  withExtension.insert(withExtension.end(), image.begin(), image.end());
  ok &= WriteSeed(dir / "extension.fits", withExtension);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // Exits with 2 on a wrong argument count and with 1 when any seed or directory cannot be
  // written.
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds OUT_DIR\n");
    return 2;
  }
  const fs::path out = argv[1];
  const fs::path adv = out / "adv";
  const fs::path decode = out / "lag1_decode";
  const fs::path roundTrip = out / "lag1_roundtrip";
  const fs::path ser = out / "ser";
  const fs::path fits = out / "fits";
  std::error_code error;
  for (const fs::path& dir : {adv, decode, roundTrip, ser, fits}) fs::create_directories(dir, error);
  // The || chain stops at the first corpus that fails, so the corpora after it are not written.
  if (error || !WriteAdvSeeds(adv) || !WriteLag1Seeds(decode, roundTrip) || !WriteSerSeeds(ser) ||
      !WriteFitsSeeds(fits)) {
    std::fprintf(stderr, "make_fuzz_seeds: cannot write the seeds to %s\n", out.c_str());
    return 1;
  }
  return 0;
}
