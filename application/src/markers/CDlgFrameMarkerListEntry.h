#pragma once

#include <string>

#include <QWidget>

#include "NotificationReceiver.h"

class QLabel;

namespace libtavrinfile {
class FrameMarker;
class FrameMarkerService;
}  // namespace libtavrinfile

// One marker in the frame markers list: its name, its figure and its frame
// range. Highlighted while its marker is the selected one; a click selects
// its marker, or clears the selection when its marker was selected already.
class CDlgFrameMarkerListEntry : public QWidget, public libtavrinbase::NotificationReceiver {
  Q_OBJECT

 public:
  explicit CDlgFrameMarkerListEntry(libtavrinfile::FrameMarkerService& service, QWidget* parent = nullptr);
  ~CDlgFrameMarkerListEntry() override;

  // The marker shown (not owned; null: none). The entry takes the selection
  // state of its marker at once, so that a list rebuilt while a marker stays
  // selected keeps showing which one.
  // The height of every entry in the given dialog font.
  static int DefaultHeight(const QFont& font);

  void SetMarker(libtavrinfile::FrameMarker* marker);
  libtavrinfile::FrameMarker* marker() const { return marker_; }
  // Shows the marker's current name, figure and range; all empty without one.
  void FillTexts();
  bool highlighted() const { return highlighted_; }

  void OnNotification(std::string topic, const void* data) override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void LayOutLabels();
  void SetHighlighted(bool highlighted);
  void ToggleSelection();

  libtavrinfile::FrameMarkerService& service_;
  libtavrinfile::FrameMarker* marker_ = nullptr;  // not owned
  bool highlighted_ = false;
  bool pressed_ = false;
  QLabel* nameLabel_;
  QLabel* infoLabel_;
  QLabel* framesLabel_;
};
