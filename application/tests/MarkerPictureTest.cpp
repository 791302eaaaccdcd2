// Marker pictures as the player blends them into frames: the figures'
// geometry, line width and colour, the text label, the transparent rest, and
// the application drawing them for the marker service.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QImage>
#include <QtTest>

#include "COrbicastApp.h"
#include "FrameMarker.h"
#include "FrameMarkerService.h"
#include "MarkerPictureDrawer.h"
#include "NotificationService.h"
#include "ScriptedPrompt.h"

using libtavrinfile::FrameMarker;
using libtavrinfile::FrameMarkerService;

namespace {

// Stands where the drawer must write: a pixel still holding it was skipped.
constexpr uint32_t kUnwritten = 0xA5A5A5A5u;

constexpr uint32_t kWhite = 0x00FFFFFFu;
constexpr uint32_t kYellow = 0x00FFFF00u;
constexpr uint32_t kRed = 0x00FF0000u;
constexpr uint32_t kGreen = 0x0000FF00u;

struct Point {
  double x;
  double y;
};

struct Segment {
  Point from;
  Point to;
};

double Distance(Point p, const Segment& s) {
  const double dx = s.to.x - s.from.x;
  const double dy = s.to.y - s.from.y;
  const double lengthSquared = dx * dx + dy * dy;
  double t = lengthSquared == 0.0 ? 0.0 : ((p.x - s.from.x) * dx + (p.y - s.from.y) * dy) / lengthSquared;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (s.from.x + t * dx), p.y - (s.from.y + t * dy));
}

// A marker picture as drawn, with the marker it shows.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  bool Lit(int x, int y) const { return At(x, y) != 0; }
  int LitInRow(int y) const {
    int n = 0;
    for (int x = 0; x < width; ++x) n += Lit(x, y) ? 1 : 0;
    return n;
  }
  int LitInColumn(int x) const {
    int n = 0;
    for (int y = 0; y < height; ++y) n += Lit(x, y) ? 1 : 0;
    return n;
  }
  int LitCount() const {
    int n = 0;
    for (uint32_t p : pixels) n += p != 0 ? 1 : 0;
    return n;
  }
  // Bounding box of the drawn pixels: left, top, right, bottom (inclusive),
  // or all -1 when nothing is drawn.
  std::array<int, 4> Extent() const {
    std::array<int, 4> box{-1, -1, -1, -1};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (!Lit(x, y)) continue;
        if (box[0] < 0 || x < box[0]) box[0] = x;
        if (box[1] < 0) box[1] = y;
        box[2] = std::max(box[2], x);
        box[3] = y;
      }
    }
    return box;
  }
  bool AnyUnwritten() const { return std::find(pixels.begin(), pixels.end(), kUnwritten) != pixels.end(); }
};

struct MarkerLook {
  int32_t type = FrameMarker::kCircle;
  int32_t size = FrameMarker::kMedium;
  int32_t color = FrameMarker::kYellow;
  int32_t opacity = 100;
  std::string name = "ABC";
};

Picture Draw(const MarkerLook& look) {
  libtavrinbase::NotificationService bus;
  FrameMarkerService service(bus);
  FrameMarker marker(service);
  marker.SetType(look.type);
  marker.SetSize(look.size);
  marker.SetColor(look.color);
  marker.SetOpacity(look.opacity);
  marker.SetName(look.name);
  Picture picture;
  picture.width = marker.PictureWidth();
  picture.height = marker.PictureHeight();
  picture.pixels.assign(size_t(picture.width) * size_t(picture.height), kUnwritten);
  MarkerPictureDrawer().Draw(marker, picture.pixels.data(), picture.width, picture.height);
  return picture;
}

int SideOf(int32_t size) { return size == FrameMarker::kLarge ? 64 : size == FrameMarker::kMedium ? 48 : 32; }
int PenOf(int32_t size) { return size == FrameMarker::kLarge ? 4 : size == FrameMarker::kMedium ? 3 : 2; }

