// The metadata dialog: its three groups of rows, the delayed refresh after
// frame changes, when it rebuilds, how file texts are shown, and the Tools
// command that shows it.

#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "AdvFile.h"
#include "AdvFileBuilder.h"
#include "AdvFileImage.h"
#include "AdvFileSpec.h"
#include "AdvFixtures.h"
#include "CDlgMetadata.h"
#include "CMainFrame.h"
#include "COrbicastApp.h"
#include "COrbicastDoc.h"
#include "CommandIds.h"
#include "RecordingFixtures.h"
#include "ScriptedPrompt.h"
#include "TestSettings.h"

namespace {

using libtavrinfile::AdvFileBuilder;
using libtavrinfile::AdvFileSpec;
using libtavrinfile::AdvFrameSpec;
using libtavrinfile::AdvStatusValueSpec;

// Frames are 4 by 3 pixels, so each raw payload holds 12 sixteen-bit samples; the tests only read
// metadata, so the image can stay this small.
constexpr uint32_t kWidth = 4;
constexpr uint32_t kHeight = 3;
// SystemTime values start at 2^40, beyond 32 bits: frame 0 shows 1099511627776 and frame 2 shows
// 1099511627778. A dialog that cut 64-bit integers down would fail these rows.
constexpr int64_t kTwoToThe40 = int64_t{1} << 40;

// One frame whose status values differ by frame number `n`; a frame given
// `withoutTemperature` carries no entry for that tag.
AdvFrameSpec StatusFrame(int n, bool withoutTemperature = false) {
  AdvFrameSpec frame;
  // Frame n starts at (n + 1) * 1'000'000'000, so frame 0 does not start at zero; the midpoint
  // lies 20'000'000 later, half the 40'000'000 exposure.
  frame.startTimestamp = 1'000'000'000 * int64_t{n + 1};
  frame.midTimestamp = frame.startTimestamp + 20'000'000;
  frame.exposure = 40'000'000;
  // Every sample holds the frame number, so the payloads differ from frame to frame as well.
  frame.payload = AdvFileBuilder::RawPayload16(std::vector<uint16_t>(kWidth * kHeight, static_cast<uint16_t>(n)));
  // The first argument of each entry matches the tag's position in StatusRecording's statusTags,
  // and for integers the second matches the number listed beside that tag. Values shift with n so
  // FrameValues(n) can predict every row, e.g. Gain is -7 for frame 0 and -9 for frame 2.
  frame.status.push_back(AdvStatusValueSpec::Integer(0, 0, -7 - n));
  // Leaving this entry out makes the reader show its placeholder in the Temperature row, which
  // rowsShowTheFileInThreeGroups expects for frame 2.
  if (!withoutTemperature) frame.status.push_back(AdvStatusValueSpec::Integer(1, 2, -42 - n));
  frame.status.push_back(AdvStatusValueSpec::Integer(2, 3, kTwoToThe40 + n));
  // 0.5 + n is exact in a float for these small n, so the dialog's six-decimal text (0.500000,
  // 1.500000, ...) matches FrameValues without rounding slack.
  frame.status.push_back(AdvStatusValueSpec::Real(3, 0.5f + static_cast<float>(n)));
  // The text entry is kept last: reopeningKeepsOrRebuildsTheRows pops it and
  // bytesAboveAsciiAreShownReadably replaces it through status.back().
  frame.status.push_back(AdvStatusValueSpec::Text(4, "frame " + std::to_string(n)));
  return frame;
}

// Five status tags of five types, two image section tags, three system
// metadata entries; frame 2 lacks its temperature.
AdvFileSpec StatusRecording() {
  AdvFileSpec description;
  description.width = kWidth;
  description.height = kHeight;
  // The grid lists these tags in this order, as the expected lines in rowsShowTheFileInThreeGroups
  // show.
  description.imageTags = {{"IMAGE-BYTE-ORDER", "LITTLE-ENDIAN"}, {"IMAGE-BITPIX", "16"}};
  // The order here sets the row order of the Frame Metadata group; dropping the last tag, Note, is
  // how the reopening test builds a file with different rows.
  description.statusTags = {{"Gain", 0}, {"Temperature", 2}, {"SystemTime", 3}, {"Gamma", 4}, {"Note", 5}};
  description.systemMetadata = {{"RECORDER", "TestRecorder 2.1"}, {"OBSERVER", "A. Vega"}, {"FRAMES-DROPPED", "0"}};
  // Frame 2 is the only frame without a Temperature entry.
  description.frames = {StatusFrame(0), StatusFrame(1), StatusFrame(2, true)};
  return description;
}

bool Write(const AdvFileSpec& description, const QString& path) {
  // QFile::encodeName gives the path in the file system's local encoding; the builder's own
  // success result is passed on so callers can QVERIFY it.
  return AdvFileBuilder::Build(description).WriteTo(QFile::encodeName(path).toStdString());
}

// The grid as it reads: "[group]" lines, then "name = value" for its rows.
QStringList GridLines(const QTreeWidget& grid) {
  // Only two levels are read, a top item per group and its direct children; column 0 holds the
  // name and column 1 the value.
  QStringList lines;
  for (int g = 0; g < grid.topLevelItemCount(); ++g) {
    const QTreeWidgetItem* group = grid.topLevelItem(g);
    lines << QStringLiteral("[%1]").arg(group->text(0));
    for (int r = 0; r < group->childCount(); ++r) {
      lines << group->child(r)->text(0) + QStringLiteral(" = ") + group->child(r)->text(1);
    }
  }
  return lines;
}

// Returns the first group with that exact title, or nullptr when it is absent; the SER test relies
// on nullptr to show that the ADV groups are gone.
QTreeWidgetItem* Group(const QTreeWidget& grid, const QString& title) {
  for (int g = 0; g < grid.topLevelItemCount(); ++g) {
    if (grid.topLevelItem(g)->text(0) == title) return grid.topLevelItem(g);
  }
  return nullptr;
}

QStringList GroupValues(const QTreeWidget& grid, const QString& title) {
  QStringList values;
  const QTreeWidgetItem* group = Group(grid, title);
  // The loop checks the group for nullptr before asking for its children, so a missing group
  // yields an empty list instead of a crash.
  for (int r = 0; group != nullptr && r < group->childCount(); ++r) values << group->child(r)->text(1);
  return values;
}

QStringList FrameValues(int n) {
  // Mirrors StatusFrame for a frame that has every tag, e.g. n = 1 gives -8, -43, 1099511627777,
  // 1.500000, "frame 1". Frame 2 lacks Temperature, so its expected values are written out by
  // hand.
  return {QString::number(-7 - n), QString::number(-42 - n), QString::number(kTwoToThe40 + n),
          QString::asprintf("%f", 0.5 + n), QStringLiteral("frame %1").arg(n)};
}

// Runs the dialog's timer handler `ticks` times, as its 100 ms timer would.
void Tick(CDlgMetadata& dialog, int ticks) {
  // Calling the handler directly lets the test count ticks exactly, with no event loop or real
  // waiting.
  for (int i = 0; i < ticks; ++i) dialog.OnTimer(CDlgMetadata::kRefreshTimerId);
}

}  // namespace

