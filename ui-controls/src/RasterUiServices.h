#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "IUiServices.h"

// Draws into a plain array of 32-bit pixels 0xAARRGGBB, row by row from the
// top, with the pixel rules of an aliased raster painter:
// - lines, polygon sides and rectangle outlines of width 1 light the pixel at
//   every integer point they pass, both end points included; wider lines light
//   the pixels whose (integer) position lies within half the width of the
//   segment, square at the ends;
// - fills light the pixels whose centre (x + 0.5, y + 0.5) lies inside, so a
//   filled rectangle (x, y, w, h) covers exactly w x h pixels;
// - text is not rendered: a box of the text's estimated width stands in for
//   it, and every text drawn is recorded.
// Whatever falls outside the array is clipped. Lets the controls' drawing be
// checked pixel by pixel without a window system.
class RasterUiServices : public IUiServices {
 public:
  // A text as drawn: what, where and the box that stands in for it.
  struct TextRun {
    std::string text;
    int32_t centreX = 0;
    UiColor color;
    libtavrinbase::Rect box;
  };

  // Roughly 8 points at 96 dpi in a sans-serif font.
  static constexpr int32_t kGlyphWidth = 6;
  static constexpr int32_t kTextHeight = 11;
  static constexpr int32_t kTextBoxWidth = 200;

  // An array of width x height pixels, all `background`. A negative size is
  // taken as 0.
  RasterUiServices(int32_t width, int32_t height, uint32_t background = 0);
  ~RasterUiServices() override = default;

  bool Query() override { return false; }
  void DrawText(const UiColor& color, const char* fontName, double fontSize, const char* text, int32_t x,
                int32_t y) override;
  void DrawLine(const UiColor& color, float width, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
  void DrawRectangle(const UiColor& color, float width, const libtavrinbase::Rect& rect) override;
  void DrawPolygon(const UiColor& color, float width, const UiPoint* points, int32_t count) override;
  void FillRectangle(const UiColor& color, const libtavrinbase::Rect& rect) override;
  void FillPolygon(const UiColor& color, const UiPoint* points, int32_t count) override;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // The pixel at (x, y); 0 outside the array.
  uint32_t Pixel(int32_t x, int32_t y) const;
  const std::vector<uint32_t>& Pixels() const { return pixels_; }
  const std::vector<TextRun>& Texts() const { return texts_; }

 private:
  void Plot(int64_t x, int64_t y, uint32_t argb);
  void ThinLine(uint32_t argb, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void WideLine(uint32_t argb, double width, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void FillBox(uint32_t argb, int64_t left, int64_t top, int64_t right, int64_t bottom);

  int32_t width_;
  int32_t height_;
  std::vector<uint32_t> pixels_;
  std::vector<TextRun> texts_;
};
