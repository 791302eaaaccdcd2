#pragma once

namespace libtavrinbase {

// The files being written under a temporary name, known process-wide so that
// an interrupt, a terminate or a hang-up can remove them before the process
// dies: a half-written file must never outlive the run that made it.
//
// Everything the signal handler touches is a fixed table of slots and the
// unlink(2) and raise(3) calls, all of them safe inside a signal handler.
// When every slot is taken a file is still written; it is only not cleaned
// up after a kill.
class PartialFileCleanup {
 public:
  static constexpr int kSlots = 64;
  static constexpr int kMaxPathBytes = 4096;

  PartialFileCleanup() = delete;

  // Notes `path` for removal on a fatal signal; the slot number to hand to
  // Forget, or -1 when the path is too long or no slot is free.
  static int Remember(const char* path);
  // Takes a slot back: the file was renamed to its final name or removed.
  static void Forget(int slot);

  // SIGINT, SIGTERM and SIGHUP remove every remembered file and then end
  // the process by the same signal, so that the parent sees how it died. A
  // signal the process was started with ignored (nohup) stays ignored.
  static void InstallSignalHandlers();

  // Removes every remembered file; what the handler does before it dies.
  static void RemoveAll();
};

}  // namespace libtavrinbase
