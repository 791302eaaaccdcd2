#pragma once

// Shows the wait cursor over the whole program for its lifetime: the only
// feedback during long work done on the user-interface thread. Nests.
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};
