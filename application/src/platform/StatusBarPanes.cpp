/*
 * Adds three permanent lock-key labels to a status bar. Whenever the message is cleared, the idle
 * text is put back, so the message pane is never blank. The lock state is read once at
 * construction and, only where it can be read at all, again every 250 ms from a timer.
 */
#include "StatusBarPanes.h"

#include <QLabel>
#include <QStatusBar>

#include "WindowTimerSet.h"

namespace {

constexpr int kLockPollTimer = 1;
constexpr int kLockPollPeriodMs = 250;

}  // namespace

StatusBarPanes::StatusBarPanes(QStatusBar& bar)
    : QObject(&bar),
      bar_(bar),
      caps_(AddIndicator(QStringLiteral("CAP"))),
      num_(AddIndicator(QStringLiteral("NUM"))),
      scroll_(AddIndicator(QStringLiteral("SCRL"))),
      timers_(new WindowTimerSet([this](int) { ShowLockKeys(KeyboardLockState::Query()); }, this)) {
  connect(&bar_, &QStatusBar::messageChanged, this, &StatusBarPanes::OnMessageChanged);
  bar_.showMessage(kIdleText);
  const std::optional<LockKeys> keys = KeyboardLockState::Query();
  ShowLockKeys(keys);
  // The lock keys change outside the program too, so their state is polled
  // wherever it can be asked at all.
  if (keys) timers_->SetTimer(kLockPollTimer, kLockPollPeriodMs);
}

StatusBarPanes::~StatusBarPanes() = default;

QLabel* StatusBarPanes::AddIndicator(const QString& text) {
  auto* label = new QLabel(text, &bar_);
  label->setAlignment(Qt::AlignCenter);
  label->setFrameShape(QFrame::StyledPanel);
  label->setFrameShadow(QFrame::Sunken);
  // Every label gets at least the width of "SCRL" plus 16 pixels, so all three share one minimum
  // width.
  label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + 16);
  label->setEnabled(false);
  bar_.addPermanentWidget(label);
  return label;
}

void StatusBarPanes::ShowLockKeys(const std::optional<LockKeys>& keys) {
  caps_->setEnabled(keys && keys->capsLock);
  num_->setEnabled(keys && keys->numLock);
  scroll_->setEnabled(keys && keys->scrollLock);
}

void StatusBarPanes::OnMessageChanged(const QString& message) {
  // Any change that reports an empty message brings back the idle text.
  if (message.isEmpty()) bar_.showMessage(kIdleText);
}
