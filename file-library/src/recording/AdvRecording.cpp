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
  for (const AdvTag& tag : file_->systemMetadata()) header_.emplace_back(tag.key, tag.value);
  for (const AdvTag& tag : file_->imageTags()) header_.emplace_back(tag.key, tag.value);
}

bool AdvRecording::ReadFrame(uint32_t index, AdvFrame& out, std::string& error) {
  // AdvFile takes a signed index; one past its range is refused by the
  // reader with its own words.
  const int32_t wanted = index <= uint32_t(std::numeric_limits<int32_t>::max()) ? static_cast<int32_t>(index) : -1;
  // The caller's frame lends its buffer, so that a loop over frames does not
  // allocate one per frame.
  auto lent = std::make_unique<AdvFrame>();
  lent->pixels.swap(out.pixels);
  file_->RecycleFrame(std::move(lent));
  const AdvResult result = file_->ReadFrame(*access_, wanted);
  if (std::unique_ptr<AdvFrame> read = file_->TakeCurrentFrame()) {
    std::vector<uint16_t> pixels;
    pixels.swap(read->pixels);
    out = *read;
    out.pixels.swap(pixels);
  }
  if (!result.ok()) {
    error = "Frame " + std::to_string(index) + " of " + Path() + " rejected: " + result.Message();
    return false;
  }
  return true;
}

std::unique_ptr<IRecording> AdvRecording::Reopen(std::string& error) const {
  auto access = std::make_unique<FileAccess>();
  if (!access->OpenForReading(Path())) {
    error = "Cannot open " + Path() + " again: " + FileAccess::OpenFailureText(access->openError());
    return nullptr;
  }
  // A copy keeps an index rebuilt in memory, which reading the header again
  // would lose.
  std::unique_ptr<AdvFile> copy = file_->CopyForReading(*access);
  return std::make_unique<AdvRecording>(std::move(access), std::move(copy));
}

}  // namespace libtavrinfile
