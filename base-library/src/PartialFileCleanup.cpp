#include "PartialFileCleanup.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace libtavrinbase {

namespace {

// kFree -> kFilling (by the thread that claimed it) -> kActive -> kFree.
// The handler only reads paths of active slots, which no thread changes.
enum SlotState : int { kFree = 0, kFilling = 1, kActive = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  char path[PartialFileCleanup::kMaxPathBytes];
};

Slot slots[PartialFileCleanup::kSlots];

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free slot states");

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemovePartialFilesAndDie(int signalNumber) {
  const int savedErrno = errno;
  PartialFileCleanup::RemoveAll();
  // Default action restored, the signal (blocked while this handler runs) is
  // delivered again as soon as the handler returns, and ends the process.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signalNumber, &fallback, nullptr);
  raise(signalNumber);
  errno = savedErrno;
}

}  // namespace

int PartialFileCleanup::Remember(const char* path) {
  const size_t length = std::strlen(path);
  if (length >= kMaxPathBytes) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(slots[i].path, path, length + 1);
    slots[i].state.store(kActive);
    return i;
  }
  return -1;
}

void PartialFileCleanup::Forget(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  slots[slot].state.store(kFree);
}

void PartialFileCleanup::RemoveAll() {
  for (Slot& slot : slots) {
    if (slot.state.load() == kActive) ::unlink(slot.path);
  }
}

void PartialFileCleanup::InstallSignalHandlers() {
  for (const int signalNumber : kFatalSignals) {
    struct sigaction current {};
    if (sigaction(signalNumber, nullptr, &current) != 0) continue;
    if (current.sa_handler == SIG_IGN) continue;
    struct sigaction handler {};
    handler.sa_handler = RemovePartialFilesAndDie;
    sigemptyset(&handler.sa_mask);
    // The other fatal signals wait while one is handled: the files are
    // removed once, and the process dies by the first signal.
    for (const int other : kFatalSignals) sigaddset(&handler.sa_mask, other);
    sigaction(signalNumber, &handler, nullptr);
  }
}

}  // namespace libtavrinbase
