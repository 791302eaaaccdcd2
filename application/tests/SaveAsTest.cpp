// Save As: the whole recording written as a new ADV file and opened in its
// place; refused onto itself; a cancelled or failed save leaves no file and
// keeps the title and the recent-file list.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "AdvExportStrategyAdv.h"
#include "AdvFile.h"
#include "AdvRecording.h"
#include "AdvFixtures.h"
#include "AdvFrame.h"
#include "COrbicastDoc.h"
#include "COrbicastView.h"
#include "CPlayerControlsControl.h"
#include "ContextMenuManager.h"
#include "FileAccess.h"
#include "RecentFileList.h"
#include "RecordingFixtures.h"
#include "RecordingOpener.h"
#include "ScriptedPrompt.h"
#include "SingleDocTemplate.h"
#include "TestSettings.h"

namespace {

using Kind = ScriptedPrompt::Kind;

// Builds one document stack. The scripted prompt answers dialogs, the view and template take
// references to the document, and the callback records each window title. Members are built in
// declaration order, so the prompt, list and menus exist before the document and view that use
// them.
struct Rig {
  ScriptedPrompt prompt;
  RecentFileList recent{4};
  ContextMenuManager menus;
  COrbicastDoc document{prompt};
  COrbicastView view{document, menus};
  QString windowTitle;
  SingleDocTemplate docTemplate{document, view, recent, [this](const QString& title) { windowTitle = title; }};

  Rig() {
    // Starts from an empty document, which is the state whose title nothingToSaveWithoutARecording
    // checks.
    docTemplate.NewDocument();
  }
  bool SaveAs(const QString& path) {
    // The next file dialog answers with this path. DoFileSaveAs returns false when the save is
    // refused, cancelled or fails.
    prompt.paths = {path};
    return document.DoFileSaveAs();
  }
};

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  // A file that cannot be opened reads as an empty array.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList FilesIn(const QString& folder) {
  // Hidden and system files are listed too, so any leftover temporary file from a save would show
  // up in the comparisons.
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A sky that Lagarith16 packs to well under the raw size.
constexpr uint32_t kSkyWidth = 64;
constexpr uint32_t kSkyHeight = 48;
constexpr int kSkyFrames = 5;
uint16_t SkyValue(int frame, uint32_t x, uint32_t y) {
  // Values cycle through 1600 to 1603. For example, frame 0 at x 5, y 7 gives 1600 + (5 + 14 + 0)
  // % 4 = 1603.
  return static_cast<uint16_t>(1600 + (x + 2 * y + static_cast<uint32_t>(frame)) % 4);
}

// Writes every frame of `source` to `target` through the ADV export.
bool CopyRecording(const QString& source, const QString& target, bool compress) {
  std::string error;
  const std::unique_ptr<libtavrinfile::AdvRecording> file =
      libtavrinfile::AdvRecording::Open(QFile::encodeName(source).toStdString(), error);
  // A source that cannot be opened fails the copy before anything is written.
  if (!file) return false;
  libtavrinfile::AdvExportStrategyAdv copy(compress);
  // Asks the export for frames 1 through FrameCount. A negative result from Start means the export
  // did not begin.
  if (copy.Start(*file, QFile::encodeName(target).toStdString(), 1, file->FrameCount(), nullptr, 1) < 0) return false;
  int32_t status = 0;
  // ExportNextFrame returns 0 while frames remain. Any other value ends the loop, and only
  // kRangeComplete counts as success.
  while ((status = copy.ExportNextFrame()) == 0) {
  }
  return status == libtavrinfile::AdvExportStrategy::kRangeComplete;
}

}  // namespace

class SaveAsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void repairedRecordingIsSavedWithEveryFrameAndReopened();
  void savedCopyOpensWithoutRecovery();
  void sourceItselfIsRefused_data();
  void sourceItselfIsRefused();
  void cancelledSaveLeavesNothing();
  void failedSaveLeavesNothing();
  void earlierFileSurvivesAnUnfinishedSave_data();
  void earlierFileSurvivesAnUnfinishedSave();
  void nothingToSaveWithoutARecording();
  void copyKeepsTheSourcesCompression_data();
  void copyKeepsTheSourcesCompression();
  void playerShowsTheCopyWithItsFrameCount();
  void serIsSavedAsALosslessLagarith16Copy_data();
  void serIsSavedAsALosslessLagarith16Copy();

 private:
  QString Path(const QString& name) const { return folder_.filePath(name); }
  QString Fresh(const QString& name) const {
    // Gives each test its own subfolder, so FilesIn sees only that test's files. The test also
    // expects mkpath to succeed when the folder already exists.
    QDir(folder_.path()).mkpath(name);
    return folder_.filePath(name);
  }

  // Every fixture and copy lives here and is removed together with the directory.
  QTemporaryDir folder_;
  std::unique_ptr<TestSettings> settings_;
};

