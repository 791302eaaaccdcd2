#pragma once

#include <optional>

#include <QObject>
#include <QString>

#include "KeyboardLockState.h"

class QLabel;
class QStatusBar;
class WindowTimerSet;

// The status bar's panes: the message pane, which says "Ready" when nothing
// else is shown, and the CAP, NUM and SCRL indicators of the lock keys.
class StatusBarPanes : public QObject {
  Q_OBJECT

 public:
  static inline const QString kIdleText = QStringLiteral("Ready");

  explicit StatusBarPanes(QStatusBar& bar);
  ~StatusBarPanes() override;

  // Lit indicators show their lock key is on; all dim when the state is unknown.
  void ShowLockKeys(const std::optional<LockKeys>& keys);

  QLabel* capsIndicator() const { return caps_; }
  QLabel* numIndicator() const { return num_; }
  QLabel* scrollIndicator() const { return scroll_; }

 private:
  QLabel* AddIndicator(const QString& text);
  void OnMessageChanged(const QString& message);

  QStatusBar& bar_;
  QLabel* caps_;
  QLabel* num_;
  QLabel* scroll_;
  WindowTimerSet* timers_;
};
