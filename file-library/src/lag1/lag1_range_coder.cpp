#include "lag1_range_coder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace libtavrinfile::lag1 {
namespace {

constexpr uint32_t kInitialRange = uint32_t{1} << 31;
// Both registers are renormalised, one byte at a time, while the range is at
// most this value. The range never falls below 8, so that takes 0 to 3 bytes.
constexpr uint32_t kRenormalisationBound = uint32_t{1} << 23;
constexpr int kLookupShift = 8;
// Bytes the encoder appends after the last word.
constexpr size_t kFlushBytes = 4;
// The encoder keeps its last output bytes in a register of this size.
constexpr size_t kWindowBytes = 8;

inline unsigned RenormalisationBytes(uint32_t range) {
  // range <= 2^23 means range - 1 has at most 23 significant bits; each byte
  // adds 8. (range - 1 is at least 7, so it has a leading one.)
  return static_cast<unsigned>(std::countl_zero(range - 1) - 1) >> 3;
}

inline uint64_t ByteSwap64(uint64_t v) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_bswap64(v);
#else
  v = ((v & 0x00FF00FF00FF00FFull) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFull);
  v = ((v & 0x0000FFFF0000FFFFull) << 16) | ((v >> 16) & 0x0000FFFF0000FFFFull);
  return (v << 32) | (v >> 32);
#endif
}

inline uint64_t LoadBigEndian64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return std::endian::native == std::endian::little ? ByteSwap64(v) : v;
}

inline void StoreBigEndian64(uint8_t* p, uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) v = ByteSwap64(v);
  std::memcpy(p, &v, sizeof v);
}

// The range unit (range << 8n) >> 20 after renormalising `range` by n bytes,
// taken straight from `range` so that the next word need not wait for n to
// be counted. Almost all words of real frames need one or two bytes, so that
// case is the fast one.
inline uint32_t RangeUnitAfterRenormalisation(uint32_t range) {
  if (range - 129u < kRenormalisationBound - 128u) [[likely]] {
    return range <= (uint32_t{1} << 15) ? range >> 4 : range >> 12;
  }
  return range > kRenormalisationBound ? range >> kFractionalBits : range << 4;
}

// ---- Encoder -------------------------------------------------------------

// Adds a carry to the first `count` bytes of `bytes`, read as one big-endian
// number: trailing 0xFF bytes become 0 and the byte before them goes up by one.
void PropagateCarry(uint8_t* bytes, size_t count) {
  size_t i = count;
  while (i > 0 && bytes[i - 1] == 0xFF) bytes[--i] = 0;
  if (i > 0) ++bytes[i - 1];
}

// The low register keeps bit 31 for the carry, so its bytes come out one bit
// to the left of where the decoder reads the code value; one right shift of
// the whole stream, with a 0 entering at the front, puts them in place.
void ShiftRightOneBit(uint8_t* bytes, size_t count) {
  uint64_t carried = 0;
  size_t i = 0;
  // In place, front to back: every chunk is read before it is overwritten.
  for (; i + 8 <= count; i += 8) {
    const uint64_t chunk = LoadBigEndian64(bytes + i);
    StoreBigEndian64(bytes + i, (chunk >> 1) | (carried << 63));
    carried = chunk & 1;
  }
  for (; i < count; ++i) {
    const uint8_t b = bytes[i];
    bytes[i] = static_cast<uint8_t>((carried << 7) | (b >> 1));
    carried = b & 1u;
  }
}

// ---- Decoder -------------------------------------------------------------

// Exact unsigned division by multiplication, without the slow divide: with
// m = floor((2^64 - 1) / d) + 1, which lies in [2^64 / d, 2^64 / d + 1],
// floor(n * m / 2^64) = floor(n / d) for every 32-bit n and every d up to
// 2^19, because n * m / 2^64 exceeds n / d by less than n / 2^64 < 2^-32
// while the fractional part of n / d is at most 1 - 1/d. The decoder divides
// by the lookup bucket width: 256 times the range unit r = range >> 20, which
// lies in [8, 2048].
constexpr uint32_t kMaxRangeUnit = uint32_t{1} << 11;

constexpr std::array<uint64_t, kMaxRangeUnit + 1> MakeBucketReciprocals() {
  std::array<uint64_t, kMaxRangeUnit + 1> table{};
  for (uint64_t r = 1; r <= kMaxRangeUnit; ++r) table[r] = UINT64_MAX / (r << kLookupShift) + 1;
  return table;
}
constexpr std::array<uint64_t, kMaxRangeUnit + 1> kBucketReciprocals = MakeBucketReciprocals();

