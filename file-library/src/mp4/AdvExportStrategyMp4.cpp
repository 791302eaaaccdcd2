#include "AdvExportStrategyMp4.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "AdvFile.h"
#include "AdvFrame.h"
#include "DurableFile.h"
#include "IFramePreprocessor.h"
#include "IRecording.h"
#include "VideoExportService.h"

namespace libtavrinfile {

namespace {

// The interval of a damaged file can be absurdly long; its stretched times
// stop at the largest value instead of wrapping.
int64_t SaturatedProduct(int64_t a, int64_t b) {
  int64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<int64_t>::max() : product;
}

}  // namespace

AdvExportStrategyMp4::AdvExportStrategyMp4(int32_t mfStartedByHost, int32_t bitRateKbit)
    : mfStartedByHost_(mfStartedByHost), bitRateKbit_(bitRateKbit) {}

AdvExportStrategyMp4::~AdvExportStrategyMp4() = default;

uint32_t AdvExportStrategyMp4::FrameIntervalMs(int64_t sourceIntervalUs, int32_t timeScale) {
  const uint64_t micros = static_cast<uint32_t>(sourceIntervalUs);
  const uint64_t scaled = timeScale > 1 ? micros * static_cast<uint64_t>(timeScale) : micros;
  const uint64_t milliseconds = scaled / 1000u;
  // 0 ms would be a frame rate with denominator 0.
  return static_cast<uint32_t>(std::clamp<uint64_t>(milliseconds, 1, std::numeric_limits<uint32_t>::max()));
}

int32_t AdvExportStrategyMp4::EncoderFailure(int32_t code) {
  return Fail(code, "Encoding " + TargetPath() + " failed: " + VideoExportService::ErrorText(code));
}

int32_t AdvExportStrategyMp4::OpenTarget() {
  if (Preprocessor() == nullptr) return Fail(kInvalidArgument, "An MP4 export needs a frame renderer");
  if (bitRateKbit_ <= 0) return Fail(kInvalidArgument, "The bit rate must be positive");
  output_ = std::make_unique<libtavrinbase::DurableFile>();
  if (!output_->Create(TargetPath())) {
    return Fail(kAccessDenied, "Cannot create " + TargetPath() + ": " + std::strerror(output_->error()));
  }
  service_ = std::make_unique<VideoExportService>();
  const int64_t intervalUs = AverageFrameIntervalUs();
  frameIntervalTicks_ = intervalUs * kTicksPerUs;
  const uint32_t intervalMs = FrameIntervalMs(intervalUs, TimeScale());
  const uint32_t bitRate = static_cast<uint32_t>(bitRateKbit_) * 1024u;
  const int32_t result = service_->Initialize(output_->writePath(), Width(), Height(), intervalMs, bitRate);
  return result < 0 ? EncoderFailure(result) : result;
}

int32_t AdvExportStrategyMp4::WriteFrame() {
  const AdvFrame* frame = ExportedFrame();
  if (frame == nullptr) return Fail(kFail, "The frame read has no image");
  const auto width = static_cast<int32_t>(Width());
  const auto height = static_cast<int32_t>(Height());
  Preprocessor()->SetFrameNumber(frame->frameIndex + 1);
  Preprocessor()->Preprocess(frame->pixels.data(), FrameBuffer(), width, height, true);

  // A frame is shown from its start until the next one starts: the first at
  // 0, each for the frame interval (the exposure may be shorter), so that
  // the video lasts frames x interval, stretched by the time scale.
  int64_t sampleTime = RelativeEndTime() - ExposureTime();
  int64_t duration = frameIntervalTicks_;
  // Without frame times (a SER without its trailer, a FITS without dates)
  // every frame would start at 0 and be crowded into the first instant:
  // they follow each other at the assumed interval instead.
  if (TimeScale() > 1 || !Source().HasFrameTimes()) {
    duration = SaturatedProduct(frameIntervalTicks_, TimeScale());
    sampleTime = SaturatedProduct(int64_t{CurrentFrame() - FirstFrame()}, duration);
  }
  const int32_t result = service_->WriteVideoFrame(FrameBuffer(), sampleTime, duration);
  return result < 0 ? EncoderFailure(result) : result;
}

int32_t AdvExportStrategyMp4::Finish() {
  const int32_t result = service_->Close();
  if (result < 0) return EncoderFailure(result);
  if (!output_->Commit()) {
    return Fail(kFail, "Cannot finish " + TargetPath() + ": " + std::strerror(output_->error()));
  }
  return kSuccess;
}

}  // namespace libtavrinfile
