#include "StarField.h"

#include <algorithm>
#include <cmath>

#include "DemoRandom.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Camera: 0.5 ADU per photo-electron and 9 ADU read noise give a sky noise of
// about 28 ADU at 1500 ADU.
constexpr double kAduPerElectron = 0.5;
constexpr double kReadNoise = 9.0;

// Field drift (slow tracking error) in pixels per frame and seeing.
constexpr double kDriftX = 0.085;
constexpr double kDriftY = -0.045;
constexpr double kJitter = 0.08;
constexpr double kSeeingSigma = 1.3;  // about 3 pixels full width at half maximum
constexpr double kHaloFraction = 0.06;
constexpr double kHaloWidth = 3.5;  // halo sigma in core sigmas

constexpr int kStarCount = 360;
// About five times the sky noise at the peak: the faintest stars are just visible.
constexpr double kFaintestFlux = 1500.0;
// Below this total flux no star of the field reaches 65535, noise included.
constexpr double kBrightestFieldFlux = 250000.0;

struct HotPixel {
  int x, y;
  float excess;
};
constexpr HotPixel kHotPixels[] = {{37, 412, 8200.0f}, {118, 59, 3100.0f},  {301, 233, 2600.0f},
                                   {505, 77, 5400.0f}, {588, 441, 4100.0f}, {622, 190, 2900.0f}};

}  // namespace

StarField::StarField(int32_t width, int32_t height, uint64_t seed)
    : width_(width), height_(height), seed_(seed), signal_(static_cast<size_t>(width) * static_cast<size_t>(height)) {
  MakeCatalogue();
  MakeBackground();
  MakeNoiseTables();
}

void StarField::MakeCatalogue() {
  DemoRandom random(seed_);
  // Stars fill a margin around the frame, so that the drift brings new ones in.
  const double margin = 40.0;
  for (int i = 0; i < kStarCount; ++i) {
    Star star{};
    star.x = random.Uniform(-margin, width_ + margin);
    star.y = random.Uniform(-margin, height_ + margin);
    // Number counts of field stars rise steeply towards faint ones: a power
    // law in flux, redrawn above the brightest unsaturated level.
    do {
      star.flux = kFaintestFlux * std::pow(1.0 - random.Uniform(), -1.0 / 0.9);
    } while (star.flux > kBrightestFieldFlux);
    stars_.push_back(star);
  }
  // The two bright stars whose cores saturate, placed where the drift keeps
  // them inside the frame for the whole recording.
  stars_.push_back({width_ * 0.32 + 0.3, height_ * 0.36 + 0.6, 2.6e6});
  stars_.push_back({width_ * 0.71 - 0.2, height_ * 0.67 + 0.4, 1.9e6});
  // The occulted star: some fifty pixels from its nearest neighbour and far
  // from the saturated pair, so that its light curve is clean; bright enough
  // (peak about 80 times the sky noise) for the event to stand out.
  occultedStar_ = stars_.size();
  stars_.push_back({width_ * 0.585 + 0.4, height_ * 0.217 + 0.1, 40000.0});
}

StarField::Position StarField::OccultedStar(int32_t frameNumber) const {
  const Offset offset = FieldOffset(frameNumber);
  const Star& star = stars_[occultedStar_];
  // AddGaussian lets pixel i span i .. i + 1; the tools centre it at i.
  return {star.x + offset.dx - 0.5, star.y + offset.dy - 0.5};
}

void StarField::MakeBackground() {
  background_.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
  for (int32_t y = 0; y < height_; ++y) {
    const double v = static_cast<double>(y) / height_;
    for (int32_t x = 0; x < width_; ++x) {
      const double u = static_cast<double>(x) / width_;
      // Sky brightening towards the horizon (bottom) and a little to the
      // right, dimmed towards the corners by the optics.
      const double sky = 1340.0 + 420.0 * v + 160.0 * u;
      const double r2 = ((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5)) * 2.0;
      background_[PixelIndex(x, y)] = static_cast<float>(sky * (1.0 - 0.07 * r2));
    }
  }
  for (const HotPixel& hot : kHotPixels) {
    if (hot.x < width_ && hot.y < height_) background_[PixelIndex(hot.x, hot.y)] += hot.excess;
  }
}

void StarField::MakeNoiseTables() {
  noiseSigma_.resize(65536);
  for (size_t level = 0; level < noiseSigma_.size(); ++level) {
    noiseSigma_[level] = static_cast<float>(std::sqrt(kReadNoise * kReadNoise + kAduPerElectron * static_cast<double>(level)));
  }
  DemoRandom random(seed_ ^ 0x5EED0F0015Eull);
  normal_.resize(65536);
  for (float& value : normal_) value = static_cast<float>(random.Normal());
}

