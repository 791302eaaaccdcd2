#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BaseWriter.h"
#include "FitsWriter.h"

namespace libtavrinfile {

// Turns the export's frame stream into a numbered series of FITS files, one
// complete file per frame, named by replacing every "[FRAMENR]" of a pattern
// with the frame's number (00001, 00002, ...; six digits from 100000 on).
// It keeps no output file of its own; each added frame creates, fills and
// closes one FitsWriter, so a stopped export leaves complete files.
//
// A failed file ends the series: AddFrame returns false, ErrorText() holds
// the FITS error, and later frames are not written. Files of earlier frames
// stay.
class FitsSequenceWriter : public BaseWriter {
 public:
  static constexpr char kFrameNumberTag[] = "[FRAMENR]";

  explicit FitsSequenceWriter(IFileWriterAttributesProvider* provider);
  ~FitsSequenceWriter() override;

  // "FITS Sequence 16-bit" for 16-bit frames.
  std::string GetFormatName() const override;
  // Stores the pattern and the frame geometry; no file is opened.
  [[nodiscard]] bool Open(const std::string& pattern, uint32_t width, uint32_t height, uint32_t bitDepth) override;
  [[nodiscard]] bool Configure(const std::string& pattern, uint32_t width, uint32_t height, uint32_t bitDepth) override;

  const std::string& Pattern() const { return pattern_; }
  // How the frames handed to AddFrame hold their rows; by default the
  // frame's last row first. Either way each file starts with the frame's
  // last (bottom) row, as FITS readers expect.
  void SetBufferRows(FitsWriter::BufferRows rows) { bufferRows_ = rows; }
  // The file of frame `frameNumber` (counted from 1): every "[FRAMENR]" of
  // the pattern replaced, scanning from left to right.
  static std::string FileNameFor(const std::string& pattern, int64_t frameNumber);

 protected:
  [[nodiscard]] bool WriteHeader() override { return true; }
  // Writes the file of frame number GetFrameCount() + 1; `data` holds the
  // frame's pixels, rows as SetBufferRows says.
  [[nodiscard]] bool WriteFrameData(const void* data, uint32_t size, uint64_t ticks) override;
  [[nodiscard]] bool WriteTrailer() override { return !Failed(); }

 private:
  std::string pattern_;
  std::unique_ptr<FitsWriter> writer_;  // only while a frame is written
  FitsWriter::BufferRows bufferRows_ = FitsWriter::BufferRows::kLastRowFirst;
  // The converted data of one file, kept from frame to frame.
  std::vector<uint8_t> scratch_;
};

}  // namespace libtavrinfile
