/*
 * Decides, by reading the injected clock, whether another frame fits into the current tick,
 * predicting the next frame's cost from the one just exported.
 */
#include "ExportTickBudget.h"

#include <utility>

std::chrono::nanoseconds ExportTickBudget::SteadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

ExportTickBudget::ExportTickBudget(Clock clock, std::chrono::nanoseconds budget)
    : clock_(std::move(clock)), budget_(budget) {}

void ExportTickBudget::StartTick() {
  tickStart_ = clock_();
  frameStart_ = tickStart_;
}

bool ExportTickBudget::AnotherFrameFits() {
  const std::chrono::nanoseconds now = clock_();
  const std::chrono::nanoseconds lastFrame = now - frameStart_;
  frameStart_ = now;
  // For example, with a 30 ms budget, 22 ms used and a last frame of 7 ms, 22 + 7 = 29 ≤ 30, so
  // another frame is exported.
  return (now - tickStart_) + lastFrame <= budget_;
}
