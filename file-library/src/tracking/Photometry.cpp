/*
 * Measures up to kMaxStars stars in each frame by aperture photometry, with the sky taken as a
 * median over an annulus. Start checks the settings and starting positions and stores them with
 * the frame size. Each Measure then searches for every reference star near its last position and
 * shifts the target's search by the references' mean drift. A star that is not found moves by that
 * drift instead. Light is then summed in a circular aperture, each pixel weighted by its exact
 * overlap with the circle. The positions, the last good sky per star and the scratch vectors
 * values_ and deviations_ carry over between calls, so each Measure continues from the frame
 * measured before it.
 */
#include "Photometry.h"

#include <algorithm>
#include <cmath>

#include "CircleOverlap.h"

namespace libtavrinfile {

namespace {

// The median absolute deviation of normally distributed values times this
// is their standard deviation.
constexpr double kMadToSigma = 1.4826;
// Sky pixels further than this many noise widths from the median are hot
// pixels, cosmic rays or stray starlight.
constexpr double kSkyClip = 5.0;
// A star must stand this many noise widths above the box's median to count.
constexpr double kDetection = 5.0;
// Each pass moves the weighting circle onto the previous pass's centroid.
constexpr int kCentroidPasses = 3;
// Even a sharp star (2 px full width at half maximum) peaks less than twice
// as high above the sky as its brightest neighbour.
constexpr double kHotFactor = 3.0;
// Sky clipping repeats until a pass removes nothing, at most this many times.
constexpr int kMaxClipPasses = 10;

bool Finite(double value) { return std::isfinite(value); }


}  // namespace

// Maps each result code to the message that Start's and Run's errors show. Unknown codes get a
// generic text.
const char* Photometry::ResultText(int32_t result) {
  switch (result) {
    case kOk:
      return "Success";
    case kNoStars:
      return "No star to measure";
    case kTooManyStars:
      return "At most four stars: a target and three references";
    case kBadAperture:
      return "The aperture radius must be above 0 and at most 200 pixels";
    case kBadAnnulus:
      return "The sky annulus must begin at or outside the aperture, its inner radius below its outer, "
             "the outer at most 200 pixels";
    case kBadBox:
      return "The search box must be 5 to 255 pixels wide";
    case kStarOutsideFrame:
      return "A star lies outside the frame";
    case kBadFrame:
      return "The frame is empty or not of the size measured before";
    case kNotStarted:
      return "No stars were given";
    default:
      return "Unknown photometry result";
  }
}

Photometry::Photometry() = default;

Photometry::~Photometry() = default;

int32_t Photometry::Check(const PhotometrySettings& settings) {
  const double r = settings.apertureRadius;
  // NaN is caught by Finite, because every comparison with NaN is false and the range tests alone
  // would let it through.
  if (!Finite(r) || r <= 0.0 || r > kMaxRadius) return kBadAperture;
  const double inner = settings.annulusInner;
  const double outer = settings.annulusOuter;
  // The annulus may begin exactly at the aperture radius, since only inner < r is refused.
  if (!Finite(inner) || !Finite(outer) || inner < r || outer <= inner || outer > kMaxRadius) return kBadAnnulus;
  if (settings.boxSize < kMinBoxSize || settings.boxSize > kMaxBoxSize) return kBadBox;
  return kOk;
}

int32_t Photometry::Start(const PhotometrySettings& settings, const std::vector<StarPosition>& stars, int32_t width,
                          int32_t height) {
  // Settings are checked before the stars, so a request with both wrong reports the settings.
  if (const int32_t checked = Check(settings); checked != kOk) return checked;
  if (stars.empty()) return kNoStars;
  if (stars.size() > static_cast<size_t>(kMaxStars)) return kTooManyStars;
  if (width <= 0 || height <= 0) return kBadFrame;
  for (const StarPosition& star : stars) {
    // Positions count pixel centres from 0, so the largest valid x is width - 1. A star at x =
    // 639.2 in a 640-wide frame is refused.
    if (!Finite(star.x) || !Finite(star.y) || star.x < 0.0 || star.y < 0.0 || star.x > width - 1.0 ||
        star.y > height - 1.0) {
      return kStarOutsideFrame;
    }
  }
  // State is replaced only after every check passes, so a refused Start leaves any earlier start
  // in place.
  settings_ = settings;
  last_ = stars;
  // No star has a sky yet; until one is measured, an empty annulus falls back to 0.
  lastSky_.assign(stars.size(), 0.0);
  hasSky_.assign(stars.size(), false);
  width_ = width;
  height_ = height;
  started_ = true;
  return kOk;
}

int32_t Photometry::Measure(const uint16_t* pixels, int32_t width, int32_t height, PhotometryFrame& result) {
  if (!started_) return kNotStarted;
  // The frame must match the size given to Start, because the stored positions and search boxes
  // are in that frame's pixels.
  if (pixels == nullptr || width != width_ || height != height_) return kBadFrame;
  const Frame frame{pixels, width, height};
  const size_t count = last_.size();

  // References first: their drift tells where a star that cannot be seen
  // has gone, and where to look for the target.
  std::array<bool, kMaxStars> found{};
  std::array<StarPosition, kMaxStars> centroid{};
  // Index 0 is the target. References 1 to count-1 are searched first, each at its last position.
  for (size_t i = 1; i < count; ++i) found[i] = FindStar(frame, last_[i], centroid[i]);
  // Gives the mean shift of the found references since the last frame, leaving out `except`. With
  // none found it is (0,0). Example: references moved by (+2,0) and (+4,-2) give a drift of
  // (+3,-1).
  auto referenceDrift = [&](size_t except) {
    StarPosition drift;
    int32_t used = 0;
    for (size_t i = 1; i < count; ++i) {
      if (i == except || !found[i]) continue;
      drift.x += centroid[i].x - last_[i].x;
      drift.y += centroid[i].y - last_[i].y;
      ++used;
    }
    if (used > 0) {
      drift.x /= used;
      drift.y /= used;
    }
    return drift;
  };
  const StarPosition targetDrift = referenceDrift(0);
  // The target is searched at its last position plus the drift, so a faint target follows the
  // field even when its own box would have lost it.
  found[0] = FindStar(frame, {last_[0].x + targetDrift.x, last_[0].y + targetDrift.y}, centroid[0]);

  result = PhotometryFrame{};
  result.starCount = static_cast<int32_t>(count);
  for (size_t i = 0; i < count; ++i) {
    StarMeasurement& star = result.stars[i];
    if (found[i]) {
      star.position = centroid[i];
    } else {
      // A star not found is moved by the mean drift of the found references, then still measured
      // there.
      const StarPosition drift = referenceDrift(i);
      star.position = {last_[i].x + drift.x, last_[i].y + drift.y};
      star.flags |= kPhotometryStarLost;
    }
    MeasureAperture(frame, star, i);
  }
  // Only now: the drifts above compare every centroid with the last frame's.
  for (size_t i = 0; i < count; ++i) last_[i] = result.stars[i].position;
  return kOk;
}

// nth_element puts the upper middle value at n/2, with no larger value before it, so for even n
// the lower middle is the largest of those before it. For example, {4,1,3,2} gives 3 and 2, so the
// median is 2.5. The vector is reordered, and callers pass it non-empty.
double Photometry::MedianOf(std::vector<double>& values) const {
  const size_t n = values.size();
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(values.begin(), middle, values.end());
  if (n % 2 == 1) return *middle;
  return 0.5 * (*middle + *std::max_element(values.begin(), middle));
}

double Photometry::CentroidValue(const Frame& frame, int32_t x, int32_t y, double background, double noise) {
  // A star's light spreads: its brightest pixel rises above its brightest
  // neighbour by a small factor. A pixel far above every neighbour is a hot
  // pixel or a cosmic-ray hit and would drag the centroid; it counts as its
  // brightest neighbour instead.
  const double v = frame.At(x, y);
  double neighbour = 0.0;
  for (int32_t ny = std::max(0, y - 1); ny <= std::min(frame.height - 1, y + 1); ++ny) {
    for (int32_t nx = std::max(0, x - 1); nx <= std::min(frame.width - 1, x + 1); ++nx) {
      if (nx != x || ny != y) neighbour = std::max<double>(neighbour, frame.At(nx, ny));
    }
  }
  // Example: with background 100, noise 5 and brightest neighbour 150, a pixel counts as hot above
  // 100 + 3*50 + 25 = 275.
  const bool hot = v - background > kHotFactor * (neighbour - background) + kDetection * noise;
  return hot ? neighbour : v;
}

bool Photometry::FindStar(const Frame& frame, StarPosition expected, StarPosition& found) {
  // The box is boxSize pixels wide, starting half a box left of the rounded centre and clamped to
  // the frame. With boxSize 15 and centre x 3, half is 7, so x0 is clamped from -4 to 0 and x1 is
  // 11. A box lying wholly outside the frame is empty, and the star is not found.
  const int64_t half = settings_.boxSize / 2;
  const int64_t cx = std::llround(expected.x);
  const int64_t cy = std::llround(expected.y);
  const int32_t x0 = static_cast<int32_t>(std::clamp<int64_t>(cx - half, 0, frame.width));
  const int32_t x1 = static_cast<int32_t>(std::clamp<int64_t>(cx - half + settings_.boxSize, 0, frame.width));
  const int32_t y0 = static_cast<int32_t>(std::clamp<int64_t>(cy - half, 0, frame.height));
  const int32_t y1 = static_cast<int32_t>(std::clamp<int64_t>(cy - half + settings_.boxSize, 0, frame.height));
  if (x1 <= x0 || y1 <= y0) return false;

  values_.clear();
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) values_.push_back(frame.At(x, y));
  }
  // The median and the scaled MAD of the box give a background and noise that a star in the box
  // barely moves.
  const double background = MedianOf(values_);
  deviations_.clear();
  for (const double v : values_) deviations_.push_back(std::fabs(v - background));
  const double noise = kMadToSigma * MedianOf(deviations_);

  // Each pixel scores by its 3 x 3 neighbourhood without the brightest of
  // the nine: a lone hot pixel then scores like the sky around it, while a
  // star, spread over several pixels, keeps nearly all of its light.
  double bestScore = 0.0;
  int32_t peakX = -1;
  int32_t peakY = -1;
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      double sum = 0.0;
      double brightest = 0.0;
      int32_t n = 0;
      for (int32_t ny = std::max(0, y - 1); ny <= std::min(frame.height - 1, y + 1); ++ny) {
        for (int32_t nx = std::max(0, x - 1); nx <= std::min(frame.width - 1, x + 1); ++nx) {
          const double v = frame.At(nx, ny);
          sum += v;
          brightest = std::max(brightest, v);
          ++n;
        }
      }
      // The score subtracts the background of the n-1 pixels it keeps. The threshold grows as
      // sqrt(n-1), as the noise of a sum of that many pixels does. In the interior n = 9, so the
      // score must exceed 5 * noise * sqrt(8), about 14 noise widths.
      const double score = sum - brightest - (n - 1) * background;
      const double needed = kDetection * noise * std::sqrt(static_cast<double>(n - 1));
      // The strict comparison keeps the first of equal scores, scanning rows from the top.
      if (score > needed && score > bestScore) {
        bestScore = score;
        peakX = x;
        peakY = y;
      }
    }
  }
  // No pixel cleared the threshold, so the star counts as not found and Measure carries it over by
  // drift.
  if (peakX < 0) return false;

  // Brightness-weighted centre of the light above the sky, re-centred a few
  // times so that the circle settles on the star.
  const double radius = std::clamp(settings_.apertureRadius, 2.0, static_cast<double>(std::max<int64_t>(2, half)));
  double centreX = peakX;
  double centreY = peakY;
  for (int pass = 0; pass < kCentroidPasses; ++pass) {
    const int32_t ax0 = std::max(0, static_cast<int32_t>(std::floor(centreX - radius)));
    const int32_t ax1 = std::min(frame.width - 1, static_cast<int32_t>(std::ceil(centreX + radius)));
    const int32_t ay0 = std::max(0, static_cast<int32_t>(std::floor(centreY - radius)));
    const int32_t ay1 = std::min(frame.height - 1, static_cast<int32_t>(std::ceil(centreY + radius)));
    double weight = 0.0;
    double momentX = 0.0;
    double momentY = 0.0;
    for (int32_t y = ay0; y <= ay1; ++y) {
      for (int32_t x = ax0; x <= ax1; ++x) {
        const double dx = x - centreX;
        const double dy = y - centreY;
        if (dx * dx + dy * dy > radius * radius) continue;
        // Only light more than one noise width above the background gets weight, so ordinary sky
        // pixels add nothing.
        const double w = CentroidValue(frame, x, y, background, noise) - background - noise;
        if (w <= 0.0) continue;
        weight += w;
        momentX += w * x;
        momentY += w * y;
      }
    }
    // If no pixel gets weight, the previous centre stands; on the first pass that is the peak
    // pixel.
    if (weight <= 0.0) break;
    centreX = momentX / weight;
    centreY = momentY / weight;
  }
  found = {centreX, centreY};
  return true;
}

