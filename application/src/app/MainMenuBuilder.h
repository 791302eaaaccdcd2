#pragma once

#include <memory>

class CommandRouter;
class QMenu;
class QMenuBar;
class QToolBar;
class RecentFileList;

// Builds the menus from the command router's actions, so a menu item, its
// tool-bar button and its accelerator are one action.
class MainMenuBuilder {
 public:
  // File, Edit, View, Tools and Help. The View menu's tool-bar sub-menu gets
  // the show/hide switch of `toolBar`.
  static void Build(QMenuBar& bar, CommandRouter& router, const RecentFileList& recentFiles, QToolBar& toolBar);
  // The "Edit" pop-up the view shows on a right click.
  static std::unique_ptr<QMenu> BuildEditContextMenu(CommandRouter& router);
};
