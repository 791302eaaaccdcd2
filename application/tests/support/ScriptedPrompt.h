#pragma once

#include <deque>
#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

#include "IUserPrompt.h"

// Answers the program's questions from a script and records every question,
// in order, so that a test can check what the user would have seen.
class ScriptedPrompt : public IUserPrompt {
 public:
  enum class Kind { kMessageBox, kTaskDialog, kOpenFile, kSaveFile, kModal };

  struct Question {
    Kind kind;
    MessageBoxRequest message;
    TaskDialogRequest task;
    FileDialogRequest file;
    QString dialogTitle;      // window title of a modal dialog
    QStringList dialogTexts;  // the texts of its labels
    DialogChoice answer = DialogChoice::kOk;
  };

  // Answers for message boxes and task dialogs, used in order. When none is
  // left, OK-only questions get OK and others get Cancel.
  std::deque<DialogChoice> choices;
  // Answers for file dialogs, used in order; empty (cancelled) when none is left.
  std::deque<QString> paths;
  // Runs at each question, before it is answered, to look at the program's
  // state at that moment.
  std::function<void(const Question&)> onQuestion;

  // A progress window as the user would have watched it: what it was opened
  // with, every update in order, and whether the user cancelled it.
  struct Progress {
    ProgressRequest request;
    QStringList texts;
    std::vector<int> permilles;
    bool cancelled = false;
  };
  // The user presses Cancel in a progress window at its n-th update (from
  // 1), and that and every later update report the cancel; 0 never.
  int cancelProgressAtUpdate = 0;
  // Runs at each progress update, before it is answered.
  std::function<void(const Progress&)> onProgress;
  const std::vector<Progress>& progressWindows() const { return progressWindows_; }

  const std::vector<Question>& questions() const { return questions_; }
  std::vector<Question> OfKind(Kind kind) const;
  void Clear() { questions_.clear(); }

  DialogChoice ShowMessageBox(const MessageBoxRequest& request) override;
  DialogChoice ShowTaskDialog(const TaskDialogRequest& request) override;
  QString AskOpenFileName(const FileDialogRequest& request) override;
  QString AskSaveFileName(const FileDialogRequest& request) override;
  int RunModal(QDialog& dialog) override;
  std::unique_ptr<IProgressWindow> ShowProgress(const ProgressRequest& request) override;

 private:
  DialogChoice NextChoice(DialogButtons buttons);
  QString NextPath();
  void Record(Question question);

  class ScriptedProgressWindow;

  std::vector<Question> questions_;
  std::vector<Progress> progressWindows_;
};
