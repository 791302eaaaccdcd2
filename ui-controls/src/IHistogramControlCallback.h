#pragma once

#include <cstdint>

// What the histogram control asks of the window that hosts it.
class IHistogramControlCallback {
 public:
  virtual ~IHistogramControlCallback() = default;

  // Repaint the whole control. The argument is not used.
  virtual void InvalidateControl(int32_t unused) = 0;
  // Announce "HistogramTransformChanged" on the notification bus.
  virtual void PublishTransformChanged() = 0;
  // Route all pointer input to the control (true) or stop doing so.
  virtual void SetMouseCapture(bool capture) = 0;
};
