/*
 * Lays out the standard tool bar from the router's actions, then lets a user's picture set replace
 * button icons in bar order.
 */
#include "ToolBarBuilder.h"

#include <QAction>
#include <QToolBar>

#include "CommandIds.h"
#include "CommandRouter.h"
#include "UserToolBarImages.h"

void ToolBarBuilder::Build(QToolBar& toolBar, CommandRouter& router) {
  using namespace command_id;
  toolBar.setWindowTitle(QStringLiteral("Standard"));
  toolBar.setObjectName(QStringLiteral("StandardToolBar"));
  toolBar.setAllowedAreas(Qt::AllToolBarAreas);
  toolBar.setMovable(true);
  toolBar.setFloatable(true);
  toolBar.setIconSize(QSize(20, 20));
  // A 0 in this list stands for a separator, not a command id.
  for (int id : {kFileNew, kFileOpen, kFileSave, 0, kEditCut, kEditCopy, kEditPaste, 0, kFilePrint, kAppAbout}) {
    if (id == 0) {
      toolBar.addSeparator();
    } else {
      toolBar.addAction(router.Action(id));
    }
  }
}

void ToolBarBuilder::ApplyUserImages(QToolBar& toolBar, const UserToolBarImages& images) {
  int next = 0;
  for (QAction* action : toolBar.actions()) {
    if (action->isSeparator()) continue;
    // Separators use no picture. With three pictures, New, Open and Save get them and Cut onward
    // keep their icons.
    if (next >= images.images().size()) break;
    action->setIcon(QIcon(images.images()[next++]));
  }
}
