// Times the index recovery scan of a recording without index, in process, so
// that start-up costs of the command-line tool do not blur the figure:
//   scan_recording FILE.adv fast|slow [REPEATS]
// Prints the best wall time, the throughput and the number of frames found.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AdvFile.h"
#include "FileAccess.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: scan_recording FILE.adv fast|slow [REPEATS]\n");
    return 2;
  }
  const bool fast = std::strcmp(argv[2], "fast") == 0;
  const int repeats = argc > 3 ? std::atoi(argv[3]) : 3;
  double best = 1e30;
  size_t found = 0;
  int64_t bytes = 0;
  for (int r = 0; r < repeats; ++r) {
    FileAccess access;
    if (!access.OpenForReading(argv[1])) {
      std::perror(argv[1]);
      return 1;
    }
    bytes = access.size();
    AdvFile file;
    file.setRecoveryTrace(nullptr);
    if (file.ReadHeader(access).code() != AdvResult::kIndexTablesMissing) {
      std::fprintf(stderr, "scan_recording: %s has an index table\n", argv[1]);
      return 1;
    }
    const auto t0 = std::chrono::steady_clock::now();
    if (const AdvResult result = file.RecoverIndex(access, fast); result.code() != AdvResult::kSuccess) {
      std::fprintf(stderr, "scan_recording: %s\n", result.Message());
      return 1;
    }
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    found = file.mainIndex().size();
  }
  std::printf("%s scan: %.4f s, %.2f GB/s, %zu frames\n", fast ? "fast" : "slow", best, bytes / best / 1e9, found);
  return 0;
}
