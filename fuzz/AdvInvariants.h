#pragma once

#include <cstdint>

#include "AdvFile.h"

// What the reader guarantees for any file, however hostile: known result
// codes, structures no larger than the file can describe, and frames whose
// fields agree with the header. Each check aborts on a violation.
class AdvInvariants {
 public:
  // After ReadHeader (any result) on a file of `fileSize` bytes.
  static void CheckHeader(const AdvFile& file, const AdvResult& result, int64_t fileSize);
  // After ReadFrame(frameIndex), whatever its result.
  static void CheckFrame(const AdvFile& file, int32_t frameIndex, const AdvResult& result);
};
