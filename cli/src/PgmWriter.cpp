#include "PgmWriter.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "DurableFile.h"

namespace {

// errno after a failed call, never 0: a failure must not read as success.
int LastError() { return errno != 0 ? errno : EIO; }

int WriteAll(std::FILE* file, const void* data, size_t size) {
  errno = 0;
  return std::fwrite(data, 1, size, file) == size ? 0 : LastError();
}

int WriteImage(std::FILE* file, uint32_t width, uint32_t height, std::span<const uint16_t> pixels) {
  const std::string header = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n65535\n";
  if (const int error = WriteAll(file, header.data(), header.size()); error != 0) return error;
  std::vector<uint8_t> row(static_cast<size_t>(width) * 2);
  for (uint32_t y = 0; y < height; ++y) {
    const uint16_t* source = pixels.data() + static_cast<size_t>(y) * width;
    for (uint32_t x = 0; x < width; ++x) {
      row[2 * x] = static_cast<uint8_t>(source[x] >> 8);
      row[2 * x + 1] = static_cast<uint8_t>(source[x] & 0xFF);
    }
    if (const int error = WriteAll(file, row.data(), row.size()); error != 0) return error;
  }
  return 0;
}

}  // namespace

int PgmWriter::Write(const std::string& path, uint32_t width, uint32_t height, std::span<const uint16_t> pixels) {
  if (pixels.size() != static_cast<uint64_t>(width) * height) return EINVAL;
  libtavrinbase::DurableFile output;
  if (!output.Create(path)) return output.error();
  std::FILE* file = output.OpenStream();
  if (file == nullptr) return output.error();
  int error = WriteImage(file, width, height, pixels);
  errno = 0;
  // Buffered bytes reach the file only here; a full disk often shows first here.
  if (std::fclose(file) != 0 && error == 0) error = LastError();
  if (error != 0) return error;  // the partial file goes with `output`
  return output.Commit() ? 0 : output.error();
}
