#include "MarkerPictureDrawer.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QString>

#include "FrameMarker.h"

using libtavrinfile::FrameMarker;

namespace {

// 72 dots per inch, so that a font's point size is its size in pixels.
constexpr int kDotsPerMeterAt72Dpi = 2835;

// Drawn pixels keep only red, green and blue: the top byte of a display pixel
// is 0, and blending treats it as a fourth colour byte.
constexpr uint32_t kDisplayPixelMask = 0x00FFFFFFu;

// A pen in the marker's colour. Wide pens end and join round, so an arrow's
// corners and the crosshair arms' ends are rounded rather than cut square.
QPen MarkerPen(const QColor& colour, int lineWidth) {
  return QPen(colour, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Line figures: without anti-aliasing every drawn pixel has the marker's
// exact colour. The half-pixel shift puts coordinate x on the middle of pixel
// column x, so a line at the anchor's column is centred on the anchor pixel.
// A pen of even width cannot be centred on a pixel: its edges would run
// through pixel middles, and which of those pixels are drawn would vary along
// a curve. Moving it a quarter pixel up and left settles that: it covers the
// line's own pixel, width / 2 pixels before it and width / 2 - 1 after it.
void PrepareForLines(QPainter& painter, const QColor& colour, int lineWidth) {
  painter.setRenderHint(QPainter::Antialiasing, false);
  const double shift = lineWidth % 2 == 0 ? 0.25 : 0.5;
  painter.translate(shift, shift);
  painter.setPen(MarkerPen(colour, lineWidth));
  painter.setBrush(Qt::black);
}

// The outline sits on the ellipse inscribed in the picture inset by the line
// width, which keeps the whole pen inside the picture.
void DrawCircle(QPainter& painter, int w, int h, int lineWidth) {
  const double p = lineWidth;
  painter.drawEllipse(QRectF(p, p, w - 2 * p, h - 2 * p));
}

// Points up with its tip a quarter down the picture, the shaft reaching the
// bottom edge: with the anchor at the top centre, the arrow stands below the
// marker position and points at it.
void DrawArrow(QPainter& painter, int w, int h) {
  const QPoint tip(w / 2, 2 * h / 8);
  const QPoint shaftFoot(w / 2, h);
  const QPoint leftBarbEnd(2 * w / 8, 4 * h / 8);
  const QPoint rightBarbEnd(6 * w / 8, 4 * h / 8);
  painter.drawPolyline(QPolygon({shaftFoot, tip, leftBarbEnd}));
  painter.drawLine(tip, rightBarbEnd);
}

// Four arms from the edges towards the centre, each a quarter of the picture
// long, leaving the middle half of each axis free to see the target.
void DrawCrosshairs(QPainter& painter, int w, int h) {
  painter.drawLine(QPoint(w / 2, 0), QPoint(w / 2, 2 * h / 8));
  painter.drawLine(QPoint(w / 2, 6 * h / 8), QPoint(w / 2, h));
  painter.drawLine(QPoint(0, h / 2), QPoint(2 * w / 8, h / 2));
  painter.drawLine(QPoint(6 * w / 8, h / 2), QPoint(w, h / 2));
}

// The name in the lower half, starting at the left edge: the anchor is the
// left edge at half height, so the text begins at the marker position.
// Whatever does not fit the picture's width is cut off.
void DrawText(QPainter& painter, const QColor& colour, const QString& text, int h) {
  const QFont font = MarkerPictureDrawer::TextFont(h);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setFont(font);
  painter.setPen(colour);
  const QFontMetricsF metrics(font, painter.device());
  painter.drawText(QPointF(0.0, 4 * h / 8 + metrics.ascent()), text);
}

}  // namespace

void MarkerPictureDrawer::Draw(const FrameMarker& marker, uint32_t* pixels, int32_t width, int32_t height) const {
  if (pixels == nullptr || width <= 0 || height <= 0) return;
  QImage picture(width, height, QImage::Format_RGB32);
  if (picture.isNull()) return;
  picture.setDotsPerMeterX(kDotsPerMeterAt72Dpi);
  picture.setDotsPerMeterY(kDotsPerMeterAt72Dpi);
  picture.fill(Qt::black);

  {
    QPainter painter(&picture);
    if (!painter.isActive()) return;
    const QColor colour = MarkerColor(marker.Color());
    const int lineWidth = LineWidth(marker.Size());
    const int w = marker.PictureWidth();
    const int h = marker.PictureHeight();
    switch (marker.Type()) {
      case FrameMarker::kCircle:
        PrepareForLines(painter, colour, lineWidth);
        DrawCircle(painter, w, h, lineWidth);
        break;
      case FrameMarker::kArrow:
        PrepareForLines(painter, colour, lineWidth);
        DrawArrow(painter, w, h);
        break;
      case FrameMarker::kCrosshairs:
        PrepareForLines(painter, colour, lineWidth);
        DrawCrosshairs(painter, w, h);
        break;
      case FrameMarker::kText:
        DrawText(painter, colour, QString::fromUtf8(marker.Name()), h);
        break;
      default:
        break;
    }
  }

  for (int32_t row = 0; row < height; ++row) {
    const auto* source = reinterpret_cast<const uint32_t*>(picture.constScanLine(row));
    uint32_t* target = pixels + static_cast<size_t>(row) * static_cast<size_t>(width);
    for (int32_t column = 0; column < width; ++column) target[column] = source[column] & kDisplayPixelMask;
  }
}

QColor MarkerPictureDrawer::MarkerColor(int32_t color) {
  switch (color) {
    case FrameMarker::kYellow:
      return QColor(255, 255, 0);
    case FrameMarker::kRed:
      return QColor(255, 0, 0);
    case FrameMarker::kGreen:
      return QColor(0, 255, 0);
    default:
      return QColor(255, 255, 255);
  }
}

int MarkerPictureDrawer::LineWidth(int32_t size) {
  switch (size) {
    case FrameMarker::kMedium:
      return 3;
    case FrameMarker::kLarge:
      return 4;
    default:
      return 2;
  }
}

QFont MarkerPictureDrawer::TextFont(int32_t pictureHeight) {
  // Arial's metrics; Liberation Sans and Arimo share them, so a label takes
  // the same room on every system that has one of the three.
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("Arimo")});
  font.setStyleHint(QFont::SansSerif, QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
  font.setWeight(QFont::Normal);
  font.setFixedPitch(false);

  // The cell, not the em square, is half the picture high: capitals and
  // descenders both fit in the lower half.
  constexpr int kReferencePixels = 1000;
  QFont reference = font;
  reference.setPixelSize(kReferencePixels);
  const QFontMetricsF metrics(reference);
  const double cellPerEm = (metrics.ascent() + metrics.descent()) / kReferencePixels;
  const double cell = pictureHeight / 2;
  font.setPointSizeF(cellPerEm > 0.0 ? cell / cellPerEm : cell);
  return font;
}
