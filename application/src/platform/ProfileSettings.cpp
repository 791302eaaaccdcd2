/*
 * Each call returns a new settings object keyed by the program's company and title.
 */
#include "ProfileSettings.h"

#include <QSettings>

#include "AppIdentity.h"

std::unique_ptr<QSettings> ProfileSettings::Open() {
  return std::make_unique<QSettings>(AppIdentity::kCompany, AppIdentity::kTitle);
}
