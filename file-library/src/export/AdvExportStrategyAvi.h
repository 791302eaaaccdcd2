#pragma once

#include <cstdint>
#include <memory>

#include "AdvExportStrategy.h"

namespace libtavrinfile {

class AviWriter;

// Exports to an 8-bit palettised AVI: each frame as the player renders it
// (through the preprocessor, which is required), in greys and the player's
// overflow and marker colours (AviPalette), at the source's average frame
// interval. An export whose file would pass the format's 4 GiB limit is
// refused at Start, before anything is written.
class AdvExportStrategyAvi : public AdvExportStrategy {
 public:
  AdvExportStrategyAvi();
  ~AdvExportStrategyAvi() override;

 protected:
  int32_t OpenTarget() override;
  int32_t WriteFrame() override;
  int32_t Finish() override;

 private:
  std::unique_ptr<AviWriter> writer_;
};

}  // namespace libtavrinfile
