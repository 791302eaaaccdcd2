#pragma once

namespace libtavrinfile {

// The area shared by a circle and an axis-aligned rectangle, computed exactly
// (no subpixel sampling): aperture photometry weights every pixel that the
// aperture's edge cuts by the part of it that lies inside.
class CircleOverlap {
 public:
  // Area of the rectangle x0 <= x <= x1, y0 <= y <= y1 inside the circle of
  // `radius` around the origin. 0 for an empty rectangle or radius <= 0.
  static double Area(double x0, double x1, double y0, double y1, double radius);
};

}  // namespace libtavrinfile
