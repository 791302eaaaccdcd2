#pragma once

#include <functional>
#include <map>
#include <memory>

#include <QObject>

class QTimer;

// A window's timers by id: each expiry calls the window's timer handler with
// the id, on the user-interface thread. Setting an id that runs already
// restarts it with the new period.
class WindowTimerSet : public QObject {
  Q_OBJECT

 public:
  explicit WindowTimerSet(std::function<void(int)> onTimer, QObject* parent = nullptr);
  ~WindowTimerSet() override;

  void SetTimer(int id, int periodMs);
  // Stops the timer; no further expiry of it is delivered, not even one that
  // was already due. Unknown ids are ignored.
  void KillTimer(int id);
  bool IsRunning(int id) const;

 private:
  std::function<void(int)> onTimer_;
  // Stopped timers are kept for reuse: a handler may kill its own timer.
  std::map<int, std::unique_ptr<QTimer>> timers_;
};
