// Reads every frame of a SER video through SerReader, as the player and the
// export do, and prints "BYTES SECONDS" (the frames' bytes and the wall time
// of the reads) for bench/ser_read_peers.sh.
//
//   ser_read_all FILE

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "SerReader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ser_read_all FILE\n");
    return 2;
  }
  std::string error;
  auto reader = libtavrinfile::SerReader::Open(argv[1], error);
  if (reader == nullptr) {
    std::fprintf(stderr, "ser_read_all: %s\n", error.c_str());
    return 1;
  }
  AdvFrame frame;
  uint64_t checksum = 0;
  const auto start = std::chrono::steady_clock::now();
  for (uint32_t index = 0; index < reader->FrameCount(); ++index) {
    if (!reader->ReadFrame(index, frame, error)) {
      std::fprintf(stderr, "ser_read_all: %s\n", error.c_str());
      return 1;
    }
    // One value a frame, so that no read can be left out.
    checksum += frame.pixels[index % frame.pixels.size()];
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const uint64_t bytes = uint64_t{reader->FrameCount()} * reader->Width() * reader->Height() * (reader->BitDepth() / 8);
  std::printf("%llu %.6f %llu\n", static_cast<unsigned long long>(bytes), seconds,
              static_cast<unsigned long long>(checksum));
  return 0;
}
