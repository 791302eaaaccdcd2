#include "Photometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "CircleOverlap.h"

namespace libtavrinfile {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kFwhmPerSigma = 2.3548200450309493;

// A synthetic frame: a sky level, Gaussian stars of known total flux
// integrated over each pixel's area, optional Gaussian noise, rounded to
// 16 bits at the end.
class SyntheticFrame {
 public:
  SyntheticFrame(int32_t width, int32_t height, double sky)
      : width_(width), height_(height), values_(static_cast<size_t>(width) * height, sky) {}

  // Pixel i spans i - 0.5 .. i + 0.5, so (cx, cy) is the star's centre in
  // the photometry's coordinates.
  void AddStar(double cx, double cy, double flux, double sigma) {
    const double scale = 1.0 / (sigma * std::sqrt(2.0));
    auto part = [scale](int32_t i, double centre) {
      return 0.5 * (std::erf((i + 0.5 - centre) * scale) - std::erf((i - 0.5 - centre) * scale));
    };
    for (int32_t y = 0; y < height_; ++y) {
      const double py = part(y, cy);
      if (py < 1e-12) continue;
      for (int32_t x = 0; x < width_; ++x) At(x, y) += flux * py * part(x, cx);
    }
  }
  void AddNoise(double sigma, uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0.0, sigma);
    for (double& v : values_) v += normal(random);
  }
  double& At(int32_t x, int32_t y) { return values_[static_cast<size_t>(y) * width_ + x]; }
  std::vector<uint16_t> Pixels() const {
    std::vector<uint16_t> pixels(values_.size());
    for (size_t i = 0; i < values_.size(); ++i) {
      pixels[i] = static_cast<uint16_t>(std::clamp(std::lround(values_[i]), 0L, 65535L));
    }
    return pixels;
  }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

 private:
  int32_t width_;
  int32_t height_;
  std::vector<double> values_;
};

PhotometryFrame MeasureOne(Photometry& photometry, const SyntheticFrame& frame) {
  PhotometryFrame result;
  const std::vector<uint16_t> pixels = frame.Pixels();
  EXPECT_EQ(photometry.Measure(pixels.data(), frame.width(), frame.height(), result), Photometry::kOk);
  return result;
}

PhotometrySettings Settings(double aperture, double inner, double outer, int32_t box = 21) {
  PhotometrySettings settings;
  settings.apertureRadius = aperture;
  settings.annulusInner = inner;
  settings.annulusOuter = outer;
  settings.boxSize = box;
  return settings;
}

// ---------------------------------------------------------------- overlap

TEST(CircleOverlapTest, PixelAreasAddUpToTheCircleAndTheQuadrant) {
  struct Case {
    double cx, cy, r;
  };
  for (const Case c : {Case{0.0, 0.0, 0.3}, Case{0.2, -0.35, 1.7}, Case{0.5, 0.5, 3.0}, Case{-0.13, 0.41, 9.37}}) {
    SCOPED_TRACE(c.r);
    double total = 0.0;
    const int reach = static_cast<int>(std::ceil(c.r)) + 2;
    for (int y = -reach; y <= reach; ++y) {
      for (int x = -reach; x <= reach; ++x) {
        const double a = CircleOverlap::Area(x - 0.5 - c.cx, x + 0.5 - c.cx, y - 0.5 - c.cy, y + 0.5 - c.cy, c.r);
        EXPECT_GE(a, 0.0);
        EXPECT_LE(a, 1.0 + 1e-12);
        total += a;
      }
    }
    EXPECT_NEAR(total, kPi * c.r * c.r, 1e-9);
    EXPECT_NEAR(CircleOverlap::Area(0.0, c.r, 0.0, c.r, c.r), kPi * c.r * c.r / 4.0, 1e-12);
    EXPECT_NEAR(CircleOverlap::Area(-2 * c.r, 2 * c.r, -2 * c.r, 2 * c.r, c.r), kPi * c.r * c.r, 1e-12);
  }
  // A circular segment: the part of a radius-2 circle beyond x = 1.
  const double segment = 4.0 * std::acos(0.5) - 1.0 * std::sqrt(3.0);
  EXPECT_NEAR(CircleOverlap::Area(1.0, 5.0, -5.0, 5.0, 2.0), segment, 1e-12);
  EXPECT_EQ(CircleOverlap::Area(2.0, 3.0, -1.0, 1.0, 2.0), 0.0);
  EXPECT_EQ(CircleOverlap::Area(-1.0, 1.0, -1.0, 1.0, 0.0), 0.0);
}

