/*
 * Turns the program's arguments into at most one file name, help and version flags, or an error
 * message, and formats the usage text.
 */
#include "CommandLineInfo.h"

CommandLineInfo CommandLineInfo::Parse(const QStringList& arguments) {
  CommandLineInfo info;
  bool optionsEnded = false;
  // Index 0 is the program name and is skipped.
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    // After "--", every argument, even one starting with '-', is taken as a file name.
    if (!optionsEnded && argument == QLatin1String("--")) {
      optionsEnded = true;
    } else if (!optionsEnded && (argument == QLatin1String("-h") || argument == QLatin1String("--help"))) {
      info.showHelp = true;
    } else if (!optionsEnded && (argument == QLatin1String("-v") || argument == QLatin1String("--version"))) {
      info.showVersion = true;
    } else if (!optionsEnded && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
      // Parsing goes on after an error and a later error overwrites it. With "a b c", the message
      // names c.
      info.error = QStringLiteral("unknown option %1").arg(argument);
    } else if (info.fileName.isEmpty()) {
      info.fileName = argument;
    } else {
      info.error = QStringLiteral("only one file can be opened, %1 is one too many").arg(argument);
    }
  }
  return info;
}

QString CommandLineInfo::HelpText(const QString& programName) {
  return QStringLiteral(
             "Usage: %1 [RECORDING]\n"
             "Opens RECORDING, an ADV (.adv), SER (.ser) or FITS (.fit, .fits, .fts) file, in\n"
             "Tavrin Video Tools, or starts with no file.\n\n"
             "  -h, --help     show this text\n"
             "  -v, --version  show the version\n")
      .arg(programName);
}
