// The frame display: how it sizes, scrolls and pans the picture, what it draws
// (picture, crosshair, grey before a picture, the pointer) and what it tells
// the view. Sizes are those of a 801 x 601 display area.

#include <algorithm>
#include <optional>
#include <vector>

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QtTest>

#include "CD2DControl.h"
#include "CDlgD2d.h"
#include "CrosshairCursor.h"
#include "ID2dCallback.h"

namespace {

const QRect kArea(0, 0, 801, 601);
constexpr uint32_t kFill = 0x00204060;
const QRgb kRed = qRgb(255, 0, 0);

// The player view's side of the display, as far as the tests need it: it
// records what reaches it and can draw a mark and consume keys.
class RecordingView : public QWidget, public ID2dCallback {
 public:
  struct Click {
    uint32_t flags;
    QPoint point;
    QSize window;
    QRect image;
    bool panningAlready;
  };

  void OnDisplayPaint(QPainter& painter, const QRect& windowRect, const QRect& imageRect) override {
    ++paints;
    paintWindow = windowRect.size();
    paintImage = imageRect;
    if (markAt) painter.fillRect(QRect(*markAt, QSize(1, 1)), Qt::green);
  }
  void OnDisplayClick(uint32_t flags, const QPoint& point, const QRect& windowRect, const QRect& imageRect) override {
    clicks.push_back({flags, point, windowRect.size(), imageRect, display->control().panning()});
  }
  bool OnDisplayKeyDown(const QKeyEvent& event) override {
    keysOffered.push_back(event.key());
    return consumeKeys;
  }

  CDlgD2d* display = nullptr;
  int paints = 0;
  QSize paintWindow;
  QRect paintImage;
  std::optional<QPoint> markAt;
  std::vector<Click> clicks;
  std::vector<int> keysOffered;
  std::vector<int> keysReachingView;
  bool consumeKeys = false;

 protected:
  void keyPressEvent(QKeyEvent* event) override { keysReachingView.push_back(event->key()); }
};

// A view hosting a display over the 801 x 601 area, shown offscreen.
struct Rig {
  Rig() {
    view.resize(1000, 800);
    view.display = display;
    display->SetCallback(&view);
    view.show();
  }
  // Image of the given size in the given mode, every pixel `fill`, laid out over the area.
  void Show(int32_t width, int32_t height, int32_t mode, double zoom = 1.0, uint32_t fill = kFill) {
    QVERIFY(display->SetImageSize(width, height));
    std::fill(control().pixels().begin(), control().pixels().end(), fill);
    display->SetScaleMode(mode);
    display->SetZoom(zoom);
    display->LayoutDisplay(kArea);
  }
  CD2DControl& control() { return display->control(); }
  QImage Grab() { return control().grab().toImage().convertToFormat(QImage::Format_RGB32); }
  int Thickness() const { return display->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, display); }
  // Where a point fixed in the display lies in the (moving) control.
  QPoint InControl(QPoint inDisplay) { return control().mapFrom(display, inDisplay); }

  RecordingView view;
  CDlgD2d* display = new CDlgD2d(&view);
};

QString Hex(QRgb value) { return QString::number(value & 0xFFFFFF, 16); }

}  // namespace

class FrameDisplayTest : public QObject {
  Q_OBJECT

 private slots:
  void fitModesSizeTheControl_data();
  void fitModesSizeTheControl();
  void zoomedPictureScrollsFromItsCentre();
  void scrollBarSteps_data();
  void scrollBarSteps();
  void zoomKeepsTheRelativePosition();
  void shiftPressReachesTheViewWithoutPanning();
  void leftDragPansThePicture();
  void keysGoToTheViewFirst();
  void imageSizeAndBuffer();
  void imagesLargerThan4096SquareAreShown();
  void unshowableSizesLeaveNoImage_data();
  void unshowableSizesLeaveNoImage();
  void crosshairIsRedWithAGap();
  void paintCallbackDrawsOverThePicture();
  void greyUntilReadyWithAPicture();
  void crosshairCursor();
};

