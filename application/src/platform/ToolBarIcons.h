#pragma once

#include <QIcon>
#include <QString>

// Command pictures: the desktop's icon theme where it has the name, the
// program's own drawing otherwise, so the tool bar never shows blank buttons
// on a machine without an icon theme.
class ToolBarIcons {
 public:
  static QIcon ForName(const QString& iconName);
  // The program's own picture for `iconName` (null when it has none).
  static QIcon Builtin(const QString& iconName);
};
