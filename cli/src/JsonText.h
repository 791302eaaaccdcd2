#pragma once

#include <string>

// Texts read from an ADV file are 8-bit characters without a declared
// encoding. JSON output must be UTF-8, so each byte is taken as the code point
// of the same value (bytes above 0x7F map like Latin-1). The result is always
// valid UTF-8, whatever bytes the file held.
class JsonText {
 public:
  static std::string FromFileText(const std::string& bytes);
};
