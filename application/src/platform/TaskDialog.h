#pragma once

#include <QDialog>

#include "DialogChoice.h"
#include "TaskDialogRequest.h"

class QAbstractButton;
class QDialogButtonBox;
class QLabel;

// The task dialog window: icon and main instruction at the top of a light
// panel, the content under it, an optional footer, and the buttons on a
// strip along the bottom.
class TaskDialog : public QDialog {
  Q_OBJECT

 public:
  TaskDialog(const TaskDialogRequest& request, QWidget* parent);

  // The button that closed the dialog; Cancel until one did.
  DialogChoice choice() const { return choice_; }

  QLabel* contentLabel() const { return content_; }
  QDialogButtonBox* buttonBox() const { return buttons_; }

 protected:
  void reject() override;

 private:
  QWidget* BuildPanel(const TaskDialogRequest& request, int textWidth);
  QWidget* BuildFooter(const QString& footer, int width);
  QWidget* BuildButtonStrip(DialogButtons buttons, const std::map<DialogChoice, QString>& texts);
  void OnButtonClicked(QAbstractButton* button);

  DialogChoice choice_ = DialogChoice::kCancel;
  QLabel* content_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
};
