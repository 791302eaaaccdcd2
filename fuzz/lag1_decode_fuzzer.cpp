// The Lagarith16 decoder on arbitrary payloads: table reading and range
// decoding into a grid named by the first two bytes. Whatever the payload,
// the decoder stays inside its buffers, leaves the words untouched when it
// reports a malformed table, reproduces a raw payload, and decodes only
// symbols that the payload's table lists. Decoded side by side with another
// payload, each gives what it gives alone.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "Lag1FuzzInput.h"
#include "Lag1StateCache.h"
#include "lag1_compressor.h"

namespace {

using libtavrinfile::Lag1Compressor;

constexpr uint16_t kUntouched = 0xA5C3;
constexpr size_t kRawMarkerBytes = 8;

// Reused across inputs as the reader reuses its state across frames.
Lag1StateCache decoders(64);

bool IsRaw(const uint8_t* payload, size_t length) {
  if (length < kRawMarkerBytes) return false;
  for (size_t i = 0; i < kRawMarkerBytes; ++i) {
    if (payload[i] != 0) return false;
  }
  return true;
}

void CheckRawWords(const uint8_t* payload, size_t length, const std::vector<uint16_t>& words) {
  const size_t held = (length - kRawMarkerBytes) / 2;
  for (size_t i = 0; i < words.size(); ++i) {
    const uint16_t expected =
        i < held ? static_cast<uint16_t>(payload[kRawMarkerBytes + 2 * i] | payload[kRawMarkerBytes + 2 * i + 1] << 8)
                 : 0;
    FuzzCheck(words[i] == expected, "a raw payload supplies its words, then zeros");
  }
}

// A table that was accepted lists nsym symbols after its count; the decoder
// can produce no other word.
void CheckWordsFromTable(const uint8_t* payload, const std::vector<uint16_t>& words) {
  const size_t count = (size_t{payload[1]} << 8 | payload[0]) + 1;
  static std::bitset<65536> listed;
  listed.reset();
  for (size_t k = 0; k < count; ++k) listed.set(static_cast<uint16_t>(payload[2 + 2 * k] | payload[3 + 2 * k] << 8));
  for (uint16_t word : words) FuzzCheck(listed.test(word), "decoded words are symbols of the table");
  if (count == 1) {
    for (uint16_t word : words) FuzzCheck(word == words.front(), "a one-symbol table gives a constant frame");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Lag1FuzzInput input;
  if (!Lag1FuzzInput::Parse(data, size, input)) return 0;
  Lag1Compressor& decoder = decoders.Get(input.wordsPerRow, input.rows);
  // The buffers are kept across inputs (fresh large blocks would cost more
  // than the decoding); the sanitized vector still reports any access past
  // its size.
  static std::vector<uint8_t> payload;
  static std::vector<uint16_t> words;
  static std::vector<uint16_t> again;
  payload.assign(input.body, input.body + input.bodySize);
  words.assign(decoder.wordCount(), kUntouched);

  const bool decoded = decoder.DecodeFrame(payload.data(), payload.size(), words.data());
  if (!decoded) {
    for (uint16_t word : words) FuzzCheck(word == kUntouched, "a malformed table leaves the words untouched");
    FuzzCheck(!IsRaw(payload.data(), payload.size()), "a raw payload is never malformed");
    return 0;
  }
  if (IsRaw(payload.data(), payload.size())) {
    CheckRawWords(payload.data(), payload.size(), words);
  } else {
    CheckWordsFromTable(payload.data(), words);
  }
  // Side by side with another stream (the payload's first half, which
  // decodes to other words or fails by itself), each decodes as it does
  // alone; and the same state decodes the same payload to the same words:
  // nothing of the previous frame's model survives into the next.
  static std::vector<uint8_t> half;
  static std::vector<uint16_t> halfWords;
  static std::vector<uint16_t> halfAgain;
  half.assign(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(payload.size() / 2));
  halfWords.assign(words.size(), kUntouched);
  const bool halfDecoded = decoder.DecodeFrame(half.data(), half.size(), halfWords.data());
  again.assign(words.size(), kUntouched);
  halfAgain.assign(words.size(), kUntouched);
  const auto pair =
      decoder.DecodeFramePair(payload.data(), payload.size(), again.data(), half.data(), half.size(), halfAgain.data());
  FuzzCheck(pair[0], "a decodable payload stays so beside another");
  FuzzCheck(again == words, "decoding beside another stream gives the same words");
  FuzzCheck(pair[1] == halfDecoded, "the other stream's result is its own");
  FuzzCheck(halfAgain == halfWords, "the other stream's words are its own");
  return 0;
}
