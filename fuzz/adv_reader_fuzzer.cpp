// Opens arbitrary bytes as an ADV file: ReadHeader, then ReadFrame of every
// indexed frame (and of the indexes just outside the index), checking what
// the reader guarantees for any input.

#include <cstddef>
#include <cstdint>

#include "AdvFile.h"
#include "AdvInvariants.h"
#include "FileAccess.h"
#include "FrameSweep.h"
#include "FuzzCheck.h"
#include "FuzzInputFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzInputFile input("adv_reader");
  FileAccess access;
  FuzzCheck(access.OpenForReading(input.Write(data, size)), "the input file opens");
  FuzzCheck(access.size() == static_cast<int64_t>(size), "the file has the input's size");

  AdvFile file;
  const AdvResult result = file.ReadHeader(access);
  AdvInvariants::CheckHeader(file, result, access.size());
  // Frames are read whatever the header result: a caller may ignore it, and
  // a rejected file (say, one cut inside its calibration index) can hold a
  // complete main index.
  FrameSweep::Run(file, access);
  return 0;
}
