#pragma once

#include <array>
#include <cstdint>

namespace libtavrinbase {
class NotificationService;
}

namespace libtavrinfile {

// Finds the brightness-weighted centre (centroid) of a star inside a search
// window of the current frame and reports how far it lies from the window's
// nominal centre, so that markers can follow the star's drift.
//
// One instance serves the process (Instance()); separate instances, each
// publishing on a bus of its choice, exist for tests. Not locked: all calls
// come from one thread.
class TrackerService {
 public:
  static constexpr int32_t kWindowWidth = 64;
  static constexpr int32_t kWindowHeight = 64;
  static constexpr int32_t kInitialCentreX = 167;
  static constexpr int32_t kInitialCentreY = 318;

  // The process-wide tracker, publishing on the process-wide bus. Created on
  // first use, also when several threads ask at once.
  static TrackerService& Instance();

  explicit TrackerService(libtavrinbase::NotificationService& bus);
  TrackerService(const TrackerService&) = delete;
  TrackerService& operator=(const TrackerService&) = delete;
  virtual ~TrackerService();

  // The frame to measure: width x height values, first row first. The
  // pixels are not copied; they must stay valid until the next SetFrame.
  // Measures at once when tracking is on.
  void SetFrame(const uint16_t* pixels, int32_t width, int32_t height);
  // Moves the window to (x, y) and takes that point as the centroid until
  // the next measurement. Measures at once when tracking is on.
  void SetCentre(int32_t x, int32_t y);
  // Switches tracking; switching on with an outdated result measures,
  // everything else only announces the change.
  void SetEnabled(bool on);
  // Measures the centroid in the current frame and announces the result.
  // Without a frame it does nothing.
  void Compute();

  bool Enabled() const { return enabled_; }
  bool Pending() const { return pending_; }
  const uint16_t* Image() const { return image_; }
  int32_t WindowWidth() const { return kWindowWidth; }
  int32_t WindowHeight() const { return kWindowHeight; }
  int32_t CentreX() const { return centreX_; }
  int32_t CentreY() const { return centreY_; }
  double CentroidX() const { return centroidX_; }
  double CentroidY() const { return centroidY_; }
  // Window pixels that reached the threshold in the last measurement; 0 when
  // no star was found there.
  int32_t StarPixelCount() const { return starPixelCount_; }
  // Centroid minus centre, or -1.0 while the result is out of date.
  double OffsetX() const;
  double OffsetY() const;

 private:
  // The clipped window: columns x0 <= x < x1, rows y0 <= y < y1.
  struct Window {
    int32_t x0, x1, y0, y1;
    int32_t Columns() const { return x1 - x0; }
    int32_t Rows() const { return y1 - y0; }
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
  };

  Window ClippedWindow() const;
  uint32_t Threshold(const Window& window) const;
  // Fills the row and column sums of the pixels at or above the threshold;
  // returns how many there were.
  int32_t SumStarPixels(const Window& window, uint32_t threshold);
  bool Measure();
  void Announce();

  libtavrinbase::NotificationService* bus_;  // not owned
  const uint16_t* image_ = nullptr;           // not owned
  int32_t imageWidth_ = 0;
  int32_t imageHeight_ = 0;
  int32_t centreX_ = kInitialCentreX;
  int32_t centreY_ = kInitialCentreY;
  bool enabled_ = false;
  bool pending_ = true;
  double centroidX_ = 0.0;
  double centroidY_ = 0.0;
  int32_t starPixelCount_ = 0;
  // The window never changes size, so its sums live here rather than being
  // allocated per measurement.
  std::array<uint32_t, kWindowHeight> rowSums_{};
  std::array<uint32_t, kWindowWidth> columnSums_{};
};

}  // namespace libtavrinfile
