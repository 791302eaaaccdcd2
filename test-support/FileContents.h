#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavrintest {

// The whole of a file, read in binary; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
std::string ReadFileText(const std::string& path);

}  // namespace tavrintest