// All test cases share one temporary folder; initTestCase writes the files most of them open, and
// some cases add more files there.
class MetadataDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void rowsShowTheFileInThreeGroups();
  void gridIsReadOnlyAndGrouped();
  void frameChangeRefreshesOnlyWhenTheCountdownRunsOut();
  void reopeningKeepsOrRebuildsTheRows_data();
  void reopeningKeepsOrRebuildsTheRows();
  void duplicatedKeyShowsEachEntryTheListEnumerates();
  void bytesAboveAsciiAreShownReadably_data();
  void bytesAboveAsciiAreShownReadably();
  void documentWithoutUsableFileShowsNothing();
  void commandShowsTheSameWindowWithTheCurrentFile();
  void serShowsItsHeaderNotesAndFrameTimes_data();
  void serShowsItsHeaderNotesAndFrameTimes();

 private:
  QString Path(const QString& name) const { return folder_.filePath(name); }

  // The temporary folder and every file written into it are removed when the test object is
  // destroyed.
  QTemporaryDir folder_;
  std::unique_ptr<TestSettings> settings_;
};

void MetadataDialogTest::initTestCase() {
  // Checked first, because Path would otherwise name files in a folder that could not be created.
  QVERIFY(folder_.isValid());
  settings_ = std::make_unique<TestSettings>();
  // status.adv is written once here and opened by most test cases.
  QVERIFY(Write(StatusRecording(), Path("status.adv")));
  // One layout is written twice, with and without its trailer, so the two rows of
  // serShowsItsHeaderNotesAndFrameTimes differ only in that.
  tavrintest::SerLayout ser;
  ser.colorId = 100;
  ser.depth = 8;
  // FrameCount 3 is the value the header check reads back at position 7 of the SER Header rows.
  ser.frameCount = ser.framesWritten = 3;
  QVERIFY(RecordingFixtures::WriteSer(Path("rgb.ser"), ser));
  // Without the trailer the reader has no frame times, so the start time of the second frame shows
  // "unknown".
  ser.trailer = false;
  QVERIFY(RecordingFixtures::WriteSer(Path("untimed.ser"), ser));
}

