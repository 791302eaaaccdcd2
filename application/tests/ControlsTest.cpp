// The histogram control and the player strip in their Qt windows: drawing
// through QPainter against the reference raster, the mouse as the windows
// receive it, the bus announcements and the one-time hint.

#include <QImage>
#include <QPainter>
#include <QtTest>
#include <string>
#include <vector>

#include "CHistogramControl.h"
#include "CPlayerControlsControl.h"
#include "NotificationReceiver.h"
#include "NotificationService.h"
#include "QtUiServices.h"
#include "RasterUiServices.h"

namespace {

// The topics published on a private bus, in order.
class BusRecord : public libtavrinbase::NotificationReceiver {
 public:
  explicit BusRecord(libtavrinbase::NotificationService& bus) : bus_(bus) {
    bus_.Subscribe(this, "HistogramTransformChanged");
  }
  ~BusRecord() { bus_.Unsubscribe(this); }
  void OnNotification(std::string topic, const void* data) override {
    topics.push_back(topic);
    QVERIFY(data == nullptr);
  }

  std::vector<std::string> topics;

 private:
  libtavrinbase::NotificationService& bus_;
};

// The player view's side of the strip.
class ViewRecord : public IPlayerControlsControlCallback {
 public:
  void OnPlayStateChanged(bool playing) override { playStates.push_back(playing); }
  void OnSeek(int32_t frameIndex) override { seeks.push_back(frameIndex); }
  void InvalidateArea(const libtavrinbase::Rect&) override { ++invalidations; }
  void SetMouseCapture(bool) override { ++captures; }

  std::vector<bool> playStates;
  std::vector<int32_t> seeks;
  int invalidations = 0;
  int captures = 0;
};

QImage Blank(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::black);
  return image;
}

// Pixels of `image` that differ from the raster's, as "x,y" texts. Where
// either shows `slanted`, the colour of slanted lines, they may differ: which
// pixel of a column a slanted line lights is a painter's choice.
QStringList Differences(const QImage& image, const RasterUiServices& raster, QRgb slanted = 0) {
  QStringList differences;
  const QImage converted = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < raster.Height(); ++y) {
    for (int x = 0; x < raster.Width(); ++x) {
      const QRgb shown = converted.pixel(x, y);
      const QRgb drawn = raster.Pixel(x, y);
      if (slanted != 0 && (shown == slanted || drawn == slanted)) continue;
      if (shown != drawn) differences << QStringLiteral("%1,%2").arg(x).arg(y);
    }
  }
  return differences;
}

// The window as it shows, through its own paint.
QImage Shown(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

// Shows `window` at `size` on the screen and waits until it is drawn.
bool ShowExposed(QWidget& window, QSize size) {
  window.resize(size);
  window.show();
  return QTest::qWaitForWindowExposed(&window);
}

}  // namespace

class ControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void painterMatchesTheRasterForPrimitives_data();
  void painterMatchesTheRasterForPrimitives();
  void painterMatchesTheRasterForThePlayerStrip();
  void painterDrawsHistogramAxesAsTheRasterDoes();
  void textStandsAtTheTopCentredOnX();
  void histogramPressAndReleasePublishTwice();
  void histogramDragHoldsThePointerAndMovesTheLevel();
  void histogramRightPressOutsideTheZoneStillPublishes();
  void histogramHintShowsUntilTheFirstRelease();
  void playerStripRelaysClicksToTheView();
  void playerStripDragSeeksAndHovers();
};

using Primitive = std::function<void(IUiServices&)>;
Q_DECLARE_METATYPE(Primitive)

