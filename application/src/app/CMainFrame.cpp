/*
 * Builds and runs the main window. Create sets up the tool bar first and the menu bar second,
 * since the menu builder takes the tool bar. Then come the status panes, the user's tool-bar
 * pictures and the command handlers, and last a size centred on the primary screen that a saved
 * placement may override. Commands reach this window through the shared CommandRouter, whose
 * actions back the menus, the tool bar and window-wide shortcuts. Drops are accepted only when
 * they carry a local file, and the first such file goes out through fileDropped. Closing saves the
 * placement.
 */
#include "CMainFrame.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>

#include "AppIcon.h"
#include "CommandIds.h"
#include "CommandRouter.h"
#include "IUserPrompt.h"
#include "MainMenuBuilder.h"
#include "ProfileSettings.h"
#include "StatusBarPanes.h"
#include "ToolBarBuilder.h"
#include "WelcomeMessage.h"
#include "WindowPlacement.h"

namespace {

// Used as is when the screen's free area allows; otherwise trimmed to that area.
const QSize kDefaultSize(1100, 760);
// The size Load is given for each picture in the user's tool-bar image file.
const QSize kToolBarImageSize(16, 15);

// The first URL that is a local file: a web link followed by a file yields the file. Null data, no
// URLs or no local ones give an empty string.
QString FirstLocalFile(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasUrls()) return {};
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) return url.toLocalFile();
  }
  return {};
}

}  // namespace

CMainFrame::CMainFrame(CommandRouter& router, const RecentFileList& recentFiles, IUserPrompt& prompt)
    : router_(router), recentFiles_(recentFiles), prompt_(prompt) {}

CMainFrame::~CMainFrame() = default;

bool CMainFrame::Create() {
  setWindowIcon(AppIcon::Get());
  setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);

  toolBar_ = new QToolBar(this);
  ToolBarBuilder::Build(*toolBar_, router_);
  addToolBar(Qt::TopToolBarArea, toolBar_);

  MainMenuBuilder::Build(*menuBar(), router_, recentFiles_, *toolBar_);
  statusPanes_ = new StatusBarPanes(*statusBar());

  // Every command's accelerators work whichever bars are hidden, including
  // those of commands that appear in no menu.
  for (int id : {command_id::kNextPane, command_id::kPreviousPane}) addAction(router_.Action(id));

  LoadUserImages();
  RegisterCommands();

  // With a primary screen, the default is trimmed to the free area and centred: a 1024x700 area
  // gives 1024x700. Restore runs afterwards, so a saved placement wins.
  resize(kDefaultSize);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect available = screen->availableGeometry();
    resize(kDefaultSize.boundedTo(available.size()));
    move(available.center() - rect().center());
  }
  WindowPlacement::Restore(*this, *ProfileSettings::Open());
  return true;
}

void CMainFrame::LoadUserImages() {
  // Relative to the working directory, where users put their own pictures.
  if (userImages_.isEmpty() &&
      userImages_.Load(QDir::current().filePath(UserToolBarImages::kFileName), kToolBarImageSize)) {
    ToolBarBuilder::ApplyUserImages(*toolBar_, userImages_);
  }
}

void CMainFrame::RegisterCommands() {
  // Closing goes through closeEvent, so Exit also saves the placement.
  router_.SetHandler(command_id::kAppExit, [this] { close(); });
  QAction* statusBarSwitch = router_.Action(command_id::kViewStatusBar);
  statusBarSwitch->setChecked(true);
  // The menu item has already flipped its check mark when this runs, a
  // command sent by id has not: follow the bar, not the mark.
  router_.SetHandler(command_id::kViewStatusBar, [this, statusBarSwitch] {
    // A hidden bar means this command shows it. A visible bar whose mark the menu has already
    // cleared ends up hidden and unchecked.
    const bool show = statusBar()->isHidden();
    statusBar()->setVisible(show);
    statusBarSwitch->setChecked(show);
  });
}

void CMainFrame::ShowWelcome() { prompt_.ShowTaskDialog(WelcomeMessage::Request(WelcomeMessage::ForumAddress())); }

void CMainFrame::SetView(QWidget* view) { setCentralWidget(view); }

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  // A drag without a local file is left unaccepted, so no drop is offered.
  if (!FirstLocalFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  const QString path = FirstLocalFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  activateWindow();
  emit fileDropped(path);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // Saved on every close of the window, whether from the Exit command or the window's own close
  // button.
  WindowPlacement::Save(*this, *ProfileSettings::Open());
  event->accept();
}
