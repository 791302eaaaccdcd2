// The whole program as started: welcome message, command line, menus and
// commands, recent files, dropped files, status bar and tool dialogs.

#include <QLabel>
#include <QLineEdit>
#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include "AdvFixtures.h"
#include "CMainFrame.h"
#include "CommandRouter.h"
#include "COrbicastApp.h"
#include "COrbicastDoc.h"
#include "COrbicastView.h"
#include "CommandIds.h"
#include "ProfileSettings.h"
#include "ScriptedPrompt.h"
#include "StatusBarPanes.h"
#include "TavrinVersion.h"
#include "TestSettings.h"
#include "UserToolBarImages.h"

namespace {

using Kind = ScriptedPrompt::Kind;
using namespace command_id;

// A menu as its items read: text, a tab and the first accelerator; "-" for
// separators; hidden items left out.
QStringList MenuLines(const QMenu& menu) {
  // Lines follow the menu's own order, and a hidden item adds nothing, so the list can be shorter
  // than actions(). Compare it against the menu text the user sees, not against the action count.
  QStringList lines;
  for (const QAction* action : menu.actions()) {
    if (!action->isVisible()) continue;
    if (action->isSeparator()) {
      lines << QStringLiteral("-");
      continue;
    }
    QString line = action->text();
    // shortcut() gives only the primary key sequence. Copy has two keys in the accelerator table
    // below, yet it is listed with its first key only. NativeText renders that key the way the
    // platform writes it.
    if (!action->shortcut().isEmpty()) line += '\t' + action->shortcut().toString(QKeySequence::NativeText);
    lines << line;
  }
  return lines;
}

// The title must match exactly, ampersand included, so "&File" is found and "File" is not. A title
// not on the bar gives nullptr.
QMenu* TopMenu(CMainFrame& frame, const QString& title) {
  for (QAction* action : frame.menuBar()->actions()) {
    if (action->text() == title) return action->menu();
  }
  return nullptr;
}

// Sends a drag-enter and then a drop at the window's centre through sendEvent, in the order a real
// drag delivers them. Neither event's acceptance is checked here, so callers judge the outcome by
// the document's state. The mime data is borrowed by both events and must outlive them.
void Drop(CMainFrame& frame, QMimeData& mime) {
  const QPoint centre = frame.rect().center();
  QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&frame, &enter);
  QDropEvent drop(QPointF(centre), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&frame, &drop);
}

}  // namespace

// Each private slot is a Qt Test case, run in declaration order. A slot ending in _data feeds rows
// to the slot of the same name without the suffix, which then runs once per row.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // initTestCase runs once before any case, and init runs before every case and every data row. So
  // the fixture files in folder_ are shared, while settings_ starts fresh each time.
  void initTestCase();
  void init();
  void welcomeComesBeforeTheCommandLineFile();
  void commandLineFileThatFailsLeavesAnEmptyWindow();
  void menusReadAsDesigned();
  void commandsWithoutHandlerAreDisabled_data();
  void commandsWithoutHandlerAreDisabled();
  void recordingCommandsNeedARecording();
  void frameBoxSaysWhyANumberIsRefused_data();
  void frameBoxSaysWhyANumberIsRefused();
  void menuToolBarAndAcceleratorShareOneAction();
  void acceleratorRunsTheCommand();
  void openAsksForAnyRecording();
  void droppedFileIsOpened();
  void droppedRecordingOfEachFormatIsPassedOn_data();
  void droppedRecordingOfEachFormatIsPassedOn();
  void recentListNeverHoldsMoreThanFour();
  void recentEntryThatNoLongerOpensIsDropped();
  void storedRecentListIsCutToFour();
  void aboutBoxNamesTheVersion();
  void statusBarSaysReadyAndCanBeHidden();
  void userToolBarImagesReplaceTheButtons();
  void toolDialogIsCreatedOnceAndKept();
  void toolDialogThatCannotBeCreatedIsReported();

 private:
  // Every fixture path goes through here, and after initTestCase this folder is also the working
  // directory.
  QString Path(const QString& name) const { return folder_.filePath(name); }
  // Returns null when InitInstance fails. Otherwise the prompt's record is cleared, so a case sees
  // only the questions asked after start-up.
  std::unique_ptr<COrbicastApp> Start(ScriptedPrompt& prompt, const QStringList& arguments = {});

  // Holds every fixture recording for the whole run; it is removed with its contents when the test
  // object is destroyed.
  QTemporaryDir folder_;
  // Created in initTestCase and reset before each case, so stored values such as the recent-file
  // list do not carry over between cases.
  std::unique_ptr<TestSettings> settings_;
};

