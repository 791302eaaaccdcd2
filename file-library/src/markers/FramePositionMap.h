#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

namespace libtavrinfile {

// A marker's anchor position in frame pixels.
struct FramePosition {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const FramePosition&) const = default;
};

// Positions by frame number, stored as runs of consecutive frames that share
// one position. Reads as a map with one entry per frame, but setting a
// position for a range costs one run, not one entry per frame, so a range up
// to the end of a long (or forged) recording takes no more memory than a
// short one.
class FramePositionMap {
 public:
  // Every frame from `first` to `last` inclusive gets `position`; nothing
  // when first > last.
  void Set(int32_t first, int32_t last, FramePosition position);
  // The position of `frame`, or (0, 0) when none was set.
  FramePosition At(int32_t frame) const;
  bool Contains(int32_t frame) const;
  // Runs held; neighbouring runs of equal position are joined.
  size_t RunCount() const { return runs_.size(); }

 private:
  struct Run {
    int32_t last;
    FramePosition position;
  };

  // Cuts any run that crosses `frame` so that a run starts there.
  void SplitBefore(int32_t frame);
  void JoinWithNeighbours(std::map<int32_t, Run>::iterator run);

  std::map<int32_t, Run> runs_;  // keyed by the run's first frame
};

}  // namespace libtavrinfile
