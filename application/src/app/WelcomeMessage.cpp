/*
 * Builds the one-button informational dialog request for the welcome text. It links to a local
 * README found on disk.
 */
#include "WelcomeMessage.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

#include "AppIdentity.h"

TaskDialogRequest WelcomeMessage::Request(const QString& forumAddress) {
  TaskDialogRequest request;
  request.windowTitle = QStringLiteral("Welcome!");
  request.mainInstruction = AppIdentity::kTitle + QStringLiteral("  -  Version ") + AppIdentity::kVersion;
  // %1 becomes the link address, and hyperlinksEnabled below lets the dialog follow the anchor.
  request.content =
      QStringLiteral(
          "Welcome to the preview version of the Tavrin Video Tools provided by the Tavrin+CAM team!\n\n"
          "This software is still under development and not all features have been implemented and tested. "
          "If you try the software, please report any bugs on our <a href=\"%1\">user forum</a>.")
          .arg(forumAddress);
  request.icon = DialogIcon::kInformation;
  request.buttons = DialogButtons::kOk;
  request.widthDialogUnits = 200;
  request.hyperlinksEnabled = true;
  request.commandLinks = false;
  request.owner = DialogOwner::kActiveWindow;
  return request;
}

QString WelcomeMessage::ForumAddress() {
  // The installed copy is tried before the source-tree copy.
  for (const QString& candidate : {QStringLiteral(TAVRIN_INSTALLED_README), QStringLiteral(TAVRIN_SOURCE_README)}) {
    if (QFileInfo::exists(candidate)) return QUrl::fromLocalFile(candidate).toString();
  }
  // If neither exists, the installed path's URL is still returned, so the address is never empty.
  return QUrl::fromLocalFile(QStringLiteral(TAVRIN_INSTALLED_README)).toString();
}