// ---------------------------------------------------------------- flux and sky

TEST(PhotometryTest, SignalOfAGaussianStarWithinOnePercentForAnApertureOfThreeFwhm) {
  struct Case {
    double cx, cy, sigma, flux, noise;
  };
  const Case cases[] = {
      // Noise low enough that its share of the aperture stays near 0.25 %.
      {50.0, 50.0, 1.0, 40000.0, 6.0},
      {49.37, 51.72, 1.3, 20000.0, 3.0},
      {50.5, 50.5, 0.85, 8000.0, 2.0},
      {51.21, 48.9, 1.6, 150000.0, 15.0},
  };
  uint32_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sigma);
    SyntheticFrame frame(101, 101, 1000.0);
    frame.AddStar(c.cx, c.cy, c.flux, c.sigma);
    frame.AddNoise(c.noise, seed++);
    const double r = 3.0 * kFwhmPerSigma * c.sigma;
    Photometry photometry;
    // Start a pixel off the centre, as a user's click would be.
    ASSERT_EQ(photometry.Start(Settings(r, r + 3.0, r + 12.0), {{std::round(c.cx) + 1.0, std::round(c.cy)}},
                               frame.width(), frame.height()),
              Photometry::kOk);
    const PhotometryFrame result = MeasureOne(photometry, frame);
    const StarMeasurement& star = result.stars[0];
    EXPECT_NEAR(star.signal, c.flux, 0.01 * c.flux);
    EXPECT_NEAR(star.sky, 1000.0, 2.0);
    EXPECT_NEAR(star.apertureArea, kPi * r * r, 1e-6);
    EXPECT_NEAR(star.position.x, c.cx, 0.1);
    EXPECT_NEAR(star.position.y, c.cy, 0.1);
    EXPECT_EQ(star.flags, 0u);
  }
}

TEST(PhotometryTest, SkyOfAFlatFrameIsExact) {
  SyntheticFrame frame(80, 60, 1234.0);
  frame.AddStar(40.3, 29.6, 30000.0, 1.2);
  Photometry photometry;
  ASSERT_EQ(photometry.Start(Settings(8.5, 11.0, 18.0), {{40.0, 30.0}}, frame.width(), frame.height()),
            Photometry::kOk);
  const StarMeasurement star = MeasureOne(photometry, frame).stars[0];
  EXPECT_EQ(star.sky, 1234.0);
  EXPECT_NEAR(star.signal, 30000.0, 300.0);
}

// The annulus gets hot pixels (below saturation) and saturated ones, a
// third of it together; the sky must come out as for the clean frame,
// although the plain median of the spoilt annulus lies well away from it.
TEST(PhotometryTest, HotAndSaturatedPixelsAreLeftOutOfTheSky) {
  const double cx = 40.0;
  const double cy = 40.0;
  const double inner = 10.0;
  const double outer = 15.0;
  SyntheticFrame clean(81, 81, 0.0);
  for (int32_t y = 0; y < 81; ++y) {
    for (int32_t x = 0; x < 81; ++x) clean.At(x, y) = 990.0 + (x * 7 + y * 13) % 21;
  }
  clean.AddStar(cx, cy, 25000.0, 1.2);
  SyntheticFrame spoilt = clean;
  std::vector<double> spoiltAnnulus;
  int n = 0;
  for (int32_t y = 0; y < 81; ++y) {
    for (int32_t x = 0; x < 81; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      if (d < inner || d > outer) continue;
      ++n;
      if (n % 5 == 0) spoilt.At(x, y) = 4000.0 + n;  // hot
      if (n % 7 == 0) spoilt.At(x, y) = 65535.0;     // saturated
      spoiltAnnulus.push_back(spoilt.At(x, y));
    }
  }
  std::sort(spoiltAnnulus.begin(), spoiltAnnulus.end());
  const double naiveMedian = spoiltAnnulus[spoiltAnnulus.size() / 2];

  Photometry cleanPhotometry;
  Photometry spoiltPhotometry;
  // A search box well inside the annulus' hole: this is about the sky alone.
  ASSERT_EQ(cleanPhotometry.Start(Settings(6.0, inner, outer, 11), {{cx, cy}}, 81, 81), Photometry::kOk);
  ASSERT_EQ(spoiltPhotometry.Start(Settings(6.0, inner, outer, 11), {{cx, cy}}, 81, 81), Photometry::kOk);
  const StarMeasurement expected = MeasureOne(cleanPhotometry, clean).stars[0];
  const StarMeasurement measured = MeasureOne(spoiltPhotometry, spoilt).stars[0];
  EXPECT_NEAR(expected.sky, 1000.0, 1.0);
  EXPECT_EQ(measured.sky, expected.sky);
  EXPECT_EQ(measured.signal, expected.signal);
  EXPECT_GT(naiveMedian - expected.sky, 3.0);
  // Saturation in the sky is no concern of the aperture's.
  EXPECT_EQ(measured.flags & kPhotometrySaturated, 0u);
}

