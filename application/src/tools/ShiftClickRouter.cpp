#include "ShiftClickRouter.h"

#include <algorithm>

#include <QEvent>
#include <QWidget>

#include "IStarPicker.h"

namespace {

// The picker is looked up from the window every time: a window that is being
// destroyed is no picker any more by the time the hide event of its
// destruction arrives, so nothing calls into a half-destroyed tool.
IStarPicker* PickerOf(QWidget* window) { return dynamic_cast<IStarPicker*>(window); }

}  // namespace

ShiftClickRouter::ShiftClickRouter(QObject* parent) : QObject(parent) {}

ShiftClickRouter::~ShiftClickRouter() {
  for (QWidget* window : windows_) window->removeEventFilter(this);
}

bool ShiftClickRouter::Add(QWidget& window) {
  if (PickerOf(&window) == nullptr) return false;
  if (std::find(windows_.begin(), windows_.end(), &window) != windows_.end()) return true;
  windows_.insert(window.isVisible() ? windows_.begin() : windows_.end(), &window);
  window.installEventFilter(this);
  connect(&window, &QObject::destroyed, this, &ShiftClickRouter::Forget);
  Update();
  return true;
}

IStarPicker* ShiftClickRouter::Receiver() const {
  for (QWidget* window : windows_) {
    IStarPicker* picker = PickerOf(window);
    if (picker != nullptr && window->isVisible()) return picker;
  }
  return nullptr;
}

std::vector<IStarPicker*> ShiftClickRouter::VisiblePickers() const {
  std::vector<IStarPicker*> visible;
  for (QWidget* window : windows_) {
    IStarPicker* picker = PickerOf(window);
    if (picker != nullptr && window->isVisible()) visible.push_back(picker);
  }
  return visible;
}

bool ShiftClickRouter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Show || type == QEvent::WindowActivate) {
    // Shown or turned to: this window is the one used last.
    auto found = std::find(windows_.begin(), windows_.end(), watched);
    if (found != windows_.end()) std::rotate(windows_.begin(), found, found + 1);
    Update();
  } else if (type == QEvent::Hide) {
    Update();
  }
  return QObject::eventFilter(watched, event);
}

void ShiftClickRouter::Forget(QObject* window) {
  std::erase(windows_, window);
  Update();
}

void ShiftClickRouter::Update() {
  IStarPicker* now = Receiver();
  if (now != receiver_) {
    // The window that had the clicks is told first, unless it is gone.
    IStarPicker* before = receiver_;
    receiver_ = now;
    for (QWidget* window : windows_) {
      if (PickerOf(window) == before && before != nullptr) before->SetTakesShiftClicks(false);
    }
    if (now != nullptr) now->SetTakesShiftClicks(true);
  }
  emit changed();
}
