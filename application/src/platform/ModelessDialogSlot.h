#pragma once

#include <functional>
#include <memory>

#include <QDialog>

class IUserPrompt;

// A modeless tool window created on first use and then kept, hidden when
// closed and shown again by the next request, so it keeps its position and
// contents for the life of the program.
class ModelessDialogSlot {
 public:
  // Makes the dialog; may return null when its window cannot be created.
  using Factory = std::function<std::unique_ptr<QDialog>()>;

  explicit ModelessDialogSlot(Factory factory);
  ~ModelessDialogSlot();

  // The dialog, created if needed; null (after telling the user "Error
  // creating Dialog") when creation failed. The next call tries again.
  QDialog* Obtain(IUserPrompt& prompt);
  // Shows (and raises) the dialog obtained by Obtain.
  static void Show(QDialog& dialog);

  QDialog* dialog() const { return dialog_.get(); }

 private:
  Factory factory_;
  std::unique_ptr<QDialog> dialog_;
};
