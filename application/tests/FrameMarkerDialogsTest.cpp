// The frame markers window as the user drives it: its width following the
// selection, the list of entries, the details panel's controls and edits,
// and the Tools command that shows it.

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

#include "AdvFile.h"
#include "IMarkedVideo.h"
#include "AdvFixtures.h"
#include "AdvResult.h"
#include "CDlgFrameMarkerDetails.h"
#include "CDlgFrameMarkerList.h"
#include "CDlgFrameMarkerListEntry.h"
#include "CDlgFrameMarkers.h"
#include "COrbicastApp.h"
#include "COrbicastDoc.h"
#include "CommandIds.h"
#include "FileAccess.h"
#include "FrameMarker.h"
#include "FrameMarkerService.h"
#include "NotificationReceiver.h"
#include "NotificationService.h"
#include "NotificationTopics.h"
#include "ScriptedPrompt.h"
#include "TestSettings.h"

using libtavrinfile::FrameMarker;
using libtavrinfile::FrameMarkerService;
using libtavrinfile::FramePosition;

namespace {

// The number of frames in the fixture file written once for the whole run. Tests use it as the
// expected end of a range ("Frames 5 - 300", "of 300") and as the last frame passed to
// SetPosition.
constexpr int kFrames = 300;

// Records the marker topics published on a bus, in order.
class TopicRecorder : public libtavrinbase::NotificationReceiver {
 public:
  // Subscribes to the two marker topics only in the constructor, so topics published before the
  // recorder exists are not recorded.
  explicit TopicRecorder(libtavrinbase::NotificationService& bus) : bus_(bus) {
    bus_.Subscribe(this, libtavrinbase::kTopicSelectedFrameMarkerChanged);
    bus_.Subscribe(this, libtavrinbase::kTopicFrameMarkerListChanged);
  }
  // Unsubscribes on destruction, so the bus, which outlives each recorder, never calls back into a
  // destroyed object.
  ~TopicRecorder() { bus_.Unsubscribe(this); }
  // Keeps every delivered topic in arrival order and ignores the payload, so tests compare only
  // the sequence of topics.
  void OnNotification(std::string topic, const void*) override { topics.push_back(topic); }
  std::vector<std::string> topics;

 private:
  // A reference, so the bus must outlive the recorder.
  libtavrinbase::NotificationService& bus_;
};

// Looks up the entry's three labels by object name and returns their texts in a fixed order: name,
// figure description (type, size, colour), and frame range.
QStringList EntryTexts(const CDlgFrameMarkerListEntry& entry) {
  return {entry.findChild<QLabel*>("markerName")->text(), entry.findChild<QLabel*>("markerInfo")->text(),
          entry.findChild<QLabel*>("markerFrames")->text()};
}

// Takes the first text, the name, of each entry in list order, so a whole list can be compared in
// one QCOMPARE.
QStringList EntryNames(const CDlgFrameMarkerList& list) {
  QStringList names;
  for (const CDlgFrameMarkerListEntry* entry : list.entries()) names << EntryTexts(*entry)[0];
  return names;
}

// Builds a vertical wheel event at local point (5, 5) with an angle delta of (0, angle). It sends
// the event synchronously, without depending on where the real pointer is. One call with -120 is
// one notch toward the end of the list.
void Wheel(QWidget& target, int angle) {
  QWheelEvent event(QPointF(5, 5), target.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, angle), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&target, &event);
}

// Replaces the whole text as a paste over a selection does.
void Retype(QLineEdit& edit, const QString& text) {
  // Selecting everything first makes the next keystroke replace the whole text, so the edit's
  // change handling runs on each typed character as it would for a user.
  edit.selectAll();
  // An empty text cannot be typed, so a single Backspace over the selection clears the field
  // instead, and the handlers see an empty string.
  if (text.isEmpty()) {
    QTest::keyClick(&edit, Qt::Key_Backspace);
  } else {
    QTest::keyClicks(&edit, text);
  }
}

}  // namespace