void FrameDisplayTest::fitModesSizeTheControl_data() {
  QTest::addColumn<int>("imageWidth");
  QTest::addColumn<int>("imageHeight");
  QTest::addColumn<int>("mode");
  QTest::addColumn<QSize>("control");
  QTest::newRow("aspect 640x480") << 640 << 480 << 1 << QSize(800, 600);
  QTest::newRow("aspect 1000x500") << 1000 << 500 << 1 << QSize(800, 400);
  QTest::newRow("aspect 480x640") << 480 << 640 << 1 << QSize(450, 600);
  QTest::newRow("aspect 5000x4000") << 5000 << 4000 << 1 << QSize(750, 600);
  QTest::newRow("stretch 1000x500") << 1000 << 500 << 0 << QSize(800, 600);
  QTest::newRow("stretch 480x640") << 480 << 640 << 0 << QSize(800, 600);
}

void FrameDisplayTest::fitModesSizeTheControl() {
  QFETCH(int, imageWidth);
  QFETCH(int, imageHeight);
  QFETCH(int, mode);
  QFETCH(QSize, control);
  Rig rig;
  rig.Show(imageWidth, imageHeight, mode);
  QCOMPARE(rig.control().geometry(), QRect(QPoint(0, 0), control));
  QCOMPARE(rig.display->GetDisplayClientRect(), QRect(QPoint(0, 0), control));
  QCOMPARE(rig.display->geometry(), kArea);
  QVERIFY(rig.display->horizontalBar().isHidden());
  QVERIFY(rig.display->verticalBar().isHidden());
}

void FrameDisplayTest::zoomedPictureScrollsFromItsCentre() {
  Rig rig;
  rig.Show(640, 480, CDlgD2d::kAspectScale, 1.5);
  const int b = rig.Thickness();
  QCOMPARE(rig.control().size(), QSize(960, 720));
  QVERIFY(rig.display->horizontalBar().isVisible());
  QVERIFY(rig.display->verticalBar().isVisible());
  // The bars reach the picture's far edges past each other.
  QCOMPARE(rig.display->horizontalBar().maximum(), 960 - (801 - b));
  QCOMPARE(rig.display->verticalBar().maximum(), 720 - (601 - b));
  // Half of what exceeds the area: (960 - 801) / 2 and (720 - 601) / 2.
  QCOMPARE(rig.display->scrollX(), 79);
  QCOMPARE(rig.display->scrollY(), 59);
  QCOMPARE(rig.display->horizontalBar().value(), 79);
  QCOMPARE(rig.control().pos(), QPoint(-79, -59));

  // Smaller than the area again: no bars, back at the top-left corner.
  rig.display->SetZoom(0.5);
  rig.display->LayoutDisplay(kArea);
  QCOMPARE(rig.control().geometry(), QRect(0, 0, 320, 240));
  QVERIFY(rig.display->horizontalBar().isHidden());
  QVERIFY(rig.display->verticalBar().isHidden());
  QCOMPARE(rig.display->scrollX(), 0);
  QCOMPARE(rig.display->scrollY(), 0);

  // Only one axis too large: the other bar stays hidden.
  rig.display->SetZoom(1.0);
  rig.Show(2000, 300, CDlgD2d::kAspectScale);
  QVERIFY(rig.display->horizontalBar().isVisible());
  QVERIFY(rig.display->verticalBar().isHidden());
  QCOMPARE(rig.display->horizontalBar().maximum(), 2000 - 801);
}

void FrameDisplayTest::scrollBarSteps_data() {
  QTest::addColumn<bool>("vertical");
  QTest::addColumn<int>("maximum");
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("action");
  QTest::addColumn<int>("end");
  const int down = QAbstractSlider::SliderSingleStepAdd;
  const int up = QAbstractSlider::SliderSingleStepSub;
  const int pageDown = QAbstractSlider::SliderPageStepAdd;
  const int pageUp = QAbstractSlider::SliderPageStepSub;
  // A twentieth of the maximum per line and a tenth per page, at least 5 pixels, never past an end.
  QTest::newRow("60: line down is the minimum 5") << true << 60 << 0 << down << 5;
  QTest::newRow("60: page down 6") << true << 60 << 10 << pageDown << 16;
  QTest::newRow("40: page down is the minimum 5") << true << 40 << 10 << pageDown << 15;
  QTest::newRow("60: line down stops at the end") << true << 60 << 58 << down << 60;
  QTest::newRow("60: line up stops at the top") << true << 60 << 3 << up << 0;
  QTest::newRow("1000: line down 50") << true << 1000 << 0 << down << 50;
  QTest::newRow("1000: line up 50") << true << 1000 << 500 << up << 450;
  QTest::newRow("1000: page down 100") << true << 1000 << 500 << pageDown << 600;
  QTest::newRow("1000: page up 100") << true << 1000 << 500 << pageUp << 400;
  QTest::newRow("1000: page down stops at the end") << true << 1000 << 950 << pageDown << 1000;
  QTest::newRow("1000: at the end nothing moves") << true << 1000 << 1000 << down << 1000;
  QTest::newRow("1000 across: line right 50") << false << 1000 << 100 << down << 150;
  QTest::newRow("1000 across: page left 100") << false << 1000 << 100 << pageUp << 0;
}

