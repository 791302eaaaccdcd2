#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for: at most one file to open at start-up.
struct CommandLineInfo {
  QString fileName;
  bool showHelp = false;
  bool showVersion = false;
  QString error;  // non-empty when the arguments make no sense

  // `arguments` starts with the program name, as QCoreApplication gives it.
  static CommandLineInfo Parse(const QStringList& arguments);
  static QString HelpText(const QString& programName);
};