TEST(PhotometryTest, SaturatedPixelInTheApertureFlagsTheStar) {
  SyntheticFrame frame(60, 60, 1000.0);
  frame.AddStar(30.0, 30.0, 20000.0, 1.2);
  Photometry unsaturated;
  ASSERT_EQ(unsaturated.Start(Settings(5.0, 8.0, 12.0), {{30.0, 30.0}}, 60, 60), Photometry::kOk);
  EXPECT_EQ(MeasureOne(unsaturated, frame).stars[0].flags, 0u);

  frame.At(32, 33) = 65535.0;  // inside the aperture, off the core
  Photometry saturated;
  ASSERT_EQ(saturated.Start(Settings(5.0, 8.0, 12.0), {{30.0, 30.0}}, 60, 60), Photometry::kOk);
  EXPECT_EQ(MeasureOne(saturated, frame).stars[0].flags, static_cast<uint32_t>(kPhotometrySaturated));

  // A camera with a lower full scale saturates lower.
  PhotometrySettings twelveBit = Settings(5.0, 8.0, 12.0);
  twelveBit.saturationLevel = 4095;
  SyntheticFrame bright(60, 60, 1000.0);
  bright.AddStar(30.0, 30.0, 60000.0, 1.2);
  Photometry camera;
  ASSERT_EQ(camera.Start(twelveBit, {{30.0, 30.0}}, 60, 60), Photometry::kOk);
  EXPECT_NE(MeasureOne(camera, bright).stars[0].flags & kPhotometrySaturated, 0u);
}

// Pixels outside the image count for nothing: the aperture's area shrinks to
// its part inside the image, the signal is the light of that part, and the
// star is flagged.
TEST(PhotometryTest, ApertureCutByTheImageEdgeCountsOnlyThePartInside) {
  const double r = 5.0;
  const double sigma = 1.0;
  const double flux = 30000.0;
  SyntheticFrame frame(60, 40, 800.0);
  frame.AddStar(2.0, 20.0, flux, sigma);  // 2.5 px from the left edge of the image
  Photometry photometry;
  ASSERT_EQ(photometry.Start(Settings(r, 8.0, 14.0), {{2.0, 20.0}}, 60, 40), Photometry::kOk);
  const StarMeasurement star = MeasureOne(photometry, frame).stars[0];

  // The centroid of a star cut by the edge leans a little inwards; the
  // aperture sits where it was found.
  EXPECT_NEAR(star.position.x, 2.0, 0.05);
  const double d = star.position.x + 0.5;
  const double segment = r * r * std::acos(d / r) - d * std::sqrt(r * r - d * d);
  EXPECT_NEAR(star.apertureArea, kPi * r * r - segment, 1e-6);
  const double lightInside = flux * 0.5 * std::erfc(-d / (sigma * std::sqrt(2.0)));
  EXPECT_NEAR(star.signal, lightInside, 0.005 * flux);
  EXPECT_EQ(star.sky, 800.0);
  EXPECT_NEAR(star.position.y, 20.0, 0.05);
  EXPECT_EQ(star.flags, static_cast<uint32_t>(kPhotometryEdge));

  // The same star 0.6 px further in: the aperture ends inside the image.
  SyntheticFrame inside(60, 40, 800.0);
  inside.AddStar(30.0, 4.6, flux, sigma);
  Photometry again;
  ASSERT_EQ(again.Start(Settings(r, 8.0, 14.0), {{30.0, 5.0}}, 60, 40), Photometry::kOk);
  const StarMeasurement whole = MeasureOne(again, inside).stars[0];
  EXPECT_EQ(whole.flags, 0u);
  EXPECT_NEAR(whole.apertureArea, kPi * r * r, 1e-6);
  EXPECT_NEAR(whole.signal, flux, 0.005 * flux);
}

// ---------------------------------------------------------------- tracking

