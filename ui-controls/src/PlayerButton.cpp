/*
 * Paints one player button: a filled face that lightens under the pointer, and in its centre the
 * icon chosen by icon, grey normally and yellow when hovered. Every icon dimension comes from half
 * the button's width, so the icons scale with the button.
 */
#include "PlayerButton.h"

namespace {

const UiColor kFace(68, 8, 14);
const UiColor kHoverFace(111, 19, 24);
const UiColor kIcon(220, 220, 220);
const UiColor kHoverIcon(255, 255, 0);
constexpr float kChevronWidth = 2.0f;

}  // namespace

void PlayerButton::Draw(IUiServices& services) const {
  services.FillRectangle(hover ? kHoverFace : kFace, rect);
  const UiColor& color = hover ? kHoverIcon : kIcon;
  const int32_t cx = rect.x + rect.width / 2;
  const int32_t cy = rect.y + rect.height / 2;
  const int32_t half = rect.width / 2;
  // e sets the icon's vertical reach from the centre: a 30-pixel-wide button gives half 15 and e
  // 9.
  const int32_t e = 3 * half / 5;
  switch (icon) {
    case kStop: {
      const int32_t a = half / 2;
      // The stop square has side 2 * (half / 2); width 30 gives a = 7 and a 14-pixel square.
      services.FillRectangle(color, libtavrinbase::Rect(cx - a, cy - a, 2 * a, 2 * a));
      break;
    }
    case kPlay: {
      const int32_t a = half / 2;
      // The play triangle points right: 2a wide and 2e tall.
      const UiPoint triangle[3] = {{cx - a, cy - e}, {cx + a, cy}, {cx - a, cy + e}};
      services.FillPolygon(color, triangle, 3);
      break;
    }
    case kBack: {
      // The chevrons are half / 2 wide in all; back points left, and forward mirrors it to point
      // right.
      const int32_t a = half / 4;
      services.DrawLine(color, kChevronWidth, cx + a, cy - e, cx - a, cy);
      services.DrawLine(color, kChevronWidth, cx - a, cy, cx + a, cy + e);
      break;
    }
    case kForward: {
      const int32_t a = half / 4;
      services.DrawLine(color, kChevronWidth, cx - a, cy - e, cx + a, cy);
      services.DrawLine(color, kChevronWidth, cx + a, cy, cx - a, cy + e);
      break;
    }
    // Any other icon value leaves only the face.
    default:
      break;
  }
}