void MainWindowTest::initTestCase() {
  QVERIFY(folder_.isValid());
  settings_ = std::make_unique<TestSettings>();
  // Five good recordings are one more than the recent list holds, which
  // recentListNeverHoldsMoreThanFour needs.
  for (const QString name : {"a.adv", "b.adv", "c.adv", "d.adv", "e.adv"}) QVERIFY(AdvFixtures::WriteGood(Path(name)));
  // These give the failing opens used below. notes.adv and noindex.adv are used by
  // commandLineFileThatFailsLeavesAnEmptyWindow, and notes.adv again by
  // recordingCommandsNeedARecording.
  QVERIFY(AdvFixtures::WriteNotAdv(Path("notes.adv")));
  QVERIFY(AdvFixtures::WriteWithoutIndex(Path("noindex.adv")));
  QVERIFY(AdvFixtures::WriteWithDamagedFrame(Path("badfirst.adv"), 0));
  // The frame looks for the user's tool-bar pictures in the working directory.
  QVERIFY(QDir::setCurrent(folder_.path()));
}

// Every Start in a case or data row begins from the same stored settings.
void MainWindowTest::init() { settings_->Reset(); }

std::unique_ptr<COrbicastApp> MainWindowTest::Start(ScriptedPrompt& prompt, const QStringList& arguments) {
  auto app = std::make_unique<COrbicastApp>(prompt);
  // The first argument is the program name, as in argv; any file path follows it.
  if (!app->InitInstance(QStringList{QStringLiteral("tavrin-video-tools")} + arguments)) return nullptr;
  // This drops the Welcome question and any start-up error, so counts of prompt.questions() in a
  // case cover only that case's own actions.
  prompt.Clear();
  return app;
}

void MainWindowTest::welcomeComesBeforeTheCommandLineFile() {
  ScriptedPrompt prompt;
  COrbicastApp app(prompt);
  // Starts true, so a run where the Welcome hook never fires fails the check below.
  bool fileOpenAtWelcome = true;
  // The hook runs while the Welcome question is being asked. It records whether the command-line
  // file was already open at that moment; the test needs the answer to be no.
  prompt.onQuestion = [&](const ScriptedPrompt::Question& question) {
    if (question.task.windowTitle == QStringLiteral("Welcome!")) {
      fileOpenAtWelcome = app.document() != nullptr && app.document()->hasUsableFile();
    }
  };

  QVERIFY(app.InitInstance({QStringLiteral("tavrin-video-tools"), Path("b.adv")}));

  // There is exactly one question, the Welcome box; a successful open adds none. Start is not used
  // here, since it would clear the record.
  QCOMPARE(prompt.questions().size(), size_t{1});
  const TaskDialogRequest& welcome = prompt.questions()[0].task;
  QCOMPARE(welcome.windowTitle, QStringLiteral("Welcome!"));
  // TAVRIN_VERSION is a string literal, joined to the text at compile time.
  QCOMPARE(welcome.mainInstruction, QStringLiteral("Tavrin Video Tools  -  Version " TAVRIN_VERSION));
  QVERIFY(welcome.content.startsWith(
      QStringLiteral("Welcome to the preview version of the Tavrin Video Tools provided by the Tavrin+CAM team!\n\n")));
  QVERIFY(welcome.content.contains(QStringLiteral("please report any bugs on our <a href=\"")));
  QVERIFY(welcome.content.endsWith(QStringLiteral("\">user forum</a>.")));
  QCOMPARE(welcome.buttons, DialogButtons::kOk);
  QCOMPARE(welcome.icon, DialogIcon::kInformation);
  QCOMPARE(welcome.widthDialogUnits, 200);
  QVERIFY(welcome.hyperlinksEnabled);
  QVERIFY(!welcome.commandLinks);

  QVERIFY(!fileOpenAtWelcome);
  QVERIFY(app.document()->hasUsableFile());
  QCOMPARE(app.mainFrame()->windowTitle(), QStringLiteral("b.adv - Tavrin Video Tools"));
  // The box counts from 1 while the document's index counts from 0, so the first frame shows "1".
  // The three-frame fixture gives "of 3".
  QCOMPARE(app.view()->frameNumberBox()->text(), QStringLiteral("1"));
  QCOMPARE(app.view()->frameCountLabel()->text(), QStringLiteral("of 3"));
  QVERIFY(app.view()->startTextLabel()->isHidden());
  QVERIFY(app.view()->frameProblemText().isEmpty());
}

