#pragma once

#include <map>
#include <memory>

#include <QString>

class QMenu;
class QPoint;

// Pop-up menus registered by name, so that a window can show one on a right
// click without knowing who built it.
class ContextMenuManager {
 public:
  ContextMenuManager();
  ~ContextMenuManager();

  void AddMenu(const QString& name, std::unique_ptr<QMenu> menu);
  QMenu* Menu(const QString& name) const;
  // Shows the menu at a screen position and runs it; false for an unknown name.
  bool ShowPopupMenu(const QString& name, const QPoint& globalPosition) const;

 private:
  std::map<QString, std::unique_ptr<QMenu>> menus_;
};
