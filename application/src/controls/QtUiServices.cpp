/*
 * Translates the drawing calls of the toolkit-independent controls into QPainter calls. Every call
 * returns at once while no painter is set. Line, rectangle and polygon outlines all go through
 * UsePen, which resets pen, brush and antialiasing each time. Earlier calls therefore leave
 * nothing behind that changes them. Text and polygon fills set their own painter state instead.
 */
#include "QtUiServices.h"

#include <QFont>
#include <QPainter>
#include <QPen>
#include <QLine>
#include <QPoint>
#include <QRect>
#include <QString>
#include <vector>

namespace {

constexpr int kTextBoxHalfWidth = 100;
constexpr int kTextBoxHeight = 50;
constexpr int kTextPoints = 8;

// QColor::fromRgb ignores the alpha byte of the Argb value, so every colour is drawn opaque.
QColor ToQColor(const UiColor& color) { return QColor::fromRgb(color.Argb()); }

std::vector<QPoint> ToQPoints(const UiPoint* points, int32_t count) {
  std::vector<QPoint> converted;
  // Reserved for all points up front; callers check count > 0 before this.
  converted.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) converted.emplace_back(points[i].x, points[i].y);
  return converted;
}

}  // namespace

void QtUiServices::UsePen(const UiColor& color, float width) {
  QPen pen(ToQColor(color));
  pen.setWidthF(width);
  // A square cap keeps the last pixel of an aliased 1-pixel line; wider
  // lines end flat at their end points.
  pen.setCapStyle(width > 1.0f ? Qt::FlatCap : Qt::SquareCap);
  pen.setJoinStyle(Qt::MiterJoin);
  painter_->setPen(pen);
  painter_->setBrush(Qt::NoBrush);
  painter_->setRenderHint(QPainter::Antialiasing, false);
}

void QtUiServices::DrawText(const UiColor& color, const char* /*fontName*/, double /*fontSize*/, const char* text,
                            int32_t x, int32_t /*y*/) {
  // A missing text draws nothing and is not an error.
  if (painter_ == nullptr || text == nullptr) return;
  QFont font(QStringLiteral("Arial"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(kTextPoints);
  painter_->setFont(font);
  painter_->setPen(ToQColor(color));
  painter_->setRenderHint(QPainter::TextAntialiasing, true);
  // For x = 150 the box spans 50 to 250 across and 0 to 50 down, so the requested y never moves
  // the text.
  const QRect box(x - kTextBoxHalfWidth, 0, 2 * kTextBoxHalfWidth, kTextBoxHeight);
  // Saved and restored so the clip applies to this text only. The font and pen set above stay on
  // the painter.
  painter_->save();
  painter_->setClipRect(box, Qt::IntersectClip);
  painter_->drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, QString::fromLatin1(text));
  painter_->restore();
}

void QtUiServices::DrawLine(const UiColor& color, float width, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (painter_ == nullptr) return;
  UsePen(color, width);
  painter_->drawLine(x1, y1, x2, y2);
}

void QtUiServices::DrawRectangle(const UiColor& color, float width, const libtavrinbase::Rect& rect) {
  if (painter_ == nullptr) return;
  UsePen(color, width);
  painter_->drawRect(QRect(rect.x, rect.y, rect.width, rect.height));
}

void QtUiServices::DrawPolygon(const UiColor& color, float width, const UiPoint* points, int32_t count) {
  if (painter_ == nullptr || points == nullptr || count <= 0) return;
  UsePen(color, width);
  // Side by side as lines: a polygon outline of Qt's leaves out some corner
  // pixels, where every side of ours ends on its two vertices.
  std::vector<QLine> sides;
  sides.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const UiPoint& from = points[i];
    // The modulo closes the outline: the last side runs from points[count - 1] back to points[0].
    // A single point gives one zero-length line.
    const UiPoint& to = points[(i + 1) % count];
    sides.emplace_back(from.x, from.y, to.x, to.y);
  }
  painter_->drawLines(sides.data(), static_cast<int>(sides.size()));
}

void QtUiServices::FillRectangle(const UiColor& color, const libtavrinbase::Rect& rect) {
  if (painter_ == nullptr) return;
  painter_->fillRect(QRect(rect.x, rect.y, rect.width, rect.height), ToQColor(color));
}

void QtUiServices::FillPolygon(const UiColor& color, const UiPoint* points, int32_t count) {
  if (painter_ == nullptr || points == nullptr || count <= 0) return;
  // No pen, so only the interior is painted and no outline is added.
  painter_->setPen(Qt::NoPen);
  painter_->setBrush(ToQColor(color));
  painter_->setRenderHint(QPainter::Antialiasing, false);
  const std::vector<QPoint> converted = ToQPoints(points, count);
  // Odd-even filling leaves regions where the outline crosses itself twice unfilled.
  painter_->drawPolygon(converted.data(), count, Qt::OddEvenFill);
}
