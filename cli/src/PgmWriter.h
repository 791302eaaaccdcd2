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
  // height). The image replaces `path` only when whole (see DurableFile): a
  // failed write leaves no cut image, and a file that was there before stays
  // as it was.
  static int Write(const std::string& path, uint32_t width, uint32_t height, std::span<const uint16_t> pixels);
};
