#pragma once

#include <QList>
#include <QObject>

class CommandRouter;
class QAction;
class QMenu;
class RecentFileList;

// The recent-file entries of the File menu: "&1 path" and so on, one command
// id each, in place of a greyed "Recent File" item while the list is empty.
class RecentFileMenu : public QObject {
  Q_OBJECT

 public:
  // Inserts the entries into `menu` before `before` (at the end when null).
  RecentFileMenu(QMenu& menu, QAction* before, CommandRouter& router, const RecentFileList& list);

  // The menu text of entry `index` for `path`.
  static QString EntryText(int index, const QString& path);

 private:
  void Refresh();

  const RecentFileList& list_;
  QAction* placeholder_;
  QList<QAction*> entries_;  // the router's actions
};