void FrameDisplayTest::scrollBarSteps() {
  QFETCH(bool, vertical);
  QFETCH(int, maximum);
  QFETCH(int, start);
  QFETCH(int, action);
  QFETCH(int, end);
  Rig rig;
  // A picture that exceeds the area by `maximum` along the tested axis once
  // the other axis's bar takes its share; both bars shown.
  const int b = rig.Thickness();
  const int along = maximum + (vertical ? 601 : 801) - b;
  rig.Show(vertical ? 2000 : along, vertical ? along : 2000, CDlgD2d::kAspectScale);
  QScrollBar& bar = vertical ? rig.display->verticalBar() : rig.display->horizontalBar();
  QCOMPARE(bar.maximum(), maximum);

  bar.setValue(start);
  bar.triggerAction(static_cast<QAbstractSlider::SliderAction>(action));

  const int scroll = vertical ? rig.display->scrollY() : rig.display->scrollX();
  QCOMPARE(scroll, end);
  QCOMPARE(bar.value(), end);
  QCOMPARE(vertical ? rig.control().y() : rig.control().x(), -end);
}

void FrameDisplayTest::zoomKeepsTheRelativePosition() {
  Rig rig;
  rig.Show(640, 480, CDlgD2d::kAspectScale, 1.5);
  rig.display->horizontalBar().setValue(120);  // of 960 - 801 = 159
  rig.display->verticalBar().setValue(30);     // of 720 - 601 = 119

  rig.display->SetZoom(3.0);
  rig.display->LayoutDisplay(kArea);

  QCOMPARE(rig.control().size(), QSize(1920, 1440));
  QCOMPARE(rig.display->scrollX(), 844);  // (1920 - 801) * 120 / 159 = 844.5
  QCOMPARE(rig.display->scrollY(), 211);  // (1440 - 601) * 30 / 119 = 211.5
  QCOMPARE(rig.control().pos(), QPoint(-844, -211));
  QCOMPARE(rig.display->verticalBar().value(), 211);

  // Scrolled to the very end, the larger picture stays at its end.
  rig.display->horizontalBar().setValue(rig.display->horizontalBar().maximum());
  rig.display->SetZoom(4.0);
  rig.display->LayoutDisplay(kArea);
  QCOMPARE(rig.display->scrollX(), rig.display->horizontalBar().maximum());
}

void FrameDisplayTest::shiftPressReachesTheViewWithoutPanning() {
  Rig rig;
  rig.Show(640, 480, CDlgD2d::kAspectScale, 1.5);
  const QPoint before(rig.display->scrollX(), rig.display->scrollY());

  QTest::mousePress(&rig.control(), Qt::LeftButton, Qt::ShiftModifier, QPoint(300, 200));
  QCOMPARE(rig.view.clicks.size(), size_t{1});
  const RecordingView::Click& click = rig.view.clicks[0];
  QVERIFY(click.flags & ID2dCallback::kShiftFlag);
  QVERIFY(click.flags & ID2dCallback::kLeftButtonFlag);
  QCOMPARE(click.point, QPoint(300, 200));
  QCOMPARE(click.window, QSize(960, 720));
  QCOMPARE(click.image, QRect(0, 0, 640, 480));
  QVERIFY(!rig.control().panning());

  QTest::mouseMove(&rig.control(), QPoint(100, 50));
  QTest::mouseRelease(&rig.control(), Qt::LeftButton, Qt::ShiftModifier, QPoint(100, 50));
  QCOMPARE(QPoint(rig.display->scrollX(), rig.display->scrollY()), before);
  QCOMPARE(rig.view.clicks.size(), size_t{1});
}

