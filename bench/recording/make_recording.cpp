// Writes a large uncompressed ADV recording for the scan and copy benchmarks,
// streaming frame after frame so that a multi-gigabyte file needs no memory:
//   make_recording OUT.adv FRAMES [--width W] [--height H] [--no-index]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "AdvFileBuilder.h"

namespace {

using libtavrinfile::AdvFileBuilder;
using libtavrinfile::AdvFileImage;
using libtavrinfile::AdvFileSpec;
using libtavrinfile::AdvFrameSpec;

// Writes the low `size` bytes of v, least significant first, as the header and record fields
// expect.
void PutLe(uint8_t* p, uint64_t v, int size) {
  for (int i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The generator's seed is fixed, so every call gives the same frame: noise around 1500 with spread
// 30, well inside the 16-bit range.
std::vector<uint16_t> SkyFrame(uint32_t width, uint32_t height) {
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(1500.0, 30.0);
  std::vector<uint16_t> pixels(size_t{width} * height);
  for (uint16_t& p : pixels) p = static_cast<uint16_t>(noise(rng));
  return pixels;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_recording OUT.adv FRAMES [--width W] [--height H] [--no-index]\n");
    return 2;
  }
  const std::string out = argv[1];
  const long frames = std::atol(argv[2]);
  uint32_t width = 640;
  uint32_t height = 480;
  bool index = true;
  for (int i = 3; i < argc; ++i) {
    // Sizes are read with atol. A flag with no value after it, or any unknown argument, is passed
    // over and leaves the defaults.
    if (!std::strcmp(argv[i], "--width") && i + 1 < argc) width = static_cast<uint32_t>(std::atol(argv[++i]));
    else if (!std::strcmp(argv[i], "--height") && i + 1 < argc) height = static_cast<uint32_t>(std::atol(argv[++i]));
    else if (!std::strcmp(argv[i], "--no-index")) index = false;
  }

  AdvFileSpec description;
  description.width = width;
  description.height = height;
  description.layouts[0].tags = {{"SECTION-DATA-COMPRESSION", "UNCOMPRESSED"}};
  description.statusTags = {{"Gain", 4}, {"SystemTime", 3}};
  description.systemMetadata = {{"RECORDER", "make_recording"}};
  // The builder writes only the header and one frame. The index, if wanted, is written below, once
  // every frame is on disk.
  description.writeIndex = false;
  AdvFrameSpec frame;
  frame.exposure = 40'000'000;
  frame.payload = AdvFileBuilder::RawPayload16(SkyFrame(width, height));
  frame.status = {libtavrinfile::AdvStatusValueSpec::Real(0, 1.5f),
                  libtavrinfile::AdvStatusValueSpec::Integer(1, 3, 0)};
  description.frames = {frame};
  // The stream header counts all the frames streamed out, not the single one built.
  description.streams[0].frameCount = static_cast<uint32_t>(frames);
  AdvFileImage image = AdvFileBuilder::Build(description);

  const size_t headerSize = static_cast<size_t>(image.frameOffsets[0]);
  // The record runs from the first frame to the trailing table. It is the only frame the builder
  // wrote, so it is reused for every frame without holding them all in memory.
  std::vector<uint8_t> record(image.bytes.begin() + image.frameOffsets[0],
                              image.bytes.begin() + image.trailingTableOffset);
  const size_t midOffset = 27 + frame.payload.size() + 4;

  std::FILE* f = std::fopen(out.c_str(), "wb");
  if (f == nullptr) {
    std::perror(out.c_str());
    return 1;
  }
  std::vector<uint8_t> header(image.bytes.begin(), image.bytes.begin() + headerSize);
  bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
  // Each record's start time steps by the exposure, so the frames follow one another without gaps.
  // The second timestamp, at midOffset, is the middle of the exposure, start + 20'000'000.
  const int64_t t0 = 536'000'000'000'000'000;
  for (long i = 0; i < frames && ok; ++i) {
    const int64_t start = t0 + i * 40'000'000LL;
    PutLe(record.data() + 5, static_cast<uint64_t>(start), 8);
    PutLe(record.data() + midOffset, static_cast<uint64_t>(start + 20'000'000), 8);
    ok = std::fwrite(record.data(), 1, record.size(), f) == record.size();
  }
  // With --no-index, the header's table offsets stay as the builder wrote them for a file without
  // an index. That is the case scan_recording needs.
  if (index && ok) {
    // Index table, trailing table, then the offsets in the file header.
    const int64_t x = static_cast<int64_t>(header.size() + record.size() * static_cast<size_t>(frames));
    // For 3 frames the table is 81 bytes: 13 bytes of head, three 20-byte entries, an empty
    // calibration count at byte 73, and 4 trailing-table bytes.
    std::vector<uint8_t> table(9 + 4 + 20 * static_cast<size_t>(frames) + 4 + 4);
    table[0] = 2;
    PutLe(&table[1], 9, 4);
    PutLe(&table[5], 9 + 4 + 20 * static_cast<uint64_t>(frames), 4);
    PutLe(&table[9], static_cast<uint64_t>(frames), 4);
    for (long i = 0; i < frames; ++i) {
      uint8_t* e = &table[13 + 20 * static_cast<size_t>(i)];
      // The entry's time is the frame's start step divided by 100. The entry also holds the
      // record's file offset, which is headerSize + record.size() * i, and its size.
      PutLe(e, static_cast<uint64_t>(i * 400'000LL), 8);
      PutLe(e + 8, static_cast<uint64_t>(headerSize + record.size() * static_cast<size_t>(i)), 8);
      PutLe(e + 16, record.size(), 4);
    }
    ok = std::fwrite(table.data(), 1, table.size(), f) == table.size();
    uint8_t offsets[8];
    PutLe(offsets, static_cast<uint64_t>(x), 8);
    ok = ok && std::fseek(f, 9, SEEK_SET) == 0 && std::fwrite(offsets, 1, 8, f) == 8;
    // The trailing table is the last 4 bytes of the table. Its file offset goes into the header at
    // byte 25, and the index's offset goes in at byte 9.
    PutLe(offsets, static_cast<uint64_t>(x + static_cast<int64_t>(table.size()) - 4), 8);
    ok = ok && std::fseek(f, 25, SEEK_SET) == 0 && std::fwrite(offsets, 1, 8, f) == 8;
  }
  // The file is closed even after a failed write, and a failed close also counts as failure.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) {
    std::fprintf(stderr, "make_recording: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
