#include "SerWriter.h"

#include <algorithm>
#include <cstring>

namespace libtavrinfile {

namespace {

// A hostile frame count must not reserve gigabytes up front; beyond this the
// table grows as frames arrive.
constexpr uint64_t kMaxReservedFrames = uint64_t{1} << 20;

}  // namespace

SerWriter::SerWriter(IFileWriterAttributesProvider* provider) : BaseWriter(provider) {}

SerWriter::~SerWriter() = default;

std::string SerWriter::GetFormatName() const { return "SER " + std::to_string(BitDepth()) + "-bit"; }

void SerWriter::ReserveFrames(uint64_t frames) {
  timestamps_.reserve(static_cast<size_t>(std::min(frames, kMaxReservedFrames)));
}

void SerWriter::CopyAttribute(char* buffer, size_t bufferSize, const WriterAttributes& attributes,
                              const std::string& key) {
  if (bufferSize == 0) return;
  std::memset(buffer, 0, bufferSize);
  const auto found = attributes.find(key);
  if (found == attributes.end()) return;
  const std::string& value = found->second;
  std::memcpy(buffer, value.data(), std::min(value.size(), bufferSize - 1));
}

bool SerWriter::WriteHeader() {
  WriterAttributes attributes;
  if (Provider() != nullptr) Provider()->FillAttributes(attributes);

  static const char kFileId[] = "LUCAM-RECORDER";
  WriteBytes(kFileId, sizeof kFileId - 1);
  WriteUInt32(0);  // camera id
  WriteUInt32(0);  // colour id: monochrome
  WriteUInt32(0);  // byte order flag
  // Width and height are 16-bit values in 32-bit fields.
  WriteUInt16(static_cast<uint16_t>(Width()));
  WriteUInt16(0);
  WriteUInt16(static_cast<uint16_t>(Height()));
  WriteUInt16(0);
  WriteUInt32(16);  // bits per pixel
  WriteUInt32(0);   // frame count, filled in by the trailer
  for (const char* key : {"OBSERVER", "INSTRUME", "TELESCOP"}) {
    char field[kTextFieldSize];
    CopyAttribute(field, sizeof field, attributes, key);
    WriteBytes(field, sizeof field);
  }
  // The two date fields follow with the first frame, which carries the time.
  timestamps_.clear();
  return CheckOutput();
}

bool SerWriter::WriteFrameData(const void* data, uint32_t /*size*/, uint64_t ticks) {
  if (GetFrameCount() == 0) {
    // 0: no date, where the times are unknown.
    const uint64_t date = timesKnown_ ? ticks : 0;
    WriteUInt64(date);  // date and time
    WriteUInt64(date);  // date and time, UTC
  }
  WriteBytes(data, size_t{Width()} * Height() * 2);
  timestamps_.push_back(ticks);
  return CheckOutput();
}

bool SerWriter::WriteTrailer() {
  if (timesKnown_ && !timestamps_.empty()) {
    // The table is little-endian on disk; write it through the primitive so
    // that the byte order holds on any host.
    for (uint64_t ticks : timestamps_) WriteUInt64(ticks);
  }
  FlushAndTell();
  PatchUInt32(kFrameCountOffset, static_cast<uint32_t>(GetFrameCount()));
  return CheckOutput();
}

}  // namespace libtavrinfile
