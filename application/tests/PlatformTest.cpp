// The platform layer under the program: command routing, timers, the task
// dialog, the progress window, the recent-file list, the command line and the user's tool-bar
// pictures.

#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "AdvFrame.h"
#include "CommandLineInfo.h"
#include "CommandRouter.h"
#include "RecentFileList.h"
#include "TaskDialog.h"
#include "TaskDialogMarkup.h"
#include "UserToolBarImages.h"
#include "WidgetProgressWindow.h"
#include "WidgetUserPrompt.h"
#include "WindowTimerSet.h"

// Each private slot runs as one QtTest case in declaration order; a slot ending in _data fills the
// table its namesake reads with QFETCH, one run per row.
class PlatformTest : public QObject {
  Q_OBJECT

 private slots:
  void commandWithoutHandlerIsDisabled();
  void handlerMayReplaceItselfWhileRunning();
  void taskDialogMarkup_data();
  void taskDialogMarkup();
  void taskDialogReturnsTheChosenButton_data();
  void taskDialogReturnsTheChosenButton();
  void taskDialogEscapeCountsAsCancel();
  void taskDialogNamedButtonsAnswerTheirChoice();
  void progressWindowShowsTextAndReportsCancel();
  void timerExpiryCallsHandlerWithItsId();
  void timerKilledByItsOwnHandlerStops();
  void recentFileListKeepsNewestFirst();
  void recentFileListLoadsAtMostCapacity();
  void commandLine_data();
  void commandLine();
  void helpNamesEveryRecordingFormat();
  void userImagesAreSplitIntoButtons();
  void userImagesRejectedWhenUnfit_data();
  void userImagesRejectedWhenUnfit();
  void saveDialogAcceptsNewNames_data();
  void saveDialogAcceptsNewNames();
};

// The router hands out one QAction per command id, disabled until a handler is set; triggering the
// action and calling Execute both reach the same handler, so one of each brings runs to 2.
void PlatformTest::commandWithoutHandlerIsDisabled() {
  CommandRouter router;
  QAction* action = router.Action(57600);
  // Asking twice for one id must return the same object, so every place built from it shares one
  // enabled state and one caption.
  QCOMPARE(router.Action(57600), action);
  QCOMPARE(action->text(), QStringLiteral("&New"));
  QVERIFY(!action->isEnabled());
  // Execute reports false when no handler runs, which lets a caller tell a dispatched command from
  // an ignored one.
  QVERIFY(!router.Execute(57600));

  int runs = 0;
  router.SetHandler(57600, [&] { ++runs; });
  QVERIFY(action->isEnabled());
  action->trigger();
  QVERIFY(router.Execute(57600));
  QCOMPARE(runs, 2);

  // After ClearHandler the action is disabled again and triggering it no longer reaches the old
  // lambda, so runs stays at 2.
  router.ClearHandler(57600);
  QVERIFY(!action->isEnabled());
  action->trigger();
  QCOMPARE(runs, 2);
}

// The first handler replaces itself mid-call and then keeps writing to calls, so the running
// lambda must survive its own replacement; only the next Execute reaches the new one, giving
// first, first continues, second.
void PlatformTest::handlerMayReplaceItselfWhileRunning() {
  CommandRouter router;
  QStringList calls;
  router.SetHandler(1, [&] {
    calls << QStringLiteral("first");
    router.SetHandler(1, [&] { calls << QStringLiteral("second"); });
    calls << QStringLiteral("first continues");
  });
  QVERIFY(router.Execute(1));
  QVERIFY(router.Execute(1));
  QCOMPARE(calls, (QStringList{"first", "first continues", "second"}));
}

