#include "FrameMarkerService.h"

#include <algorithm>

#include "NotificationService.h"
#include "NotificationTopics.h"

namespace libtavrinfile {

FrameMarkerService& FrameMarkerService::Instance() {
  // A function-local static is initialised exactly once even when several
  // threads ask for it at the same time.
  static FrameMarkerService instance(libtavrinbase::NotificationService::Instance());
  return instance;
}

FrameMarkerService::FrameMarkerService(libtavrinbase::NotificationService& bus) : bus_(&bus) {}

FrameMarkerService::~FrameMarkerService() = default;

void FrameMarkerService::AddMarker(FrameMarker* marker) {
  markers_.push_back(marker);
  bus_->Publish(libtavrinbase::kTopicFrameMarkerListChanged);
}

void FrameMarkerService::SelectMarker(FrameMarker* marker) {
  selected_ = marker;
  bus_->Publish(libtavrinbase::kTopicSelectedFrameMarkerChanged);
}

void FrameMarkerService::RemoveMarker(FrameMarker* marker) {
  if (marker == nullptr) return;
  // The selection goes first, so that whoever hears of the list change no
  // longer finds the removed marker selected.
  if (marker == selected_) {
    selected_ = nullptr;
    bus_->Publish(libtavrinbase::kTopicSelectedFrameMarkerChanged);
  }
  markers_.erase(std::remove(markers_.begin(), markers_.end(), marker), markers_.end());
  bus_->Publish(libtavrinbase::kTopicFrameMarkerListChanged);
}

}  // namespace libtavrinfile
