#include "TrackerService.h"

#include <algorithm>
#include <cmath>

#include "NotificationService.h"
#include "NotificationTopics.h"

namespace libtavrinfile {

namespace {

// Brightness-weighted mean position of a run of sums; pixel k counts at
// origin + k, without a half-pixel shift.
double WeightedPosition(int32_t origin, const uint32_t* sums, int32_t count) {
  double moment = 0.0;
  double weight = 0.0;
  for (int32_t k = 0; k < count; ++k) {
    moment += static_cast<double>(k) * sums[k];
    weight += sums[k];
  }
  return origin + moment / weight;
}

}  // namespace

TrackerService& TrackerService::Instance() {
  // A function-local static is initialised exactly once even when several
  // threads ask for it at the same time.
  static TrackerService instance(libtavrinbase::NotificationService::Instance());
  return instance;
}

TrackerService::TrackerService(libtavrinbase::NotificationService& bus) : bus_(&bus) {}

TrackerService::~TrackerService() = default;

void TrackerService::SetFrame(const uint16_t* pixels, int32_t width, int32_t height) {
  image_ = pixels;
  imageWidth_ = width;
  imageHeight_ = height;
  pending_ = true;
  if (enabled_) Compute();
}

void TrackerService::SetCentre(int32_t x, int32_t y) {
  centreX_ = x;
  centreY_ = y;
  centroidX_ = x;
  centroidY_ = y;
  pending_ = true;
  if (enabled_) Compute();
}

void TrackerService::SetEnabled(bool on) {
  enabled_ = on;
  // Whoever shows the tracker hears of every switch: from the measurement
  // when one is made, else from here (also when there is no frame to measure).
  if (on && pending_ && Measure()) return;
  Announce();
}

void TrackerService::Compute() { Measure(); }

double TrackerService::OffsetX() const { return pending_ ? -1.0 : centroidX_ - centreX_; }

double TrackerService::OffsetY() const { return pending_ ? -1.0 : centroidY_ - centreY_; }

TrackerService::Window TrackerService::ClippedWindow() const {
  // 64-bit so that a centre near the ends of the int32 range cannot overflow.
  const int64_t halfWidth = kWindowWidth / 2;
  const int64_t halfHeight = kWindowHeight / 2;
  Window window;
  window.x0 = static_cast<int32_t>(std::max<int64_t>(0, centreX_ - halfWidth));
  window.x1 = static_cast<int32_t>(std::min<int64_t>(imageWidth_, centreX_ + halfWidth));
  window.y0 = static_cast<int32_t>(std::max<int64_t>(0, centreY_ - halfHeight));
  window.y1 = static_cast<int32_t>(std::min<int64_t>(imageHeight_, centreY_ + halfHeight));
  return window;
}

uint32_t TrackerService::Threshold(const Window& window) const {
  // A window of at most 64 x 64 sixteen-bit values: the sum fits in 32 bits.
  uint32_t sum = 0;
  uint64_t sumOfSquares = 0;
  for (int32_t y = window.y0; y < window.y1; ++y) {
    const uint16_t* row = image_ + static_cast<size_t>(y) * static_cast<size_t>(imageWidth_);
    for (int32_t x = window.x0; x < window.x1; ++x) {
      const uint32_t v = row[x];
      sum += v;
      sumOfSquares += uint64_t{v} * v;
    }
  }
  const uint64_t n = static_cast<uint64_t>(window.Columns()) * static_cast<uint64_t>(window.Rows());
  const uint64_t mean = sum / n;
  const uint64_t meanOfSquares = sumOfSquares / n;
  // Never negative for exact sums; the guard keeps a wrap-around impossible.
  const uint64_t variance = meanOfSquares > mean * mean ? meanOfSquares - mean * mean : 0;
  const double sd = std::sqrt(static_cast<double>(variance));
  return static_cast<uint32_t>(mean + static_cast<uint64_t>(3.0 * sd));
}

int32_t TrackerService::SumStarPixels(const Window& window, uint32_t threshold) {
  std::fill_n(rowSums_.begin(), window.Rows(), 0u);
  std::fill_n(columnSums_.begin(), window.Columns(), 0u);
  int32_t count = 0;
  for (int32_t y = window.y0; y < window.y1; ++y) {
    const uint16_t* row = image_ + static_cast<size_t>(y) * static_cast<size_t>(imageWidth_);
    for (int32_t x = window.x0; x < window.x1; ++x) {
      const uint32_t v = row[x];
      if (v < threshold) continue;
      rowSums_[static_cast<size_t>(y - window.y0)] += v;
      columnSums_[static_cast<size_t>(x - window.x0)] += v;
      ++count;
    }
  }
  return count;
}

bool TrackerService::Measure() {
  if (image_ == nullptr) return false;
  const Window window = ClippedWindow();
  starPixelCount_ = 0;
  if (!window.Empty()) {
    const int32_t count = SumStarPixels(window, Threshold(window));
    // Star pixels that are all 0 (a black window) weigh nothing: like a
    // window without star pixels, they leave the previous centroid.
    const bool hasWeight = std::any_of(rowSums_.begin(), rowSums_.begin() + window.Rows(),
                                       [](uint32_t sum) { return sum != 0; });
    if (count > 0 && hasWeight) {
      starPixelCount_ = count;
      centroidY_ = WeightedPosition(window.y0, rowSums_.data(), window.Rows());
      centroidX_ = WeightedPosition(window.x0, columnSums_.data(), window.Columns());
    }
  }
  pending_ = false;
  Announce();
  return true;
}

void TrackerService::Announce() { bus_->Publish(libtavrinbase::kTopicTrackerServiceDataChanged); }

}  // namespace libtavrinfile
