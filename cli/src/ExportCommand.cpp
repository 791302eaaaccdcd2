#include "ExportCommand.h"

#include <cstdio>
#include <ostream>
#include <vector>

#include <nlohmann/json.hpp>

#include "AdvExportStrategy.h"
#include "AdvExportStrategyAdv.h"
#include "AdvExportStrategyAvi.h"
#include "AdvExportStrategyFits.h"
#include "AdvExportStrategyMp4.h"
#include "AdvExportStrategySer.h"
#include "FileAccess.h"
#include "FramePipeline.h"
#include "HeadlessFramePreprocessor.h"
#include "Histogram.h"
#include "JsonWriter.h"
#include "OpenedRecording.h"
#include "ProgressBar.h"

using libtavrinfile::AdvExportStrategy;
using nlohmann::ordered_json;

namespace {

// The level preset the player applies to a newly opened file.
constexpr double kDefaultPercentile = 99.8;
constexpr int32_t kMaxLevel = 65535;

bool Rendered(const std::string& format) { return format == "avi" || format == "mp4"; }
bool Mapped(const std::string& format) { return format == "ser" || format == "fits"; }

// The player's levels for the first exported frame: the frame is rendered
// once so that the histogram counts it, then the percentile preset applies;
// levels given on the command line replace the preset's.
// With skipDamaged the first readable frame of the range stands in for a
// damaged first frame.
bool SetRenderingLevels(libtavrinfile::HeadlessFramePreprocessor& renderer, OpenedRecording& recording,
                        uint32_t firstIndex, uint32_t lastIndex, const ExportOptions& options, std::ostream& err) {
  AdvFile& file = recording.file();
  libtavrinbase::Histogram& histogram = renderer.DisplayHistogram();
  if (!options.black || !options.white) {
    AdvResult read = file.ReadFrame(recording.access(), static_cast<int32_t>(firstIndex));
    for (uint32_t index = firstIndex + 1; !read.ok() && options.skipDamaged && index <= lastIndex; ++index) {
      read = file.ReadFrame(recording.access(), static_cast<int32_t>(index));
    }
    if (!read.ok()) {
      err << "tavrin: cannot read frame " << firstIndex + 1 << ": " << read.Message() << "\n";
      return false;
    }
    std::vector<uint32_t> scratch(size_t{file.width()} * file.height());
    renderer.Preprocess(file.currentFrame()->pixels.data(), scratch.data(), static_cast<int32_t>(file.width()),
                        static_cast<int32_t>(file.height()), true);
    histogram.ApplyPercentile(kDefaultPercentile);
  }
  const int32_t black = options.black.value_or(histogram.BlackLevel());
  const int32_t white = options.white.value_or(histogram.WhiteLevel());
  if (black >= white) {
    err << "tavrin: the black level " << black << " must be below the white level " << white << "\n";
    return false;
  }
  histogram.SetLevels(black, white, histogram.MidtoneLevel());
  return true;
}

}  // namespace