void FrameDisplayTest::leftDragPansThePicture() {
  Rig rig;
  rig.Show(640, 480, CDlgD2d::kAspectScale, 1.5);
  QCOMPARE(QPoint(rig.display->scrollX(), rig.display->scrollY()), QPoint(79, 59));

  QTest::mousePress(&rig.control(), Qt::LeftButton, Qt::NoModifier, rig.InControl(QPoint(400, 300)));
  // The view hears of the press before panning starts, without Shift.
  QCOMPARE(rig.view.clicks.size(), size_t{1});
  QVERIFY(!(rig.view.clicks[0].flags & ID2dCallback::kShiftFlag));
  QVERIFY(!rig.view.clicks[0].panningAlready);
  QVERIFY(rig.control().panning());
  QCOMPARE(rig.control().cursor().shape(), Qt::SizeAllCursor);

  // The picture follows the pointer: dragging up and left shows more of the bottom right.
  QTest::mouseMove(&rig.control(), rig.InControl(QPoint(350, 270)));
  QCOMPARE(QPoint(rig.display->scrollX(), rig.display->scrollY()), QPoint(129, 89));
  QCOMPARE(rig.control().pos(), QPoint(-129, -89));
  QCOMPARE(rig.display->horizontalBar().value(), 129);
  QCOMPARE(rig.display->verticalBar().value(), 89);

  // Far past the edge: held at the bars' ends.
  QTest::mouseMove(&rig.control(), rig.InControl(QPoint(-3000, -3000)));
  QCOMPARE(rig.display->scrollX(), rig.display->horizontalBar().maximum());
  QCOMPARE(rig.display->scrollY(), rig.display->verticalBar().maximum());
  QTest::mouseMove(&rig.control(), rig.InControl(QPoint(3000, 3000)));
  QCOMPARE(QPoint(rig.display->scrollX(), rig.display->scrollY()), QPoint(0, 0));

  QTest::mouseRelease(&rig.control(), Qt::LeftButton, Qt::NoModifier, rig.InControl(QPoint(3000, 3000)));
  QVERIFY(!rig.control().panning());
  QCOMPARE(rig.control().cursor().shape(), Qt::BitmapCursor);
  QCOMPARE(rig.control().cursor().hotSpot(), QPoint(23, 23));

  // After the release, moves no longer scroll.
  QTest::mouseMove(&rig.control(), rig.InControl(QPoint(200, 200)));
  QCOMPARE(QPoint(rig.display->scrollX(), rig.display->scrollY()), QPoint(0, 0));
}

void FrameDisplayTest::keysGoToTheViewFirst() {
  Rig rig;
  rig.Show(640, 480, CDlgD2d::kAspectFit);

  rig.view.consumeKeys = true;
  QTest::keyClick(&rig.control(), Qt::Key_Right);
  QCOMPARE(rig.view.keysOffered, std::vector<int>{Qt::Key_Right});
  QVERIFY(rig.view.keysReachingView.empty());

  // Not consumed: the key takes the normal way up to the view's own handling.
  rig.view.consumeKeys = false;
  QTest::keyClick(&rig.control(), Qt::Key_A);
  QCOMPARE(rig.view.keysOffered.size(), size_t{2});
  QCOMPARE(rig.view.keysReachingView, std::vector<int>{Qt::Key_A});

  // Without a callback every key goes up.
  rig.display->SetCallback(nullptr);
  QTest::keyClick(&rig.control(), Qt::Key_Left);
  QCOMPARE(rig.view.keysOffered.size(), size_t{2});
  QCOMPARE(rig.view.keysReachingView, (std::vector<int>{Qt::Key_A, Qt::Key_Left}));
}

void FrameDisplayTest::imageSizeAndBuffer() {
  Rig rig;
  rig.Show(640, 480, CDlgD2d::kAspectFit);
  QCOMPARE(rig.control().pixels().size(), size_t{640 * 480});
  rig.control().pixels()[12345] = 0x00ABCDEF;

  // The same size again keeps what the view rendered.
  QVERIFY(rig.display->SetImageSize(640, 480));
  QCOMPARE(rig.control().pixels()[12345], 0x00ABCDEFu);
  QCOMPARE(rig.control().pixels()[0], kFill);

  // A new size starts from black.
  QVERIFY(rig.display->SetImageSize(320, 240));
  QCOMPARE(rig.control().pixels().size(), size_t{320 * 240});
  QVERIFY(std::all_of(rig.control().pixels().begin(), rig.control().pixels().end(), [](uint32_t p) { return p == 0; }));
  QCOMPARE(rig.control().ImageRect(), QRect(0, 0, 320, 240));
}

