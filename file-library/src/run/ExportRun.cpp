/*
 * Drives one export from an ExportRequest. Start opens or takes the source, checks the request,
 * settles the levels, builds the strategy for the format and starts it; the caller then calls Step
 * for each frame. Each failure stores errorText_, and a refused setting also stores refusal_ so
 * the caller can point at the control concerned. With skipDamaged, Step lists unreadable frames
 * instead of failing, and FramesWritten subtracts them.
 */
#include "ExportRun.h"

#include <new>
#include <utility>

#include "AdvExportStrategy.h"
#include "AdvExportStrategyAdv.h"
#include "AdvExportStrategyAvi.h"
#include "AdvExportStrategyFits.h"
#include "AdvExportStrategyMp4.h"
#include "AdvExportStrategySer.h"
#include "AdvFile.h"
#include "ExportRenderer.h"
#include "Histogram.h"
#include "IRecording.h"
#include "RecordingOpener.h"

namespace libtavrinfile {

namespace {

constexpr int32_t kMaxLevel = 65535;
constexpr int32_t kMinTimeScale = 1;
constexpr int32_t kMaxTimeScale = 100;

using Format = ExportRequest::Format;

bool RendersFrames(Format format) { return format == Format::kAvi || format == Format::kMp4; }
bool MapsValues(Format format) { return format == Format::kSer || format == Format::kFits; }

}  // namespace

ExportRun::ExportRun(ExportRequest request) : request_(std::move(request)) {}

ExportRun::~ExportRun() = default;

bool ExportRun::Rendered() const { return RendersFrames(request_.format); }

// Runs the checks in a fixed order and reports only the first failure. Without lastFrame the range
// ends at frameCount, so an empty recording gives last 0, which is below first 1 and is refused as
// a first-frame error.
ExportRun::Refusal ExportRun::Check(const ExportRequest& request, uint32_t frameCount) {
  const uint32_t last = request.lastFrame.value_or(frameCount);
  if (request.firstFrame < 1 || last < request.firstFrame) {
    return {Setting::kFirstFrame,
            "The index of the first frame has to be 1 or greater, but not higher than the index of the end frame."};
  }
  if (last > frameCount) return {Setting::kLastFrame, "The index of the last frame is too high."};
  if (request.format == Format::kMp4) {
    if (request.timeScale < kMinTimeScale || request.timeScale > kMaxTimeScale) {
      return {Setting::kTimeScale, "The time scaling needs to be in the range 1 to 100."};
    }
    if (request.bitRateKbit < AdvExportStrategyMp4::kMinBitRateKbit ||
        request.bitRateKbit > AdvExportStrategyMp4::kMaxBitRateKbit) {
      return {Setting::kBitRate,
              "The bit rate is invalid. Please use a bit rate between 1000 and 20000 kBit per second."};
    }
  }
  // Levels matter only where they shape the output: always for AVI and MP4, and for SER and FITS
  // only with mapPixels. Elsewhere, crossed or out-of-range levels pass.
  const bool levelsUsed = RendersFrames(request.format) || (MapsValues(request.format) && request.mapPixels);
  // The order of the levels is checked here only when both are given. A missing level is filled in
  // by SettleLevels.
  if (levelsUsed && request.black && request.white && *request.black >= *request.white) {
    return {Setting::kLevels, "The black level " + std::to_string(*request.black) + " must be below the white level " +
                                  std::to_string(*request.white) + "."};
  }
  for (const std::optional<int32_t>& level : {request.black, request.white}) {
    if (levelsUsed && level && (*level < 0 || *level > kMaxLevel)) {
      return {Setting::kLevels, "The levels must lie within 0 and 65535."};
    }
  }
  return {};
}

int32_t ExportRun::Fail(int32_t code, const std::string& text) {
  errorText_ = text;
  return code;
}

// Also records which setting failed; the code returned is always kInvalidArgument.
int32_t ExportRun::Refuse(Setting setting, const std::string& text) {
  refusal_ = {setting, text};
  return Fail(AdvExportStrategy::kInvalidArgument, text);
}

int32_t ExportRun::OpenSource() {
  std::string error;
  reader_ = RecordingOpener::Open(request_.sourcePath, error);
  if (!reader_) return Fail(AdvExportStrategy::kFail, error);
  return CheckSource();
}

int32_t ExportRun::CheckSource() {
  // Only ADV sources are checked. A non-empty frame-size problem is reported as out of memory
  // before the export reads any frame.
  if (const AdvFile* adv = reader_->AdvSource(); adv != nullptr) {
    if (const std::string problem = adv->FrameSizeProblem(); !problem.empty()) {
      return Fail(AdvExportStrategy::kOutOfMemory, "The recording's " + problem);
    }
  }
  return AdvExportStrategy::kSuccess;
}

int32_t ExportRun::SettleLevels(uint32_t first, uint32_t last) {
  // The defaults 0 and 65535 are final for formats that do not render, and for renders with both
  // levels given. Only AVI or MP4 with a missing level goes on to measure a frame.
  black_ = request_.black.value_or(0);
  white_ = request_.white.value_or(kMaxLevel);
  if (!Rendered() || (request_.black && request_.white)) return AdvExportStrategy::kSuccess;
  // The player's preset for a newly opened file, on the first frame of the
  // range; with skipDamaged the first readable one stands in for it.
  AdvFrame frame;
  std::string reason;
  AdvResult read = reader_->ReadFrame(first - 1, frame, reason);
  // The first reason is kept because later reads overwrite reason. The error names the first frame
  // even after skipping tried others.
  const std::string firstReason = reason;
  uint32_t number = first;
  // Numbers count from 1 and ReadFrame counts from 0. For example, with first 3, last 5 and frame
  // 3 damaged, the loop tries indexes 2, 3 and 4 and stops at the first success.
  while (!read.ok() && request_.skipDamaged && number < last) {
    ++number;
    read = reader_->ReadFrame(number - 1, frame, reason);
  }
  if (!read.ok()) {
    return Fail(AdvExportStrategy::kFail, "Cannot read frame " + std::to_string(first) + ": " + firstReason);
  }
  libtavrinbase::Histogram histogram;
  histogram.CountFrame(frame.pixels.data(), static_cast<int32_t>(reader_->Width()),
                       static_cast<int32_t>(reader_->Height()));
  histogram.FetchCounts();
  histogram.ApplyPercentile(kNewFilePercentile);
  // A level the request gives still wins. Only a missing one is taken from the histogram, which is
  // why the pair is checked again below.
  black_ = request_.black.value_or(histogram.BlackLevel());
  white_ = request_.white.value_or(histogram.WhiteLevel());
  if (black_ >= white_) {
    return Refuse(Setting::kLevels, "The black level " + std::to_string(black_) + " must be below the white level " +
                                        std::to_string(white_) + ".");
  }
  return AdvExportStrategy::kSuccess;
}

std::unique_ptr<AdvExportStrategy> ExportRun::CreateStrategy() const {
  switch (request_.format) {
    case Format::kAdv: return std::make_unique<AdvExportStrategyAdv>(request_.compress);
    case Format::kSer: return std::make_unique<AdvExportStrategySer>();
    case Format::kFits: return std::make_unique<AdvExportStrategyFits>();
    case Format::kAvi: return std::make_unique<AdvExportStrategyAvi>();
    case Format::kMp4: return std::make_unique<AdvExportStrategyMp4>(0, request_.bitRateKbit);
  }
  return nullptr;
}

int32_t ExportRun::Start() {
  Reset();
  try {
    if (const int32_t opened = OpenSource(); opened != AdvExportStrategy::kSuccess) return opened;
  } catch (const std::bad_alloc&) {
    return Fail(AdvExportStrategy::kOutOfMemory, "Out of memory");
  }
  return StartWithSource();
}

int32_t ExportRun::Start(std::unique_ptr<IRecording> source) {
  Reset();
  reader_ = std::move(source);
  if (!reader_) return Fail(AdvExportStrategy::kFail, "No recording to export");
  if (const int32_t checked = CheckSource(); checked != AdvExportStrategy::kSuccess) return checked;
  return StartWithSource();
}

int32_t ExportRun::StartWithSource() {
  try {
    if (Refusal refusal = Check(request_, reader_->FrameCount()); refusal.refused()) {
      return Refuse(refusal.setting, refusal.text);
    }
    const uint32_t first = request_.firstFrame;
    const uint32_t last = request_.lastFrame.value_or(reader_->FrameCount());
    framesTotal_ = last - first + 1;
    if (const int32_t settled = SettleLevels(first, last); settled != AdvExportStrategy::kSuccess) return settled;

    std::unique_ptr<AdvExportStrategy> strategy = CreateStrategy();
    if (Rendered()) {
      renderer_ = std::make_unique<ExportRenderer>(black_, white_, request_.midtone, request_.overflow,
                                                   request_.markers);
    } else if (MapsValues(request_.format) && request_.mapPixels) {
      // The mapping takes black and a span: black 1000 and white 3000 pass 1000 and 2000.
      strategy->SetPixelMapping(static_cast<uint16_t>(black_), static_cast<uint16_t>(white_ - black_));
    } else {
      strategy->SetIdentityPixelMapping();
    }
    strategy->SetReadAheadWorkers(request_.readAheadWorkers);
    const int32_t started =
        strategy->Start(*reader_, request_.targetPath, first, last, renderer_.get(), request_.timeScale);
    // The strategy is kept only after Start succeeds, so Step after a failed start reports the
    // stored error instead of using the strategy.
    if (started < 0) return Fail(started, strategy->LastErrorText());
    strategy_ = std::move(strategy);
    return started;
  } catch (const std::bad_alloc&) {
    return Fail(AdvExportStrategy::kOutOfMemory, "Out of memory");
  }
}

int32_t ExportRun::Step() {
  if (!strategy_) return Fail(AdvExportStrategy::kFail, errorText_.empty() ? "The export was not started" : errorText_);
  const int32_t done = strategy_->ExportNextFrame();
  if (done >= 0) return done;
  // The frame is listed with its reason and the strategy moves past it; Step then reports success
  // so the caller goes on.
  if (request_.skipDamaged && strategy_->FrameUnreadable()) {
    skipped_.push_back(strategy_->CurrentFrame() + 1);
    skipReasons_.push_back(strategy_->LastErrorText());
    strategy_->SkipFrame();
    return AdvExportStrategy::kSuccess;
  }
  return Fail(done, strategy_->LastErrorText());
}

void ExportRun::Cancel() {
  // The strategy takes its partial file with it; the renderer and the reader
  // serve only the strategy.
  strategy_.reset();
  renderer_.reset();
}

// Clears every result of a previous run, so a new Start on the same ExportRun begins afresh.
// reader_ is replaced by the next Start, not cleared here.
void ExportRun::Reset() {
  Cancel();
  refusal_ = {};
  errorText_.clear();
  skipped_.clear();
  skipReasons_.clear();
}

uint32_t ExportRun::FramesDone() const {
  return strategy_ ? strategy_->CurrentFrame() - strategy_->FirstFrame() : 0;
}

uint32_t ExportRun::SourceFrameCount() const { return reader_ ? reader_->FrameCount() : 0; }

uint32_t ExportRun::FramesWritten() const {
  const uint32_t done = FramesDone();
  // Keeps the unsigned difference from wrapping: 10 frames done with 2 skipped give 8.
  return done > skipped_.size() ? done - static_cast<uint32_t>(skipped_.size()) : 0;
}

}  // namespace libtavrinfile
