/*
 * Holds the opened path and a FitsReader it owns, and answers every IRecording query except
 * Identity, ReadFrame and Reopen by asking the reader directly, so sizes, frame count, frame
 * times, header and notes are the reader's.
 */
#pragma once

#include <memory>
#include <string>

#include "IRecording.h"
#include "FitsReader.h"

namespace libtavrinfile {

// A FITS image, cube or numbered series through FitsReader. Path is the file
// that was opened, which for a series need not be its first.
class FitsRecording : public IRecording {
 public:
  static std::unique_ptr<FitsRecording> Open(const std::string& path, std::string& error);
  // Takes ownership of a reader that is already open; path_ is only what Path reports, while Files
  // comes from the reader.
  FitsRecording(std::string path, std::unique_ptr<FitsReader> reader)
      : path_(std::move(path)), reader_(std::move(reader)) {}

  const char* FormatName() const override { return "FITS"; }
  const std::string& Path() const override { return path_; }
  std::vector<std::string> Files() const override { return reader_->Files(); }
  uint32_t Width() const override { return reader_->Width(); }
  uint32_t Height() const override { return reader_->Height(); }
  uint32_t BitDepth() const override { return reader_->BitDepth(); }
  uint32_t FrameCount() const override { return reader_->FrameCount(); }
  bool HasFrameTimes() const override { return reader_->HasFrameTimes(); }
  // The entries live inside the reader this object owns, so the reference stays valid as long as
  // this recording does.
  const HeaderEntries& Header() const override { return reader_->HeaderEntries(); }
  RecordingIdentity Identity() const override;
  const std::vector<std::string>& Notes() const override { return reader_->Notes(); }
  AdvResult ReadFrame(uint32_t index, AdvFrame& out, std::string& reason) override;
  std::unique_ptr<IRecording> Reopen(std::string& error) const override;

 private:
  std::string path_;
  std::unique_ptr<FitsReader> reader_;
};

}  // namespace libtavrinfile
