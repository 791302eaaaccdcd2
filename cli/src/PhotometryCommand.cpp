/*
 * Runs the photometry subcommand: AddTo declares the options that CLI11 fills into
 * PhotometryOptions, Settings turns the star, aperture, annulus and box text into a checked
 * PhotometrySettings and a star list, and Run uses both. Run opens the recording, checks the frame
 * range and the output path, starts a LightCurveMeasurement whose thread reports into a
 * ProgressBar, and waits for it. Only after the whole range is measured does it write the CSV
 * through a DurableFile, commit it and print a JSON summary. A usage problem returns kUsageError
 * (2); a failure of the file, a frame or the output returns 1.
 */
#include "PhotometryCommand.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "DurableFile.h"
#include "FileAccess.h"
#include "InputEcho.h"
#include "JsonWriter.h"
#include "LightCurveMeasurement.h"
#include "LightCurveWriter.h"
#include "IRecording.h"
#include "PathCheck.h"
#include "ProgressBar.h"
#include "SourceRecording.h"
#include "WholeNumberCheck.h"

using libtavrinfile::LightCurveMeasurement;
using libtavrinfile::LightCurveWriter;
using libtavrinfile::Photometry;
using libtavrinfile::PhotometrySettings;
using libtavrinfile::StarPosition;

