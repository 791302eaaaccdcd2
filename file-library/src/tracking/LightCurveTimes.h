#pragma once

#include <cstdint>
#include <limits>

namespace libtavrinfile {

// Which time of its frame a light-curve point carries.
enum class LightCurveTimes {
  kMidExposure,
  // The recording stores no exposure (SER): the frame's start.
  kStart,
  // The recording holds no frame times at all: none is invented.
  kUnknown,
};

// A point's time when the recording holds none.
inline constexpr int64_t kUnknownLightCurveTime = std::numeric_limits<int64_t>::min();

}  // namespace libtavrinfile
