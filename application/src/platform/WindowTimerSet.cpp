/*
 * Keeps one lazily created QTimer per id, reused across restarts, and forwards each timeout to the
 * stored handler along with that id.
 */
#include "WindowTimerSet.h"

#include <QTimer>

WindowTimerSet::WindowTimerSet(std::function<void(int)> onTimer, QObject* parent)
    : QObject(parent), onTimer_(std::move(onTimer)) {}

WindowTimerSet::~WindowTimerSet() = default;

void WindowTimerSet::SetTimer(int id, int periodMs) {
  std::unique_ptr<QTimer>& timer = timers_[id];
  if (!timer) {
    timer = std::make_unique<QTimer>();
    timer->setTimerType(Qt::PreciseTimer);
    // Connected only once per id, when its timer is created, so restarts never add a second call;
    // ending with the timer or with this object.
    connect(timer.get(), &QTimer::timeout, this, [this, id] { onTimer_(id); });
  }
  timer->start(periodMs);
}

void WindowTimerSet::KillTimer(int id) {
  auto found = timers_.find(id);
  if (found != timers_.end()) found->second->stop();
}

bool WindowTimerSet::IsRunning(int id) const {
  auto found = timers_.find(id);
  return found != timers_.end() && found->second->isActive();
}
