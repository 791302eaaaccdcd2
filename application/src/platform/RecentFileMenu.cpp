/*
 * Puts a disabled placeholder and one router action per recent-file slot into the File menu, and
 * rewrites them whenever the list changes. The menu becomes the parent, so this helper lives as
 * long as the menu. The entry actions stay the router's.
 */
#include "RecentFileMenu.h"

#include <QAction>
#include <QDir>
#include <QMenu>

#include "CommandIds.h"
#include "CommandRouter.h"
#include "RecentFileList.h"

namespace {

constexpr int kLongestShownPath = 60;

}  // namespace

RecentFileMenu::RecentFileMenu(QMenu& menu, QAction* before, CommandRouter& router, const RecentFileList& list)
    : QObject(&menu), list_(list), placeholder_(new QAction(QStringLiteral("Recent File"), this)) {
  placeholder_->setEnabled(false);
  menu.insertAction(before, placeholder_);
  // The slot count is bounded by the list's capacity and also by the command ids reserved for
  // recent files.
  for (int i = 0; i < list.capacity() && i < command_id::kRecentFileCapacity; ++i) {
    QAction* entry = router.Action(command_id::kFileRecentFirst + i);
    menu.insertAction(before, entry);
    entries_.append(entry);
  }
  connect(&list, &RecentFileList::changed, this, &RecentFileMenu::Refresh);
  Refresh();
}

QString RecentFileMenu::EntryText(int index, const QString& path) {
  QString shown = QDir::toNativeSeparators(path);
  if (shown.size() > kLongestShownPath) {
    // Keep the start of the path and the whole file name.
    const QString name = shown.section(QDir::separator(), -1);
    // Example: a 70-character path ending in a 20-character name keeps max(3, 60-20-4)=36 leading
    // characters, then "...", a separator and the name, 60 characters in all.
    const int headLength = std::max<int>(3, kLongestShownPath - static_cast<int>(name.size()) - 4);
    shown = shown.left(headLength) + QStringLiteral("...") + QDir::separator() + name;
  }
  // Doubled ampersands show literally, while the single leading "&" makes the entry's digit its
  // accelerator.
  shown.replace(QLatin1Char('&'), QLatin1String("&&"));
  return QStringLiteral("&%1 %2").arg(index + 1).arg(shown);
}

void RecentFileMenu::Refresh() {
  const QStringList& paths = list_.entries();
  placeholder_->setVisible(paths.isEmpty());
  for (int i = 0; i < entries_.size(); ++i) {
    const bool used = i < paths.size();
    entries_[i]->setVisible(used);
    if (used) {
      entries_[i]->setText(EntryText(i, paths[i]));
      entries_[i]->setStatusTip(QStringLiteral("Open %1").arg(QDir::toNativeSeparators(paths[i])));
    }
  }
}
