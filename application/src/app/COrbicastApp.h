#pragma once

#include <functional>
#include <map>
#include <memory>

#include <QObject>
#include <QStringList>

#include "CommandRouter.h"
#include "ContextMenuManager.h"
#include "IFrameMarkerDrawingProvider.h"
#include "MarkerPictureDrawer.h"
#include "ModelessDialogSlot.h"
#include "RecentFileList.h"

class ApplicationLog;
class CMainFrame;
class COrbicastDoc;
class IPlayerRendering;
class COrbicastView;
class IUserPrompt;
class SingleDocTemplate;

// The application: builds the main window with its document and view, opens
// the file named on the command line, and handles the File, Tools and Help
// commands that are not the window's or the document's own. Also draws the
// frame markers' pictures for the marker service.
class COrbicastApp : public QObject, public libtavrinfile::IFrameMarkerDrawingProvider {
  Q_OBJECT

 public:
  // Called with a tool dialog each time its command shows it, to hand over
  // the current state.
  using ToolDialogHandOver = std::function<void(QDialog&)>;

  // How long a note of the view stays in the status bar.
  static constexpr int kStatusMessageMs = 8000;

  explicit COrbicastApp(IUserPrompt& prompt, QObject* parent = nullptr);
  ~COrbicastApp() override;

  // Start-up: settings, main window, welcome message, then the file named in
  // `arguments` (program name first) or an empty document. A file that cannot
  // be opened leaves the empty document. False when the program should end at
  // once: the arguments make no sense or the window cannot be built.
  bool InitInstance(const QStringList& arguments);

  // The log the About box names; not owned, must outlive this object. None
  // (the default) reads as "no log file".
  void SetLog(const ApplicationLog* log) { log_ = log; }

  // Opens `path` into the document as File > Open does.
  bool OpenDocumentFile(const QString& path);

  // Makes a Tools command show the dialog `factory` makes, created on first
  // use and kept. Until a dialog is registered its command stays disabled.
  void RegisterToolDialog(int commandId, ModelessDialogSlot::Factory factory, ToolDialogHandOver handOver = {});

  CMainFrame* mainFrame() const { return frame_.get(); }
  COrbicastDoc* document() const { return document_.get(); }
  COrbicastView* view() const { return view_; }
  CommandRouter& commands() { return router_; }
  RecentFileList& recentFiles() { return recentFiles_; }
  const ContextMenuManager& contextMenus() const { return contextMenus_; }
  QDialog* toolDialog(int commandId) const;

  void DrawMarker(const libtavrinfile::FrameMarker& marker, uint32_t* pixels, int32_t width,
                  int32_t height) override;

 private:
  // Save As and Export / Convert are offered only while a recording is open;
  // every command that opens, replaces or empties the document calls this.
  void UpdateRecordingCommands();
  void RegisterCommands();
  void RegisterExportDialog();
  // How the player renders frames and its levels, for the export.
  IPlayerRendering& playerRendering();
  // Hands `dialog` to the view's Shift-click router on its way out.
  std::unique_ptr<QDialog> TakingShiftClicks(std::unique_ptr<QDialog> dialog);
  void OnFileOpen();
  void OnOpenRecentFile(int index);
  void OnAppAbout();
  void ShowToolDialog(int commandId);
  // Hands the marker service this drawer and the document's file.
  void BindMarkerService();
  void SaveRecentFiles() const;

  struct ToolDialog {
    std::unique_ptr<ModelessDialogSlot> slot;
    ToolDialogHandOver handOver;
  };

  IUserPrompt& prompt_;
  // Declared first so that it outlives the menus holding its actions.
  CommandRouter router_;
  RecentFileList recentFiles_;
  ContextMenuManager contextMenus_;
  std::unique_ptr<COrbicastDoc> document_;
  // The frame owns the view; both go before the document they show.
  std::unique_ptr<CMainFrame> frame_;
  COrbicastView* view_ = nullptr;
  std::unique_ptr<SingleDocTemplate> template_;
  std::map<int, ToolDialog> toolDialogs_;
  MarkerPictureDrawer markerDrawer_;
  const ApplicationLog* log_ = nullptr;
};
