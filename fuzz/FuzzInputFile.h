#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A file that holds the current fuzz input, for code that opens files by
// path. It lives in memory (memfd) where the system allows, otherwise in an
// already unlinked temp file; either way it has no name in any directory,
// so a crashing or killed fuzzer leaves nothing behind. Its path is the
// process's /proc/self/fd link, which fopen opens like any other file.
class FuzzInputFile {
 public:
  explicit FuzzInputFile(const char* name);
  FuzzInputFile(const FuzzInputFile&) = delete;
  FuzzInputFile& operator=(const FuzzInputFile&) = delete;
  ~FuzzInputFile();

  // Replaces the file's contents and returns its path.
  const std::string& Write(const uint8_t* data, size_t size);
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};