void FrameDisplayTest::imagesLargerThan4096SquareAreShown() {
  Rig rig;
  rig.Show(5000, 4000, CDlgD2d::kAspectFit, 1.0, 0);
  CD2DControl& control = rig.control();
  QCOMPARE(control.pixels().size(), size_t{5000} * 4000);
  QVERIFY(control.bufferCapacity() >= size_t{5000} * 4000);
  // The bottom-right quarter, the part beyond 4096 x 4096 included, in blue.
  for (int y = 2000; y < 4000; ++y) {
    std::fill_n(control.pixels().begin() + y * 5000 + 2500, 2500, 0x000000FFu);
  }
  const QImage shown = rig.Grab();
  QCOMPARE(shown.size(), QSize(750, 600));
  QCOMPARE(Hex(shown.pixel(749, 599)), Hex(0x0000FF));
  QCOMPARE(Hex(shown.pixel(400, 320)), Hex(0x0000FF));
  QCOMPARE(Hex(shown.pixel(100, 100)), Hex(0x000000));
  QCOMPARE(Hex(shown.pixel(749, 100)), Hex(0x000000));

  // A smaller image afterwards reuses the buffer.
  const size_t capacity = control.bufferCapacity();
  QVERIFY(rig.display->SetImageSize(640, 480));
  QCOMPARE(control.bufferCapacity(), capacity);
  QCOMPARE(control.pixels().size(), size_t{640 * 480});
}

void FrameDisplayTest::unshowableSizesLeaveNoImage_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::newRow("no width") << 0 << 480;
  QTest::newRow("negative height") << 640 << -1;
  QTest::newRow("more pixels than a frame may have") << 32768 << 16385;
  QTest::newRow("product beyond 32 bits") << 2000000000 << 2000000000;
}

void FrameDisplayTest::unshowableSizesLeaveNoImage() {
  QFETCH(int, width);
  QFETCH(int, height);
  Rig rig;
  rig.Show(640, 480, CDlgD2d::kAspectFit);

  QVERIFY(!rig.display->SetImageSize(width, height));
  QVERIFY(rig.control().pixels().empty());
  QCOMPARE(rig.control().ImageRect(), QRect());
  rig.display->LayoutDisplay(kArea);
  QCOMPARE(rig.control().size(), QSize(800, 600));
  const QImage shown = rig.Grab();
  QCOMPARE(shown.pixel(400, 300), CD2DControl::kNotReadyColour.rgb());

  // A good size afterwards shows again.
  QVERIFY(rig.display->SetImageSize(64, 48));
  QCOMPARE(rig.control().pixels().size(), size_t{64 * 48});
}

void FrameDisplayTest::crosshairIsRedWithAGap() {
  Rig rig;
  rig.Show(640, 480, CDlgD2d::kAspectFit);  // a control of 800 x 600
  const QRgb fill = 0xFF000000 | kFill;
  QCOMPARE(rig.Grab().pixel(100, 300), fill);

  rig.display->SetCrosshair(1);
  const QImage shown = rig.Grab();
  struct Probe {
    QPoint at;
    QRgb expected;
  };
  // Centre (400, 300); a gap of 5 % of the size on each side (40 and 30
  // pixels); lines two pixels thick; the lower arm ends 32/4096 of the height
  // (4.7 pixels) above the bottom.
  const Probe probes[] = {
      {{0, 299}, kRed},    {{100, 300}, kRed},  {{359, 300}, kRed},  {{441, 299}, kRed},  {{799, 300}, kRed},
      {{399, 0}, kRed},    {{400, 100}, kRed},  {{400, 269}, kRed},  {{399, 331}, kRed},  {{400, 594}, kRed},
      {{100, 298}, fill},  {{100, 301}, fill},  {{398, 100}, fill},  {{401, 100}, fill},  {{400, 300}, fill},
      {{362, 300}, fill},  {{438, 300}, fill},  {{400, 272}, fill},  {{400, 328}, fill},  {{400, 597}, fill},
  };
  for (const Probe& probe : probes) {
    QVERIFY2(shown.pixel(probe.at) == probe.expected,
             qPrintable(QStringLiteral("(%1, %2) is %3").arg(probe.at.x()).arg(probe.at.y()).arg(Hex(shown.pixel(probe.at)))));
  }

  rig.display->SetCrosshair(0);
  QCOMPARE(rig.Grab().pixel(100, 300), fill);
}

