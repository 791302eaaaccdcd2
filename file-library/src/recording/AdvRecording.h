#pragma once

#include <memory>
#include <string>

#include "AdvFile.h"
#include "FileAccess.h"
#include "IRecording.h"

namespace libtavrinfile {

// An ADV recording through AdvFile and FileAccess, read exactly as they read
// it. The header entries are the system metadata, then the image tags.
class AdvRecording : public IRecording {
 public:
  // Null with `error` when the file cannot be opened or its header is
  // rejected (a missing index table included: rebuilding it is the caller's
  // choice, through AdvFile::RecoverIndex before wrapping).
  static std::unique_ptr<AdvRecording> Open(const std::string& path, std::string& error);
  // Wraps a file whose header was read from `access`.
  AdvRecording(std::unique_ptr<FileAccess> access, std::unique_ptr<AdvFile> file);

  const char* FormatName() const override { return "ADV"; }
  const std::string& Path() const override { return access_->readPath(); }
  std::vector<std::string> Files() const override { return {Path()}; }
  uint32_t Width() const override { return file_->width(); }
  uint32_t Height() const override { return file_->height(); }
  uint32_t BitDepth() const override { return file_->bitsPerPixel; }
  uint32_t FrameCount() const override { return static_cast<uint32_t>(file_->mainIndex().size()); }
  // Every ADV frame record carries its times.
  bool HasFrameTimes() const override { return true; }
  const HeaderEntries& Header() const override { return header_; }
  const std::vector<std::string>& Notes() const override { return notes_; }
  bool ReadFrame(uint32_t index, AdvFrame& out, std::string& error) override;
  std::unique_ptr<IRecording> Reopen(std::string& error) const override;

  AdvFile& file() { return *file_; }

 private:
  std::unique_ptr<FileAccess> access_;
  std::unique_ptr<AdvFile> file_;
  HeaderEntries header_;
  std::vector<std::string> notes_;
};

}  // namespace libtavrinfile
