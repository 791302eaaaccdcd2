#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace libtavrinfile {

// Appends little-endian values and ADV strings to a growing byte vector.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}

  int64_t position() const { return static_cast<int64_t>(out_.size()); }
  void UInt8(uint8_t v) { out_.push_back(v); }
  void UInt16(uint16_t v) { Le(v, 2); }
  void UInt32(uint32_t v) { Le(v, 4); }
  void Int64(int64_t v) { Le(static_cast<uint64_t>(v), 8); }
  void Float32(float v);
  // A uint16 byte count (the length modulo 65536) and the bytes.
  void String(const std::string& text);
  void Bytes(std::span<const uint8_t> bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }

 private:
  void Le(uint64_t v, int size) {
    for (int i = 0; i < size; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::vector<uint8_t>& out_;
};

}  // namespace libtavrinfile
