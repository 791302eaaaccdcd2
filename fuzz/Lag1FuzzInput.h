#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Layout of a codec fuzz input: one byte for the words per row and one for
// the rows (each stored minus 1, so 1 to 256 and at most 65,536 words per
// frame, which keeps every execution short), then the body: a payload for
// the decoder, or the words for the round trip.
struct Lag1FuzzInput {
  static constexpr size_t kPrefixBytes = 2;

  int32_t wordsPerRow = 1;
  int32_t rows = 1;
  const uint8_t* body = nullptr;
  size_t bodySize = 0;

  // False when the input is too short to name a grid.
  static bool Parse(const uint8_t* data, size_t size, Lag1FuzzInput& input);
  // The prefix naming a grid (both sides 1 to 256), for seeds.
  static std::vector<uint8_t> Prefix(int32_t wordsPerRow, int32_t rows);
};
