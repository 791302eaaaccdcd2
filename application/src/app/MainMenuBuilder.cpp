/*
 * Fills the menu bar with File, Edit, View, Tools and Help menus whose items are the command
 * router's actions, looked up by command id. A command that shows in a menu and on a bar is then
 * one action. The File menu gives RecentFileMenu a separator to place its entries by.
 * AddEditCommands is shared by the Edit menu and the right-click pop-up.
 */
#include "MainMenuBuilder.h"

#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "CommandIds.h"
#include "CommandRouter.h"
#include "RecentFileMenu.h"

namespace {

void BuildFileMenu(QMenu& menu, CommandRouter& router, const RecentFileList& recentFiles) {
  using namespace command_id;
  menu.addAction(router.Action(kFileNew));
  menu.addAction(router.Action(kFileOpen));
  menu.addAction(router.Action(kFileSave));
  menu.addAction(router.Action(kFileSaveAs));
  menu.addSeparator();
  menu.addAction(router.Action(kExport));
  menu.addSeparator();
  // The separator this returns is RecentFileMenu's anchor in the menu, and Exit goes in after it.
  QAction* afterRecent = menu.addSeparator();
  new RecentFileMenu(menu, afterRecent, router, recentFiles);
  menu.addAction(router.Action(kAppExit));
}

void AddEditCommands(QMenu& menu, CommandRouter& router) {
  menu.addAction(router.Action(command_id::kEditCut));
  menu.addAction(router.Action(command_id::kEditCopy));
  menu.addAction(router.Action(command_id::kEditPaste));
}

}  // namespace

void MainMenuBuilder::Build(QMenuBar& bar, CommandRouter& router, const RecentFileList& recentFiles,
                            QToolBar& toolBar) {
  using namespace command_id;
  BuildFileMenu(*bar.addMenu(QStringLiteral("&File")), router, recentFiles);

  QMenu* edit = bar.addMenu(QStringLiteral("&Edit"));
  edit->addAction(router.Action(kEditUndo));
  edit->addSeparator();
  // Shared with BuildEditContextMenu, so the Edit menu and the pop-up list Cut, Copy and Paste in
  // the same order.
  AddEditCommands(*edit, router);

  QMenu* view = bar.addMenu(QStringLiteral("&View"));
  QMenu* bars = view->addMenu(QStringLiteral("&Toolbars and Docking Windows"));
  // The tool bar's own toggle action, not one of the router's; unchecking it hides the bar
  // directly.
  bars->addAction(toolBar.toggleViewAction());
  view->addAction(router.Action(kViewStatusBar));

  QMenu* tools = bar.addMenu(QStringLiteral("Tools"));
  tools->addAction(router.Action(kMetadata));
  tools->addSeparator();
  tools->addAction(router.Action(kFrameMarkers));
  tools->addAction(router.Action(kStarTracker));
  tools->addAction(router.Action(kLightCurve));

  bar.addMenu(QStringLiteral("&Help"))->addAction(router.Action(kAppAbout));
}

std::unique_ptr<QMenu> MainMenuBuilder::BuildEditContextMenu(CommandRouter& router) {
  // Made without a parent widget, so the returned pointer is its only owner.
  auto menu = std::make_unique<QMenu>(QStringLiteral("Edit"));
  AddEditCommands(*menu, router);
  return menu;
}
