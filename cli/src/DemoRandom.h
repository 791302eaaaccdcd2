#pragma once

#include <cmath>
#include <cstdint>

// SplitMix64: a small, fast generator whose sequence is fixed by its seed on
// every platform, unlike the standard distributions. The demo recording must
// come out byte-identical on every run.
class DemoRandom {
 public:
  explicit DemoRandom(uint64_t seed) : state_(seed) {}

  // A generator for one item of a family (a frame, a star in a frame), so that
  // rendering one frame does not depend on the frames rendered before it.
  static DemoRandom For(uint64_t seed, uint64_t item, uint64_t subItem = 0) {
    DemoRandom mixer(seed ^ (item * 0x9E3779B97F4A7C15ull) ^ (subItem * 0xC2B2AE3D27D4EB4Full));
    return DemoRandom(mixer.Next());
  }

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // Uniform in [0, 1).
  double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  double Uniform(double low, double high) { return low + (high - low) * Uniform(); }

  // Standard normal deviate (Box-Muller; the second value is dropped for simplicity).
  double Normal() {
    const double u1 = 1.0 - Uniform();  // (0, 1]: the logarithm stays finite
    const double u2 = Uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  }

 private:
  uint64_t state_;
};
