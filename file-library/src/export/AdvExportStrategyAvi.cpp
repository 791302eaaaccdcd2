/*
 * Hands each exported frame to an AviWriter as the player renders it. OpenTarget requires a
 * preprocessor and refuses a frame range whose whole file would pass the AVI size limit, then
 * creates, configures and starts the writer. WriteFrame renders each frame into FrameBuffer and
 * adds it, and Finish stops the recording. writer_ is created only in OpenTarget after both checks
 * pass, so WriteFrame and Finish depend on OpenTarget having succeeded first.
 */
#include "AdvExportStrategyAvi.h"

#include "AdvFile.h"
#include "AdvFrame.h"
#include "AviWriter.h"
#include "IFramePreprocessor.h"

namespace libtavrinfile {

AdvExportStrategyAvi::AdvExportStrategyAvi() = default;

AdvExportStrategyAvi::~AdvExportStrategyAvi() = default;

int32_t AdvExportStrategyAvi::OpenTarget() {
  if (Preprocessor() == nullptr) return Fail(kInvalidArgument, "An AVI export needs a frame renderer");
  // The range is inclusive and counted in 64 bits so that it cannot wrap; frames 0 to 99 give 100.
  const uint64_t frames = uint64_t{LastFrame()} - FirstFrame() + 1;
  if (AviWriter::FileSize(Width(), Height(), frames) > AviWriter::kMaxFileSize) {
    return Fail(kInvalidArgument, "An AVI of " + std::to_string(frames) + " frames of " + std::to_string(Width()) +
                                      " x " + std::to_string(Height()) +
                                      " pixels would pass the format's 4 GiB limit; export fewer frames");
  }
  writer_ = std::make_unique<AviWriter>(this);
  writer_->SetMicrosecondsPerFrame(AverageFrameIntervalUs());
  if (!writer_->Configure(TargetPath(), Width(), Height(), 16)) return Fail(kAccessDenied, writer_->ErrorText());
  if (!writer_->StartRecording()) return Fail(kFail, writer_->ErrorText());
  return kSuccess;
}

int32_t AdvExportStrategyAvi::WriteFrame() {
  const AdvFrame* frame = ExportedFrame();
  if (frame == nullptr) return Fail(kFail, "The frame read has no image");
  // The renderer is given a 1-based number, so frame index 0 is shown as frame 1.
  Preprocessor()->SetFrameNumber(frame->frameIndex + 1);
  Preprocessor()->Preprocess(frame->pixels.data(), FrameBuffer(), static_cast<int32_t>(Width()),
                             static_cast<int32_t>(Height()), true);
  // AviWriter ignores the size and ticks; every frame lasts the average interval set at open.
  if (!writer_->AddFrame(FrameBuffer(), frame->dataLength, ExportedFrameTicks())) {
    return Fail(kFail, writer_->ErrorText());
  }
  return kSuccess;
}

int32_t AdvExportStrategyAvi::Finish() {
  if (!writer_->StopRecording()) return Fail(kFail, writer_->ErrorText());
  return kSuccess;
}

}  // namespace libtavrinfile
