// Opens arbitrary bytes as a SER video and reads every frame it reports.

#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "FuzzInputFile.h"
#include "RecordingSweep.h"
#include "SerReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzInputFile input("ser_reader");
  std::string error;
  auto reader = libtavrinfile::SerReader::Open(input.Write(data, size), error);
  if (reader == nullptr) {
    FuzzCheck(!error.empty(), "a refusal says why");
    return 0;
  }
  SweepRecording(*reader, static_cast<int64_t>(size) - libtavrinfile::SerReader::kHeaderSize,
                 libtavrinfile::SerReader::kMaxPixels);
  return 0;
}
