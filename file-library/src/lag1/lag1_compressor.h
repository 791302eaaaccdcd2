#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace libtavrinfile {

// Lagarith16 frame payloads: a static order-0 model over 16-bit words with a
// range coder. One object holds the tables for one word grid; it is created
// once per grid and reused for every frame of that grid, in either direction.
class Lag1Compressor {
 public:
  // Largest grid a state is made for (words); bigger grids are refused.
  static constexpr int64_t kMaxWords = int64_t{1} << 28;

  // Null when wordsPerRow or rows is below 1, the grid exceeds kMaxWords, or
  // the tables cannot be allocated.
  static std::unique_ptr<Lag1Compressor> Create(int32_t wordsPerRow, int32_t rows);
  virtual ~Lag1Compressor();

  int32_t wordsPerRow() const;
  int32_t rows() const;
  size_t wordCount() const;

  // Decodes a payload (raw, constant or coded form) into wordCount() words.
  // Never reads past `length` bytes. Returns false, leaving `words`
  // untouched, when the frequency table is malformed.
  bool DecodeFrame(const uint8_t* payload, size_t length, uint16_t* words);
  // Decodes two payloads of this grid exactly as two DecodeFrame calls would
  // (the same words, the same results, in that order), but when both are
  // coded their range coders run side by side on this thread, which takes
  // about two thirds of the time of two calls. The word buffers must not
  // overlap.
  std::array<bool, 2> DecodeFramePair(const uint8_t* payloadA, size_t lengthA, uint16_t* wordsA,
                                      const uint8_t* payloadB, size_t lengthB, uint16_t* wordsB);

  // Encodes wordCount() words. The payload stays valid until the next call
  // and is never longer than 2 * wordCount() + 8 bytes.
  std::span<const uint8_t> EncodeFrame(const uint16_t* words);

 private:
  struct Tables;
  Lag1Compressor(int32_t wordsPerRow, int32_t rows, std::unique_ptr<Tables> tables);

  int32_t wordsPerRow_;
  int32_t rows_;
  std::unique_ptr<Tables> tables_;
};

}  // namespace libtavrinfile
