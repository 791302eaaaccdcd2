#include "AdvRecording.h"

#include <limits>
#include <utility>

namespace libtavrinfile {

std::unique_ptr<AdvRecording> AdvRecording::Open(const std::string& path, std::string& error) {
  auto access = std::make_unique<FileAccess>();
  if (!access->OpenForReading(path)) {
    error = "Cannot open " + path + ": " + FileAccess::OpenFailureText(access->openError());
    return nullptr;
  }
  auto file = std::make_unique<AdvFile>();
  const AdvResult result = file->ReadHeader(*access);
  if (!result.ok()) {
    error = path + " rejected: " + result.Message();
    return nullptr;
  }
  return std::make_unique<AdvRecording>(std::move(access), std::move(file));
}

AdvRecording::AdvRecording(std::unique_ptr<FileAccess> access, std::unique_ptr<AdvFile> file)
    : access_(std::move(access)), file_(std::move(file)) {
  HeaderChanged();
}

void AdvRecording::HeaderChanged() {
  header_.clear();
  for (const AdvTag& tag : file_->systemMetadata()) header_.emplace_back(tag.key, tag.value);
  for (const AdvTag& tag : file_->imageTags()) header_.emplace_back(tag.key, tag.value);
}

namespace {

// AdvFile takes a signed index; one past its range is refused by the
// reader with its own words.
int32_t SignedIndex(uint32_t index) {
  return index <= uint32_t(std::numeric_limits<int32_t>::max()) ? static_cast<int32_t>(index) : -1;
}

}  // namespace

AdvResult AdvRecording::ReadFrame(uint32_t index, AdvFrame& out, std::string& reason) {
  // The caller's frame and the reader's current one trade buffers each way,
  // so that a loop over frames allocates no pixels and copies none: the
  // caller's pixels are lent to the read, the frame read is handed over.
  if (file_->currentFrame() == nullptr) file_->RecycleFrame(std::make_unique<AdvFrame>());
  file_->currentFrame()->pixels.swap(out.pixels);
  const AdvResult result = file_->ReadFrame(*access_, SignedIndex(index));
  if (AdvFrame* read = file_->currentFrame()) {
    out.TakeValuesOf(*read);
  }
  if (!result.ok()) reason = result.Message();
  return result;
}

std::array<AdvResult, 2> AdvRecording::ReadFramePair(std::array<uint32_t, 2> indexes,
                                                     std::array<std::unique_ptr<AdvFrame>, 2>& frames,
                                                     std::array<std::string, 2>& reasons) {
  const std::array<AdvResult, 2> results =
      file_->ReadFramePair(*access_, {SignedIndex(indexes[0]), SignedIndex(indexes[1])}, frames);
  for (size_t i = 0; i < 2; ++i) {
    if (!results[i].ok()) reasons[i] = results[i].Message();
  }
  return results;
}

std::unique_ptr<IRecording> AdvRecording::Reopen(std::string& error) const {
  auto access = std::make_unique<FileAccess>();
  if (!access->OpenForReading(Path())) {
    error = "Cannot open " + Path() + " again: " + FileAccess::OpenFailureText(access->openError());
    return nullptr;
  }
  // The copy reads with this file's header and index: a file that took the
  // name since (a recording replaced or moved) would be read as garbage.
  if (!access_->IsOpenAt(Path())) {
    error = Path() + " no longer names the open recording";
    return nullptr;
  }
  // A copy keeps an index rebuilt in memory, which reading the header again
  // would lose.
  std::unique_ptr<AdvFile> copy = file_->CopyForReading(*access);
  return std::make_unique<AdvRecording>(std::move(access), std::move(copy));
}

RecordingIdentity AdvRecording::Identity() const {
  // A key given twice counts with its last value.
  const AdvTagList& metadata = file_->systemMetadata();
  // OBSERVER names who observed; AUTHOR, which many recordings fill
  // instead, stands in when there is no such text.
  std::string observer = metadata.ValueOf("OBSERVER");
  if (observer.empty()) observer = metadata.ValueOf("AUTHOR");
  return {observer, metadata.ValueOf("CAMERA-MODEL"), metadata.ValueOf("TELESCOPE"), metadata.ValueOf("OBJNAME")};
}

}  // namespace libtavrinfile
