/*
 * Writes SER test files from bytes built by SerBytes, runs astropy scripts in a python3 process to
 * make FITS files, and computes in C++ the same values those scripts store.
 */
#include "RecordingFixtures.h"

#include <QFile>
#include <QProcess>

bool RecordingFixtures::WriteSer(const QString& path, const tavrintest::SerLayout& layout) {
  const std::vector<uint8_t> bytes = tavrintest::SerBytes(layout);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const auto size = static_cast<qint64>(bytes.size());
  // Succeeds only when every byte was written.
  return file.write(reinterpret_cast<const char*>(bytes.data()), size) == size;
}

bool RecordingFixtures::RunAstropy(const QString& folder, const QString& body, QString& output) {
  // The body runs after the numpy and astropy imports and the fitsValues definition.
  const QString script = QStringLiteral(
                             "import numpy as np\n"
                             "from astropy.io import fits\n"
                             "def fitsValues(h, w, k, top):\n"
                             "    return (np.arange(h * w, dtype=np.int64).reshape(h, w) * 2711 + k * 7 + 1) % (top + 1)\n") +
                         body;
  QProcess python;
  python.setWorkingDirectory(folder);
  // Merged channels put python's error messages into output too.
  python.setProcessChannelMode(QProcess::MergedChannels);
  python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
  if (!python.waitForFinished(60'000)) {
    output = QStringLiteral("python3 did not finish: ") + python.errorString();
    return false;
  }
  output = QString::fromUtf8(python.readAll());
  // A crash or a nonzero exit code counts as failure.
  return python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

uint16_t RecordingFixtures::FitsValue(uint32_t width, uint32_t row, uint32_t x, uint32_t k, uint32_t top) {
  // 64-bit arithmetic keeps n * 2711 from overflowing. Example: width 4, row 1, x 2, k 0, top
  // 65535 gives n = 6 and (6 * 2711 + 1) % 65536 = 16267.
  const uint64_t n = uint64_t{row} * width + x;
  return static_cast<uint16_t>((n * 2711 + uint64_t{k} * 7 + 1) % (uint64_t{top} + 1));
}
