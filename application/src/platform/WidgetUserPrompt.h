#pragma once

#include "IUserPrompt.h"

// Asks the user with real windows: message boxes, task dialogs and the
// desktop's file dialogs. While one is open the arrow cursor replaces a wait
// cursor, so the busy indicator of a long open does not hide the question.
class WidgetUserPrompt : public IUserPrompt {
 public:
  DialogChoice ShowMessageBox(const MessageBoxRequest& request) override;
  DialogChoice ShowTaskDialog(const TaskDialogRequest& request) override;
  QString AskOpenFileName(const FileDialogRequest& request) override;
  QString AskSaveFileName(const FileDialogRequest& request) override;
  int RunModal(QDialog& dialog) override;
};
