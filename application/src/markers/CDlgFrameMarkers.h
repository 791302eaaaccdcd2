#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QRect>

#include "IStarPicker.h"
#include "NotificationReceiver.h"

class CDlgFrameMarkerDetails;
class CDlgFrameMarkerList;
class QLabel;
class QPushButton;
class ShiftClickNote;

namespace libtavrinfile {
class FrameMarker;
class FrameMarkerService;
}  // namespace libtavrinfile

// The frame markers window: the list of markers on the left, with a button
// that adds one, and the selected marker's properties on the right. Only as
// wide as the list while no marker is selected; the user can change its
// height but not its width.
//
// Markers made here belong to the window: they stay in the service for the
// window's life (a deleted one is only taken out of the list) and leave the
// service when the window goes, so the service never points at a freed
// marker.
//
// While it takes the picture's Shift-clicks, a click places the selected
// marker from the frame shown to the end.
class CDlgFrameMarkers : public QDialog, public IStarPicker, public libtavrinbase::NotificationReceiver {
  Q_OBJECT

 public:
  explicit CDlgFrameMarkers(libtavrinfile::FrameMarkerService& service, QWidget* parent = nullptr);
  ~CDlgFrameMarkers() override;

  // What the "+" button does: a new Medium Yellow Circle named "New Frame
  // Marker N", shown from the current frame on, added and selected.
  void AddMarker();

  CDlgFrameMarkerList* list() const { return list_; }
  CDlgFrameMarkerDetails* details() const { return details_; }
  QPushButton* addButton() const { return addButton_; }
  // Client-area rectangles of the two panels.
  QRect listArea() const { return listArea_; }
  // The width the window takes with and without a selected marker.
  int WidthWithSelection() const;
  int WidthWithoutSelection() const;

  void OnNotification(std::string topic, const void* data) override;
  // IStarPicker
  void OnStarClicked(const PictureClick& click) override;
  void SetTakesShiftClicks(bool takes) override;
  ShiftClickNote* shiftClickNote() const { return shiftClickNote_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void UpdateWidth();
  void PlacePanels();

  libtavrinfile::FrameMarkerService& service_;
  QLabel* markersLabel_;
  QPushButton* addButton_;
  ShiftClickNote* shiftClickNote_;
  CDlgFrameMarkerList* list_;
  CDlgFrameMarkerDetails* details_;
  QRect listArea_;
  QRect detailsArea_;
  int listBottomMargin_ = 0;
  libtavrinfile::FrameMarker* selected_ = nullptr;  // not owned
  int nextMarkerNumber_ = 1;
  std::vector<std::unique_ptr<libtavrinfile::FrameMarker>> markers_;
};
