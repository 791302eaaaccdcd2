#pragma once

#include <cstddef>
#include <cstdint>

#include "AdvFile.h"

class FileAccess;
class FuzzInputFile;

// Opens a fuzz input as the recover and export commands open a recording:
// the header is read (and checked with AdvInvariants), and a missing index
// is rebuilt with the slow scan, without a trace.
class RecoveringOpen {
 public:
  // Writes the input to `input`, opens it with `access` and reads it into
  // `file`; the result of the header read, or of the recovery after it.
  static AdvResult Open(FuzzInputFile& input, const uint8_t* data, size_t size, FileAccess& access, AdvFile& file);
};
