/*
 * Builds a SER file in memory, one field at a time. It writes the ID text, seven 32-bit
 * little-endian integers and three text fields of 40 bytes each, then two 8-byte zeros. Next come
 * the samples in the chosen byte order and the start-time trailer, and finally the cut from the
 * end.
 */
#include "HandMadeSer.h"

#include <fstream>

namespace {

// Writes the lowest size bytes of value, low byte first unless bigEndian. For 0x0102 with size 2
// that is 02 01, or 01 02 in big-endian order.
void Put(std::vector<uint8_t>& bytes, uint64_t value, int size, bool bigEndian = false) {
  for (int i = 0; i < size; ++i) {
    const int shift = 8 * (bigEndian ? size - 1 - i : i);
    bytes.push_back(static_cast<uint8_t>(value >> shift));
  }
}

}  // namespace

std::vector<uint8_t> HandMadeSer::Bytes() const {
  std::vector<uint8_t> bytes;
  const std::string id = "LUCAM-RECORDER";
  bytes.insert(bytes.end(), id.begin(), id.end());
  // A non-negative field overrides the real frame count, so the header can claim a different
  // number of frames than it holds.
  const int64_t count = frameCountField >= 0 ? frameCountField : static_cast<int64_t>(frames.size());
  for (int64_t field : {int64_t{0}, int64_t{0}, int64_t{byteOrderField}, int64_t{width}, int64_t{height},
                        int64_t{depth}, count}) {
    Put(bytes, static_cast<uint32_t>(field), 4);
  }
  for (std::string field : {observer, instrument, telescope}) {
    // Pads short text with NULs or truncates long text, so each field is exactly 40 bytes.
    field.resize(40, '\0');
    bytes.insert(bytes.end(), field.begin(), field.end());
  }
  // 14 + 28 + 120 + 16 makes the 178-byte header.
  Put(bytes, 0, 8);
  Put(bytes, 0, 8);
  for (const std::vector<uint16_t>& frame : frames) {
    for (uint16_t p : frame) Put(bytes, p, depth <= 8 ? 1 : 2, byteOrderField == 1);
  }
  // Dividing by 100 turns ns into 100 ns ticks, so 40,000,000 ns becomes 400,000 ticks.
  for (int64_t start : startTimes) Put(bytes, kTicksAt2010 + static_cast<uint64_t>(start / 100), 8);
  bytes.resize(bytes.size() - cutBytes);
  return bytes;
}

std::string HandMadeSer::Write(const std::string& path) const {
  const std::vector<uint8_t> bytes = Bytes();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}
