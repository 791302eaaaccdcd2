/*
 * Starts and runs a light-curve measurement. Start checks the frame range, takes the saturation
 * level from the recording, starts Photometry on the request's stars and opens a FramePipeline for
 * the range, then launches a thread that runs Run. Run takes frames from the pipeline one at a
 * time, gives each a time through PointTime, measures it and appends a point. It stops when
 * cancelled, when the pipeline has nothing more, or at the first frame that cannot be read or
 * measured. The caller reads only finished_ and framesDone_ while the thread runs, and reads
 * everything else after Wait, or after Finished has returned true.
 */
#include "LightCurveMeasurement.h"

#include <charconv>
#include <cmath>
#include <new>
#include <system_error>

#include "AdvFile.h"
#include "FramePipeline.h"
#include "IRecording.h"

namespace libtavrinfile {

// Recordings other than ADV get a level from their bit depth alone. An ADV file's
// IMAGE-MAX-PIXEL-VALUE tag is used when it parses as one number from 1 to 65535; anything else
// gives 65535.
uint32_t LightCurveMeasurement::SaturationLevel(const IRecording& recording) {
  const AdvFile* file = recording.AdvSource();
  // SER and FITS declare depths that cameras do not keep to, so only a byte
  // sample has a full scale below 16 bits.
  if (file == nullptr) return recording.BitDepth() <= 8 ? 255 : 65535;
  // from_chars stops at the first character that is not part of the number, so a tag like "4095 "
  // fails the end == last test and falls through to 65535. The leading '+' is skipped because
  // from_chars does not accept one.
  if (const std::string* tag = file->imageTags().Find("IMAGE-MAX-PIXEL-VALUE"); tag != nullptr) {
    double level = 0.0;
    const char* first = tag->data();
    const char* last = tag->data() + tag->size();
    if (first != last && *first == '+') ++first;
    const auto [end, problem] = std::from_chars(first, last, level);
    if (problem == std::errc() && end == last && std::isfinite(level) && level >= 1.0 && level <= 65535.0) {
      // A fractional level is cut toward zero: 4095.9 gives 4095.
      return static_cast<uint32_t>(level);
    }
  }
  return 65535;
}

std::unique_ptr<LightCurveMeasurement> LightCurveMeasurement::Start(const IRecording& source, Request request,
                                                                    std::string& error) {
  // This overload keeps only the text and drops the photometry code.
  Refusal refusal;
  std::unique_ptr<LightCurveMeasurement> measurement = Start(source, std::move(request), refusal);
  if (!measurement) error = std::move(refusal.text);
  return measurement;
}

std::unique_ptr<LightCurveMeasurement> LightCurveMeasurement::Start(const IRecording& source, Request request,
                                                                    Refusal& refusal) {
  std::string& error = refusal.text;
  const uint32_t count = source.FrameCount();
  // The range is 0-based and inclusive, but the message counts from 1. Widening to int64 keeps
  // lastIndex + 1 from wrapping at the uint32 maximum.
  if (count == 0 || request.firstIndex > request.lastIndex || request.lastIndex >= count) {
    error = "Frames " + std::to_string(int64_t{request.firstIndex} + 1) + " to " +
            std::to_string(int64_t{request.lastIndex} + 1) + " are not within the recording's 1 to " +
            std::to_string(count);
    return nullptr;
  }
  // The caller's saturationLevel is overwritten before Photometry sees the settings, so every
  // later measurement uses the file's full scale.
  request.settings.saturationLevel = SaturationLevel(source);
  const auto width = static_cast<int32_t>(source.Width());
  const auto height = static_cast<int32_t>(source.Height());
  auto photometry = std::make_unique<Photometry>();
  // Photometry starts before the pipeline opens, so bad settings or stars are refused without
  // opening the recording again.
  if (const int32_t started = photometry->Start(request.settings, request.stars, width, height);
      started != Photometry::kOk) {
    error = Photometry::ResultText(started);
    refusal.photometryResult = started;
    return nullptr;
  }
  std::unique_ptr<FramePipeline> pipeline =
      FramePipeline::Open(source, request.firstIndex, request.lastIndex - request.firstIndex + 1,
                          request.workerCount, error);
  if (!pipeline) return nullptr;
  std::unique_ptr<LightCurveMeasurement> measurement(
      new LightCurveMeasurement(std::move(request), std::move(pipeline), width, height));
  // These members are set before the thread exists. Starting a thread synchronises with everything
  // done before it, so Run sees them without atomics.
  measurement->photometry_ = std::move(photometry);
  measurement->timesKnown_ = source.HasFrameTimes();
  if (!measurement->timesKnown_) measurement->times_ = LightCurveTimes::kUnknown;
  try {
    measurement->points_.reserve(measurement->FrameCount());
    // The thread holds a raw pointer. The destructor joins it before any member is destroyed, so
    // the object outlives every use of the pointer.
    measurement->thread_ = std::thread([raw = measurement.get()] { raw->Run(); });
  } catch (const std::bad_alloc&) {
    error = "Out of memory";
    // Returning null destroys the measurement. No thread was assigned, so the destructor has
    // nothing to join.
    return nullptr;
  } catch (const std::system_error&) {
    error = "Cannot start the measuring thread";
    return nullptr;
  }
  return measurement;
}

LightCurveMeasurement::LightCurveMeasurement(Request request, std::unique_ptr<FramePipeline> pipeline, int32_t width,
                                             int32_t height)
    : request_(std::move(request)), pipeline_(std::move(pipeline)), width_(width), height_(height) {}

LightCurveMeasurement::~LightCurveMeasurement() {
  Cancel();
  if (thread_.joinable()) thread_.join();
}

void LightCurveMeasurement::Cancel() { cancelled_.store(true, std::memory_order_relaxed); }

LightCurveMeasurement::Outcome LightCurveMeasurement::Wait() {
  if (thread_.joinable()) thread_.join();
  return outcome_;
}

// A zero midTimestamp means that frame has no mid-exposure time. One such frame switches times_ to
// kStart for the whole curve, while points measured earlier keep the times they got.
int64_t LightCurveMeasurement::PointTime(const AdvFrame& frame) {
  if (!timesKnown_) return kUnknownLightCurveTime;
  if (frame.midTimestamp != 0) return frame.midTimestamp;
  // SER stores only when a frame began: that time stands in for the
  // mid-exposure one it cannot give. An ADV copy of such a file carries the
  // same start times and no mid-exposure ones, so the two give the same
  // curve.
  times_ = LightCurveTimes::kStart;
  return frame.startTimestamp;
}

void LightCurveMeasurement::Run() {
  Outcome outcome = Outcome::kDone;
  // The number of pixels every delivered frame must hold at least. It is computed in size_t, so
  // large frames cannot overflow int32.
  const size_t framePixels = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  FramePipeline::Delivery delivery;
  for (uint32_t done = 0; done < FrameCount(); ++done) {
    // The flag is checked before each frame, so a cancelled run stops between frames.
    if (cancelled_.load(std::memory_order_relaxed)) {
      outcome = Outcome::kCancelled;
      break;
    }
    // A pipeline that delivers nothing before the range is done is reported as cancelled, not
    // failed.
    if (!pipeline_->Next(delivery)) {
      outcome = Outcome::kCancelled;
      break;
    }
    const std::string number = std::to_string(int64_t{delivery.frameIndex} + 1);
    // A missing frame, a read error or a frame with fewer than width*height pixels ends the run.
    // failure_ keeps the reader's result, and photometryResult stays kOk.
    if (delivery.frame == nullptr || !delivery.result.ok() || delivery.frame->pixels.size() < framePixels) {
      failure_.frameIndex = delivery.frameIndex;
      failure_.read = delivery.result;
      error_ = "Frame " + number + " cannot be read: " + delivery.reason +
               ". Measure the frames before and after it on their own.";
      outcome = Outcome::kFailed;
      break;
    }
    LightCurvePoint point;
    point.frameIndex = delivery.frameIndex;
    point.midTimestamp = PointTime(*delivery.frame);
    // The size check above ensures the buffer holds at least width_ * height_ values.
    const int32_t status = photometry_->Measure(delivery.frame->pixels.data(), width_, height_, point.measured);
    if (status != Photometry::kOk) {
      failure_.frameIndex = delivery.frameIndex;
      failure_.photometryResult = status;
      error_ = "Frame " + number + ": " + Photometry::ResultText(status);
      outcome = Outcome::kFailed;
      break;
    }
    points_.push_back(point);
    // framesDone_ is stored after the point is appended, and progress receives the same count.
    framesDone_.store(done + 1, std::memory_order_relaxed);
    if (request_.progress) request_.progress(done + 1);
  }
  // The pipeline's consumer is this thread: it is stopped and joined here.
  pipeline_.reset();
  outcome_ = outcome;
  // This release store pairs with the acquire load in Finished(). A caller that sees true also
  // sees outcome_, points_, error_, failure_ and times_ as Run left them.
  finished_.store(true, std::memory_order_release);
}

}  // namespace libtavrinfile
