#include "AppResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the registration function in the enclosing scope,
// so it must be used outside any namespace, anonymous ones included.
static bool RegisterApplicationResources() {
  Q_INIT_RESOURCE(application);
  return true;
}

void AppResources::EnsureLoaded() {
  static const bool registered = RegisterApplicationResources();
  (void)registered;
}
