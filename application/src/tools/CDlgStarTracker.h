#pragma once

#include <string>

#include <QDialog>

#include "IStarPicker.h"
#include "NotificationReceiver.h"

class QCheckBox;
class QLabel;
class ShiftClickNote;

namespace libtavrinbase {
class NotificationService;
}
namespace libtavrinfile {
class TrackerService;
}

// "Star Tracker": switches star tracking on and off and shows the search
// window's centre, the star's offset from it and the number of star pixels.
// It keeps no state of its own; everything shown is read from the tracker
// whenever the tracker announces a change. While it takes the picture's
// Shift-clicks, a click puts the tracker's search box on the star clicked.
class CDlgStarTracker : public QDialog, public IStarPicker, public libtavrinbase::NotificationReceiver {
  Q_OBJECT

 public:
  // Subscribes to the tracker's announcements on `bus` (the bus the tracker
  // publishes on) until destroyed.
  CDlgStarTracker(libtavrinfile::TrackerService& tracker, libtavrinbase::NotificationService& bus,
                  QWidget* parent = nullptr);
  ~CDlgStarTracker() override;

  void OnNotification(std::string topic, const void* data) override;
  // IStarPicker: the star to track, while tracking is on.
  void OnStarClicked(const PictureClick& click) override;
  void SetTakesShiftClicks(bool takes) override;

  QCheckBox* trackingSwitch() const { return trackingSwitch_; }
  ShiftClickNote* shiftClickNote() const { return shiftClickNote_; }
  QLabel* resultLine() const { return resultLine_; }
  QLabel* pixelCountLine() const { return pixelCountLine_; }

 private:
  void Refresh();
  void OnTrackingSwitchClicked(bool ticked);

  libtavrinfile::TrackerService& tracker_;
  libtavrinbase::NotificationService& bus_;
  QCheckBox* trackingSwitch_;  // owned through Qt parenting, like the labels
  QLabel* resultLine_;
  QLabel* pixelCountLine_;
  ShiftClickNote* shiftClickNote_;
};
