#pragma once

#include <string_view>

namespace libtavrinbase {

// Topic names are compared byte for byte. Several carry a doubled "e"
// ("Changeed"); publishers and subscribers must use these constants rather
// than retyping the names, or they silently end up on a different topic.
inline constexpr std::string_view kTopicFrameChanged = "FrameChangeed";
inline constexpr std::string_view kTopicHistogramTransformChanged = "HistogramTransformChanged";
inline constexpr std::string_view kTopicSelectedFrameMarkerChanged = "SelectedFrameMarkerChanged";
inline constexpr std::string_view kTopicFrameMarkerListChanged = "FrameMarkerListChangeed";
inline constexpr std::string_view kTopicFrameMarkerDataChanged = "FrameMarkerDataChangeed";
inline constexpr std::string_view kTopicTrackerServiceDataChanged = "TrackerServiceDataChangeed";

}  // namespace libtavrinbase
