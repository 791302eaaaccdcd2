#pragma once

class QMainWindow;
class QSettings;

// Remembers where the main window was and how its bars were arranged, in the
// settings section "Workspace", so the next start looks like the last one.
class WindowPlacement {
 public:
  // False when nothing was stored (the window keeps its default placement).
  static bool Restore(QMainWindow& window, QSettings& settings);
  static void Save(const QMainWindow& window, QSettings& settings);
};
