#pragma once

#include <vector>

namespace libtavrinbase {
class NotificationService;
}

namespace libtavrinfile {

class FrameMarker;
class IFrameMarkerDrawingProvider;
class IMarkedVideo;

// Keeps the list of frame markers and the selected one, and tells the
// markers which video they belong to and which bus to announce on.
//
// The service does not own the markers: removing one only takes it out of
// the list, and the service's destruction destroys none. One instance serves
// the process (Instance()); separate instances, each on a bus of its choice,
// exist for tests. Not locked: all calls come from one thread.
class FrameMarkerService {
 public:
  // The process-wide service on the process-wide bus. Created on first use,
  // also when several threads ask at once.
  static FrameMarkerService& Instance();

  explicit FrameMarkerService(libtavrinbase::NotificationService& bus);
  FrameMarkerService(const FrameMarkerService&) = delete;
  FrameMarkerService& operator=(const FrameMarkerService&) = delete;
  virtual ~FrameMarkerService();

  // Appends the marker and announces that the list changed.
  void AddMarker(FrameMarker* marker);
  // Selects the marker (null: none) and announces the selection, also when
  // it was already selected.
  void SelectMarker(FrameMarker* marker);
  // Clears the selection first if it is this marker (announcing that), then
  // takes every occurrence out of the list and announces the list. Null
  // changes nothing.
  void RemoveMarker(FrameMarker* marker);

  // Neither is owned; either may be null.
  void SetDrawingProvider(IFrameMarkerDrawingProvider* provider) { drawingProvider_ = provider; }
  void SetFile(const IMarkedVideo* video) { file_ = video; }

  const std::vector<FrameMarker*>& Markers() const { return markers_; }
  FrameMarker* Selected() const { return selected_; }
  IFrameMarkerDrawingProvider* DrawingProvider() const { return drawingProvider_; }
  const IMarkedVideo* File() const { return file_; }
  libtavrinbase::NotificationService& Bus() const { return *bus_; }

 private:
  libtavrinbase::NotificationService* bus_;             // not owned
  IFrameMarkerDrawingProvider* drawingProvider_ = nullptr;  // not owned
  const IMarkedVideo* file_ = nullptr;                  // not owned
  std::vector<FrameMarker*> markers_;                   // not owned
  FrameMarker* selected_ = nullptr;                     // not owned
};

}  // namespace libtavrinfile
