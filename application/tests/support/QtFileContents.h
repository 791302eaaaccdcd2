#pragma once

#include <QByteArray>
#include <QString>

namespace tavrintest {

// The whole of a file named the Qt way; empty when it cannot be read.
QByteArray ReadFileBytes(const QString& path);

}  // namespace tavrintest
