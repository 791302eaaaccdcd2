// Tavrin Video Tools: opens, plays and converts ADV astronomical recordings.

#include <cstdio>

#include <QApplication>

#include "AppIdentity.h"
#include "ApplicationLog.h"
#include "COrbicastApp.h"
#include "CommandLineInfo.h"
#include "PartialFileCleanup.h"
#include "WidgetUserPrompt.h"

int main(int argc, char** argv) {
  // Ended by a signal (logout, kill) in the middle of an export or a save,
  // the program leaves no partial file beside the target.
  libtavrinbase::PartialFileCleanup::InstallSignalHandlers();
  QApplication application(argc, argv);
  QApplication::setApplicationName(AppIdentity::kTitle);
  QApplication::setOrganizationName(AppIdentity::kCompany);
  QApplication::setApplicationVersion(AppIdentity::kVersion);

  const CommandLineInfo commandLine = CommandLineInfo::Parse(QApplication::arguments());
  if (commandLine.showHelp || commandLine.showVersion) {
    const QString text = commandLine.showHelp ? CommandLineInfo::HelpText(QStringLiteral("tavrin-video-tools"))
                                              : AppIdentity::kTitle + QLatin1Char(' ') + AppIdentity::kVersion + '\n';
    std::fputs(qPrintable(text), stdout);
    return 0;
  }

  // Before the window, so that everything the program does is logged; a
  // folder that cannot be written leaves the program without a log file
  // (the About box says so), never without the program.
  ApplicationLog log;
  log.Start();

  WidgetUserPrompt prompt;
  COrbicastApp app(prompt);
  app.SetLog(&log);
  if (!app.InitInstance(QApplication::arguments())) return 1;
  return QApplication::exec();
}
