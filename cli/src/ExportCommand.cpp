/*
 * Carries out the export command: UsageProblem rejects option combinations that do not fit the
 * chosen format, and Request turns the options into an ExportRequest. Run opens the source, hands
 * it to an ExportRun, and drives the run frame by frame through ExportFrames under a progress bar.
 * It then prints a JSON summary. For an ADV export made from a source that is not itself an ADV
 * file, it also reports the output's size as a share of all the source files.
 */
#include "ExportCommand.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "AdvExportStrategy.h"
#include "AdvExportStrategyMp4.h"
#include "ExportRun.h"
#include "FileAccess.h"
#include "FramePipeline.h"
#include "JsonWriter.h"
#include "IRecording.h"
#include "ProgressBar.h"
#include "SourceRecording.h"

using libtavrinfile::AdvExportStrategy;
using nlohmann::ordered_json;

namespace {

// Top of the 16-bit level range; this is the white level assumed when --white is absent.
constexpr int32_t kMaxLevel = 65535;

// The formats that take --overflow; Mapped formats get the black-below-white check even when only
// one level is given.
bool Rendered(const std::string& format) { return format == "avi" || format == "mp4"; }
bool Mapped(const std::string& format) { return format == "ser" || format == "fits"; }

}  // namespace

std::string ExportCommand::UsageProblem() const {
  const std::string& format = options_.format;
  if (options_.compress && format != "adv") return "--compress applies to --format adv only";
  if ((options_.bitRateKbit || options_.timeScale) && format != "mp4") {
    return "--bitrate and --time-scale apply to --format mp4 only";
  }
  if (options_.overflow && !Rendered(format)) return "--overflow applies to --format avi and mp4 only";
  if ((options_.black || options_.white) && format == "adv") return "--black and --white do not apply to --format adv";
  // Example: --format fits --white 0 leaves black at 0, and 0 >= 0 is refused; for avi the same
  // check runs only when both levels are given.
  if (Mapped(format) || (options_.black && options_.white)) {
    const int32_t black = options_.black.value_or(0);
    const int32_t white = options_.white.value_or(kMaxLevel);
    if (black >= white) return "--black must be below --white";
  }
  if (format == "fits" && options_.output.find("[FRAMENR]") == std::string::npos) {
    return "for --format fits, -o must be a file-name pattern containing [FRAMENR]";
  }
  if (options_.first && options_.last && *options_.first > *options_.last) return "--first must not exceed --last";
  return {};
}

libtavrinfile::ExportRequest ExportCommand::Request() const {
  using Format = libtavrinfile::ExportRequest::Format;
  libtavrinfile::ExportRequest request;
  const std::string& format = options_.format;
  // Any format string not matched here becomes kMp4.
  request.format = format == "adv"    ? Format::kAdv
                   : format == "ser"  ? Format::kSer
                   : format == "fits" ? Format::kFits
                   : format == "avi"  ? Format::kAvi
                                      : Format::kMp4;
  request.sourcePath = options_.path;
  request.targetPath = options_.output;
  // Frames are counted from 1; an absent --last is passed on unset, as options_.last holds it.
  request.firstFrame = options_.first.value_or(1);
  request.lastFrame = options_.last;
  request.compress = options_.compress;
  request.bitRateKbit = options_.bitRateKbit.value_or(libtavrinfile::AdvExportStrategyMp4::kDefaultBitRateKbit);
  request.timeScale = options_.timeScale.value_or(1);
  request.black = options_.black;
  request.white = options_.white;
  // SER and FITS keep the recorded values unless a level is given.
  request.mapPixels = options_.black.has_value() || options_.white.has_value();
  request.overflow = options_.overflow;
  request.skipDamaged = options_.skipDamaged;
  request.readAheadWorkers = ReadAheadWorkers();
  return request;
}

uint32_t ExportCommand::ReadAheadWorkers() const {
  // A thread count of 0 means the pipeline's default.
  const uint32_t threads = options_.threads != 0 ? options_.threads : libtavrinfile::FramePipeline::DefaultWorkerCount();
  // One thread: every frame is read when the writer needs it, on its thread.
  return threads > 1 ? threads : 0;
}

