#include "COrbicastApp.h"

#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QMenu>
#include <QLabel>
#include <QSettings>
#include <QStatusBar>

#include "AppIcon.h"
#include "ApplicationLog.h"
#include "AppIdentity.h"
#include "CAboutDlg.h"
#include "CDlgExportVideoFile.h"
#include "ExportRequest.h"
#include "CDlgFrameMarkers.h"
#include "CDlgLightCurve.h"
#include "CDlgMetadata.h"
#include "CDlgStarTracker.h"
#include "CMainFrame.h"
#include "CommandIds.h"
#include "CommandLineInfo.h"
#include "COrbicastDoc.h"
#include "COrbicastView.h"
#include "FrameMarkerService.h"
#include "IUserPrompt.h"
#include "MainMenuBuilder.h"
#include "NotificationService.h"
#include "OpenFileFilters.h"
#include "ProfileSettings.h"
#include "SingleDocTemplate.h"
#include "TrackerService.h"

COrbicastApp::COrbicastApp(IUserPrompt& prompt, QObject* parent)
    : QObject(parent), prompt_(prompt), recentFiles_(command_id::kRecentFileCapacity) {}

COrbicastApp::~COrbicastApp() {
  // Tool dialogs and the template refer to the window and the document.
  toolDialogs_.clear();
  template_.reset();
  frame_.reset();
  // The process-wide marker service outlives this object: it must not go on
  // pointing at the document or at this drawing provider.
  libtavrinfile::FrameMarkerService& markers = libtavrinfile::FrameMarkerService::Instance();
  if (document_ && markers.File() == document_.get()) markers.SetFile(nullptr);
  if (markers.DrawingProvider() == this) markers.SetDrawingProvider(nullptr);
}

bool COrbicastApp::InitInstance(const QStringList& arguments) {
  const CommandLineInfo commandLine = CommandLineInfo::Parse(arguments);
  if (!commandLine.error.isEmpty()) {
    std::fprintf(stderr, "tavrin-video-tools: %s\n", qPrintable(commandLine.error));
    return false;
  }
  QApplication::setWindowIcon(AppIcon::Get());
  QGuiApplication::setDesktopFileName(AppIdentity::kDesktopFileName);

  recentFiles_.Load(*ProfileSettings::Open());
  connect(&recentFiles_, &RecentFileList::changed, this, &COrbicastApp::SaveRecentFiles);
  contextMenus_.AddMenu(QStringLiteral("Edit"), MainMenuBuilder::BuildEditContextMenu(router_));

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
  connect(view_, &COrbicastView::statusMessage, frame_.get(),
          [this](const QString& text) { frame_->statusBar()->showMessage(text, kStatusMessageMs); });
  template_ = std::make_unique<SingleDocTemplate>(*document_, *view_, recentFiles_,
                                                  [this](const QString& title) { frame_->setWindowTitle(title); });
  RegisterCommands();

  // The window shows before the welcome message so the message has an owner
  // to centre on; the command-line file opens after the message.
  frame_->show();
  frame_->ShowWelcome();
  if (!template_->NewDocument()) return false;
  // A file that cannot be opened has been reported by the open itself; the
  // program stays, with the empty document, as after a failed File > Open.
  // Ending here would close the window the moment the user read the error.
  if (!commandLine.fileName.isEmpty()) OpenDocumentFile(commandLine.fileName);
  UpdateRecordingCommands();

  frame_->setAcceptDrops(true);
  // Queued: the open may ask questions, which must not run inside the drop.
  connect(frame_.get(), &CMainFrame::fileDropped, this, &COrbicastApp::OpenDocumentFile, Qt::QueuedConnection);
  return true;
}

bool COrbicastApp::OpenDocumentFile(const QString& path) {
  const bool opened = template_ && template_->OpenDocumentFile(path);
  UpdateRecordingCommands();
  return opened;
}

void COrbicastApp::UpdateRecordingCommands() {
  // Offered only with a recording to work on.
  const bool open = document_ && document_->hasUsableFile();
  router_.SetEnabled(command_id::kFileSaveAs, open);
  router_.SetEnabled(command_id::kExport, open);
}

