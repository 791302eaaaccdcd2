/*
 * Exchanges the bytes of 16-bit samples in place, and widens 8-bit samples to 16-bit values. On
 * x86-64 builds with SSE2 the work is split in two: a vector helper converts the leading whole
 * blocks with AVX2 or SSE2 and returns how many values it handled, and a scalar loop finishes the
 * rest one value at a time. The instruction set a caller asks for is first narrowed to what the
 * processor reports. On other builds the helpers return 0 and the scalar loop does everything.
 */
#include "SampleConversion.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#define TAVRIN_X86_VECTORS 1
#endif

namespace libtavrinfile {

namespace {

// SSE2 belongs to every x86-64 processor; AVX2 (most made since 2013)
// doubles the width and turns each step into one instruction. Elsewhere the
// plain loops do all the work and the compiler vectorises what it can.
// Each function converts the leading values it can and returns how many.
#if defined(TAVRIN_X86_VECTORS)

__attribute__((target("avx2"))) size_t SwapByteOrderAvx2(uint16_t* values, size_t count) {
  const __m256i pairs = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14,  //
                                         1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  size_t i = 0;
  // Only whole 16-value blocks are handled here: with count 21 this returns 16, and the caller
  // swaps the last 5 one by one.
  for (; i + 16 <= count; i += 16) {
    auto* block = reinterpret_cast<__m256i*>(values + i);
    _mm256_storeu_si256(block, _mm256_shuffle_epi8(_mm256_loadu_si256(block), pairs));
  }
  return i;
}

size_t SwapByteOrderSse2(uint16_t* values, size_t count) {
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    auto* block = reinterpret_cast<__m128i*>(values + i);
    const __m128i v = _mm_loadu_si128(block);
    // Shifting each 16-bit lane left by 8 and right by 8, then combining the two, exchanges its
    // bytes, so SSE2 needs no shuffle instruction.
    _mm_storeu_si128(block, _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)));
  }
  return i;
}

// Each step zero-extends 16 bytes into 16 values, filling one 32-byte register.
__attribute__((target("avx2"))) size_t WidenAvx2(const uint8_t* bytes, uint16_t* values, size_t count) {
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i narrow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + i), _mm256_cvtepu8_epi16(narrow));
  }
  return i;
}

size_t WidenSse2(const uint8_t* bytes, uint16_t* values, size_t count) {
  const __m128i zero = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i narrow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    // Interleaving with a zero register puts each byte in the low half of a 16-bit value; the low
    // and high unpacks cover bytes 0 to 7 and 8 to 15.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(values + i), _mm_unpacklo_epi8(narrow, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(values + i + 8), _mm_unpackhi_epi8(narrow, zero));
  }
  return i;
}

#endif

// With kNone, or on builds without these instructions, this returns 0 and the scalar loop converts
// every value.
size_t SwapByteOrderVectors(uint16_t* values, size_t count, SampleConversion::Vectors vectors) {
#if defined(TAVRIN_X86_VECTORS)
  if (vectors == SampleConversion::Vectors::kAvx2) return SwapByteOrderAvx2(values, count);
  if (vectors == SampleConversion::Vectors::kSse2) return SwapByteOrderSse2(values, count);
#else
  (void)values;
  (void)count;
  (void)vectors;
#endif
  return 0;
}

size_t WidenVectors(const uint8_t* bytes, uint16_t* values, size_t count, SampleConversion::Vectors vectors) {
#if defined(TAVRIN_X86_VECTORS)
  if (vectors == SampleConversion::Vectors::kAvx2) return WidenAvx2(bytes, values, count);
  if (vectors == SampleConversion::Vectors::kSse2) return WidenSse2(bytes, values, count);
#else
  (void)bytes;
  (void)values;
  (void)count;
  (void)vectors;
#endif
  return 0;
}

}  // namespace

SampleConversion::Vectors SampleConversion::Widest() {
#if defined(TAVRIN_X86_VECTORS)
  // Checked on the first call only; a function-local static is initialised once, even when threads
  // reach it together.
  static const Vectors widest = __builtin_cpu_supports("avx2") ? Vectors::kAvx2 : Vectors::kSse2;
  return widest;
#else
  return Vectors::kNone;
#endif
}

void SampleConversion::SwapByteOrder(uint16_t* values, size_t count, Vectors vectors) {
  // std::min works on the enum because its members run narrowest first, so a request wider than
  // the processor supports falls back to Widest(); the loop resumes where the vector pass stopped.
  for (size_t i = SwapByteOrderVectors(values, count, std::min(vectors, Widest())); i < count; ++i) {
    values[i] = static_cast<uint16_t>(values[i] << 8 | values[i] >> 8);
  }
}

void SampleConversion::Widen(const uint8_t* bytes, uint16_t* values, size_t count, Vectors vectors) {
  for (size_t i = WidenVectors(bytes, values, count, std::min(vectors, Widest())); i < count; ++i) {
    values[i] = bytes[i];
  }
}

}  // namespace libtavrinfile
