// The Open dialog as the user sees it: the file types it offers, and which
// files of a folder each of them lists, whatever the case of their names.

#include <QAbstractItemModel>
#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QTemporaryDir>
#include <QtTest>

#include "FileDialogRequest.h"
#include "OpenFileFilters.h"
#include "WidgetUserPrompt.h"

namespace {

const QString kRecordings = QStringLiteral("Recordings (*.adv *.ser *.fit *.fits *.fts)");

// A night's files as cameras and capture programs name them, upper case
// included, and two that are no recording.
const QStringList kAdv = {"occultation.adv", "LUNAR.ADV"};
const QStringList kSer = {"jupiter.ser", "SATURN.SER"};
const QStringList kFits = {"m42.fits", "M42.FIT", "m42_00001.fts", "flat.FTS"};
const QStringList kOthers = {"notes.txt", "m42.fits.gz"};

QStringList Sorted(QStringList names) {
  names.sort();
  return names;
}

// The files the dialog's list shows as choosable.
QStringList Listed(const QFileDialog& dialog) {
  const auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
  if (list == nullptr || list->model() == nullptr) return {QStringLiteral("<no list view>")};
  const QAbstractItemModel& model = *list->model();
  QStringList names;
  for (int row = 0; row < model.rowCount(list->rootIndex()); ++row) {
    const QModelIndex index = model.index(row, 0, list->rootIndex());
    if (model.flags(index).testFlag(Qt::ItemIsEnabled)) names << index.data().toString();
  }
  return Sorted(names);
}

}  // namespace

class OpenDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void recordingsComeFirstThenEachFormat();
  void eachTypeListsItsFiles_data();
  void eachTypeListsItsFiles();

 private:
  QTemporaryDir folder_;
};

void OpenDialogTest::initTestCase() {
  QVERIFY(folder_.isValid());
  for (const QString& name : kAdv + kSer + kFits + kOthers) {
    QFile file(folder_.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
  }
}

void OpenDialogTest::recordingsComeFirstThenEachFormat() {
  FileDialogRequest request;
  request.filters = OpenFileFilters::Joined();
  QFileDialog dialog;
  WidgetUserPrompt::ConfigureOpenDialog(dialog, request);
  QCOMPARE(dialog.nameFilters(), (QStringList{kRecordings, "ADV recordings (*.adv)", "SER videos (*.ser)",
                                              "FITS images (*.fit *.fits *.fts)", "All files (*)"}));
  QCOMPARE(dialog.selectedNameFilter(), kRecordings);
  QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFile);
  QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);
}

void OpenDialogTest::eachTypeListsItsFiles_data() {
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QStringList>("listed");
  QTest::newRow("recordings") << kRecordings << Sorted(kAdv + kSer + kFits);
  QTest::newRow("ADV") << "ADV recordings (*.adv)" << Sorted(kAdv);
  QTest::newRow("SER") << "SER videos (*.ser)" << Sorted(kSer);
  QTest::newRow("FITS") << "FITS images (*.fit *.fits *.fts)" << Sorted(kFits);
  QTest::newRow("all") << "All files (*)" << Sorted(kAdv + kSer + kFits + kOthers);
}

// The program's own dialog, as under a desktop without a file dialog of its
// own: it must match LUNAR.ADV with *.adv, or upper-case names need patterns
// of their own.
void OpenDialogTest::eachTypeListsItsFiles() {
  QFETCH(QString, filter);
  QFETCH(QStringList, listed);
  FileDialogRequest request;
  request.filters = OpenFileFilters::Joined();
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  WidgetUserPrompt::ConfigureOpenDialog(dialog, request);
  dialog.setDirectory(folder_.path());
  dialog.selectNameFilter(filter);
  QCOMPARE(dialog.selectedNameFilter(), filter);
  dialog.show();
  // The folder is read on a thread of the dialog's own.
  QTRY_COMPARE(Listed(dialog), listed);
}

QTEST_MAIN(OpenDialogTest)
#include "OpenDialogTest.moc"
