/*
 * Gives the Open dialog's filters both as separate strings and as one string joined by ";;".
 */
#include "OpenFileFilters.h"

QStringList OpenFileFilters::List() {
  return {QStringLiteral("Recordings (*.adv *.ser *.fit *.fits *.fts)"), QStringLiteral("ADV recordings (*.adv)"),
          QStringLiteral("SER videos (*.ser)"), QStringLiteral("FITS images (*.fit *.fits *.fts)"),
          QStringLiteral("All files (*)")};
}

QString OpenFileFilters::Joined() { return List().join(QStringLiteral(";;")); }
