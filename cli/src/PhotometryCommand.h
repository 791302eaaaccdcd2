#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "Photometry.h"

namespace CLI {
class App;
}

// What `tavrin photometry` was asked to do.
struct PhotometryOptions {
  std::string path;
  std::vector<std::string> stars;  // "X,Y", the target first
  std::optional<double> aperture;
  std::string annulus;             // "R1,R2"
  std::optional<int32_t> box;
  std::optional<uint32_t> first;   // 1-based, inclusive; default 1
  std::optional<uint32_t> last;    // default the frame count
  std::string recover;             // "", "fast" or "slow"
  std::string output;
};

// `tavrin photometry FILE --star X,Y ... -o CURVE.csv`: aperture photometry
// of a target and up to three reference stars in every frame of a range,
// written as a light curve CSV (see LightCurveWriter) with a JSON summary on
// standard output.
//
// A frame that cannot be read ends the measurement with exit status 1 and
// removes the CSV: a light curve with a hole would pass for a complete one,
// and --first/--last measure around a damaged stretch.
class PhotometryCommand {
 public:
  static constexpr int kUsageError = 2;

  // Declares the subcommand and its options on `app`, filling `options`.
  static CLI::App* AddTo(CLI::App& app, PhotometryOptions& options);

  explicit PhotometryCommand(PhotometryOptions options) : options_(std::move(options)) {}

  // Exit status: 0 when every frame was measured, 1 when the file, a frame or
  // the output fails, 2 on a usage error (with a message on `err`).
  int Run(std::ostream& out, std::ostream& err) const;

  // "X,Y" with two finite numbers.
  static std::optional<libtavrinfile::StarPosition> ParseStar(const std::string& text);

 private:
  // The settings from the options, or a usage problem in `problem`.
  std::optional<libtavrinfile::PhotometrySettings> Settings(std::vector<libtavrinfile::StarPosition>& stars,
                                                            std::string& problem) const;

  PhotometryOptions options_;
};