// Each row pairs plain content and the hyperlink switch with the rich text expected: everything is
// escaped as HTML except well-formed anchors when links are on.
void PlatformTest::taskDialogMarkup_data() {
  QTest::addColumn<QString>("content");
  QTest::addColumn<bool>("hyperlinks");
  QTest::addColumn<QString>("rich");
  // Newlines become br tags, one per line break, so a blank line gives two.
  QTest::newRow("line breaks") << "Reason: x\n\nMore" << true << "Reason: x<br><br>More";
  QTest::newRow("characters markup would eat") << "a < b && 'c' > \"d\"" << true
                                               << "a &lt; b &amp;&amp; 'c' &gt; &quot;d&quot;";
  QTest::newRow("link") << "on our <a href=\"file:///x/README.md\">user forum</a>." << true
                        << "on our <a href=\"file:///x/README.md\">user forum</a>.";
  // An anchor is rewritten with lower-case tags and a double-quoted href, and the ampersand inside
  // the URL is escaped as &amp; like any other text.
  QTest::newRow("link in single quotes, upper case") << "<A HREF='https://e.org/?a=1&b=2'>here</A>" << true
                                                     << "<a href=\"https://e.org/?a=1&amp;b=2\">here</a>";
  // With links off an anchor is escaped like any other markup.
  QTest::newRow("links off") << "<a href=\"x\">y</a>" << false << "&lt;a href=&quot;x&quot;&gt;y&lt;/a&gt;";
  QTest::newRow("other markup stays text") << "<b>bold</b> <img src=x>" << true
                                           << "&lt;b&gt;bold&lt;/b&gt; &lt;img src=x&gt;";
  // An anchor with no closing tag is not a link, so it is escaped whole.
  QTest::newRow("unterminated anchor") << "<a href=\"x\">never closed" << true
                                       << "&lt;a href=&quot;x&quot;&gt;never closed";
}

void PlatformTest::taskDialogMarkup() {
  QFETCH(QString, content);
  QFETCH(bool, hyperlinks);
  QFETCH(QString, rich);
  QCOMPARE(TaskDialogMarkup::ToRichText(content, hyperlinks), rich);
}

// The click column holds a QDialogButtonBox::StandardButton as an int, cast back in the test;
// choice is what the dialog must report after that click.
void PlatformTest::taskDialogReturnsTheChosenButton_data() {
  QTest::addColumn<DialogButtons>("buttons");
  QTest::addColumn<int>("click");
  QTest::addColumn<DialogChoice>("choice");
  QTest::newRow("OK") << DialogButtons::kOk << int(QDialogButtonBox::Ok) << DialogChoice::kOk;
  QTest::newRow("Yes") << DialogButtons::kYesNoCancel << int(QDialogButtonBox::Yes) << DialogChoice::kYes;
  QTest::newRow("No") << DialogButtons::kYesNoCancel << int(QDialogButtonBox::No) << DialogChoice::kNo;
  QTest::newRow("Cancel") << DialogButtons::kYesNoCancel << int(QDialogButtonBox::Cancel) << DialogChoice::kCancel;
}

void PlatformTest::taskDialogReturnsTheChosenButton() {
  QFETCH(DialogButtons, buttons);
  QFETCH(int, click);
  QFETCH(DialogChoice, choice);
  TaskDialogRequest request;
  request.windowTitle = QStringLiteral("Error");
  request.mainInstruction = QStringLiteral("Reading the file failed.");
  request.content = QStringLiteral("Reason: <a href=\"https://e.org\">x</a>");
  request.buttons = buttons;
  request.hyperlinksEnabled = true;
  TaskDialog dialog(request, nullptr);

  // kOk gives only an OK button, kYesNoCancel gives three.
  const int expectedButtons = buttons == DialogButtons::kOk ? 1 : 3;
  QCOMPARE(dialog.buttonBox()->buttons().size(), expectedButtons);
  // Because the request turns hyperlinks on, the label opens links itself and keeps the anchor in
  // its text.
  QVERIFY(dialog.contentLabel()->openExternalLinks());
  QVERIFY(dialog.contentLabel()->text().contains(QStringLiteral("<a href=\"https://e.org\">x</a>")));

  // The click is queued on a zero timer so it runs inside the event loop exec starts; a click made
  // before exec would leave exec waiting for input.
  QTimer::singleShot(0, &dialog, [&] {
    dialog.buttonBox()->button(QDialogButtonBox::StandardButton(click))->click();
  });
  dialog.exec();
  QCOMPARE(dialog.choice(), choice);
}

