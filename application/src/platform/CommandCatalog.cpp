/*
 * Builds the command table once and looks its entries up by id. BuildCatalog lists the fixed
 * commands, then adds one entry for each recent-file slot. All keeps the result in a
 * function-local static. Find scans that table and returns a copy of the matching entry.
 */
#include "CommandCatalog.h"

#include "CommandIds.h"

namespace {

// Each entry gives the id, the menu text, the accelerators, the prompt, the icon name and, only
// for the status bar entry, checkable. A command with two shortcuts, such as Undo, lists first the
// one its menu text names.
QList<CommandSpec> BuildCatalog() {
  using namespace command_id;
  using K = QKeySequence;
  QList<CommandSpec> all = {
      {kFileNew, "&New\tCtrl+N", {K(Qt::CTRL | Qt::Key_N)}, "Create a new document\nNew", "document-new"},
      {kFileOpen, "&Open...\tCtrl+O", {K(Qt::CTRL | Qt::Key_O)}, "Open an existing document\nOpen",
       "document-open"},
      {kFileSave, "&Save\tCtrl+S", {K(Qt::CTRL | Qt::Key_S)}, "Save the active document\nSave", "document-save"},
      {kFileSaveAs, "Save &As...", {}, "Save the active document with a new name\nSave As", "document-save-as"},
      {kFilePrint, "&Print...", {}, "Print the active document\nPrint", "document-print"},
      {kExport, "Export / Convert...", {}, "Export the document in MP4 format\nExport as MP4", "document-export"},
      {kAppExit, "E&xit", {}, "Quit the application; prompts to save documents\nExit", "application-exit"},
      {kEditUndo, "&Undo\tCtrl+Z", {K(Qt::CTRL | Qt::Key_Z), K(Qt::ALT | Qt::Key_Backspace)},
       "Undo the last action\nUndo", "edit-undo"},
      {kEditCut, "Cu&t\tCtrl+X", {K(Qt::CTRL | Qt::Key_X), K(Qt::SHIFT | Qt::Key_Delete)},
       "Cut the selection and put it on the Clipboard\nCut", "edit-cut"},
      {kEditCopy, "&Copy\tCtrl+C", {K(Qt::CTRL | Qt::Key_C), K(Qt::CTRL | Qt::Key_Insert)},
       "Copy the selection and put it on the Clipboard\nCopy", "edit-copy"},
      {kEditPaste, "&Paste\tCtrl+V", {K(Qt::CTRL | Qt::Key_V), K(Qt::SHIFT | Qt::Key_Insert)},
       "Insert Clipboard contents\nPaste", "edit-paste"},
      {kNextPane, "Next Pane", {K(Qt::Key_F6)}, "Switch to the next window pane\nNext Pane", {}},
      {kPreviousPane, "Previous Pane", {K(Qt::SHIFT | Qt::Key_F6)},
       "Switch back to the previous window pane\nPrevious Pane", {}},
      {kViewToolBars, "&Toolbars and Docking Windows", {}, "Show or hide the toolbars\nToolbars", {}},
      {kViewStatusBar, "&Status Bar", {}, "Show or hide the status bar\nToggle Status Bar", {}, true},
      {kMetadata, "Metadata...", {}, "Show the file's settings and the frame's status values\nMetadata", {}},
      {kFrameMarkers, "Frame Markers...", {}, "Place markers on a range of frames\nFrame Markers", {}},
      {kStarTracker, "Star Tracker...", {}, "Track a star through the frames\nStar Tracker", {}},
      {kLightCurve, "Light Curve...", {}, "Measure the brightness of stars in every frame\nLight Curve", {}},
      {kAppAbout, "&About Tavrin Video Tools...", {},
       "Display program information, version number and copyright\nAbout", "help-about"},
  };
  // With kFileRecentFirst 57616 and capacity 4, ids 57616 to 57619 get entries, all with the same
  // placeholder text and prompt.
  for (int i = 0; i < kRecentFileCapacity; ++i) {
    all.append({kFileRecentFirst + i, "Recent File", {}, "Open this document", {}});
  }
  return all;
}

}  // namespace

const QList<CommandSpec>& CommandCatalog::All() {
  // Initialised exactly once, on the first call, so every later call returns the same table
  // without rebuilding it.
  static const QList<CommandSpec> catalog = BuildCatalog();
  return catalog;
}

CommandSpec CommandCatalog::Find(int id) {
  // Linear scan in table order; if two entries shared an id, the first would win.
  for (const CommandSpec& description : All()) {
    if (description.id == id) return description;
  }
  // An unknown id gets a default entry: empty texts, no shortcuts, no icon and not checkable. An
  // action built from it therefore has no text.
  CommandSpec unknown;
  unknown.id = id;
  return unknown;
}