void SaveAsTest::initTestCase() {
  QVERIFY(folder_.isValid());
  settings_ = std::make_unique<TestSettings>();
  // These fixtures are shared by several tests: a recording without an index table, and a good
  // recording of five frames.
  QVERIFY(AdvFixtures::WriteWithoutIndex(Path("noindex.adv")));
  QVERIFY(AdvFixtures::WriteGood(Path("five.adv"), 5));
}

void SaveAsTest::repairedRecordingIsSavedWithEveryFrameAndReopened() {
  Rig rig;
  // The bytes are kept to show that opening, recovering and copying the source leave it unchanged.
  const QByteArray damaged = ReadAll(Path("noindex.adv"));
  rig.prompt.choices = {DialogChoice::kNo};  // the slow scan finds every frame
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path("noindex.adv")));
  QCOMPARE(rig.document.frameCount(), AdvFixtures::kFramesFoundSlow);
  // Moving to frame 2 before saving lets the test check that the document stays on that frame in
  // the copy.
  QVERIFY(rig.document.ReadFrame(2));

  const QString copy = Fresh("repaired") + QStringLiteral("/repaired.adv");
  QVERIFY(rig.SaveAs(copy));
  // The title and the recent list switch to the copy, and the list holds its absolute path first.
  QCOMPARE(rig.windowTitle, QStringLiteral("repaired.adv - Tavrin Video Tools"));
  QCOMPARE(rig.recent.entries().first(), QFileInfo(copy).absoluteFilePath());
  // The document continues on the copy, at the frame it showed.
  QCOMPARE(QString::fromStdString(rig.document.recordingPath()), copy);
  QCOMPARE(rig.document.currentFrameIndex(), 2);
  QCOMPARE(rig.document.currentFrame()->pixels[0], AdvFixtures::PixelValue(2, 0, 0));
  // Only the copy is left in its folder, and the source is untouched.
  QCOMPARE(FilesIn(Fresh("repaired")), QStringList{"repaired.adv"});
  QCOMPARE(ReadAll(Path("noindex.adv")), damaged);
  // The saved copy must be readable by other users.
  QVERIFY(QFileInfo(copy).permissions() & QFile::ReadOther);

  // Read back on its own: an index table and every frame.
  FileAccess access;
  AdvFile file;
  QVERIFY(access.OpenForReading(QFile::encodeName(copy).toStdString()));
  QVERIFY(file.ReadHeader(access).ok());
  QCOMPARE(file.frameCount(), uint32_t{AdvFixtures::kFramesFoundSlow});
  for (int f = 0; f < AdvFixtures::kFramesFoundSlow; ++f) {
    QVERIFY(file.ReadFrame(access, f).ok());
    // Index kWidth * 2 + 5 is x 5, y 2 in row-major order, matching PixelValue(f, 5, 2).
    QCOMPARE(file.currentFrame()->pixels[AdvFixtures::kWidth * 2 + 5], AdvFixtures::PixelValue(f, 5, 2));
  }
}

void SaveAsTest::savedCopyOpensWithoutRecovery() {
  const QString copy = Fresh("reopen") + QStringLiteral("/copy.adv");
  {
    Rig rig;
    rig.prompt.choices = {DialogChoice::kNo};
    QVERIFY(rig.docTemplate.OpenDocumentFile(Path("noindex.adv")));
    QVERIFY(rig.SaveAs(copy));
  }
  Rig fresh;
  QVERIFY(fresh.docTemplate.OpenDocumentFile(copy));
  // An empty question list shows that the copy opens without the recovery choice the source
  // needed.
  QVERIFY(fresh.prompt.questions().empty());
  QCOMPARE(fresh.document.frameCount(), AdvFixtures::kFramesFoundSlow);
  QVERIFY(fresh.document.ReadFrame(AdvFixtures::kFramesFoundSlow - 1));
}

void SaveAsTest::sourceItselfIsRefused_data() {
  QTest::addColumn<bool>("throughLink");
  QTest::newRow("the file") << false;
  QTest::newRow("a symbolic link") << true;
}