// A file manager starts the program on a damaged file: the user reads the
// error and then has the program, empty, as after a failed File > Open.
void MainWindowTest::commandLineFileThatFailsLeavesAnEmptyWindow() {
  struct Case {
    const char* file;
    Kind reportedAs;
  };
  // missing.adv does not exist and notes.adv is not ADV data; both are reported in a message box.
  // noindex.adv is reported in a task dialog instead.
  for (const Case& c : {Case{"missing.adv", Kind::kMessageBox}, Case{"notes.adv", Kind::kMessageBox},
                        Case{"noindex.adv", Kind::kTaskDialog}}) {
    const QString file = QString::fromLatin1(c.file);
    // This reset sits inside the loop because init runs only once for the whole slot. A recent
    // list stored by an earlier case would break the empty check below.
    settings_->Reset();
    ScriptedPrompt prompt;
    COrbicastApp app(prompt);
    QVERIFY2(app.InitInstance({QStringLiteral("tavrin-video-tools"), Path(file)}), c.file);
    // Two questions are expected: Welcome first, then the error for the file.
    QCOMPARE(prompt.questions().size(), size_t{2});
    QCOMPARE(prompt.questions()[0].task.windowTitle, QStringLiteral("Welcome!"));
    QCOMPARE(prompt.questions()[1].kind, c.reportedAs);

    CMainFrame& frame = *app.mainFrame();
    QVERIFY(frame.isVisible());
    QVERIFY(frame.acceptDrops());
    // "ADV" is the window title of an empty document, the same as after File > New.
    QCOMPARE(frame.windowTitle(), QStringLiteral("ADV - Tavrin Video Tools"));
    QVERIFY(!app.document()->hasUsableFile());
    QCOMPARE(app.view()->shownFrameNumber(), 0);
    // None of the three failed files enters the recent list.
    QVERIFY(app.recentFiles().entries().isEmpty());

    // The program is fully usable afterwards.
    prompt.paths.push_back(Path("b.adv"));
    // ScriptedPrompt answers the open dialog with the queued path, so b.adv opens and frame 1 of 3
    // is shown.
    QVERIFY(app.commands().Execute(kFileOpen));
    QVERIFY(app.document()->hasUsableFile());
    QCOMPARE(app.view()->shownFrameNumber(), 1);
    QCOMPARE(app.document()->frameCount(), 3);
  }
}

void MainWindowTest::menusReadAsDesigned() {
  ScriptedPrompt prompt;
  auto app = Start(prompt);
  QVERIFY(app);
  CMainFrame& frame = *app->mainFrame();

  QStringList titles;
  for (QAction* action : frame.menuBar()->actions()) titles << action->text();
  // Titles keep their ampersands; "Tools" has no mnemonic.
  QCOMPARE(titles, (QStringList{"&File", "&Edit", "&View", "Tools", "&Help"}));

  QCOMPARE(MenuLines(*TopMenu(frame, "&File")),
           (QStringList{"&New\tCtrl+N", "&Open...\tCtrl+O", "&Save\tCtrl+S", "Save &As...", "-",
                        "Export / Convert...", "-", "Recent File", "-", "E&xit"}));
  QCOMPARE(MenuLines(*TopMenu(frame, "&Edit")),
           (QStringList{"&Undo\tCtrl+Z", "-", "Cu&t\tCtrl+X", "&Copy\tCtrl+C", "&Paste\tCtrl+V"}));
  QCOMPARE(MenuLines(*TopMenu(frame, "&View")), (QStringList{"&Toolbars and Docking Windows", "&Status Bar"}));
  QCOMPARE(MenuLines(*TopMenu(frame, "Tools")),
           (QStringList{"Metadata...", "-", "Frame Markers...", "Star Tracker...", "Light Curve..."}));
  QCOMPARE(MenuLines(*TopMenu(frame, "&Help")), (QStringList{"&About Tavrin Video Tools..."}));

  // The Edit context menu lists Cut, Copy and Paste with their shortcuts, and leaves out Undo and
  // its separator.
  const QMenu* context = app->contextMenus().Menu(QStringLiteral("Edit"));
  QVERIFY(context != nullptr);
  QCOMPARE(MenuLines(*context), (QStringList{"Cu&t\tCtrl+X", "&Copy\tCtrl+C", "&Paste\tCtrl+V"}));
  // The status tip is the longer text meant for the status bar; the tool tip is the short text
  // shown on hover.
  QCOMPARE(app->commands().Action(kExport)->statusTip(), QStringLiteral("Export the document in MP4 format"));
  QCOMPARE(app->commands().Action(kExport)->toolTip(), QStringLiteral("Export as MP4"));
}

// Each row pairs a command id with one expected value. The test checks both the enabled state and
// the presence of a handler against it.
void MainWindowTest::commandsWithoutHandlerAreDisabled_data() {
  QTest::addColumn<int>("id");
  QTest::addColumn<bool>("enabled");
  QTest::newRow("New") << kFileNew << true;
  QTest::newRow("Open") << kFileOpen << true;
  // Save has no handler, while Save As has one.
  QTest::newRow("Save") << kFileSave << false;
  QTest::newRow("Save As") << kFileSaveAs << true;
  QTest::newRow("Exit") << kAppExit << true;
  QTest::newRow("About") << kAppAbout << true;
  QTest::newRow("Status Bar") << kViewStatusBar << true;
  QTest::newRow("Undo") << kEditUndo << false;
  QTest::newRow("Cut") << kEditCut << false;
  QTest::newRow("Copy") << kEditCopy << false;
  QTest::newRow("Paste") << kEditPaste << false;
  // Print is not in the File menu but is a tool-bar button, so it is checked here too.
  QTest::newRow("Print") << kFilePrint << false;
  QTest::newRow("Next Pane") << kNextPane << false;
  QTest::newRow("Export") << kExport << true;
  QTest::newRow("Metadata") << kMetadata << true;
  QTest::newRow("Frame Markers") << kFrameMarkers << true;
  QTest::newRow("Star Tracker") << kStarTracker << true;
  QTest::newRow("Light Curve") << kLightCurve << true;
}

