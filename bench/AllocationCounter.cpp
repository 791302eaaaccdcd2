#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace tavrinbench {
namespace {

std::atomic<uint64_t> allocations{0};

}  // namespace

uint64_t AllocationCount() { return allocations.load(std::memory_order_relaxed); }

bool AllocationCounterIsLive() {
  const uint64_t before = AllocationCount();
  // A volatile pointer keeps the compiler from eliding the pair.
  int* volatile probe = new int(1);
  delete probe;
  return AllocationCount() != before;
}

}  // namespace tavrinbench

// The replacements are weak: should another benchmark file replace operator
// new as well, the link still succeeds and AllocationCounterIsLive() reports
// that this counter is not the one in use. The array and nothrow forms of the
// standard library call these two, and its operator delete frees their memory.
__attribute__((weak)) void* operator new(std::size_t size) {
  tavrinbench::allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

__attribute__((weak)) void* operator new(std::size_t size, std::align_val_t alignment) {
  tavrinbench::allocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t align = static_cast<std::size_t>(alignment);
  const std::size_t rounded = (size + align - 1) / align * align;
  if (void* memory = std::aligned_alloc(align, rounded == 0 ? align : rounded)) return memory;
  throw std::bad_alloc();
}
