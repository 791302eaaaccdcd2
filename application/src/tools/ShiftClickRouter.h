#pragma once

#include <vector>

#include <QObject>

class IStarPicker;
class QWidget;

// Decides which tool window takes the picture's Shift-clicks: of the windows
// added, the one shown or activated last that is still visible; none when
// all are hidden. The windows' own show, hide and activation events drive
// it, and each window hears whether it is the one, so that only the
// receiving window says it takes the clicks.
class ShiftClickRouter : public QObject {
  Q_OBJECT

 public:
  explicit ShiftClickRouter(QObject* parent = nullptr);
  ~ShiftClickRouter() override;

  // `window` must be an IStarPicker (false otherwise); not owned, it leaves
  // the router when destroyed. A visible window starts as the one used last.
  bool Add(QWidget& window);

  IStarPicker* Receiver() const;
  // Every visible window, for the marks they draw over the picture.
  std::vector<IStarPicker*> VisiblePickers() const;

 signals:
  // A window was shown or hidden, or the receiver changed.
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Forget(QObject* window);
  void Update();

  std::vector<QWidget*> windows_;  // the window used last first
  IStarPicker* receiver_ = nullptr;
};