void MainWindowTest::commandsWithoutHandlerAreDisabled() {
  QFETCH(int, id);
  QFETCH(bool, enabled);
  ScriptedPrompt prompt;
  // With a recording open, so that every command with a handler is offered
  // (recordingCommandsNeedARecording: without one, Save As and Export are not).
  auto app = Start(prompt, {Path("a.adv")});
  QVERIFY(app);
  // Checking both ties the enabled state to the handler. A true row needs an enabled action with a
  // handler; a false row needs neither.
  QCOMPARE(app->commands().Action(id)->isEnabled(), enabled);
  QCOMPARE(app->commands().HasHandler(id), enabled);
}

void MainWindowTest::recordingCommandsNeedARecording() {
  ScriptedPrompt prompt;
  auto app = Start(prompt);
  QVERIFY(app);
  CommandRouter& router = app->commands();
  // Reads Save As and Export together: 1 when both are enabled, 0 when both are disabled, -1 when
  // they differ. One comparison therefore checks that they move in step.
  const auto offered = [&] {
    const bool saveAs = router.Action(kFileSaveAs)->isEnabled();
    const bool exporting = router.Action(kExport)->isEnabled();
    return saveAs == exporting ? int(saveAs) : -1;  // -1: the two disagree
  };
  // Started empty: greyed, and running them anyway does nothing.
  QCOMPARE(offered(), 0);
  QVERIFY(!router.Execute(kFileSaveAs));
  QVERIFY(!router.Execute(kExport));
  // trigger() goes through the QAction rather than the router. It must neither create the export
  // dialog nor ask anything.
  router.Action(kExport)->trigger();
  QVERIFY(app->toolDialog(kExport) == nullptr);
  QVERIFY(prompt.questions().empty());
  // They keep their handlers for when a recording is open.
  QVERIFY(router.HasHandler(kFileSaveAs) && router.HasHandler(kExport));

  QVERIFY(app->OpenDocumentFile(Path("a.adv")));
  QCOMPARE(offered(), 1);
  // File New empties the document and so withdraws both commands.
  QVERIFY(router.Execute(kFileNew));
  QCOMPARE(offered(), 0);
  // Each way a recording opens offers them again: the Open command, a drop.
  prompt.paths.push_back(Path("b.adv"));
  QVERIFY(router.Execute(kFileOpen));
  QCOMPARE(offered(), 1);
  // An open that fails after letting go of the recording leaves nothing to save.
  prompt.Clear();
  QVERIFY(!app->OpenDocumentFile(Path("notes.adv")));
  // notes.adv failed after b.adv was let go, so no recording is left.
  QVERIFY(!app->document()->hasUsableFile());
  QCOMPARE(offered(), 0);
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(Path("c.adv"))});
  Drop(*app->mainFrame(), mime);
  // QTRY_VERIFY processes events and polls until its default timeout. The drop may open the file
  // later through the event loop rather than inside sendEvent.
  QTRY_VERIFY(app->document()->hasUsableFile());
  QCOMPARE(offered(), 1);

  // Saved under a new name, the copy is open: still offered.
  const QString copy = Path("saved-copy.adv");
  prompt.paths.push_back(copy);
  // Save As takes its new name from the queued path. The copy then becomes the open document, so
  // pathName is its absolute path.
  QVERIFY(router.Execute(kFileSaveAs));
  QCOMPARE(app->document()->pathName(), QFileInfo(copy).absoluteFilePath());
  QCOMPARE(offered(), 1);
  QCOMPARE(app->view()->frameCountLabel()->text(), QStringLiteral("of 3"));
  // Export's dialog is kept in the same store that toolDialogIsCreatedOnceAndKept checks.
  QVERIFY(router.Execute(kExport));
  QVERIFY(app->toolDialog(kExport) != nullptr);
}

void MainWindowTest::frameBoxSaysWhyANumberIsRefused_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("frameIndex");  // afterwards
  QTest::addColumn<QString>("message");
  // a.adv has three frames, so 9 is past the end. The index afterwards stays at 1, where ReadFrame
  // put it.
  QTest::newRow("past the last") << "9" << 1 << "Frame 9 is past the last frame, 3.";
  QTest::newRow("before the first") << "0" << 1 << "Frame 0 is before the first frame, 1.";
  QTest::newRow("letters") << "x" << 1 << "Type a frame number from 1 to 3.";
  // Typing "3" selects index 2, and with nothing refused the status bar reads "Ready".
  QTest::newRow("a frame") << "3" << 2 << "Ready";
}

