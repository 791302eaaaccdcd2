#pragma once

#include <QMainWindow>

#include "UserToolBarImages.h"

class CommandRouter;
class IUserPrompt;
class QToolBar;
class RecentFileList;
class StatusBarPanes;

// The program's single top-level window: menu bar, the "Standard" tool bar,
// the status bar, and the view as its client. Files dropped on it are passed
// on through fileDropped.
class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  CMainFrame(CommandRouter& router, const RecentFileList& recentFiles, IUserPrompt& prompt);
  ~CMainFrame() override;

  // Builds the bars, takes the user's tool-bar pictures from the working
  // directory if there are any, and restores the saved placement.
  bool Create();
  // The welcome message, modal, owned by the active window.
  void ShowWelcome();
  void SetView(QWidget* view);

  QToolBar* standardToolBar() const { return toolBar_; }
  StatusBarPanes* statusPanes() const { return statusPanes_; }
  const UserToolBarImages& userImages() const { return userImages_; }

 signals:
  // A local file was dropped on the window (the first, when several were).
  void fileDropped(const QString& path);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void RegisterCommands();
  void LoadUserImages();

  CommandRouter& router_;
  const RecentFileList& recentFiles_;
  IUserPrompt& prompt_;
  QToolBar* toolBar_ = nullptr;
  StatusBarPanes* statusPanes_ = nullptr;
  UserToolBarImages userImages_;
};
