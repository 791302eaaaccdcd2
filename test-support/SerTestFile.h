#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavrintest {

// 2010-01-01 00:00:00 UTC in the SER trailer's ticks (100 ns since
// 0001-01-01).
constexpr uint64_t kSerTicksAt2010 = 633979008000000000ull;

// A SER file built field by field, so that each case states only what it
// changes.
struct SerLayout {
  std::string fileId = "LUCAM-RECORDER";
  int32_t colorId = 0;
  int32_t byteOrder = 0;
  int32_t width = 3;
  int32_t height = 2;
  int32_t depth = 16;
  int32_t frameCount = 2;     // written in the header
  int32_t framesWritten = 2;  // frames of data actually present
  bool trailer = true;
  int64_t cutBytes = 0;  // bytes removed from the end
  std::vector<uint64_t> ticks;  // per frame; default 40 ms apart from 2026-03-14T21:37:05.12
};

int Planes(const SerLayout& layout);
int SampleBytes(const SerLayout& layout);
// Sample s of frame f: distinct in every position, above 4095 for 16-bit
// data so that a 12-bit declaration must not clip it.
uint32_t Sample(const SerLayout& layout, int frame, int s);
uint64_t TicksOf(const SerLayout& layout, int frame);
void PutLittle(std::vector<uint8_t>& bytes, uint64_t value, int size);
// The whole file: header (Observer "Observer A", Instrument "Camera B",
// Telescope "Scope C"), frames, trailer.
std::vector<uint8_t> SerBytes(const SerLayout& layout);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// The display value of pixel p of frame f as the file's layout defines it.
uint16_t Expected(const SerLayout& layout, int frame, int p);

}  // namespace tavrintest