// Drives the markers window with a bus and service made for each test, plus one test that uses the
// whole application and its process-wide service.
class FrameMarkerDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before every test: writes the fixture file and opens the FileAccess that each test's
  // AdvFile then reads through.
  void initTestCase();
  // Runs before each test and rebuilds the bus, service, file, video adapter and a shown dialog,
  // so no state carries over between tests.
  void init();
  void cleanup();

  void widthFollowsTheSelection();
  void threeMarkersAreNamedInOrderAndSelected();
  void entriesHighlightAndToggleTheSelection();
  void listIsRebuiltOnListChange();
  void deletingPublishesSelectionThenList();
  void detailsShowTheSelectedMarker();
  void detailsHandlersChangeTheMarker();
  void detailsWithoutFileAreDisabled();
  void tabVisitsTheControlsTopToBottom();
  void rangeEditsStoreAndShowClampedValues_data();
  void rangeEditsStoreAndShowClampedValues();
  void positionEditsTakeTheLeadingNumber_data();
  void positionEditsTakeTheLeadingNumber();
  void typedPositionIsCleanedUp();
  void listScrollsToItsLastEntryAndNoFurther();
  void windowLeavesNoSubscriptionOrMarkerBehind();
  void menuCommandShowsOneWindowAndRebindsTheService();

 private:
  // Goes through the dialog, as the add button does. It returns whatever the service now reports
  // as selected, which the tests rely on being the new marker.
  FrameMarker* Add() {
    dialog_->AddMarker();
    return service_->Selected();
  }
  // Reads by zero-based index, so index 11 gives frame number 12, matching how index 4 gives frame
  // 5 in init. Publishing kTopicFrameChanged afterwards is what the details panel is expected to
  // follow, as the position edits change once it is sent.
  void ReadFrame(int index) {
    QVERIFY(file_->ReadFrame(access_, index).ok());
    bus_->Publish(libtavrinbase::kTopicFrameChanged);
  }
  CDlgFrameMarkerDetails& details() { return *dialog_->details(); }
  template <typename T>
  T& Control(const char* name) {
    T* control = dialog_->details()->findChild<T*>(QString::fromLatin1(name));
    Q_ASSERT(control != nullptr);
    return *control;
  }

  // Holds the fixture file for the whole run; QTemporaryDir removes the folder and its contents
  // when it is destroyed.
  QTemporaryDir folder_;
  QString path_;
  // The opened file as the video the markers belong to: its frame count
  // and the frame it read last.
  class FileVideo : public libtavrinfile::IMarkedVideo {
   public:
    // Keeps only a reference, so the AdvFile must outlive the adapter. Init creates the adapter
    // after the file and replaces both in each test.
    explicit FileVideo(const AdvFile& file) : file_(file) {}
    // The fixture's frame count narrowed to 32 bits; for this file it is kFrames.
    int32_t MarkedFrameCount() const override { return static_cast<int32_t>(file_.frameCount()); }
    // Gives the frameIndex of the frame the file read last, or nullopt before any frame has been
    // read.
    std::optional<int32_t> ShownFrameIndex() const override {
      const AdvFrame* frame = file_.currentFrame();
      return frame != nullptr ? std::optional<int32_t>(frame->frameIndex) : std::nullopt;
    }

   private:
    const AdvFile& file_;
  };

  // Opened once in initTestCase and shared by every test's freshly made AdvFile.
  FileAccess access_;
  std::unique_ptr<AdvFile> file_;
  std::unique_ptr<FileVideo> video_;
  std::unique_ptr<libtavrinbase::NotificationService> bus_;
  std::unique_ptr<FrameMarkerService> service_;
  std::unique_ptr<CDlgFrameMarkers> dialog_;
};

void FrameMarkerDialogsTest::initTestCase() {
  QVERIFY(folder_.isValid());
  path_ = folder_.filePath("long.adv");
  // Writes kFrames frames, which is the total the frame-count label and range clamping are checked
  // against.
  QVERIFY(AdvFixtures::WriteGood(path_, kFrames));
  // encodeName converts the path to the local 8-bit encoding before it is handed over as a
  // std::string.
  QVERIFY(access_.OpenForReading(QFile::encodeName(path_).toStdString()));
}

void FrameMarkerDialogsTest::init() {
  // A bus and service of the test's own, so that nothing else in the
  // process hears or changes these markers.
  bus_ = std::make_unique<libtavrinbase::NotificationService>();
  // Built on the test's own bus, so only the dialog made below hears its topics.
  service_ = std::make_unique<FrameMarkerService>(*bus_);
  file_ = std::make_unique<AdvFile>();
  // The header is read before any frame, and each test reads it again on its new AdvFile.
  QVERIFY(file_->ReadHeader(access_).ok());
  QVERIFY(file_->ReadFrame(access_, 4).ok());  // frame number 5
  video_ = std::make_unique<FileVideo>(*file_);
  // Binds the service to the adapter; new markers then take their first frame from the frame
  // shown, which here is 5.
  service_->SetFile(video_.get());
  dialog_ = std::make_unique<CDlgFrameMarkers>(*service_);
  dialog_->show();
  // Waiting until the window is exposed makes the later width, geometry and visibility checks run
  // on a laid-out window.
  QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
}

// The dialog goes first, then the service it was built on, then the bus the service publishes to.
// file_ and video_ stay until the next init replaces them.
void FrameMarkerDialogsTest::cleanup() {
  dialog_.reset();
  service_.reset();
  bus_.reset();
}

