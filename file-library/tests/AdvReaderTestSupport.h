#pragma once

// Shared fixture of the reader tests: builds ADV files byte by byte, writes
// them into a per-test temp folder and opens them with the real reader.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AdvFile.h"
#include "AdvFileBuilder.h"
#include "FileAccess.h"
#include "TempDir.h"

namespace advtest {

using libtavrinfile::AdvFileBuilder;
using libtavrinfile::AdvFileImage;
using libtavrinfile::AdvFileSpec;
using libtavrinfile::AdvFrameSpec;
using libtavrinfile::AdvLayoutSpec;
using libtavrinfile::AdvStatusValueSpec;
using libtavrinfile::AdvTagSpec;

inline std::vector<uint16_t> Ramp(size_t count, uint16_t start, uint16_t step) {
  std::vector<uint16_t> values(count);
  for (size_t i = 0; i < count; ++i) values[i] = static_cast<uint16_t>(start + i * step);
  return values;
}

// A 16-bit uncompressed frame of the given samples.
inline AdvFrameSpec RawFrame16(const std::vector<uint16_t>& samples, int64_t start = 0) {
  AdvFrameSpec frame;
  frame.startTimestamp = start;
  frame.midTimestamp = start + 500;
  frame.exposure = 1000;
  frame.payload = AdvFileBuilder::RawPayload16(samples);
  return frame;
}

// W x H = 4 x 3, one full-frame 16-bit layout, six status tags of the six
// types, and `frames` frames whose pixels are ramps starting at 100 * n.
inline AdvFileSpec SmallSpec(int frames = 2) {
  AdvFileSpec description;
  description.width = 4;
  description.height = 3;
  description.statusTags = {{"Gain", 0}, {"Gamma", 1}, {"Temp", 2}, {"Counter", 3}, {"Offset", 4}, {"Note", 5}};
  description.systemMetadata = {{"RECORDER", "Tavrin"}, {"CAMERA", "Test"}};
  for (int n = 0; n < frames; ++n) {
    AdvFrameSpec frame = RawFrame16(Ramp(12, static_cast<uint16_t>(100 * n), 1), 1'000'000'000LL * n);
    frame.status = {AdvStatusValueSpec::Integer(0, 0, n), AdvStatusValueSpec::Text(5, "frame " + std::to_string(n))};
    description.frames.push_back(frame);
  }
  return description;
}

class AdvReaderFixture : public ::testing::Test {
 protected:
  std::string Write(const AdvFileImage& image, const std::string& name = "file.adv") {
    const std::string path = (folder_ / name).string();
    EXPECT_TRUE(image.WriteTo(path)) << path;
    return path;
  }

  // Writes the image, opens it with `access` and reads the header into `file`.
  AdvResult Open(const AdvFileImage& image, FileAccess& access, AdvFile& file,
                 const std::string& name = "file.adv") {
    const std::string path = Write(image, name);
    EXPECT_TRUE(access.OpenForReading(path)) << path;
    return file.ReadHeader(access);
  }

  // The reader under test, opened on the last file given to OpenReader().
  AdvResult OpenReader(const AdvFileImage& image) {
    access_ = std::make_unique<FileAccess>();
    file_ = std::make_unique<AdvFile>();
    return Open(image, *access_, *file_);
  }
  AdvResult OpenReader(const AdvFileSpec& description) { return OpenReader(AdvFileBuilder::Build(description)); }

  tavrintest::TempDir dir_;
  const std::filesystem::path folder_ = dir_.Path();
  std::unique_ptr<FileAccess> access_;
  std::unique_ptr<AdvFile> file_;
};

}  // namespace advtest
