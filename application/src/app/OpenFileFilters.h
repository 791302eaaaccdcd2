#pragma once

#include <QString>
#include <QStringList>

// The file types the Open dialog offers: every kind of recording the program
// opens at once first, so that a night's ADV, SER and FITS files show side by
// side, then each format on its own, then any file. Patterns are lower case:
// the program's own file dialog matches them regardless of case.
class OpenFileFilters {
 public:
  static QStringList List();
  // The list in the form the file dialogs take, entries joined by ";;".
  static QString Joined();
};