// The high 64 bits of a 32 x 64-bit product.
inline uint64_t MultiplyHigh(uint32_t a, uint64_t b) {
#if defined(__SIZEOF_INT128__)
  __extension__ using Wide = unsigned __int128;
  return static_cast<uint64_t>((static_cast<Wide>(a) * b) >> 64);
#else
  const uint64_t low = uint64_t{a} * (b & 0xFFFFFFFFu);
  const uint64_t high = uint64_t{a} * (b >> 32);
  return (high + (low >> 32)) >> 32;
#endif
}

// floor(code / (256 * rangeUnit)): the lookup position of code / rangeUnit.
inline uint64_t LookupPosition(uint32_t code, uint32_t rangeUnit) {
  return MultiplyHigh(code, kBucketReciprocals[rangeUnit]);
}

// The next four bytes as a big-endian number; bytes past the end count as 0.
inline uint32_t PeekBigEndian32(const uint8_t* bytes, size_t length, size_t position) {
  if (position + 4 <= length) [[likely]] {
    const uint8_t* p = bytes + position;
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
  }
  uint32_t value = 0;
  for (size_t i = position; i < position + 4; ++i) value = (value << 8) | (i < length ? bytes[i] : 0u);
  return value;
}

constexpr uint64_t kPackedFieldMask = (uint64_t{1} << kFractionalBits) - 1;

inline uint64_t PackSymbol(uint32_t frequency, uint32_t cumulative, uint16_t symbol) {
  return uint64_t{frequency} | (uint64_t{cumulative} << kFractionalBits) | (uint64_t{symbol} << (2 * kFractionalBits));
}

void BuildLookup(DecodingModel& model) {
  const auto last = static_cast<size_t>(model.symbolCount - 1);
  size_t k = 0;
  for (size_t j = 0; j < DecodingModel::kLookupSize; ++j) {
    const auto bound = static_cast<uint32_t>(j << kLookupShift);
    while (k < last && model.cumulative[k + 1] <= bound) ++k;
    model.lookup[j] = static_cast<uint16_t>(k);
    model.packedLookup[j] =
        PackSymbol(model.cumulative[k + 1] - model.cumulative[k], model.cumulative[k], model.symbols[k]);
  }
  model.packedLookup[DecodingModel::kLookupSize] = model.packedLookup[DecodingModel::kLookupSize - 1];
}

struct DecodedSymbol {
  uint16_t symbol;
  uint32_t code;   // the code after removing the symbol's interval start
  uint32_t range;  // the symbol's interval width, before renormalisation
};

// Accepts the packed symbol when code / rangeUnit lies in its interval.
inline bool TryPacked(uint64_t packed, uint32_t code, uint32_t rangeUnit, DecodedSymbol& out) {
  const auto frequency = static_cast<uint32_t>(packed & kPackedFieldMask);
  const auto cumulative = static_cast<uint32_t>((packed >> kFractionalBits) & kPackedFieldMask);
  // Wraps to a large value when the interval starts beyond the code.
  const uint32_t remainder = code - rangeUnit * cumulative;
  const uint32_t range = rangeUnit * frequency;
  if (remainder >= range) return false;
  out = {static_cast<uint16_t>(packed >> (2 * kFractionalBits)), remainder, range};
  return true;
}

// The full search: q = code / rangeUnit, clamped below the total so that a
// code beyond the coded interval (corrupt input) selects the last symbol,
// then a forward scan from the lookup entry of q.
DecodedSymbol SearchSymbol(const DecodingModel& model, uint32_t code, uint32_t rangeUnit) {
  const uint32_t target = std::min(code / rangeUnit, kTotalFrequency - 1);
  size_t k = model.lookup[target >> kLookupShift];
  while (model.cumulative[k + 1] <= target) ++k;
  const uint32_t cumulative = model.cumulative[k];
  return {model.symbols[k], code - rangeUnit * cumulative, rangeUnit * (model.cumulative[k + 1] - cumulative)};
}

// Most codes fall in the symbol at the start of their lookup bucket, most of
// the rest in the one at the start of the next bucket.
[[gnu::always_inline]] inline DecodedSymbol DecodeSymbol(const DecodingModel& model, uint32_t code, uint32_t rangeUnit) {
  DecodedSymbol decoded;
  const uint64_t position = LookupPosition(code, rangeUnit);
  if (position < DecodingModel::kLookupSize) [[likely]] {
    if (TryPacked(model.packedLookup[position], code, rangeUnit, decoded)) [[likely]] return decoded;
    if (TryPacked(model.packedLookup[position + 1], code, rangeUnit, decoded)) return decoded;
  }
  return SearchSymbol(model, code, rangeUnit);
}

// One coded stream being decoded: the code register, the range before
// renormalisation and the read position.
class DecoderStream {
 public:
  DecoderStream(const uint8_t* coded, size_t length, const DecodingModel& model)
      : coded_(coded), length_(length), model_(model), code_(PeekBigEndian32(coded, length, 0)) {}