// Escape rejects the dialog, which must map to kCancel; with hyperlinksEnabled left at its default
// the label does not open links.
void PlatformTest::taskDialogEscapeCountsAsCancel() {
  TaskDialogRequest request;
  request.buttons = DialogButtons::kYesNoCancel;
  TaskDialog dialog(request, nullptr);
  QTimer::singleShot(0, &dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
  dialog.exec();
  QCOMPARE(dialog.choice(), DialogChoice::kCancel);
  QVERIFY(!dialog.contentLabel()->openExternalLinks());
}

// Buttons renamed for what they do still answer the choice they stand for;
// the button found by its caption is the one clicked.
void PlatformTest::taskDialogNamedButtonsAnswerTheirChoice() {
  // Each choice gets a caption; the loop builds one dialog per choice, finds the button by that
  // caption and expects its click to return that choice, so a swapped mapping fails at least one
  // pass.
  const std::map<DialogChoice, QString> names = {{DialogChoice::kYes, QStringLiteral("Fast scan")},
                                                 {DialogChoice::kNo, QStringLiteral("Slow scan")},
                                                 {DialogChoice::kCancel, QStringLiteral("Cancel")}};
  for (const auto& [choice, name] : names) {
    TaskDialogRequest request;
    request.buttons = DialogButtons::kYesNoCancel;
    request.buttonTexts = names;
    TaskDialog dialog(request, nullptr);

    QStringList captions;
    QAbstractButton* named = nullptr;
    for (QAbstractButton* button : dialog.buttonBox()->buttons()) {
      captions << button->text();
      if (button->text() == name) named = button;
    }
    // Sorting makes the check independent of the order the button box lays its buttons out in.
    captions.sort();
    QCOMPARE(captions, (QStringList{"Cancel", "Fast scan", "Slow scan"}));
    QVERIFY(named != nullptr);
    QTimer::singleShot(0, &dialog, [named] { named->click(); });
    dialog.exec();
    QCOMPARE(dialog.choice(), choice);
  }
}

void PlatformTest::progressWindowShowsTextAndReportsCancel() {
  ProgressRequest request;
  request.windowTitle = QStringLiteral("Recovering the index table");
  request.text = QStringLiteral("Fast scan for frames...");
  // A zero delay makes the window visible at the first Update instead of after a wait.
  request.showAfterMs = 0;
  {
    WidgetProgressWindow window(request, nullptr);
    // While the window exists the application's override cursor is the busy cursor; the check
    // after the block shows it is gone again once the window is destroyed.
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    // Update returns true while nothing was cancelled; the text goes to the label as given, line
    // break included, and the number becomes the dialog's value.
    QVERIFY(window.Update(QStringLiteral("1.0 MB of 4.0 MB scanned\n3 frames found"), 250));
    QProgressDialog& dialog = window.dialog();
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.windowTitle(), request.windowTitle);
    QCOMPARE(dialog.labelText(), QStringLiteral("1.0 MB of 4.0 MB scanned\n3 frames found"));
    QCOMPARE(dialog.value(), 250);
    QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);

    QPushButton* cancel = dialog.findChild<QPushButton*>();
    QVERIFY(cancel != nullptr);
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    cancel->click();
    // Once cancelled, each later Update returns false, so a scanning loop can stop at its next
    // report.
    QVERIFY(!window.Update(QStringLiteral("2.0 MB of 4.0 MB scanned\n6 frames found"), 500));
    QVERIFY(!window.Update(QStringLiteral("3.0 MB of 4.0 MB scanned\n9 frames found"), 750));
  }
  QVERIFY(QApplication::overrideCursor() == nullptr);
}

void PlatformTest::timerExpiryCallsHandlerWithItsId() {
  QList<int> expired;
  // The set calls this one handler with the id of whichever timer expired.
  WindowTimerSet timers([&](int id) { expired << id; });
  timers.SetTimer(4096, 0);
  timers.SetTimer(4096, 0);  // restarts, does not add a second timer
  QVERIFY(timers.IsRunning(4096));
  // QTRY_VERIFY spins the event loop until the zero-period timer has fired at least twice, showing
  // it repeats rather than firing once.
  QTRY_VERIFY(expired.size() >= 2);
  timers.KillTimer(4096);
  QVERIFY(!timers.IsRunning(4096));
  // A zero-period timer that still ran would expire on every pass.
  const auto before = expired.size();
  for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
  QCOMPARE(expired.size(), before);
  // Every expiry carried id 4096, so the restart never produced another timer.
  QVERIFY(std::all_of(expired.begin(), expired.end(), [](int id) { return id == 4096; }));
  timers.KillTimer(12345);  // unknown ids are ignored
}

void PlatformTest::timerKilledByItsOwnHandlerStops() {
  int expiries = 0;
  WindowTimerSet* self = nullptr;
  // The handler kills its own timer from inside the expiry; self is filled in after construction
  // because the lambda cannot name timers before it exists.
  WindowTimerSet timers([&](int id) {
    ++expiries;
    self->KillTimer(id);
  });
  self = &timers;
  timers.SetTimer(7, 0);
  QTRY_COMPARE(expiries, 1);
  for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
  // Exactly one expiry, and none during three more passes.
  QCOMPARE(expiries, 1);
  QVERIFY(!timers.IsRunning(7));
}

