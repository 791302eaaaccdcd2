#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A SER file written byte by byte the way cameras write it, independently of
// the program's SER writer: the 178-byte header, the frames top row first,
// and the trailer of start times (100 ns ticks since 0001-01-01 UTC).
struct HandMadeSer {
  static constexpr uint64_t kTicksAt2010 = 633979008000000000ull;

  int32_t byteOrderField = 0;  // 1: big-endian samples
  int32_t depth = 16;
  int32_t width = 0;
  int32_t height = 0;
  // -1: the number of frames.
  int64_t frameCountField = -1;
  std::string observer = "Observer";
  std::string instrument = "Instrument";
  std::string telescope = "Telescope";
  std::vector<std::vector<uint16_t>> frames;
  // Each frame's start, ns since 2010-01-01 UTC; none: no trailer.
  std::vector<int64_t> startTimes;
  // Bytes cut from the end.
  size_t cutBytes = 0;

  std::vector<uint8_t> Bytes() const;
  // Writes the bytes to `path` and gives the path back.
  std::string Write(const std::string& path) const;
};
