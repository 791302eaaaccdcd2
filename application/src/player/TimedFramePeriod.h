#pragma once

#include <cstdint>

namespace libtavrinfile {
class IRecording;
}

// The pace a recording was taken at, from the start times of its first
// frames: what a SER or FITS recording, which stores no frame rate, plays
// at. The median of the differences, so that one dropped or late frame
// does not set the pace.
class TimedFramePeriod {
 public:
  // How many frames from the start are read for their times: enough for a
  // median of eight gaps, few enough that opening a large recording does
  // not wait on reading it.
  static constexpr uint32_t kFramesLooked = 9;

  // Whole milliseconds; 0 when the recording has no frame times, fewer than
  // two frames with times, or frames that do not move forward in time.
  static int32_t Of(libtavrinfile::IRecording& recording);
};
