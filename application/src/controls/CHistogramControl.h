#pragma once

#include <QString>
#include <QWidget>

#include "HistogramUiControl.h"
#include "IHistogramControlCallback.h"

namespace libtavrinbase {
class NotificationService;
}

// The window of the histogram control: paints it through an off-screen image,
// relays the mouse and announces level changes on the notification bus. A
// hint on how to use it shows as a tool tip until the first mouse button is
// released over the control, and never again.
class CHistogramControl : public QWidget, public IHistogramControlCallback {
  Q_OBJECT

 public:
  static inline const QString kHintText = QStringLiteral(
      "Click with the mouse to define the background level.\nRight- or shift-click to define the range.");

  // Publishes on `bus`, the process-wide bus unless another is given.
  explicit CHistogramControl(QWidget* parent = nullptr, libtavrinbase::NotificationService* bus = nullptr);
  ~CHistogramControl() override;

  HistogramUiControl& control() { return control_; }
  // The hint is set up at the first paint and taken down at the first release.
  bool hintActive() const { return hintActive_; }

  void InvalidateControl(int32_t unused) override;
  void PublishTransformChanged() override;
  void SetMouseCapture(bool capture) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void SetUpHint();
  void TakeDownHint();

  libtavrinbase::NotificationService& bus_;
  HistogramUiControl control_;
  bool hintPending_ = true;
  bool hintActive_ = false;
};