void MetadataDialogTest::serShowsItsHeaderNotesAndFrameTimes_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("secondFrameStart");
  QTest::newRow("with trailer") << "rgb.ser" << "2026-03-14 21:37:05.1600000 UTC";
  QTest::newRow("without trailer") << "untimed.ser" << "unknown";
}

// A SER recording shows its own header fields in file order instead of the
// ADV tables, the reader's notes, and each frame's start time (SER stores no
// exposure: unknown).
void MetadataDialogTest::serShowsItsHeaderNotesAndFrameTimes() {
  QFETCH(QString, file);
  QFETCH(QString, secondFrameStart);
  ScriptedPrompt prompt;
  COrbicastDoc document(prompt);
  QVERIFY(document.OnOpenDocument(Path(file)));
  CDlgMetadata dialog(document);
  dialog.ShowDocumentFile();
  // A SER file gives the dialog no ADV file to show, yet it still points at the document's
  // recording.
  QVERIFY(dialog.shownFile() == nullptr);
  QCOMPARE(dialog.shownRecording(), &document.recording());
  const QTreeWidget& grid = *dialog.grid();

  QVERIFY(Group(grid, CDlgMetadata::kImageSectionGroup) == nullptr);
  QVERIFY(Group(grid, CDlgMetadata::kSystemMetadataGroup) == nullptr);
  const QTreeWidgetItem* header = Group(grid, QStringLiteral("SER Header"));
  QVERIFY(header != nullptr);
  QStringList names;
  for (int r = 0; r < header->childCount(); ++r) names << header->child(r)->text(0);
  QCOMPARE(names, (QStringList{"FileID", "LuID", "ColorID", "LittleEndian", "ImageWidth", "ImageHeight",
                               "PixelDepthPerPlane", "FrameCount", "Observer", "Instrument", "Telescope", "DateTime",
                               "DateTime_UTC"}));
  // mid(4, 7) skips FileID, LuID, ColorID and LittleEndian and checks ImageWidth through
  // Telescope.
  QCOMPARE(GroupValues(grid, QStringLiteral("SER Header")).mid(4, 7),
           (QStringList{"3", "2", "8", "3", "Observer A", "Camera B", "Scope C"}));

  const QTreeWidgetItem* notes = Group(grid, CDlgMetadata::kReaderNotesGroup);
  QVERIFY(notes != nullptr);
  QStringList noteTexts;
  for (int r = 0; r < notes->childCount(); ++r) noteTexts << notes->child(r)->text(0);
  // filter() keeps notes containing the text; exactly one match means the note is not repeated. On
  // failure all notes are printed joined by '|'.
  QVERIFY2(noteTexts.filter(QStringLiteral("RGB frames shown as luminance")).size() == 1,
           qPrintable(noteTexts.join(QLatin1Char('|'))));

  QVERIFY(document.ReadFrame(1));
  // Ticking the full delay lets the countdown run out, so the Frame Metadata group now shows the
  // second frame.
  Tick(dialog, CDlgMetadata::kRefreshDelayTicks);
  const QTreeWidgetItem* frame = Group(grid, CDlgMetadata::kFrameMetadataGroup);
  QVERIFY(frame != nullptr);
  QCOMPARE(frame->childCount(), 2);
  QCOMPARE(frame->child(0)->text(0), CDlgMetadata::kStartTimeRow);
  QCOMPARE(frame->child(1)->text(0), CDlgMetadata::kExposureRow);
  // SER stores no exposure, so that row reads "unknown" in both data rows.
  QCOMPARE(GroupValues(grid, CDlgMetadata::kFrameMetadataGroup), (QStringList{secondFrameStart, "unknown"}));

  // Back to an ADV file: its three tables again, nothing of the SER left.
  QVERIFY(document.OnOpenDocument(Path("status.adv")));
  dialog.ShowDocumentFile();
  QVERIFY(Group(grid, QStringLiteral("SER Header")) == nullptr);
  QVERIFY(Group(grid, CDlgMetadata::kReaderNotesGroup) == nullptr);
  // The ADV file's rows appear at once with the first frame's values.
  QCOMPARE(GroupValues(grid, CDlgMetadata::kFrameMetadataGroup), FrameValues(0));
  // An empty list means nothing was asked of the user along the way.
  QVERIFY(prompt.questions().empty());
}

