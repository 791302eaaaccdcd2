#pragma once

#include <cstdint>
#include <vector>

#include "MarkerSnapshot.h"

namespace libtavrinfile {

class FrameMarkerService;
class TrackerService;

// The markers of an export and the star tracker their links follow, copied
// when the export starts. The export measures the star in each exported
// frame with a tracker of its own set up like this one.
struct ExportMarkers {
  // Every marker of `service`, its picture drawn by the service's drawing
  // provider, and the tracker's window centre and state.
  static ExportMarkers Take(const FrameMarkerService& service, const TrackerService& tracker);

  std::vector<MarkerSnapshot> markers;
  bool trackerEnabled = false;
  int32_t trackerCentreX = 0;
  int32_t trackerCentreY = 0;
};

}  // namespace libtavrinfile
