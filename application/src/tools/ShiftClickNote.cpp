#include "ShiftClickNote.h"

ShiftClickNote::ShiftClickNote(const QString& takenText, QWidget* parent) : QLabel(parent), takenText_(takenText) {
  setWordWrap(true);
  setToolTip(QStringLiteral("Shift-clicks go to the tool window shown or clicked last."));
  // Room for two lines whichever text shows, so the window keeps its size.
  setMinimumHeight(2 * fontMetrics().lineSpacing());
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Show();
}

void ShiftClickNote::SetTaken(bool taken) {
  if (taken == taken_) return;
  taken_ = taken;
  Show();
}

void ShiftClickNote::SetTakenText(const QString& text) {
  if (text == takenText_) return;
  takenText_ = text;
  Show();
}

void ShiftClickNote::Show() {
  QFont bold = font();
  bold.setBold(taken_);
  setFont(bold);
  // Disabled is the palette's own greyed text, readable on light and dark themes.
  setEnabled(taken_);
  setText(taken_ ? takenText_ : kElsewhereText);
}