void FrameMarkerDialogsTest::widthFollowsTheSelection() {
  const int narrow = dialog_->WidthWithoutSelection();
  const int wide = dialog_->WidthWithSelection();
  QVERIFY(narrow < wide);
  // Equal width, minimum and maximum means the user can never drag the width away from what the
  // selection decides.
  auto checkWidth = [&](int expected) {
    QCOMPARE(dialog_->width(), expected);
    QCOMPARE(dialog_->minimumWidth(), expected);
    QCOMPARE(dialog_->maximumWidth(), expected);
  };

  // Only the list shows.
  checkWidth(narrow);
  QVERIFY(dialog_->list()->geometry().right() < narrow);
  QVERIFY(!dialog_->details()->isVisible());

  FrameMarker* first = Add();
  checkWidth(wide);
  QVERIFY(dialog_->details()->isVisible());
  QVERIFY(dialog_->details()->geometry().right() < wide);
  // The details panel sits wholly to the right of the list, inside the wider window.
  QVERIFY(dialog_->details()->x() > dialog_->list()->geometry().right());

  // From one selected marker to another changes nothing.
  Add();
  service_->SelectMarker(first);
  checkWidth(wide);

  // A null selection returns the window to the narrow width and hides the panel.
  service_->SelectMarker(nullptr);
  checkWidth(narrow);
  QVERIFY(!dialog_->details()->isVisible());

  // The height stays the user's, and the list follows it.
  const QWidget& list = *dialog_->list();
  dialog_->resize(narrow, 640);
  QCOMPARE(dialog_->height(), 640);
  // The gap under the list is measured at a height of 640, then expected to stay the same at 500.
  // The list alone takes up the 140-pixel change.
  const int margin = 640 - (list.y() + list.height());
  QVERIFY(margin >= 0 && margin < 20);
  dialog_->resize(narrow, 500);
  QCOMPARE(list.height(), 500 - list.y() - margin);
  QCOMPARE(list.y(), dialog_->listArea().y());
  QCOMPARE(dialog_->width(), narrow);
}

void FrameMarkerDialogsTest::threeMarkersAreNamedInOrderAndSelected() {
  for (int n = 1; n <= 3; ++n) {
    // Uses the real button, so the add path is the same one the user takes.
    dialog_->addButton()->click();
    FrameMarker* made = service_->Selected();
    QVERIFY(made != nullptr);
    QCOMPARE(service_->Markers().size(), size_t(n));
    QCOMPARE(service_->Markers().back(), made);
    QCOMPARE(QString::fromStdString(made->Name()), QStringLiteral("New Frame Marker %1").arg(n));
    // Shown from the current frame on, as a Medium Yellow Circle.
    QCOMPARE(made->FirstFrame(), 5);
    // A last frame of 0 is shown as the video's end, as the "Frames 5 - 300" text below shows.
    QCOMPARE(made->LastFrame(), 0);
    QCOMPARE(made->Type(), int(FrameMarker::kCircle));
    QCOMPARE(made->Size(), int(FrameMarker::kMedium));
    QCOMPARE(made->Color(), int(FrameMarker::kYellow));
    QCOMPARE(made->Opacity(), 100);
  }
  QCOMPARE(EntryNames(*dialog_->list()),
           (QStringList{"New Frame Marker 1", "New Frame Marker 2", "New Frame Marker 3"}));
  QCOMPARE(EntryTexts(*dialog_->list()->entries()[0]),
           (QStringList{"New Frame Marker 1", "Circle Medium Yellow", "Frames 5 - 300"}));

  // Without a file a new marker starts at frame 1.
  service_->SetFile(nullptr);
  // With no file the end is shown as 0 too, since there is no frame count to stand in for it.
  QCOMPARE(Add()->FirstFrame(), 1);
  QCOMPARE(EntryTexts(*dialog_->list()->entries()[3])[2], QStringLiteral("Frames 1 - 0"));
}

void FrameMarkerDialogsTest::entriesHighlightAndToggleTheSelection() {
  FrameMarker* first = Add();
  Add();
  Add();
  const std::vector<CDlgFrameMarkerListEntry*>& entries = dialog_->list()->entries();
  auto highlights = [&] {
    QList<bool> on;
    for (const CDlgFrameMarkerListEntry* entry : entries) on << entry->highlighted();
    return on;
  };
  // Each Add selects its new marker, so only the newest entry is highlighted.
  QCOMPARE(highlights(), (QList<bool>{false, false, true}));

  QTest::mouseClick(entries[0], Qt::LeftButton);
  QCOMPARE(service_->Selected(), first);
  QCOMPARE(highlights(), (QList<bool>{true, false, false}));
  // The highlighted entry paints a white background; the others keep the list's own window colour.
  QCOMPARE(entries[0]->palette().color(QPalette::Window), QColor(Qt::white));
  QVERIFY(entries[1]->palette().color(QPalette::Window) == dialog_->list()->palette().color(QPalette::Window));

  // A second click on the selected entry clears the selection.
  QTest::mouseClick(entries[0], Qt::LeftButton);
  QVERIFY(service_->Selected() == nullptr);
  QCOMPARE(highlights(), (QList<bool>{false, false, false}));
  QCOMPARE(dialog_->width(), dialog_->WidthWithoutSelection());
  QVERIFY(!Control<QLineEdit>("nameEdit").isEnabled());
  QVERIFY(Control<QLineEdit>("nameEdit").text().isEmpty());
  QVERIFY(Control<QLineEdit>("xEdit").text().isEmpty());
  QVERIFY(Control<QLineEdit>("rangeStartEdit").text().isEmpty());
  QVERIFY(Control<QLabel>("frameCountLabel").text().isEmpty());

  // A right click selects nothing.
  QTest::mouseClick(entries[1], Qt::RightButton);
  QVERIFY(service_->Selected() == nullptr);
}