TEST(PhotometryTest, FollowsAStarDriftingTwoPixelsPerFrame) {
  Photometry photometry;
  const double startX = 20.3;
  const double startY = 60.8;
  ASSERT_EQ(photometry.Start(Settings(6.0, 9.0, 14.0), {{20.0, 61.0}}, 120, 100), Photometry::kOk);
  for (int n = 0; n < 30; ++n) {
    SCOPED_TRACE(n);
    const double x = startX + 2.0 * n;
    const double y = startY - 0.7 * n;
    SyntheticFrame frame(120, 100, 1500.0);
    frame.AddStar(x, y, 25000.0, 1.1);
    frame.AddNoise(8.0, 100 + n);
    const StarMeasurement star = MeasureOne(photometry, frame).stars[0];
    ASSERT_EQ(star.flags, 0u);
    EXPECT_NEAR(star.position.x, x, 0.1);
    EXPECT_NEAR(star.position.y, y, 0.1);
    EXPECT_NEAR(star.signal, 25000.0, 0.02 * 25000.0);
  }
}

// A lone hot pixel in the search box is neither taken for a star nor lets
// the star's centroid jump to it.
TEST(PhotometryTest, HotPixelInTheBoxIsNoStar) {
  SyntheticFrame empty(60, 60, 1000.0);
  empty.AddNoise(8.0, 7);
  empty.At(33, 28) = 30000.0;
  Photometry lone;
  ASSERT_EQ(lone.Start(Settings(4.0, 7.0, 11.0), {{30.0, 30.0}}, 60, 60), Photometry::kOk);
  const StarMeasurement none = MeasureOne(lone, empty).stars[0];
  EXPECT_EQ(none.flags & kPhotometryStarLost, static_cast<uint32_t>(kPhotometryStarLost));
  EXPECT_EQ(none.position.x, 30.0);
  EXPECT_EQ(none.position.y, 30.0);

  SyntheticFrame withStar = empty;
  withStar.AddStar(27.4, 31.2, 6000.0, 1.2);
  Photometry star;
  ASSERT_EQ(star.Start(Settings(4.0, 7.0, 11.0), {{30.0, 30.0}}, 60, 60), Photometry::kOk);
  const StarMeasurement found = MeasureOne(star, withStar).stars[0];
  EXPECT_EQ(found.flags, 0u);
  EXPECT_NEAR(found.position.x, 27.4, 0.15);
  EXPECT_NEAR(found.position.y, 31.2, 0.15);
}

// A target that vanishes (an occultation) stays where it was without
// references and reads about zero there; it is flagged, and found again when
// it comes back.
TEST(PhotometryTest, LostStarWithoutReferencesKeepsItsPlace) {
  Photometry photometry;
  ASSERT_EQ(photometry.Start(Settings(5.0, 8.0, 13.0), {{40.0, 30.0}}, 80, 60), Photometry::kOk);
  for (int n = 0; n < 9; ++n) {
    SCOPED_TRACE(n);
    const bool hidden = n >= 3 && n <= 5;
    SyntheticFrame frame(80, 60, 1200.0);
    if (!hidden) frame.AddStar(40.4, 29.7, 20000.0, 1.2);
    frame.AddNoise(10.0, 300 + n);
    const StarMeasurement star = MeasureOne(photometry, frame).stars[0];
    EXPECT_EQ(star.flags, hidden ? static_cast<uint32_t>(kPhotometryStarLost) : 0u);
    EXPECT_NEAR(star.position.x, 40.4, 0.1);
    EXPECT_NEAR(star.position.y, 29.7, 0.1);
    EXPECT_NEAR(star.signal, hidden ? 0.0 : 20000.0, 400.0);
  }
}

