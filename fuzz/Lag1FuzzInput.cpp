/*
 * Splits an input into its two-byte grid prefix and the body after it.
 */
#include "Lag1FuzzInput.h"

bool Lag1FuzzInput::Parse(const uint8_t* data, size_t size, Lag1FuzzInput& input) {
  if (size < kPrefixBytes) return false;
  // Byte 0 gives 1, byte 255 gives 256; Prefix undoes this.
  input.wordsPerRow = int32_t{data[0]} + 1;
  input.rows = int32_t{data[1]} + 1;
  input.body = data + kPrefixBytes;
  input.bodySize = size - kPrefixBytes;
  return true;
}

std::vector<uint8_t> Lag1FuzzInput::Prefix(int32_t wordsPerRow, int32_t rows) {
  return {static_cast<uint8_t>(wordsPerRow - 1), static_cast<uint8_t>(rows - 1)};
}
