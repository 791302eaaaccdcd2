#pragma once

#include <cstdint>
#include <memory>

#include "AdvExportStrategy.h"

namespace libtavrinbase {
class DurableFile;
}

namespace libtavrinfile {

class VideoExportService;

// Exports to an H.264 MP4: each frame as the player renders it (through the
// preprocessor, which is required), with the star tracker measuring the
// frame first so that markers linked to it follow the star. The first frame
// starts at 0 and the others at their start times after it; each lasts the
// source's average frame interval. A time scale above 1 stretches the
// timeline: the nominal frame rate falls by that factor and frame k starts
// at k x interval x scale.
//
// Failure codes of the encoder are FFmpeg's (negative);
// LastErrorText() holds FFmpeg's text for them.
class AdvExportStrategyMp4 : public AdvExportStrategy {
 public:
  static constexpr int32_t kMinBitRateKbit = 1000;
  static constexpr int32_t kMaxBitRateKbit = 20000;
  static constexpr int32_t kDefaultBitRateKbit = 5000;

  // mfStartedByHost is kept for hosts that manage the platform encoder
  // themselves; the FFmpeg encoder needs no start-up, so it changes nothing.
  AdvExportStrategyMp4(int32_t mfStartedByHost, int32_t bitRateKbit);
  ~AdvExportStrategyMp4() override;

  // The nominal frame interval in milliseconds for a source interval and a
  // time scale; never 0 (sources faster than 1000 frames per second get 1).
  static uint32_t FrameIntervalMs(int64_t sourceIntervalUs, int32_t timeScale);

  bool MediaFoundationStartedByHost() const { return mfStartedByHost_ != 0; }
  int32_t BitRateKbit() const { return bitRateKbit_; }

 protected:
  int32_t OpenTarget() override;
  int32_t WriteFrame() override;
  int32_t Finish() override;

 private:
  int32_t EncoderFailure(int32_t code);

  static constexpr int64_t kTicksPerUs = 10;

  int32_t mfStartedByHost_;
  int32_t bitRateKbit_;
  // The encoder writes the partial file by its name; declared before the
  // service, so that the service has closed it when it is discarded.
  std::unique_ptr<libtavrinbase::DurableFile> output_;
  std::unique_ptr<VideoExportService> service_;
  // The source's average frame interval in 100-ns units.
  int64_t frameIntervalTicks_ = 0;
};

}  // namespace libtavrinfile
