#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace libtavrinbase {

// The file formats fix their byte order whatever the host's: ADV, SER, AVI
// and the codec's raw words are little-endian, FITS is big-endian. Every
// integer that crosses a file boundary goes through these, so that the byte
// order is decided in one place.

template <typename T>
constexpr T LoadLittleEndian(const uint8_t* bytes) {
  static_assert(std::is_integral_v<T> && sizeof(T) <= 8);
  uint64_t value = 0;
  for (size_t i = sizeof(T); i-- > 0;) value = (value << 8) | bytes[i];
  return static_cast<T>(value);
}

template <typename T>
constexpr void StoreLittleEndian(uint8_t* bytes, T value) {
  static_assert(std::is_integral_v<T> && sizeof(T) <= 8);
  const auto bits = static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(value));
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
}

template <typename T>
constexpr T LoadBigEndian(const uint8_t* bytes) {
  static_assert(std::is_integral_v<T> && sizeof(T) <= 8);
  uint64_t value = 0;
  for (size_t i = 0; i < sizeof(T); ++i) value = (value << 8) | bytes[i];
  return static_cast<T>(value);
}

template <typename T>
constexpr void StoreBigEndian(uint8_t* bytes, T value) {
  static_assert(std::is_integral_v<T> && sizeof(T) <= 8);
  const auto bits = static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(value));
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * (sizeof(T) - 1 - i)));
}

// Runs of 16-bit words (pixel data, codec payloads): a plain copy on a
// little-endian host, which is what makes them cheap.
inline void LoadLittleEndianWords(uint16_t* words, const uint8_t* bytes, size_t count) {
  if (count == 0) return;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(words, bytes, count * sizeof(uint16_t));
  } else {
    for (size_t i = 0; i < count; ++i) words[i] = LoadLittleEndian<uint16_t>(bytes + 2 * i);
  }
}

inline void StoreLittleEndianWords(uint8_t* bytes, const uint16_t* words, size_t count) {
  if (count == 0) return;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(bytes, words, count * sizeof(uint16_t));
  } else {
    for (size_t i = 0; i < count; ++i) StoreLittleEndian(bytes + 2 * i, words[i]);
  }
}

}  // namespace libtavrinbase