void MetadataDialogTest::rowsShowTheFileInThreeGroups() {
  ScriptedPrompt prompt;
  COrbicastDoc document(prompt);
  QVERIFY(document.OnOpenDocument(Path("status.adv")));
  CDlgMetadata dialog(document);
  dialog.ShowDocumentFile();

  // The dialog refers to the very file object the document holds.
  QCOMPARE(dialog.shownFile(), document.advFile());
  const QStringList expected{"[Image Section Config]",
                             "IMAGE-BYTE-ORDER = LITTLE-ENDIAN",
                             "IMAGE-BITPIX = 16",
                             "[System Metadata]",
                             "RECORDER = TestRecorder 2.1",
                             "OBSERVER = A. Vega",
                             "FRAMES-DROPPED = 0",
                             "[Frame Metadata]",
                             "Gain = -7",
                             "Temperature = -42",
                             "SystemTime = 1099511627776",
                             "Gamma = 0.500000",
                             "Note = frame 0"};
  QCOMPARE(GridLines(*dialog.grid()), expected);

  // A frame without an entry for a tag shows the reader's placeholder there.
  QVERIFY(document.ReadFrame(2));
  // Frame 2 lacks Temperature; after the delay its row shows the reader's placeholder while the
  // other values follow n = 2.
  Tick(dialog, CDlgMetadata::kRefreshDelayTicks);
  QCOMPARE(GroupValues(*dialog.grid(), CDlgMetadata::kFrameMetadataGroup),
           (QStringList{"-9", "?5?", "1099511627778", "2.500000", "frame 2"}));
  QVERIFY(prompt.questions().empty());
}

