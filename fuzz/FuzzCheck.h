#pragma once

#include <cstdio>
#include <cstdlib>

// A property every input must keep. A violation is a finding: it aborts, so
// libFuzzer saves the input as a crash artifact.
inline void FuzzCheck(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "tavrin fuzz: property violated: %s\n", property);
  std::abort();
}
