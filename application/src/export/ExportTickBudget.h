#pragma once

#include <chrono>
#include <functional>

// How much of one timer tick an export may use before it hands the event
// loop back. Exporting one frame per tick caps the export at the timer's
// rate, far below what the writers manage; exporting the whole range at once
// would freeze the window. The tick keeps exporting while the time used so
// far plus the time the last frame took stays within the budget, so a tick
// overruns it by at most what one frame takes longer than the one before.
//
// The clock is injectable so that tests decide how long frames "take"; it
// is read once when the tick starts and once after every frame.
class ExportTickBudget {
 public:
  // Monotonic time since an arbitrary fixed point.
  using Clock = std::function<std::chrono::nanoseconds()>;
  // Long enough that the per-tick costs (progress repaint, event loop) are
  // small against the frames, short enough that a click or a repaint waits
  // no more than a few frames of a 60 Hz screen.
  static constexpr std::chrono::milliseconds kDefaultBudget{30};

  // The steady clock of the standard library.
  static std::chrono::nanoseconds SteadyNow();

  explicit ExportTickBudget(Clock clock = &SteadyNow, std::chrono::nanoseconds budget = kDefaultBudget);

  std::chrono::nanoseconds budget() const { return budget_; }

  // A tick begins; its first frame is always exported.
  void StartTick();
  // A frame has been exported: whether the next one is expected to fit into
  // this tick.
  bool AnotherFrameFits();

 private:
  Clock clock_;
  std::chrono::nanoseconds budget_;
  std::chrono::nanoseconds tickStart_{0};
  std::chrono::nanoseconds frameStart_{0};
};
