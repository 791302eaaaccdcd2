#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "lag1_probability_coder.h"

namespace libtavrinfile::lag1 {

// Range-codes `count` words with the coding table of their model into `out`.
// Gives up, returning nothing, as soon as the coded length would reach
// `limit`; otherwise returns the coded length, which is below `limit`.
// Never writes at or past out[limit].
std::optional<size_t> RangeEncode(const uint16_t* words, size_t count, const CodingEntry* table, uint8_t* out,
                                  size_t limit);

// Decodes `count` words from `length` coded bytes with a model whose symbols
// and cumulative frequencies are set (the lookup is rebuilt here). Never
// reads past coded[length - 1]: missing bytes count as 0, so a truncated or
// corrupt stream yields wrong words but nothing worse.
void RangeDecode(const uint8_t* coded, size_t length, uint16_t* words, size_t count, DecodingModel& model);

}  // namespace libtavrinfile::lag1
