/*
 * Builds a synthetic 16-bit star-field frame in two passes. PlaceStars draws 300 Gaussian stars
 * from a generator seeded only by the frame size, and their light is summed into a buffer of
 * doubles. A second generator, seeded by frameIndex, then adds a sloped sky and noise before each
 * pixel is rounded and clamped to 0..65535. The star seed ignores frameIndex, so stars keep their
 * places across frames of one size while only the noise changes.
 */
#include "StarFieldFrame.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavrinbench {
namespace {

constexpr int kStarCount = 300;
// The first kSaturatedStars stars get a peak of 250000, far above 65535, so their cores clamp to
// the sensor maximum.
constexpr int kSaturatedStars = 5;
constexpr double kSkyLevel = 1800.0;
constexpr double kSkyGradient = 600.0;
constexpr double kSkyNoise = 30.0;

// SplitMix64: small, fast and the same on every platform, unlike the
// standard distributions.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // Uniform in (0, 1).
  double Unit() { return (static_cast<double>(Next() >> 11) + 0.5) * 0x1.0p-53; }

  double Gaussian() {
    // Box-Muller; the second value is dropped to keep the code short.
    return std::sqrt(-2.0 * std::log(Unit())) * std::cos(2.0 * std::numbers::pi * Unit());
  }

 private:
  uint64_t state_;
};

struct Star {
  double x;
  double y;
  double sigma;
  double peak;
};

std::vector<Star> PlaceStars(int32_t width, int32_t height) {
  Random random(0x5EED0000ull ^ (static_cast<uint64_t>(width) << 32) ^ static_cast<uint64_t>(height));
  std::vector<Star> stars(kStarCount);
  for (int i = 0; i < kStarCount; ++i) {
    Star& s = stars[static_cast<size_t>(i)];
    s.x = random.Unit() * width;
    s.y = random.Unit() * height;
    // Star widths run from 0.8 to 2.0 pixels.
    s.sigma = 0.8 + 1.2 * random.Unit();
    // Many faint stars, few bright ones; the first few overflow the sensor.
    s.peak = i < kSaturatedStars ? 250000.0 : std::min(40000.0, 60.0 / std::pow(random.Unit(), 1.3));
  }
  return stars;
}

}  // namespace

std::vector<uint16_t> MakeStarFieldFrame(int32_t width, int32_t height, uint32_t frameIndex) {
  const auto pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<double> starLight(pixelCount, 0.0);
  for (const Star& s : PlaceStars(width, height)) {
    // Light is summed only within 4 sigma of the centre, beyond which the profile is under exp(-8)
    // of the peak; e.g. sigma 1.3 gives a reach of 6 pixels.
    const int reach = static_cast<int>(std::ceil(4.0 * s.sigma));
    // The box is clipped to the frame, so stars near an edge are drawn in part.
    const int x0 = std::max(0, static_cast<int>(s.x) - reach);
    const int x1 = std::min(width - 1, static_cast<int>(s.x) + reach);
    const int y0 = std::max(0, static_cast<int>(s.y) - reach);
    const int y1 = std::min(height - 1, static_cast<int>(s.y) + reach);
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        const double r2 = (x - s.x) * (x - s.x) + (y - s.y) * (y - s.y);
        starLight[static_cast<size_t>(y) * width + x] += s.peak * std::exp(-r2 / (2.0 * s.sigma * s.sigma));
      }
    }
  }

  // The noise stream depends only on frameIndex and the fixed row-major pixel order, so a given
  // index always reproduces the same noise.
  Random noise(0xF4A3E000ull + frameIndex);
  std::vector<uint16_t> frame(pixelCount);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      // The sky rises from 1800 at the top-left corner to almost 2400 at the bottom-right,
      // weighted 0.6 across and 0.4 down.
      const double sky = kSkyLevel + kSkyGradient * (0.6 * x / width + 0.4 * y / height);
      // Read and sky noise everywhere, plus shot noise on the star light.
      const double sigma = std::sqrt(kSkyNoise * kSkyNoise + starLight[i]);
      const double value = sky + starLight[i] + sigma * noise.Gaussian();
      // Rounding comes before clamping, so negative noise ends at 0 and saturated cores end at
      // 65535.
      frame[i] = static_cast<uint16_t>(std::clamp(std::lround(value), 0l, 65535l));
    }
  }
  return frame;
}

}  // namespace tavrinbench
