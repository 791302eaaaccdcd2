#include "AdvExportStrategyAdv.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "AdvFile.h"
#include "AdvFrame.h"
#include "AdvWriter.h"
#include "FileAccess.h"
#include "IRecording.h"

namespace libtavrinfile {
namespace {

// The reader's message, with the system's reason when the target knows one.
std::string Reason(const AdvResult& result, const FileAccess& target) {
  if (target.writeError() == 0) return result.Message();
  return result.Message() + std::string(" (") + std::strerror(target.writeError()) + ")";
}

}  // namespace

AdvExportStrategyAdv::AdvExportStrategyAdv(bool compressTarget) : compressTarget_(compressTarget) {}

AdvExportStrategyAdv::~AdvExportStrategyAdv() = default;

std::unique_ptr<AdvFile> AdvExportStrategyAdv::DescribeSource() const {
  IRecording& source = Source();
  const RecordingIdentity identity = source.Identity();
  AdvTagList metadata;
  // The keys an ADV recorder uses, so that the copy reads like a recording.
  const std::pair<const char*, const std::string*> known[] = {{"OBSERVER", &identity.observer},
                                                              {"CAMERA-MODEL", &identity.instrument},
                                                              {"TELESCOPE", &identity.telescope},
                                                              {"OBJNAME", &identity.object}};
  for (const auto& [key, value] : known) {
    if (!value->empty()) metadata.Add(key, *value);
  }
  // Then the source's whole header, each key after its format's name, so
  // that the archive keeps everything the original said.
  const std::string prefix = std::string(source.FormatName()) + "-";
  for (const auto& [key, value] : source.Header()) metadata.Add(prefix + key, value);
  AdvTagList imageTags;
  imageTags.Add("IMAGE-BYTE-ORDER", "LITTLE-ENDIAN");
  const uint32_t depth = std::clamp<uint32_t>(source.BitDepth(), 1, 16);
  imageTags.Add("IMAGE-BITPIX", std::to_string(depth));
  // Byte samples have their full scale at 255; deeper ones are kept as
  // stored, which may pass their declared depth.
  if (depth <= 8) imageTags.Add("IMAGE-MAX-PIXEL-VALUE", "255");
  return AdvFile::DescribeFrames(source.Width(), source.Height(), static_cast<uint8_t>(depth), source.FrameCount(),
                                 std::move(imageTags), std::move(metadata));
}

int32_t AdvExportStrategyAdv::OpenTarget() {
  target_ = std::make_unique<FileAccess>();
  if (!target_->OpenForWriting(TargetPath())) {
    const int error = target_->writeError();
    return Fail(kAccessDenied,
                "Cannot create " + TargetPath() + ": " + (error != 0 ? std::strerror(error) : "unknown error"));
  }
  target_->setWritePath(TargetPath());

  const AdvFile* source = Source().AdvSource();
  if (source == nullptr) {
    described_ = DescribeSource();
    source = described_.get();
  }
  writer_ = std::make_unique<AdvWriter>(*source, compressTarget_);
  writer_->SelectRange(FirstFrame(), LastFrame());
  if (described_) writer_->TakeFramesFromOtherFormat();
  const AdvResult header = writer_->WriteHeader(*target_);
  if (!header.ok()) return Fail(kFail, "Cannot write the header of " + TargetPath() + ": " + Reason(header, *target_));
  return kSuccess;
}

int32_t AdvExportStrategyAdv::WriteFrame() {
  const AdvFrame* frame = ExportedFrame();
  if (frame == nullptr) return Fail(kFail, "The frame read has no image");
  const AdvResult written = writer_->WriteFrame(*target_, *frame);
  if (!written.ok()) return Fail(kFail, "Cannot write to " + TargetPath() + ": " + Reason(written, *target_));
  return kSuccess;
}

int32_t AdvExportStrategyAdv::Finish() {
  // Calibration records are copied from the ADV source's own file.
  const AdvFile* source = Source().AdvSource();
  AdvResult result = writer_->WriteIndex(*target_, source != nullptr ? source->source() : nullptr);
  // Only a file with its whole index takes the target's place.
  if (!result.ok()) target_->Discard();
  if (result.ok() && !target_->Close()) result = AdvResult::kWriteError;
  if (!result.ok()) return Fail(kFail, "Cannot finish " + TargetPath() + ": " + Reason(result, *target_));
  return kSuccess;
}

}  // namespace libtavrinfile
