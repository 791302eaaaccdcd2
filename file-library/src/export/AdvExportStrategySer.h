#pragma once

#include <cstdint>

#include "AdvExportStrategy16Bit.h"

namespace libtavrinfile {

// Exports to a SER video: every frame through the 16-bit mapping, with its
// start time as the frame's timestamp.
class AdvExportStrategySer : public AdvExportStrategy16Bit {
 public:
  AdvExportStrategySer();
  ~AdvExportStrategySer() override;

 protected:
  int32_t OpenTarget() override;
};

}  // namespace libtavrinfile
