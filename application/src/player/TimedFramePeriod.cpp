#include "TimedFramePeriod.h"

#include <algorithm>
#include <string>
#include <vector>

#include "AdvFrame.h"
#include "IRecording.h"

int32_t TimedFramePeriod::Of(libtavrinfile::IRecording& recording) {
  if (!recording.HasFrameTimes()) return 0;
  const uint32_t count = std::min(recording.FrameCount(), kFramesLooked);
  std::vector<int64_t> differences;
  AdvFrame frame;
  std::string reason;
  bool havePrevious = false;
  int64_t previous = 0;
  for (uint32_t index = 0; index < count; ++index) {
    // A frame that cannot be read, or whose time the camera left empty,
    // breaks the chain rather than making up a gap.
    if (!recording.ReadFrame(index, frame, reason).ok() || frame.startTimestamp == 0) {
      havePrevious = false;
      continue;
    }
    if (havePrevious && frame.startTimestamp > previous) differences.push_back(frame.startTimestamp - previous);
    previous = frame.startTimestamp;
    havePrevious = true;
  }
  if (differences.empty()) return 0;
  const auto middle = differences.begin() + static_cast<std::ptrdiff_t>(differences.size() / 2);
  std::nth_element(differences.begin(), middle, differences.end());
  const int64_t milliseconds = (*middle + 500'000) / 1'000'000;
  // Faster than a frame a millisecond still plays as fast as the player goes.
  return static_cast<int32_t>(std::clamp<int64_t>(milliseconds, 1, INT32_MAX));
}
