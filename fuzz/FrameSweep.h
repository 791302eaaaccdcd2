#pragma once

#include <cstdint>
#include <functional>

#include "AdvFile.h"

class FileAccess;

// Reads the frames of a parsed file as a viewer would: both indexes just
// outside the main index, then every indexed frame in order, checking each
// result with AdvInvariants; then as the read-ahead does, two at a time,
// checking that a pair reads as two single reads. Decoded pixels are budgeted per input so that a
// file indexing one large frame many times does not stall the fuzzer.
class FrameSweep {
 public:
  // What one input may cost. Images above maxImagePixels are not decoded:
  // zero-filling hundreds of MiB per input would slow fuzzing to a crawl
  // and reach no new code (the reader's own size limit is covered by the
  // unit tests).
  struct Budget {
    uint64_t maxImagePixels;
    uint64_t pixelsPerInput;
  };
  static constexpr Budget kReading = {uint64_t{1} << 22, uint64_t{1} << 24};

  using FrameVisitor = std::function<void(int32_t frameIndex, const AdvResult& result, const AdvFrame& frame)>;

  // False when the image is too large to be decoded within the budget.
  static bool Decodable(const AdvFile& file, const Budget& budget = kReading);
  // Reads and checks the frames; `visit` (optional) sees each indexed one.
  static void Run(AdvFile& file, FileAccess& access, const FrameVisitor& visit = {},
                  const Budget& budget = kReading);

 private:
  // Reads pairs of frames while `pixels` of decoding remain.
  static void CheckPairs(AdvFile& file, FileAccess& access, uint64_t pixels);
};
