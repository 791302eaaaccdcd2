#pragma once

#include <QString>

// What an open or save file dialog shows.
struct FileDialogRequest {
  QString title;
  QString suggestedPath;  // directory or file the dialog starts at
  QString filters = QStringLiteral("All Files (*)");
  QString defaultSuffix;
};
