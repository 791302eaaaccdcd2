#pragma once

#include <QString>

// What an open or save file dialog shows.
struct FileDialogRequest {
  QString title;
  QString suggestedPath;  // directory or file the dialog starts at
  QString filters = QStringLiteral("All Files (*)");
  QString defaultSuffix;
  // A save dialog asks before an existing file is chosen; false when the
  // caller asks that question itself, later.
  bool confirmOverwrite = true;
};
