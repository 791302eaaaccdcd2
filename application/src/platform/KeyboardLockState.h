#pragma once

#include <optional>

struct LockKeys {
  bool capsLock = false;
  bool numLock = false;
  bool scrollLock = false;
};

// The state of the keyboard's lock keys. Qt has no portable way to ask, so
// this asks the X server when the program runs on one; elsewhere the state
// is unknown.
class KeyboardLockState {
 public:
  static std::optional<LockKeys> Query();
};
