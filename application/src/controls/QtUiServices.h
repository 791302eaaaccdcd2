#pragma once

#include "IUiServices.h"

class QPainter;

// Draws the toolkit-independent controls with a QPainter, aliased, so that a
// line of width 1 lights exactly one pixel across and includes both of its
// end points. The host aims it at the painter of each paint; it does not own
// the painter and draws nothing while it has none.
class QtUiServices : public IUiServices {
 public:
  QtUiServices() = default;
  ~QtUiServices() override = default;

  void SetPainter(QPainter* painter) { painter_ = painter; }
  QPainter* painter() const { return painter_; }

  bool Query() override { return false; }
  // Always "Arial" (or the sans-serif font standing in for it) at 8 points,
  // centred on x in the box from x - 100 to x + 100 and from 0 to 50,
  // whatever font, size and y are asked for. Bytes are taken as Latin-1.
  void DrawText(const UiColor& color, const char* fontName, double fontSize, const char* text, int32_t x,
                int32_t y) override;
  void DrawLine(const UiColor& color, float width, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
  void DrawRectangle(const UiColor& color, float width, const libtavrinbase::Rect& rect) override;
  void DrawPolygon(const UiColor& color, float width, const UiPoint* points, int32_t count) override;
  void FillRectangle(const UiColor& color, const libtavrinbase::Rect& rect) override;
  void FillPolygon(const UiColor& color, const UiPoint* points, int32_t count) override;

 private:
  void UsePen(const UiColor& color, float width);

  QPainter* painter_ = nullptr;
};
