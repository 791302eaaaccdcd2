/*
 * Bundled SVG resources supply tool-bar icons; the desktop theme is tried first, with the bundled
 * picture as its fallback.
 */
#include "ToolBarIcons.h"

#include <QFile>

#include "AppResources.h"

QIcon ToolBarIcons::Builtin(const QString& iconName) {
  AppResources::EnsureLoaded();
  const QString path = QStringLiteral(":/icons/actions/%1.svg").arg(iconName);
  if (!QFile::exists(path)) return {};
  return QIcon(path);
}

QIcon ToolBarIcons::ForName(const QString& iconName) {
  const QIcon builtin = Builtin(iconName);
  return builtin.isNull() ? QIcon::fromTheme(iconName) : QIcon::fromTheme(iconName, builtin);
}