void FrameMarkerDialogsTest::listIsRebuiltOnListChange() {
  // Markers made elsewhere reach the list through the service's topics.
  FrameMarker a(*service_), b(*service_), c(*service_);
  a.SetName("a");
  b.SetName("b");
  c.SetName("c");
  for (FrameMarker* marker : {&a, &b, &c}) service_->AddMarker(marker);
  CDlgFrameMarkerList& list = *dialog_->list();
  QCOMPARE(EntryNames(list), (QStringList{"a", "b", "c"}));
  for (size_t i = 0; i < list.entries().size(); ++i) {
    // Entries are stacked without gaps, with entry i at i times the entry height.
    QCOMPARE(list.entries()[i]->y(), int(i) * list.entries()[0]->height());
  }

  // A marker's own change refreshes its entry: name decoded from UTF-8,
  // figure names, an open start read as frame 1.
  b.SetName("\xC3\x9C" "ber");
  b.SetType(FrameMarker::kText);
  b.SetSize(FrameMarker::kLarge);
  b.SetColor(FrameMarker::kGreen);
  // The first frame was never set, so its open start is shown as frame 1.
  b.SetLastFrame(250);
  QCOMPARE(EntryTexts(*list.entries()[1]), (QStringList{QStringLiteral("\u00DCber"), "Text Large Green", "Frames 1 - 250"}));
  // A colour number outside the known colours is shown as "?".
  c.SetColor(7);
  QCOMPARE(EntryTexts(*list.entries()[2])[1], QStringLiteral("Circle Medium ?"));

  // Taking out a marker that is not selected keeps the selected one's
  // entry highlighted in the rebuilt list.
  service_->SelectMarker(&c);
  // Removing a marker publishes a list change, which rebuilds the entries from the top.
  service_->RemoveMarker(&a);
  QCOMPARE(EntryNames(list), (QStringList{QStringLiteral("\u00DCber"), "c"}));
  QVERIFY(!list.entries()[0]->highlighted());
  QVERIFY(list.entries()[1]->highlighted());
  QCOMPARE(list.entries()[0]->y(), 0);
  service_->RemoveMarker(&b);
  service_->RemoveMarker(&c);
  // The list empties once all three stack markers are removed, before they are destroyed.
  QVERIFY(list.entries().empty());
}

void FrameMarkerDialogsTest::deletingPublishesSelectionThenList() {
  Add();
  FrameMarker* second = Add();
  Add();
  service_->SelectMarker(second);
  // Made after the setup so that only the topics the delete causes are recorded.
  TopicRecorder recorder(*bus_);

  QTest::mouseClick(&Control<QPushButton>("deleteButton"), Qt::LeftButton);

  // The selection change must arrive before the list change.
  QCOMPARE(recorder.topics, (std::vector<std::string>{std::string(libtavrinbase::kTopicSelectedFrameMarkerChanged),
                                                      std::string(libtavrinbase::kTopicFrameMarkerListChanged)}));
  QVERIFY(service_->Selected() == nullptr);
  QCOMPARE(EntryNames(*dialog_->list()), (QStringList{"New Frame Marker 1", "New Frame Marker 3"}));
  QCOMPARE(dialog_->width(), dialog_->WidthWithoutSelection());

  // Without a selection the button does nothing.
  recorder.topics.clear();
  // click() with nothing selected checks that the button handler itself does nothing, not just
  // that the button is disabled.
  Control<QPushButton>("deleteButton").click();
  QVERIFY(recorder.topics.empty());
  QCOMPARE(service_->Markers().size(), size_t{2});
}

