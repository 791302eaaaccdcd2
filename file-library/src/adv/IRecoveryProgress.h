#pragma once

#include <cstdint>

namespace libtavrinfile {

// Receives the progress of an index recovery scan and decides whether it
// goes on. Called on the scanning thread, first when the scan begins, then
// each time it has moved on by at least BytesBetweenReports(), and last when
// it has reached the end of the file; the byte counts strictly increase.
class IRecoveryProgress {
 public:
  static constexpr int64_t kDefaultBytesBetweenReports = int64_t{4} << 20;

  virtual ~IRecoveryProgress() = default;

  // `bytesScanned`: the file position the scan has reached (at most
  // `fileSize`); `framesFound`: frame records found so far. Returning false
  // cancels the scan: RecoverIndex then returns AdvResult::kCancelled and
  // keeps the index it had.
  virtual bool OnRecoveryProgress(int64_t bytesScanned, int64_t fileSize, int64_t framesFound) = 0;

  // How far the scan moves between two reports; at least 1.
  virtual int64_t BytesBetweenReports() const { return kDefaultBytesBetweenReports; }
};

}  // namespace libtavrinfile
