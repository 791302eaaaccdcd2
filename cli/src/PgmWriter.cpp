#include "PgmWriter.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
}  // namespace

bool PgmWriter::Write(const std::string& path, uint32_t width, uint32_t height, std::span<const uint16_t> pixels) {
  if (pixels.size() != static_cast<uint64_t>(width) * height) return false;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;

  const std::string header = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n65535\n";
  if (std::fwrite(header.data(), 1, header.size(), file.get()) != header.size()) return false;

  std::vector<uint8_t> row(static_cast<size_t>(width) * 2);
  for (uint32_t y = 0; y < height; ++y) {
    const uint16_t* source = pixels.data() + static_cast<size_t>(y) * width;
    for (uint32_t x = 0; x < width; ++x) {
      row[2 * x] = static_cast<uint8_t>(source[x] >> 8);
      row[2 * x + 1] = static_cast<uint8_t>(source[x] & 0xFF);
    }
    if (std::fwrite(row.data(), 1, row.size(), file.get()) != row.size()) return false;
  }
  return std::fclose(file.release()) == 0;
}