StarField::Offset StarField::FieldOffset(int32_t frameNumber) const {
  DemoRandom random = DemoRandom::For(seed_, static_cast<uint64_t>(frameNumber), 1);
  return {kDriftX * frameNumber + kJitter * random.Normal(), kDriftY * frameNumber + kJitter * random.Normal()};
}

double StarField::SeeingSigma(int32_t frameNumber) const {
  DemoRandom random = DemoRandom::For(seed_, static_cast<uint64_t>(frameNumber), 2);
  return kSeeingSigma * (1.0 + 0.04 * std::sin(frameNumber / 23.0) + 0.02 * random.Normal());
}

void StarField::Render(int32_t frameNumber, std::span<uint16_t> pixels) {
  std::copy(background_.begin(), background_.end(), signal_.begin());
  const Offset offset = FieldOffset(frameNumber);
  const double sigma = SeeingSigma(frameNumber);
  for (size_t i = 0; i < stars_.size(); ++i) {
    const Star& star = stars_[i];
    if (i == occultedStar_ && frameNumber >= kOccultationFirstFrame && frameNumber <= kOccultationLastFrame) continue;
    // Scintillation: a few per cent of flux change from frame to frame.
    DemoRandom twinkle = DemoRandom::For(seed_, static_cast<uint64_t>(frameNumber), 100 + i);
    const double flux = star.flux * std::max(0.5, 1.0 + 0.03 * twinkle.Normal());
    const double cx = star.x + offset.dx;
    const double cy = star.y + offset.dy;
    AddGaussian(cx, cy, flux * (1.0 - kHaloFraction), sigma);
    AddGaussian(cx, cy, flux * kHaloFraction, sigma * kHaloWidth);
  }
  Quantise(frameNumber, pixels);
}

void StarField::AddGaussian(double cx, double cy, double flux, double sigma) {
  const double peak = flux / (2.0 * kPi * sigma * sigma);
  if (peak < 0.2) return;
  // Out to where the profile falls below a tenth of an ADU.
  const int radius = static_cast<int>(std::ceil(sigma * std::sqrt(2.0 * std::log(peak / 0.1)))) + 1;
  const int x0 = std::max(0, static_cast<int>(std::floor(cx)) - radius);
  const int x1 = std::min(width_ - 1, static_cast<int>(std::floor(cx)) + radius);
  const int y0 = std::max(0, static_cast<int>(std::floor(cy)) - radius);
  const int y1 = std::min(height_ - 1, static_cast<int>(std::floor(cy)) + radius);
  if (x0 > x1 || y0 > y1) return;

  // The integral over a pixel of a separable Gaussian is the product of the
  // integrals along each axis, differences of the error function.
  const double scale = 1.0 / (sigma * std::sqrt(2.0));
  auto fill = [scale](std::vector<double>& profile, int from, int to, double centre) {
    profile.resize(static_cast<size_t>(to - from + 1));
    double lower = std::erf((from - centre) * scale);
    for (int i = from; i <= to; ++i) {
      const double upper = std::erf((i + 1 - centre) * scale);
      profile[static_cast<size_t>(i - from)] = 0.5 * (upper - lower);
      lower = upper;
    }
  };
  fill(profileX_, x0, x1, cx);
  fill(profileY_, y0, y1, cy);
  for (int y = y0; y <= y1; ++y) {
    const double rowFlux = flux * profileY_[static_cast<size_t>(y - y0)];
    float* row = signal_.data() + PixelIndex(0, y);
    for (int x = x0; x <= x1; ++x) row[x] += static_cast<float>(rowFlux * profileX_[static_cast<size_t>(x - x0)]);
  }
}

void StarField::Quantise(int32_t frameNumber, std::span<uint16_t> pixels) {
  DemoRandom random = DemoRandom::For(seed_, static_cast<uint64_t>(frameNumber), 3);
  const size_t count = std::min(pixels.size(), signal_.size());
  uint64_t bits = 0;
  for (size_t i = 0; i < count; ++i) {
    if ((i & 3) == 0) bits = random.Next();
    const float signal = signal_[i];
    const size_t level = static_cast<size_t>(std::clamp(signal, 0.0f, 65535.0f));
    const float value = signal + noiseSigma_[level] * normal_[bits & 0xFFFF];
    bits >>= 16;
    // A pixel above full well reads exactly the maximum: the flat-topped core.
    pixels[i] = static_cast<uint16_t>(std::clamp(value + 0.5f, 0.0f, 65535.0f));
  }
}