void FrameMarkerDialogsTest::detailsShowTheSelectedMarker() {
  FrameMarker* marker = Add();
  marker->SetType(FrameMarker::kText);
  marker->SetSize(FrameMarker::kLarge);
  marker->SetColor(FrameMarker::kGreen);
  marker->SetOpacity(50);
  marker->SetLinkedToTracker(true);
  marker->SetName("Star \xE2\x98\x85");
  marker->SetPosition(5, kFrames, 33, 44);
  // Positions are set from frame 5 and then from frame 10, both up to kFrames. The current frame
  // is 5, so the panel shows the first pair.
  marker->SetPosition(10, kFrames, 70, 80);
  marker->SetFirstFrame(3);
  marker->SetLastFrame(200);

  // The stored UTF-8 name comes back decoded in the edit.
  QCOMPARE(Control<QLineEdit>("nameEdit").text(), QStringLiteral("Star \u2605"));
  QCOMPARE(Control<QComboBox>("typeCombo").currentText(), QStringLiteral("Text"));
  QCOMPARE(Control<QComboBox>("sizeCombo").currentText(), QStringLiteral("Large"));
  QCOMPARE(Control<QComboBox>("colorCombo").currentText(), QStringLiteral("Green"));
  QCOMPARE(Control<QComboBox>("opacityCombo").currentText(), QStringLiteral("50%"));
  QVERIFY(Control<QCheckBox>("linkCheck").isChecked());
  QCOMPARE(Control<QLineEdit>("xEdit").text(), QStringLiteral("33"));
  QCOMPARE(Control<QLineEdit>("yEdit").text(), QStringLiteral("44"));
  QCOMPARE(Control<QLineEdit>("rangeStartEdit").text(), QStringLiteral("3"));
  QCOMPARE(Control<QLineEdit>("rangeEndEdit").text(), QStringLiteral("200"));
  QCOMPARE(Control<QLabel>("frameCountLabel").text(), QStringLiteral("of 300"));
  for (const char* name : {"nameEdit", "xEdit", "yEdit", "rangeStartEdit"}) QVERIFY(Control<QLineEdit>(name).isEnabled());

  // Another current frame shows that frame's position.
  ReadFrame(11);
  QCOMPARE(Control<QLineEdit>("xEdit").text(), QStringLiteral("70"));
  QCOMPARE(Control<QLineEdit>("yEdit").text(), QStringLiteral("80"));

  // Selecting another marker shows its values.
  FrameMarker* plain = Add();
  QCOMPARE(Control<QLineEdit>("nameEdit").text(), QStringLiteral("New Frame Marker 2"));
  QCOMPARE(Control<QComboBox>("colorCombo").currentText(), QStringLiteral("Yellow"));
  QCOMPARE(Control<QComboBox>("opacityCombo").currentText(), QStringLiteral("100%"));
  QVERIFY(!Control<QCheckBox>("linkCheck").isChecked());
  QCOMPARE(Control<QLineEdit>("xEdit").text(), QStringLiteral("0"));
  // The new marker starts at the current frame, 12, and has no position yet, so x shows 0.
  QCOMPARE(Control<QLineEdit>("rangeStartEdit").text(), QStringLiteral("12"));
  QCOMPARE(Control<QLineEdit>("rangeEndEdit").text(), QStringLiteral("300"));
  QCOMPARE(plain->FirstFrame(), 12);
}

void FrameMarkerDialogsTest::detailsHandlersChangeTheMarker() {
  FrameMarker* marker = Add();
  // Choosing by text keeps the cases independent of item order. setCurrentIndex fires the same
  // change handling a user's choice would.
  auto choose = [&](const char* combo, const char* text) {
    QComboBox& box = Control<QComboBox>(combo);
    const int index = box.findText(QString::fromLatin1(text));
    QVERIFY(index >= 0);
    box.setCurrentIndex(index);
  };
  // The colour list is not in the model's order: Red is its last entry
  // but colour 2.
  struct Case {
    const char* combo;
    const char* text;
    // A pointer to the getter that each case reads back, so one loop checks colour, type, size and
    // opacity.
    int32_t (FrameMarker::*read)() const;
    int32_t expected;
  };
  for (const Case& c : {Case{"colorCombo", "Red", &FrameMarker::Color, FrameMarker::kRed},
                        Case{"colorCombo", "Green", &FrameMarker::Color, FrameMarker::kGreen},
                        Case{"colorCombo", "White", &FrameMarker::Color, FrameMarker::kWhite},
                        Case{"typeCombo", "Crosshairs", &FrameMarker::Type, FrameMarker::kCrosshairs},
                        Case{"typeCombo", "Text", &FrameMarker::Type, FrameMarker::kText},
                        Case{"sizeCombo", "Small", &FrameMarker::Size, FrameMarker::kSmall},
                        Case{"sizeCombo", "Large", &FrameMarker::Size, FrameMarker::kLarge},
                        Case{"opacityCombo", "25%", &FrameMarker::Opacity, 25},
                        Case{"opacityCombo", "75%", &FrameMarker::Opacity, 75}}) {
    choose(c.combo, c.text);
    QCOMPARE((marker->*c.read)(), c.expected);
  }
  // After the last choices (type Text, size Large) the marker reports a picture of this size.
  QCOMPARE(marker->PictureWidth(), 1024);
  QCOMPARE(marker->PictureHeight(), 64);

  QLineEdit& name = Control<QLineEdit>("nameEdit");
  name.selectAll();
  QTest::keyClicks(&name, QStringLiteral("Vega "));
  // insert adds a non-ASCII character in one step, and the marker is expected to hold the name as
  // UTF-8 bytes.
  name.insert(QStringLiteral("\u00E9"));
  QCOMPARE(marker->Name(), std::string("Vega \xC3\xA9"));
  QCOMPARE(EntryTexts(*dialog_->list()->entries()[0])[0], QStringLiteral("Vega \u00E9"));

  QCheckBox& link = Control<QCheckBox>("linkCheck");
  // Each click toggles the box, and the marker follows both ways.
  QTest::mouseClick(&link, Qt::LeftButton);
  QVERIFY(marker->LinkedToTracker());
  QTest::mouseClick(&link, Qt::LeftButton);
  QVERIFY(!marker->LinkedToTracker());
}

