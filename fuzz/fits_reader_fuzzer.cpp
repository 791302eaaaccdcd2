// Opens arbitrary bytes as a FITS image or cube and reads every frame it
// reports. The input's name (a /proc/self/fd link) is a number, so the
// series search is left out: it would take the process's other descriptors
// for the next files.

#include <cstddef>
#include <cstdint>

#include "FitsReader.h"
#include "FuzzCheck.h"
#include "FuzzInputFile.h"
#include "RecordingSweep.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzInputFile input("fits_reader");
  std::string error;
  using libtavrinfile::FitsReader;
  auto reader = FitsReader::Open(input.Write(data, size), error, FitsReader::Series::kThisFileOnly);
  if (reader == nullptr) {
    FuzzCheck(!error.empty(), "a refusal says why");
    return 0;
  }
  SweepRecording(*reader, static_cast<int64_t>(size), libtavrinfile::FitsImageHeader::kMaxPixels);
  return 0;
}
