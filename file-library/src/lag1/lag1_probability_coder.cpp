#include "lag1_probability_coder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <new>

#include "ByteOrder.h"

using libtavrinbase::LoadLittleEndian;
using libtavrinbase::LoadLittleEndianWords;
using libtavrinbase::StoreLittleEndian;

namespace libtavrinfile::lag1 {
namespace {

// The first frequency of a table is stored in the bits for 1, 2, 4, ... up to
// this limit; every later one up to the highest power of two of its
// predecessor.
constexpr uint32_t kFirstFrequencyLimit = kTotalFrequency >> 1;

// Zero once the limit is 1: the remaining frequencies are all 1.
int FrequencyBitWidth(uint32_t limit) {
  return limit > 1 ? static_cast<int>(std::bit_width(limit)) : 0;
}

}  // namespace

std::unique_ptr<ProbabilityCoder> ProbabilityCoder::Create() {
  // Left uninitialised here: a state that only ever decodes never touches
  // these pages. The histogram is cleared on the first BuildModel.
  std::unique_ptr<uint32_t[]> histogram(new (std::nothrow) uint32_t[kHistogramLanes * kAlphabetSize]);
  std::unique_ptr<SymbolFrequency[]> symbols(new (std::nothrow) SymbolFrequency[kAlphabetSize]);
  std::unique_ptr<SymbolFrequency[]> scratch(new (std::nothrow) SymbolFrequency[kAlphabetSize]);
  std::unique_ptr<CodingEntry[]> codingTable(new (std::nothrow) CodingEntry[kAlphabetSize]);
  if (!histogram || !symbols || !scratch || !codingTable) return nullptr;
  return std::unique_ptr<ProbabilityCoder>(new (std::nothrow) ProbabilityCoder(
      std::move(histogram), std::move(symbols), std::move(scratch), std::move(codingTable)));
}

ProbabilityCoder::ProbabilityCoder(std::unique_ptr<uint32_t[]> histogram,
                                   std::unique_ptr<SymbolFrequency[]> symbols,
                                   std::unique_ptr<SymbolFrequency[]> sortScratch,
                                   std::unique_ptr<CodingEntry[]> codingTable)
    : histogram_(std::move(histogram)),
      symbols_(std::move(symbols)),
      sortScratch_(std::move(sortScratch)),
      codingTable_(std::move(codingTable)) {}

ProbabilityCoder::~ProbabilityCoder() = default;

std::span<const SymbolFrequency> ProbabilityCoder::symbols() const {
  return {symbols_.get(), static_cast<size_t>(symbolCount_)};
}

void ProbabilityCoder::BuildModel(const uint16_t* words, size_t count) {
  symbolCount_ = 0;
  if (count == 0) return;
  if (!histogramClear_) {
    std::fill_n(histogram_.get(), kHistogramLanes * kAlphabetSize, 0u);
    histogramClear_ = true;
  }
  CountWords(words, count);
  CollectScaledFrequencies(count);
  SortByFrequency();

  uint32_t sum = 0;
  for (size_t k = 0; k < static_cast<size_t>(symbolCount_); ++k) sum += symbols_[k].frequency;
  if (sum > kTotalFrequency) TrimExcess(sum);
  if (sum < kTotalFrequency) FillDeficit(sum);
  FillCodingTable();
}

void ProbabilityCoder::CountWords(const uint16_t* words, size_t count) {
  static_assert(kHistogramLanes == 4);
  uint32_t* lane0 = histogram_.get();
  uint32_t* lane1 = lane0 + kAlphabetSize;
  uint32_t* lane2 = lane1 + kAlphabetSize;
  uint32_t* lane3 = lane2 + kAlphabetSize;
  histogramClear_ = false;
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    ++lane0[words[i]];
    ++lane1[words[i + 1]];
    ++lane2[words[i + 2]];
    ++lane3[words[i + 3]];
  }
  for (; i < count; ++i) ++lane0[words[i]];
}

// Scales every non-zero count to the 2^20 total, in ascending symbol order,
// and clears the counters it read so the next frame starts from zero
// without sweeping the whole histogram.
void ProbabilityCoder::CollectScaledFrequencies(size_t count) {
  uint32_t* lane0 = histogram_.get();
  uint32_t* lane1 = lane0 + kAlphabetSize;
  uint32_t* lane2 = lane1 + kAlphabetSize;
  uint32_t* lane3 = lane2 + kAlphabetSize;
  const double total = static_cast<double>(count);
  size_t used = 0;
  for (size_t v = 0; v < kAlphabetSize; ++v) {
    const uint32_t c = lane0[v] + lane1[v] + lane2[v] + lane3[v];
    if (c == 0) continue;
    lane0[v] = lane1[v] = lane2[v] = lane3[v] = 0;
    // Rounded in double precision exactly like this: the stored table, and
    // so the payload, depends on it.
    auto f = static_cast<uint32_t>(static_cast<double>(c) * static_cast<double>(kTotalFrequency) / total + 0.5);
    if (f == 0) f = 1;
    symbols_[used++] = {static_cast<uint32_t>(v), f};
  }
  symbolCount_ = static_cast<int32_t>(used);
  histogramClear_ = true;
}