void FrameMarkerDialogsTest::detailsWithoutFileAreDisabled() {
  FrameMarker* marker = Add();
  marker->SetOpacity(50);
  // Unbinding the file publishes nothing the panel is relied on to hear, so Refresh is called by
  // hand.
  service_->SetFile(nullptr);
  details().Refresh();
  for (const char* name : {"nameEdit", "xEdit", "yEdit", "rangeStartEdit", "rangeEndEdit"}) {
    QVERIFY2(!Control<QLineEdit>(name).isEnabled(), name);
    QVERIFY2(Control<QLineEdit>(name).text().isEmpty(), name);
  }
  QVERIFY(!Control<QComboBox>("colorCombo").isEnabled());
  // The combo shows its first item while the marker keeps 50, which the next checks confirm.
  QCOMPARE(Control<QComboBox>("opacityCombo").currentIndex(), 0);
  QVERIFY(Control<QLabel>("frameCountLabel").text().isEmpty());
  // Nothing the panel writes while disabled reaches the marker.
  QCOMPARE(marker->Opacity(), 50);
  QCOMPARE(marker->FirstFrame(), 5);
  QCOMPARE(QString::fromStdString(marker->Name()), QStringLiteral("New Frame Marker 1"));
}

void FrameMarkerDialogsTest::tabVisitsTheControlsTopToBottom() {
  Add();
  QStringList visited;
  QWidget* at = dialog_->addButton();
  // Caps of 40 steps and 12 names stop the walk if the focus chain never comes back to the add
  // button.
  for (int step = 0; step < 40 && visited.size() < 12; ++step) {
    at = at->nextInFocusChain();
    if (at == dialog_->addButton()) break;
    // Only named, tab-focusable widgets visible in the window count; unnamed helper widgets in the
    // chain are skipped.
    if ((at->focusPolicy() & Qt::TabFocus) && at->isVisibleTo(dialog_.get()) && !at->objectName().isEmpty()) {
      visited << at->objectName();
    }
  }
  QCOMPARE(visited, (QStringList{"nameEdit", "typeCombo", "sizeCombo", "colorCombo", "opacityCombo", "xEdit", "yEdit",
                                 "linkCheck", "rangeStartEdit", "rangeEndEdit", "deleteButton"}));
  // Return in an edit neither adds nor deletes a marker.
  QVERIFY(!dialog_->addButton()->autoDefault());
  // With autoDefault off, Return pressed in a line edit clicks neither button, so the marker count
  // stays at one.
  QVERIFY(!Control<QPushButton>("deleteButton").autoDefault());
  QTest::keyClick(&Control<QLineEdit>("xEdit"), Qt::Key_Return);
  QCOMPARE(service_->Markers().size(), size_t{1});
}

void FrameMarkerDialogsTest::rangeEditsStoreAndShowClampedValues_data() {
  QTest::addColumn<QString>("edit");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("stored");
  QTest::addColumn<QString>("shown");
  // An emptied start and a typed 1 both store 0, the open start, and both show it as 1.
  QTest::newRow("start emptied") << "rangeStartEdit" << "" << 0 << "1";
  QTest::newRow("start 1") << "rangeStartEdit" << "1" << 0 << "1";
  QTest::newRow("start 42") << "rangeStartEdit" << "42" << 42 << "42";
  // A start past the video's end is clamped to kFrames: 500 becomes 300.
  QTest::newRow("start past the end") << "rangeStartEdit" << "500" << kFrames << "300";
  // An end at or past the last frame stores 0, meaning the end of the video, and shows 300; 299 is
  // kept as typed.
  QTest::newRow("end 3000") << "rangeEndEdit" << "3000" << 0 << "300";
  QTest::newRow("end 300") << "rangeEndEdit" << "300" << 0 << "300";
  QTest::newRow("end 299") << "rangeEndEdit" << "299" << 299 << "299";
  QTest::newRow("end emptied") << "rangeEndEdit" << "" << 0 << "300";
}

