/*
 * Builds small ADV recordings for tests by describing them as an AdvFileSpec and handing that to
 * AdvFileBuilder. Recording makes one frame per status note through Frame, which fills each frame
 * with PixelValue data and evenly spaced timestamps. Each public writer then alters that
 * description, or the built AdvFileImage, to get the variant it needs, and returns false when the
 * file cannot be written.
 */
#include "AdvFixtures.h"

#include <algorithm>
#include <string>
#include <vector>

#include <QFile>

#include "AdvFileBuilder.h"
#include "AdvFileImage.h"
#include "AdvFileSpec.h"

using libtavrinfile::AdvFileBuilder;
using libtavrinfile::AdvFileSpec;
using libtavrinfile::AdvFrameSpec;
using libtavrinfile::AdvStatusValueSpec;

namespace {

constexpr int64_t kFirstStart = 511220225120000000;
constexpr int64_t kFrameInterval = 40'000'000;

// Pixels are pushed row by row with x fastest, so pixel (x, y) sits at y * kWidth + x. Frame 2
// starts 2 * 40,000,000 = 80,000,000 ns after kFirstStart, with its mid time 20,000,000 ns later;
// the exposure equals the spacing.
AdvFrameSpec Frame(int index, const std::string& note) {
  std::vector<uint16_t> pixels;
  for (uint32_t y = 0; y < AdvFixtures::kHeight; ++y) {
    for (uint32_t x = 0; x < AdvFixtures::kWidth; ++x) pixels.push_back(AdvFixtures::PixelValue(index, x, y));
  }
  AdvFrameSpec frame;
  frame.startTimestamp = kFirstStart + index * kFrameInterval;
  frame.midTimestamp = frame.startTimestamp + kFrameInterval / 2;
  frame.exposure = kFrameInterval;
  frame.payload = AdvFileBuilder::RawPayload16(pixels);
  frame.status = {AdvStatusValueSpec::Text(0, note)};
  return frame;
}

// One frame per note, each note kept as that frame's status text; an empty list gives a recording
// with no frames.
AdvFileSpec Recording(const std::vector<std::string>& notes) {
  AdvFileSpec description;
  description.width = AdvFixtures::kWidth;
  description.height = AdvFixtures::kHeight;
  description.statusTags = {{"Note", 5}};
  description.systemMetadata = {{"RECORDER", "test fixture"}};
  for (size_t i = 0; i < notes.size(); ++i) description.frames.push_back(Frame(static_cast<int>(i), notes[i]));
  return description;
}

// QFile::encodeName turns the QString into the platform's file-name bytes for the std::string
// writer.
bool Write(const AdvFileSpec& description, const QString& path) {
  return AdvFileBuilder::Build(description).WriteTo(QFile::encodeName(path).toStdString());
}

}  // namespace

bool AdvFixtures::WriteCustom(const QString& path, int frames, uint32_t width, uint32_t height,
                              uint32_t exposureNs, const PixelFunction& value) {
  // Starts from the default 8 x 6 frames so that timestamps and notes are kept, then replaces
  // size, pixel data and exposure; frame starts stay 40,000,000 ns apart whatever exposureNs is.
  AdvFileSpec description = Recording(std::vector<std::string>(static_cast<size_t>(frames), "frame"));
  description.width = width;
  description.height = height;
  for (int f = 0; f < frames; ++f) {
    std::vector<uint16_t> pixels;
    pixels.reserve(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) pixels.push_back(value(f, x, y));
    }
    AdvFrameSpec& frame = description.frames[static_cast<size_t>(f)];
    frame.payload = AdvFileBuilder::RawPayload16(pixels);
    frame.exposure = exposureNs;
  }
  return Write(description, path);
}

bool AdvFixtures::WriteStartingAt(const QString& path, const std::vector<int64_t>& starts) {
  AdvFileSpec description = Recording(std::vector<std::string>(starts.size(), "frame"));
  for (size_t f = 0; f < starts.size(); ++f) {
    description.frames[f].startTimestamp = starts[f];
    // Mid time equals start here, unlike Frame's start plus half an interval.
    description.frames[f].midTimestamp = starts[f];
  }
  return Write(description, path);
}

bool AdvFixtures::WriteGood(const QString& path, int frames) {
  return Write(Recording(std::vector<std::string>(static_cast<size_t>(frames), "frame")), path);
}

bool AdvFixtures::WriteWithoutIndex(const QString& path) {
  const std::string longNote(200, 'n');
  AdvFileSpec description = Recording({longNote, longNote, "", longNote});
  description.writeIndex = false;
  return Write(description, path);
}

bool AdvFixtures::WriteWithoutIndexMagicInPixels(const QString& path) {
  const std::string longNote(200, 'n');
  AdvFileSpec description = Recording({longNote, longNote, "", longNote});
  description.writeIndex = false;
  const uint8_t magic[4] = {0xFF, 0x22, 0x01, 0xEE};
  // Overwrites four bytes at offset 20 of frame 1's raw payload, so the frame's size does not
  // change.
  std::copy(magic, magic + 4, description.frames[1].payload.begin() + 20);
  return Write(description, path);
}

bool AdvFixtures::WriteCutInsideLastFrame(const QString& path) {
  libtavrinfile::AdvFileImage image = AdvFileBuilder::Build(Recording({"a", "b", "c", "d"}));
  // Keeps only the first 40 bytes of the last frame's record, counted from that record's offset in
  // the built image.
  image.Truncate(static_cast<size_t>(image.frameOffsets.back()) + 40);
  return image.WriteTo(QFile::encodeName(path).toStdString());
}

bool AdvFixtures::WriteZeroFramesWithoutIndex(const QString& path) {
  AdvFileSpec description = Recording({});
  description.writeIndex = false;
  return Write(description, path);
}

bool AdvFixtures::WriteWithDamagedFrame(const QString& path, int damaged, int frames) {
  std::vector<std::string> notes;
  // Each frame gets a one-letter note, a for frame 0, wrapping back to a at frame 26.
  for (int i = 0; i < frames; ++i) notes.push_back(std::string(1, static_cast<char>('a' + i % 26)));
  libtavrinfile::AdvFileImage image = AdvFileBuilder::Build(Recording(notes));
  // The frame magic that opens the record.
  image.PatchUInt32(image.frameOffsets.at(static_cast<size_t>(damaged)), 0x12345678);
  return image.WriteTo(QFile::encodeName(path).toStdString());
}

bool AdvFixtures::WriteNotAdv(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // True only when at least one byte was written.
  return file.write("This is a text file, not a recording.\n") > 0;
}
