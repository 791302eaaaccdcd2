#pragma once

#include <QIcon>

// The program's icon: a telescope aimed at a star, framed like a film frame.
class AppIcon {
 public:
  static QIcon Get();
};
