#pragma once

#include <QString>

// An open progress window; it closes when the object goes. The work calls
// Update as it goes on, which also lets the window (and its Cancel button)
// respond.
class IProgressWindow {
 public:
  static constexpr int kPermilleDone = 1000;

  virtual ~IProgressWindow() = default;

  // Shows `text` and `permille` thousandths of the work done; false once the
  // user has cancelled.
  virtual bool Update(const QString& text, int permille) = 0;
};