void MainWindowTest::frameBoxSaysWhyANumberIsRefused() {
  QFETCH(QString, typed);
  QFETCH(int, frameIndex);
  QFETCH(QString, message);
  ScriptedPrompt prompt;
  auto app = Start(prompt, {Path("a.adv")});
  QVERIFY(app);
  // ReadFrame takes a zero-based index, so index 1 is shown as "2".
  QVERIFY(app->document()->ReadFrame(1));
  QLineEdit* box = app->view()->frameNumberBox();
  QCOMPARE(box->text(), QStringLiteral("2"));

  // Typed over the selected number, as the user does.
  box->setFocus();
  box->selectAll();
  // keyClicks types each character in turn into the focused, selected box. No Enter is sent, so
  // the view must act on the text as it changes.
  QTest::keyClicks(box, typed);
  QCOMPARE(app->document()->currentFrameIndex(), frameIndex);
  QCOMPARE(app->mainFrame()->statusBar()->currentMessage(), message);
  // The box shows the frame the player is at, never the refused number.
  QCOMPARE(box->text(), QString::number(frameIndex + 1));
  // A refused number goes only to the status bar; no question is asked.
  QVERIFY(prompt.questions().empty());
}

void MainWindowTest::menuToolBarAndAcceleratorShareOneAction() {
  ScriptedPrompt prompt;
  auto app = Start(prompt);
  QVERIFY(app);
  CommandRouter& router = app->commands();

  // Maps each tool-bar action to its command id by identity: 0 for a separator, and -1 for an
  // action that none of the listed commands owns. A button built as a separate QAction therefore
  // shows as -1.
  QList<int> toolBarIds;
  for (QAction* action : app->mainFrame()->standardToolBar()->actions()) {
    if (action->isSeparator()) {
      toolBarIds << 0;
      continue;
    }
    int found = -1;
    for (int id : {kFileNew, kFileOpen, kFileSave, kEditCut, kEditCopy, kEditPaste, kFilePrint, kAppAbout}) {
      if (router.Action(id) == action) found = id;
    }
    toolBarIds << found;
  }
  QCOMPARE(toolBarIds,
           (QList<int>{kFileNew, kFileOpen, kFileSave, 0, kEditCut, kEditCopy, kEditPaste, 0, kFilePrint, kAppAbout}));
  // The File menu's first item is the very QAction that the tool bar's New button uses.
  QCOMPARE(TopMenu(*app->mainFrame(), "&File")->actions().first(), router.Action(kFileNew));
  for (QAction* action : app->mainFrame()->standardToolBar()->actions()) {
    // Every button needs an icon; the action text names the button that fails.
    if (!action->isSeparator()) QVERIFY2(!action->icon().isNull(), qPrintable(action->text()));
  }

  struct Accelerators {
    int id;
    QList<QKeySequence> keys;
  };
  // Copy, Cut, Paste and Undo each carry a second key besides the one the menu shows. shortcuts()
  // must return the keys in this order, primary first. Next and Previous Pane have keys but no
  // menu item.
  const Accelerators table[] = {
      {kEditCopy, {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)}},
      {kEditCut, {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)}},
      {kEditPaste, {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)}},
      {kEditUndo, {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)}},
      {kFileNew, {QKeySequence(Qt::CTRL | Qt::Key_N)}},
      {kFileOpen, {QKeySequence(Qt::CTRL | Qt::Key_O)}},
      {kFileSave, {QKeySequence(Qt::CTRL | Qt::Key_S)}},
      {kNextPane, {QKeySequence(Qt::Key_F6)}},
      {kPreviousPane, {QKeySequence(Qt::SHIFT | Qt::Key_F6)}},
  };
  for (const Accelerators& entry : table) QCOMPARE(router.Action(entry.id)->shortcuts(), entry.keys);
}

void MainWindowTest::acceleratorRunsTheCommand() {
  ScriptedPrompt prompt;
  auto app = Start(prompt, {Path("a.adv")});
  QVERIFY(app);
  CMainFrame& frame = *app->mainFrame();
  // Window shortcuts fire only while their window is active, hence the wait before sending keys.
  frame.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&frame));

  // Ctrl+O asks for a file (and gets none); Ctrl+N empties the document.
  QTest::keyClick(&frame, Qt::Key_O, Qt::ControlModifier);
  // The open dialog was asked for once. With no path queued it returns nothing, so a.adv stays
  // open until Ctrl+N.
  QCOMPARE(prompt.OfKind(Kind::kOpenFile).size(), size_t{1});
  QTest::keyClick(&frame, Qt::Key_N, Qt::ControlModifier);
  QCOMPARE(frame.windowTitle(), QStringLiteral("ADV - Tavrin Video Tools"));
  QVERIFY(!app->document()->hasUsableFile());
}