// The ideal figure on a side x side picture, in pixel coordinates (pixel
// (x, y) is the point (x, y)); its distance from a pixel decides whether the
// pen covers it.
std::function<double(Point)> IdealFigure(int32_t type, int side, int pen) {
  const double w = side;
  const double h = side;
  if (type == FrameMarker::kCircle) {
    // The ellipse inscribed in (p, p) - (w - p, h - p): a circle here.
    const Point centre{w / 2, h / 2};
    const double radius = (w - 2 * pen) / 2;
    return [=](Point p) { return std::abs(std::hypot(p.x - centre.x, p.y - centre.y) - radius); };
  }
  std::vector<Segment> segments;
  const int W = side;
  const int H = side;
  if (type == FrameMarker::kArrow) {
    const Point tip{double(W / 2), double(2 * H / 8)};
    segments = {{{double(W / 2), h}, tip},
                {tip, {double(2 * W / 8), double(4 * H / 8)}},
                {tip, {double(6 * W / 8), double(4 * H / 8)}}};
  } else {
    segments = {{{double(W / 2), 0}, {double(W / 2), double(2 * H / 8)}},
                {{double(W / 2), double(6 * H / 8)}, {double(W / 2), h}},
                {{0, double(H / 2)}, {double(2 * W / 8), double(H / 2)}},
                {{double(6 * W / 8), double(H / 2)}, {w, double(H / 2)}}};
  }
  return [segments](Point p) {
    double nearest = 1e9;
    for (const Segment& s : segments) nearest = std::min(nearest, Distance(p, s));
    return nearest;
  };
}

// The picture pasted onto a dark grey sheet at (left, top), drawn pixels
// replacing the background as at full opacity.
void Paste(QImage& sheet, const Picture& picture, int left, int top, int maxWidth) {
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < std::min(picture.width, maxWidth); ++x) {
      if (picture.Lit(x, y)) sheet.setPixel(left + x, top + y, 0xFF000000u | picture.At(x, y));
    }
  }
}

const char* const kColourNames[] = {"White", "Yellow", "Red", "Green"};
const char* const kSizeNames[] = {"Small", "Medium", "Large"};

}  // namespace

class MarkerPictureTest : public QObject {
  Q_OBJECT

 private slots:
  void lineFigureFollowsTheIdealShape_data();
  void lineFigureFollowsTheIdealShape();
  void markerColourFillsEveryDrawnPixel_data();
  void markerColourFillsEveryDrawnPixel();
  void opacityLeavesThePictureAlone();
  void unknownTypeDrawsNothing();
  void textFillsTheLowerHalf_data();
  void textFillsTheLowerHalf();
  void textIsDecodedFromUtf8();
  void textBeyondThePictureIsCutOff();
  void unusableBufferIsLeftAlone();
  void serviceGetsThePictureFromTheApplication();
  void contactSheetShowsEveryMarker();
};

// Every pixel the pen must cover is drawn, nothing beyond the pen's reach is,
// and the bands have exactly the pen's width where they cross a row or column.
void MarkerPictureTest::lineFigureFollowsTheIdealShape_data() {
  QTest::addColumn<int>("type");
  QTest::addColumn<int>("size");
  for (int type : {int(FrameMarker::kCircle), int(FrameMarker::kArrow), int(FrameMarker::kCrosshairs)}) {
    for (int size : {int(FrameMarker::kSmall), int(FrameMarker::kMedium), int(FrameMarker::kLarge)}) {
      QTest::addRow("%s %s", kSizeNames[size], std::string(FrameMarker::TypeName(type)).c_str()) << type << size;
    }
  }
}

