/*
 * Formats a measured light curve as CSV on a FILE the caller owns. Comments builds the descriptive
 * lines from the request, WriteHeader writes them and the column names, and WriteRow writes one
 * line per frame. The header and every row use starCount_ to decide how many per-star column
 * groups follow the fixed signal columns, so they always line up. Each write reports failure
 * through the stream's error indicator, which stays set once raised, so a failure in an earlier
 * write also shows in every later result.
 */
#include "LightCurveWriter.h"

#include <algorithm>

#include "UtcTime.h"

using libtavrinbase::UtcTime;

namespace libtavrinfile {

// A starCount above kSignalColumns writes kSignalColumns star groups, and a negative one writes
// none. WriteRow reads frame.stars only below this count.
LightCurveWriter::LightCurveWriter(std::FILE* file, int32_t starCount)
    : file_(file), starCount_(std::clamp(starCount, int32_t{0}, kSignalColumns)) {}

std::string LightCurveWriter::StarName(int32_t star) {
  // Index 0 is always the target; index 2 becomes "ref2".
  return star == 0 ? "target" : "ref" + std::to_string(star);
}

// %g keeps six significant digits and drops trailing zeros: 3.5 prints "3.5" and 12.0 prints "12".
std::string LightCurveWriter::NumberText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::vector<std::string> LightCurveWriter::Comments(const std::string& source, int64_t firstNumber,
                                                    int64_t lastNumber,
                                                    const libtavrinfile::PhotometrySettings& settings,
                                                    const std::vector<libtavrinfile::StarPosition>& stars) {
  // The frame numbers are printed as given, so the caller converts 0-based indexes to numbers
  // counted from 1.
  std::string positions = "stars in frame " + std::to_string(firstNumber) + " (x,y in pixels from 0):";
  // Stars are listed in the order given and separated by ';', with none after the last, for
  // example " target 12.5,40; ref1 80,33".
  for (size_t i = 0; i < stars.size(); ++i) {
    positions += " " + StarName(static_cast<int32_t>(i)) + " " + NumberText(stars[i].x) + "," +
                 NumberText(stars[i].y) + (i + 1 < stars.size() ? ";" : "");
  }
  return {
      "source: " + source,
      "frames: " + std::to_string(firstNumber) + " to " + std::to_string(lastNumber),
      "aperture radius: " + NumberText(settings.apertureRadius) + " px; sky annulus: " +
          NumberText(settings.annulusInner) + " to " + NumberText(settings.annulusOuter) +
          " px (median, saturated and hot pixels left out); search box: " + std::to_string(settings.boxSize) +
          " px; saturation at " + std::to_string(settings.saturationLevel),
      positions,
      "signal: aperture sum minus aperture area times sky, in ADU; empty for a reference star not measured",
      "timeInfo: mid-exposure time of each frame, UTC time of day (timeUtc: the same with its date, ISO 8601)",
      "flags: sum of 1 star lost (position carried over), 2 saturated pixel in the aperture, "
      "4 aperture cut by the image edge, 8 no sky pixels in the annulus",
  };
}

std::string LightCurveWriter::TimeInfo(int64_t timestamp) {
  // The time of day is shown to four decimals, rounded.
  return "[" + UtcTime(timestamp).TimeOfDay(4, UtcTime::Fraction::kRounded) + "]";
}

std::string LightCurveWriter::IsoUtc(int64_t timestamp) {
  // The ISO form has nine decimals, truncated, so its digits never round up into the next second.
  return UtcTime(timestamp).Iso(9, UtcTime::Fraction::kTruncated) + "Z";
}

bool LightCurveWriter::WriteHeader(const std::vector<std::string>& comments) {
  // The title line comes first, and each comment line follows it behind "# ".
  std::fputs("# Tavrin Video Tools aperture photometry\n", file_);
  for (const std::string& comment : comments) std::fprintf(file_, "# %s\n", comment.c_str());
  std::fputs("FrameNum,timeInfo", file_);
  // Timing programs read columns 3 to 6 by position as the target and
  // references 1 to 3, each taken when its field is not empty: all four are
  // always there, so that the sky or the centroid of a curve with fewer
  // stars is never read as a reference star.
  for (int32_t i = 0; i < kSignalColumns; ++i) std::fprintf(file_, ",signal-%s", StarName(i).c_str());
  // Star groups are written only for measured stars, so the number of columns after the signals
  // grows with starCount_.
  for (int32_t i = 0; i < starCount_; ++i) {
    const std::string name = StarName(i);
    std::fprintf(file_, ",sky-%s,x-%s,y-%s,flags-%s", name.c_str(), name.c_str(), name.c_str(), name.c_str());
  }
  std::fputs(",timeUtc\n", file_);
  return std::ferror(file_) == 0;
}

bool LightCurveWriter::WriteRow(int64_t frameNumber, std::optional<int64_t> midTimestamp,
                                const libtavrinfile::PhotometryFrame& frame) {
  // With no timestamp the timeInfo field is empty, leaving only its separating comma.
  std::fprintf(file_, "%lld,%s", static_cast<long long>(frameNumber),
               midTimestamp ? TimeInfo(*midTimestamp).c_str() : "");
  // Signals are printed to 0.01 ADU. A column beyond starCount_ gets only its comma, which leaves
  // the field empty.
  for (int32_t i = 0; i < kSignalColumns; ++i) {
    if (i < starCount_) {
      std::fprintf(file_, ",%.2f", frame.stars[static_cast<size_t>(i)].signal);
    } else {
      std::fputc(',', file_);
    }
  }
  for (int32_t i = 0; i < starCount_; ++i) {
    const libtavrinfile::StarMeasurement& star = frame.stars[static_cast<size_t>(i)];
    // Sky is printed to 0.01, the centroid to 0.001 px, and the flags as the unsigned sum of their
    // bits.
    std::fprintf(file_, ",%.2f,%.3f,%.3f,%u", star.sky, star.position.x, star.position.y, star.flags);
  }
  // With no timestamp the last field is empty but still ends the row with its newline.
  std::fprintf(file_, ",%s\n", midTimestamp ? IsoUtc(*midTimestamp).c_str() : "");
  return std::ferror(file_) == 0;
}

}  // namespace libtavrinfile
