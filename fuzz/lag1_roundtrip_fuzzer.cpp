// The Lagarith16 encoder and decoder on arbitrary word arrays: a grid named by
// the first two bytes, filled with the little-endian words of the rest
// (repeated as needed; zeros when there are none). Encoding must stay within
// its size bound, be independent of the frame coded before, and decode back
// to exactly the same words: any difference aborts.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "FuzzCheck.h"
#include "Lag1FuzzInput.h"
#include "Lag1StateCache.h"
#include "lag1_compressor.h"

namespace {

using libtavrinfile::Lag1Compressor;

constexpr size_t kConstantPayloadBytes = 4;
constexpr size_t kRawMarkerBytes = 8;

bool IsRaw(std::span<const uint8_t> payload) {
  return std::all_of(payload.begin(), payload.begin() + kRawMarkerBytes, [](uint8_t b) { return b == 0; });
}

// Reused across inputs as the writer and the reader reuse theirs across
// frames; the decoder never sees the encoder's tables.
Lag1StateCache encoders(64);
Lag1StateCache decoders(64);

void FillGridWords(const Lag1FuzzInput& input, size_t count, std::vector<uint16_t>& words) {
  words.assign(count, 0);
  const size_t given = input.bodySize / 2;
  if (given == 0) return;
  for (size_t i = 0; i < count; ++i) {
    const size_t j = i % given;
    words[i] = static_cast<uint16_t>(input.body[2 * j] | input.body[2 * j + 1] << 8);
  }
}

bool AllEqual(const std::vector<uint16_t>& words) {
  for (uint16_t w : words) {
    if (w != words.front()) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Lag1FuzzInput input;
  if (!Lag1FuzzInput::Parse(data, size, input)) return 0;
  Lag1Compressor& encoder = encoders.Get(input.wordsPerRow, input.rows);
  Lag1Compressor& decoder = decoders.Get(input.wordsPerRow, input.rows);
  const size_t count = encoder.wordCount();
  // Kept across inputs (fresh large blocks would cost more than the coding);
  // the sanitized vectors still report any access past their size.
  static std::vector<uint16_t> words;
  static std::vector<uint8_t> payload;
  static std::vector<uint16_t> decoded;
  FillGridWords(input, count, words);

  const std::span<const uint8_t> encoded = encoder.EncodeFrame(words.data());
  FuzzCheck(!encoded.empty(), "every frame encodes");
  const size_t rawSize = 2 * count + kRawMarkerBytes;
  // The modelled forms are kept only when shorter than the words themselves.
  FuzzCheck(encoded.size() < 2 * count || (encoded.size() == rawSize && IsRaw(encoded)),
            "a payload is shorter than the words or in the raw form");
  if (AllEqual(words) && kConstantPayloadBytes < 2 * count) {
    FuzzCheck(encoded.size() == kConstantPayloadBytes, "a constant frame takes the 4-byte form");
  }
  payload.assign(encoded.begin(), encoded.end());

  decoded.assign(count, static_cast<uint16_t>(~words.front()));
  FuzzCheck(decoder.DecodeFrame(payload.data(), payload.size(), decoded.data()), "a payload decodes");
  FuzzCheck(decoded == words, "decoding gives back exactly the words encoded");

  // The same words give the same payload however the state was used before.
  const std::span<const uint8_t> again = encoder.EncodeFrame(words.data());
  FuzzCheck(again.size() == payload.size() && std::equal(again.begin(), again.end(), payload.begin()),
            "encoding is deterministic");
  return 0;
}
