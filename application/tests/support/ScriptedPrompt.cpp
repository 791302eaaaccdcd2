/*
 * Stands in for the user in tests. Each message box, task dialog, file dialog and modal dialog
 * goes through Record, and answers come from the choices and paths queues. Each progress window
 * gets an entry in progressWindows_, which its ScriptedProgressWindow updates.
 */
#include "ScriptedPrompt.h"

#include <QDialog>
#include <QLabel>

std::vector<ScriptedPrompt::Question> ScriptedPrompt::OfKind(Kind kind) const {
  std::vector<Question> matching;
  for (const Question& question : questions_) {
    if (question.kind == kind) matching.push_back(question);
  }
  return matching;
}

DialogChoice ScriptedPrompt::NextChoice(DialogButtons buttons) {
  // With no choice left, only a plain OK box gets OK; any other button set gets Cancel.
  if (choices.empty()) return buttons == DialogButtons::kOk ? DialogChoice::kOk : DialogChoice::kCancel;
  const DialogChoice choice = choices.front();
  choices.pop_front();
  return choice;
}

QString ScriptedPrompt::NextPath() {
  if (paths.empty()) return {};
  QString path = paths.front();
  paths.pop_front();
  return path;
}

void ScriptedPrompt::Record(Question question) {
  // onQuestion runs before the question is appended, while its answer has not yet been returned to
  // the caller.
  if (onQuestion) onQuestion(question);
  questions_.push_back(std::move(question));
}

DialogChoice ScriptedPrompt::ShowMessageBox(const MessageBoxRequest& request) {
  Question question{Kind::kMessageBox, request, {}, {}, {}, {}, NextChoice(request.buttons)};
  const DialogChoice answer = question.answer;
  Record(std::move(question));
  return answer;
}

DialogChoice ScriptedPrompt::ShowTaskDialog(const TaskDialogRequest& request) {
  Question question{Kind::kTaskDialog, {}, request, {}, {}, {}, NextChoice(request.buttons)};
  const DialogChoice answer = question.answer;
  Record(std::move(question));
  return answer;
}

QString ScriptedPrompt::AskOpenFileName(const FileDialogRequest& request) {
  // The question is recorded as answered OK; the path comes next, and an empty path means cancel.
  Record({Kind::kOpenFile, {}, {}, request, {}, {}, DialogChoice::kOk});
  return NextPath();
}

QString ScriptedPrompt::AskSaveFileName(const FileDialogRequest& request) {
  Record({Kind::kSaveFile, {}, {}, request, {}, {}, DialogChoice::kOk});
  return NextPath();
}

// The dialog is never run: its non-empty label texts are recorded and Accepted is returned.
int ScriptedPrompt::RunModal(QDialog& dialog) {
  QStringList texts;
  for (const QLabel* label : dialog.findChildren<QLabel*>()) {
    if (!label->text().isEmpty()) texts.append(label->text());
  }
  Record({Kind::kModal, {}, {}, {}, dialog.windowTitle(), texts, DialogChoice::kOk});
  return QDialog::Accepted;
}

// Records the updates of one progress window into the prompt's list (by
// position, as the list may grow while the window is open).
class ScriptedPrompt::ScriptedProgressWindow : public IProgressWindow {
 public:
  ScriptedProgressWindow(ScriptedPrompt& prompt, size_t index) : prompt_(prompt), index_(index) {}

  bool Update(const QString& text, int permille) override {
    // Looked up by index on each update because push_back in ShowProgress may move the vector's
    // elements.
    Progress& progress = prompt_.progressWindows_[index_];
    progress.texts.append(text);
    progress.permilles.push_back(permille);
    // With cancelProgressAtUpdate = 2, the first update returns true, and the second and every
    // later one return false, since cancelled stays set.
    if (prompt_.cancelProgressAtUpdate > 0 && progress.texts.size() >= prompt_.cancelProgressAtUpdate) {
      progress.cancelled = true;
    }
    if (prompt_.onProgress) prompt_.onProgress(progress);
    return !progress.cancelled;
  }

 private:
  ScriptedPrompt& prompt_;
  size_t index_;
};

std::unique_ptr<IProgressWindow> ScriptedPrompt::ShowProgress(const ProgressRequest& request) {
  progressWindows_.push_back({request, {}, {}, false});
  // The index is that of the entry just pushed, and the window holds a reference to this prompt.
  return std::make_unique<ScriptedProgressWindow>(*this, progressWindows_.size() - 1);
}
