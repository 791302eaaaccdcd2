#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AdvFrame.h"

namespace libtavrinfile {

// Reads a SER video (the 178-byte header of version 3, the frames, and the
// optional trailer of frame times) as 16-bit mono frames, top row first.
//
// - ColorID 0 and the Bayer patterns (8 to 19) are given as stored, one
//   value per pixel; RGB (100) and BGR (101) as their Rec. 709 luminance.
// - LittleEndian 0 means little-endian 16-bit data and 1 big-endian: that
//   is how the programs observers open SER files with read it, and how our
//   SerWriter writes it, although the field's name says the opposite.
// - Values above PixelDepthPerPlane are kept: real cameras declare 12 bits
//   and store 16-bit values.
// - The trailer holds one start time per frame (100 ns ticks since
//   0001-01-01 UTC). Without it the frames have no times. SER stores no
//   exposure: it is 0 (unknown), and so is the mid-exposure time.
//
// Nothing throws: Open returns null with the reason in words. A reader
// serves one thread; Reopen gives another thread its own file handle on the
// same parsed header.
class SerReader {
 public:
  static constexpr int64_t kHeaderSize = 178;
  // Frames larger than this are refused before anything is allocated.
  static constexpr int64_t kMaxPixels = int64_t{1} << 28;
  static constexpr int32_t kMaxSide = 65535;
  // 2010-01-01 00:00:00 UTC in ticks of 100 ns since 0001-01-01.
  static constexpr uint64_t kTicksAt2010 = 633979008000000000ull;

  // What Open found, shared by every reader of the same file.
  struct Layout {
    std::string path;
    int32_t colorId = 0;
    bool bigEndian = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t declaredDepth = 0;
    uint32_t storedBitDepth = 0;  // 8 or 16
    uint32_t planes = 1;          // 3 for RGB and BGR
    uint32_t frameCount = 0;
    int64_t frameBytes = 0;
    int64_t trailerOffset = -1;  // -1: no frame times
    std::vector<std::pair<std::string, std::string>> header;
    std::vector<std::string> notes;
  };

  // Null when the file cannot be read or is not a SER video this reader
  // takes; `error` then says why.
  static std::unique_ptr<SerReader> Open(const std::string& path, std::string& error);
  // A reader of the same file with its own handle, for another thread; the
  // header is not read again. Null (with `error`) when the file cannot be
  // opened again.
  std::unique_ptr<SerReader> Reopen(std::string& error) const;

  SerReader(const SerReader&) = delete;
  SerReader& operator=(const SerReader&) = delete;
  ~SerReader();

  uint32_t Width() const { return layout_->width; }
  uint32_t Height() const { return layout_->height; }
  // 8 or 16: the size of a stored sample, not PixelDepthPerPlane.
  uint32_t BitDepth() const { return layout_->storedBitDepth; }
  uint32_t FrameCount() const { return layout_->frameCount; }
  bool HasFrameTimes() const { return layout_->trailerOffset >= 0; }
  // The header fields in file order, as key and text.
  const std::vector<std::pair<std::string, std::string>>& HeaderEntries() const { return layout_->header; }
  // What the reader did that the user should know about.
  const std::vector<std::string>& Notes() const { return layout_->notes; }
  const std::string& Path() const { return layout_->path; }

  // Reads frame `index` (from 0) into `out`: pixels, frameIndex and times.
  // A frame whose trailer time lies outside 1718..2302 (a camera that left
  // it 0) gets start time 0 like a frame without times. False with `error`
  // when the index is out of range or the read fails.
  bool ReadFrame(uint32_t index, AdvFrame& out, std::string& error);

  // Ticks to nanoseconds since 2010-01-01; false when out of range.
  static bool TicksToTimestamp(uint64_t ticks, int64_t& timestamp);
  // Ticks as "YYYY-MM-DDThh:mm:ss.fffffff" (UTC).
  static std::string TicksText(uint64_t ticks);

 private:
  SerReader(std::shared_ptr<const Layout> layout, int fd);
  bool ReadAt(int64_t offset, void* buffer, size_t size, std::string& error) const;
  // `count` pixels of 8-bit mono or RGB/BGR samples as display values.
  void ConvertPixels(const uint8_t* bytes, size_t count, uint16_t* values) const;
  // The trailer's ticks of frame `index`, read with those of the frames
  // after it.
  bool TicksOf(uint32_t index, uint64_t& ticks, std::string& error);

  std::shared_ptr<const Layout> layout_;
  int fd_ = -1;
  std::vector<uint8_t> scratch_;
  // Trailer ticks of frames timesFirst_ onwards.
  uint32_t timesFirst_ = 0;
  std::vector<uint64_t> times_;
  std::vector<uint8_t> timesBytes_;
};

}  // namespace libtavrinfile
