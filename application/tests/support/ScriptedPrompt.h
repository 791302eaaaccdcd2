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

  const std::vector<Question>& questions() const { return questions_; }
  std::vector<Question> OfKind(Kind kind) const;
  void Clear() { questions_.clear(); }

  DialogChoice ShowMessageBox(const MessageBoxRequest& request) override;
  DialogChoice ShowTaskDialog(const TaskDialogRequest& request) override;
  QString AskOpenFileName(const FileDialogRequest& request) override;
  QString AskSaveFileName(const FileDialogRequest& request) override;
  int RunModal(QDialog& dialog) override;

 private:
  DialogChoice NextChoice(DialogButtons buttons);
  QString NextPath();
  void Record(Question question);

  std::vector<Question> questions_;
};
