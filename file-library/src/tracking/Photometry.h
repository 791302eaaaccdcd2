#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace libtavrinfile {

// How to measure: the aperture, the sky annulus and the search box, in pixels.
struct PhotometrySettings {
  double apertureRadius = 5.0;
  double annulusInner = 10.0;  // sky pixels have their centres at
  double annulusOuter = 16.0;  // annulusInner <= distance <= annulusOuter
  int32_t boxSize = 21;        // side of the square searched for a star
  uint32_t saturationLevel = 65535;  // pixels at or above it are saturated
};

// A star's position: pixel (i, j) is centred at x = i, y = j (0-based, the
// frame's first row at the top), as the tracker counts.
struct StarPosition {
  double x = 0.0;
  double y = 0.0;
};

// Flag bits of one star in one frame.
enum PhotometryFlag : uint32_t {
  kPhotometryStarLost = 1,         // nothing significant above the sky in the box: position carried over
  kPhotometrySaturated = 2,        // a pixel inside the aperture is saturated
  kPhotometryEdge = 4,             // the aperture reaches past the image edge (signal from the part inside)
  kPhotometryNoSky = 8,            // no usable sky pixel in the annulus: the last sky level, or 0, was used
};

struct StarMeasurement {
  StarPosition position;    // centroid, or the carried position of a lost star
  double signal = 0.0;      // aperture sum minus aperture area x sky
  double sky = 0.0;         // per pixel
  double apertureArea = 0.0;  // pixel area of the aperture inside the image
  uint32_t flags = 0;       // PhotometryFlag bits
};

struct PhotometryFrame {
  int32_t starCount = 0;
  std::array<StarMeasurement, 4> stars{};  // the target first, then the references
  uint32_t Flags() const {
    uint32_t all = 0;
    for (int32_t i = 0; i < starCount; ++i) all |= stars[static_cast<std::size_t>(i)].flags;
    return all;
  }
};

// Aperture photometry of a target star and up to three reference stars,
// frame after frame. Each frame a star is found again in a search box around
// where it is expected (its last position, moved by the references' mean
// offset when it has references that were found) and measured at its
// centroid:
//   sky    = median of the annulus pixels, saturated pixels left out and
//            hot pixels (more than 5 noise widths from the median, the noise
//            from the median absolute deviation) clipped until none remain;
//   signal = sum of the aperture pixels, each weighted by the exact area of
//            it inside the circle, minus that area times the sky.
// Pixels outside the image count for nothing: the area shrinks with them and
// the star is flagged kPhotometryEdge. A star not found keeps its expected
// position and is measured there (an occulted star reads about 0).
//
// Failures are result codes (kOk is 0, failures negative); nothing throws.
class Photometry {
 public:
  static constexpr int32_t kMaxStars = 4;
  static constexpr int32_t kMinBoxSize = 5;
  static constexpr int32_t kMaxBoxSize = 255;
  static constexpr double kMaxRadius = 200.0;

  enum Result : int32_t {
    kOk = 0,
    kNoStars = -1,
    kTooManyStars = -2,
    kBadAperture = -3,
    kBadAnnulus = -4,
    kBadBox = -5,
    kStarOutsideFrame = -6,
    kBadFrame = -7,      // no pixels, or not the size given to Start
    kNotStarted = -8,
  };
  static const char* ResultText(int32_t result);

  Photometry();
  Photometry(const Photometry&) = delete;
  Photometry& operator=(const Photometry&) = delete;
  virtual ~Photometry();

  // Checks the settings and the stars (the target first; positions in the
  // first frame to be measured, which is width x height) and makes them the
  // starting point. On failure the previous state stays.
  int32_t Start(const PhotometrySettings& settings, const std::vector<StarPosition>& stars, int32_t width,
                int32_t height);
  // Measures the next frame: width x height values, first row first.
  int32_t Measure(const uint16_t* pixels, int32_t width, int32_t height, PhotometryFrame& result);

  // Public for the tests: the settings' checks on their own.
  static int32_t Check(const PhotometrySettings& settings);

 private:
  struct Frame {
    const uint16_t* pixels;
    int32_t width;
    int32_t height;
    uint16_t At(int32_t x, int32_t y) const {
      return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
  };

  // The centroid of the brightest significant star in the box around
  // `expected`; false when the box holds none.
  bool FindStar(const Frame& frame, StarPosition expected, StarPosition& found);
  static double CentroidValue(const Frame& frame, int32_t x, int32_t y, double background, double noise);
  double MedianOf(std::vector<double>& values) const;
  // Sky level around `centre`; false when no pixel of the annulus is usable.
  bool Sky(const Frame& frame, StarPosition centre, double& sky);
  void MeasureAperture(const Frame& frame, StarMeasurement& star, std::size_t index);

  PhotometrySettings settings_;
  std::vector<StarPosition> last_;
  std::vector<double> lastSky_;
  std::vector<bool> hasSky_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool started_ = false;
  // Scratch, kept between frames so that measuring allocates nothing.
  std::vector<double> values_;
  std::vector<double> deviations_;
};

}  // namespace libtavrinfile
