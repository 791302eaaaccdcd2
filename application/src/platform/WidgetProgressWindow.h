#pragma once

#include <QElapsedTimer>
#include <QProgressDialog>

#include "IProgressWindow.h"
#include "ProgressRequest.h"

// A progress window on a QProgressDialog, application-modal so that nothing
// but its Cancel button takes input while the work runs. Updates come from
// the work on the user-interface thread; the window is repainted and its
// events are processed at most every kRefreshIntervalMs, so frequent updates
// cost the work next to nothing. While it is open the busy cursor (an arrow
// with a busy sign) replaces a wait cursor, so Cancel looks clickable.
class WidgetProgressWindow : public IProgressWindow {
 public:
  static constexpr int kRefreshIntervalMs = 50;

  WidgetProgressWindow(const ProgressRequest& request, QWidget* owner);
  ~WidgetProgressWindow() override;
  WidgetProgressWindow(const WidgetProgressWindow&) = delete;
  WidgetProgressWindow& operator=(const WidgetProgressWindow&) = delete;

  bool Update(const QString& text, int permille) override;

  QProgressDialog& dialog() { return dialog_; }

 private:
  QProgressDialog dialog_;
  QElapsedTimer sinceRefresh_;
};
