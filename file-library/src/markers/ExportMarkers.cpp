/*
 * Builds an export's copy of the marker list and the tracker's state in one pass.
 */
#include "ExportMarkers.h"

#include "FrameMarker.h"
#include "FrameMarkerService.h"
#include "TrackerService.h"

namespace libtavrinfile {

ExportMarkers ExportMarkers::Take(const FrameMarkerService& service, const TrackerService& tracker) {
  ExportMarkers taken;
  for (const FrameMarker* marker : service.Markers()) {
    // Null entries in the service's list are skipped, so the copy can hold fewer markers than the
    // list.
    if (marker != nullptr) taken.markers.push_back(MarkerSnapshot::Take(*marker, service.DrawingProvider()));
  }
  taken.trackerEnabled = tracker.Enabled();
  taken.trackerCentreX = tracker.CentreX();
  taken.trackerCentreY = tracker.CentreY();
  return taken;
}

}  // namespace libtavrinfile