  // The two halves of a word, so that two streams' halves can be
  // interleaved: shifting in the bytes the last word's range asks for, then
  // finding the symbol. Both are forced inline: a call would put the
  // registers of both streams in memory.
  [[gnu::always_inline]] inline void Renormalise() {
    // Branch-free: shift in 0 to 3 bytes at once.
    const unsigned bytes = RenormalisationBytes(range_);
    const uint64_t window = (uint64_t{code_} << 32) | PeekBigEndian32(coded_, length_, position_);
    code_ = static_cast<uint32_t>(window >> (32 - 8 * bytes));
    position_ += bytes;
  }

  [[gnu::always_inline]] inline uint16_t DecodeWord() {
    const DecodedSymbol decoded = DecodeSymbol(model_, code_, RangeUnitAfterRenormalisation(range_));
    code_ = decoded.code;
    range_ = decoded.range;
    return decoded.symbol;
  }

 private:
  const uint8_t* coded_;
  size_t length_;
  const DecodingModel& model_;
  uint32_t code_;
  size_t position_ = 4;
  uint32_t range_ = kInitialRange;
};

}  // namespace

std::optional<size_t> RangeEncode(const uint16_t* words, size_t count, const CodingEntry* table, uint8_t* payload,
                                  size_t start, size_t limit) {
  if (start < kWindowBytes || limit <= kFlushBytes) return std::nullopt;
  uint8_t* out = payload + start;
  // Checked once per word instead of per byte: a renormalisation writes at
  // most 3 bytes, and the flush 4 more.
  const size_t stop = limit - kFlushBytes;
  // The last eight bytes written (at first the eight before `start`), kept
  // in a register: a carry is added to it directly, and only reaches memory
  // when all eight bytes are 0xFF. Stored at every word, once the carry is
  // in, so memory never lags more than one word behind.
  uint64_t window = LoadBigEndian64(out - kWindowBytes);
  uint32_t low = 0;
  uint32_t rangeUnit = kInitialRange >> kFractionalBits;
  size_t written = 0;

  for (size_t i = 0; i < count; ++i) {
    const CodingEntry entry = table[words[i]];
    low += rangeUnit * entry.cumulative;
    const uint32_t range = rangeUnit * entry.frequency;
    const unsigned bytes = RenormalisationBytes(range);
    const unsigned bits = 8 * bytes;
    rangeUnit = RangeUnitAfterRenormalisation(range);
    // A carry out of bit 31 goes into the bytes written at once rather than
    // at the next renormalisation: the sum, and so every byte, is the same.
    const uint32_t carry = low >> 31;
    low &= 0x7FFFFFFFu;
    window += carry;
    // The interval never reaches 2^31, so a carry never leaves the coded
    // bytes; it reaches the bytes before the window when all eight in it
    // were 0xFF.
    if (window < carry) [[unlikely]] PropagateCarry(out, written >= kWindowBytes ? written - kWindowBytes : 0);
    // Stored before the new bytes push the oldest ones out of the register:
    // the carry may have changed any of them.
    StoreBigEndian64(out + written - kWindowBytes, window);
    // The output bytes are bits 30-23, 22-15, 14-7 of low.
    window = (window << bits) | ((uint64_t{low} << (bits + 1)) >> 32);
    written += bytes;
    low = static_cast<uint32_t>(uint64_t{low} << bits) & 0x7FFFFFFFu;
    if (written >= stop) [[unlikely]] return std::nullopt;
  }

  StoreBigEndian64(out + written - kWindowBytes, window);
  window = (window << 32) | uint32_t{low << 1};
  written += kFlushBytes;
  StoreBigEndian64(out + written - kWindowBytes, window);
  ShiftRightOneBit(out, written);
  return written;
}

void RangeDecode(const uint8_t* coded, size_t length, uint16_t* words, size_t count, DecodingModel& model) {
  BuildLookup(model);
  DecoderStream stream(coded, length, model);
  for (size_t i = 0; i < count; ++i) {
    stream.Renormalise();
    words[i] = stream.DecodeWord();
  }
}

void RangeDecodePair(const uint8_t* codedA, size_t lengthA, uint16_t* wordsA, DecodingModel& modelA,
                     const uint8_t* codedB, size_t lengthB, uint16_t* wordsB, DecodingModel& modelB, size_t count) {
  BuildLookup(modelA);
  BuildLookup(modelB);
  DecoderStream a(codedA, lengthA, modelA);
  DecoderStream b(codedB, lengthB, modelB);
  // Each step of one stream waits on the previous one (lookup, multiply,
  // lookup), which leaves most of the core idle; the other stream's step
  // fills that time.
  for (size_t i = 0; i < count; ++i) {
    a.Renormalise();
    b.Renormalise();
    wordsA[i] = a.DecodeWord();
    wordsB[i] = b.DecodeWord();
  }
}

}  // namespace libtavrinfile::lag1