void MarkerPictureTest::lineFigureFollowsTheIdealShape() {
  QFETCH(int, type);
  QFETCH(int, size);
  const Picture picture = Draw({type, size, FrameMarker::kWhite});
  const int side = SideOf(size);
  const int pen = PenOf(size);
  QCOMPARE(picture.width, side);
  QCOMPARE(picture.height, side);
  QVERIFY(!picture.AnyUnwritten());

  const auto distance = IdealFigure(type, side, pen);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double d = distance({double(x), double(y)});
      if (d <= pen / 2.0 - 0.5 && !picture.Lit(x, y)) QFAIL(qPrintable(QString("(%1, %2) not drawn").arg(x).arg(y)));
      if (d > pen / 2.0 + 0.5 && picture.Lit(x, y)) QFAIL(qPrintable(QString("(%1, %2) drawn").arg(x).arg(y)));
    }
  }

  const int mid = side / 2;
  switch (type) {
    case FrameMarker::kCircle:
      // Through the centre the outline is crossed twice, each time pen wide;
      // the outline keeps off the picture's edges.
      QCOMPARE(picture.LitInRow(mid), 2 * pen);
      QCOMPARE(picture.LitInColumn(mid), 2 * pen);
      QCOMPARE(picture.Lit(mid, mid), false);
      QCOMPARE(picture.LitInRow(0) + picture.LitInColumn(0), 0);
      break;
    case FrameMarker::kArrow:
      // The shaft below the head, and the tip a quarter down.
      QCOMPARE(picture.LitInRow(7 * side / 8), pen);
      QVERIFY(picture.Lit(mid, 7 * side / 8));
      QVERIFY(picture.Lit(mid, 2 * side / 8));
      QCOMPARE(picture.LitInRow(2 * side / 8 - pen), 0);
      // The barbs end level with the middle, a quarter from each side.
      QVERIFY(picture.Lit(2 * side / 8, 4 * side / 8));
      QVERIFY(picture.Lit(6 * side / 8, 4 * side / 8));
      QCOMPARE(picture.LitInRow(side - 1), pen);
      break;
    default:
      // Arms pen wide from each edge; the middle half of each axis is free.
      QCOMPARE(picture.LitInRow(1), pen);
      QCOMPARE(picture.LitInRow(side - 2), pen);
      QCOMPARE(picture.LitInColumn(1), pen);
      QCOMPARE(picture.LitInColumn(side - 2), pen);
      QCOMPARE(picture.Lit(mid, mid), false);
      break;
  }
}

// Lines are drawn without blending into the background: every drawn pixel is
// the marker's colour itself; colour values outside the four draw white.
void MarkerPictureTest::markerColourFillsEveryDrawnPixel_data() {
  QTest::addColumn<int>("type");
  QTest::addColumn<int>("size");
  QTest::addColumn<int>("color");
  QTest::addColumn<uint32_t>("expected");
  QTest::newRow("Medium Yellow Circle") << int(FrameMarker::kCircle) << 1 << 1 << kYellow;
  QTest::newRow("Large Red Arrow") << int(FrameMarker::kArrow) << 2 << 2 << kRed;
  QTest::newRow("Small Green Crosshairs") << int(FrameMarker::kCrosshairs) << 0 << 3 << kGreen;
  QTest::newRow("Medium White Crosshairs") << int(FrameMarker::kCrosshairs) << 1 << 0 << kWhite;
  QTest::newRow("colour 4 is white") << int(FrameMarker::kCircle) << 0 << 4 << kWhite;
  QTest::newRow("colour -1 is white") << int(FrameMarker::kArrow) << 1 << -1 << kWhite;
}

void MarkerPictureTest::markerColourFillsEveryDrawnPixel() {
  QFETCH(int, type);
  QFETCH(int, size);
  QFETCH(int, color);
  QFETCH(uint32_t, expected);
  const Picture picture = Draw({type, size, color});
  QVERIFY(picture.LitCount() > 0);
  for (uint32_t pixel : picture.pixels) {
    if (pixel != 0) QCOMPARE(pixel, expected);
  }
}

// Opacity is applied when the picture is blended into a frame.
void MarkerPictureTest::opacityLeavesThePictureAlone() {
  for (int32_t type : {FrameMarker::kCircle, FrameMarker::kText}) {
    const Picture full = Draw({type, FrameMarker::kMedium, FrameMarker::kRed, 100});
    const Picture quarter = Draw({type, FrameMarker::kMedium, FrameMarker::kRed, 25});
    QVERIFY(full.pixels == quarter.pixels);
  }
}

void MarkerPictureTest::unknownTypeDrawsNothing() {
  const Picture picture = Draw({7, FrameMarker::kLarge, FrameMarker::kWhite});
  QCOMPARE(picture.width, 64);
  QVERIFY(!picture.AnyUnwritten());
  QCOMPARE(picture.LitCount(), 0);
}