void MainWindowTest::openAsksForAnyRecording() {
  ScriptedPrompt prompt;
  auto app = Start(prompt, {Path("a.adv")});
  QVERIFY(app);
  QVERIFY(app->commands().Execute(kFileOpen));
  const auto asked = prompt.OfKind(Kind::kOpenFile);
  QCOMPARE(asked.size(), size_t{1});
  // Filters come as one string separated by ";;", the QFileDialog convention. The recordings
  // filter is first, so it is the one preselected.
  const QStringList filters = asked[0].file.filters.split(QStringLiteral(";;"));
  QCOMPARE(filters.first(), QStringLiteral("Recordings (*.adv *.ser *.fit *.fits *.fts)"));
  QCOMPARE(filters.last(), QStringLiteral("All files (*)"));
  // It starts in the folder of the open recording.
  QCOMPARE(asked[0].file.suggestedPath, QFileInfo(Path("a.adv")).absolutePath());
}

void MainWindowTest::droppedFileIsOpened() {
  ScriptedPrompt prompt;
  auto app = Start(prompt);
  QVERIFY(app);
  CMainFrame& frame = *app->mainFrame();

  QMimeData remote;
  // A URL that is not a local file must open nothing. processEvents lets any queued open run
  // before the check.
  remote.setUrls({QUrl(QStringLiteral("https://example.org/c.adv"))});
  Drop(frame, remote);
  QCoreApplication::processEvents();
  QVERIFY(!app->document()->hasUsableFile());

  QMimeData local;
  // Two local files are dropped, but only the first, c.adv, opens and enters the recent list.
  local.setUrls({QUrl::fromLocalFile(Path("c.adv")), QUrl::fromLocalFile(Path("d.adv"))});
  Drop(frame, local);
  QTRY_VERIFY(app->document()->hasUsableFile());
  QCOMPARE(frame.windowTitle(), QStringLiteral("c.adv - Tavrin Video Tools"));
  QCOMPARE(app->recentFiles().entries(), QStringList{QFileInfo(Path("c.adv")).absoluteFilePath()});
  // No question at all: neither the remote drop nor the unused second file is reported.
  QVERIFY(prompt.questions().empty());
}

void MainWindowTest::droppedRecordingOfEachFormatIsPassedOn_data() {
  QTest::addColumn<QString>("name");
  // Upper-case names check that extensions are matched regardless of case. None of these files
  // exists, so only the frame's own handling is tested.
  for (const char* name : {"night.adv", "jupiter.ser", "SATURN.SER", "m42.fits", "M42.FIT", "m42_00001.fts"}) {
    QTest::newRow(name) << name;
  }
}

// Whether the file opens is the document's to say, with its reason when it
// does not; the window hands on every recording it is given.
void MainWindowTest::droppedRecordingOfEachFormatIsPassedOn() {
  QFETCH(QString, name);
  ScriptedPrompt prompt;
  auto app = Start(prompt);
  QVERIFY(app);
  CMainFrame& frame = *app->mainFrame();
  // The spy records each fileDropped emission together with its path argument.
  QSignalSpy dropped(&frame, &CMainFrame::fileDropped);
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(Path(name))});
  const QPoint centre = frame.rect().center();
  QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // Starting from not-accepted means only the frame's own drag-enter handling can make isAccepted
  // true.
  enter.setAccepted(false);
  QCoreApplication::sendEvent(&frame, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(centre), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&frame, &drop);
  QCOMPARE(dropped.size(), 1);
  // The path is passed on exactly as Path built it, after its round trip through QUrl.
  QCOMPARE(dropped[0][0].toString(), Path(name));
}

void MainWindowTest::recentListNeverHoldsMoreThanFour() {
  ScriptedPrompt prompt;
  auto app = Start(prompt);
  QVERIFY(app);
  const QStringList names = {"a.adv", "b.adv", "c.adv", "d.adv", "e.adv"};
  // Five opens go into a list that holds four.
  for (const QString& name : names) QVERIFY(app->OpenDocumentFile(Path(name)));

  QStringList expected;
  // Newest first: e.adv, opened last, heads the list, and a.adv, the oldest, has fallen off.
  for (const QString name : {"e.adv", "d.adv", "c.adv", "b.adv"}) expected << QFileInfo(Path(name)).absoluteFilePath();
  QCOMPARE(app->recentFiles().entries(), expected);

  // Reopening an entry moves it up rather than repeating it.
  QVERIFY(app->commands().Execute(kFileRecentFirst + 2));
  QCOMPARE(app->mainFrame()->windowTitle(), QStringLiteral("c.adv - Tavrin Video Tools"));
  // move(2, 0) turns e, d, c, b into c, e, d, b. The reopened entry goes to the top and the others
  // keep their order.
  expected.move(2, 0);
  QCOMPARE(app->recentFiles().entries(), expected);

  const QStringList lines = MenuLines(*TopMenu(*app->mainFrame(), "&File"));
  // Entries read "&1 " to "&4 " followed by the native path, and the "Recent File" placeholder is
  // gone.
  QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^&[0-9] "))).size(), 4);
  QVERIFY(!lines.contains(QStringLiteral("Recent File")));
  QVERIFY(lines.contains(QStringLiteral("&1 ") + QDir::toNativeSeparators(expected[0])));

  // The list is also stored under keys File1 to File4, with File1 the newest.
  std::unique_ptr<QSettings> stored = ProfileSettings::Open();
  stored->beginGroup(QStringLiteral("Recent File List"));
  QCOMPARE(stored->childKeys(), (QStringList{"File1", "File2", "File3", "File4"}));
  QCOMPARE(stored->value(QStringLiteral("File1")).toString(), expected[0]);
}

