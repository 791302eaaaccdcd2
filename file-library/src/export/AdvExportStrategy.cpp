#include "AdvExportStrategy.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include <sys/stat.h>

#include <algorithm>

#include "AdvFile.h"
#include "AdvFrame.h"
#include "IRecording.h"
#include "Log.h"
#include "PipelineFrameSource.h"
#include "ReaderFrameSource.h"
#include "UtcTime.h"

namespace libtavrinfile {

namespace {

constexpr size_t kMapSize = 65536;

// Device and inode of the file at `path`, which tell one file under all its
// names; false when it does not exist.
bool FileId(const std::string& path, std::pair<uint64_t, uint64_t>& id) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  id = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  return true;
}

}  // namespace

AdvExportStrategy::AdvExportStrategy() : pixelMap_(new (std::nothrow) uint16_t[kMapSize]) {}

AdvExportStrategy::~AdvExportStrategy() = default;

void AdvExportStrategy::FillAttributes(WriterAttributes& attributes) {
  const RecordingIdentity identity = source_ != nullptr ? source_->Identity() : RecordingIdentity();
  attributes["OBSERVER"] = identity.observer;
  attributes["INSTRUME"] = identity.instrument;
  attributes["TELESCOP"] = identity.telescope;
  attributes["OBJECT"] = identity.object;
  attributes["IMAGETYP"] = "Light Frame";
}

void AdvExportStrategy::FillFrameAttributes(WriterAttributes& attributes) {
  const AdvFrame* frame = exportedFrame_;
  if (frame == nullptr) return;
  // A SER video stores no exposure, and a video without its trailer no
  // times: a header must not state what the source does not know.
  const bool adv = source_ != nullptr && source_->AdvSource() != nullptr;
  const bool timesKnown = adv || (source_ != nullptr && source_->HasFrameTimes());
  const bool exposureKnown = adv || frame->exposure != 0;
  if (exposureKnown) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%09d", static_cast<int>(frame->exposure / 1000000000u),
                  static_cast<int>(frame->exposure % 1000000000u));
    attributes["EXPTIME"] = text;
  }
  if (!timesKnown) return;

  using libtavrinbase::UtcTime;
  attributes["DATE-OBS"] = FitsDate(UtcTime(frame->startTimestamp));
  if (!exposureKnown) return;
  // An end past the last instant a timestamp holds has no date.
  if (const std::optional<UtcTime> end = UtcTime::Sum(frame->startTimestamp, frame->exposure)) {
    attributes["DATE-END"] = FitsDate(*end);
  }
  // A frame without a mid-exposure time carries 0 there.
  if (frame->midTimestamp == 0) return;
  attributes["DATE-AVG"] = FitsDate(UtcTime(frame->midTimestamp));
}

std::string AdvExportStrategy::FitsDate(const libtavrinbase::UtcTime& time) {
  // Occultation timing needs better than the millisecond: the time is
  // rounded to the microsecond, a carry going on into the seconds.
  return time.Iso(6, libtavrinbase::UtcTime::Fraction::kRounded);
}

void AdvExportStrategy::SetPixelMapping(uint16_t offset, uint16_t gain) {
  mapOffset_ = offset;
  mapGain_ = gain;
  identityMapping_ = false;
}

void AdvExportStrategy::SetIdentityPixelMapping() { identityMapping_ = true; }

void AdvExportStrategy::BuildPixelMap() {
  for (uint32_t v = 0; v < kMapSize; ++v) {
    if (identityMapping_) {
      pixelMap_[v] = static_cast<uint16_t>(v);
      continue;
    }
    const uint64_t mapped = mapOffset_ + (uint64_t{v} * mapGain_ + 32768u) / 65536u;
    pixelMap_[v] = static_cast<uint16_t>(mapped <= 65535u ? mapped : 65535u);
  }
}

uint64_t AdvExportStrategy::Ticks(int64_t startTimestamp) {
  return static_cast<uint64_t>(startTimestamp) / 100u + kTicksAt2010;
}

int32_t AdvExportStrategy::Fail(int32_t code, const std::string& text) {
  lastErrorText_ = text;
  // The caller shows the text where the user started the export; the log
  // keeps it, with the frames an export left out, after the message is gone.
  libtavrinbase::Log(("E export: " + text).c_str());
  return code;
}