// Stable radix sort by descending frequency (two 10-bit digits of
// kTotalFrequency - f); equal frequencies keep ascending symbol order.
void ProbabilityCoder::SortByFrequency() {
  constexpr int kDigitBits = kFractionalBits / 2;
  constexpr uint32_t kDigitMask = (uint32_t{1} << kDigitBits) - 1;
  const auto n = static_cast<size_t>(symbolCount_);
  SymbolFrequency* from = symbols_.get();
  SymbolFrequency* to = sortScratch_.get();
  for (int shift = 0; shift < kFractionalBits; shift += kDigitBits) {
    std::array<uint32_t, kDigitMask + 1> start{};
    auto digit = [&](const SymbolFrequency& s) { return ((kTotalFrequency - s.frequency) >> shift) & kDigitMask; };
    for (size_t k = 0; k < n; ++k) ++start[digit(from[k])];
    uint32_t position = 0;
    for (uint32_t& slot : start) {
      const uint32_t bucket = slot;
      slot = position;
      position += bucket;
    }
    for (size_t k = 0; k < n; ++k) to[start[digit(from[k])]++] = from[k];
    std::swap(from, to);
  }
  // An even number of passes leaves the result in symbols_.
  static_assert(kFractionalBits % (2 * kDigitBits) == 0);
}

// Removes the rounding excess from the tail upwards, one unit per symbol and
// pass, never taking a frequency below 1; the order stays non-increasing.
void ProbabilityCoder::TrimExcess(uint32_t& sum) {
  SymbolFrequency* table = symbols_.get();
  int32_t i = symbolCount_ - 1;
  while (sum > kTotalFrequency) {
    while (table[i].frequency == 1) --i;
    for (int32_t k = i; k >= 0 && sum > kTotalFrequency; --k) {
      --table[k].frequency;
      --sum;
    }
  }
}

// Hands the rounding deficit to the most frequent symbols first, one unit per
// symbol and pass; the order stays non-increasing.
void ProbabilityCoder::FillDeficit(uint32_t& sum) {
  while (sum < kTotalFrequency) {
    for (size_t k = 0; k < static_cast<size_t>(symbolCount_) && sum < kTotalFrequency; ++k) {
      ++symbols_[k].frequency;
      ++sum;
    }
  }
}

void ProbabilityCoder::FillCodingTable() {
  uint32_t cumulative = 0;
  for (size_t k = 0; k < static_cast<size_t>(symbolCount_); ++k) {
    const SymbolFrequency& s = symbols_[k];
    codingTable_[s.symbol] = {s.frequency, cumulative};
    cumulative += s.frequency;
  }
}

size_t ProbabilityCoder::TableSize() const {
  const auto n = static_cast<size_t>(symbolCount_);
  size_t bits = 0;
  if (n >= 2) {
    uint32_t limit = kFirstFrequencyLimit;
    for (size_t k = 0; k < n && limit > 1; ++k) {
      bits += static_cast<size_t>(FrequencyBitWidth(limit));
      limit = std::bit_floor(symbols_[k].frequency);
    }
  }
  return 2 + 2 * n + (bits + 7) / 8;
}

size_t ProbabilityCoder::WriteTable(uint8_t* out) const {
  const auto n = static_cast<size_t>(symbolCount_);
  uint8_t* p = out;
  const auto countMinusOne = static_cast<uint32_t>(n - 1);
  StoreLittleEndian(p, static_cast<uint16_t>(countMinusOne));
  p += 2;
  for (size_t k = 0; k < n; ++k, p += 2) StoreLittleEndian(p, symbols_[k].symbol);
  if (n < 2) return static_cast<size_t>(p - out);

  // Frequencies least significant bit first, each in as many bits as the
  // highest power of two of its predecessor needs.
  uint64_t pending = 0;
  int pendingBits = 0;
  uint32_t limit = kFirstFrequencyLimit;
  for (size_t k = 0; k < n && limit > 1; ++k) {
    const uint32_t f = symbols_[k].frequency;
    pending |= uint64_t{f} << pendingBits;
    pendingBits += FrequencyBitWidth(limit);
    while (pendingBits >= 8) {
      *p++ = static_cast<uint8_t>(pending);
      pending >>= 8;
      pendingBits -= 8;
    }
    limit = std::bit_floor(f);
  }
  if (pendingBits > 0) *p++ = static_cast<uint8_t>(pending);
  return static_cast<size_t>(p - out);
}

int64_t ReadTable(const uint8_t* payload, size_t length, DecodingModel& model) {
  if (length < 2) return -1;
  const size_t count = size_t{LoadLittleEndian<uint16_t>(payload)} + 1;
  const size_t symbolsEnd = 2 + 2 * count;
  if (length < symbolsEnd) return -1;
  LoadLittleEndianWords(model.symbols.data(), payload + 2, count);
  model.symbolCount = static_cast<int32_t>(count);
  model.cumulative[0] = 0;
  model.cumulative[count] = kTotalFrequency;
  if (count == 1) return static_cast<int64_t>(symbolsEnd);

  const size_t bitsAvailable = (length - symbolsEnd) * 8;
  size_t bitsRead = 0;
  size_t nextByte = symbolsEnd;
  uint64_t pending = 0;
  int pendingBits = 0;
  uint32_t limit = kFirstFrequencyLimit;
  uint32_t cumulative = 0;
  for (size_t k = 0; k < count; ++k) {
    model.cumulative[k] = cumulative;
    uint32_t f = 1;
    if (limit > 1) {
      const int width = FrequencyBitWidth(limit);
      bitsRead += static_cast<size_t>(width);
      if (bitsRead > bitsAvailable) return -1;
      while (pendingBits < width) {
        pending |= uint64_t{payload[nextByte++]} << pendingBits;
        pendingBits += 8;
      }
      f = static_cast<uint32_t>(pending & ((uint64_t{1} << width) - 1));
      pending >>= width;
      pendingBits -= width;
      if (f == 0) return -1;
      limit = std::bit_floor(f);
    }
    cumulative += f;
    // The total only grows; stopping here also keeps it from overflowing.
    if (cumulative > kTotalFrequency) return -1;
  }
  if (cumulative != kTotalFrequency) return -1;
  return static_cast<int64_t>(symbolsEnd + (bitsRead + 7) / 8);
}

}  // namespace libtavrinfile::lag1
