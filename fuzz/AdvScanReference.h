#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "AdvFile.h"

// Index recovery written the plain way, one byte at a time over the whole
// input in memory: the frame-magic automaton, the stride jump of the fast
// method and the entry fields. The recovery fuzzer compares the buffered,
// seeking implementation against it.
class AdvScanReference {
 public:
  static std::vector<AdvIndexEntry> Scan(const uint8_t* data, size_t size, int64_t start, bool fast);
};
