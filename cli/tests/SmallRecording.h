#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AdvFileImage.h"
#include "AdvFileSpec.h"

// A 4 x 3 recording that exercises everything `info` and `frame` print: a
// two-region raw layout, a Lagarith16 layout and a QuickLZ one, repeated keys,
// 8-bit text bytes above 0x7F and characters JSON must escape, status tags of
// all six types plus a corrupt type 7, two main frames and one calibration
// frame with known pixels.
class SmallRecording {
 public:
  static constexpr uint32_t kWidth = 4;
  static constexpr uint32_t kHeight = 3;
  static constexpr int64_t kFirstStart = 511220225120000000;

  static libtavrinfile::AdvFileSpec Description();
  // The description built and written to `path`.
  static libtavrinfile::AdvFileImage Write(const libtavrinfile::AdvFileSpec& description, const std::string& path);

  // Samples stored in frame 0 (raw, filling the two regions in order) and the
  // W x H image they make; pixels outside both regions are 0.
  static std::vector<uint16_t> Frame0Samples();
  static std::vector<uint16_t> Frame0Pixels();
  // The words coded in frame 1 (Lagarith16, the whole image).
  static std::vector<uint16_t> Frame1Pixels();

  // SHA-256 of pixels as little-endian 16-bit values, computed here
  // independently of the tool.
  static std::string Sha256OfPixels(const std::vector<uint16_t>& pixels);
};