void SaveAsTest::sourceItselfIsRefused() {
  QFETCH(bool, throughLink);
  const QString folder = Fresh(throughLink ? "self-link" : "self");
  const QString source = folder + QStringLiteral("/rec.adv");
  QVERIFY(AdvFixtures::WriteGood(source, 3));
  QString target = source;
  if (throughLink) {
    target = folder + QStringLiteral("/link.adv");
    // In the link row the target names the same file through a symbolic link and must be refused
    // the same way.
    QVERIFY(QFile::link(source, target));
  }
  const QByteArray before = ReadAll(source);
  Rig rig;
  QVERIFY(rig.docTemplate.OpenDocumentFile(source));
  const QString title = rig.windowTitle;

  // Exactly one error box appears, the source bytes and the title stay the same, and the document
  // can still read frames.
  QVERIFY(!rig.SaveAs(target));
  const auto shown = rig.prompt.OfKind(Kind::kMessageBox);
  QCOMPARE(shown.size(), size_t{1});
  QCOMPARE(shown[0].message.text,
           QStringLiteral("The recording cannot be saved over itself. Please choose a different file name."));
  QCOMPARE(shown[0].message.caption, QStringLiteral("Error"));
  QCOMPARE(ReadAll(source), before);
  QCOMPARE(rig.windowTitle, title);
  QVERIFY(rig.document.ReadFrame(2));
}

void SaveAsTest::cancelledSaveLeavesNothing() {
  Rig rig;
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path("five.adv")));
  QVERIFY(rig.document.ReadFrame(3));
  const QString title = rig.windowTitle;
  const QStringList recent = rig.recent.entries();
  const QString folder = Fresh("cancelled");

  // The user presses Cancel as soon as the progress window lets events in.
  rig.document.SetSaveProgressDelay(0);
  // Counts the progress dialogs cancelled. A count of one shows that the save, with its delay set
  // to 0, did open exactly one progress window.
  int cancelled = 0;
  // The single-shot timer runs only once the save lets events through, so by then it finds the
  // progress dialog open.
  QTimer::singleShot(0, [&] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (auto* progress = qobject_cast<QProgressDialog*>(window)) {
        progress->cancel();
        ++cancelled;
      }
    }
  });
  QVERIFY(!rig.SaveAs(folder + QStringLiteral("/copy.adv")));
  QCOMPARE(cancelled, 1);
  // A cancel leaves no file, and the title, recent list and path name all stay those of five.adv.
  QVERIFY(FilesIn(folder).isEmpty());
  QCOMPARE(rig.windowTitle, title);
  QCOMPARE(rig.recent.entries(), recent);
  QCOMPARE(rig.document.pathName(), QFileInfo(Path("five.adv")).absoluteFilePath());
  // Nothing to tell the user, and the player shows the frame it showed.
  QVERIFY(rig.prompt.OfKind(Kind::kMessageBox).empty());
  QCOMPARE(rig.document.currentFrameIndex(), 3);
  QCOMPARE(rig.document.currentFrame()->pixels[0], AdvFixtures::PixelValue(3, 0, 0));
}

void SaveAsTest::failedSaveLeavesNothing() {
  Rig rig;
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path("five.adv")));
  const QString title = rig.windowTitle;
  const QStringList recent = rig.recent.entries();

  // Saving into a folder that does not exist must fail without creating that folder.
  QVERIFY(!rig.SaveAs(Path("no-such-folder/copy.adv")));
  const auto shown = rig.prompt.OfKind(Kind::kMessageBox);
  QCOMPARE(shown.size(), size_t{1});
  // Only the fixed first sentence is checked; the text of the reason line is left open.
  QVERIFY2(shown[0].message.text.startsWith(QStringLiteral("Saving the file failed.\nReason: ")),
           qPrintable(shown[0].message.text));
  QCOMPARE(shown[0].message.caption, QStringLiteral("Error"));
  QVERIFY(!QFileInfo::exists(Path("no-such-folder")));
  QCOMPARE(rig.windowTitle, title);
  QCOMPARE(rig.recent.entries(), recent);
  // The document stays usable on its source, and frame 4 still reads.
  QVERIFY(rig.document.ReadFrame(4));
}

void SaveAsTest::earlierFileSurvivesAnUnfinishedSave_data() {
  QTest::addColumn<bool>("cancel");
  QTest::newRow("cancelled") << true;
  QTest::newRow("a damaged frame") << false;
}

