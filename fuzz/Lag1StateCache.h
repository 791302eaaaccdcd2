#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "lag1_compressor.h"

// Codec states for the grids seen last, kept across inputs. A state's tables
// take megabytes, and creating them anew whenever consecutive inputs name
// different grids would cost far more than the coding itself.
class Lag1StateCache {
 public:
  explicit Lag1StateCache(size_t capacity) : capacity_(capacity) {}

  // The state for the grid; the least recently used one makes room.
  libtavrinfile::Lag1Compressor& Get(int32_t wordsPerRow, int32_t rows);

 private:
  struct Entry {
    std::unique_ptr<libtavrinfile::Lag1Compressor> state;
    uint64_t lastUse = 0;
  };
  size_t capacity_;
  uint64_t clock_ = 0;
  std::vector<Entry> entries_;
};
