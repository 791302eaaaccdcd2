#pragma once

#include <functional>
#include <map>
#include <set>

#include <QObject>

class QAction;

// Routes commands by numeric id. There is one QAction per id, shared by the
// menus, the tool bar and the accelerators, so whichever of them fires, the
// same handler runs. An id without a handler has its action disabled, which
// greys its menu item and tool-bar button and silences its accelerators.
class CommandRouter : public QObject {
  Q_OBJECT

 public:
  explicit CommandRouter(QObject* parent = nullptr);
  ~CommandRouter() override;

  // The action of `id`, made from the command catalog on first request.
  QAction* Action(int id);

  // Makes `handler` the one that runs for `id` and enables the action.
  void SetHandler(int id, std::function<void()> handler);
  // Removes the handler; the action becomes disabled.
  void ClearHandler(int id);
  bool HasHandler(int id) const;
  // Disables a command while it has nothing to work on (an export with no
  // recording open) and enables it again; its handler stays. A command
  // without a handler stays disabled either way.
  void SetEnabled(int id, bool enabled);

  // Runs the handler of `id` as if its menu item had been chosen; false when
  // the id has no handler or is disabled.
  bool Execute(int id);

 private:
  QAction* CreateAction(int id);

  std::map<int, QAction*> actions_;  // owned through Qt parenting
  std::map<int, std::function<void()>> handlers_;
  std::set<int> disabled_;
};