void ControlsTest::painterMatchesTheRasterForPrimitives_data() {
  QTest::addColumn<Primitive>("draw");
  const UiColor ink(128, 128, 255);
  QTest::newRow("lines") << Primitive([ink](IUiServices& s) {
    s.DrawLine(ink, 1.0f, 2, 3, 37, 3);
    s.DrawLine(ink, 1.0f, 5, 30, 5, 4);
    s.DrawLine(ink, 1.0f, 8, 8, 28, 28);
  });
  QTest::newRow("closed polygon") << Primitive([ink](IUiServices& s) {
    const UiPoint points[3] = {{0, 0}, {10, 0}, {10, 10}};
    s.DrawPolygon(ink, 1.0f, points, 3);
  });
  QTest::newRow("rectangle outline") << Primitive([ink](IUiServices& s) {
    s.DrawRectangle(ink, 1.0f, libtavrinbase::Rect(3, 4, 20, 10));
  });
  QTest::newRow("filled rectangle") << Primitive([ink](IUiServices& s) {
    s.FillRectangle(ink, libtavrinbase::Rect(3, 4, 20, 10));
  });
  QTest::newRow("even-odd ring") << Primitive([ink](IUiServices& s) {
    const UiPoint ring[10] = {{2, 2}, {32, 2}, {32, 32}, {2, 32}, {2, 2}, {10, 10}, {24, 10}, {24, 24}, {10, 24}, {10, 10}};
    s.FillPolygon(ink, ring, 10);
  });
}

void ControlsTest::painterMatchesTheRasterForPrimitives() {
  QFETCH(Primitive, draw);
  RasterUiServices raster(40, 40, 0xFF000000u);
  draw(raster);
  QImage image = Blank(40, 40);
  {
    QPainter painter(&image);
    QtUiServices services;
    services.SetPainter(&painter);
    draw(services);
  }
  const QStringList differences = Differences(image, raster);
  QVERIFY2(differences.isEmpty(), qPrintable(differences.mid(0, 40).join(' ')));
}

void ControlsTest::painterMatchesTheRasterForThePlayerStrip() {
  ViewRecord view;
  PlayerControlsUiControl control(&view);
  control.SetFrameCount(1000);
  control.SetPosition(500);
  for (int pass = 0; pass < 2; ++pass) {
    RasterUiServices raster(411, 55, 0xFF123456u);
    control.Paint(raster, 411, 55);
    QImage image = Blank(411, 55);
    {
      QPainter painter(&image);
      QtUiServices services;
      services.SetPainter(&painter);
      control.Paint(services, 411, 55);
    }
    // The chevrons are slanted lines 2 pixels wide; the triangle, the
    // square and every rectangle must match to the pixel.
    const QStringList differences = Differences(image, raster, 0xFFDCDCDCu);
    QVERIFY2(differences.isEmpty(), qPrintable(differences.mid(0, 40).join(' ')));
    // Second pass: playing, with the pointer over the play button.
    control.OnMouseDown(76, 26);
    control.OnMouseMove(76, 26);
  }
}

void ControlsTest::painterDrawsHistogramAxesAsTheRasterDoes() {
  CHistogramControl window;
  window.resize(300, 100);
  const QImage shown = Shown(window);
  RasterUiServices raster(300, 100);
  window.control().Paint(raster, 300, 100);
  // Everything below the text: axes, edge, handles and the curve's ends;
  // its slanted middle may light other pixels of a column.
  QImage belowText = shown.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 300; ++x) belowText.setPixel(x, y, raster.Pixel(x, y));
  }
  const QStringList differences = Differences(belowText, raster, 0xFF8080FFu);
  QVERIFY2(differences.isEmpty(), qPrintable(differences.mid(0, 40).join(' ')));
  const QImage converted = shown;
  QCOMPARE(converted.pixel(11, 1), 0xFF000000u);
  QCOMPARE(converted.pixel(289, 89), 0xFF000000u);
  QCOMPARE(converted.pixel(12, 88), 0xFF8080FFu);
  QCOMPARE(converted.pixel(288, 2), 0xFF8080FFu);
}