// With references, a lost star moves with their mean offset: the field
// drifts 1.5 px per frame, the target vanishes for three frames and is
// measured where it would be; a lost reference moves with the others.
TEST(PhotometryTest, LostStarMovesWithTheReferences) {
  struct Star {
    double x, y, flux;
  };
  const Star stars[] = {{50.3, 40.2, 15000.0}, {20.6, 15.1, 30000.0}, {90.2, 25.7, 20000.0}, {70.4, 70.9, 25000.0}};
  Photometry photometry;
  std::vector<StarPosition> starts;
  for (const Star& s : stars) starts.push_back({std::round(s.x), std::round(s.y)});
  ASSERT_EQ(photometry.Start(Settings(5.0, 8.0, 12.0), starts, 140, 110), Photometry::kOk);
  for (int n = 0; n < 10; ++n) {
    SCOPED_TRACE(n);
    const double dx = 1.5 * n;
    const double dy = 0.8 * n;
    const bool targetHidden = n >= 4 && n <= 6;
    const bool referenceHidden = n == 8;  // the second reference
    SyntheticFrame frame(140, 110, 1000.0);
    for (size_t i = 0; i < 4; ++i) {
      if ((i == 0 && targetHidden) || (i == 2 && referenceHidden)) continue;
      frame.AddStar(stars[i].x + dx, stars[i].y + dy, stars[i].flux, 1.2);
    }
    frame.AddNoise(10.0, 500 + n);
    const PhotometryFrame result = MeasureOne(photometry, frame);
    ASSERT_EQ(result.starCount, 4);
    for (size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const bool hidden = (i == 0 && targetHidden) || (i == 2 && referenceHidden);
      const StarMeasurement& star = result.stars[i];
      EXPECT_EQ(star.flags, hidden ? static_cast<uint32_t>(kPhotometryStarLost) : 0u);
      EXPECT_NEAR(star.position.x, stars[i].x + dx, 0.15);
      EXPECT_NEAR(star.position.y, stars[i].y + dy, 0.15);
      EXPECT_NEAR(star.signal, hidden ? 0.0 : stars[i].flux, 0.03 * stars[i].flux);
    }
    EXPECT_EQ(result.Flags(), (targetHidden || referenceHidden) ? static_cast<uint32_t>(kPhotometryStarLost) : 0u);
  }
}

// ---------------------------------------------------------------- refusals

TEST(PhotometryTest, RefusesBadSettingsAndStars) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    PhotometrySettings settings;
    std::vector<StarPosition> stars;
    int32_t expected;
  };
  const std::vector<StarPosition> one = {{10.0, 10.0}};
  const Case cases[] = {
      {"aperture 0", Settings(0.0, 5.0, 8.0), one, Photometry::kBadAperture},
      {"negative aperture", Settings(-2.0, 5.0, 8.0), one, Photometry::kBadAperture},
      {"aperture NaN", Settings(nan, 5.0, 8.0), one, Photometry::kBadAperture},
      {"inner = outer", Settings(3.0, 8.0, 8.0), one, Photometry::kBadAnnulus},
      {"inner > outer", Settings(3.0, 9.0, 6.0), one, Photometry::kBadAnnulus},
      {"annulus inside the aperture", Settings(6.0, 5.0, 9.0), one, Photometry::kBadAnnulus},
      {"outer too large", Settings(3.0, 5.0, 500.0), one, Photometry::kBadAnnulus},
      {"box too small", Settings(3.0, 5.0, 8.0, 4), one, Photometry::kBadBox},
      {"no star", Settings(3.0, 5.0, 8.0), {}, Photometry::kNoStars},
      {"five stars", Settings(3.0, 5.0, 8.0), {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}, Photometry::kTooManyStars},
      {"star left of the frame", Settings(3.0, 5.0, 8.0), {{-1.0, 10.0}}, Photometry::kStarOutsideFrame},
      {"reference below the frame", Settings(3.0, 5.0, 8.0), {{5.0, 5.0}, {10.0, 40.0}},
       Photometry::kStarOutsideFrame},
      {"star at x = width", Settings(3.0, 5.0, 8.0), {{50.0, 10.0}}, Photometry::kStarOutsideFrame},
      {"star at NaN", Settings(3.0, 5.0, 8.0), {{nan, 10.0}}, Photometry::kStarOutsideFrame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Photometry photometry;
    EXPECT_EQ(photometry.Start(c.settings, c.stars, 50, 40), c.expected);
    EXPECT_STRNE(Photometry::ResultText(c.expected), Photometry::ResultText(Photometry::kOk));
    // Not started: nothing is measured.
    std::vector<uint16_t> pixels(50 * 40, 100);
    PhotometryFrame result;
    EXPECT_EQ(photometry.Measure(pixels.data(), 50, 40, result), Photometry::kNotStarted);
  }

  Photometry photometry;
  ASSERT_EQ(photometry.Start(Settings(3.0, 5.0, 8.0), {{49.0, 39.0}}, 50, 40), Photometry::kOk);
  std::vector<uint16_t> other(60 * 40, 100);
  PhotometryFrame result;
  EXPECT_EQ(photometry.Measure(other.data(), 60, 40, result), Photometry::kBadFrame);
  EXPECT_EQ(photometry.Measure(nullptr, 50, 40, result), Photometry::kBadFrame);
}

}  // namespace
}  // namespace libtavrinfile