namespace {

// Lets the unique_ptr close the stream on each early return; the success path releases it so that
// it can check fclose's result itself.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Accepts the whole text as one finite double, with an optional leading '+' that from_chars would
// refuse by itself. For example "+12.5" gives 12.5, while "12.5px" (end stops before "px"), "", "
// 3", "inf" and "nan" give nullopt.
std::optional<double> ParseNumber(const std::string& text) {
  double value = 0.0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || first == last || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Two numbers separated by one comma.
std::optional<std::pair<double, double>> ParsePair(const std::string& text) {
  // Splits at the first comma only: "10,16" gives (10, 16), and "1,2,3" fails because ParseNumber
  // refuses the "2,3" that is left.
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return std::nullopt;
  const std::optional<double> a = ParseNumber(text.substr(0, comma));
  const std::optional<double> b = ParseNumber(text.substr(comma + 1));
  if (!a || !b) return std::nullopt;
  return std::make_pair(*a, *b);
}

}  // namespace

CLI::App* PhotometryCommand::AddTo(CLI::App& app, PhotometryOptions& options) {
  CLI::App* command = app.add_subcommand(
      "photometry",
      "Light curve of a target and up to three reference stars by aperture photometry, as a CSV for occultation "
      "timing");
  command->add_option("FILE", options.path, "ADV, SER or FITS recording")->required()->check(PathCheck::Recording());
  command
      ->add_option("--star", options.stars,
                   "X,Y of a star in the first measured frame, pixels from 0; the first --star is the target, up "
                   "to three more are references")
      ->required();
  command->add_option("--aperture", options.aperture, "Aperture radius in pixels (default 5)");
  command->add_option("--annulus", options.annulus, "R1,R2: sky annulus radii in pixels (default 10,16)");
  command->add_option("--box", options.box, "Side of the search box in pixels, 5 to 255 (default 21)");
  // Checks only the lower bound here; the upper bound against the frame count is checked in Run,
  // once the recording is open.
  command->add_option("--first", options.first, "First frame to measure, counted from 1 (default 1)")
      ->check(WholeNumberCheck::AtLeast(1));
  command->add_option("--last", options.last, "Last frame to measure, inclusive (default the last frame)")
      ->check(WholeNumberCheck::AtLeast(1));
  // The text reaches Run as a string; ParseRecovery maps an empty one (option not given) to
  // nullopt, which Run treats as kNone.
  command->add_option("--recover", options.recover, "Rebuild a missing ADV index table first: fast or slow (SER and FITS have none)")
      ->check(CLI::IsMember({"fast", "slow"}));
  command->add_option("-o,--output", options.output, "Light curve CSV to write")->required()->check(PathCheck::Target());
  command->footer(
      "The CSV has '#' comment lines, then FrameNum,timeInfo,signal-target,signal-ref1,signal-ref2,signal-ref3 "
      "(frame number from 1, mid-exposure UTC as [hh:mm:ss.ssss], the signal of a star not measured empty), then "
      "per measured star sky, x, y and flags, and timeUtc (ISO 8601). Flags: 1 star lost, 2 saturated aperture, 4 "
      "aperture cut by the image edge, 8 no sky pixels.");
  return command;
}

// Checks only the form; whether the position lies inside the frame is judged by
// LightCurveMeasurement::Start and reported as kStarOutsideFrame.
std::optional<StarPosition> PhotometryCommand::ParseStar(const std::string& text) {
  const std::optional<std::pair<double, double>> pair = ParsePair(text);
  if (!pair) return std::nullopt;
  return StarPosition{pair->first, pair->second};
}

// Fills `stars` and returns the settings, or returns nullopt with `problem` set; a failure may
// leave the stars parsed so far in `stars`, which Run then drops. Options that were not given keep
// PhotometrySettings' own defaults.
std::optional<PhotometrySettings> PhotometryCommand::Settings(std::vector<StarPosition>& stars,
                                                              std::string& problem) const {
  PhotometrySettings settings;
  // The star count is checked before any star is parsed, so five well-formed stars report the
  // count and not a parse error.
  if (options_.stars.size() > static_cast<size_t>(Photometry::kMaxStars)) {
    problem = "at most four --star: a target and three references";
    return std::nullopt;
  }
  for (const std::string& text : options_.stars) {
    const std::optional<StarPosition> star = ParseStar(text);
    if (!star) {
      problem = "--star must be X,Y (two numbers), not " + InputEcho::Quoted(text);
      return std::nullopt;
    }
    stars.push_back(*star);
  }
  if (options_.aperture) settings.apertureRadius = *options_.aperture;
  if (!options_.annulus.empty()) {
    const std::optional<std::pair<double, double>> annulus = ParsePair(options_.annulus);
    if (!annulus) {
      problem = "--annulus must be R1,R2 (two numbers), not " + InputEcho::Quoted(options_.annulus);
      return std::nullopt;
    }
    settings.annulusInner = annulus->first;
    settings.annulusOuter = annulus->second;
  }
  if (options_.box) settings.boxSize = *options_.box;
  // Check judges the values together, so the message lists all of them, defaults included, and the
  // user can see which one clashed.
  if (const int32_t checked = Photometry::Check(settings); checked != Photometry::kOk) {
    problem = Photometry::ResultText(checked);
    problem += " (--aperture " + LightCurveWriter::NumberText(settings.apertureRadius) + ", --annulus " +
               LightCurveWriter::NumberText(settings.annulusInner) + "," +
               LightCurveWriter::NumberText(settings.annulusOuter) + ", --box " + std::to_string(settings.boxSize) +
               ")";
    return std::nullopt;
  }
  // Compared here only when both are given; a lone --first beyond the frame count is caught in
  // Run.
  if (options_.first && options_.last && *options_.first > *options_.last) {
    problem = "--first must not exceed --last";
    return std::nullopt;
  }
  return settings;
}

// The steps run in order: options, opening, range, output clash, measurement start, waiting, then
// writing. Nothing is written before the measurement has finished.
int PhotometryCommand::Run(std::ostream& out, std::ostream& err) const {
  auto usage = [&err](const std::string& problem) {
    err << "tavrin: " << problem << "\nRun with --help for more information.\n";
    return kUsageError;
  };
  std::vector<StarPosition> stars;
  std::string problem;
  std::optional<PhotometrySettings> settings = Settings(stars, problem);
  if (!settings) return usage(problem);

  const std::unique_ptr<libtavrinfile::IRecording> recording =
      SourceRecording::Open(options_.path, ParseRecovery(options_.recover).value_or(Recovery::kNone), err);
  // SourceRecording::Open has already written the reason on `err`.
  if (!recording) return 1;
  const uint32_t count = recording->FrameCount();
  const uint32_t first = options_.first.value_or(1);
  const uint32_t last = options_.last.value_or(count);
  // With 100 frames, "--first 90" alone gives 90 to 100, and "--first 120" gives last 100 < first
  // 120, which is refused. A recording of 0 frames makes last 0, which is also refused.
  if (first < 1 || last < first || last > count) {
    err << "tavrin: frames " << first << " to " << last << " are not within the recording's 1 to " << count << "\n";
    return 1;
  }
  // A series is many files: the light curve must replace none of them.
  for (const std::string& file : recording->Files()) {
    if (FileAccess::SameFile(file, options_.output)) {
      err << "tavrin: the light curve would overwrite the recording " << file << "\n";
      return 1;
    }
  }

  // The bar outlives the measurement, whose thread draws it until Wait().
  ProgressBar progress(stderr, "Measuring", int64_t{last} - first + 1);
  // The request counts from 0: frame 1 becomes index 0.
  LightCurveMeasurement::Request request;
  request.firstIndex = first - 1;
  request.lastIndex = last - 1;
  request.settings = *settings;
  request.stars = stars;
  request.progress = [&progress](uint32_t done) { progress.Update(done); };
  // The measurement reads through readers of its own, which keep an index
  // rebuilt in memory.
  LightCurveMeasurement::Refusal refusal;
  std::unique_ptr<LightCurveMeasurement> measurement = LightCurveMeasurement::Start(*recording, std::move(request), refusal);
  if (!measurement) {
    // A refusal that carries no photometry result is about the file or the reading, so it exits
    // with 1; one that does is a problem with the stars or settings the user gave, so it is a
    // usage error.
    if (refusal.photometryResult == Photometry::kOk) {
      err << "tavrin: " << refusal.text << "\n";
      return 1;
    }
    std::string where;
    // Adds the frame size and the valid coordinates: 640 x 480 gives " of 640 x 480 pixels (x 0 to
    // 639, y 0 to 479)".
    if (refusal.photometryResult == Photometry::kStarOutsideFrame) {
      const uint32_t width = recording->Width();
      const uint32_t height = recording->Height();
      where = " of " + std::to_string(width) + " x " + std::to_string(height) + " pixels (x 0 to " +
              std::to_string(width - 1) + ", y 0 to " + std::to_string(height - 1) + ")";
    }
    return usage(refusal.text + where);
  }

  // Written beside the target and put in its place only when whole: a light
  // curve with a hole would mislead, and an earlier curve of that name stays
  // as it was when this one fails.
  libtavrinbase::DurableFile output;
  std::unique_ptr<std::FILE, FileCloser> csv;
  // csv stays null when either Create or OpenStream fails, so one check covers both.
  if (output.Create(options_.output)) csv.reset(output.OpenStream());
  if (!csv) {
    measurement.reset();
    progress.Finish();
    err << "tavrin: cannot write " << options_.output << ": " << std::strerror(output.error()) << "\n";
    return 1;
  }
  auto fail = [&](const std::string& message) {
    err << "tavrin: " << message << "\n";
    return 1;
  };
  // A failed stream write leaves its reason in errno.
  const auto cannotWrite = [&] {
    // Falls back to EIO when errno is 0, so the message never reports a failure as "Success".
    return "cannot write " + options_.output + ": " + std::strerror(errno != 0 ? errno : EIO);
  };

  // Blocks until the measurement ends. The bar's line is ended right after, so that any message
  // below starts on a line of its own.
  const LightCurveMeasurement::Outcome outcome = measurement->Wait();
  progress.Finish();
  if (outcome != LightCurveMeasurement::Outcome::kDone) {
    const LightCurveMeasurement::Failure& failure = measurement->failure();
    // frameIndex counts from 0: index 41 is reported as "frame 42".
    const std::string number = std::to_string(int64_t{failure.frameIndex} + 1);
    // Any outcome other than done or failed carries no frame failure to report, so it gets a
    // general message.
    if (outcome != LightCurveMeasurement::Outcome::kFailed) return fail("measuring stopped before the last frame");
    if (failure.photometryResult != Photometry::kOk) {
      return fail("frame " + number + ": " + Photometry::ResultText(failure.photometryResult));
    }
    return fail("frame " + number + " cannot be read: " + failure.read.Message() +
                "; measure the frames before and after it with --first and --last");
  }

  // The settings as measured: the saturation level comes from the file.
  const LightCurveMeasurement::Request& measured = measurement->request();
  // The star count given to the writer sets how many per-star column groups each row fills.
  LightCurveWriter writer(csv.get(), static_cast<int32_t>(measured.stars.size()));
  if (!writer.WriteHeader(LightCurveWriter::Comments(options_.path, first, last, measured.settings, measured.stars,
                                                     measurement->times()))) {
    return fail(cannotWrite());
  }
  int64_t flagged = 0;
  for (const libtavrinfile::LightCurvePoint& point : measurement->points()) {
    // Counts a point once if any flag bit is set, however many bits it has.
    if (point.measured.Flags() != 0) ++flagged;
    if (!writer.WriteRow(int64_t{point.frameIndex} + 1, point.midTimestamp, point.measured)) {
      return fail(cannotWrite());
    }
  }
  // Cleared so that cannotWrite reports fclose's own errno, or EIO, and not an earlier one.
  errno = 0;
  // release() keeps the deleter from closing the stream a second time. Buffered rows are flushed
  // here, so a full disk may first show up at this point.
  if (std::fclose(csv.release()) != 0) return fail(cannotWrite());
  if (!output.Commit()) return fail("cannot write " + options_.output + ": " + std::strerror(output.error()));

  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  // The range size counts both ends: frames 90 to 100 give 11.
  json["frames_measured"] = int64_t{last} - first + 1;
  json["flagged_frames"] = flagged;
  json["output"] = options_.output;
  out << JsonWriter::Format(json);
  return 0;
}
