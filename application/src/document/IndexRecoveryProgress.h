#pragma once

#include <cstdint>

#include "IRecoveryProgress.h"

class IProgressWindow;

// Shows an index recovery scan in a progress window: bytes scanned of the
// file's size and frames found; the window's Cancel stops the scan.
class IndexRecoveryProgress : public libtavrinfile::IRecoveryProgress {
 public:
  IndexRecoveryProgress(IProgressWindow& window, int64_t bytesBetweenReports);

  bool OnRecoveryProgress(int64_t bytesScanned, int64_t fileSize, int64_t framesFound) override;
  int64_t BytesBetweenReports() const override { return bytesBetweenReports_; }

 private:
  IProgressWindow& window_;
  int64_t bytesBetweenReports_;
};
