/*
 * Writes each exported frame as a file of its own. Open only records the pattern and the geometry.
 * Each AddFrame reaches WriteFrameData, which names the file from the frame count, fills a fresh
 * FitsWriter's header from the provider and writes it. One scratch buffer is reused across frames.
 * The header and trailer steps write nothing, and the first failed file sets the sticky error.
 */
#include "FitsSequenceWriter.h"

#include <cstdio>
#include <new>

#include "FillFitsHeader.h"
#include "FitsWriter.h"

namespace libtavrinfile {

FitsSequenceWriter::FitsSequenceWriter(IFileWriterAttributesProvider* provider) : BaseWriter(provider) {}

FitsSequenceWriter::~FitsSequenceWriter() = default;

std::string FitsSequenceWriter::GetFormatName() const {
  return "FITS Sequence " + std::to_string(BitDepth()) + "-bit";
}

bool FitsSequenceWriter::Open(const std::string& pattern, uint32_t width, uint32_t height, uint32_t bitDepth) {
  pattern_ = pattern;
  SetGeometry(width, height, bitDepth);
  return true;
}

bool FitsSequenceWriter::Configure(const std::string& pattern, uint32_t width, uint32_t height, uint32_t bitDepth) {
  return Open(pattern, width, height, bitDepth);
}

std::string FitsSequenceWriter::FileNameFor(const std::string& pattern, int64_t frameNumber) {
  char number[24];
  // %05lld pads to at least five digits: frame 7 becomes 00007, and frame 123456 stays 123456.
  std::snprintf(number, sizeof number, "%05lld", static_cast<long long>(frameNumber));
  const std::string tag = kFrameNumberTag;
  std::string name;
  size_t from = 0;
  // A pattern without the tag gives every frame the same name.
  for (size_t at = pattern.find(tag); at != std::string::npos; at = pattern.find(tag, from)) {
    name.append(pattern, from, at - from);
    name += number;
    from = at + tag.size();
  }
  name.append(pattern, from, std::string::npos);
  return name;
}

bool FitsSequenceWriter::WriteFrameData(const void* data, uint32_t /*size*/, uint64_t /*ticks*/) {
  if (Failed()) return false;
  bool written = false;
  try {
    // AddFrame increments the count only after this call returns, so +1 gives this frame's number,
    // and the first file is numbered 00001.
    writer_ = std::make_unique<FitsWriter>(FileNameFor(pattern_, int64_t{GetFrameCount()} + 1), Provider());
    // The provider describes the frame being exported, so DATE-OBS and
    // EXPTIME belong to this file.
    FillFitsHeader(writer_->GetHeaderData(), static_cast<int32_t>(Width()), static_cast<int32_t>(Height()),
                   Provider());
    written = writer_->Write(static_cast<const uint16_t*>(data), scratch_, bufferRows_);
    if (!written) SetError(writer_->ErrorText());
  } catch (const std::bad_alloc&) {
    SetError("Failed to write FITS file. out of memory");
  }
  writer_.reset();
  return written;
}

}  // namespace libtavrinfile