void PlatformTest::recentFileListKeepsNewestFirst() {
  // The list holds at most four entries, newest first, and emits changed on each Add.
  RecentFileList list(4);
  QSignalSpy changes(&list, &RecentFileList::changed);
  for (const char* path : {"/r/a.adv", "/r/b.adv", "/r/c.adv", "/r/d.adv", "/r/e.adv", "/r/c.adv"}) list.Add(path);
  // Trace: after a to e the list is e, d, c, b, with a dropped at capacity 4; adding c again moves
  // it to the front instead of repeating it, giving c, e, d, b.
  QCOMPARE(list.entries(), (QStringList{"/r/c.adv", "/r/e.adv", "/r/d.adv", "/r/b.adv"}));
  // Six Adds give six changed signals, the repeat included.
  QCOMPARE(changes.size(), 6);

  list.Add(QStringLiteral("relative.adv"));
  // A relative path is stored made absolute against the current directory; the list stays at four,
  // so b drops off the end.
  QCOMPARE(list.entries().first(), QFileInfo(QStringLiteral("relative.adv")).absoluteFilePath());
  QCOMPARE(list.entries().size(), 4);
  list.Remove(0);
  // Index 9 is past the end and changes nothing; Remove(0) above dropped the newest entry.
  list.Remove(9);
  QCOMPARE(list.entries(), (QStringList{"/r/c.adv", "/r/e.adv", "/r/d.adv"}));
}

void PlatformTest::recentFileListLoadsAtMostCapacity() {
  QTemporaryDir folder;
  QSettings settings(folder.filePath("recent.ini"), QSettings::IniFormat);
  const QStringList stored = {"/r/1.adv", "", "/r/1.adv", "/r/3.adv", "/r/4.adv", "/r/5.adv", "/r/6.adv"};
  // Seven values are stored under File1 to File7, more than the list's capacity of four.
  for (int i = 0; i < stored.size(); ++i) settings.setValue(QStringLiteral("Recent File List/File%1").arg(i + 1), stored[i]);

  RecentFileList list(4);
  list.Load(settings);
  // Only File1 to File4 count; the gap and the repeat drop out.
  QCOMPARE(list.entries(), (QStringList{"/r/1.adv", "/r/3.adv"}));

  // Save writes only the kept entries, numbered from File1 with no gaps, and the stale File3 to
  // File7 keys are gone, so childKeys lists just File1 and File2.
  list.Save(settings);
  settings.beginGroup(QStringLiteral("Recent File List"));
  QCOMPARE(settings.childKeys(), (QStringList{"File1", "File2"}));
}

void PlatformTest::commandLine_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("file");
  QTest::addColumn<bool>("help");
  QTest::addColumn<bool>("failed");
  // Each row gives the arguments, program name first, then the file, the help flag and whether an
  // error is expected.
  QTest::newRow("nothing") << QStringList{"p"} << "" << false << false;
  QTest::newRow("a file") << QStringList{"p", "/r/a.adv"} << "/r/a.adv" << false << false;
  QTest::newRow("help") << QStringList{"p", "--help"} << "" << true << false;
  // After -- an argument starting with a dash is a file name, not an option.
  QTest::newRow("dash file after --") << QStringList{"p", "--", "-odd.adv"} << "-odd.adv" << false << false;
  QTest::newRow("unknown option") << QStringList{"p", "--frobnicate"} << "" << false << true;
  // A second file is an error, yet the first one is still kept as fileName.
  QTest::newRow("two files") << QStringList{"p", "a.adv", "b.adv"} << "a.adv" << false << true;
}

void PlatformTest::commandLine() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, file);
  QFETCH(bool, help);
  QFETCH(bool, failed);
  const CommandLineInfo info = CommandLineInfo::Parse(arguments);
  QCOMPARE(info.fileName, file);
  QCOMPARE(info.showHelp, help);
  QCOMPARE(!info.error.isEmpty(), failed);
}

