/*
 * Holds each input in one nameless file per fuzzer: the constructor picks a memfd or an unlinked
 * temp file, and Write rewrites it in place, so the path built from the descriptor stays valid.
 */
#include "FuzzInputFile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

[[noreturn]] void Fail(const char* what) {
  std::perror(what);
  std::abort();
}

int CreateAnonymousFile(const char* name) {
  const int fd = ::memfd_create(name, 0);
  if (fd >= 0) return fd;
  // Fallback when memfd_create fails; mkstemp fills in the X's in place, so the buffer must be
  // writable.
  std::string pattern = (std::filesystem::temp_directory_path() / "tavrin-fuzz-XXXXXX").string();
  const int tmp = ::mkstemp(pattern.data());
  if (tmp < 0) Fail("tavrin fuzz: mkstemp");
  ::unlink(pattern.c_str());
  return tmp;
}

}  // namespace

FuzzInputFile::FuzzInputFile(const char* name)
    : fd_(CreateAnonymousFile(name)), path_("/proc/self/fd/" + std::to_string(fd_)) {}

FuzzInputFile::~FuzzInputFile() { ::close(fd_); }

const std::string& FuzzInputFile::Write(const uint8_t* data, size_t size) {
  // Truncating first leaves no tail of a longer earlier input.
  if (::ftruncate(fd_, 0) != 0) Fail("tavrin fuzz: ftruncate");
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
    // Short writes continue from where they stopped.
    if (n <= 0) Fail("tavrin fuzz: pwrite");
    done += static_cast<size_t>(n);
  }
  return path_;
}
