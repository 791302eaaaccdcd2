#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "FileAccess.h"
#include "IFileWriterAttributesProvider.h"

namespace libtavrinfile {

// Common base of the frame-by-frame export writers (SER, FITS sequence,
// AVI): owns the output file, counts the frames, frames the recording with a
// header and a trailer and offers little-endian primitive writes.
//
// Failures are sticky and reported, never swallowed: a target that cannot be
// created, a short write, a failed flush or close makes StartRecording,
// AddFrame or StopRecording return false, and ErrorText() says what went
// wrong. Once failed, the writer writes nothing more.
//
// Calling order: Configure/Open, StartRecording, AddFrame per frame,
// StopRecording. The file is written beside the target under a partial name
// and replaces it only when StopRecording succeeds; a failed writer, or one
// destroyed before it was stopped, removes that file and leaves the target
// as it was.
class BaseWriter {
 public:
  // The provider is not owned and may be null (empty attributes).
  explicit BaseWriter(IFileWriterAttributesProvider* provider);
  BaseWriter(const BaseWriter&) = delete;
  BaseWriter& operator=(const BaseWriter&) = delete;
  virtual ~BaseWriter();

  // Stores the frame geometry and creates the partial file of `path`. False,
  // with ErrorText(), when `path` cannot be written.
  [[nodiscard]] virtual bool Open(const std::string& path, uint32_t width, uint32_t height, uint32_t bitDepth);
  // The writers' usual entry: Open with the same arguments (the FITS
  // sequence writer opens no file here).
  [[nodiscard]] virtual bool Configure(const std::string& path, uint32_t width, uint32_t height, uint32_t bitDepth);
  virtual std::string GetFormatName() const = 0;
  virtual bool IsRecording() const { return recording_; }
  // Recording on, frame count 0, header written; then the status CSV file
  // is opened when a path was set.
  [[nodiscard]] virtual bool StartRecording();
  // Recording off, trailer written, files flushed and closed. True only when
  // every step of the whole recording succeeded.
  [[nodiscard]] virtual bool StopRecording();
  virtual int32_t GetFrameCount() const { return frameCount_; }
  // Writes one frame: `data` is the frame's pixel buffer, `size` the frame's
  // stored length in the source (informational), `ticks` its time in 100 ns
  // units since 0001-01-01. The count grows also when the write fails.
  [[nodiscard]] virtual bool AddFrame(const void* data, uint32_t size, uint64_t ticks);

  // The status CSV file written beside a live recording; empty (the export's
  // case) means none.
  void SetStatusCsvPath(const std::string& path) { statusCsvPath_ = path; }

  bool Failed() const { return !errorText_.empty(); }
  // What went wrong first; empty while all is well.
  const std::string& ErrorText() const { return errorText_; }

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  uint32_t BitDepth() const { return bitDepth_; }

 protected:
  [[nodiscard]] virtual bool WriteHeader() = 0;
  [[nodiscard]] virtual bool WriteFrameData(const void* data, uint32_t size, uint64_t ticks) = 0;
  [[nodiscard]] virtual bool WriteTrailer() = 0;

  // Primitive writes to the output file, little-endian. They do nothing once
  // the writer has failed; check Failed() (or the bool the public operations
  // return) after a structure.
  void WriteUInt8(uint8_t value) { WriteBytes(&value, 1); }
  void WriteUInt16(uint16_t value);
  void WriteUInt32(uint32_t value);
  void WriteUInt64(uint64_t value);
  void WriteBytes(const void* data, size_t count);
  void WriteFloat(float value);
  void WriteStringPair(const std::string& first, const std::string& second);
  // A 16-bit length (unless omitLength) and at most 32767 bytes of text, each
  // byte 127 written as '?'.
  void WriteString(const std::string& text, bool omitLength);

  // Flushes and returns the output position (0 when there is no output).
  int64_t FlushAndTell();
  // Writes `value` at `position` and returns to where the output was.
  void PatchUInt32(int64_t position, uint32_t value);

  // Records the first failure; later ones keep the first text.
  void SetError(const std::string& text);
  // Turns a failed write of the output into an error with the system's reason.
  bool CheckOutput();

  IFileWriterAttributesProvider* Provider() const { return provider_; }
  FileAccess* Output() const { return output_.get(); }
  const std::string& OutputPath() const { return outputPath_; }
  void SetGeometry(uint32_t width, uint32_t height, uint32_t bitDepth);

 private:
  void OpenStatusCsv();
  bool CloseFiles();
  // Hands the collected small writes to the file.
  void FlushPending();
  void WriteThrough(const void* data, size_t count);

  IFileWriterAttributesProvider* provider_;  // not owned
  std::string statusCsvPath_;
  std::FILE* statusCsvFile_ = nullptr;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t bitDepth_ = 0;
  std::unique_ptr<FileAccess> output_;
  std::string outputPath_;
  // Header fields and index entries are collected here and written in
  // blocks; frame data goes to the (unbuffered) file directly, so that no
  // frame is copied on its way.
  std::vector<uint8_t> pending_;
  bool recording_ = false;
  int32_t frameCount_ = 0;
  std::string errorText_;
};

}  // namespace libtavrinfile
