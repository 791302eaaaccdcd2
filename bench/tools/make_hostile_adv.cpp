// Writes the two one-KiB hostile recordings that bench/hostile_limits.sh
// runs `tavrin info` and `tavrin frame` on:
//
//   OUT_DIR/huge-frame-huge-index.adv  claims a 100000 x 100000 frame and
//                                      4,000,000,000 index entries
//   OUT_DIR/huge-frame.adv             the same frame with an index of one
//                                      entry, so that the frame read is reached
//
// The frame's payload is a valid four-byte Lagarith16 constant frame, so only
// the claimed size stands between the reader and a 20 GB image.
//
//   make_hostile_adv OUT_DIR

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "AdvFileBuilder.h"

using libtavrinfile::AdvFileBuilder;
using libtavrinfile::AdvFileImage;
using libtavrinfile::AdvFileSpec;
using libtavrinfile::AdvFrameSpec;

namespace {

constexpr size_t kFileSize = 1024;

AdvFileSpec HugeFrameDescription() {
  AdvFileSpec description;
  description.width = 100000;
  description.height = 100000;
  description.layouts[0].tags = {{"SECTION-DATA-COMPRESSION", "LAGARITH16"}};
  description.systemMetadata = {{"RECORDER", "hostile"}};
  AdvFrameSpec frame;
  frame.payload = {0x00, 0x00, 0x34, 0x12};
  description.frames.push_back(frame);
  return description;
}

bool Write(const AdvFileImage& image, const std::filesystem::path& path) {
  if (image.bytes.size() != kFileSize || !image.WriteTo(path.string())) {
    std::fprintf(stderr, "could not write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  AdvFileSpec description = HugeFrameDescription();
  if (!Write(AdvFileBuilder::BuildPaddedTo(description, kFileSize), folder / "huge-frame.adv")) return 1;
  description.mainIndexCount = 4'000'000'000u;
  if (!Write(AdvFileBuilder::BuildPaddedTo(description, kFileSize), folder / "huge-frame-huge-index.adv")) return 1;
  return 0;
}
