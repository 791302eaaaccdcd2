#pragma once

#include <QString>

#include "TavrinVersion.h"

// Names and version the program shows and stores its settings under.
namespace AppIdentity {

inline const QString kTitle = QStringLiteral("Tavrin Video Tools");
inline const QString kVersion = QStringLiteral(TAVRIN_VERSION);
inline const QString kCompany = QStringLiteral("Tavrin");
// Name of a document that has no file yet.
inline const QString kNewDocumentName = QStringLiteral("ADV");
// The desktop entry's name; lets the desktop match windows to the entry.
inline const QString kDesktopFileName = QStringLiteral("tavrin-video-tools");

}  // namespace AppIdentity
