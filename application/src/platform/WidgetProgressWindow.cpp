#include "WidgetProgressWindow.h"

#include <algorithm>

#include <QApplication>
#include <QCoreApplication>

WidgetProgressWindow::WidgetProgressWindow(const ProgressRequest& request, QWidget* owner)
    : dialog_(request.text, request.cancelButtonText, 0, kPermilleDone, owner) {
  dialog_.setWindowTitle(request.windowTitle);
  // Modal, so that the events processed during the work reach no other
  // window: no command can start while the work holds the document.
  dialog_.setWindowModality(Qt::ApplicationModal);
  dialog_.setMinimumDuration(request.showAfterMs);
  dialog_.setAutoClose(false);
  dialog_.setAutoReset(false);
  // Wide enough for a changing text without the window jumping in size.
  dialog_.setMinimumWidth(dialog_.fontMetrics().averageCharWidth() * 56);
  QApplication::setOverrideCursor(Qt::BusyCursor);
  dialog_.setValue(0);
}

WidgetProgressWindow::~WidgetProgressWindow() { QApplication::restoreOverrideCursor(); }

bool WidgetProgressWindow::Update(const QString& text, int permille) {
  if (dialog_.wasCanceled()) return false;
  if (sinceRefresh_.isValid() && sinceRefresh_.elapsed() < kRefreshIntervalMs) return true;
  sinceRefresh_.start();
  dialog_.setLabelText(text);
  dialog_.setValue(std::clamp(permille, 0, kPermilleDone));
  // Shows the window once its delay has passed, repaints it and delivers a
  // click on Cancel. Until it shows, it blocks nothing, so input for other
  // windows waits (it is delivered, and refused by the modal window, later).
  QCoreApplication::processEvents(dialog_.isVisible() ? QEventLoop::AllEvents
                                                      : QEventLoop::ExcludeUserInputEvents);
  return !dialog_.wasCanceled();
}
