#pragma once

#include "IUserPrompt.h"

class QFileDialog;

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
  std::unique_ptr<IProgressWindow> ShowProgress(const ProgressRequest& request) override;

  // Sets up an open dialog for `request`: one existing file, the first of the
  // request's filters chosen.
  static void ConfigureOpenDialog(QFileDialog& dialog, const FileDialogRequest& request);
  // Sets up a save dialog for `request`: any file name, an existing one or a
  // new one, and the overwrite question only when the request wants it.
  static void ConfigureSaveDialog(QFileDialog& dialog, const FileDialogRequest& request);
};
