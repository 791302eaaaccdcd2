/*
 * Overwrites little-endian fields of a built image in place and saves its bytes to a file; each
 * patch throws rather than write outside the bytes.
 */
#include "AdvFileImage.h"

#include <cstdio>
#include <stdexcept>

namespace libtavrinfile {

namespace {
void PatchLittleEndian(std::vector<uint8_t>& bytes, int64_t position, uint64_t value, size_t size) {
  // A 4-byte patch at position 98 of a 100-byte image throws, as 98 + 4 > 100.
  if (position < 0 || static_cast<uint64_t>(position) + size > bytes.size()) {
    throw std::out_of_range("patch outside the built file");
  }
  const auto start = static_cast<size_t>(position);
  for (size_t i = 0; i < size; ++i) bytes[start + i] = static_cast<uint8_t>(value >> (8 * i));
}
}  // namespace

void AdvFileImage::PatchUInt8(int64_t position, uint8_t value) { PatchLittleEndian(bytes, position, value, 1); }
void AdvFileImage::PatchUInt16(int64_t position, uint16_t value) { PatchLittleEndian(bytes, position, value, 2); }
void AdvFileImage::PatchUInt32(int64_t position, uint32_t value) { PatchLittleEndian(bytes, position, value, 4); }
void AdvFileImage::PatchInt64(int64_t position, int64_t value) {
  PatchLittleEndian(bytes, position, static_cast<uint64_t>(value), 8);
}

bool AdvFileImage::WriteTo(const std::string& path) const {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // An empty image skips fwrite and leaves an empty file.
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing runs even after a failed write, and a failed close also yields false.
  ok = (std::fclose(file) == 0) && ok;
  return ok;
}

}  // namespace libtavrinfile
