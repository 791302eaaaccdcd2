/*
 * Registers the compiled-in pictures before the icon is first built from them, then returns that
 * one icon.
 */
#include "AppIcon.h"

#include "AppResources.h"

QIcon AppIcon::Get() {
  AppResources::EnsureLoaded();
  static const QIcon icon(QStringLiteral(":/icons/tavrin-video-tools.svg"));
  return icon;
}
