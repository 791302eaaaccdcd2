/*
 * COrbicastApp builds the application and wires it together. InitInstance parses the command line
 * and loads the recent-file list, then creates the document, main window, view and single-document
 * template. It then registers command handlers on router_, shows the window and welcome message,
 * starts a new document and opens any file named on the command line. Commands reach the app only
 * through router_ handlers. Tool dialogs live in slots keyed by command id, are obtained on
 * demand, and get their hand-over call before each showing. DrawMarker passes marker drawing on to
 * markerDrawer_.
 */
#include "COrbicastApp.h"

#include <cstdio>

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QMenu>
#include <QLabel>
#include <QSettings>
#include <QStatusBar>

#include "AppIcon.h"
#include "AppIdentity.h"
#include "CAboutDlg.h"
#include "CMainFrame.h"
#include "COrbicastDoc.h"
#include "COrbicastView.h"
#include "CommandIds.h"
#include "CommandLineInfo.h"
#include "IUserPrompt.h"
#include "MainMenuBuilder.h"
#include "ProfileSettings.h"
#include "SingleDocTemplate.h"

COrbicastApp::COrbicastApp(IUserPrompt& prompt, QObject* parent)
    : QObject(parent), prompt_(prompt), recentFiles_(command_id::kRecentFileCapacity) {}

// Clearing these in the body guarantees that the dialogs, then the template, then the window are
// gone before document_ is destroyed with the remaining members.
COrbicastApp::~COrbicastApp() {
  // Tool dialogs and the template refer to the window and the document.
  toolDialogs_.clear();
  template_.reset();
  frame_.reset();
}

bool COrbicastApp::InitInstance(const QStringList& arguments) {
  const CommandLineInfo commandLine = CommandLineInfo::Parse(arguments);
  // A parse error stops start-up before any window exists, with the message on stderr.
  if (!commandLine.error.isEmpty()) {
    std::fprintf(stderr, "tavrin-video-tools: %s\n", qPrintable(commandLine.error));
    return false;
  }
  QApplication::setWindowIcon(AppIcon::Get());
  QGuiApplication::setDesktopFileName(AppIdentity::kDesktopFileName);

  recentFiles_.Load(*ProfileSettings::Open());
  // The connection is made after loading, so loading itself can never trigger a save.
  connect(&recentFiles_, &RecentFileList::changed, this, &COrbicastApp::SaveRecentFiles);
  contextMenus_.AddMenu(QStringLiteral("Edit"), MainMenuBuilder::BuildEditContextMenu(router_));

  // The order matters: the view needs the document, and the template needs both the document and
  // the view. The template's title callback writes into frame_, so frame_ must exist first.
  document_ = std::make_unique<COrbicastDoc>(prompt_);
  frame_ = std::make_unique<CMainFrame>(router_, recentFiles_, prompt_);
  if (!frame_->Create()) return false;
  view_ = new COrbicastView(*document_, contextMenus_);
  frame_->SetView(view_);
  // What the view says about the frame and the pixel under the pointer.
  frame_->statusBar()->addPermanentWidget(view_->pixelInfoLabel());
  frame_->statusBar()->addPermanentWidget(view_->frameInfoLabel());
  view_->pixelInfoLabel()->show();
  view_->frameInfoLabel()->show();
  template_ = std::make_unique<SingleDocTemplate>(*document_, *view_, recentFiles_,
                                                  [this](const QString& title) { frame_->setWindowTitle(title); });
  RegisterCommands();

  // The window shows before the welcome message so the message has an owner
  // to centre on; the command-line file opens after the message.
  frame_->show();
  frame_->ShowWelcome();
  // A failure of the new document or of the command-line open ends start-up with false.
  if (!template_->NewDocument()) return false;
  if (!commandLine.fileName.isEmpty() && !OpenDocumentFile(commandLine.fileName)) return false;

  frame_->setAcceptDrops(true);
  // Queued: the open may ask questions, which must not run inside the drop.
  connect(frame_.get(), &CMainFrame::fileDropped, this, &COrbicastApp::OpenDocumentFile, Qt::QueuedConnection);
  return true;
}

// Returns false instead of dereferencing when InitInstance has not yet built the template.
bool COrbicastApp::OpenDocumentFile(const QString& path) { return template_ && template_->OpenDocumentFile(path); }

void COrbicastApp::RegisterCommands() {
  using namespace command_id;
  router_.SetHandler(kFileNew, [this] { template_->NewDocument(); });
  router_.SetHandler(kFileOpen, [this] { OnFileOpen(); });
  // Each recent-file command carries its own index by value. For example, with a capacity of 4,
  // commands kFileRecentFirst to kFileRecentFirst+3 open entries 0 to 3.
  for (int i = 0; i < kRecentFileCapacity; ++i) {
    router_.SetHandler(kFileRecentFirst + i, [this, i] { OnOpenRecentFile(i); });
  }
  router_.SetHandler(kAppAbout, [this] { OnAppAbout(); });
  // The document's own commands.
  router_.SetHandler(kFileSave, [this] { document_->DoFileSave(); });
  router_.SetHandler(kFileSaveAs, [this] { document_->DoFileSaveAs(); });
}

void COrbicastApp::OnFileOpen() {
  FileDialogRequest request;
  request.title = QStringLiteral("Open");
  if (!document_->pathName().isEmpty()) request.suggestedPath = QFileInfo(document_->pathName()).absolutePath();
  const QString path = prompt_.AskOpenFileName(request);
  if (!path.isEmpty()) OpenDocumentFile(path);
}

void COrbicastApp::OnOpenRecentFile(int index) {
  // A menu slot past the end of a shorter list does nothing.
  if (index >= recentFiles_.entries().size()) return;
  const QString path = recentFiles_.entries()[index];
  // An entry that no longer opens is dropped from the list.
  if (!OpenDocumentFile(path)) recentFiles_.Remove(int(recentFiles_.entries().indexOf(path)));
}

void COrbicastApp::OnAppAbout() {
  CAboutDlg about;
  prompt_.RunModal(about);
}

// Registering the same command id again replaces both the slot and its handler.
void COrbicastApp::RegisterToolDialog(int commandId, ModelessDialogSlot::Factory factory,
                                      ToolDialogHandOver handOver) {
  toolDialogs_[commandId] = {std::make_unique<ModelessDialogSlot>(std::move(factory)), std::move(handOver)};
  router_.SetHandler(commandId, [this, commandId] { ShowToolDialog(commandId); });
}

void COrbicastApp::ShowToolDialog(int commandId) {
  auto found = toolDialogs_.find(commandId);
  // This does nothing for an unknown id or before InitInstance has created the view.
  if (found == toolDialogs_.end() || view_ == nullptr) return;
  QDialog* dialog = found->second.slot->Obtain(prompt_);
  if (dialog == nullptr) return;
  // The hand-over runs on every showing, not only on creation, so a reused dialog is given the
  // current state again.
  if (found->second.handOver) found->second.handOver(*dialog);
  ModelessDialogSlot::Show(*dialog);
}

// Returns null for a command id that was never registered.
QDialog* COrbicastApp::toolDialog(int commandId) const {
  auto found = toolDialogs_.find(commandId);
  return found == toolDialogs_.end() ? nullptr : found->second.slot->dialog();
}

// Each change opens the profile settings and writes the whole list.
void COrbicastApp::SaveRecentFiles() const { recentFiles_.Save(*ProfileSettings::Open()); }

void COrbicastApp::DrawMarker(const libtavrinfile::FrameMarker& marker, uint32_t* pixels, int32_t width,
                              int32_t height) {
  markerDrawer_.Draw(marker, pixels, width, height);
}
