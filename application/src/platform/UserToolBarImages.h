#pragma once

#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>

// Pictures a user supplies for the tool-bar buttons: one bitmap holding a
// row of button images side by side, read from "UserImages.bmp" in the
// working directory when the program starts. The file is optional.
class UserToolBarImages {
 public:
  static constexpr qint64 kMaxFileBytes = 819200;
  static inline const QString kFileName = QStringLiteral("UserImages.bmp");

  // Reads `path`; false (and no images) when the file is missing, larger
  // than kMaxFileBytes, not an image, or lower than one button.
  bool Load(const QString& path, QSize buttonSize);

  bool isEmpty() const { return images_.isEmpty(); }
  const QList<QPixmap>& images() const { return images_; }

 private:
  QList<QPixmap> images_;
};