// Saving over an existing file replaces it only with a whole copy: a cancel
// or a frame that cannot be read leaves the earlier file byte for byte, and
// no partial file beside it.
void SaveAsTest::earlierFileSurvivesAnUnfinishedSave() {
  QFETCH(bool, cancel);
  // The cancel row reuses five.adv. The other row writes a recording with a damaged frame, so the
  // save cannot finish.
  const QString source = Path(cancel ? QStringLiteral("five.adv") : QStringLiteral("damaged.adv"));
  if (!cancel) QVERIFY(AdvFixtures::WriteWithDamagedFrame(source, 2, 4));
  Rig rig;
  QVERIFY(rig.docTemplate.OpenDocumentFile(source));
  const QString folder = Fresh(cancel ? QStringLiteral("earlier-cancelled") : QStringLiteral("earlier-failed"));
  const QString target = folder + QStringLiteral("/copy.adv");
  const QByteArray earlier = QByteArrayLiteral("an earlier copy\n");
  {
    QFile file(target);
    // Puts a small earlier file at the target, so the test can check that it survives byte for
    // byte.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
  }
  rig.document.SetSaveProgressDelay(0);
  if (cancel) {
    // Only the cancel row presses Cancel; the other row lets the save run into the damaged frame.
    QTimer::singleShot(0, [] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* progress = qobject_cast<QProgressDialog*>(window)) progress->cancel();
      }
    });
  }
  QVERIFY(!rig.SaveAs(target));
  // A cancel shows no message, while the damaged frame shows exactly one.
  QCOMPARE(rig.prompt.OfKind(Kind::kMessageBox).size(), size_t{cancel ? 0u : 1u});
  QCOMPARE(ReadAll(target), earlier);
  // Only copy.adv remains in the folder, and the document stays on its source.
  QCOMPARE(FilesIn(folder), QStringList{QStringLiteral("copy.adv")});
  QCOMPARE(rig.document.pathName(), QFileInfo(source).absoluteFilePath());
}

void SaveAsTest::nothingToSaveWithoutARecording() {
  Rig rig;
  const QString folder = Fresh("empty");
  // With no recording open, Save As shows one message and writes nothing.
  QVERIFY(!rig.SaveAs(folder + QStringLiteral("/x.adv")));
  QCOMPARE(rig.prompt.OfKind(Kind::kMessageBox).size(), size_t{1});
  QVERIFY(FilesIn(folder).isEmpty());
  // The title stays that of the empty document, and the recent list stays empty.
  QCOMPARE(rig.windowTitle, QStringLiteral("ADV - Tavrin Video Tools"));
  QVERIFY(rig.recent.entries().isEmpty());
}

void SaveAsTest::copyKeepsTheSourcesCompression_data() {
  QTest::addColumn<bool>("compressed");
  QTest::newRow("uncompressed") << false;
  QTest::newRow("lagarith16") << true;
}

void SaveAsTest::copyKeepsTheSourcesCompression() {
  QFETCH(bool, compressed);
  const QString folder = Fresh(compressed ? "keep-lagarith16" : "keep-uncompressed");
  const QString raw = folder + QStringLiteral("/raw.adv");
  const QString source = folder + QStringLiteral("/source.adv");
  // Writes an uncompressed sky fixture, then exports it with or without Lagarith16, so the source
  // has a known compression.
  QVERIFY(AdvFixtures::WriteCustom(raw, kSkyFrames, kSkyWidth, kSkyHeight, 40'000'000, SkyValue));
  QVERIFY(CopyRecording(raw, source, compressed));

  Rig rig;
  QVERIFY(rig.docTemplate.OpenDocumentFile(source));
  const QString copy = folder + QStringLiteral("/copy.adv");
  // Saves the source through the document, the same path the menu command takes.
  QVERIFY(rig.SaveAs(copy));

  FileAccess access;
  AdvFile file;
  QVERIFY(access.OpenForReading(QFile::encodeName(copy).toStdString()));
  QVERIFY(file.ReadHeader(access).ok());
  QVERIFY(!file.layouts().empty());
  // Every layout in the copy must carry the source's compression flag.
  for (const AdvLayout& layout : file.layouts()) QCOMPARE(layout.lagarith16, compressed);
  for (int f = 0; f < kSkyFrames; ++f) {
    QVERIFY(file.ReadFrame(access, f).ok());
    // Index kSkyWidth * 7 + 5 is x 5, y 7; for frame 0 that pixel is 1603.
    QCOMPARE(file.currentFrame()->pixels[kSkyWidth * 7 + 5], SkyValue(f, 5, 7));
  }
  // The copy is as large as its source, not the size of raw frames.
  QCOMPARE(QFileInfo(copy).size(), QFileInfo(source).size());
  // For the compressed row, the copy must also be under half the size of the raw fixture.
  if (compressed) QVERIFY(QFileInfo(copy).size() * 2 < QFileInfo(raw).size());
}

