#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace libtavrinfile {

// The bytes of a built ADV file and where its structures went, so that a test
// can corrupt a chosen field after building.
struct AdvFileImage {
  std::vector<uint8_t> bytes;
  int64_t imageSectionOffset = 0;
  int64_t statusSectionOffset = 0;
  int64_t systemMetadataOffset = 0;
  int64_t indexTableOffset = 0;  // 0 when no index was written
  int64_t trailingTableOffset = 0;
  std::vector<int64_t> frameOffsets;
  std::vector<int64_t> calibrationFrameOffsets;

  void PatchUInt8(int64_t position, uint8_t value);
  void PatchUInt16(int64_t position, uint16_t value);
  void PatchUInt32(int64_t position, uint32_t value);
  void PatchInt64(int64_t position, int64_t value);
  void Truncate(size_t size) { bytes.resize(size < bytes.size() ? size : bytes.size()); }
  // Writes the bytes to `path`, replacing any file there; false on failure.
  bool WriteTo(const std::string& path) const;
};

}  // namespace libtavrinfile
