/*
 * Stores positions as runs keyed by their first frame. Set cuts the runs that cross either end of
 * the new range, erases every run inside it, inserts one run for the range and joins it with equal
 * neighbours. At and Contains find the run with the largest start not above the frame, via
 * upper_bound and one step back, then check that the run reaches the frame.
 */
#include "FramePositionMap.h"

#include <iterator>

namespace libtavrinfile {

// Example: a run 5..10 with SplitBefore(8) becomes 5..7 and 8..10, both with the old position. A
// frame that already starts a run, or lies in no run, changes nothing.
void FramePositionMap::SplitBefore(int32_t frame) {
  auto after = runs_.upper_bound(frame);
  if (after == runs_.begin()) return;
  auto run = std::prev(after);
  if (run->first == frame || run->second.last < frame) return;
  runs_.emplace_hint(after, frame, Run{run->second.last, run->second.position});
  run->second.last = frame - 1;
}

void FramePositionMap::Set(int32_t first, int32_t last, FramePosition position) {
  if (first > last) return;
  SplitBefore(first);
  // last + 1 cannot be split off past the largest frame number.
  if (last < INT32_MAX) SplitBefore(last + 1);
  auto begin = runs_.lower_bound(first);
  auto end = last < INT32_MAX ? runs_.lower_bound(last + 1) : runs_.end();
  // erase returns the first run after the removed ones, which is where the new run belongs, so it
  // serves as the insertion hint.
  auto run = runs_.emplace_hint(runs_.erase(begin, end), first, Run{last, position});
  JoinWithNeighbours(run);
}

void FramePositionMap::JoinWithNeighbours(std::map<int32_t, Run>::iterator run) {
  auto next = std::next(run);
  // Widened to 64 bits, so a run ending at INT32_MAX yields no overflowing last + 1.
  if (next != runs_.end() && next->first == static_cast<int64_t>(run->second.last) + 1 &&
      next->second.position == run->second.position) {
    run->second.last = next->second.last;
    runs_.erase(next);
  }
  if (run == runs_.begin()) return;
  auto previous = std::prev(run);
  if (static_cast<int64_t>(previous->second.last) + 1 == run->first &&
      previous->second.position == run->second.position) {
    previous->second.last = run->second.last;
    runs_.erase(run);
  }
}

FramePosition FramePositionMap::At(int32_t frame) const {
  auto after = runs_.upper_bound(frame);
  if (after == runs_.begin()) return {};
  auto run = std::prev(after);
  return run->second.last >= frame ? run->second.position : FramePosition{};
}

bool FramePositionMap::Contains(int32_t frame) const {
  auto after = runs_.upper_bound(frame);
  return after != runs_.begin() && std::prev(after)->second.last >= frame;
}

}  // namespace libtavrinfile
