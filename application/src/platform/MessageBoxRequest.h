#pragma once

#include <QString>

#include "DialogChoice.h"

// A plain modal message: text, caption, icon and buttons.
struct MessageBoxRequest {
  QString text;
  QString caption;
  DialogIcon icon = DialogIcon::kNone;
  DialogButtons buttons = DialogButtons::kOk;
  DialogOwner owner = DialogOwner::kNone;
};
