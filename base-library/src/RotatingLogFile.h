#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "Log.h"

namespace libtavrinbase {

// A log file that stays small: before a line would take it past `maxBytes`,
// the file becomes "<name>.1" (replacing the previous one) and a new file is
// begun. So at most about twice `maxBytes` is kept, the newest lines always
// in the file itself.
//
// Open it before attaching it with SetLogSink, and detach it before it is
// destroyed; while attached, only the logger calls WriteLine.
class RotatingLogFile final : public ILogSink {
 public:
  RotatingLogFile(std::filesystem::path path, uint64_t maxBytes);
  RotatingLogFile(const RotatingLogFile&) = delete;
  RotatingLogFile& operator=(const RotatingLogFile&) = delete;
  ~RotatingLogFile() override;

  // Opens the file for appending, creating it if need be; a file already at
  // or past the limit is rotated first. False when it cannot be opened (the
  // folder is missing or not writable); lines are then dropped.
  bool Open();
  bool IsOpen() const { return file_ != nullptr; }

  const std::filesystem::path& path() const { return path_; }
  // Where the lines before the last rotation are.
  std::filesystem::path previousPath() const;

  void WriteLine(const char* stamp, const char* text) override;

 private:
  void Rotate();

  std::filesystem::path path_;
  uint64_t maxBytes_;
  std::FILE* file_ = nullptr;
  uint64_t size_ = 0;
};

}  // namespace libtavrinbase