void MetadataDialogTest::gridIsReadOnlyAndGrouped() {
  ScriptedPrompt prompt;
  COrbicastDoc document(prompt);
  QVERIFY(document.OnOpenDocument(Path("status.adv")));
  CDlgMetadata dialog(document);
  dialog.ShowDocumentFile();
  const QTreeWidget& grid = *dialog.grid();

  QCOMPARE(dialog.windowTitle(), QStringLiteral("Metadata"));
  QCOMPARE(grid.columnCount(), 2);
  QVERIFY(grid.isHeaderHidden());
  QCOMPARE(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
  QCOMPARE(grid.topLevelItemCount(), 3);
  for (int g = 0; g < grid.topLevelItemCount(); ++g) {
    const QTreeWidgetItem* group = grid.topLevelItem(g);
    QVERIFY(group->isExpanded());
    QVERIFY(group->childCount() > 0);
    for (int r = 0; r < group->childCount(); ++r) QVERIFY(!(group->child(r)->flags() & Qt::ItemIsEditable));
  }
  // The names are readable in full beside their values.
  const QFontMetrics metrics(grid.font());
  // Column 0 must fit the longest name here, the image tag IMAGE-BYTE-ORDER.
  QVERIFY(grid.columnWidth(0) >= metrics.horizontalAdvance(QStringLiteral("IMAGE-BYTE-ORDER")));
  // The timer already runs after ShowDocumentFile, even though no refresh is pending yet.
  QVERIFY(dialog.refreshTimerRunning());

  // The grid follows the dialog's width and keeps its height, unless the
  // dialog gets too short to hold it.
  dialog.show();
  dialog.resize(dialog.width(), 2000);
  const QSize before = grid.size();
  // At 2000 pixels the dialog is taller than the grid plus equal top and bottom margins, so the
  // grid keeps a height of its own.
  QVERIFY(before.height() < 2000 - 2 * grid.y());
  dialog.resize(dialog.width() + 80, 2050);
  // The grid gains the 80 extra pixels of width but not the 50 extra of height.
  QCOMPARE(grid.size(), QSize(before.width() + 80, before.height()));
  dialog.resize(dialog.width(), 200);
  // geometry().bottom() is inclusive, so this equality means the bottom margin equals the top
  // margin once the dialog is too short.
  QCOMPARE(grid.geometry().bottom() + grid.y(), dialog.height() - 1);
}

void MetadataDialogTest::frameChangeRefreshesOnlyWhenTheCountdownRunsOut() {
  ScriptedPrompt prompt;
  COrbicastDoc document(prompt);
  QVERIFY(document.OnOpenDocument(Path("status.adv")));
  CDlgMetadata dialog(document);
  dialog.ShowDocumentFile();
  const QTreeWidget& grid = *dialog.grid();
  // -1 means no refresh is pending.
  QCOMPARE(dialog.refreshCountdown(), -1);

  // One step: nothing at once, nothing after one tick, the new values after two.
  QVERIFY(document.ReadFrame(1));
  // Reading a frame starts the countdown at kRefreshDelayTicks; the single ticks below assume that
  // delay is two.
  QCOMPARE(dialog.refreshCountdown(), CDlgMetadata::kRefreshDelayTicks);
  QCOMPARE(GroupValues(grid, CDlgMetadata::kFrameMetadataGroup), FrameValues(0));
  Tick(dialog, 1);
  QCOMPARE(GroupValues(grid, CDlgMetadata::kFrameMetadataGroup), FrameValues(0));
  Tick(dialog, 1);
  QCOMPARE(GroupValues(grid, CDlgMetadata::kFrameMetadataGroup), FrameValues(1));
  Tick(dialog, 1);
  // After the refresh the countdown goes back to -1 instead of starting again.
  QCOMPARE(dialog.refreshCountdown(), -1);

  // A run of steps, each before the countdown ends, shows only the last frame
  // and only once the run has stopped.
  QVERIFY(document.ReadFrame(0));
  Tick(dialog, 1);
  QVERIFY(document.ReadFrame(1));
  Tick(dialog, 1);
  QVERIFY(document.ReadFrame(0));
  Tick(dialog, 1);
  QCOMPARE(GroupValues(grid, CDlgMetadata::kFrameMetadataGroup), FrameValues(1));
  Tick(dialog, 1);
  QCOMPARE(GroupValues(grid, CDlgMetadata::kFrameMetadataGroup), FrameValues(0));

  // Idle ticks change nothing.
  QVERIFY(document.ReadFrame(1));
  // The refresh comes after two ticks; the three idle ticks after it leave the countdown at -1 and
  // the values unchanged.
  Tick(dialog, 5);
  QCOMPARE(dialog.refreshCountdown(), -1);
  QCOMPARE(GroupValues(grid, CDlgMetadata::kFrameMetadataGroup), FrameValues(1));
}

void MetadataDialogTest::reopeningKeepsOrRebuildsTheRows_data() {
  QTest::addColumn<QString>("reopened");
  QTest::addColumn<bool>("rewriteFirst");
  QTest::addColumn<bool>("rebuilt");
  QTest::addColumn<QString>("recorder");
  // Keeping the rows is shown by the folded group staying folded; a rebuild expands it again and
  // shows the other file's recorder.
  QTest::newRow("same path, same file") << QStringLiteral("reopen-a.adv") << false << false
                                        << QStringLiteral("TestRecorder 2.1");
  QTest::newRow("another path") << QStringLiteral("reopen-b.adv") << false << true << QStringLiteral("Other 9");
  // A file written anew under the same name must not keep the old names.
  QTest::newRow("same path, rewritten") << QStringLiteral("reopen-a.adv") << true << true
                                        << QStringLiteral("Other 9");
}

void MetadataDialogTest::reopeningKeepsOrRebuildsTheRows() {
  QFETCH(QString, reopened);
  QFETCH(bool, rewriteFirst);
  QFETCH(bool, rebuilt);
  QFETCH(QString, recorder);
  AdvFileSpec other = StatusRecording();
  // The other file differs by its single RECORDER entry and by dropping the Note tag and its entry
  // in every frame, so a rebuild shows four frame values.
  other.systemMetadata = {{"RECORDER", "Other 9"}};
  other.statusTags.pop_back();
  for (AdvFrameSpec& frame : other.frames) frame.status.pop_back();
  // reopen-a.adv is written afresh for each row because the "same path, rewritten" row overwrites
  // it with the other file.
  QVERIFY(Write(StatusRecording(), Path("reopen-a.adv")));
  QVERIFY(Write(other, Path("reopen-b.adv")));

  ScriptedPrompt prompt;
  COrbicastDoc document(prompt);
  QVERIFY(document.OnOpenDocument(Path("reopen-a.adv")));
  CDlgMetadata dialog(document);
  dialog.ShowDocumentFile();
  // The user folds a group away; rows that are kept stay folded.
  Group(*dialog.grid(), CDlgMetadata::kSystemMetadataGroup)->setExpanded(false);
  QVERIFY(document.ReadFrame(1));
  Tick(dialog, CDlgMetadata::kRefreshDelayTicks);
  QCOMPARE(GroupValues(*dialog.grid(), CDlgMetadata::kFrameMetadataGroup), FrameValues(1));

  // The file is replaced on disk before the document reopens the same path.
  if (rewriteFirst) QVERIFY(Write(other, Path("reopen-a.adv")));
  QVERIFY(document.OnOpenDocument(Path(reopened)));
  // The rows follow the document, so the open only starts the countdown.
  QCOMPARE(dialog.refreshCountdown(), CDlgMetadata::kRefreshDelayTicks);
  Tick(dialog, CDlgMetadata::kRefreshDelayTicks);

  const QTreeWidgetItem* system = Group(*dialog.grid(), CDlgMetadata::kSystemMetadataGroup);
  QVERIFY(system != nullptr);
  QCOMPARE(system->isExpanded(), rebuilt);
  QCOMPARE(system->child(0)->text(1), recorder);
  // Reopening shows the first frame; after a rebuild the missing Note tag removes the last value.
  QStringList values = FrameValues(0);
  if (rebuilt) values.pop_back();
  QCOMPARE(GroupValues(*dialog.grid(), CDlgMetadata::kFrameMetadataGroup), values);
}

void MetadataDialogTest::duplicatedKeyShowsEachEntryTheListEnumerates() {
  AdvFileSpec description = StatusRecording();
  // AUTHOR appears twice, with another key between the two entries.
  description.systemMetadata = {{"AUTHOR", "first author"}, {"OBSERVER", "A. Vega"}, {"AUTHOR", "second author"}};
  QVERIFY(Write(description, Path("duplicate.adv")));
  ScriptedPrompt prompt;
  COrbicastDoc document(prompt);
  QVERIFY(document.OnOpenDocument(Path("duplicate.adv")));
  CDlgMetadata dialog(document);
  dialog.ShowDocumentFile();

  // One row per entry, in file order, each with its own value: the second
  // AUTHOR does not hide the first.
  const QStringList expected = {QStringLiteral("AUTHOR = first author"), QStringLiteral("OBSERVER = A. Vega"),
                                QStringLiteral("AUTHOR = second author")};
  QStringList shown;
  const QTreeWidgetItem* system = Group(*dialog.grid(), CDlgMetadata::kSystemMetadataGroup);
  for (int r = 0; r < system->childCount(); ++r) shown << system->child(r)->text(0) + " = " + system->child(r)->text(1);
  QCOMPARE(shown, expected);
}

void MetadataDialogTest::bytesAboveAsciiAreShownReadably_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("shown");
  QTest::newRow("ascii") << QByteArray("Vega 42") << QStringLiteral("Vega 42");
  QTest::newRow("utf-8") << QByteArray("J\xC3\xBCrgen \xC2\xB0") << QStringLiteral("J\u00FCrgen \u00B0");
  // Judging by the expected texts, bytes that are not valid UTF-8, including broken or cut
  // sequences in the later rows, show each byte as the Latin-1 character of the same value, so
  // none are lost.
  QTest::newRow("latin-1") << QByteArray("J\xFCrgen \xB0") << QStringLiteral("J\u00FCrgen \u00B0");
  QTest::newRow("broken utf-8") << QByteArray("\xC3(\xFF\xFE") << QStringLiteral("\u00C3(\u00FF\u00FE");
  QTest::newRow("cut utf-8") << QByteArray("abc\xE2\x82") << QStringLiteral("abc\u00E2\u0082");
}