void ControlsTest::textStandsAtTheTopCentredOnX() {
  QImage image(300, 80, QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    QtUiServices services;
    services.SetPainter(&painter);
    services.DrawText(UiColor(128, 128, 128), "Helvetica", 15.0, "0 - 65535", 150, 18);
  }
  int left = 300, right = -1, top = 80, bottom = -1;
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 300; ++x) {
      if (image.pixel(x, y) == 0xFFFFFFFFu) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  QVERIFY2(right > left, "no text drawn");
  QVERIFY2(std::abs((left + right) / 2 - 150) <= 2, qPrintable(QStringLiteral("%1..%2").arg(left).arg(right)));
  // Within the top box, about 8 points high (digits of an 8-point font are
  // some 7 to 9 pixels at 96 dpi), not at y = 18.
  QVERIFY2(top <= 5, qPrintable(QString::number(top)));
  QVERIFY2(bottom - top >= 5 && bottom - top <= 12, qPrintable(QStringLiteral("%1..%2").arg(top).arg(bottom)));
  QVERIFY(right - left > 30 && right - left < 90);
}

void ControlsTest::histogramPressAndReleasePublishTwice() {
  libtavrinbase::NotificationService bus;
  BusRecord record(bus);
  CHistogramControl window(nullptr, &bus);
  QVERIFY(ShowExposed(window, QSize(300, 100)));
  // The black level's handle hangs left of its line, below the area.
  QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, QPoint(5, 92));
  QVERIFY(window.control().dragging());
  QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, QPoint(5, 92));
  QCOMPARE(record.topics, (std::vector<std::string>{"HistogramTransformChanged", "HistogramTransformChanged"}));
  QCOMPARE(window.control().histogram().BlackLevel(), 0);
  QCOMPARE(window.control().histogram().WhiteLevel(), 65535);
}

void ControlsTest::histogramDragHoldsThePointerAndMovesTheLevel() {
  libtavrinbase::NotificationService bus;
  BusRecord record(bus);
  CHistogramControl window(nullptr, &bus);
  QVERIFY(ShowExposed(window, QSize(300, 100)));
  QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, QPoint(5, 92));
  QCOMPARE(QWidget::mouseGrabber(), &window);
  QTest::mouseMove(&window, QPoint(150, 50));
  QCOMPARE(window.control().histogram().BlackLevel(), 32767);
  // While dragged, the handle's line shows red.
  const int levelX = window.control().histogram().BlackDragger().LevelX();
  QTRY_COMPARE(Shown(window).pixel(levelX, 0), 0xFFFF0000u);
  // Past the white level the black level stops there.
  QTest::mouseMove(&window, QPoint(299, 50));
  QCOMPARE(window.control().histogram().BlackLevel(), 65535);
  QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, QPoint(299, 50));
  QVERIFY(QWidget::mouseGrabber() == nullptr);
  QCOMPARE(record.topics.size(), size_t{4});
  QCOMPARE(Shown(window).pixel(288, 0), 0xFF0000FFu);
  // A left click in the zone sets the black level; shift sets the white one.
  QTest::mouseClick(&window, Qt::LeftButton, Qt::ShiftModifier, QPoint(150, 40));
  QCOMPARE(window.control().histogram().WhiteLevel(), 65535);
  QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(12, 40));
  QTest::mouseClick(&window, Qt::LeftButton, Qt::ShiftModifier, QPoint(150, 40));
  QCOMPARE(window.control().histogram().BlackLevel(), 0);
  QCOMPARE(window.control().histogram().WhiteLevel(), 32767);
}

void ControlsTest::histogramRightPressOutsideTheZoneStillPublishes() {
  libtavrinbase::NotificationService bus;
  BusRecord record(bus);
  CHistogramControl window(nullptr, &bus);
  QVERIFY(ShowExposed(window, QSize(300, 100)));
  QTest::mousePress(&window, Qt::RightButton, Qt::NoModifier, QPoint(150, 95));
  QCOMPARE(record.topics, std::vector<std::string>{"HistogramTransformChanged"});
  QVERIFY(window.control().dirty());
  QCOMPARE(window.control().histogram().WhiteLevel(), 65535);
  QTRY_VERIFY(!window.control().dirty());  // repainted
  QTest::mouseRelease(&window, Qt::RightButton, Qt::NoModifier, QPoint(150, 95));
  QCOMPARE(record.topics.size(), size_t{1});
}

