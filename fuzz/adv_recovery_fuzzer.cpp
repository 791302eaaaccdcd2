// Index recovery on arbitrary bytes, through AdvFile::RecoverIndex after
// ReadHeader, as the viewer does for a file whose index is missing. Both
// methods are compared entry by entry with a plain in-memory reference scan
// (the fast one skips the pixel data of records whose length it trusts), and
// checked for what must hold whatever the bytes: every entry sits on a magic,
// the fast scan never takes a magic inside trusted pixel data, no kept last
// record is cut short, and where the slow scan finds only whole records with
// nothing magic-like at their pixel ends, the fast scan finds the same. The
// frames are then read from the rebuilt index.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

// Trailing records cut short by the end of the input are left out.
std::vector<AdvIndexEntry> WithoutCutRecords(std::vector<AdvIndexEntry> entries, const uint8_t* data, size_t size,
                                             const AdvFile& file) {
  while (!entries.empty() &&
         AdvScanReference::RecordIsCutShort(data, size, entries.back().frameOffset, file.statusTags())) {
    entries.pop_back();
  }
  return entries;
}

void CheckOnMagics(const std::vector<AdvIndexEntry>& entries, const uint8_t* data, size_t size, int64_t start) {
  static constexpr uint8_t kMagic[4] = {0xFF, 0x22, 0x01, 0xEE};
  for (size_t i = 0; i < entries.size(); ++i) {
    const int64_t offset = entries[i].frameOffset;
    FuzzCheck(offset >= start && offset + 13 <= static_cast<int64_t>(size), "an entry lies inside the scanned bytes");
    FuzzCheck(std::memcmp(data + offset, kMagic, 4) == 0, "an entry begins with the frame magic");
    if (i > 0) FuzzCheck(offset >= entries[i - 1].frameOffset + 13, "entries do not overlap their fields");
  }
}

void CheckFastSkipsTrustedPixels(const std::vector<AdvIndexEntry>& fast, const uint8_t* data, size_t size,
                                 uint32_t largest) {
  for (size_t i = 0; i + 1 < fast.size(); ++i) {
    const int64_t pixelEnd = AdvScanReference::TrustedPixelEnd(data, size, fast[i].frameOffset, largest);
    if (pixelEnd >= 0) FuzzCheck(fast[i + 1].frameOffset >= pixelEnd, "no magic is taken inside trusted pixel data");
  }
}

// True when the slow scan's records could not mislead the fast one: no slow
// entry begins inside the trusted pixel data of another, and no magic is half
// read where that pixel data ends. A recording with its index removed is so.
bool SlowRecordsAreClean(const std::vector<AdvIndexEntry>& slow, const uint8_t* data, size_t size, uint32_t largest) {
  for (size_t i = 0; i < slow.size(); ++i) {
    const int64_t pixelEnd = AdvScanReference::TrustedPixelEnd(data, size, slow[i].frameOffset, largest);
    if (pixelEnd < 0) continue;
    if (i + 1 < slow.size() && slow[i + 1].frameOffset < pixelEnd) return false;
    if (AdvScanReference::EndsInsideMagic(data, slow[i].frameOffset + 13, pixelEnd)) return false;
  }
  return true;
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
  const int64_t start = file.systemMetadataOffset;
  const uint32_t largest = file.LargestDataLength();
  std::vector<AdvIndexEntry> found[2];
  for (bool fast : {false, true}) {
    const std::vector<AdvIndexEntry> expected =
        WithoutCutRecords(AdvScanReference::Scan(data, size, start, fast, largest), data, size, file);
    FuzzCheck(file.RecoverIndex(access, fast).ok(), "recovery always succeeds");
    FuzzCheck(file.frameCount() == file.mainIndex().size(), "the frame count is the number of frames found");
    CheckSameEntries(file.mainIndex(), expected);
    CheckOnMagics(file.mainIndex(), data, size, start);
    if (!file.mainIndex().empty()) {
      FuzzCheck(!AdvScanReference::RecordIsCutShort(data, size, file.mainIndex().back().frameOffset,
                                                     file.statusTags()),
                "the last record kept is whole");
    }
    if (fast) CheckFastSkipsTrustedPixels(file.mainIndex(), data, size, largest);
    if (header.code() == AdvResult::kIndexTablesMissing) {
      FuzzCheck(file.calibrationIndex().empty(), "recovery leaves the calibration index empty");
    }
    found[fast ? 1 : 0] = file.mainIndex();
    FrameSweep::Run(file, access);
  }
  if (SlowRecordsAreClean(AdvScanReference::Scan(data, size, start, false, largest), data, size, largest)) {
    CheckSameEntries(found[1], found[0]);
  }
  return 0;
}