int32_t AdvExportStrategy::CheckRange(uint32_t firstFrame, uint32_t lastFrame) const {
  const uint32_t count = source_->FrameCount();
  if (firstFrame < 1 || lastFrame < firstFrame || lastFrame > count) return kInvalidArgument;
  if (source_->Width() == 0 || source_->Height() == 0) return kInvalidArgument;
  return kSuccess;
}

bool AdvExportStrategy::IsSourceFile(const std::string& path) const {
  std::pair<uint64_t, uint64_t> id;
  if (!FileId(path, id)) return false;
  return std::find(sourceFileIds_.begin(), sourceFileIds_.end(), id) != sourceFileIds_.end();
}

int32_t AdvExportStrategy::Start(IRecording& source, const std::string& targetPath, uint32_t firstFrame,
                                 uint32_t lastFrame, IFramePreprocessor* preprocessor, int32_t timeScale) {
  try {
    lastErrorText_.clear();
    started_ = false;
    finished_ = false;
    frameSource_.reset();
    exportedFrame_ = nullptr;
    anyFrameExported_ = false;
    source_ = &source;
    sourceFileIds_.clear();
    for (const std::string& file : source.Files()) {
      if (std::pair<uint64_t, uint64_t> id; FileId(file, id)) sourceFileIds_.push_back(id);
    }

    preprocessor_ = preprocessor;
    targetPath_ = targetPath;
    if (CheckRange(firstFrame, lastFrame) != kSuccess) {
      char text[160];
      std::snprintf(text, sizeof text, "Invalid frame range %u to %u for a recording of %u frames", firstFrame,
                    lastFrame, source_->FrameCount());
      return Fail(kInvalidArgument, text);
    }
    // Before anything is sized by the image: one damaged header field can
    // claim frames of many gigabytes.
    if (const AdvFile* adv = source_->AdvSource(); adv != nullptr) {
      if (const std::string problem = adv->FrameSizeProblem(); !problem.empty()) {
        return Fail(kOutOfMemory, "The recording's " + problem);
      }
    }
    firstFrame_ = currentFrame_ = firstFrame - 1;
    lastFrame_ = lastFrame - 1;
    timeScale_ = timeScale;
    firstStartTime_ = 0;
    relativeEndTime_ = 0;
    exposureTime_ = 0;

    // Checked before anything is created beside the target.
    if (TargetIsSource()) return Fail(kAccessDenied, targetPath + " is the source file itself");

    if (pixelMap_ == nullptr) return Fail(kOutOfMemory, "Out of memory");
    BuildPixelMap();
    frameBuffer_.clear();
    frameBuffer_.shrink_to_fit();
    frameBuffer_.resize(size_t{Width()} * Height());

    const int32_t opened = OpenTarget();
    if (opened < 0) {
      if (lastErrorText_.empty()) return Fail(opened, "Cannot open " + targetPath);
      return opened;
    }
    // Last: reading ahead starts here, once nothing else can fail.
    if (const int32_t frames = OpenFrameSource(); frames != kSuccess) return frames;
    started_ = true;
    return opened;
  } catch (const std::bad_alloc&) {
    return Fail(kOutOfMemory, "Out of memory");
  }
}

int32_t AdvExportStrategy::OpenFrameSource() {
  if (readAheadWorkers_ > 0) {
    std::string error;
    frameSource_ = PipelineFrameSource::Open(*source_, firstFrame_, lastFrame_, readAheadWorkers_, error);
    if (frameSource_) return kSuccess;
    // The workers open the recording again by its path. When that no longer
    // works (the file moved, or another recording took its name: the
    // recording refuses to read something else), the frames are read
    // directly, which is slower but still right.
    const std::string note = "W export: " + error + "; reading the recording directly";
    libtavrinbase::Log(note.c_str());
  }
  frameSource_ = std::make_unique<ReaderFrameSource>(*source_);
  return kSuccess;
}

bool AdvExportStrategy::TargetIsSource() const { return IsSourceFile(targetPath_); }

int32_t AdvExportStrategy::ExportNextFrame() {
  if (!started_) return Fail(kFail, "The export was not started");
  try {
    return ExportOneFrame();
  } catch (const std::bad_alloc&) {
    return Fail(kOutOfMemory, "Out of memory");
  }
}

