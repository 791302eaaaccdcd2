#include "AdvExportStrategySer.h"

#include "AdvFile.h"
#include "AdvFrame.h"
#include "SerWriter.h"

namespace libtavrinfile {

AdvExportStrategySer::AdvExportStrategySer() = default;

AdvExportStrategySer::~AdvExportStrategySer() = default;

int32_t AdvExportStrategySer::OpenTarget() {
  writer_ = std::make_unique<SerWriter>(this);
  writer_->ReserveFrames(uint64_t{LastFrame()} - FirstFrame() + 1);
  if (!writer_->Configure(TargetPath(), Width(), Height(), 16)) return Fail(kAccessDenied, writer_->ErrorText());
  if (!writer_->StartRecording()) return Fail(kFail, writer_->ErrorText());
  return kSuccess;
}

int32_t AdvExportStrategySer::WriteFrame() {
  const AdvFrame* frame = ExportedFrame();
  if (frame == nullptr) return Fail(kFail, "The frame read has no image");
  // Values kept as recorded need no copy: the frame goes out as read.
  const uint16_t* pixels = frame->pixels.data();
  if (!IdentityMapping()) {
    MapPixels(frame->pixels.data(), FrameBuffer16(), size_t{Width()} * Height());
    pixels = FrameBuffer16();
  }
  if (!writer_->AddFrame(pixels, frame->dataLength, ExportedFrameTicks())) return Fail(kFail, writer_->ErrorText());
  return kSuccess;
}

int32_t AdvExportStrategySer::Finish() {
  if (!writer_->StopRecording()) return Fail(kFail, writer_->ErrorText());
  return kSuccess;
}

}  // namespace libtavrinfile
