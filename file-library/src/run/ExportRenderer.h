#pragma once

#include <cstdint>
#include <memory>

#include "ExportMarkers.h"
#include "IFramePreprocessor.h"

namespace libtavrinbase {
class Histogram;
class NotificationService;
}  // namespace libtavrinbase

namespace libtavrinfile {

class TrackerService;

// Renders the AVI and MP4 frames of one export the way the player showed
// them when the export started: the levels, the overflow colours and the
// markers are copies taken then, and linked markers follow the star as
// measured in each exported frame by a tracker of the renderer's own (on a
// private bus). Nothing the player does while the export runs reaches the
// video, and the player's objects are never touched from here.
class ExportRenderer : public IFramePreprocessor {
 public:
  // Levels within 0..65535.
  ExportRenderer(int32_t black, int32_t white, int32_t midtone, bool overflow, ExportMarkers markers);
  ExportRenderer(const ExportRenderer&) = delete;
  ExportRenderer& operator=(const ExportRenderer&) = delete;
  ~ExportRenderer() override;

  void SetFrameNumber(int32_t frameNumber) override { frameNumber_ = frameNumber; }
  // Does nothing for a frame without pixels, without output or of a
  // non-positive size.
  void Preprocess(const uint16_t* pixels, uint32_t* output, int32_t width, int32_t height, bool bottomUp) override;

  const TrackerService& Tracker() const { return *tracker_; }

 private:
  std::unique_ptr<libtavrinbase::Histogram> histogram_;
  std::unique_ptr<libtavrinbase::NotificationService> bus_;
  std::unique_ptr<TrackerService> tracker_;
  ExportMarkers markers_;
  bool overflow_;
  int32_t frameNumber_ = 1;
};

}  // namespace libtavrinfile
