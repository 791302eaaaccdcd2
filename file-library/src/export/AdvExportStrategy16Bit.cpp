#include "AdvExportStrategy16Bit.h"

#include "AdvFrame.h"
#include "BaseWriter.h"

namespace libtavrinfile {

AdvExportStrategy16Bit::AdvExportStrategy16Bit() = default;

AdvExportStrategy16Bit::~AdvExportStrategy16Bit() = default;

void AdvExportStrategy16Bit::SetWriter(std::unique_ptr<BaseWriter> writer) { writer_ = std::move(writer); }

int32_t AdvExportStrategy16Bit::CheckFrameTarget(int64_t) { return kSuccess; }

int32_t AdvExportStrategy16Bit::WriteFrame() {
  const AdvFrame* frame = ExportedFrame();
  if (frame == nullptr) return Fail(kFail, "The frame read has no image");
  if (const int32_t refused = CheckFrameTarget(int64_t{writer_->GetFrameCount()} + 1); refused != kSuccess) {
    return refused;
  }
  // Values kept as recorded need no copy: the frame goes out as read. The
  // rows stay in the frame's own order; each writer was told so when opened.
  const uint16_t* pixels = frame->pixels.data();
  if (!IdentityMapping()) {
    MapPixels(frame->pixels.data(), FrameBuffer16(), size_t{Width()} * Height());
    pixels = FrameBuffer16();
  }
  if (!writer_->AddFrame(pixels, frame->dataLength, ExportedFrameTicks())) return Fail(kFail, writer_->ErrorText());
  return kSuccess;
}

int32_t AdvExportStrategy16Bit::Finish() {
  if (!writer_->StopRecording()) return Fail(kFail, writer_->ErrorText());
  return kSuccess;
}

}  // namespace libtavrinfile
