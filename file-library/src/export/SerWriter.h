#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BaseWriter.h"

namespace libtavrinfile {

// Writes one SER video: a 178-byte header, the frames as little-endian
// 16-bit pixels in the order received, and a trailer with the time of every
// frame in ticks (100 ns since 0001-01-01). The frame count at offset 38 is
// filled in when recording stops, so an unfinished file shows 0 frames.
//
// The trailer table grows with the recording; ReserveFrames lets the caller
// who knows the length have it allocated once.
class SerWriter : public BaseWriter {
 public:
  static constexpr int64_t kHeaderSize = 178;
  static constexpr int64_t kFrameCountOffset = 38;
  static constexpr size_t kTextFieldSize = 40;

  explicit SerWriter(IFileWriterAttributesProvider* provider);
  ~SerWriter() override;

  // "SER 16-bit" for a 16-bit recording.
  std::string GetFormatName() const override;

  // Room for `frames` trailer entries, so that adding frames allocates
  // nothing. Very large hints are capped; the table still grows past them.
  void ReserveFrames(uint64_t frames);
  // No trailer and no date in the header: for frames whose times nobody
  // knows, which readers would otherwise show at a made-up date.
  void LeaveOutTimes() { timesKnown_ = false; }

  // Fills `buffer` with bufferSize zero bytes, then copies at most
  // bufferSize - 1 bytes of attributes[key] when present.
  static void CopyAttribute(char* buffer, size_t bufferSize, const WriterAttributes& attributes,
                            const std::string& key);

 protected:
  [[nodiscard]] bool WriteHeader() override;
  [[nodiscard]] bool WriteFrameData(const void* data, uint32_t size, uint64_t ticks) override;
  [[nodiscard]] bool WriteTrailer() override;

 private:
  std::vector<uint64_t> timestamps_;
  bool timesKnown_ = true;
};

}  // namespace libtavrinfile
