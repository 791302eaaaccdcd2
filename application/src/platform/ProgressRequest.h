#pragma once

#include <QString>

#include "DialogChoice.h"

// A modal progress window for long work done on the user-interface thread:
// window title, the first text, the caption of its cancel button, and how
// long the work may run before the window shows (short work shows nothing).
struct ProgressRequest {
  QString windowTitle;
  QString text;
  QString cancelButtonText = QStringLiteral("Cancel");
  int showAfterMs = 0;
  DialogOwner owner = DialogOwner::kActiveWindow;
};