void ControlsTest::histogramHintShowsUntilTheFirstRelease() {
  libtavrinbase::NotificationService bus;
  CHistogramControl window(nullptr, &bus);
  window.resize(300, 100);
  QVERIFY(window.toolTip().isEmpty());
  QVERIFY(window.testAttribute(Qt::WA_AlwaysShowToolTips));
  Shown(window);
  QVERIFY(window.hintActive());
  QCOMPARE(window.toolTip(), QStringLiteral("Click with the mouse to define the background level.\n"
                                           "Right- or shift-click to define the range."));
  // A press alone keeps it; the release takes it down for good.
  QTest::mousePress(&window, Qt::RightButton, Qt::NoModifier, QPoint(150, 40));
  QVERIFY(window.hintActive());
  QTest::mouseRelease(&window, Qt::RightButton, Qt::NoModifier, QPoint(150, 40));
  QVERIFY(!window.hintActive());
  QVERIFY(window.toolTip().isEmpty());
  Shown(window);
  QVERIFY(window.toolTip().isEmpty());
}

void ControlsTest::playerStripRelaysClicksToTheView() {
  ViewRecord view;
  CPlayerControlsControl window;
  window.SetCallback(&view);
  window.control().SetFrameCount(10);
  QVERIFY(ShowExposed(window, QSize(411, 55)));
  QTRY_COMPARE(window.control().playButton().icon, int32_t{PlayerButton::kPlay});

  QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(76, 26));
  QTRY_COMPARE(Shown(window).pixel(80, 21), 0xFFDCDCDCu);  // the stop square
  QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(76, 26));
  QCOMPARE(view.playStates, (std::vector<bool>{true, false}));
  QVERIFY(!window.control().playing());
  QCOMPARE(Shown(window).pixel(80, 21), 0xFF44080Eu);

  QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(30, 26));
  window.control().SetPosition(9);
  QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(120, 26));
  // The right button does nothing on the strip.
  QTest::mouseClick(&window, Qt::RightButton, Qt::NoModifier, QPoint(120, 26));
  QCOMPARE(view.seeks, (std::vector<int32_t>{-1, 10}));
  // Only play and seek reach the view.
  QCOMPARE(view.invalidations, 0);
  QCOMPARE(view.captures, 0);
}

void ControlsTest::playerStripDragSeeksAndHovers() {
  ViewRecord view;
  CPlayerControlsControl window;
  window.SetCallback(&view);
  window.control().SetFrameCount(1000);
  window.control().SetPosition(500);
  QVERIFY(ShowExposed(window, QSize(411, 55)));
  QTRY_VERIFY(window.control().sliderShown());

  QTest::mouseMove(&window, QPoint(30, 20));
  QVERIFY(window.control().backButton().hover);
  QTRY_COMPARE(Shown(window).pixel(21, 14), 0xFF6F1318u);
  // Leaving the strip puts the light out.
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&window, &leave);
  QVERIFY(!window.control().backButton().hover);
  QTRY_COMPARE(Shown(window).pixel(21, 14), 0xFF44080Eu);
  QVERIFY(view.seeks.empty());
  QTest::mouseMove(&window, QPoint(30, 20));

  QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, QPoint(280, 27));
  QVERIFY(window.control().sliderDragging());
  QCOMPARE(QWidget::mouseGrabber(), &window);
  QTest::mouseMove(&window, QPoint(281, 27));
  window.control().SetPosition(504);
  // Beyond the window's right edge: the last frame.
  QTest::mouseMove(&window, QPoint(600, 27));
  // A leave during the drag seeks nothing.
  QEvent leave2(QEvent::Leave);
  QCoreApplication::sendEvent(&window, &leave2);
  QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, QPoint(600, 27));
  QCOMPARE(view.seeks, (std::vector<int32_t>{504, 999}));
  QVERIFY(!window.control().sliderDragging());
  QVERIFY(QWidget::mouseGrabber() == nullptr);
}

QTEST_MAIN(ControlsTest)
#include "ControlsTest.moc"
