#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One status value of a frame, as stored: the tag it belongs to and its value
// in the field its status type selects (the others stay zero or empty).
struct AdvStatusEntry {
  uint8_t type = 0;
  uint8_t tagIndex = 0;
  int64_t integerValue = 0;
  float realValue = 0.0f;
  std::string text;
};

// One frame of the main stream: the decoded W x H image (unsigned 16-bit,
// row-major, top row first), its timestamps and its status values.
class AdvFrame {
 public:
  explicit AdvFrame(int32_t index = 0) : frameIndex(index) {}
  virtual ~AdvFrame() = default;

  // Text of the status value for `tagIndex`: "?5?" when the frame has none.
  std::string StatusValueText(int tagIndex) const;
  // Becomes a copy of `other` without copying its buffers: the pixels and
  // status entries are swapped, so `other` keeps this frame's buffers for
  // the next read to reuse.
  void TakeValuesOf(AdvFrame& other);

  int32_t frameIndex = 0;
  uint8_t streamId = 0;
  int64_t startTimestamp = 0;  // ns since 2010-01-01 00:00:00 UTC
  int64_t secondTimestamp = 0;
  uint32_t dataLength = 0;  // as stored: 2 + stored pixel data size
  uint8_t layoutNumber = 0;
  uint8_t frameByte = 0;
  std::vector<uint16_t> pixels;
  uint32_t frameValue = 0;
  int64_t midTimestamp = 0;  // ns since 2010-01-01 00:00:00 UTC
  uint32_t exposure = 0;     // ns
  std::vector<AdvStatusEntry> statusEntries;
};
