#pragma once

#include <string>
#include <vector>

#include <QWidget>

#include "NotificationReceiver.h"

class CDlgFrameMarkerListEntry;
class QScrollBar;

namespace libtavrinfile {
class FrameMarkerService;
}

// The scrolling list of frame markers: one entry per marker of the service,
// in creation order, rebuilt whenever the list changes. Entries are stacked
// from the top; a vertical bar on the right scrolls them when they do not
// fit, and stays visible (disabled) when they do.
class CDlgFrameMarkerList : public QWidget, public libtavrinbase::NotificationReceiver {
  Q_OBJECT

 public:
  explicit CDlgFrameMarkerList(libtavrinfile::FrameMarkerService& service, QWidget* parent = nullptr);
  ~CDlgFrameMarkerList() override;

  // Entries in list order (owned through Qt parenting).
  const std::vector<CDlgFrameMarkerListEntry*>& entries() const { return entries_; }
  QScrollBar* scrollBar() const { return scrollBar_; }
  int scrollPos() const { return scrollPos_; }
  int scrollMax() const { return scrollMax_; }
  int contentHeight() const { return contentHeight_; }

  void OnNotification(std::string topic, const void* data) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void Rebuild();
  void UpdateScrollBar();
  void OnScrollAction(int action);
  // Moves the view down by `delta` pixels (up when negative).
  void ScrollBy(int delta);
  int LineStep() const;
  int PageStep() const;
  int EntryWidth() const;

  libtavrinfile::FrameMarkerService& service_;
  QScrollBar* scrollBar_;
  std::vector<CDlgFrameMarkerListEntry*> entries_;
  int contentHeight_ = 0;
  int entryHeight_ = 0;
  int scrollPos_ = 0;
  // The largest scroll position: the one that shows the last entry's bottom
  // at the panel's bottom.
  int scrollMax_ = 0;
};
