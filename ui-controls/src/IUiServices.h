#pragma once

#include <cstdint>

#include "Rect.h"
#include "UiColor.h"
#include "UiPoint.h"

// The six drawing primitives the toolkit-independent controls draw with.
// Coordinates are pixels of the control's client area, origin top-left, y
// downward; everything is drawn fully opaque.
class IUiServices {
 public:
  virtual ~IUiServices() = default;

  // A query reserved for the hosts; no control asks it. Implementations
  // answer false.
  virtual bool Query() = 0;

  // One line of text centred horizontally on x. An implementation may ignore
  // the font and y: it keeps the text centred on x in a box 200 pixels wide
  // and 50 high whose top is the control's top edge, about 8 points high.
  virtual void DrawText(const UiColor& color, const char* fontName, double fontSize, const char* text, int32_t x,
                        int32_t y) = 0;
  // A straight line including both end points.
  virtual void DrawLine(const UiColor& color, float width, int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
  // The outline of rect: its sides run along columns x and x + width and rows
  // y and y + height.
  virtual void DrawRectangle(const UiColor& color, float width, const libtavrinbase::Rect& rect) = 0;
  // The closed outline through the points: the last point is joined to the
  // first.
  virtual void DrawPolygon(const UiColor& color, float width, const UiPoint* points, int32_t count) = 0;
  // The columns x .. x + width - 1 of the rows y .. y + height - 1.
  virtual void FillRectangle(const UiColor& color, const libtavrinbase::Rect& rect) = 0;
  // The inside of the polygon by the even-odd rule.
  virtual void FillPolygon(const UiColor& color, const UiPoint* points, int32_t count) = 0;
};