void FrameMarkerDialogsTest::rangeEditsStoreAndShowClampedValues() {
  QFETCH(QString, edit);
  QFETCH(QString, typed);
  QFETCH(int, stored);
  QFETCH(QString, shown);
  FrameMarker* marker = Add();
  // The row's edit name is converted to Latin-1 for the object-name lookup.
  QLineEdit& field = Control<QLineEdit>(edit.toLatin1().constData());

  Retype(field, typed);

  QCOMPARE(edit == "rangeStartEdit" ? marker->FirstFrame() : marker->LastFrame(), stored);
  QCOMPARE(field.text(), shown);
  // A text the panel replaced is selected whole, ready to be typed over.
  if (shown != typed) QCOMPARE(field.selectedText(), shown);
}

void FrameMarkerDialogsTest::positionEditsTakeTheLeadingNumber_data() {
  QTest::addColumn<QString>("edit");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("x");
  QTest::addColumn<int>("y");
  QTest::newRow("x 12a") << "xEdit" << "12a" << 12 << 44;
  QTest::newRow("x blanks and sign") << "xEdit" << "  -7 px" << -7 << 44;
  QTest::newRow("x plus") << "xEdit" << "+8" << 8 << 44;
  QTest::newRow("x empty") << "xEdit" << "" << 0 << 44;
  QTest::newRow("x letters") << "xEdit" << "abc" << 0 << 44;
  // Values beyond the int range saturate at INT_MAX or INT_MIN instead of wrapping.
  QTest::newRow("x beyond 32 bits") << "xEdit" << "99999999999" << INT_MAX << 44;
  QTest::newRow("y below 32 bits") << "yEdit" << "-99999999999" << 33 << INT_MIN;
  // Only the leading integer is taken, so 250.5 gives 250.
  QTest::newRow("y 250.5") << "yEdit" << "250.5" << 33 << 250;
}

void FrameMarkerDialogsTest::positionEditsTakeTheLeadingNumber() {
  QFETCH(QString, edit);
  QFETCH(QString, text);
  QFETCH(int, x);
  QFETCH(int, y);
  FrameMarker* marker = Add();
  // Gives every frame from 1 to the end a known position, so frames before the current one can be
  // checked for being left alone.
  marker->SetPosition(1, kFrames, 33, 44);
  QLineEdit& field = Control<QLineEdit>(edit.toLatin1().constData());

  // setText replaces the text in one step; the handler still parses it and rewrites the field with
  // the number it stored.
  field.setText(text);

  // From the current frame (5) to the end; earlier frames keep theirs.
  QCOMPARE(marker->PositionAt(5), (FramePosition{x, y}));
  QCOMPARE(marker->PositionAt(kFrames), (FramePosition{x, y}));
  QCOMPARE(marker->PositionAt(4), (FramePosition{33, 44}));
  QCOMPARE(field.text(), QString::number(edit == "xEdit" ? x : y));
}

void FrameMarkerDialogsTest::typedPositionIsCleanedUp() {
  FrameMarker* marker = Add();
  QLineEdit& xEdit = Control<QLineEdit>("xEdit");
  // Typed one key at a time, the text passes through "1" and "12" before "12a"; the last step
  // leaves 12 stored and shown.
  Retype(xEdit, QStringLiteral("12a"));
  QCOMPARE(marker->PositionAt(5).x, 12);
  QCOMPARE(marker->PositionAt(kFrames).x, 12);
  QCOMPARE(xEdit.text(), QStringLiteral("12"));
}

void FrameMarkerDialogsTest::listScrollsToItsLastEntryAndNoFurther() {
  CDlgFrameMarkerList& list = *dialog_->list();
  Add();
  // A single marker fits, so the bar is shown but disabled, and there is nothing to scroll.
  QVERIFY(!list.scrollBar()->isEnabled());
  QVERIFY(list.scrollBar()->isVisible());
  QCOMPARE(list.scrollMax(), 0);

  for (int i = 0; i < 11; ++i) Add();
  // Twelve entries in a window 100 pixels above its minimum height are more than the list can
  // show, so scrolling is needed.
  dialog_->resize(dialog_->width(), dialog_->minimumHeight() + 100);
  const int visible = list.height();
  QVERIFY(list.contentHeight() > visible);
  QCOMPARE(list.scrollMax(), list.contentHeight() - visible);
  QVERIFY(list.scrollBar()->isEnabled());

  // Wheels one notch at a time until the end, with a cap of 200 turns in case the position never
  // reaches scrollMax.
  for (int turn = 0; turn < 200 && list.scrollPos() < list.scrollMax(); ++turn) Wheel(list, -120);
  QCOMPARE(list.scrollPos(), list.scrollMax());
  QCOMPARE(list.scrollBar()->value(), list.scrollMax());
  // The last entry ends at the panel's bottom, with no empty space below.
  const CDlgFrameMarkerListEntry* last = list.entries().back();
  QCOMPARE(last->geometry().bottom() + 1, visible);
  // A further notch at the end moves nothing.
  Wheel(list, -120);
  QCOMPARE(last->geometry().bottom() + 1, visible);

  // A taller window leaves no gap below the last entry either.
  dialog_->resize(dialog_->width(), dialog_->height() + 50);
  QCOMPARE(list.entries().back()->geometry().bottom() + 1, list.height());

  // Page steps up through the bar stop at the top.
  for (int click = 0; click < 200 && list.scrollPos() > 0; ++click) {
    list.scrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
  }
  QCOMPARE(list.scrollPos(), 0);
  QCOMPARE(list.entries().front()->y(), 0);
}

