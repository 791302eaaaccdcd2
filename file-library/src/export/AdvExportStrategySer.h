#pragma once

#include <cstdint>
#include <memory>

#include "AdvExportStrategy.h"

namespace libtavrinfile {

class SerWriter;

// Exports to a SER video: every frame through the 16-bit mapping, with its
// start time as the frame's timestamp.
class AdvExportStrategySer : public AdvExportStrategy {
 public:
  AdvExportStrategySer();
  ~AdvExportStrategySer() override;

 protected:
  int32_t OpenTarget() override;
  int32_t WriteFrame() override;
  int32_t Finish() override;

 private:
  std::unique_ptr<SerWriter> writer_;
};

}  // namespace libtavrinfile
