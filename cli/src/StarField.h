#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Frames of a synthetic night-sky video as a small telescope with a 16-bit
// camera records them: a sky background with a gentle gradient and vignetting,
// a few hundred stars of varied brightness with sub-pixel Gaussian profiles
// (core plus faint halo), two stars bright enough to saturate in a flat-topped
// core, a few hot pixels, photon and read noise, and a slow drift of the whole
// field with small seeing jitter. Every frame is a function of the seed and its
// number alone. One star of medium brightness, isolated in the upper middle
// of the frame, is occulted: it vanishes to the sky level for a whole number
// of frames and comes back, as behind an asteroid.
class StarField {
 public:
  static constexpr uint16_t kSaturation = 65535;
  // The occultation: frames (0-based) in which the star is hidden.
  static constexpr int32_t kOccultationFirstFrame = 96;
  static constexpr int32_t kOccultationLastFrame = 107;

  struct Position {
    double x;
    double y;
  };

  StarField(int32_t width, int32_t height, uint64_t seed);

  // Renders frame `frameNumber` into width x height pixels, top row first.
  void Render(int32_t frameNumber, std::span<uint16_t> pixels);

  // Centre of the occulted star in frame `frameNumber`, with pixel (i, j)
  // centred at (i, j) as the tracker and the photometry count.
  Position OccultedStar(int32_t frameNumber) const;

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

 private:
  // Index of pixel (x, y), both inside the frame, in a row-major buffer.
  size_t PixelIndex(int32_t x, int32_t y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
  }
  struct Star {
    double x;     // position in frame 0, pixels
    double y;
    double flux;  // total signal in ADU
  };
  struct Offset {
    double dx;
    double dy;
  };

  void MakeCatalogue();
  void MakeBackground();
  void MakeNoiseTables();
  Offset FieldOffset(int32_t frameNumber) const;
  double SeeingSigma(int32_t frameNumber) const;
  // Adds a Gaussian of total `flux` and width `sigma` centred at (cx, cy),
  // integrated over each pixel's area.
  void AddGaussian(double cx, double cy, double flux, double sigma);
  void Quantise(int32_t frameNumber, std::span<uint16_t> pixels);

  int32_t width_;
  int32_t height_;
  uint64_t seed_;
  std::vector<Star> stars_;
  size_t occultedStar_ = 0;  // index in stars_
  std::vector<float> background_;  // sky and hot pixels, ADU
  std::vector<float> signal_;      // the frame being rendered, ADU
  std::vector<float> noiseSigma_;  // noise of a pixel by its signal level
  std::vector<float> normal_;      // standard normal deviates, drawn by 16-bit index
  std::vector<double> profileX_;   // scratch for AddGaussian
  std::vector<double> profileY_;
};
