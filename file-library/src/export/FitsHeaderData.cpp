/*
 * Looks up the stored keyword text and turns it into an int32 for the integer getters.
 */
#include "FitsHeaderData.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace libtavrinfile {

std::string FitsHeaderData::Get(const std::string& keyword) const {
  const auto found = values_.find(keyword);
  return found == values_.end() ? std::string() : found->second;
}

int32_t FitsHeaderData::GetInteger(const std::string& keyword) const {
  const auto found = values_.find(keyword);
  if (found == values_.end()) return 0;
  const char* text = found->second.c_str();
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  // Text with no digits, a value past long's range, or one outside int32 all read as 0. Anything
  // trailing the digits is ignored.
  if (end == text || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<int32_t>(value);
}

}  // namespace libtavrinfile
