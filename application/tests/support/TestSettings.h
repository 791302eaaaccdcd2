#pragma once

#include <QTemporaryDir>

// Points the program's settings at a temporary folder for the life of the
// object, so tests neither read nor change the user's own.
class TestSettings {
 public:
  TestSettings();
  ~TestSettings();
  // Empties the settings store.
  void Reset();

 private:
  QTemporaryDir folder_;
};
