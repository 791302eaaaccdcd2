#pragma once

#include <cstdint>

#include <QElapsedTimer>

// Where playback takes the time from: a monotonic clock in milliseconds, so
// that a change of the wall clock never makes playback jump. Tests give the
// view a clock they advance by hand.
class IPlaybackClock {
 public:
  virtual ~IPlaybackClock() = default;
  virtual int64_t NowMilliseconds() const = 0;
};

class SteadyPlaybackClock : public IPlaybackClock {
 public:
  SteadyPlaybackClock() { timer_.start(); }
  int64_t NowMilliseconds() const override { return timer_.elapsed(); }

 private:
  QElapsedTimer timer_;
};

// Which frame is due while playing: playback follows the clock from the
// frame and time at which play was pressed, one frame per period, skipping
// frames whose time has passed, and starts again at frame 0 one period after
// the last frame.
class PlaybackSchedule {
 public:
  // Used when the exposure is below a millisecond.
  static constexpr int32_t kFallbackPeriodMs = 100;

  // Whole milliseconds of an exposure given in nanoseconds.
  static int32_t PeriodFromExposure(uint32_t exposureNs) { return static_cast<int32_t>(exposureNs / 1'000'000u); }

  void Start(int64_t nowMs, int32_t startFrame, int32_t periodMs);
  // The frame index due at nowMs for a file of frameCount frames. A target
  // beyond the count restarts the schedule at frame 0 from nowMs.
  int32_t Target(int64_t nowMs, int32_t frameCount);

  int32_t startFrame() const { return startFrame_; }
  int32_t period() const { return period_; }

 private:
  int64_t startTime_ = 0;
  int32_t startFrame_ = 0;
  int32_t period_ = kFallbackPeriodMs;
};
