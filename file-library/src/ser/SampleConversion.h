#pragma once

#include <cstddef>
#include <cstdint>

namespace libtavrinfile {

// Turns stored samples into a frame's 16-bit values, 16 or 32 bytes at a
// time where the processor has vector registers: at 8 MiB a frame, a loop
// of one value at a time costs more than reading the frame.
class SampleConversion {
 public:
  // The vector instructions a conversion may use, narrowest first.
  enum class Vectors { kNone, kSse2, kAvx2 };
  // The widest this processor has, found once.
  static Vectors Widest();

  // Exchanges the two bytes of each of `count` values, in place. `vectors`
  // wider than Widest() are narrowed to it.
  static void SwapByteOrder(uint16_t* values, size_t count, Vectors vectors = Widest());
  // values[i] = bytes[i] for `count` samples; the two ranges do not overlap.
  static void Widen(const uint8_t* bytes, uint16_t* values, size_t count, Vectors vectors = Widest());
};

}  // namespace libtavrinfile