// The label's cell is half the picture high and sits in the lower half, from
// the left edge; its pixels are the marker colour, fading to black at the
// anti-aliased edges without changing hue.
void MarkerPictureTest::textFillsTheLowerHalf_data() {
  QTest::addColumn<int>("size");
  QTest::addColumn<int>("color");
  QTest::newRow("Medium White ABC") << 1 << 0;
  QTest::newRow("Small Yellow ABC") << 0 << 1;
  QTest::newRow("Large Red ABC") << 2 << 2;
  QTest::newRow("Medium Green ABC") << 1 << 3;
}

void MarkerPictureTest::textFillsTheLowerHalf() {
  QFETCH(int, size);
  QFETCH(int, color);
  const Picture picture = Draw({FrameMarker::kText, size, color, 0, "ABC"});
  const int h = SideOf(size);
  QCOMPARE(picture.width, 1024);
  QCOMPARE(picture.height, h);
  QVERIFY(!picture.AnyUnwritten());

  const uint32_t colour = std::array{kWhite, kYellow, kRed, kGreen}[size_t(color)];
  bool full = false;
  for (uint32_t pixel : picture.pixels) {
    if (pixel == 0) continue;
    full = full || pixel == colour;
    const uint32_t level = std::max({pixel >> 16, (pixel >> 8) & 0xFF, pixel & 0xFF});
    const uint32_t shade = (level << 16 | level << 8 | level) & colour;
    if (pixel != shade) QFAIL(qPrintable(QString("pixel %1 is not a shade of %2").arg(pixel, 0, 16).arg(colour, 0, 16)));
  }
  QVERIFY2(full, "no pixel has the full marker colour");

  // Arial capitals: about 0.72 of the font size high, the cell 1.12 of it;
  // "ABC" advances about 2.06 font sizes.
  const double em = (h / 2) / 1.117;
  const auto [left, top, right, bottom] = picture.Extent();
  QVERIFY2(top >= h / 2, "text above the lower half");
  QVERIFY(left <= 1);
  QVERIFY(std::abs((bottom - top + 1) - 0.716 * em) <= 2.0);
  QVERIFY(std::abs((right + 1) - 2.056 * em) <= 3.0);
  // The capitals stand on the baseline, the cell's ascent below its top.
  QVERIFY(std::abs((bottom + 1) - (h / 2 + 0.905 * em)) <= 1.5);

  // Descenders reach into the bottom rows but stay inside the picture.
  const Picture descending = Draw({FrameMarker::kText, size, color, 0, "gjpqy"});
  QVERIFY(descending.Extent()[3] >= h - 1 - 2);
  QVERIFY(descending.Extent()[1] >= h / 2);
}

// The name is UTF-8: three A-umlauts take the room of three As, not of the six
// characters their bytes would make in a one-byte code page, and their dots
// stand above the capitals.
void MarkerPictureTest::textIsDecodedFromUtf8() {
  const Picture plain = Draw({FrameMarker::kText, FrameMarker::kLarge, FrameMarker::kWhite, 100, "AAA"});
  const Picture umlauts =
      Draw({FrameMarker::kText, FrameMarker::kLarge, FrameMarker::kWhite, 100, "\xC3\x84\xC3\x84\xC3\x84"});
  QCOMPARE(umlauts.Extent()[0], plain.Extent()[0]);
  QCOMPARE(umlauts.Extent()[2], plain.Extent()[2]);
  QCOMPARE(umlauts.Extent()[3], plain.Extent()[3]);
  QVERIFY(umlauts.Extent()[1] < plain.Extent()[1] - 2);
  QVERIFY(umlauts.Extent()[1] >= 32);
}

void MarkerPictureTest::textBeyondThePictureIsCutOff() {
  const Picture picture = Draw({FrameMarker::kText, FrameMarker::kLarge, FrameMarker::kGreen, 100, std::string(200, 'W')});
  QVERIFY(!picture.AnyUnwritten());
  QVERIFY(picture.Extent()[2] >= 1020);
  for (int y = 0; y < 32; ++y) QCOMPARE(picture.LitInRow(y), 0);
}

