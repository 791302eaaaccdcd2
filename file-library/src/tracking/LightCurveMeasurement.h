#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AdvResult.h"
#include "LightCurveTimes.h"
#include "Photometry.h"

class AdvFrame;

namespace libtavrinfile {

class FramePipeline;
class IRecording;

// One measured frame of a light curve.
struct LightCurvePoint {
  int32_t frameIndex = 0;    // counted from 0
  // ns since 2010-01-01 00:00:00 UTC: mid-exposure, or the frame's start
  // where the recording stores no exposure; kUnknownLightCurveTime when the
  // recording holds no frame times (see LightCurveMeasurement::times()).
  int64_t midTimestamp = 0;
  PhotometryFrame measured;
};

// Measures a range of frames with Photometry on a thread of its own, the
// frames read ahead by a FramePipeline with readers of its own: the
// caller's recording is only read while Start runs, so the caller may close
// its file or read other frames meanwhile.
//
// The thread touches nothing outside this object but the request's progress
// call. The caller polls FramesDone() for progress and Finished() for the
// end, or has the progress call told and waits; then it takes the result.
// Cancel() or destruction stops the thread after the frame it is on and
// joins it. A frame that cannot be read or measured ends the measurement:
// a curve with a hole would pass for a whole one.
class LightCurveMeasurement {
 public:
  struct Request {
    uint32_t firstIndex = 0;  // 0-based, inclusive
    uint32_t lastIndex = 0;   // 0-based, inclusive
    PhotometrySettings settings;  // saturationLevel is taken from the file
    std::vector<StarPosition> stars;  // in frame firstIndex, the target first
    uint32_t workerCount = 0;  // readers; 0: one per core
    // Called on the measuring thread after each frame with the number of
    // frames done; it may touch only what the caller leaves alone until
    // Wait() returns. Optional.
    std::function<void(uint32_t framesDone)> progress;
  };

  // Why Start refused: the text, and the photometry's code when the
  // settings or the stars were refused (Photometry::kOk otherwise).
  struct Refusal {
    std::string text;
    int32_t photometryResult = Photometry::kOk;
  };

  // The frame that ended a failed measurement: the reader's result when it
  // could not be read, the photometry's code when it could not be measured.
  struct Failure {
    int32_t frameIndex = -1;  // counted from 0
    AdvResult read;
    int32_t photometryResult = Photometry::kOk;
  };

  enum class Outcome { kRunning, kDone, kCancelled, kFailed };

  // Checks the request against `source` and starts measuring; null with
  // `error` set when the range, the settings or the stars are unusable or
  // the recording cannot be opened again.
  static std::unique_ptr<LightCurveMeasurement> Start(const IRecording& source, Request request, std::string& error);
  static std::unique_ptr<LightCurveMeasurement> Start(const IRecording& source, Request request, Refusal& refusal);

  // The camera's full scale: as an ADV image section states it, 8 bits for
  // byte samples, 16 bits otherwise.
  static uint32_t SaturationLevel(const IRecording& recording);

  LightCurveMeasurement(const LightCurveMeasurement&) = delete;
  LightCurveMeasurement& operator=(const LightCurveMeasurement&) = delete;
  ~LightCurveMeasurement();

  void Cancel();
  bool Finished() const { return finished_.load(std::memory_order_acquire); }
  uint32_t FramesDone() const { return framesDone_.load(std::memory_order_relaxed); }
  uint32_t FrameCount() const { return request_.lastIndex - request_.firstIndex + 1; }
  const Request& request() const { return request_; }

  // Joins the thread (at once when Finished()) and tells how it ended; the
  // points and the error are the caller's from then on.
  Outcome Wait();
  // Every frame of the range in order after kDone; the frames measured
  // before the stop otherwise.
  const std::vector<LightCurvePoint>& points() const { return points_; }
  std::vector<LightCurvePoint> TakePoints() { return std::move(points_); }
  // Why it failed (kFailed), in words and in parts.
  const std::string& error() const { return error_; }
  const Failure& failure() const { return failure_; }
  // Which time the points carry: start times as soon as one frame had no
  // mid-exposure time. Read after Wait().
  LightCurveTimes times() const { return times_; }

 private:
  LightCurveMeasurement(Request request, std::unique_ptr<FramePipeline> pipeline, int32_t width, int32_t height);
  void Run();
  // The time a frame's point carries (on the measuring thread).
  int64_t PointTime(const AdvFrame& frame);

  Request request_;
  std::unique_ptr<FramePipeline> pipeline_;  // used by the thread only
  std::unique_ptr<Photometry> photometry_;
  int32_t width_;
  int32_t height_;
  std::vector<LightCurvePoint> points_;
  std::string error_;
  Failure failure_;
  Outcome outcome_ = Outcome::kRunning;
  // What the recording says about its frames' times, and what the points got.
  bool timesKnown_ = true;
  LightCurveTimes times_ = LightCurveTimes::kMidExposure;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> finished_{false};
  std::atomic<uint32_t> framesDone_{0};
  std::thread thread_;
};

}  // namespace libtavrinfile
