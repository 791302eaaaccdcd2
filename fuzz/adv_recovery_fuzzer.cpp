// Index recovery on arbitrary bytes, through AdvFile::RecoverIndex after
// ReadHeader, as the viewer does for a file whose index is missing. Both
// methods are compared entry by entry with a plain byte-at-a-time reference
// scan; the frames are then read from the rebuilt index.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "AdvFile.h"
#include "AdvInvariants.h"
#include "AdvScanReference.h"
#include "FileAccess.h"
#include "FrameSweep.h"
#include "FuzzCheck.h"
#include "FuzzInputFile.h"

namespace {

void CheckSameEntries(const std::vector<AdvIndexEntry>& actual, const std::vector<AdvIndexEntry>& expected) {
  FuzzCheck(actual.size() == expected.size(), "recovery finds the frames the reference scan finds");
  for (size_t i = 0; i < actual.size(); ++i) {
    FuzzCheck(actual[i].frameOffset == expected[i].frameOffset, "recovered frame offset");
    FuzzCheck(actual[i].elapsed == expected[i].elapsed, "recovered elapsed time");
    FuzzCheck(actual[i].byteCount == expected[i].byteCount, "recovered byte count");
    FuzzCheck(actual[i].selected == 0, "recovered entries are not selected");
  }
}

// The traces are formatted (their values come from the file) but dropped.
std::FILE* TraceSink() {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  return sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzInputFile input("adv_recovery");
  FileAccess access;
  FuzzCheck(access.OpenForReading(input.Write(data, size)), "the input file opens");

  AdvFile file;
  file.setRecoveryTrace(TraceSink());
  const AdvResult header = file.ReadHeader(access);
  AdvInvariants::CheckHeader(file, header, access.size());
  // Recovery is meant for "Index tables missing", but it must cope with
  // whatever the header parse left: a scan start read from a damaged file,
  // or none at all (0) when the parse stopped early.
  for (bool fast : {false, true}) {
    const std::vector<AdvIndexEntry> expected = AdvScanReference::Scan(data, size, file.systemMetadataOffset, fast);
    FuzzCheck(file.RecoverIndex(access, fast).ok(), "recovery always succeeds");
    FuzzCheck(file.frameCount() == file.mainIndex().size(), "the frame count is the number of frames found");
    CheckSameEntries(file.mainIndex(), expected);
    if (header.code() == AdvResult::kIndexTablesMissing) {
      FuzzCheck(file.calibrationIndex().empty(), "recovery leaves the calibration index empty");
    }
    FrameSweep::Run(file, access);
  }
  return 0;
}
