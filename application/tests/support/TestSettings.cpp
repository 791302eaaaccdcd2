/*
 * Redirects native and INI user-scope settings into the object's temporary folder, and empties the
 * profile store on construction and destruction.
 */
#include "TestSettings.h"

#include <memory>

#include <QSettings>

#include "ProfileSettings.h"

TestSettings::TestSettings() {
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder_.path());
  // Runs after both paths are set, because setPath only affects settings objects created
  // afterwards.
  Reset();
}

TestSettings::~TestSettings() { Reset(); }

void TestSettings::Reset() {
  std::unique_ptr<QSettings> settings = ProfileSettings::Open();
  settings->clear();
  settings->sync();
}
