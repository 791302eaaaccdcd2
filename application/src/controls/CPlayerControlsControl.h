#pragma once

#include <QWidget>

#include "IPlayerControlsControlCallback.h"
#include "PlayerControlsUiControl.h"
#include "QtUiServices.h"

// The window of the player strip: paints it through an off-screen image,
// relays the left button and the pointer's moves, and passes play and seek
// requests on to the view's callback.
class CPlayerControlsControl : public QWidget, public IPlayerControlsControlCallback {
  Q_OBJECT

 public:
  explicit CPlayerControlsControl(QWidget* parent = nullptr);
  ~CPlayerControlsControl() override;

  // The view's receiver of play and seek requests (not owned; may be null).
  void SetCallback(IPlayerControlsControlCallback* callback) { viewCallback_ = callback; }
  PlayerControlsUiControl& control() { return control_; }

  void OnPlayStateChanged(bool playing) override;
  void OnSeek(int32_t frameIndex) override;
  void InvalidateArea(const libtavrinbase::Rect& area) override;
  void SetMouseCapture(bool capture) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  IPlayerControlsControlCallback* viewCallback_ = nullptr;
  QtUiServices services_;
  PlayerControlsUiControl control_;
};
