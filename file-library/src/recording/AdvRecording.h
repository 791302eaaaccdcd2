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
  // As the main stream states it, as the player and every export count it.
  uint32_t FrameCount() const override { return file_->frameCount(); }
  // Every ADV frame record carries its times.
  bool HasFrameTimes() const override { return true; }
  const HeaderEntries& Header() const override { return header_; }
  RecordingIdentity Identity() const override;
  const std::vector<std::string>& Notes() const override { return notes_; }
  AdvResult ReadFrame(uint32_t index, AdvFrame& out, std::string& reason) override;
  std::array<AdvResult, 2> ReadFramePair(std::array<uint32_t, 2> indexes,
                                         std::array<std::unique_ptr<AdvFrame>, 2>& frames,
                                         std::array<std::string, 2>& reasons) override;
  std::unique_ptr<IRecording> Reopen(std::string& error) const override;

  const AdvFile* AdvSource() const override { return file_.get(); }
  // Takes the header entries anew after the file's header was read again
  // through file() (another file opened, an index recovered).
  void HeaderChanged();

  AdvFile& file() { return *file_; }
  FileAccess& access() { return *access_; }

 private:
  std::unique_ptr<FileAccess> access_;
  std::unique_ptr<AdvFile> file_;
  HeaderEntries header_;
  std::vector<std::string> notes_;
};

}  // namespace libtavrinfile
