/*
 * Keeps one lazily made QAction per command id, a handler map and a set of disabled ids. An action
 * is enabled only while its id has a handler and is not in the disabled set.
 */
#include "CommandRouter.h"

#include <QAction>

#include "CommandCatalog.h"
#include "ToolBarIcons.h"

CommandRouter::CommandRouter(QObject* parent) : QObject(parent) {}

CommandRouter::~CommandRouter() = default;

// The first request for an id creates its action from the catalog, and later requests return that
// same action.
QAction* CommandRouter::Action(int id) {
  auto found = actions_.find(id);
  if (found != actions_.end()) return found->second;
  QAction* action = CreateAction(id);
  actions_.emplace(id, action);
  return action;
}

QAction* CommandRouter::CreateAction(int id) {
  const CommandSpec description = CommandCatalog::Find(id);
  auto* action = new QAction(this);
  // From "&New\tCtrl+N" only "&New" is kept; the accelerator comes from the shortcut list.
  action->setText(description.menuText.section('\t', 0, 0));
  action->setShortcuts(description.shortcuts);
  action->setStatusTip(description.prompt.section('\n', 0, 0));
  // From "Create a new document\nNew", the status tip is the first part and the tool tip is "New".
  // The tool tip is set only when a second part exists.
  const QString tip = description.prompt.section('\n', 1, 1);
  if (!tip.isEmpty()) action->setToolTip(tip);
  if (!description.iconName.isEmpty()) action->setIcon(ToolBarIcons::ForName(description.iconName));
  action->setCheckable(description.checkable);
  // Checks both conditions, because SetHandler or SetEnabled may have run for this id before its
  // action existed.
  action->setEnabled(HasHandler(id) && disabled_.count(id) == 0);
  connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
  return action;
}

void CommandRouter::SetHandler(int id, std::function<void()> handler) {
  handlers_[id] = std::move(handler);
  Action(id)->setEnabled(disabled_.count(id) == 0);
}

void CommandRouter::SetEnabled(int id, bool enabled) {
  if (enabled) {
    disabled_.erase(id);
  } else {
    disabled_.insert(id);
  }
  Action(id)->setEnabled(enabled && HasHandler(id));
}

void CommandRouter::ClearHandler(int id) {
  handlers_.erase(id);
  Action(id)->setEnabled(false);
}

bool CommandRouter::HasHandler(int id) const { return handlers_.count(id) != 0; }

bool CommandRouter::Execute(int id) {
  auto found = handlers_.find(id);
  // Repeats the enabled check itself, so a direct call obeys SetEnabled just as the action does.
  if (found == handlers_.end() || disabled_.count(id) != 0) return false;
  // A copy: the handler may replace or clear itself while it runs.
  const std::function<void()> handler = found->second;
  handler();
  return true;
}
