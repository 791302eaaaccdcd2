#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "lag1_probability_coder.h"

namespace libtavrinfile::lag1 {

// Range-codes `count` words with the coding table of their model into
// payload[start...]. Gives up, returning nothing, as soon as the coded length
// would reach `limit`; otherwise returns the coded length, which is below
// `limit`. Writes nothing at or past payload[start + limit]. The eight bytes
// before `start` (the frequency table, in a frame payload) are read and
// written back unchanged, so `start` must be at least 8.
std::optional<size_t> RangeEncode(const uint16_t* words, size_t count, const CodingEntry* table, uint8_t* payload,
                                  size_t start, size_t limit);

// Decodes `count` words from `length` coded bytes with a model whose symbols
// and cumulative frequencies are set (the lookup is rebuilt here). Never
// reads past coded[length - 1]: missing bytes count as 0, so a truncated or
// corrupt stream yields wrong words but nothing worse.
void RangeDecode(const uint8_t* coded, size_t length, uint16_t* words, size_t count, DecodingModel& model);

// Two independent streams of `count` words each, decoded side by side on
// this thread: exactly what two RangeDecode calls give, in about two thirds
// of their time, because one stream's serial arithmetic leaves the core idle
// for the other. The models must be distinct objects.
void RangeDecodePair(const uint8_t* codedA, size_t lengthA, uint16_t* wordsA, DecodingModel& modelA,
                     const uint8_t* codedB, size_t lengthB, uint16_t* wordsB, DecodingModel& modelB, size_t count);

}  // namespace libtavrinfile::lag1
