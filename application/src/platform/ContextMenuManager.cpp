/*
 * Owns pop-up menus in a map keyed by name. AddMenu replaces, and so destroys, any menu already
 * under that name. ShowPopupMenu finds a menu through Menu and runs it modally.
 */
#include "ContextMenuManager.h"

#include <QMenu>

ContextMenuManager::ContextMenuManager() = default;

ContextMenuManager::~ContextMenuManager() = default;

void ContextMenuManager::AddMenu(const QString& name, std::unique_ptr<QMenu> menu) {
  menus_[name] = std::move(menu);
}

QMenu* ContextMenuManager::Menu(const QString& name) const {
  auto found = menus_.find(name);
  return found == menus_.end() ? nullptr : found->second.get();
}

bool ContextMenuManager::ShowPopupMenu(const QString& name, const QPoint& globalPosition) const {
  QMenu* menu = Menu(name);
  if (menu == nullptr) return false;
  menu->exec(globalPosition);
  return true;
}
