#include "lag1_range_coder.h"

#include <algorithm>
#include <bit>

namespace libtavrinfile::lag1 {
namespace {

constexpr uint32_t kInitialRange = uint32_t{1} << 31;
// The registers are renormalised, one byte at a time, while the range is at
// most this value.
constexpr uint32_t kRenormalisationBound = uint32_t{1} << 23;
constexpr uint32_t kCarryBit = uint32_t{1} << 31;
constexpr int kLookupShift = 8;
// Bytes a RangeEncode may produce beyond the renormalisation output.
constexpr size_t kFlushBytes = 4;

// Number of bytes that take `range` from at most 2^23 back above it (0 when it
// is above already). The range never falls below 8, so this is 0 to 3.
inline unsigned RenormalisationBytes(uint32_t range) {
  return static_cast<unsigned>(std::countl_zero(range - 1) - 1) >> 3;
}

// ---- Encoder -------------------------------------------------------------

// Adds the carry out of bit 31 of `low` to the bytes written so far.
void PropagateCarry(uint8_t* out, size_t written) {
  size_t i = written;
  while (i > 0 && out[i - 1] == 0xFF) out[--i] = 0;
  if (i > 0) ++out[i - 1];
}

// The low register keeps bit 31 free for the carry, so the bytes come out
// aligned one bit to the left of the code value; the decoder expects it
// aligned, which one right shift of the whole stream achieves.
void ShiftRightOneBit(uint8_t* bytes, size_t count) {
  if (count == 0) return;
  // Backwards, so every byte still reads its unshifted predecessor.
  for (size_t i = count - 1; i > 0; --i) {
    bytes[i] = static_cast<uint8_t>((bytes[i - 1] << 7) | (bytes[i] >> 1));
  }
  bytes[0] = static_cast<uint8_t>(bytes[0] >> 1);
}

// ---- Decoder -------------------------------------------------------------

// Exact unsigned division code / r for every 32-bit code and every r in
// [2, 2048] by one 64x64->128 multiplication: with m = floor(2^64 / r) + 1
// the product overshoots code / r by less than 2^-32, far less than the
// 1/r gap to the next integer. (For powers of two m = 2^64 / r, exactly.)
// The range unit r = range >> 20 lies in [8, 2048] in the decoder.
constexpr size_t kMaxRangeUnit = size_t{1} << 11;

constexpr std::array<uint64_t, kMaxRangeUnit + 1> MakeReciprocals() {
  std::array<uint64_t, kMaxRangeUnit + 1> table{};
  for (size_t r = 2; r <= kMaxRangeUnit; ++r) table[r] = UINT64_MAX / r + 1;
  return table;
}
constexpr std::array<uint64_t, kMaxRangeUnit + 1> kReciprocals = MakeReciprocals();

inline uint32_t DivideByRangeUnit(uint32_t code, uint32_t rangeUnit) {
  __extension__ using Wide = unsigned __int128;
  return static_cast<uint32_t>((static_cast<Wide>(code) * kReciprocals[rangeUnit]) >> 64);
}

// The next four bytes as a big-endian number; bytes past the end count as 0.
inline uint32_t PeekBigEndian32(const uint8_t* bytes, size_t length, size_t position) {
  if (position + 4 <= length) {
    const uint8_t* p = bytes + position;
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
  }
  uint32_t value = 0;
  for (size_t i = position; i < position + 4; ++i) value = (value << 8) | (i < length ? bytes[i] : 0u);
  return value;
}

void BuildLookup(DecodingModel& model) {
  const auto last = static_cast<size_t>(model.symbolCount - 1);
  size_t k = 0;
  for (size_t j = 0; j < DecodingModel::kLookupSize; ++j) {
    const auto bound = static_cast<uint32_t>(j << kLookupShift);
    while (k < last && model.cumulative[k + 1] <= bound) ++k;
    model.lookup[j] = static_cast<uint16_t>(k);
  }
}

}  // namespace

std::optional<size_t> RangeEncode(const uint16_t* words, size_t count, const CodingEntry* table, uint8_t* out,
                                  size_t limit) {
  if (limit <= kFlushBytes) return std::nullopt;
  // Checked once per renormalisation instead of per byte: a renormalisation
  // writes at most 3 bytes, and the flush 4 more.
  const size_t stop = limit - kFlushBytes;
  uint32_t low = 0;
  uint32_t range = kInitialRange;
  size_t written = 0;

  for (size_t i = 0; i < count; ++i) {
    const CodingEntry entry = table[words[i]];
    const uint32_t rangeUnit = range >> kFractionalBits;
    low += rangeUnit * entry.cumulative;
    range = rangeUnit * entry.frequency;
    if (range <= kRenormalisationBound) {
      if (low & kCarryBit) PropagateCarry(out, written);
      do {
        out[written++] = static_cast<uint8_t>(low >> 23);
        low = (low & 0x7FFFFF) << 8;
        range <<= 8;
      } while (range <= kRenormalisationBound);
      if (written >= stop) return std::nullopt;
    }
  }

  if (low & kCarryBit) PropagateCarry(out, written);
  out[written++] = static_cast<uint8_t>(low >> 23);
  out[written++] = static_cast<uint8_t>(low >> 15);
  out[written++] = static_cast<uint8_t>(low >> 7);
  out[written++] = static_cast<uint8_t>(low << 1);
  ShiftRightOneBit(out, written);
  return written;
}

void RangeDecode(const uint8_t* coded, size_t length, uint16_t* words, size_t count, DecodingModel& model) {
  BuildLookup(model);
  const uint32_t* cumulative = model.cumulative.data();
  const uint16_t* symbols = model.symbols.data();
  const uint16_t* lookup = model.lookup.data();

  uint32_t code = PeekBigEndian32(coded, length, 0);
  uint32_t range = kInitialRange;
  size_t position = 4;

  for (size_t i = 0; i < count; ++i) {
    // Branch-free renormalisation: shift in 0 to 3 bytes at once.
    const unsigned bytes = RenormalisationBytes(range);
    const uint64_t window = (uint64_t{code} << 32) | PeekBigEndian32(coded, length, position);
    code = static_cast<uint32_t>(window >> (32 - 8 * bytes));
    range <<= 8 * bytes;
    position += bytes;

    const uint32_t rangeUnit = range >> kFractionalBits;
    // Clamping to the last value below the total selects the last symbol for
    // a code beyond the coded interval (corrupt input) and keeps the lookup
    // index below 4096.
    const uint32_t target = std::min(DivideByRangeUnit(code, rangeUnit), kTotalFrequency - 1);
    uint32_t k = lookup[target >> kLookupShift];
    while (cumulative[k + 1] <= target) ++k;

    words[i] = symbols[k];
    const uint32_t base = cumulative[k];
    code -= rangeUnit * base;
    range = rangeUnit * (cumulative[k + 1] - base);
  }
}

}  // namespace libtavrinfile::lag1