void MetadataDialogTest::bytesAboveAsciiAreShownReadably() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, shown);
  const std::string text = bytes.toStdString();
  AdvFileSpec description = StatusRecording();
  // The same bytes go into an image tag name, a system metadata value and every frame's Note
  // value, so all three display paths are checked.
  description.imageTags = {{text, "image"}};
  description.systemMetadata = {{"OBSERVER", text}};
  for (AdvFrameSpec& frame : description.frames) frame.status.back() = AdvStatusValueSpec::Text(4, text);
  QVERIFY(Write(description, Path("bytes.adv")));
  ScriptedPrompt prompt;
  COrbicastDoc document(prompt);
  QVERIFY(document.OnOpenDocument(Path("bytes.adv")));
  CDlgMetadata dialog(document);
  dialog.ShowDocumentFile();

  const QTreeWidget& grid = *dialog.grid();
  QCOMPARE(Group(grid, CDlgMetadata::kImageSectionGroup)->child(0)->text(0), shown);
  QCOMPARE(Group(grid, CDlgMetadata::kSystemMetadataGroup)->child(0)->text(1), shown);
  // Child 4 is Note, the fifth status tag.
  QCOMPARE(Group(grid, CDlgMetadata::kFrameMetadataGroup)->child(4)->text(1), shown);
}