// A buffer the picture cannot be drawn into keeps what it held.
void MarkerPictureTest::unusableBufferIsLeftAlone() {
  libtavrinbase::NotificationService bus;
  FrameMarkerService service(bus);
  FrameMarker marker(service);
  std::vector<uint32_t> pixels(48 * 48, kUnwritten);
  const MarkerPictureDrawer drawer;
  drawer.Draw(marker, pixels.data(), 0, 48);
  drawer.Draw(marker, pixels.data(), 48, -1);
  drawer.Draw(marker, nullptr, 48, 48);
  QVERIFY(std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == kUnwritten; }));
}

// The application is the marker service's drawing provider: a marker's
// cached picture is drawn through the service as the player does, and drawn
// again in place after a colour change.
void MarkerPictureTest::serviceGetsThePictureFromTheApplication() {
  ScriptedPrompt prompt;
  COrbicastApp app(prompt);
  libtavrinbase::NotificationService bus;
  FrameMarkerService service(bus);
  service.SetDrawingProvider(&app);
  FrameMarker marker(service);
  service.AddMarker(&marker);

  auto drawCached = [&] {
    if (marker.Picture() == nullptr) QVERIFY(marker.CreatePicture());
    QVERIFY(marker.PictureDirty());
    service.DrawingProvider()->DrawMarker(marker, marker.Picture(), marker.PictureWidth(), marker.PictureHeight());
    marker.MarkPictureDrawn();
  };
  auto at = [&](int x, int y) { return marker.Picture()[y * marker.PictureWidth() + x]; };

  // The new marker: a Medium Yellow Circle, its outline 3 pixels wide on the
  // circle of radius 21 around the anchor (24, 24).
  drawCached();
  QCOMPARE(at(3, 24), kYellow);
  QCOMPARE(at(45, 24), kYellow);
  QCOMPARE(at(24, 3), kYellow);
  QCOMPARE(at(24, 24), 0u);
  QCOMPARE(at(0, 0), 0u);

  const uint32_t* cached = marker.Picture();
  marker.SetColor(FrameMarker::kRed);
  drawCached();
  QCOMPARE(marker.Picture(), cached);
  QCOMPARE(at(3, 24), kRed);

  // A new type brings a new picture size and a new picture.
  marker.SetType(FrameMarker::kArrow);
  QVERIFY(marker.Picture() == nullptr);
  drawCached();
  QCOMPARE(at(24, 47), kRed);
  QCOMPARE(at(24, 0), 0u);
}

// All markers on one sheet, for looking at: rows by type and size, columns
// by colour, each anchor marked by a magenta pixel. Written to the file named
// by TAVRIN_MARKER_SHEET when that is set.
void MarkerPictureTest::contactSheetShowsEveryMarker() {
  constexpr int kTileWidth = 200;
  constexpr int kTileHeight = 72;
  QImage sheet(4 * kTileWidth, 12 * kTileHeight, QImage::Format_RGB32);
  sheet.fill(QColor(64, 64, 64));
  for (int type = 0; type < 4; ++type) {
    for (int size = 0; size < 3; ++size) {
      for (int color = 0; color < 4; ++color) {
        const std::string name = std::string(kSizeNames[size]) + " " + kColourNames[color] + " gj";
        const Picture picture = Draw({type, size, color, 100, name});
        QVERIFY2(picture.LitCount() > 0, qPrintable(QString::fromStdString(name)));
        const int left = color * kTileWidth + 4;
        const int top = (type * 3 + size) * kTileHeight + 4;
        Paste(sheet, picture, left, top, kTileWidth - 8);
        libtavrinbase::NotificationService bus;
        FrameMarkerService service(bus);
        FrameMarker marker(service);
        marker.SetType(type);
        marker.SetSize(size);
        sheet.setPixel(left + marker.AnchorX(), top + marker.AnchorY(), qRgb(255, 0, 255));
      }
    }
  }
  const QString path = qEnvironmentVariable("TAVRIN_MARKER_SHEET");
  if (!path.isEmpty()) QVERIFY(sheet.save(path));
}

QTEST_MAIN(MarkerPictureTest)
#include "MarkerPictureTest.moc"