void MainWindowTest::recentEntryThatNoLongerOpensIsDropped() {
  ScriptedPrompt prompt;
  auto app = Start(prompt);
  QVERIFY(app);
  const QString doomed = Path("doomed.adv");
  QVERIFY(AdvFixtures::WriteGood(doomed));
  QVERIFY(app->OpenDocumentFile(Path("a.adv")));
  QVERIFY(app->OpenDocumentFile(doomed));
  // The file is removed after it entered the list, so doomed.adv is now second, between b.adv and
  // a.adv.
  QVERIFY(QFile::remove(doomed));
  QVERIFY(app->OpenDocumentFile(Path("b.adv")));

  // Execute reports that the command ran, even though opening the file fails.
  QVERIFY(app->commands().Execute(kFileRecentFirst + 1));

  // The failure is reported once in a message box. The entry is then taken out, and b.adv stays
  // open.
  QCOMPARE(prompt.OfKind(Kind::kMessageBox).size(), size_t{1});
  QCOMPARE(app->recentFiles().entries(), (QStringList{QFileInfo(Path("b.adv")).absoluteFilePath(),
                                                      QFileInfo(Path("a.adv")).absoluteFilePath()}));
  QCOMPARE(app->mainFrame()->windowTitle(), QStringLiteral("b.adv - Tavrin Video Tools"));
}

void MainWindowTest::storedRecentListIsCutToFour() {
  {
    std::unique_ptr<QSettings> stored = ProfileSettings::Open();
    // Six entries are stored, but only File1 to File4 are kept, in key order. The paths do not
    // exist, so reading the list evidently does not check them.
    for (int i = 1; i <= 6; ++i) {
      stored->setValue(QStringLiteral("Recent File List/File%1").arg(i), QStringLiteral("/recordings/%1.adv").arg(i));
    }
  }
  ScriptedPrompt prompt;
  auto app = Start(prompt);
  QVERIFY(app);
  QCOMPARE(app->recentFiles().entries(),
           (QStringList{"/recordings/1.adv", "/recordings/2.adv", "/recordings/3.adv", "/recordings/4.adv"}));
}

void MainWindowTest::aboutBoxNamesTheVersion() {
  ScriptedPrompt prompt;
  auto app = Start(prompt);
  QVERIFY(app);
  QVERIFY(app->commands().Execute(kAppAbout));

  QCOMPARE(prompt.questions().size(), size_t{1});
  const ScriptedPrompt::Question& about = prompt.questions()[0];
  QCOMPARE(about.kind, Kind::kModal);
  QCOMPARE(about.dialogTitle, QStringLiteral("About Tavrin Video Tools"));
  QVERIFY(about.dialogTexts.contains(QStringLiteral("Tavrin Video Tools " TAVRIN_VERSION)));
  // The fourth names the log; a program started without one says so.
  QCOMPARE(about.dialogTexts.size(), 4);
  QVERIFY(about.dialogTexts.contains(QStringLiteral("No log file is kept.")));
}

void MainWindowTest::statusBarSaysReadyAndCanBeHidden() {
  ScriptedPrompt prompt;
  auto app = Start(prompt);
  QVERIFY(app);
  CMainFrame& frame = *app->mainFrame();
  QStatusBar* bar = frame.statusBar();

  QCOMPARE(bar->currentMessage(), QStringLiteral("Ready"));
  // A message shown and then cleared gives way to "Ready" again.
  bar->showMessage(QStringLiteral("Open an existing document"));
  bar->clearMessage();
  QCOMPARE(bar->currentMessage(), QStringLiteral("Ready"));
  const StatusBarPanes& panes = *frame.statusPanes();
  // Each of the three key-state panes shows its fixed label.
  QCOMPARE(panes.capsIndicator()->text(), QStringLiteral("CAP"));
  QCOMPARE(panes.numIndicator()->text(), QStringLiteral("NUM"));
  QCOMPARE(panes.scrollIndicator()->text(), QStringLiteral("SCRL"));

  QAction* toggle = app->commands().Action(kViewStatusBar);
  QVERIFY(toggle->isChecked());
  // trigger() and Execute each toggle both the bar's visibility and the check mark.
  toggle->trigger();
  QVERIFY(bar->isHidden());
  QVERIFY(!toggle->isChecked());
  QVERIFY(app->commands().Execute(kViewStatusBar));
  QVERIFY(!bar->isHidden());
  QVERIFY(toggle->isChecked());
}

