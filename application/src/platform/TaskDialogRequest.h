#pragma once

#include <map>

#include <QString>

#include "DialogChoice.h"

// A modal task dialog: a window title, a prominent main instruction, the
// content below it (which may carry <a href="...">links</a> when hyperlinks
// are enabled), an optional footer, an icon and the common buttons.
struct TaskDialogRequest {
  QString windowTitle;
  QString mainInstruction;
  QString content;
  QString footer;
  DialogIcon icon = DialogIcon::kNone;
  DialogButtons buttons = DialogButtons::kOk;
  // Captions that replace the standard ones, by the choice the button stands
  // for: {kYes, "Fast scan"} names the Yes button "Fast scan", and choosing it
  // still answers kYes. Buttons without an entry keep their standard caption.
  std::map<DialogChoice, QString> buttonTexts;
  int widthDialogUnits = 0;  // 0: as wide as the text needs
  bool hyperlinksEnabled = false;
  // Only custom buttons would look different as command links; kept so the
  // request says what the caller asked for.
  bool commandLinks = false;
  DialogOwner owner = DialogOwner::kActiveWindow;
};