int32_t ExportCommand::ExportFrames(libtavrinfile::ExportRun& run, std::ostream& err) const {
  int32_t status = 0;
  {
    ProgressBar progress(stderr, "Exporting", run.FramesTotal());
    while ((status = run.Step()) == AdvExportStrategy::kSuccess) progress.Update(run.FramesDone());
  }
  // Listed after the progress bar's line is ended.
  for (const std::string& reason : run.SkipReasons()) err << "tavrin: left out: " << reason << "\n";
  // A failed run in which every frame of the range was skipped gets this extra line.
  if (status < 0 && run.SkippedFrames().size() == run.FramesTotal()) {
    err << "tavrin: no frame of the range could be read\n";
  }
  // Only negative statuses are failures; a positive end status counts as success.
  return status < 0 ? status : 0;
}

int ExportCommand::Run(std::ostream& out, std::ostream& err) const {
  // The tool's own account of a source it cannot use comes first; the run
  // then reads the recording opened here.
  std::unique_ptr<libtavrinfile::IRecording> source = SourceRecording::Open(options_.path, Recovery::kNone, err);
  if (!source) return 1;
  // Taken before the run owns the recording: an archive's size is told
  // against every file it was made from.
  const bool archive = options_.format == "adv" && source->AdvSource() == nullptr;
  // These are read while the recording is still here, because Start takes ownership of it.
  const std::vector<std::string> sourceFiles = source->Files();
  const uint32_t sourceFrames = source->FrameCount();

  libtavrinfile::ExportRun run(Request());
  if (run.Start(std::move(source)) < 0) {
    using Setting = libtavrinfile::ExportRun::Setting;
    const Setting refused = run.Refused().setting;
    // Range refusals are reported with the frame numbers asked for and the recording's real frame
    // count.
    if (refused == Setting::kFirstFrame || refused == Setting::kLastFrame) {
      // The numbers say more on a command line than the dialog's sentence.
      err << "tavrin: frames " << options_.first.value_or(1) << " to "
          << options_.last.value_or(run.SourceFrameCount()) << " are not within the recording's 1 to "
          << run.SourceFrameCount() << "\n";
    } else if (run.Refused().refused()) {
      err << "tavrin: " << run.ErrorText() << "\n";
    } else {
      err << "tavrin: starting the export failed: " << run.ErrorText() << "\n";
    }
    return 1;
  }
  if (ExportFrames(run, err) < 0) {
    err << "tavrin: the export failed: " << run.ErrorText() << "\n";
    // The unfinished target goes with the run; a file the target held
    // before stays as it was, and FITS files already written are complete.
    return 1;
  }

  ordered_json json = ordered_json::object();
  json["frames_written"] = run.FramesWritten();
  // The skipped frames appear only when --skip-damaged was given.
  if (options_.skipDamaged) json["frames_skipped"] = run.SkippedFrames();
  json["output"] = options_.output;
  // The ratio is only for ADV-to-ADV archiving, measured once the target is complete.
  if (archive) {
    const std::optional<double> ratio = SizeRatio(sourceFiles);
    if (ratio) {
      json["size_ratio"] = *ratio;
      err << "tavrin: " << SizeRatioText(*ratio, sourceFiles, run.FramesWritten() == sourceFrames) << "\n";
    }
  }
  out << JsonWriter::Format(json);
  return 0;
}

// Gives no ratio when any size cannot be read, or when the sources add up to zero bytes, so there
// is never a division by zero.
std::optional<double> ExportCommand::SizeRatio(const std::vector<std::string>& sourceFiles) const {
  std::error_code error;
  const uintmax_t written = std::filesystem::file_size(options_.output, error);
  if (error) return std::nullopt;
  uintmax_t read = 0;
  for (const std::string& file : sourceFiles) {
    read += std::filesystem::file_size(file, error);
    if (error) return std::nullopt;
  }
  if (read == 0) return std::nullopt;
  // Example: 30,000,000 bytes written from 120,000,000 bytes read gives 0.25.
  return static_cast<double>(written) / static_cast<double>(read);
}

std::string ExportCommand::SizeRatioText(double ratio, const std::vector<std::string>& sourceFiles,
                                         bool whole) const {
  char percent[32];
  // 0.25 is printed as "25.0 %".
  std::snprintf(percent, sizeof percent, "%.1f %%", ratio * 100.0);
  std::string text = options_.output + " is " + percent + " of ";
  // One source file is named by the path given; several are named by their first and last file and
  // their count, as in "the 3 files a to c".
  if (sourceFiles.size() == 1) {
    text += options_.path;
  } else {
    text += "the " + std::to_string(sourceFiles.size()) + " files " + sourceFiles.front() + " to " +
            sourceFiles.back();
  }
  // Every value and the whole header are kept; a range holds fewer frames
  // than the files it is measured against.
  return text + (whole ? " (lossless)" : " (lossless; not every frame exported)");
}
