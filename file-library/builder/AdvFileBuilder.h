#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "AdvFileImage.h"
#include "AdvFileSpec.h"

namespace libtavrinfile {

// Writes ADV files byte by byte from an AdvFileSpec, in the order a recorder
// does: file header, image section, status section, system metadata, main
// frames, calibration frames, index table, trailing table.
class AdvFileBuilder {
 public:
  static AdvFileImage Build(const AdvFileSpec& description);
  // The file grown to exactly `size` bytes by one more system metadata entry
  // "FILL"; empty when the file without it is already larger than size - 8.
  static AdvFileImage BuildPaddedTo(AdvFileSpec description, size_t size);

  // Pixel data payloads for a frame record.
  static std::vector<uint8_t> RawPayload16(std::span<const uint16_t> samples);
  static std::vector<uint8_t> RawPayload8(std::span<const uint8_t> samples);
  // Lagarith16-coded words of a wordsPerRow x rows grid (empty when the grid is invalid).
  static std::vector<uint8_t> Lagarith16Payload(std::span<const uint16_t> words, int32_t wordsPerRow,
                                                int32_t rows);
  // Layout tags for a region list: ROI-COUNT then TOP/LEFT/WIDTH/HEIGHT of each region.
  struct Region {
    int32_t top, left, width, height;
  };
  static std::vector<AdvTagSpec> RoiTags(std::span<const Region> regions);
};

}  // namespace libtavrinfile