void MetadataDialogTest::documentWithoutUsableFileShowsNothing() {
  // WriteNotAdv writes a file the ADV open rejects.
  QVERIFY(AdvFixtures::WriteNotAdv(Path("notes.adv")));
  ScriptedPrompt prompt;
  COrbicastDoc document(prompt);
  QVERIFY(document.OnOpenDocument(Path("status.adv")));
  CDlgMetadata dialog(document);
  dialog.ShowDocumentFile();
  QCOMPARE(dialog.grid()->topLevelItemCount(), 3);

  // A failed open leaves the reader holding what it parsed of the wrong
  // file; none of that is shown, and neither is the file it replaced.
  QVERIFY(!document.OnOpenDocument(Path("notes.adv")));
  dialog.ShowDocumentFile();
  // No groups at all are shown, neither the rejected file's nor status.adv's.
  QCOMPARE(dialog.grid()->topLevelItemCount(), 0);
  QVERIFY(dialog.shownFile() == nullptr);

  // The same file opened again after that is shown in full.
  QVERIFY(document.OnOpenDocument(Path("status.adv")));
  // The grid fills during the open itself, with no ShowDocumentFile call and no ticks, unlike the
  // reopening test where an already shown file only starts the countdown.
  QCOMPARE(dialog.grid()->topLevelItemCount(), 3);
  QCOMPARE(GroupValues(*dialog.grid(), CDlgMetadata::kFrameMetadataGroup), FrameValues(0));

  // A countdown that ends after the document let go of its file empties the grid.
  QVERIFY(document.ReadFrame(1));
  // The frame read leaves a countdown pending while the new document drops the file.
  QVERIFY(document.OnNewDocument());
  Tick(dialog, CDlgMetadata::kRefreshDelayTicks);
  QCOMPARE(dialog.grid()->topLevelItemCount(), 0);
}

