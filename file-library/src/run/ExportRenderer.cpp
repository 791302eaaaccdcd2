/*
 * Turns each 16-bit export frame into display pixels with levels fixed at construction. When
 * markers exist, it then measures the star with its own tracker and draws the markers over the
 * mapped output, using the number last given to SetFrameNumber.
 */
#include "ExportRenderer.h"

#include <utility>

#include "Histogram.h"
#include "MarkerCompositor.h"
#include "NotificationService.h"
#include "TrackerService.h"

namespace libtavrinfile {

ExportRenderer::ExportRenderer(int32_t black, int32_t white, int32_t midtone, bool overflow, ExportMarkers markers)
    : histogram_(std::make_unique<libtavrinbase::Histogram>()),
      bus_(std::make_unique<libtavrinbase::NotificationService>()),
      tracker_(std::make_unique<TrackerService>(*bus_)),
      markers_(std::move(markers)),
      overflow_(overflow) {
  histogram_->SetLevels(black, white, midtone);
  tracker_->SetCentre(markers_.trackerCentreX, markers_.trackerCentreY);
  tracker_->SetEnabled(markers_.trackerEnabled);
}

ExportRenderer::~ExportRenderer() = default;

void ExportRenderer::Preprocess(const uint16_t* pixels, uint32_t* output, int32_t width, int32_t height,
                                bool bottomUp) {
  if (pixels == nullptr || output == nullptr || width <= 0 || height <= 0) return;
  histogram_->MapFrame(pixels, output, width, height, bottomUp, overflow_);
  if (markers_.markers.empty()) return;
  // The star is measured before the markers are placed, as the player does
  // for the frame it shows.
  tracker_->SetFrame(pixels, width, height);
  MarkerCompositor::Draw(markers_.markers, *tracker_, frameNumber_, output, width, height, bottomUp);
}

}  // namespace libtavrinfile
