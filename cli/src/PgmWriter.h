#pragma once

#include <cstdint>
#include <span>
#include <string>

// Writes a grey image as binary PGM (P5) with maxval 65535, whose samples are
// two bytes each, most significant byte first.
class PgmWriter {
 public:
  // False when the file cannot be written in full or the pixel count does not
  // match width x height.
  static bool Write(const std::string& path, uint32_t width, uint32_t height, std::span<const uint16_t> pixels);
};