void MetadataDialogTest::commandShowsTheSameWindowWithTheCurrentFile() {
  AdvFileSpec second = StatusRecording();
  second.systemMetadata = {{"RECORDER", "Second 1.0"}};
  QVERIFY(Write(second, Path("second.adv")));
  ScriptedPrompt prompt;
  COrbicastApp app(prompt);
  // The second argument is opened as the document; prompt.Clear() then discards anything asked at
  // startup, so the final check covers only the command.
  QVERIFY(app.InitInstance({QStringLiteral("tavrin-video-tools"), Path("status.adv")}));
  prompt.Clear();
  QVERIFY(app.commands().Action(command_id::kMetadata)->isEnabled());

  QVERIFY(app.commands().Execute(command_id::kMetadata));
  // qobject_cast yields nullptr if the tool dialog is missing or of another type.
  auto* dialog = qobject_cast<CDlgMetadata*>(app.toolDialog(command_id::kMetadata));
  QVERIFY(dialog != nullptr);
  QVERIFY(dialog->isVisible());
  QVERIFY(!dialog->isModal());
  QCOMPARE(Group(*dialog->grid(), CDlgMetadata::kSystemMetadataGroup)->child(0)->text(1),
           QStringLiteral("TestRecorder 2.1"));
  // The window is only closed, not destroyed; the next command must show this same object.
  dialog->close();

  // Another file opened while the window is hidden; the next command shows
  // the same window with that file at once.
  QVERIFY(app.OpenDocumentFile(Path("second.adv")));
  QVERIFY(app.commands().Execute(command_id::kMetadata));
  // The same dialog pointer proves the command reuses the window instead of creating a new one.
  QCOMPARE(app.toolDialog(command_id::kMetadata), dialog);
  QVERIFY(dialog->isVisible());
  QCOMPARE(Group(*dialog->grid(), CDlgMetadata::kSystemMetadataGroup)->child(0)->text(1),
           QStringLiteral("Second 1.0"));
  QVERIFY(prompt.questions().empty());
}

QTEST_MAIN(MetadataDialogTest)
#include "MetadataDialogTest.moc"
