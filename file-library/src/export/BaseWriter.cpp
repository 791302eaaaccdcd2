#include "BaseWriter.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "Log.h"

using libtavrinbase::StoreLittleEndian;

namespace libtavrinfile {

namespace {

constexpr size_t kMaxStringLength = 32767;
// Writes at least this large skip the collecting buffer.
constexpr size_t kPendingCapacity = size_t{64} << 10;
constexpr size_t kMaxWritePiece = size_t{1} << 20;

std::string SystemReason(int error) { return error != 0 ? std::strerror(error) : "unknown error"; }

}  // namespace

BaseWriter::BaseWriter(IFileWriterAttributesProvider* provider) : provider_(provider) {}

BaseWriter::~BaseWriter() {
  // A writer dropped before StopRecording did not finish its file: the
  // partial file goes, and a file the target held before stays.
  if (output_ != nullptr) output_->Discard();
  output_.reset();
  CloseFiles();
}

void BaseWriter::SetGeometry(uint32_t width, uint32_t height, uint32_t bitDepth) {
  width_ = width;
  height_ = height;
  bitDepth_ = bitDepth;
}

bool BaseWriter::Open(const std::string& path, uint32_t width, uint32_t height, uint32_t bitDepth) {
  SetGeometry(width, height, bitDepth);
  outputPath_ = path;
  output_ = std::make_unique<FileAccess>();
  errno = 0;
  if (!output_->OpenForWriting(path)) {
    SetError("Cannot create " + path + ": " + SystemReason(output_->writeError()));
    output_.reset();
    return false;
  }
  // This writer collects small writes itself; the stream's own buffer
  // would only copy every frame once more.
  std::setvbuf(output_->handle(), nullptr, _IONBF, 0);
  pending_.reserve(kPendingCapacity);
  return true;
}

bool BaseWriter::Configure(const std::string& path, uint32_t width, uint32_t height, uint32_t bitDepth) {
  return Open(path, width, height, bitDepth);
}

bool BaseWriter::StartRecording() {
  recording_ = true;
  frameCount_ = 0;
  const bool written = WriteHeader();
  OpenStatusCsv();
  return written && !Failed();
}

bool BaseWriter::StopRecording() {
  recording_ = false;
  const bool written = WriteTrailer();
  const bool closed = CloseFiles();
  return written && closed && !Failed();
}

bool BaseWriter::AddFrame(const void* data, uint32_t size, uint64_t ticks) {
  const bool written = WriteFrameData(data, size, ticks);
  ++frameCount_;
  return written && !Failed();
}

void BaseWriter::OpenStatusCsv() {
  if (statusCsvPath_.empty()) return;
  errno = 0;
  statusCsvFile_ = std::fopen(statusCsvPath_.c_str(), "w");
  if (statusCsvFile_ == nullptr) {
    // The recording goes on without it: the CSV is a by-product.
    char line[128];
    std::snprintf(line, sizeof line, "%s %d", "E Failed to open CSV file for GPS status recording", errno);
    libtavrinbase::Log(line);
  }
}

bool BaseWriter::CloseFiles() {
  bool ok = true;
  if (output_ != nullptr && Failed()) {
    // Only a whole recording replaces the target.
    output_->Discard();
  } else if (output_ != nullptr) {
    FlushPending();
    errno = 0;
    if (!output_->Close()) {
      ok = false;
      SetError("Failed to write " + outputPath_ + ": " + SystemReason(output_->writeError()));
    }
  }
  output_.reset();
  if (statusCsvFile_ != nullptr) {
    std::fflush(statusCsvFile_);
    std::fclose(statusCsvFile_);
    statusCsvFile_ = nullptr;
  }
  return ok;
}

void BaseWriter::SetError(const std::string& text) {
  if (errorText_.empty()) errorText_ = text.empty() ? "Write failed" : text;
}

bool BaseWriter::CheckOutput() {
  if (output_ == nullptr && !Failed()) SetError("No output file is open");
  return !Failed();
}

void BaseWriter::WriteBytes(const void* data, size_t count) {
  if (Failed() || count == 0) return;
  if (output_ == nullptr) {
    SetError("No output file is open");
    return;
  }
  if (count >= kPendingCapacity) {
    FlushPending();
    WriteThrough(data, count);
    return;
  }
  if (pending_.size() + count > kPendingCapacity) FlushPending();
  const auto* bytes = static_cast<const uint8_t*>(data);
  pending_.insert(pending_.end(), bytes, bytes + count);
}

void BaseWriter::FlushPending() {
  if (pending_.empty()) return;
  WriteThrough(pending_.data(), pending_.size());
  pending_.clear();
}

void BaseWriter::WriteThrough(const void* data, size_t count) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Frames go out in pieces of at most 1 MiB: single writes of several
  // megabytes now and then stall for a second in the kernel (it takes them
  // in large page-cache blocks that it must first find room for), pieces of
  // this size never did.
  for (size_t done = 0; done < count && !Failed() && output_ != nullptr;) {
    const size_t piece = std::min(count - done, kMaxWritePiece);
    errno = 0;
    output_->Write(bytes + done, piece);
    // Taken at once, while errno still tells why.
    if (output_->writeFailed()) SetError("Failed to write " + outputPath_ + ": " + SystemReason(errno));
    done += piece;
  }
}

void BaseWriter::WriteUInt16(uint16_t value) {
  uint8_t bytes[2];
  StoreLittleEndian(bytes, value);
  WriteBytes(bytes, sizeof bytes);
}

void BaseWriter::WriteUInt32(uint32_t value) {
  uint8_t bytes[4];
  StoreLittleEndian(bytes, value);
  WriteBytes(bytes, sizeof bytes);
}

void BaseWriter::WriteUInt64(uint64_t value) {
  uint8_t bytes[8];
  StoreLittleEndian(bytes, value);
  WriteBytes(bytes, sizeof bytes);
}

void BaseWriter::WriteFloat(float value) { WriteUInt32(std::bit_cast<uint32_t>(value)); }

void BaseWriter::WriteStringPair(const std::string& first, const std::string& second) {
  WriteString(first, false);
  WriteString(second, false);
}

void BaseWriter::WriteString(const std::string& text, bool omitLength) {
  const size_t length = std::min(text.size(), kMaxStringLength);
  if (!omitLength) WriteUInt16(static_cast<uint16_t>(length));
  // 127 (DEL) is not a character the readers of these headers accept.
  std::vector<uint8_t> bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
  std::replace(bytes.begin(), bytes.end(), uint8_t{127}, uint8_t{'?'});
  WriteBytes(bytes.data(), bytes.size());
}

int64_t BaseWriter::FlushAndTell() {
  if (output_ == nullptr || Failed()) return 0;
  FlushPending();
  errno = 0;
  output_->Flush();
  if (output_->writeFailed()) {
    SetError("Failed to write " + outputPath_ + ": " + SystemReason(errno));
    return 0;
  }
  return output_->Tell();
}

void BaseWriter::PatchUInt32(int64_t position, uint32_t value) {
  if (output_ == nullptr || Failed()) return;
  FlushPending();
  errno = 0;
  output_->PatchUInt32(position, value);
  if (output_->writeFailed()) SetError("Failed to write " + outputPath_ + ": " + SystemReason(errno));
}

}  // namespace libtavrinfile
