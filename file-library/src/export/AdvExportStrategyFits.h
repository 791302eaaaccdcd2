#pragma once

#include <cstdint>
#include <memory>

#include "AdvExportStrategy.h"

namespace libtavrinfile {

class FitsSequenceWriter;

// Exports to a numbered series of FITS files, one per frame: the target path
// is the file-name pattern with "[FRAMENR]", which becomes 00001 for the
// first exported frame. Pixels go through the 16-bit mapping; each file's
// data starts with the frame's first row. A file that cannot be written
// fails the export with the FITS error in LastErrorText().
class AdvExportStrategyFits : public AdvExportStrategy {
 public:
  AdvExportStrategyFits();
  ~AdvExportStrategyFits() override;

 protected:
  int32_t OpenTarget() override;
  int32_t WriteFrame() override;
  int32_t Finish() override;
  // Any file of the series that would be the source.
  bool TargetIsSource() const override;

 private:
  std::unique_ptr<FitsSequenceWriter> writer_;
};

}  // namespace libtavrinfile
