#include "RotatingLogFile.h"

#include <cstring>
#include <system_error>
#include <utility>

namespace libtavrinbase {

RotatingLogFile::RotatingLogFile(std::filesystem::path path, uint64_t maxBytes)
    : path_(std::move(path)), maxBytes_(maxBytes) {}

RotatingLogFile::~RotatingLogFile() {
  if (file_ != nullptr) std::fclose(file_);
}

std::filesystem::path RotatingLogFile::previousPath() const {
  std::filesystem::path previous = path_;
  previous += ".1";
  return previous;
}

bool RotatingLogFile::Open() {
  if (file_ != nullptr) return true;
  std::error_code error;
  const uint64_t existing = std::filesystem::file_size(path_, error);
  size_ = error ? 0 : existing;
  if (size_ >= maxBytes_ && size_ > 0) {
    Rotate();
    return file_ != nullptr;
  }
  file_ = std::fopen(path_.c_str(), "ab");
  return file_ != nullptr;
}

void RotatingLogFile::Rotate() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  std::error_code error;
  std::filesystem::rename(path_, previousPath(), error);
  // If the old lines cannot be moved aside they are given up: the promise is
  // a small file, and a log that grows without end would break it.
  file_ = std::fopen(path_.c_str(), "wb");
  size_ = 0;
}

void RotatingLogFile::WriteLine(const char* stamp, const char* text) {
  if (file_ == nullptr) return;
  const uint64_t length = std::strlen(stamp) + std::strlen(text) + 1;
  // A single line longer than the limit still goes into a file of its own.
  if (size_ > 0 && size_ + length > maxBytes_) {
    Rotate();
    if (file_ == nullptr) return;
  }
  std::fputs(stamp, file_);
  std::fputs(text, file_);
  std::fputc('\n', file_);
  std::fflush(file_);
  size_ += length;
}

}  // namespace libtavrinbase
