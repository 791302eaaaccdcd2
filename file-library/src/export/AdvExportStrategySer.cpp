#include "AdvExportStrategySer.h"

#include <memory>

#include "IRecording.h"
#include "SerWriter.h"

namespace libtavrinfile {

AdvExportStrategySer::AdvExportStrategySer() = default;

AdvExportStrategySer::~AdvExportStrategySer() = default;

int32_t AdvExportStrategySer::OpenTarget() {
  auto writer = std::make_unique<SerWriter>(this);
  SerWriter& ser = *writer;
  SetWriter(std::move(writer));
  ser.ReserveFrames(uint64_t{LastFrame()} - FirstFrame() + 1);
  // A SER without a trailer says its times are unknown, as the source's are.
  if (!Source().HasFrameTimes()) ser.LeaveOutTimes();
  if (!ser.Configure(TargetPath(), Width(), Height(), 16)) return Fail(kAccessDenied, ser.ErrorText());
  if (!ser.StartRecording()) return Fail(kFail, ser.ErrorText());
  return kSuccess;
}

}  // namespace libtavrinfile
