/*
 * Reads a whole file in binary through stream-buffer iterators, either as bytes or as text; a file
 * that cannot be opened gives an empty result instead of an error.
 */
#include "FileContents.h"

#include <fstream>
#include <iterator>

namespace tavrintest {

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tavrintest
