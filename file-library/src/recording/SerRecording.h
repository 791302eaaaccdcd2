/*
 * Exposes a SerReader as an IRecording. Every size, count, header and note query is passed to the
 * owned reader, while opening, reopening, frame reads and identity live in SerRecording.cpp.
 */
#pragma once

#include <memory>
#include <string>

#include "IRecording.h"
#include "SerReader.h"

namespace libtavrinfile {

// A SER video through SerReader.
class SerRecording : public IRecording {
 public:
  static std::unique_ptr<SerRecording> Open(const std::string& path, std::string& error);
  explicit SerRecording(std::unique_ptr<SerReader> reader) : reader_(std::move(reader)) {}

  const char* FormatName() const override { return "SER"; }
  const std::string& Path() const override { return reader_->Path(); }
  // A SER recording is a single file, so Files lists only its path.
  std::vector<std::string> Files() const override { return {Path()}; }
  uint32_t Width() const override { return reader_->Width(); }
  uint32_t Height() const override { return reader_->Height(); }
  uint32_t BitDepth() const override { return reader_->BitDepth(); }
  uint32_t FrameCount() const override { return reader_->FrameCount(); }
  bool HasFrameTimes() const override { return reader_->HasFrameTimes(); }
  const HeaderEntries& Header() const override { return reader_->HeaderEntries(); }
  RecordingIdentity Identity() const override;
  const std::vector<std::string>& Notes() const override { return reader_->Notes(); }
  AdvResult ReadFrame(uint32_t index, AdvFrame& out, std::string& reason) override;
  std::unique_ptr<IRecording> Reopen(std::string& error) const override;

 private:
  // Open and Reopen return null instead of building a recording without a reader, so the
  // recordings they return always have one here.
  std::unique_ptr<SerReader> reader_;
};

}  // namespace libtavrinfile
