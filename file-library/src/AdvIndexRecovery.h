#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "AdvFile.h"

class FileAccess;

// Rebuilds a main index by scanning a file for frame magics (FF 22 01 EE).
// The slow method examines every byte; the fast method, once two frames are
// found, jumps ahead by their distance and reads only around each expected
// frame start, so it can miss frames whose sizes vary.
class AdvIndexRecovery {
 public:
  // Progress traces go to `trace` (may be null for silence).
  explicit AdvIndexRecovery(std::FILE* trace) : trace_(trace) {}

  // Scans from `start` to the end of the file and returns one entry per
  // frame record found, whatever its stream id.
  std::vector<AdvIndexEntry> Scan(FileAccess& access, int64_t start, bool fast);

 private:
  std::FILE* trace_;
};
