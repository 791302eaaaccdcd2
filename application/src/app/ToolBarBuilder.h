#pragma once

class CommandRouter;
class QToolBar;
class UserToolBarImages;

// The "Standard" tool bar: New, Open, Save, Cut, Copy, Paste, Print, About.
class ToolBarBuilder {
 public:
  static void Build(QToolBar& toolBar, CommandRouter& router);
  // Gives the buttons, in order, the user's own pictures; buttons beyond the
  // last picture keep theirs.
  static void ApplyUserImages(QToolBar& toolBar, const UserToolBarImages& images);
};
