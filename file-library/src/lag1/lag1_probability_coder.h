#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace libtavrinfile::lag1 {

// Every frequency table sums to 2^kFractionalBits.
inline constexpr int kFractionalBits = 20;
inline constexpr uint32_t kTotalFrequency = uint32_t{1} << kFractionalBits;
// All uint16 values are symbols.
inline constexpr size_t kAlphabetSize = 65536;
// Bytes of the frequency table of a one-symbol model.
inline constexpr size_t kConstantTableSize = 4;

struct SymbolFrequency {
  uint32_t symbol;
  uint32_t frequency;
};

// What the range encoder needs for one symbol value.
struct CodingEntry {
  uint32_t frequency;
  uint32_t cumulative;
};

// Static order-0 model of one frame: counts the words, scales the counts to
// a table that sums to kTotalFrequency with every used symbol at least 1,
// and serialises that table.
class ProbabilityCoder {
 public:
  // Null when the tables cannot be allocated.
  static std::unique_ptr<ProbabilityCoder> Create();
  virtual ~ProbabilityCoder();

  void BuildModel(const uint16_t* words, size_t count);

  int32_t symbolCount() const { return symbolCount_; }
  // The symbols of the last model in table order (frequency non-increasing).
  std::span<const SymbolFrequency> symbols() const;
  // Indexed by symbol value; valid for the symbols of the last model only.
  const CodingEntry* codingTable() const { return codingTable_.get(); }

  // Length of the table WriteTable produces for the current model.
  size_t TableSize() const;
  // Writes the table and returns its length (TableSize()).
  size_t WriteTable(uint8_t* out) const;

 private:
  // Several count arrays used round robin: consecutive equal words then
  // increment different counters, which avoids store-to-load stalls on the
  // noisy but narrow value ranges of real frames.
  static constexpr size_t kHistogramLanes = 4;

  ProbabilityCoder(std::unique_ptr<uint32_t[]> histogram,
                   std::unique_ptr<SymbolFrequency[]> symbols,
                   std::unique_ptr<SymbolFrequency[]> sortScratch,
                   std::unique_ptr<CodingEntry[]> codingTable);

  void CountWords(const uint16_t* words, size_t count);
  void CollectScaledFrequencies(size_t count);
  void SortByFrequency();
  void TrimExcess(uint32_t& sum);
  void FillDeficit(uint32_t& sum);
  void FillCodingTable();

  std::unique_ptr<uint32_t[]> histogram_;  // kHistogramLanes x kAlphabetSize
  std::unique_ptr<SymbolFrequency[]> symbols_;
  std::unique_ptr<SymbolFrequency[]> sortScratch_;
  std::unique_ptr<CodingEntry[]> codingTable_;
  int32_t symbolCount_ = 0;
  bool histogramClear_ = false;
};

// The symbol list of a table read back, in table order, plus the lookup that
// narrows the symbol search of the decoder.
struct DecodingModel {
  static constexpr size_t kLookupSize = 4096;

  int32_t symbolCount = 0;
  std::array<uint16_t, kAlphabetSize> symbols;
  // Entry k is the cumulative frequency of symbols[k]; entry symbolCount
  // holds kTotalFrequency.
  std::array<uint32_t, kAlphabetSize + 1> cumulative;
  // Entry j: the last k whose cumulative frequency is at most j * 256.
  std::array<uint16_t, kLookupSize> lookup;
  // The same symbols packed for the decoder's fast path: frequency in bits
  // 0-19, cumulative frequency in bits 20-39, symbol in bits 40-55. One more
  // entry than the lookup, repeating its last one.
  std::array<uint64_t, kLookupSize + 1> packedLookup;
};

// Reads a frequency table from the start of a payload of `length` bytes
// into `model` (symbols and cumulative frequencies). Returns the table length,
// or -1 when the table is malformed: a zero frequency, a total other than
// kTotalFrequency, or a table running past the end of the payload.
int64_t ReadTable(const uint8_t* payload, size_t length, DecodingModel& model);

}  // namespace libtavrinfile::lag1
