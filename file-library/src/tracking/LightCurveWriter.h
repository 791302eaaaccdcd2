#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Photometry.h"

namespace libtavrinfile {

// Writes a light curve as the CSV that occultation timing programs read in
// their R-OTE/PyOTE form: comment lines starting with '#', then the header
// `FrameNum,timeInfo,signal-target,signal-ref1,signal-ref2,signal-ref3`,
// then one row per frame with the frame number (from 1), the time as
// [hh:mm:ss.ssss] and the four signals, empty for stars not measured;
// further columns after those carry each measured star's sky, centroid and
// flags and the time in ISO 8601 form.
class LightCurveWriter {
 public:
  // Signal columns in every file: the target and three references.
  static constexpr int32_t kSignalColumns = Photometry::kMaxStars;

  // `starCount` stars are measured (taken within 0..kSignalColumns);
  // `comments` are written after the first line, each behind "# ".
  LightCurveWriter(std::FILE* file, int32_t starCount);

  // The comment lines that say what was measured and how: the source, the
  // frames (numbers from 1), the settings, the stars' starting positions
  // and what the columns mean.
  static std::vector<std::string> Comments(const std::string& source, int64_t firstNumber, int64_t lastNumber,
                                           const libtavrinfile::PhotometrySettings& settings,
                                           const std::vector<libtavrinfile::StarPosition>& stars);

  bool WriteHeader(const std::vector<std::string>& comments);
  // `midTimestamp`: ns since 2010-01-01 00:00:00 UTC; none for a recording
  // that holds no frame times (a SER without its trailer), whose time
  // fields are then left empty rather than given a made-up date.
  bool WriteRow(int64_t frameNumber, std::optional<int64_t> midTimestamp,
                const libtavrinfile::PhotometryFrame& frame);

  static std::string StarName(int32_t star);
  // A setting as the comments show it: "%g".
  static std::string NumberText(double value);
  // "[hh:mm:ss.ssss]": the time of day, rounded to 0.1 ms (halves upwards).
  static std::string TimeInfo(int64_t timestamp);
  // "yyyy-mm-ddThh:mm:ss.sssssssssZ", to the nanosecond. Every timestamp has
  // both.
  static std::string IsoUtc(int64_t timestamp);

 private:
  std::FILE* file_;  // not owned
  int32_t starCount_;
};

}  // namespace libtavrinfile
