/*
 * Builds SER test files byte by byte from a SerLayout and predicts the display value a reader
 * should give each pixel. SerBytes writes a 14-byte id, seven 32-bit little-endian fields, three
 * 40-byte text fields and two 64-bit stamps, then the frame samples, an optional trailer of ticks,
 * and finally removes cutBytes from the end. SerBytes and Expected both derive values from Sample,
 * so the written data and the predicted pixels always agree.
 */
#include "SerTestFile.h"

#include <fstream>
#include <utility>

namespace tavrintest {

// A colorId of 100 or more means three planes per pixel; anything below it means one.
int Planes(const SerLayout& layout) { return layout.colorId >= 100 ? 3 : 1; }
// Depths up to 8 bits use one byte per sample; any greater depth uses two.
int SampleBytes(const SerLayout& layout) { return layout.depth <= 8 ? 1 : 2; }

uint32_t Sample(const SerLayout& layout, int frame, int s) {
  const uint32_t value = static_cast<uint32_t>(frame * 97 + s * 13 + 5);
  // Example: frame 1, sample 2 gives 97 + 26 + 5 = 128; a one-byte sample keeps 128, and a
  // two-byte one becomes (128 * 2311 + 4100) % 65536 = 37764.
  return SampleBytes(layout) == 1 ? value % 256 : (value * 2311u + 4100u) % 65536;
}

uint64_t TicksOf(const SerLayout& layout, int frame) {
  if (static_cast<size_t>(frame) < layout.ticks.size()) return layout.ticks[static_cast<size_t>(frame)];
  // Frames without an explicit tick are 400 000 ticks apart, which is 40 ms at 100 ns per tick,
  // counted from a fixed offset after kSerTicksAt2010.
  return kSerTicksAt2010 + 5'112'202'251'200'000ull + static_cast<uint64_t>(frame) * 400'000ull;
}

void PutLittle(std::vector<uint8_t>& bytes, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> SerBytes(const SerLayout& layout) {
  std::vector<uint8_t> bytes(layout.fileId.begin(), layout.fileId.end());
  // Pads a short id with zeros, or cuts a long one, to exactly 14 bytes.
  bytes.resize(14, 0);
  for (int32_t field : {0, layout.colorId, layout.byteOrder, layout.width, layout.height, layout.depth, layout.frameCount})
    PutLittle(bytes, static_cast<uint32_t>(field), 4);
  for (const char* text : {"Observer A", "Camera B", "Scope C"}) {
    std::string field(text);
    field.resize(40, '\0');
    bytes.insert(bytes.end(), field.begin(), field.end());
  }
  // Both header time stamps take the ticks of frame 0.
  PutLittle(bytes, TicksOf(layout, 0), 8);
  PutLittle(bytes, TicksOf(layout, 0), 8);
  // Wide: hostile headers claim sizes whose product no int holds (their
  // files carry no frame data).
  const int64_t samples = int64_t{layout.width} * layout.height * Planes(layout);
  for (int f = 0; f < layout.framesWritten; ++f) {
    for (int s = 0; s < samples; ++s) {
      const uint32_t value = Sample(layout, f, s);
      if (SampleBytes(layout) == 1) {
        bytes.push_back(static_cast<uint8_t>(value));
      } else if (layout.byteOrder == 1) {
        bytes.push_back(static_cast<uint8_t>(value >> 8));
        bytes.push_back(static_cast<uint8_t>(value));
      } else {
        PutLittle(bytes, value, 2);
      }
    }
  }
  if (layout.trailer)
    for (int f = 0; f < layout.frameCount; ++f) PutLittle(bytes, TicksOf(layout, f), 8);
  bytes.resize(bytes.size() - static_cast<size_t>(layout.cutBytes));
  return bytes;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint16_t Expected(const SerLayout& layout, int frame, int p) {
  if (Planes(layout) == 1) return static_cast<uint16_t>(Sample(layout, frame, p));
  // A three-plane pixel p reads samples 3p, 3p + 1 and 3p + 2; for colorId 101 the first and third
  // are swapped before weighting.
  uint32_t r = Sample(layout, frame, 3 * p), g = Sample(layout, frame, 3 * p + 1), b = Sample(layout, frame, 3 * p + 2);
  if (layout.colorId == 101) std::swap(r, b);
  // Luma weights of 0.2126, 0.7152 and 0.0722 in ten-thousandths, where the added 5000 rounds to
  // the nearest value; r = g = b = 100 gives (1 000 000 + 5000) / 10000 = 100.
  return static_cast<uint16_t>((2126 * r + 7152 * g + 722 * b + 5000) / 10000);
}

}  // namespace tavrintest
