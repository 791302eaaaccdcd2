/*
 * Get finds a state by grid, or creates one after evicting the entry with the oldest use stamp.
 */
#include "Lag1StateCache.h"

#include <algorithm>

#include "FuzzCheck.h"

using libtavrinfile::Lag1Compressor;

Lag1Compressor& Lag1StateCache::Get(int32_t wordsPerRow, int32_t rows) {
  // Each call advances the clock, so a larger lastUse means a more recent use.
  ++clock_;
  for (Entry& entry : entries_) {
    if (entry.state->wordsPerRow() == wordsPerRow && entry.state->rows() == rows) {
      entry.lastUse = clock_;
      return *entry.state;
    }
  }
  // Evicts only when full, dropping the entry with the smallest stamp.
  if (entries_.size() >= capacity_) {
    const auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                         [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
    entries_.erase(oldest);
  }
  std::unique_ptr<Lag1Compressor> state = Lag1Compressor::Create(wordsPerRow, rows);
  FuzzCheck(state != nullptr, "a grid of 1 to 65536 words gets a codec state");
  entries_.push_back({std::move(state), clock_});
  return *entries_.back().state;
}