void FrameMarkerDialogsTest::windowLeavesNoSubscriptionOrMarkerBehind() {
  Add();
  Add();
  // Added straight to the service, not through the window, so it must survive the window's
  // destruction.
  FrameMarker kept(*service_);
  service_->AddMarker(&kept);
  dialog_.reset();
  for (std::string_view topic : {libtavrinbase::kTopicSelectedFrameMarkerChanged,
                                 libtavrinbase::kTopicFrameMarkerListChanged,
                                 libtavrinbase::kTopicFrameMarkerDataChanged, libtavrinbase::kTopicFrameChanged}) {
    // None of the four topics, frame change included, keeps a subscriber once the window is gone.
    QCOMPARE(bus_->SubscriberCount(topic), size_t{0});
  }
  // Its own markers leave with the window; others stay.
  QCOMPARE(service_->Markers(), (std::vector<FrameMarker*>{&kept}));
  QVERIFY(service_->Selected() == nullptr);
  // Removed before the stack marker is destroyed at the end of the test.
  service_->RemoveMarker(&kept);
}

void FrameMarkerDialogsTest::menuCommandShowsOneWindowAndRebindsTheService() {
  TestSettings settings;
  ScriptedPrompt prompt;
  // The prompt is scripted, so any message box is recorded instead of waiting for the user; the
  // last check expects none.
  COrbicastApp app(prompt);
  // The arguments are a program name and the fixture path, so the document opens that file.
  QVERIFY(app.InitInstance({QStringLiteral("tavrin-video-tools"), path_}));
  // The process-wide service, not the test's own; the window opened by the command works on this
  // one.
  FrameMarkerService& service = FrameMarkerService::Instance();
  QVERIFY(app.commands().Action(command_id::kFrameMarkers)->isEnabled());

  QVERIFY(app.commands().Execute(command_id::kFrameMarkers));
  auto* window = qobject_cast<CDlgFrameMarkers*>(app.toolDialog(command_id::kFrameMarkers));
  QVERIFY(window != nullptr);
  QVERIFY(window->isVisible());
  // Non-modal, so the main window stays usable while markers are edited.
  QVERIFY(!window->isModal());
  QCOMPARE(window->windowTitle(), QStringLiteral("Frame Markers"));
  QCOMPARE(service.File(), app.document());
  QCOMPARE(service.DrawingProvider(), static_cast<libtavrinfile::IFrameMarkerDrawingProvider*>(&app));

  // Closing only hides; the next command shows the same window and binds
  // the service to the document's file again.
  window->close();
  QVERIFY(!window->isVisible());
  // Unbinding by hand shows that the next command binds the file and drawing provider again.
  service.SetFile(nullptr);
  service.SetDrawingProvider(nullptr);
  QVERIFY(app.commands().Execute(command_id::kFrameMarkers));
  // The command reuses the one window instead of making another.
  QCOMPARE(app.toolDialog(command_id::kFrameMarkers), window);
  QVERIFY(window->isVisible());
  QCOMPARE(service.File(), app.document());
  QCOMPARE(service.DrawingProvider(), static_cast<libtavrinfile::IFrameMarkerDrawingProvider*>(&app));

  // The window works on the process-wide service: a marker added there is
  // listed and starts at the document's current frame.
  QVERIFY(app.document()->ReadFrame(6));
  window->AddMarker();
  QCOMPARE(window->list()->entries().size(), size_t{1});
  // Frame index 6 read by the document is frame 7, the new marker's first frame.
  QCOMPARE(service.Selected()->FirstFrame(), 7);
  QVERIFY(prompt.OfKind(ScriptedPrompt::Kind::kMessageBox).empty());
}

// QTEST_MAIN provides main and runs each private slot as a test, with initTestCase once first and
// init and cleanup around every test.
QTEST_MAIN(FrameMarkerDialogsTest)
#include "FrameMarkerDialogsTest.moc"
