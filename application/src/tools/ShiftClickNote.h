#pragma once

#include <QLabel>
#include <QString>

// The line of a tool window that says whether the picture's Shift-clicks
// come here: the tool's own text, in bold, while this window takes them;
// greyed, and saying they go elsewhere, while another window does.
class ShiftClickNote : public QLabel {
  Q_OBJECT

 public:
  static inline const QString kElsewhereText = QStringLiteral("Shift-clicks in the picture go to another tool window.");

  // Starts as not taking the clicks.
  ShiftClickNote(const QString& takenText, QWidget* parent);

  void SetTaken(bool taken);
  // The text shown while the clicks come here; the tool may change it.
  void SetTakenText(const QString& text);
  bool taken() const { return taken_; }

 private:
  void Show();

  QString takenText_;
  bool taken_ = false;
};
