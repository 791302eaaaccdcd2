#pragma once

#include <cstdint>

#include "AdvExportStrategy16Bit.h"

namespace libtavrinfile {

// Exports to a numbered series of FITS files, one per frame: the target path
// is the file-name pattern with "[FRAMENR]", which becomes 00001 for the
// first exported frame. Pixels go through the 16-bit mapping; each file's
// data starts with the frame's last row, the picture's bottom, as FITS
// readers expect. A file that cannot be written
// fails the export with the FITS error in LastErrorText().
class AdvExportStrategyFits : public AdvExportStrategy16Bit {
 public:
  AdvExportStrategyFits();
  ~AdvExportStrategyFits() override;

 protected:
  int32_t OpenTarget() override;
  // Each file of the series is checked against the source before it is
  // written, so that a link under another name is caught too.
  int32_t CheckFrameTarget(int64_t targetFrameNumber) override;
  // Any file of the series that would be the source.
  bool TargetIsSource() const override;
};

}  // namespace libtavrinfile