bool Photometry::Sky(const Frame& frame, StarPosition centre, double& sky) {
  const double inner = settings_.annulusInner;
  const double outer = settings_.annulusOuter;
  // Only pixels whose centres can lie in the annulus are visited, clamped to the frame.
  const int32_t x0 = static_cast<int32_t>(std::max(0.0, std::ceil(centre.x - outer)));
  const int32_t x1 = static_cast<int32_t>(std::min(frame.width - 1.0, std::floor(centre.x + outer)));
  const int32_t y0 = static_cast<int32_t>(std::max(0.0, std::ceil(centre.y - outer)));
  const int32_t y1 = static_cast<int32_t>(std::min(frame.height - 1.0, std::floor(centre.y + outer)));
  values_.clear();
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) {
      const double dx = x - centre.x;
      const double dy = y - centre.y;
      const double d2 = dx * dx + dy * dy;
      // Both radii are inclusive: a pixel exactly at the inner or the outer distance counts.
      if (d2 < inner * inner || d2 > outer * outer) continue;
      const uint16_t v = frame.At(x, y);
      if (v >= settings_.saturationLevel) continue;
      values_.push_back(v);
    }
  }
  // An annulus wholly outside the frame or wholly saturated gives no sky.
  if (values_.empty()) return false;

  double median = MedianOf(values_);
  // Each pass drops values more than kSkyClip robust sigmas from the current median and recomputes
  // the median. When the MAD is 0, the limit is 0 and every value off the median is dropped.
  for (int pass = 0; pass < kMaxClipPasses; ++pass) {
    deviations_.clear();
    for (const double v : values_) deviations_.push_back(std::fabs(v - median));
    const double limit = kSkyClip * kMadToSigma * MedianOf(deviations_);
    const size_t before = values_.size();
    std::erase_if(values_, [&](double v) { return std::fabs(v - median) > limit; });
    if (values_.size() == before) break;
    median = MedianOf(values_);
  }
  sky = median;
  return true;
}

