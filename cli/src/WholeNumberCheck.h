#pragma once

#include <cstdint>
#include <limits>

#include <CLI/CLI.hpp>

// CLI11 checks for whole-number options whose refusals read as a person would
// say them ("--first: must be at least 1"), where CLI11's own range checks
// print the limits of a double. The text is checked before CLI11 converts it,
// so a number too large for the option's type is refused the same way.
class WholeNumberCheck {
 public:
  static CLI::Validator AtLeast(int64_t minimum);
  static CLI::Validator Between(int64_t minimum, int64_t maximum);

 private:
  static CLI::Validator Make(int64_t minimum, int64_t maximum, bool bounded);
};
