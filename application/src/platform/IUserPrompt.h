#pragma once

#include <memory>

#include <QString>

#include "DialogChoice.h"
#include "FileDialogRequest.h"
#include "IProgressWindow.h"
#include "MessageBoxRequest.h"
#include "ProgressRequest.h"
#include "TaskDialogRequest.h"

class QDialog;

// Every modal question the program asks goes through this interface, so that
// tests can answer the questions and check what was asked.
class IUserPrompt {
 public:
  virtual ~IUserPrompt() = default;

  virtual DialogChoice ShowMessageBox(const MessageBoxRequest& request) = 0;
  virtual DialogChoice ShowTaskDialog(const TaskDialogRequest& request) = 0;
  // The chosen path, or empty when the user cancelled.
  virtual QString AskOpenFileName(const FileDialogRequest& request) = 0;
  virtual QString AskSaveFileName(const FileDialogRequest& request) = 0;
  // Runs a dialog of the program's own modally; returns its result code.
  virtual int RunModal(QDialog& dialog) = 0;
  // Opens a progress window for work done on the user-interface thread; it
  // closes when the returned object goes.
  virtual std::unique_ptr<IProgressWindow> ShowProgress(const ProgressRequest& request) = 0;
};