void Photometry::MeasureAperture(const Frame& frame, StarMeasurement& star, size_t index) {
  const double r = settings_.apertureRadius;
  const double cx = star.position.x;
  const double cy = star.position.y;
  // Pixel i covers i - 0.5 .. i + 0.5, so the image spans -0.5 .. width - 0.5.
  if (cx - r < -0.5 || cy - r < -0.5 || cx + r > frame.width - 0.5 || cy + r > frame.height - 0.5) {
    star.flags |= kPhotometryEdge;
  }
  // These are the rows and columns whose pixel squares can touch the circle, clamped to the frame.
  const int32_t x0 = static_cast<int32_t>(std::max(0.0, std::ceil(cx - r - 0.5)));
  const int32_t x1 = static_cast<int32_t>(std::min(frame.width - 1.0, std::floor(cx + r + 0.5)));
  const int32_t y0 = static_cast<int32_t>(std::max(0.0, std::ceil(cy - r - 0.5)));
  const int32_t y1 = static_cast<int32_t>(std::min(frame.height - 1.0, std::floor(cy + r + 0.5)));

  double sum = 0.0;
  double area = 0.0;
  for (int32_t y = y0; y <= y1; ++y) {
    const double top = y - 0.5 - cy;
    const double bottom = y + 0.5 - cy;
    // nearY is the row's offset nearest the centre, 0 when the row spans it, and farY the
    // farthest; the x loop does the same. A pixel whose nearest point lies outside the circle is
    // skipped, one whose farthest point lies inside weighs 1, and only pixels the edge cuts go to
    // CircleOverlap.
    const double nearY = top > 0.0 ? top : (bottom < 0.0 ? bottom : 0.0);
    const double farY = std::max(std::fabs(top), std::fabs(bottom));
    for (int32_t x = x0; x <= x1; ++x) {
      const double left = x - 0.5 - cx;
      const double right = x + 0.5 - cx;
      const double nearX = left > 0.0 ? left : (right < 0.0 ? right : 0.0);
      if (nearX * nearX + nearY * nearY >= r * r) continue;
      const double farX = std::max(std::fabs(left), std::fabs(right));
      const double weight =
          farX * farX + farY * farY <= r * r ? 1.0 : CircleOverlap::Area(left, right, top, bottom, r);
      if (weight <= 0.0) continue;
      const uint16_t v = frame.At(x, y);
      // A pixel counts as saturated even when the circle covers only part of it.
      if (v >= settings_.saturationLevel) star.flags |= kPhotometrySaturated;
      sum += weight * v;
      area += weight;
    }
  }

  double sky = 0.0;
  // A good sky updates this star's stored value. An empty annulus reuses the last stored sky, or 0
  // before any, and sets kPhotometryNoSky.
  if (Sky(frame, star.position, sky)) {
    lastSky_[index] = sky;
    hasSky_[index] = true;
  } else {
    sky = hasSky_[index] ? lastSky_[index] : 0.0;
    star.flags |= kPhotometryNoSky;
  }
  star.sky = sky;
  star.apertureArea = area;
  // The sky per pixel is scaled by the weighted area. For example, a sum of 12000 over an area of
  // 50.27 with sky 100 gives 12000 - 5027 = 6973.
  star.signal = sum - area * sky;
}

}  // namespace libtavrinfile
