#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BaseWriter.h"

namespace libtavrinfile {

// Writes an uncompressed 8-bit palettised AVI with one video stream, a
// fixed 2048-byte header area and a legacy idx1 index. It gets the player's
// rendering of each frame (32-bit pixels, the frame's last row first) and
// stores each pixel as an entry of AviPalette: the grey ramp, and the
// player's overflow and marker colours, so the video shows the frame as the
// player does. A frame of an odd number of pixels is followed by the pad
// byte that RIFF requires.
//
// Sizes and offsets of this format are 32-bit: a frame that would make the
// file pass its size limit (4 GiB) is refused with an error; the file is
// then finished with the frames before it, so that it stays readable.
class AviWriter : public BaseWriter {
 public:
  static constexpr uint64_t kMaxFileSize = uint64_t{1} << 32;
  static constexpr uint32_t kHeaderSize = 2048;

  explicit AviWriter(IFileWriterAttributesProvider* provider);
  ~AviWriter() override;

  std::string GetFormatName() const override { return "AVI 8-bit"; }
  // Refuses frame sizes that the format cannot describe (a side of 0 or
  // above 65535, or a single frame that does not fit the size limit).
  [[nodiscard]] bool Open(const std::string& path, uint32_t width, uint32_t height, uint32_t bitDepth) override;

  // The frame duration written to the headers. Set before StartRecording;
  // values below 1 are written as 1, values above 32 bits as the largest
  // 32-bit value.
  void SetMicrosecondsPerFrame(int64_t microseconds) { microsecondsPerFrame_ = microseconds; }
  int64_t MicrosecondsPerFrame() const { return microsecondsPerFrame_; }

  // Size of a finished file of `frames` frames of width x height pixels, so
  // that an export can be refused before it starts.
  static uint64_t FileSize(uint32_t width, uint32_t height, uint64_t frames);

  // Lowers the size limit; meant for tests of the limit.
  void SetMaximumFileSize(uint64_t bytes) { maximumFileSize_ = bytes; }

 protected:
  [[nodiscard]] bool WriteHeader() override;
  // `data` holds width x height 32-bit pixels; size and ticks are not used.
  [[nodiscard]] bool WriteFrameData(const void* data, uint32_t size, uint64_t ticks) override;
  [[nodiscard]] bool WriteTrailer() override;

 private:
  uint32_t StoredMicrosecondsPerFrame() const;
  uint32_t MaximumBytesPerSecond() const;
  uint32_t FrameBytes() const { return Width() * Height(); }
  void WriteFourCc(const char* code) { WriteBytes(code, 4); }
  void WriteIndex();

  int64_t microsecondsPerFrame_ = 100000;
  // Offset of every frame chunk from the "movi" list type; grows with the
  // export.
  std::vector<uint32_t> chunkOffsets_;
  // One frame's bytes and a pad byte, allocated once per export.
  std::vector<uint8_t> frameBytes_;
  uint64_t nextChunkPosition_ = kHeaderSize;
  uint64_t maximumFileSize_ = kMaxFileSize;
  bool headerWritten_ = false;
  bool trailerWritten_ = false;
};

}  // namespace libtavrinfile
