#pragma once

#include <memory>

class QSettings;

// The program's settings store: company "Tavrin", application "Tavrin Video
// Tools". Holds the recent-file list and the window's workspace.
class ProfileSettings {
 public:
  static std::unique_ptr<QSettings> Open();
};