std::string ExportCommand::UsageProblem() const {
  const std::string& format = options_.format;
  if (options_.compress && format != "adv") return "--compress applies to --format adv only";
  if ((options_.bitRateKbit || options_.timeScale) && format != "mp4") {
    return "--bitrate and --time-scale apply to --format mp4 only";
  }
  if (options_.overflow && !Rendered(format)) return "--overflow applies to --format avi and mp4 only";
  if ((options_.black || options_.white) && format == "adv") return "--black and --white do not apply to --format adv";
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

std::unique_ptr<AdvExportStrategy> ExportCommand::CreateStrategy() const {
  const std::string& format = options_.format;
  if (format == "adv") return std::make_unique<libtavrinfile::AdvExportStrategyAdv>(options_.compress);
  if (format == "ser") return std::make_unique<libtavrinfile::AdvExportStrategySer>();
  if (format == "fits") return std::make_unique<libtavrinfile::AdvExportStrategyFits>();
  if (format == "avi") return std::make_unique<libtavrinfile::AdvExportStrategyAvi>();
  const int32_t bitRate = options_.bitRateKbit.value_or(libtavrinfile::AdvExportStrategyMp4::kDefaultBitRateKbit);
  return std::make_unique<libtavrinfile::AdvExportStrategyMp4>(0, bitRate);
}

uint32_t ExportCommand::ReadAheadWorkers() const {
  const uint32_t threads = options_.threads != 0 ? options_.threads : libtavrinfile::FramePipeline::DefaultWorkerCount();
  // One thread: every frame is read when the writer needs it, on its thread.
  return threads > 1 ? threads : 0;
}

int32_t ExportCommand::ExportFrames(AdvExportStrategy& strategy, uint32_t first, uint32_t last,
                                    std::vector<uint32_t>& skipped, std::ostream& err) const {
  std::vector<std::string> reasons;
  int32_t status = 0;
  {
    ProgressBar progress(stderr, "Exporting", int64_t{last} - first + 1);
    while ((status = strategy.ExportNextFrame()) != AdvExportStrategy::kRangeComplete) {
      if (status < 0) {
        if (!options_.skipDamaged || !strategy.FrameUnreadable()) break;
        skipped.push_back(strategy.CurrentFrame() + 1);
        reasons.push_back(strategy.LastErrorText());
        strategy.SkipFrame();
      }
      progress.Update(int64_t{strategy.CurrentFrame()} - strategy.FirstFrame());
    }
  }
  // Listed after the progress bar's line is ended.
  for (const std::string& reason : reasons) err << "tavrin: left out: " << reason << "\n";
  if (skipped.size() == size_t{last} - first + 1) {
    err << "tavrin: no frame of the range could be read\n";
    return AdvExportStrategy::kFail;
  }
  return status < 0 ? status : 0;
}

int ExportCommand::Run(std::ostream& out, std::ostream& err) const {
  OpenedRecording recording;
  if (!recording.Open(options_.path, Recovery::kNone, err)) return 1;
  if (!recording.result().ok()) {
    err << "tavrin: " << options_.path << " rejected: " << recording.result().Message() << "\n";
    return 1;
  }
  AdvFile& file = recording.file();
  if (const std::string problem = file.FrameSizeProblem(); !problem.empty()) {
    err << "tavrin: " << options_.path << " rejected: " << problem << "\n";
    return 1;
  }
  const uint32_t count = file.frameCount();
  const uint32_t first = options_.first.value_or(1);
  const uint32_t last = options_.last.value_or(count);
  if (first < 1 || last < first || last > count) {
    err << "tavrin: frames " << first << " to " << last << " are not within the recording's 1 to " << count
        << "\n";
    return 1;
  }

  std::unique_ptr<libtavrinfile::HeadlessFramePreprocessor> renderer;
  if (Rendered(options_.format)) {
    renderer = std::make_unique<libtavrinfile::HeadlessFramePreprocessor>(0, kMaxLevel, options_.overflow);
    if (!SetRenderingLevels(*renderer, recording, first - 1, last - 1, options_, err)) return 1;
  }

  std::unique_ptr<AdvExportStrategy> strategy = CreateStrategy();
  strategy->SetReadAheadWorkers(ReadAheadWorkers());
  if (options_.format != "mp4") {
    if (Mapped(options_.format) && !options_.black && !options_.white) {
      strategy->SetIdentityPixelMapping();
    } else {
      const int32_t black = options_.black.value_or(0);
      const int32_t white = options_.white.value_or(kMaxLevel);
      strategy->SetPixelMapping(static_cast<uint16_t>(black), static_cast<uint16_t>(white - black));
    }
  }

  const int32_t started = strategy->Start(&file, &recording.access(), recording.access().readPath(), options_.output,
                                          first, last, renderer.get(), options_.timeScale.value_or(1));
  if (started < 0) {
    err << "tavrin: starting the export failed: " << strategy->LastErrorText() << "\n";
    return 1;
  }

  std::vector<uint32_t> skipped;
  const int32_t status = ExportFrames(*strategy, first, last, skipped, err);
  if (status < 0) {
    err << "tavrin: the export failed: " << strategy->LastErrorText() << "\n";
    // The unfinished target goes with the strategy; a file the target held
    // before stays as it was, and FITS files already written are complete.
    return 1;
  }

  ordered_json json = ordered_json::object();
  json["frames_written"] = strategy->CurrentFrame() - strategy->FirstFrame() - skipped.size();
  if (options_.skipDamaged) json["frames_skipped"] = skipped;
  json["output"] = options_.output;
  out << JsonWriter::Format(json);
  return 0;
}
