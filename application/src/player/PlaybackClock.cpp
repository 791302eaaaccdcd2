/*
 * Works out which frame is due from the milliseconds since Start; Target reads that start and
 * resets it to frame 0 when the file runs out.
 */
#include "PlaybackClock.h"

void PlaybackSchedule::Start(int64_t nowMs, int32_t startFrame, int32_t periodMs) {
  startTime_ = nowMs;
  startFrame_ = startFrame;
  period_ = periodMs;
}

int32_t PlaybackSchedule::Target(int64_t nowMs, int32_t frameCount) {
  const int64_t elapsed = nowMs > startTime_ ? nowMs - startTime_ : 0;
  const int64_t period = period_ > 0 ? period_ : kFallbackPeriodMs;
  // For example, start frame 5, a period of 40 ms and 120 ms elapsed give 120 / 40 + 5 = frame 8.
  const int64_t target = elapsed / period + startFrame_;
  if (target > frameCount) {
    Start(nowMs, 0, period_);
    return 0;
  }
  return static_cast<int32_t>(target);
}
