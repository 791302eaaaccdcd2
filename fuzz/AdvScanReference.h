#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "AdvFile.h"

// Index recovery written the plain way, one byte at a time over the whole
// input in memory: the frame-magic automaton, the fast method's skip over
// each record's pixel data, the entry fields and the record checks. The
// recovery fuzzer compares the buffered, seeking implementation against it.
class AdvScanReference {
 public:
  // Every magic the scan takes, before cut records are left out. The fast
  // method trusts data lengths from 2 to `largestDataLength` whose pixel data
  // ends inside the input.
  static std::vector<AdvIndexEntry> Scan(const uint8_t* data, size_t size, int64_t start, bool fast,
                                         uint32_t largestDataLength);
  // True when the record at `offset`, its status entries included, runs past
  // the end of the input.
  static bool RecordIsCutShort(const uint8_t* data, size_t size, int64_t offset,
                               const std::vector<AdvStatusTag>& statusTags);
  // Where the pixel data of the record at `offset` ends when the fast method
  // trusts its data length; -1 when it does not (or the length is unreadable).
  static int64_t TrustedPixelEnd(const uint8_t* data, size_t size, int64_t offset, uint32_t largestDataLength);
  // True when the byte automaton, run from `from` to `to`, ends there in the
  // middle of a magic.
  static bool EndsInsideMagic(const uint8_t* data, int64_t from, int64_t to);
};
