// Writes the benchmark's star-field frames as raw gray16le, frame after frame,
// so that other codecs can be timed on exactly the same pictures.
//
//   starfield_dump WIDTH HEIGHT FRAMES OUTPUT

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "StarFieldFrame.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s WIDTH HEIGHT FRAMES OUTPUT\n", argv[0]);
    return 2;
  }
  const long width = std::strtol(argv[1], nullptr, 10);
  const long height = std::strtol(argv[2], nullptr, 10);
  const long frames = std::strtol(argv[3], nullptr, 10);
  if (width < 1 || height < 1 || width * height > (1l << 28) || frames < 1 || frames > 100000) {
    std::fprintf(stderr, "bad size or frame count\n");
    return 2;
  }
  std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
  std::vector<uint8_t> bytes(static_cast<size_t>(width * height) * 2);
  for (long f = 0; f < frames; ++f) {
    const std::vector<uint16_t> frame =
        tavrinbench::MakeStarFieldFrame(static_cast<int32_t>(width), static_cast<int32_t>(height), static_cast<uint32_t>(f));
    for (size_t i = 0; i < frame.size(); ++i) {
      bytes[2 * i] = static_cast<uint8_t>(frame[i]);
      bytes[2 * i + 1] = static_cast<uint8_t>(frame[i] >> 8);
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[4]);
    return 1;
  }
  return 0;
}
