#pragma once

// The pictures compiled into the program. They live in a static library,
// whose resource registration the linker would otherwise drop.
class AppResources {
 public:
  // Registers them on first call; cheap afterwards.
  static void EnsureLoaded();
};