void PlatformTest::helpNamesEveryRecordingFormat() {
  const QString help = CommandLineInfo::HelpText(QStringLiteral("tavrin-video-tools"));
  // The help begins with a usage line naming the program it was given.
  QVERIFY(help.startsWith(QStringLiteral("Usage: tavrin-video-tools [RECORDING]\n")));
  for (const QString named : {"ADV", "SER", "FITS", ".adv", ".ser", ".fit", ".fits", ".fts"}) {
    // QVERIFY2 prints the missing name when this check fails.
    QVERIFY2(help.contains(named), qPrintable(named));
  }
}

void PlatformTest::userImagesAreSplitIntoButtons() {
  QTemporaryDir folder;
  // The strip is 53 pixels wide: three 16-pixel cells plus 5 columns too few for a button.
  QImage strip(16 * 3 + 5, 15, QImage::Format_RGB32);  // a partial fourth cell is ignored
  strip.fill(Qt::black);
  // x = 19 is column 3 of the second cell, so only image 1 has red at (3, 7) and image 0 stays
  // black.
  for (int y = 0; y < 15; ++y) strip.setPixelColor(16 + 3, y, Qt::red);
  const QString path = folder.filePath(UserToolBarImages::kFileName);
  QVERIFY(strip.save(path, "BMP"));

  UserToolBarImages images;
  QVERIFY(images.Load(path, QSize(16, 15)));
  QCOMPARE(images.images().size(), 3);
  QCOMPARE(images.images()[1].toImage().pixelColor(3, 7), QColor(Qt::red));
  QCOMPARE(images.images()[0].toImage().pixelColor(3, 7), QColor(Qt::black));
}

void PlatformTest::userImagesRejectedWhenUnfit_data() {
  QTest::addColumn<QByteArray>("bytes");
  // Its 10 rows are fewer than the 15 a button needs.
  QImage low(64, 10, QImage::Format_RGB32);
  low.fill(Qt::blue);
  QByteArray lowBytes;
  QBuffer buffer(&lowBytes);
  buffer.open(QIODevice::WriteOnly);
  low.save(&buffer, "BMP");
  QTest::newRow("lower than a button") << lowBytes;
  QTest::newRow("not an image") << QByteArray("BM this is not a bitmap");
  // One byte over kMaxFileBytes, refused by size before any decoding.
  QTest::newRow("larger than the limit") << QByteArray(UserToolBarImages::kMaxFileBytes + 1, 'B');
  // A bitmap header claiming 100000 x 100000 pixels in a few bytes.
  QByteArray forged("BM", 2);
  forged.append(QByteArray::fromHex("3600000000000000360000002800000060ae0a0060ae0a00010018000000000000000000"));
  forged.append(QByteArray(64, '\0'));
  QTest::newRow("forged huge size") << forged;
}

void PlatformTest::userImagesRejectedWhenUnfit() {
  QFETCH(QByteArray, bytes);
  QTemporaryDir folder;
  const QString path = folder.filePath(UserToolBarImages::kFileName);
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  file.close();

  UserToolBarImages images;
  // A failed Load leaves the set empty, and a file that does not exist fails the same way.
  QVERIFY(!images.Load(path, QSize(16, 15)));
  QVERIFY(images.isEmpty());
  QVERIFY(!images.Load(folder.filePath("missing.bmp"), QSize(16, 15)));
}

void PlatformTest::saveDialogAcceptsNewNames_data() {
  QTest::addColumn<bool>("confirmOverwrite");
  // Both rows check that confirmOverwrite reaches the dialog as the inverse DontConfirmOverwrite
  // option.
  QTest::newRow("asks before overwriting") << true;
  QTest::newRow("leaves the question to the caller") << false;
}

void PlatformTest::saveDialogAcceptsNewNames() {
  QFETCH(bool, confirmOverwrite);
  FileDialogRequest request;
  request.defaultSuffix = QStringLiteral("ser");
  request.confirmOverwrite = confirmOverwrite;
  QFileDialog dialog;
  WidgetUserPrompt::ConfigureSaveDialog(dialog, request);
  // Any name, existing or new: a save dialog limited to existing files could
  // never name a new target.
  QCOMPARE(dialog.fileMode(), QFileDialog::AnyFile);
  QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
  // The suffix is given without a dot and kept as given.
  QCOMPARE(dialog.defaultSuffix(), QStringLiteral("ser"));
  QCOMPARE(dialog.testOption(QFileDialog::DontConfirmOverwrite), !confirmOverwrite);
}

QTEST_MAIN(PlatformTest)
#include "PlatformTest.moc"
