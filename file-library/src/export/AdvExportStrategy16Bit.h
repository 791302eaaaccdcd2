#pragma once

#include <cstdint>
#include <memory>

#include "AdvExportStrategy.h"

namespace libtavrinfile {

class BaseWriter;

// The exports that write every frame as 16-bit values through the pixel
// mapping (SER, FITS) share the frame loop and the finish; a subclass opens
// its writer in OpenTarget and may refuse a frame's target first.
class AdvExportStrategy16Bit : public AdvExportStrategy {
 public:
  ~AdvExportStrategy16Bit() override;

 protected:
  AdvExportStrategy16Bit();

  int32_t WriteFrame() final;
  int32_t Finish() final;

  // Called with the next frame's number in the target (from 1) before it is
  // written; anything but kSuccess fails the export.
  virtual int32_t CheckFrameTarget(int64_t targetFrameNumber);

  // The writer OpenTarget made, owned from then on.
  void SetWriter(std::unique_ptr<BaseWriter> writer);

 private:
  std::unique_ptr<BaseWriter> writer_;
};

}  // namespace libtavrinfile
