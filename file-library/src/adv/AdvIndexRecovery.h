#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "AdvFile.h"
#include "RecoveryTrace.h"

class FileAccess;

namespace libtavrinfile {

class IRecoveryProgress;

// Rebuilds a main index by scanning a file for frame magics (FF 22 01 EE).
// The slow method examines every byte. The fast method reads each record's
// data length after its magic and goes on right after that record's pixel
// data, so it reads a few dozen bytes per record whatever the frame sizes,
// and never takes a magic-like run inside pixel data for a frame. A data
// length that no frame can have sends it on byte by byte, as the slow method.
class AdvIndexRecovery {
 public:
  static constexpr uint32_t kAnyDataLength = std::numeric_limits<uint32_t>::max();

  // Progress traces go to `trace` (a null stream is silence). The fast method
  // trusts data lengths up to `largestDataLength` (and never past the end of
  // the file). `progress` (optional, not owned) hears how far the scan has
  // come and may cancel it.
  explicit AdvIndexRecovery(RecoveryTrace trace, uint32_t largestDataLength = kAnyDataLength,
                            IRecoveryProgress* progress = nullptr)
      : trace_(trace), largestDataLength_(largestDataLength), progress_(progress) {}

  // Scans from `start` to the end of the file and returns one entry per
  // frame record found, whatever its stream id; nothing when cancelled.
  std::vector<AdvIndexEntry> Scan(FileAccess& access, int64_t start, bool fast);
  // True when the progress receiver stopped the last Scan.
  bool cancelled() const { return cancelled_; }

 private:
  std::vector<AdvIndexEntry> Cancel(bool lineOpen);

  RecoveryTrace trace_;
  uint32_t largestDataLength_;
  IRecoveryProgress* progress_;
  bool cancelled_ = false;
};

}  // namespace libtavrinfile
