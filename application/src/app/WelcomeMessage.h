#pragma once

#include <QString>

#include "TaskDialogRequest.h"

// The greeting shown each time the main window is created: the version, a
// word on the preview state, and a link where users report bugs.
class WelcomeMessage {
 public:
  static TaskDialogRequest Request(const QString& forumAddress);
  // Where the "user forum" link leads: the installed README, or the one in
  // the source tree when the program runs from its build folder.
  static QString ForumAddress();
};
