#pragma once

#include <cstdint>
#include <span>
#include <string>

// Writes a grey image as binary PGM (P5) with maxval 65535, whose samples are
// two bytes each, most significant byte first.
class PgmWriter {
 public:
  // 0 when the whole image was written, otherwise the system's error number
  // for the failure (EINVAL when the pixel count does not match width x
  // height). A file this call created is removed again when the write fails,
  // so no cut image is left behind; a file that was there before (or a
  // device) stays.
  static int Write(const std::string& path, uint32_t width, uint32_t height, std::span<const uint16_t> pixels);
};
