#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "AdvFile.h"

class FileAccess;

// Rebuilds a main index by scanning a file for frame magics (FF 22 01 EE).
// The slow method examines every byte. The fast method reads each record's
// data length after its magic and goes on right after that record's pixel
// data, so it reads a few dozen bytes per record whatever the frame sizes,
// and never takes a magic-like run inside pixel data for a frame. A data
// length that no frame can have sends it on byte by byte, as the slow method.
class AdvIndexRecovery {
 public:
  static constexpr uint32_t kAnyDataLength = std::numeric_limits<uint32_t>::max();

  // Progress traces go to `trace` (may be null for silence). The fast method
  // trusts data lengths up to `largestDataLength` (and never past the end of
  // the file).
  explicit AdvIndexRecovery(std::FILE* trace, uint32_t largestDataLength = kAnyDataLength)
      : trace_(trace), largestDataLength_(largestDataLength) {}

  // Scans from `start` to the end of the file and returns one entry per
  // frame record found, whatever its stream id.
  std::vector<AdvIndexEntry> Scan(FileAccess& access, int64_t start, bool fast);

 private:
  std::FILE* trace_;
  uint32_t largestDataLength_;
};
