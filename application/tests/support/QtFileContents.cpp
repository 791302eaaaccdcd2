/*
 * Bridges Qt file names to the std::string reader through QFile::encodeName.
 */
#include "QtFileContents.h"

#include <QFile>

#include "FileContents.h"

namespace tavrintest {

QByteArray ReadFileBytes(const QString& path) {
  return QByteArray::fromStdString(ReadFileText(QFile::encodeName(path).toStdString()));
}

}  // namespace tavrintest
