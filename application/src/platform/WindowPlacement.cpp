#include "WindowPlacement.h"

#include <QMainWindow>
#include <QSettings>

namespace {

const QString kGeometryKey = QStringLiteral("Workspace/Geometry");
const QString kStateKey = QStringLiteral("Workspace/State");
// Bump when the bars change, so that an old arrangement is not applied to new bars.
constexpr int kStateVersion = 1;

}  // namespace

bool WindowPlacement::Restore(QMainWindow& window, QSettings& settings) {
  const QByteArray geometry = settings.value(kGeometryKey).toByteArray();
  if (geometry.isEmpty() || !window.restoreGeometry(geometry)) return false;
  window.restoreState(settings.value(kStateKey).toByteArray(), kStateVersion);
  return true;
}

void WindowPlacement::Save(const QMainWindow& window, QSettings& settings) {
  settings.setValue(kGeometryKey, window.saveGeometry());
  settings.setValue(kStateKey, window.saveState(kStateVersion));
}
