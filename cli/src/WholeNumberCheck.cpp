#include "WholeNumberCheck.h"

#include <charconv>
#include <string>

#include "InputEcho.h"

namespace {

// Whether `text` is an optionally signed decimal integer, and its value,
// clamped to int64 when it has more digits than that holds.
bool ParseWhole(const std::string& text, int64_t& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') {
    ++first;
    if (first != last && *first == '-') return false;
  }
  const auto [end, error] = std::from_chars(first, last, value);
  if (end != last || first == last) return false;
  if (error == std::errc::result_out_of_range) {
    value = *first == '-' ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return true;
  }
  return error == std::errc();
}

}  // namespace

CLI::Validator WholeNumberCheck::AtLeast(int64_t minimum) {
  return Make(minimum, std::numeric_limits<uint32_t>::max(), false);
}

CLI::Validator WholeNumberCheck::Between(int64_t minimum, int64_t maximum) { return Make(minimum, maximum, true); }

CLI::Validator WholeNumberCheck::Make(int64_t minimum, int64_t maximum, bool bounded) {
  const std::string range = bounded ? "between " + std::to_string(minimum) + " and " + std::to_string(maximum)
                                    : "at least " + std::to_string(minimum);
  // Options without a stated maximum are 32-bit counts; beyond that the
  // message names the largest value rather than a failed conversion.
  const std::string tooLarge = bounded ? "must be " + range : "must be at most " + std::to_string(maximum);
  auto check = [=](std::string& text) -> std::string {
    int64_t value = 0;
    if (!ParseWhole(text, value)) return "must be a whole number, not " + InputEcho::Quoted(text);
    if (value < minimum) return "must be " + range;
    if (value > maximum) return tooLarge;
    return {};
  };
  // Shown after the type in --help, as in "INT:[1000..20000]".
  const std::string description =
      bounded ? "[" + std::to_string(minimum) + ".." + std::to_string(maximum) + "]" : ">= " + std::to_string(minimum);
  return CLI::Validator(check, description);
}