void SaveAsTest::playerShowsTheCopyWithItsFrameCount() {
  Rig rig;
  QVERIFY(rig.docTemplate.OpenDocumentFile(Path("five.adv")));
  rig.view.GoToFrame(3);
  // The count label and the player controls are checked before and after the save, which must
  // leave both count and position unchanged.
  QCOMPARE(rig.view.frameCountLabel()->text(), QStringLiteral("of 5"));

  QVERIFY(rig.SaveAs(Fresh("shown") + QStringLiteral("/copy.adv")));
  QCOMPARE(rig.document.currentFrameIndex(), 3);
  QCOMPARE(rig.view.frameCountLabel()->text(), QStringLiteral("of 5"));
  // The number box is one-based, so index 3 reads 4.
  QCOMPARE(rig.view.frameNumberBox()->text(), QStringLiteral("4"));
  QCOMPARE(rig.view.playerControls()->control().frameCount(), 5);
  QCOMPARE(rig.view.playerControls()->control().position(), 3);
  // The player goes on stepping through the copy.
  QVERIFY(rig.view.HandleKeyDown(QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier)));
  QCOMPARE(rig.document.currentFrameIndex(), 4);
  QCOMPARE(rig.view.frameNumberBox()->text(), QStringLiteral("5"));
}

void SaveAsTest::serIsSavedAsALosslessLagarith16Copy_data() {
  QTest::addColumn<int>("depth");
  QTest::addColumn<bool>("trailer");
  QTest::newRow("16-bit with frame times") << 16 << true;
  QTest::newRow("8-bit without frame times") << 8 << false;
}

// Save As on a SER writes an ADV archive of it: Lagarith16, every frame's
// pixels and start time as the SER reader gives them, and the document goes
// on with the copy at the frame it showed.
void SaveAsTest::serIsSavedAsALosslessLagarith16Copy() {
  QFETCH(int, depth);
  QFETCH(bool, trailer);
  const QString folder = Fresh(QStringLiteral("ser-%1-%2").arg(depth).arg(trailer));
  const QString source = folder + QStringLiteral("/night.ser");
  tavrintest::SerLayout ser;
  ser.width = 32;
  ser.height = 24;
  ser.depth = depth;
  ser.trailer = trailer;
  // The declared frame count and the frames written agree at four.
  ser.frameCount = ser.framesWritten = 4;
  QVERIFY(RecordingFixtures::WriteSer(source, ser));
  const QByteArray before = ReadAll(source);

  Rig rig;
  QVERIFY(rig.docTemplate.OpenDocumentFile(source));
  QVERIFY(rig.document.ReadFrame(2));
  const QString copy = folder + QStringLiteral("/night.adv");
  QVERIFY(rig.SaveAs(copy));
  QVERIFY(rig.prompt.OfKind(Kind::kMessageBox).empty());
  QCOMPARE(ReadAll(source), before);
  QCOMPARE(QString::fromStdString(rig.document.recordingPath()), copy);
  // After the save the document holds an ADV file rather than the SER it opened.
  QVERIFY(rig.document.advFile() != nullptr);
  QCOMPARE(rig.document.currentFrameIndex(), 2);
  QCOMPARE(rig.windowTitle, QStringLiteral("night.adv - Tavrin Video Tools"));

  std::string error;
  // Opens the untouched SER through RecordingOpener to get each frame exactly as the SER reader
  // gives it.
  const auto original = libtavrinfile::RecordingOpener::Open(QFile::encodeName(source).toStdString(), error);
  QVERIFY2(original != nullptr, error.c_str());
  FileAccess access;
  AdvFile file;
  QVERIFY(access.OpenForReading(QFile::encodeName(copy).toStdString()));
  QVERIFY(file.ReadHeader(access).ok());
  QCOMPARE(file.frameCount(), 4u);
  QCOMPARE(file.width(), 32u);
  QCOMPARE(file.height(), 24u);
  QVERIFY(!file.layouts().empty());
  // Every layout of the archive must be Lagarith16, whichever depth the SER had.
  for (const AdvLayout& layout : file.layouts()) QVERIFY(layout.lagarith16);
  for (int f = 0; f < 4; ++f) {
    AdvFrame expected;
    QVERIFY(original->ReadFrame(uint32_t(f), expected, error).ok());
    QVERIFY(file.ReadFrame(access, f).ok());
    // All pixels of each frame, and its start timestamp, must equal what the SER reader returned
    // for the same frame.
    QVERIFY2(file.currentFrame()->pixels == expected.pixels, qPrintable(QStringLiteral("frame %1").arg(f)));
    QCOMPARE(file.currentFrame()->startTimestamp, expected.startTimestamp);
  }
}

// Creates a QApplication, which the progress dialogs, labels and key events in these tests need.
QTEST_MAIN(SaveAsTest)
#include "SaveAsTest.moc"