void COrbicastApp::RegisterCommands() {
  using namespace command_id;
  router_.SetHandler(kFileNew, [this] {
    template_->NewDocument();
    UpdateRecordingCommands();
  });
  router_.SetHandler(kFileOpen, [this] { OnFileOpen(); });
  for (int i = 0; i < kRecentFileCapacity; ++i) {
    router_.SetHandler(kFileRecentFirst + i, [this, i] { OnOpenRecentFile(i); });
  }
  router_.SetHandler(kAppAbout, [this] { OnAppAbout(); });
  // The document's own command. Save has none: nothing is ever changed in
  // place, so there is nothing to save under the same name.
  router_.SetHandler(kFileSaveAs, [this] {
    document_->DoFileSaveAs();
    UpdateRecordingCommands();
  });

  // Tool dialogs.
  RegisterToolDialog(
      kMetadata, [this] { return std::make_unique<CDlgMetadata>(*document_, frame_.get()); },
      [](QDialog& dialog) { static_cast<CDlgMetadata&>(dialog).ShowDocumentFile(); });
  // The tools that take Shift-clicks on the picture join the view's router.
  RegisterToolDialog(kStarTracker, [this] {
    return TakingShiftClicks(std::make_unique<CDlgStarTracker>(
        libtavrinfile::TrackerService::Instance(), libtavrinbase::NotificationService::Instance(), frame_.get()));
  });
  RegisterToolDialog(
      kFrameMarkers,
      [this] {
        // Bound before the window is made: it reads the current frame of the
        // service's file as it builds its controls.
        BindMarkerService();
        return TakingShiftClicks(
            std::make_unique<CDlgFrameMarkers>(libtavrinfile::FrameMarkerService::Instance(), view_));
      },
      [this](QDialog&) { BindMarkerService(); });
  RegisterToolDialog(
      kLightCurve,
      [this] {
        return TakingShiftClicks(std::make_unique<CDlgLightCurve>(
            *document_, *view_, prompt_, libtavrinbase::NotificationService::Instance(), frame_.get()));
      },
      [](QDialog& dialog) { static_cast<CDlgLightCurve&>(dialog).ShowDocumentFile(); });
  RegisterExportDialog();
}

void COrbicastApp::RegisterExportDialog() {
  RegisterToolDialog(
      command_id::kExport,
      [this] {
        auto dialog = std::make_unique<CDlgExportVideoFile>(frame_.get(), prompt_);
        dialog->SetRenderingSnapshot(
            [this](libtavrinfile::ExportRequest& request) { playerRendering().TakeExportRendering(request); });
        return dialog;
      },
      [this](QDialog& shown) {
        auto& dialog = static_cast<CDlgExportVideoFile&>(shown);
        IPlayerRendering& rendering = playerRendering();
        const int32_t black = rendering.BlackLevel();
        const int32_t white = rendering.WhiteLevel();
        dialog.SetPixelMapping(static_cast<uint16_t>(black), static_cast<uint16_t>(std::max(0, white - black)));
        const bool open = document_->hasUsableFile();
        dialog.Prepare(open ? &document_->recording() : nullptr);
      });
}

IPlayerRendering& COrbicastApp::playerRendering() { return *view_; }

std::unique_ptr<QDialog> COrbicastApp::TakingShiftClicks(std::unique_ptr<QDialog> dialog) {
  view_->shiftClickRouter().Add(*dialog);
  return dialog;
}

void COrbicastApp::BindMarkerService() {
  // Every time, as the document may hold another file by now.
  libtavrinfile::FrameMarkerService& markers = libtavrinfile::FrameMarkerService::Instance();
  markers.SetDrawingProvider(this);
  markers.SetFile(document_.get());
}

void COrbicastApp::OnFileOpen() {
  FileDialogRequest request;
  request.title = QStringLiteral("Open");
  request.filters = OpenFileFilters::Joined();
  if (!document_->pathName().isEmpty()) request.suggestedPath = QFileInfo(document_->pathName()).absolutePath();
  const QString path = prompt_.AskOpenFileName(request);
  if (!path.isEmpty()) OpenDocumentFile(path);
}

void COrbicastApp::OnOpenRecentFile(int index) {
  if (index >= recentFiles_.entries().size()) return;
  const QString path = recentFiles_.entries()[index];
  // An entry that no longer opens is dropped from the list.
  if (!OpenDocumentFile(path)) recentFiles_.Remove(int(recentFiles_.entries().indexOf(path)));
}

void COrbicastApp::OnAppAbout() {
  CAboutDlg about(ApplicationLog::Describe(log_));
  prompt_.RunModal(about);
}

void COrbicastApp::RegisterToolDialog(int commandId, ModelessDialogSlot::Factory factory,
                                      ToolDialogHandOver handOver) {
  toolDialogs_[commandId] = {std::make_unique<ModelessDialogSlot>(std::move(factory)), std::move(handOver)};
  router_.SetHandler(commandId, [this, commandId] { ShowToolDialog(commandId); });
}

void COrbicastApp::ShowToolDialog(int commandId) {
  auto found = toolDialogs_.find(commandId);
  if (found == toolDialogs_.end() || view_ == nullptr) return;
  QDialog* dialog = found->second.slot->Obtain(prompt_);
  if (dialog == nullptr) return;
  if (found->second.handOver) found->second.handOver(*dialog);
  ModelessDialogSlot::Show(*dialog);
}

QDialog* COrbicastApp::toolDialog(int commandId) const {
  auto found = toolDialogs_.find(commandId);
  return found == toolDialogs_.end() ? nullptr : found->second.slot->dialog();
}

void COrbicastApp::SaveRecentFiles() const { recentFiles_.Save(*ProfileSettings::Open()); }

void COrbicastApp::DrawMarker(const libtavrinfile::FrameMarker& marker, uint32_t* pixels, int32_t width,
                              int32_t height) {
  markerDrawer_.Draw(marker, pixels, width, height);
}
