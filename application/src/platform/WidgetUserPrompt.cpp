/*
 * Shows the prompts as modal Qt windows. Each asking method holds an ArrowCursorWhileAsking for
 * the window's life, parents the dialog as the request says, runs exec and maps the result to a
 * DialogChoice or a path. The static Configure helpers set up file dialogs. ShowProgress instead
 * hands back a progress window that the caller owns.
 */
#include "WidgetUserPrompt.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QMessageBox>

#include "TaskDialog.h"
#include "WidgetProgressWindow.h"

namespace {

// Shows the normal cursor for the life of a modal window if a wait cursor
// is up, and puts the wait cursor back afterwards.
class ArrowCursorWhileAsking {
 public:
  // The arrow is pushed only when an override cursor is already up, so the destructor pops exactly
  // the one pushed; with none up, nothing changes.
  ArrowCursorWhileAsking() : active_(QApplication::overrideCursor() != nullptr) {
    if (active_) QApplication::setOverrideCursor(Qt::ArrowCursor);
  }
  ~ArrowCursorWhileAsking() {
    if (active_) QApplication::restoreOverrideCursor();
  }
  ArrowCursorWhileAsking(const ArrowCursorWhileAsking&) = delete;
  ArrowCursorWhileAsking& operator=(const ArrowCursorWhileAsking&) = delete;

 private:
  bool active_;
};

// kActiveWindow parents the dialog to the active window, which may itself be null; any other owner
// value gives a parentless window.
QWidget* OwnerWindow(DialogOwner owner) {
  return owner == DialogOwner::kActiveWindow ? QApplication::activeWindow() : nullptr;
}

QMessageBox::Icon MessageBoxIconOf(DialogIcon icon) {
  switch (icon) {
    case DialogIcon::kError: return QMessageBox::Critical;
    case DialogIcon::kWarning: return QMessageBox::Warning;
    case DialogIcon::kInformation: return QMessageBox::Information;
    case DialogIcon::kQuestion: return QMessageBox::Question;
    case DialogIcon::kNone: break;
  }
  return QMessageBox::NoIcon;
}

// Any other result, Cancel included, is read as kCancel.
DialogChoice ChoiceOf(int standardButton) {
  switch (standardButton) {
    case QMessageBox::Ok: return DialogChoice::kOk;
    case QMessageBox::Yes: return DialogChoice::kYes;
    case QMessageBox::No: return DialogChoice::kNo;
    default: return DialogChoice::kCancel;
  }
}

}  // namespace

DialogChoice WidgetUserPrompt::ShowMessageBox(const MessageBoxRequest& request) {
  ArrowCursorWhileAsking arrow;
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  if (request.buttons == DialogButtons::kYesNoCancel) buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  if (request.buttons == DialogButtons::kYesNo) buttons = QMessageBox::Yes | QMessageBox::No;
  QMessageBox box(MessageBoxIconOf(request.icon), request.caption, request.text, buttons,
                  OwnerWindow(request.owner));
  // Plain text keeps angle brackets in a message, such as in a file name, from being read as
  // markup.
  box.setTextFormat(Qt::PlainText);
  return ChoiceOf(box.exec());
}

DialogChoice WidgetUserPrompt::ShowTaskDialog(const TaskDialogRequest& request) {
  ArrowCursorWhileAsking arrow;
  TaskDialog dialog(request, OwnerWindow(request.owner));
  dialog.exec();
  return dialog.choice();
}

QString WidgetUserPrompt::AskOpenFileName(const FileDialogRequest& request) {
  ArrowCursorWhileAsking arrow;
  QFileDialog dialog(QApplication::activeWindow(), request.title, request.suggestedPath, request.filters);
  ConfigureOpenDialog(dialog, request);
  // An empty path means the dialog was cancelled or returned no file.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

QString WidgetUserPrompt::AskSaveFileName(const FileDialogRequest& request) {
  ArrowCursorWhileAsking arrow;
  QFileDialog dialog(QApplication::activeWindow(), request.title, request.suggestedPath, request.filters);
  ConfigureSaveDialog(dialog, request);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

void WidgetUserPrompt::ConfigureOpenDialog(QFileDialog& dialog, const FileDialogRequest& request) {
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // setNameFilter splits the filter string at ";;"; the parsed list read back supplies the first
  // entry to select.
  dialog.setNameFilter(request.filters);
  const QStringList filters = dialog.nameFilters();
  if (!filters.isEmpty()) dialog.selectNameFilter(filters.constFirst());
}

void WidgetUserPrompt::ConfigureSaveDialog(QFileDialog& dialog, const FileDialogRequest& request) {
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(request.defaultSuffix);
  // The option negates the request's flag: confirmOverwrite false sets DontConfirmOverwrite.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
}

int WidgetUserPrompt::RunModal(QDialog& dialog) {
  ArrowCursorWhileAsking arrow;
  return dialog.exec();
}

// No arrow cursor here: the progress window sets the busy cursor itself and restores it when the
// returned object is destroyed.
std::unique_ptr<IProgressWindow> WidgetUserPrompt::ShowProgress(const ProgressRequest& request) {
  return std::make_unique<WidgetProgressWindow>(request, OwnerWindow(request.owner));
}
