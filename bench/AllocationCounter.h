#pragma once

#include <cstdint>

namespace tavrinbench {

// Counts the calls of the global operator new made anywhere in the
// benchmark executable, so that a benchmark can show that an operation
// allocates nothing. Works only while this file's replacement of operator new
// is the one linked in; AllocationCounterIsLive() tells.
uint64_t AllocationCount();
bool AllocationCounterIsLive();

}  // namespace tavrinbench
