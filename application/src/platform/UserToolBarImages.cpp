#include "UserToolBarImages.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

bool UserToolBarImages::Load(const QString& path, QSize buttonSize) {
  images_.clear();
  const QFileInfo info(path);
  if (!info.isFile() || info.size() > kMaxFileBytes || buttonSize.isEmpty()) return false;

  QImageReader reader(path);
  // The byte limit already bounds a valid bitmap; the header's claimed size
  // must not be trusted before decoding.
  const QSize claimed = reader.size();
  if (!claimed.isValid() || qint64(claimed.width()) * claimed.height() > kMaxFileBytes) return false;
  const QImage strip = reader.read();
  if (strip.isNull() || strip.height() < buttonSize.height()) return false;

  const int count = strip.width() / buttonSize.width();
  for (int i = 0; i < count; ++i) {
    images_.append(QPixmap::fromImage(strip.copy(i * buttonSize.width(), 0, buttonSize.width(), buttonSize.height())));
  }
  return !images_.isEmpty();
}