void FrameDisplayTest::paintCallbackDrawsOverThePicture() {
  Rig rig;
  rig.Show(640, 480, CDlgD2d::kAspectFit);
  rig.display->SetCrosshair(1);
  rig.view.markAt = QPoint(100, 300);  // on the crosshair

  const QImage shown = rig.Grab();
  QVERIFY(rig.view.paints > 0);
  QCOMPARE(rig.view.paintWindow, QSize(800, 600));
  QCOMPARE(rig.view.paintImage, QRect(0, 0, 640, 480));
  QCOMPARE(Hex(shown.pixel(100, 300)), Hex(qRgb(0, 255, 0)));
  QCOMPARE(shown.pixel(101, 300), kRed);
}

void FrameDisplayTest::greyUntilReadyWithAPicture() {
  const QRgb grey = CD2DControl::kNotReadyColour.rgb();
  Rig rig;
  rig.display->SetScaleMode(CDlgD2d::kAspectFit);
  rig.display->LayoutDisplay(kArea);
  // No picture yet: the whole area is the grey control, and the view draws nothing.
  QCOMPARE(rig.control().size(), QSize(800, 600));
  QImage shown = rig.Grab();
  for (const QPoint at : {QPoint(0, 0), QPoint(400, 300), QPoint(799, 599)}) QCOMPARE(Hex(shown.pixel(at)), Hex(grey));
  QCOMPARE(rig.view.paints, 0);

  rig.Show(640, 480, CDlgD2d::kAspectFit);
  QCOMPARE(rig.Grab().pixel(400, 300), 0xFF000000 | kFill);

  rig.display->ClearDisplayReady();
  QVERIFY(!rig.display->IsDisplayReady());
  QCOMPARE(rig.Grab().pixel(400, 300), grey);
  rig.display->SetDisplayReady();
  QCOMPARE(rig.Grab().pixel(400, 300), 0xFF000000 | kFill);
}

void FrameDisplayTest::crosshairCursor() {
  const QImage picture = CrosshairCursor::Picture().toImage().convertToFormat(QImage::Format_ARGB32);
  QCOMPARE(picture.size(), QSize(48, 48));
  const QCursor cursor = CrosshairCursor::Make();
  QCOMPARE(cursor.hotSpot(), QPoint(23, 23));

  const QRgb orange = qRgba(255, 153, 0, 255);
  const QRgb clear = qRgba(0, 0, 0, 0);
  struct Probe {
    QPoint at;
    QRgb expected;
  };
  const Probe probes[] = {
      {{23, 23}, orange},                                                                  // the centre pixel
      {{22, 23}, clear},  {{14, 23}, clear},  {{23, 14}, clear},  {{32, 23}, clear},  {{23, 32}, clear},  // nine empty
      {{13, 23}, orange}, {{33, 23}, orange}, {{23, 13}, orange}, {{23, 33}, orange},      // arms begin
      {{13, 22}, clear},  {{23 + 10, 24}, clear},                                          // one pixel wide there
      {{0, 22}, orange},  {{0, 24}, orange},  {{47, 22}, orange}, {{22, 0}, orange}, {{24, 47}, orange},  // three at the edge
      {{0, 21}, clear},   {{0, 25}, clear},   {{0, 0}, clear},    {{47, 47}, clear},   {{10, 10}, clear},
  };
  for (const Probe& probe : probes) {
    QVERIFY2(picture.pixel(probe.at) == probe.expected,
             qPrintable(QStringLiteral("(%1, %2) is %3").arg(probe.at.x()).arg(probe.at.y()).arg(picture.pixel(probe.at), 8, 16)));
  }

  // The display shows it whenever the pointer is not panning.
  CD2DControl control;
  QCOMPARE(control.cursor().hotSpot(), QPoint(23, 23));
}

QTEST_MAIN(FrameDisplayTest)
#include "FrameDisplayTest.moc"