void MainWindowTest::userToolBarImagesReplaceTheButtons() {
  // Eight solid colours, one for each non-separator button of the standard tool bar, in button
  // order.
  const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta, Qt::gray, Qt::white};
  // Cells are 16 by 15 and sit side by side. Cell i spans x from 16*i to 16*i+15, so the third
  // cell, blue, covers x 32 to 47.
  QImage strip(16 * 8, 15, QImage::Format_RGB32);
  for (int i = 0; i < 8; ++i) {
    for (int y = 0; y < 15; ++y) {
      for (int x = 0; x < 16; ++x) strip.setPixelColor(16 * i + x, y, colours[i]);
    }
  }
  const QString userImages = QDir::current().filePath(UserToolBarImages::kFileName);
  // Saved as BMP in the working directory, where the frame looks for it; initTestCase set that
  // directory.
  QVERIFY(strip.save(userImages, "BMP"));

  ScriptedPrompt prompt;
  auto app = Start(prompt);
  // The file is removed as soon as the app has read it, and before QVERIFY, so no later case finds
  // it even when the start fails.
  QFile::remove(userImages);
  QVERIFY(app);
  QCOMPARE(app->mainFrame()->userImages().images().size(), 8);
  int button = 0;
  for (QAction* action : app->mainFrame()->standardToolBar()->actions()) {
    if (action->isSeparator()) continue;
    const QImage shown = action->icon().pixmap(QSize(16, 15)).toImage();
    // Pixel (8, 7) is near the middle of a 16 by 15 button.
    QCOMPARE(shown.pixelColor(8, 7), colours[button++]);
  }
  QCOMPARE(button, 8);
}

void MainWindowTest::toolDialogIsCreatedOnceAndKept() {
  ScriptedPrompt prompt;
  auto app = Start(prompt, {Path("a.adv")});
  QVERIFY(app);
  int made = 0;
  int handedOver = 0;
  // The first callable builds the dialog; the second is called each time the command is run.
  app->RegisterToolDialog(
      kMetadata,
      [&] {
        ++made;
        auto dialog = std::make_unique<QDialog>(app->mainFrame());
        dialog->setWindowTitle(QStringLiteral("Metadata"));
        return dialog;
      },
      [&](QDialog&) { ++handedOver; });
  QVERIFY(app->commands().Action(kMetadata)->isEnabled());

  QVERIFY(app->commands().Execute(kMetadata));
  QDialog* first = app->toolDialog(kMetadata);
  QVERIFY(first != nullptr);
  QVERIFY(first->isVisible());
  QVERIFY(!first->isModal());
  // Hidden, not destroyed, so the next Execute must show the same object again.
  first->hide();

  QVERIFY(app->commands().Execute(kMetadata));
  QCOMPARE(app->toolDialog(kMetadata), first);
  QVERIFY(first->isVisible());
  // One build and two hand-overs: the builder ran once, and the second callable ran on each
  // invocation.
  QCOMPARE(made, 1);
  QCOMPARE(handedOver, 2);
  QVERIFY(prompt.questions().empty());
}

void MainWindowTest::toolDialogThatCannotBeCreatedIsReported() {
  ScriptedPrompt prompt;
  auto app = Start(prompt);
  QVERIFY(app);
  int attempts = 0;
  // Only a builder is passed. Its first call yields null and its second a real dialog.
  app->RegisterToolDialog(kStarTracker, [&]() -> std::unique_ptr<QDialog> {
    if (++attempts == 1) return nullptr;
    return std::make_unique<QDialog>();
  });

  QVERIFY(app->commands().Execute(kStarTracker));
  QCOMPARE(prompt.questions().size(), size_t{1});
  // A null from the builder is reported in an OK-only message, and nothing is stored.
  QCOMPARE(prompt.questions()[0].message.text, QStringLiteral("Error creating Dialog"));
  QCOMPARE(prompt.questions()[0].message.buttons, DialogButtons::kOk);
  QVERIFY(app->toolDialog(kStarTracker) == nullptr);

  // The next invocation tries again.
  QVERIFY(app->commands().Execute(kStarTracker));
  // The builder was called again, so the failure was not remembered.
  QCOMPARE(attempts, 2);
  QVERIFY(app->toolDialog(kStarTracker) != nullptr);
  QVERIFY(app->toolDialog(kStarTracker)->isVisible());
}

// QTEST_MAIN supplies main and the application object that widgets need. The moc include provides
// the meta-data for the slots, because the class is declared in this .cpp file.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
