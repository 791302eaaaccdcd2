/*
 * Creates the dialog through the factory on the first Obtain and keeps owning it for later calls.
 * A failed creation tells the user and leaves the slot empty, so the next Obtain tries again.
 */
#include "ModelessDialogSlot.h"

#include "AppIdentity.h"
#include "IUserPrompt.h"

ModelessDialogSlot::ModelessDialogSlot(Factory factory) : factory_(std::move(factory)) {}

ModelessDialogSlot::~ModelessDialogSlot() = default;

QDialog* ModelessDialogSlot::Obtain(IUserPrompt& prompt) {
  if (!dialog_) {
    dialog_ = factory_ ? factory_() : nullptr;
    if (!dialog_) {
      prompt.ShowMessageBox({QStringLiteral("Error creating Dialog"), AppIdentity::kTitle, DialogIcon::kNone,
                             DialogButtons::kOk, DialogOwner::kNone});
      return nullptr;
    }
    dialog_->setModal(false);
  }
  return dialog_.get();
}

void ModelessDialogSlot::Show(QDialog& dialog) {
  dialog.showNormal();
  dialog.raise();
  dialog.activateWindow();
}