int32_t AdvExportStrategy::ExportOneFrame() {
  frameUnreadable_ = false;
  if (currentFrame_ > lastFrame_) {
    // The target is finished once; later calls only report the end.
    if (finished_) return kRangeComplete;
    // Every frame left out: a file without frames would pass for an export.
    if (!anyFrameExported_) return Fail(kFail, "No frame of the range could be read; nothing was written");
    finished_ = true;
    const int32_t finished = Finish();
    return finished != kSuccess ? finished : kRangeComplete;
  }

  std::string reason;
  const AdvResult read = frameSource_->ReadFrame(currentFrame_, exportedFrame_, reason);
  if (!read.ok() || exportedFrame_ == nullptr) {
    exportedFrame_ = nullptr;
    frameUnreadable_ = true;
    return Fail(kFail, "Cannot read frame " + std::to_string(currentFrame_ + 1) + ": " +
                           (reason.empty() ? read.Message() : reason));
  }
  const AdvFrame& frame = *exportedFrame_;
  const uint32_t exposure = (frame.exposure + 50u) / 100u;
  const uint64_t mid = (static_cast<uint64_t>(FrameTime(frame)) + 50u) / 100u;
  const uint64_t start = mid - exposure / 2u;
  const uint64_t end = start + exposure;
  if (!anyFrameExported_) firstStartTime_ = static_cast<int64_t>(start);
  anyFrameExported_ = true;
  relativeEndTime_ = static_cast<int64_t>(end) - firstStartTime_;
  exposureTime_ = exposure;

  const int32_t written = WriteFrame();
  ++currentFrame_;
  return written;
}

void AdvExportStrategy::SkipFrame() {
  if (!started_ || !frameUnreadable_ || currentFrame_ > lastFrame_) return;
  frameUnreadable_ = false;
  ++currentFrame_;
}

int64_t AdvExportStrategy::FrameTime(const AdvFrame& frame) const {
  // Every ADV frame has its mid-exposure time, 0 included; SER stores none.
  const bool adv = source_ != nullptr && source_->AdvSource() != nullptr;
  return adv || frame.midTimestamp != 0 ? frame.midTimestamp : frame.startTimestamp;
}

int64_t AdvExportStrategy::AverageFrameIntervalUs() {
  const uint32_t count = source_ != nullptr ? source_->FrameCount() : 0;
  if (count < 2) return kDefaultFrameIntervalUs;
  AdvFrame frame;
  std::string reason;
  if (!source_->ReadFrame(0, frame, reason).ok()) return kDefaultFrameIntervalUs;
  const int64_t first = FrameTime(frame);
  if (!source_->ReadFrame(count - 1, frame, reason).ok()) return kDefaultFrameIntervalUs;
  const int64_t last = FrameTime(frame);
  // Damaged timestamps can lie so far apart that their difference does not
  // fit 64 bits: such a file's interval cannot be measured.
  int64_t span = 0;
  if (__builtin_sub_overflow(last, first, &span)) return kDefaultFrameIntervalUs;
  // 64-bit: (count - 1) x 1000 wraps in 32 bits for absurd counts, and a
  // wrap to 0 would divide by zero.
  const int64_t interval = span / (int64_t{count - 1} * 1000);
  return interval > 0 ? interval : kDefaultFrameIntervalUs;
}

uint32_t AdvExportStrategy::Width() const { return source_ != nullptr ? source_->Width() : 0; }
uint32_t AdvExportStrategy::Height() const { return source_ != nullptr ? source_->Height() : 0; }

const AdvFrame* AdvExportStrategy::ExportedFrame() const {
  const AdvFrame* frame = exportedFrame_;
  if (frame == nullptr || frame->pixels.size() < size_t{Width()} * Height()) return nullptr;
  return frame;
}

uint64_t AdvExportStrategy::ExportedFrameTicks() const {
  const AdvFrame* frame = exportedFrame_;
  return frame != nullptr ? Ticks(frame->startTimestamp) : kTicksAt2010;
}

void AdvExportStrategy::MapPixels(const uint16_t* source, uint16_t* target, size_t count) const {
  if (identityMapping_) {
    std::memcpy(target, source, count * sizeof(uint16_t));
    return;
  }
  const uint16_t* map = pixelMap_.get();
  for (size_t i = 0; i < count; ++i) target[i] = map[source[i]];
}

}  // namespace libtavrinfile
