#include "AviPalette.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace libtavrinfile {

namespace {

constexpr uint32_t Grey(uint32_t level) { return level * 0x010101u; }

}  // namespace

uint32_t AviPalette::Entry(uint8_t index) {
  switch (index) {
    case kYellowIndex:
      return kYellow;
    case kRedIndex:
      return kRed;
    case kGreenIndex:
      return kGreen;
    default:
      return Grey(index);
  }
}

uint8_t AviPalette::GreyIndex(uint8_t grey) {
  if (grey == kYellowIndex) return kYellowIndex - 1;
  if (grey == kRedIndex || grey == kGreenIndex) return 255;
  return grey;
}

uint8_t AviPalette::IndexOf(uint32_t pixel) {
  const auto blue = static_cast<int>(pixel & 0xFFu);
  const auto green = static_cast<int>((pixel >> 8) & 0xFFu);
  const auto red = static_cast<int>((pixel >> 16) & 0xFFu);
  if (red == green && green == blue) return GreyIndex(static_cast<uint8_t>(blue));
  const int high = std::max({red, green, blue});
  const int low = std::min({red, green, blue});
  if (high - low >= kMinimumChroma) {
    // A channel stands out when it lies in the upper half between the
    // weakest and the strongest one.
    const bool redStands = 2 * red > high + low;
    const bool greenStands = 2 * green > high + low;
    const bool blueStands = 2 * blue > high + low;
    if (!blueStands) {
      if (redStands && greenStands) return kYellowIndex;
      if (redStands) return kRedIndex;
      if (greenStands) return kGreenIndex;
    }
  }
  return GreyIndex(static_cast<uint8_t>((red + green + blue + 1) / 3));
}

void AviPalette::ToIndexes(const uint32_t* pixels, uint8_t* indexes, size_t count) {
  size_t k = 0;
#if defined(__SSE2__)
  // This runs over every pixel of every frame and nearly all of them are
  // grey, so on x86 16 grey pixels at a time keep their blue byte, with the
  // three colour slots moved to their neighbours; a block with any colour
  // in it goes the scalar way.
  const __m128i lowByte = _mm_set1_epi32(0xFF);
  const __m128i slot252 = _mm_set1_epi8(static_cast<char>(kYellowIndex));
  const __m128i slot253 = _mm_set1_epi8(static_cast<char>(kRedIndex));
  const __m128i slot254 = _mm_set1_epi8(static_cast<char>(kGreenIndex));
  const __m128i one = _mm_set1_epi8(1);
  const __m128i two = _mm_set1_epi8(2);
  const auto isGrey = [lowByte](__m128i p) {
    const __m128i blue = _mm_and_si128(p, lowByte);
    const __m128i green = _mm_and_si128(_mm_srli_epi32(p, 8), lowByte);
    const __m128i red = _mm_and_si128(_mm_srli_epi32(p, 16), lowByte);
    return _mm_and_si128(_mm_cmpeq_epi32(blue, green), _mm_cmpeq_epi32(blue, red));
  };
  for (; k + 16 <= count; k += 16) {
    const auto* source = reinterpret_cast<const __m128i*>(pixels + k);
    const __m128i a = _mm_loadu_si128(source);
    const __m128i b = _mm_loadu_si128(source + 1);
    const __m128i c = _mm_loadu_si128(source + 2);
    const __m128i d = _mm_loadu_si128(source + 3);
    const __m128i grey = _mm_and_si128(_mm_and_si128(isGrey(a), isGrey(b)), _mm_and_si128(isGrey(c), isGrey(d)));
    if (_mm_movemask_epi8(grey) != 0xFFFF) {
      for (size_t j = k; j < k + 16; ++j) indexes[j] = IndexOf(pixels[j]);
      continue;
    }
    const __m128i packed =
        _mm_packus_epi16(_mm_packs_epi32(_mm_and_si128(a, lowByte), _mm_and_si128(b, lowByte)),
                         _mm_packs_epi32(_mm_and_si128(c, lowByte), _mm_and_si128(d, lowByte)));
    // 252 - 1, 253 + 2 and 254 + 1, as GreyIndex moves them.
    __m128i moved = _mm_sub_epi8(packed, _mm_and_si128(_mm_cmpeq_epi8(packed, slot252), one));
    moved = _mm_add_epi8(moved, _mm_and_si128(_mm_cmpeq_epi8(packed, slot253), two));
    moved = _mm_add_epi8(moved, _mm_and_si128(_mm_cmpeq_epi8(packed, slot254), one));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(indexes + k), moved);
  }
#endif
  for (; k < count; ++k) indexes[k] = IndexOf(pixels[k]);
}

}  // namespace libtavrinfile
