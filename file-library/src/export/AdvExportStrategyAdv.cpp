#include "AdvExportStrategyAdv.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "AdvFile.h"
#include "AdvFrame.h"
#include "FileAccess.h"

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

int32_t AdvExportStrategyAdv::OpenTarget() {
  target_ = std::make_unique<FileAccess>();
  if (!target_->OpenForWriting(TargetPath())) {
    const int error = target_->writeError();
    return Fail(kAccessDenied,
                "Cannot create " + TargetPath() + ": " + (error != 0 ? std::strerror(error) : "unknown error"));
  }
  target_->setWritePath(TargetPath());

  AdvFile& reader = *Reader();
  const bool compress = reader.compress();
  std::vector<uint32_t> selected;
  selected.reserve(reader.mainIndex().size());
  for (AdvIndexEntry& entry : reader.mainIndex()) selected.push_back(entry.selected);

  // The writer takes the compress flag and the selection when the header is
  // written and keeps its own copies; the player's reader gets its own
  // values back at once.
  reader.setCompress(compressTarget_);
  for (size_t i = 0; i < reader.mainIndex().size(); ++i) {
    reader.mainIndex()[i].selected = (i >= FirstFrame() && i <= LastFrame()) ? 1u : 0u;
  }
  const AdvResult header = reader.WriteHeader(*target_);
  reader.setCompress(compress);
  for (size_t i = 0; i < selected.size(); ++i) reader.mainIndex()[i].selected = selected[i];

  if (!header.ok()) return Fail(kFail, "Cannot write the header of " + TargetPath() + ": " + Reason(header, *target_));
  return kSuccess;
}

int32_t AdvExportStrategyAdv::WriteFrame() {
  const AdvFrame* frame = ExportedFrame();
  if (frame == nullptr) return Fail(kFail, "The frame read has no image");
  const AdvResult written = Reader()->WriteFrame(*target_, *frame);
  if (!written.ok()) return Fail(kFail, "Cannot write to " + TargetPath() + ": " + Reason(written, *target_));
  return kSuccess;
}

int32_t AdvExportStrategyAdv::Finish() {
  AdvResult result = Reader()->WriteIndex(*target_);
  // Only a file with its whole index takes the target's place.
  if (!result.ok()) target_->Discard();
  if (result.ok() && !target_->Close()) result = AdvResult::kWriteError;
  if (!result.ok()) return Fail(kFail, "Cannot finish " + TargetPath() + ": " + Reason(result, *target_));
  return kSuccess;
}

}  // namespace libtavrinfile
