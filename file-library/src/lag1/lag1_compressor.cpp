#include "lag1_compressor.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <optional>

#include "ByteOrder.h"
#include "lag1_probability_coder.h"
#include "lag1_range_coder.h"

using libtavrinbase::LoadLittleEndianWords;
using libtavrinbase::StoreLittleEndianWords;

namespace libtavrinfile {
namespace {

// A payload starting with this many zero bytes holds the words uncoded.
constexpr size_t kRawMarkerSize = 8;

size_t RawPayloadSize(size_t wordCount) { return kRawMarkerSize + 2 * wordCount; }

// Writes the constant or coded form of the words at `out` and returns its
// length, or returns nothing when that form would not be shorter than the
// words themselves (the caller then stores them raw).
std::optional<size_t> EncodeModelled(lag1::ProbabilityCoder& model, const uint16_t* words, size_t count,
                                     uint8_t* out) {
  const size_t limit = 2 * count;
  model.BuildModel(words, count);
  const size_t tableSize = model.TableSize();
  if (tableSize >= limit) return std::nullopt;
  model.WriteTable(out);
  if (model.symbolCount() == 1) return tableSize;
  const auto coded = lag1::RangeEncode(words, count, model.codingTable(), out, tableSize, limit - tableSize);
  if (!coded) return std::nullopt;
  return tableSize + *coded;
}

bool IsRawPayload(const uint8_t* payload, size_t length) {
  if (length < kRawMarkerSize) return false;
  return std::all_of(payload, payload + kRawMarkerSize, [](uint8_t b) { return b == 0; });
}

// How far a payload gets before the range coder.
enum class Preparation {
  kFinished,   // raw or constant: the words are written
  kMalformed,  // a bad frequency table: nothing is written
  kCoded,      // the model is read, the coded bytes start at `codedStart`
};

Preparation PrepareDecode(const uint8_t* payload, size_t length, uint16_t* words, size_t count,
                          lag1::DecodingModel& model, size_t& codedStart) {
  if (IsRawPayload(payload, length)) {
    // A short raw payload supplies only the whole words it holds.
    const size_t held = std::min(count, (length - kRawMarkerSize) / 2);
    LoadLittleEndianWords(words, payload + kRawMarkerSize, held);
    std::fill(words + held, words + count, uint16_t{0});
    return Preparation::kFinished;
  }
  const int64_t tableLength = lag1::ReadTable(payload, length, model);
  if (tableLength < 0) return Preparation::kMalformed;
  if (model.symbolCount == 1) {
    std::fill_n(words, count, model.symbols[0]);
    return Preparation::kFinished;
  }
  codedStart = static_cast<size_t>(tableLength);
  return Preparation::kCoded;
}

}  // namespace

struct Lag1Compressor::Tables {
  std::unique_ptr<lag1::ProbabilityCoder> encoding;
  std::unique_ptr<lag1::DecodingModel> decoding;
  // Made by the first DecodeFramePair: the model of its second payload.
  std::unique_ptr<lag1::DecodingModel> secondDecoding;
  // Reserved by the first EncodeFrame only: states made for decoding never
  // need it.
  std::unique_ptr<uint8_t[]> payload;
};

std::unique_ptr<Lag1Compressor> Lag1Compressor::Create(int32_t wordsPerRow, int32_t rows) {
  if (wordsPerRow < 1 || rows < 1) return nullptr;
  if (int64_t{wordsPerRow} * rows > kMaxWords) return nullptr;
  std::unique_ptr<Tables> tables(new (std::nothrow) Tables);
  if (!tables) return nullptr;
  tables->encoding = lag1::ProbabilityCoder::Create();
  tables->decoding.reset(new (std::nothrow) lag1::DecodingModel);
  if (!tables->encoding || !tables->decoding) return nullptr;
  return std::unique_ptr<Lag1Compressor>(new (std::nothrow) Lag1Compressor(wordsPerRow, rows, std::move(tables)));
}

Lag1Compressor::Lag1Compressor(int32_t wordsPerRow, int32_t rows, std::unique_ptr<Tables> tables)
    : wordsPerRow_(wordsPerRow), rows_(rows), tables_(std::move(tables)) {}

Lag1Compressor::~Lag1Compressor() = default;

int32_t Lag1Compressor::wordsPerRow() const { return wordsPerRow_; }

int32_t Lag1Compressor::rows() const { return rows_; }

size_t Lag1Compressor::wordCount() const { return static_cast<size_t>(wordsPerRow_) * static_cast<size_t>(rows_); }

bool Lag1Compressor::DecodeFrame(const uint8_t* payload, size_t length, uint16_t* words) {
  const size_t count = wordCount();
  lag1::DecodingModel& model = *tables_->decoding;
  size_t codedStart = 0;
  const Preparation preparation = PrepareDecode(payload, length, words, count, model, codedStart);
  if (preparation == Preparation::kCoded) {
    lag1::RangeDecode(payload + codedStart, length - codedStart, words, count, model);
  }
  return preparation != Preparation::kMalformed;
}

std::array<bool, 2> Lag1Compressor::DecodeFramePair(const uint8_t* payloadA, size_t lengthA, uint16_t* wordsA,
                                                    const uint8_t* payloadB, size_t lengthB, uint16_t* wordsB) {
  if (!tables_->secondDecoding) {
    tables_->secondDecoding.reset(new (std::nothrow) lag1::DecodingModel);
    // Without room for a second model the frames decode one after the other.
    if (!tables_->secondDecoding) {
      return {DecodeFrame(payloadA, lengthA, wordsA), DecodeFrame(payloadB, lengthB, wordsB)};
    }
  }
  const size_t count = wordCount();
  lag1::DecodingModel& modelA = *tables_->decoding;
  lag1::DecodingModel& modelB = *tables_->secondDecoding;
  size_t startA = 0;
  size_t startB = 0;
  const Preparation a = PrepareDecode(payloadA, lengthA, wordsA, count, modelA, startA);
  const Preparation b = PrepareDecode(payloadB, lengthB, wordsB, count, modelB, startB);
  if (a == Preparation::kCoded && b == Preparation::kCoded) {
    lag1::RangeDecodePair(payloadA + startA, lengthA - startA, wordsA, modelA, payloadB + startB, lengthB - startB,
                          wordsB, modelB, count);
  } else if (a == Preparation::kCoded) {
    lag1::RangeDecode(payloadA + startA, lengthA - startA, wordsA, count, modelA);
  } else if (b == Preparation::kCoded) {
    lag1::RangeDecode(payloadB + startB, lengthB - startB, wordsB, count, modelB);
  }
  return {a != Preparation::kMalformed, b != Preparation::kMalformed};
}

std::span<const uint8_t> Lag1Compressor::EncodeFrame(const uint16_t* words) {
  const size_t count = wordCount();
  const size_t rawSize = RawPayloadSize(count);
  if (!tables_->payload) {
    tables_->payload.reset(new (std::nothrow) uint8_t[rawSize]);
    if (!tables_->payload) return {};
  }
  uint8_t* out = tables_->payload.get();
  if (const auto length = EncodeModelled(*tables_->encoding, words, count, out)) return {out, *length};
  std::fill_n(out, kRawMarkerSize, uint8_t{0});
  StoreLittleEndianWords(out + kRawMarkerSize, words, count);
  return {out, rawSize};
}

}  // namespace libtavrinfile
